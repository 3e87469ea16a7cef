// DeviceOper: right downloads. A person opens a controller's doors through a
// direct right on the controller (a door mask with a schedule per door) or
// through a role whose doors include doors of the controller (one schedule for
// all of them); the controller knows neither, only one card record per card
// with the doors it opens and the schedule of each. Dispatch picks this
// controller's rows (PrepareRights); the polling thread merges each person's
// rows into one card entry and sends the entries (BuildCardLists, then the
// passes of card_lists.cpp).

#include "DeviceOper.h"

#include "CDataBase.h"
#include "CardEntry.h"
#include "DeviceMapKeys.h"
#include "DeviceTaskData.h"
#include "Language.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Door d of a door mask has the bit value 2^(3 - d).
constexpr int kMaskDoors = 4;
// Schedules: a pair "FF" or a role time group of 255 gives no right on the
// door; "00" or time group 0 gives the controller's schedule 255 (any time);
// any other value n gives the controller's schedule n - 1.
constexpr int kScheduleAnyTime = 255;
constexpr int kNoRightTimeGroup = 255;
constexpr int kNoSchedule = -1;
// Operation states of a right: 3 deleted; above 3 counts as changed.
constexpr short kOperDeleted = 3;
constexpr short kOperChanged = 2;
// Fingerprints: a text of 512 hexadecimal characters is one 256-byte template;
// a card carries up to three.
constexpr int kFingerprintTextLength = 512;
constexpr int kFingerprintPacketLength = 256;
constexpr int kFingerprintBlock = 16;
constexpr int kFingerprintBufferSize = kFingerprintPacketLength * 3;

int ScheduleOfTimeGroup(int nTimeGroup)
{
    if (nTimeGroup == 0)
        return kScheduleAnyTime;
    if (nTimeGroup == kNoRightTimeGroup || nTimeGroup < 0)
        return kNoSchedule;
    return nTimeGroup - 1;
}

// The schedule of door d in a direct right's template (two hexadecimal
// characters per door); a pair that is missing or not hexadecimal gives no right.
int DirectSchedule(const QString& strTemplate, int nDoor)
{
    const QString strPair = strTemplate.mid(2 * nDoor, 2);
    bool bOk = false;
    const int nValue = strPair.toInt(&bOk, 16);
    if (strPair.size() != 2 || !bOk)
        return kNoSchedule;
    return ScheduleOfTimeGroup(nValue);
}

bool MaskHasDoor(int nMask, int nDoor)
{
    return (nMask >> (kMaskDoors - 1 - nDoor)) & 1;
}

short CountedOperType(short nOperType)
{
    return nOperType > kOperDeleted ? kOperChanged : nOperType;
}

// A role belongs to a door when its code is one of the door's role list. The
// stored list ends in ",", so an empty code would match the empty item after
// it: an empty code is no role.
bool RoleOnDoor(const QString& strRole, const QStringList& roleList)
{
    return !strRole.isEmpty() && roleList.contains(strRole);
}

// The door role lists split once: a dispatch asks them for every row of a
// list that can hold a hundred thousand rows, for every controller.
bool RoleOnAnyDoor(const QString& strRole, const std::vector<QStringList>& doorRoles)
{
    if (strRole.isEmpty())
        return false;
    for (const QStringList& roles : doorRoles) {
        if (RoleOnDoor(strRole, roles))
            return true;
    }
    return false;
}

void SetDate(controllerlib::DeviceTime* pTime, const QDateTime& date)
{
    *pTime = controllerlib::DeviceTime{};
    pTime->year = date.date().year();
    pTime->month = date.date().month();
    pTime->day = date.date().day();
}

}  // namespace

void DeviceOper::ReadDoorRoleLists(QStringList* pLists) const
{
    pLists->clear();
    for (int d = 0; d < kMaxDoors; ++d)
        pLists->append(GetDeviceMapValue(QString::fromLatin1(DeviceMapKeys::doorNAMEROLECODES) + QString::number(d)));
}

bool DeviceOper::PrepareRights(std::vector<ACCESSRIGHT>* pRights, QString strDoors)
{
    if (!pRights)
        return KeepPrepared(nullptr, false);
    return PrepareRights(std::make_shared<const std::vector<ACCESSRIGHT>>(*pRights), strDoors);
}

bool DeviceOper::PrepareRights(const std::shared_ptr<const std::vector<ACCESSRIGHT>>& pRights, QString strDoors,
                               const QMultiHash<quint32, QString>& recordOwners, const RoleDoorLists* pRoleDoors)
{
    if (!pRights)
        return KeepPrepared(nullptr, false);
    QStringList deviceMapRoles;
    if (!pRoleDoors)
        ReadDoorRoleLists(&deviceMapRoles);
    std::shared_ptr<DeviceTaskData> pData =
        PickRights(pRights, GetDeviceID(), strDoors, recordOwners, pRoleDoors, deviceMapRoles);
    const bool bQueue = !pData->rightRows.empty();
    return KeepPrepared(std::move(pData), bQueue);
}

std::shared_ptr<DeviceTaskData> DeviceOper::PickRights(const std::shared_ptr<const std::vector<ACCESSRIGHT>>& pRights,
                                                       int nDeviceId, const QString& strDoors,
                                                       const QMultiHash<quint32, QString>& recordOwners,
                                                       const RoleDoorLists* pRoleDoors,
                                                       const QStringList& deviceMapRoles)
{
    auto pData = std::make_shared<DeviceTaskData>();
    pData->pRightList = pRights;
    pData->strRoleDoors = strDoors;
    pData->recordOwners = recordOwners;
    QStringList roleLists;
    if (pRoleDoors) {
        // A role row is taken where its role touches a door, one being added or
        // withdrawn included; the card record gets the doors the role holds.
        const QString strDevice = QString::number(nDeviceId);
        for (int d = 0; d < kMaxDoors; ++d) {
            const QString strKey = strDevice + QString::number(d);
            roleLists.append(pRoleDoors->touching.value(strKey));
            pData->heldDoorRoles.append(pRoleDoors->held.value(strKey));
        }
    } else {
        roleLists = deviceMapRoles;
    }
    std::vector<QStringList> doorRoles;
    for (const QString& strList : roleLists)
        doorRoles.push_back(strList.split(QLatin1Char(',')));
    const QString strNoRole = QStringLiteral("-1");
    QString strOwner;
    for (int nRow = 0; pRights && nRow < int(pRights->size()); ++nRow) {
        const ACCESSRIGHT& right = (*pRights)[size_t(nRow)];
        if (right.DEVICE_CODE == nDeviceId) {
            pData->rightRows.push_back(nRow);
        } else if (right.ROLE_CODE.toInt() > 0) {
            if (right.OWNER_CODE == strOwner)
                continue;
            if (!strDoors.isEmpty() || RoleOnAnyDoor(right.ROLE_CODE, doorRoles)
                || (right.OLD_ROLE_CODE != strNoRole && RoleOnAnyDoor(right.OLD_ROLE_CODE, doorRoles)))
                pData->rightRows.push_back(nRow);
            strOwner = right.OWNER_CODE;
        } else if (right.OLD_ROLE_CODE != strNoRole) {
            if (right.OWNER_CODE == strOwner)
                continue;
            if (RoleOnAnyDoor(right.OLD_ROLE_CODE, doorRoles))
                pData->rightRows.push_back(nRow);
            strOwner = right.OWNER_CODE;
        }
    }
    return pData;
}

void DeviceOper::CardEntry::FillRecord(controllerlib::CardRecord* pRecord,
                                       std::unique_ptr<unsigned char[]>* pPrints) const
{
    controllerlib::CardRecord& record = *pRecord;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.size = int32_t(sizeof(record));
    record.recordNumber = nRecordNumber;
    record.created = created;
    record.emStatus = right.ORVOSTATUS == 1 ? 1 : 0;
    record.bFirstEnter = right.FirstEnter;
    record.emType = right.CARD_TYPE;
    const QByteArray password = right.PASSWORD.toLatin1();
    std::memcpy(record.szPsw, password.constData(), std::min(size_t(password.size()), sizeof(record.szPsw) - 1));
    record.nUserTime = right.USE_NUMBER;
    SetDate(&record.stuValidStartTime, right.START_DATE);
    SetDate(&record.stuValidEndTime, right.END_DATE);
    record.nDoorNum = nDoors;
    record.nTimeSectionNum = nDoors;
    for (int i = 0; i < nDoors; ++i) {
        record.sznDoors[i] = doors[i];
        record.sznTimeSectionNo[i] = schedules[i];
    }
    // The fingerprint texts that count (512 hexadecimal characters each), joined in their order.
    QString strFingerprints;
    int nFingerprints = 0;
    for (const QString* pPrint : {&right.FingerPrint1Data, &right.FingerPrint2Data, &right.FingerPrint3Data}) {
        if (pPrint->size() == kFingerprintTextLength) {
            strFingerprints += *pPrint;
            ++nFingerprints;
        }
    }
    pPrints->reset();
    if (nFingerprints > 0) {
        *pPrints = HexToBytes(strFingerprints, nFingerprints * kFingerprintPacketLength);
        record.fingerprintCount = nFingerprints;
        record.fingerprintPacketLength = kFingerprintPacketLength;
        record.fingerprintBlock = kFingerprintBlock;
        record.fingerprintData = pPrints->get();
    }
}

void DeviceOper::SetGrantedDoors(CardEntry* pEntry, int nMask, const QString& strTemplate)
{
    pEntry->nDoors = 0;
    for (int d = 0; d < kMaskDoors; ++d) {
        const int nSchedule = MaskHasDoor(nMask, d) ? DirectSchedule(strTemplate, d) : kNoSchedule;
        if (nSchedule == kNoSchedule)
            continue;
        pEntry->doors[pEntry->nDoors] = int8_t(d);
        pEntry->schedules[pEntry->nDoors] = nSchedule;
        ++pEntry->nDoors;
    }
}

std::unique_ptr<unsigned char[]> DeviceOper::HexToBytes(const QString& strHex, int nCount)
{
    std::unique_ptr<unsigned char[]> pBytes(new unsigned char[kFingerprintBufferSize]());
    const int nBytes = std::clamp(nCount, 0, kFingerprintBufferSize);
    for (int i = 0; i < nBytes; ++i) {
        const QString strPair = strHex.mid(2 * i, 2);
        bool bOk = false;
        const uint nValue = strPair.toUInt(&bOk, 16);
        pBytes[i] = strPair.size() == 2 && bOk ? static_cast<unsigned char>(nValue) : 0;
    }
    return pBytes;
}

bool DeviceOper::BuildCardLists(const std::vector<ACCESSRIGHT>& rights, std::vector<int> rows)
{
    std::vector<CardEntry>().swap(m_removeList);
    std::vector<CardEntry>().swap(m_writeList);
    // The roles that hold each door: those the dispatch read, else the device
    // map's lists corrected by the role editor's text.
    const bool bReadAtDispatch = !m_heldDoorRoles.isEmpty();
    QStringList roleLists = m_heldDoorRoles;
    if (!bReadAtDispatch)
        ReadDoorRoleLists(&roleLists);
    std::vector<QStringList> doorRoles;
    for (const QString& strList : roleLists)
        doorRoles.push_back(strList.split(QLatin1Char(',')));

    // The rows stay where they are: their order is sorted, not the rows.
    std::stable_sort(rows.begin(), rows.end(), [&rights](int a, int b) {
        return RightRowLess(rights[size_t(a)], rights[size_t(b)]);
    });
    const int nId = GetDeviceID();
    QSet<QString> directOwners;
    for (const int nRow : rows) {
        if (rights[size_t(nRow)].DEVICE_CODE == nId)
            directOwners.insert(rights[size_t(nRow)].OWNER_CODE);
    }

    const QDateTime now = QDateTime::currentDateTime();
    m_cardsBuilt = controllerlib::DeviceTime{now.date().year(), now.date().month(),  now.date().day(),
                                             now.time().hour(), now.time().minute(), now.time().second()};
    bool bFirst = true;
    QString strOwner;
    for (const int nRow : rows) {
        const ACCESSRIGHT& right = rights[size_t(nRow)];
        const bool bDirect = right.DEVICE_CODE == nId;
        if ((!bFirst && right.OWNER_CODE == strOwner) || (!bDirect && directOwners.contains(right.OWNER_CODE)))
            continue;
        bFirst = false;
        strOwner = right.OWNER_CODE;

        CardEntry entry(right, m_cardsBuilt);
        entry.nRecordNumber = int32_t(quint32(right.RecNumber == -1 ? right.ROLE_RecNumber : right.RecNumber));

        // A row of another controller only carries the role: its direct part counts as deleted.
        const int nDirectMask = bDirect ? right.DOOR_CODE : 0;
        const short nOper = bDirect ? CountedOperType(right.Oper_Type) : kOperDeleted;
        const short nRoleOper = CountedOperType(right.ROLE_Oper_Type);
        bool roleDoors[kMaskDoors] = {};
        for (int d = 0; d < kMaskDoors; ++d) {
            roleDoors[d] = RoleOnDoor(right.ROLE_CODE, doorRoles[size_t(d)]);
            if (bReadAtDispatch)
                continue;
            // The role editor's text: "3" the role lost door d, "1" it gained it.
            const QChar change = m_strRoleDoors.size() > d ? m_strRoleDoors.at(d) : QChar();
            if (change == QLatin1Char('3'))
                roleDoors[d] = false;
            else if (change == QLatin1Char('1'))
                roleDoors[d] = true;
        }
        const bool bDirectPresent = nOper < kOperDeleted;
        const bool bRolePresent = nRoleOper < kOperDeleted;
        const int nRoleSchedule = ScheduleOfTimeGroup(right.ROLE_TIME_TEMPLATE_ID);
        for (int d = 0; d < kMaskDoors; ++d) {
            int nSchedule = kNoSchedule;
            if (bDirectPresent && MaskHasDoor(nDirectMask, d))
                nSchedule = DirectSchedule(right.TIME_TEMPLATE_ID, d);
            else if (bRolePresent && roleDoors[d])
                nSchedule = nRoleSchedule;
            if (nSchedule == kNoSchedule)
                continue;
            entry.doors[entry.nDoors] = int8_t(d);
            entry.schedules[entry.nDoors] = nSchedule;
            ++entry.nDoors;
        }

        const bool bRemove = CardNumberList(right.CARD_NUMBER).isEmpty() || entry.nDoors == 0
                             || (!bDirectPresent && !bRolePresent);
        (bRemove ? m_removeList : m_writeList).push_back(entry);
    }
    return true;
}

QSet<quint32> DeviceOper::RemovalCandidates(const std::vector<ACCESSRIGHT>& rights)
{
    QSet<quint32> candidates;
    for (const ACCESSRIGHT& right : rights) {
        const qint64 nStoredNumber = right.RecNumber == -1 ? right.ROLE_RecNumber : right.RecNumber;
        // Most rows: never written, or written under their only card.
        if (right.OLD_CARD_NUMBER.isEmpty()
            && (nStoredNumber == -1 || nStoredNumber == 0
                || (!right.CARD_NUMBER.contains(QLatin1Char(','))
                    && CardRecordNumber(right.CARD_NUMBER.trimmed()) == quint32(nStoredNumber))))
            continue;
        QSet<quint32> current;
        for (const QString& strCard : CardNumberList(right.CARD_NUMBER))
            current.insert(CardRecordNumber(strCard));
        if (nStoredNumber != -1 && nStoredNumber != 0 && !current.contains(quint32(nStoredNumber)))
            candidates.insert(quint32(nStoredNumber));
        for (const QString& strOld : CardNumberList(right.OLD_CARD_NUMBER)) {
            const quint32 nNumber = CardRecordNumber(strOld);
            if (!current.contains(nNumber))
                candidates.insert(nNumber);
        }
    }
    return candidates;
}

QStringList DeviceOper::DroppedCardNumbers(const std::vector<ACCESSRIGHT>& rights)
{
    QSet<QString> seen;
    QStringList dropped;
    for (const ACCESSRIGHT& right : rights) {
        if (right.OLD_CARD_NUMBER.isEmpty())
            continue;
        for (const QString& strOld : DroppedCards(right)) {
            if (!seen.contains(strOld.toUpper())) {
                seen.insert(strOld.toUpper());
                dropped << strOld;
            }
        }
    }
    return dropped;
}

void DeviceOper::DownloadRights()
{
    m_nDownloadFailures = 0;
    // (A controller driven without a database, as the card tools do, has
    // nobody to tell.)
    CDataBase* pDb = CDataBase::HasInstance() ? CDataBase::GetInstance() : nullptr;
    // A download's end the database refused to note is noted first (unless
    // this download's read of the rights noted it already); a refusal again
    // leaves it for the next download.
    m_pUnnotedEnd->Note(pDb);
    // The entries refer to the rows the task carries: the rows stay until the
    // passes are over.
    const std::shared_ptr<const DeviceTaskData> pTask = std::move(m_pTaskData);
    if (pTask && pTask->pRightList)
        BuildCardLists(*pTask->pRightList, pTask->rightRows);
    else
        BuildCardLists({}, {});
    // Every card the write pass writes, known before either pass runs: a
    // removal never takes a record that another person's card of this
    // download holds or is about to hold, whatever the order of the entries.
    m_writtenRecords.clear();
    // What the download is about to write, noted before the passes
    // (BeginRightDownload) and checked at its end: whom a full one writes,
    // and the cards every one writes. The removal queue's entry is of no
    // person.
    RightDownloadNote note;
    note.nDeviceCode = GetDeviceID();
    note.bFull = GetCurrentTaskType() == OPER_TASK_DOWNLOAD_ALL_RIGHT;
    note.nCommitsBase = note.bFull && pTask ? pTask->nRightCommitsBase : -1;
    if (note.bFull) {
        for (const std::vector<CardEntry>* pList : {&m_removeList, &m_writeList}) {
            for (const CardEntry& entry : *pList)
                if (!entry.strOwnerCode.isEmpty())
                    note.writtenOwners << entry.strOwnerCode;
        }
    }
    // A full download's end compares the whole controller, not the cards
    // it touched.
    if (note.bFull) {
        std::vector<TouchedCard>().swap(m_touchedCards);
        m_keptDroppedCards.clear();
        m_removedDroppedCards.clear();
        m_cardsOfFailedEntries.clear();
        m_writtenOwners.clear();
    } else {
        NoteTouchedCards();
    }
    for (const CardEntry& entry : m_writeList) {
        note.writtenCards.insert(entry.strOwnerCode, entry.strCardNumbers);
        for (const QString& strCard : CardNumberList(entry.strCardNumbers))
            m_writtenRecords.insert(CardRecordNumber(strCard), entry.strOwnerCode);
    }

    const QString strIP = GetDeviceIP();
    const int nRemove = int(m_removeList.size());
    const int nWrite = int(m_writeList.size());
    m_nDownloadTotal = nRemove + nWrite + 1;
    emit DeviceProcessSignal(strIP, 0, m_nDownloadTotal, QString());
    // Noted before, the cards this download writes are checked at its end,
    // by this client or, should it end first, by the next start of any
    // client or the next download of the controller; a full one's
    // confirmation of this controller that it may write over is seen so at
    // its commit, also one sent while the passes run, until its end is
    // noted. Not noted before, the download writes nothing. A note refused
    // fails the download, which says why.
    const auto refused = [&] {
        ReportDownloadStep(nRemove + nWrite,
                           QString::fromUtf8(TranslateText("The download could not be noted in the database:"))
                               + QLatin1Char(' ') + pDb->GetLastError());
    };
    // A pass that stopped early leaves its rest and the whole next pass
    // unwritten: those persons stay pending for the next download.
    CardPassEnd end;
    const bool bStarted = !pDb || pDb->BeginRightDownload(&note);
    if (!bStarted) {
        refused();
        m_nDownloadFailures += std::max(1, nRemove + nWrite);
        std::vector<CardEntry>().swap(m_removeList);
        std::vector<CardEntry>().swap(m_writeList);
    } else if (nRemove > 0) {
        end = RemoveCardList();
        if (end.nUntried == 0)
            emit DeviceProcessSignal(strIP, nRemove, m_nDownloadTotal, QString());
    }
    if (!m_writeList.empty() && end.nUntried == 0) {
        end = WriteCardList();
        if (end.nUntried == 0)
            emit DeviceProcessSignal(strIP, nRemove + nWrite, m_nDownloadTotal, QString());
    } else if (!m_writeList.empty()) {
        end.nUntried += nWrite;
        std::vector<CardEntry>().swap(m_writeList);
    }
    if (end.nUntried > 0) {
        m_nDownloadFailures += end.nUntried;
        const QString strWhy =
            end.bSilent
                ? QString::fromUtf8(
                      TranslateText("The controller did not answer %1 cards in a row; %2 persons were not written."))
                      .arg(kSilentCardsToGiveUp)
                      .arg(end.nUntried)
                : QString::fromUtf8(TranslateText("The download was stopped; %1 persons were not written."))
                      .arg(end.nUntried);
        // Reported as a step (never 0, which the batch skips after its start),
        // so that the window knows this controller's persons were not all written.
        ReportDownloadStep(nRemove + nWrite - end.nUntried, strWhy);
    }
    // Before its end is reported, the download makes the controller hold
    // what the database grants now (card_reconcile.cpp): the cards it wrote,
    // and after a full one every card the controller holds. What it could
    // not settle is left to the removal queue's check at its end noted
    // below. A download stopped or given up leaves it all to that check,
    // the dropped cards its passes kept for their holders included (their
    // removal counts as done once the pass took it). What the end writes or
    // removes itself is looked at again once done, also after an end cut
    // short. A queued or dropped card the removal pass took off is looked
    // at again with what the end writes: its holders were read when the
    // download was prepared, and a card another client gave and wrote since
    // is written back with its new holder's grant. So is a card a write
    // entry that failed may have written.
    SettleEnd settled;
    if (pDb && bStarted && end.nUntried == 0) {
        std::vector<TouchedCard> written = std::exchange(m_removedDroppedCards, {});
        written.insert(written.end(), m_cardsOfFailedEntries.begin(), m_cardsOfFailedEntries.end());
        if (note.bFull) {
            // Cut short, it leaves every card it wrote to the check at its
            // end, and every dropped card its passes kept.
            const bool bReconciled = ReconcileController(pDb, note.writtenCards, &settled, &written);
            SettleWhatTheEndWrote(pDb, std::move(written), &settled);
            if (bReconciled)
                note.writtenCards = settled.unwritten;
            else
                LeaveToTheQueue(m_keptDroppedCards, &settled.unsettled);
        } else {
            settled = SettleTouchedCards(pDb, &written);
            SettleWhatTheEndWrote(pDb, std::move(written), &settled);
            note.writtenCards = settled.unwritten;
        }
        note.unsettledCards = settled.unsettled;
    } else if (bStarted) {
        // Stopped or given up: the cards it wrote (their rows confirmed) are
        // settled by the next download, as is every dropped card it kept.
        std::vector<TouchedCard> written;
        for (const TouchedCard& card : m_touchedCards) {
            if (m_writtenOwners.contains(card.strOwnerCode))
                written.push_back(card);
        }
        LeaveToTheQueue(written, &note.unsettledCards);
        LeaveToTheQueue(m_keptDroppedCards, &note.unsettledCards);
        LeaveToTheQueue(m_removedDroppedCards, &note.unsettledCards);
        LeaveToTheQueue(m_cardsOfFailedEntries, &note.unsettledCards);
    }
    std::vector<TouchedCard>().swap(m_touchedCards);
    m_keptDroppedCards.clear();
    std::vector<TouchedCard>().swap(m_removedDroppedCards);
    std::vector<TouchedCard>().swap(m_cardsOfFailedEntries);
    m_writtenOwners.clear();
    m_writtenRecords.clear();
    m_recordOwners.clear();
    m_cardHolders.clear();
    // The end is told before it is reported, so that a commit asked for at
    // the end of another client's download already sees it. Not told, the
    // cards it wrote for persons deleted meanwhile would stay on the
    // controller unseen, and after a full one the persons it wrote over
    // confirmations taken by a commit since its start. (A card a pass left
    // unwritten is checked all the same: its person's card is checked, not
    // the controller.)
    if (pDb && bStarted && !pDb->EndRightDownload(note)) {
        refused();
        ++m_nDownloadFailures;
        m_pUnnotedEnd->Keep(note);
    }
    const QString strId = QString::number(GetDeviceID());
    // A full download's end adds the records it removed and wrote again,
    // also when it failed or was cut short: what it did, not what was left.
    const QString strSettled = note.bFull ? QString::number(settled.nRemoved) + QLatin1Char('/')
                                                + QString::number(settled.nRewritten)
                                          : QString();
    if (m_nDownloadFailures > 0)
        Emit(OPER_MSG_FAILED,
             strId + QLatin1Char('/') + QString::number(m_nDownloadFailures) + QStringLiteral("/-1/") + strSettled,
             GetCurrentTaskType());
    else
        Emit(OPER_MSG_SUCCESS, strId + QStringLiteral("/0/0/") + strSettled, GetCurrentTaskType());
    emit DeviceProcessSignal(strIP, m_nDownloadTotal, m_nDownloadTotal, QString());
}
