// DeviceOper: a right download's end makes the controller hold what the
// database grants now, within the same download, before its end is reported.
//
// A download writes rows it read some time before. By its end the code may
// have been given again (deleted and added with the same card, no right), the
// card reissued to another person with other doors, or the person's grant
// changed and confirmed by another client: the record it wrote is then a
// stale grant that nothing pending would correct. So each card it wrote, and
// each dropped card it kept for another holder, is compared with what the
// card's holder now is granted here (CDataBase::ReadCommittedGrants): written
// again with that grant where it differs, removed where nobody holding it is
// granted anything here.
//
// A grant read at the end is written some time after the read: another
// client may meanwhile have sent the person's revoke, taken the card off and
// deleted the person. So every record an end writes is looked at again once
// it is written, against what the database grants then (a read that sees
// the revoke, or the person gone); a revoke sent after that read reaches the
// controller after the record.
//
// A full download goes further: it reads back every record the controller
// holds and makes it equal to the database's grants, card by card, whatever
// put the record there (another program, an older installation, a controller
// restored from its own backup). It never clears the controller first: the
// granted cards stay usable at the doors throughout.

#include "DeviceOper.h"

#include "CDataBase.h"
#include "CardEntry.h"
#include "ControllerLib.h"
#include "Helpers.h"
#include "Language.h"
#include "RecordFields.h"

#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

// Records read back per call.
constexpr int kReadBatch = 100;
constexpr int kReadWaitMs = 2000;
constexpr int kPauseAfterCardMs = 1;
// Holders whose card a full download's end writes again, read per statement.
constexpr int kRewriteChunk = 500;
// Rounds of looking again at what an end wrote before the rest is left to the
// removal queue.
constexpr int kSettleRounds = 3;

}  // namespace

void DeviceOper::NoteTouchedCards()
{
    m_touchedCards.clear();
    m_keptDroppedCards.clear();
    m_writtenOwners.clear();
    for (const CardEntry& entry : m_writeList) {
        for (const QString& strCard : CardNumberList(entry.strCardNumbers)) {
            TouchedCard card;
            card.strCard = strCard;
            card.strOwnerCode = entry.strOwnerCode;
            card.nDoors = entry.nDoors;
            std::memcpy(card.doors, entry.doors, sizeof(card.doors));
            std::memcpy(card.schedules, entry.schedules, sizeof(card.schedules));
            m_touchedCards.push_back(card);
        }
    }
}

namespace {

bool SameDoors(const DeviceOper::TouchedCard& card, int nDoors, const int8_t* doors, const int32_t* schedules)
{
    if (card.nDoors != nDoors)
        return false;
    for (int i = 0; i < nDoors; ++i) {
        if (card.doors[i] != doors[i] || card.schedules[i] != schedules[i])
            return false;
    }
    return true;
}

}  // namespace

namespace {

// A card record as WriteGrant writes the holder's grant.
DeviceOper::TouchedCard WrittenByEnd(const QString& strCard, const QString& strHolder, int nDoors, const int8_t* doors,
                                     const int32_t* schedules)
{
    DeviceOper::TouchedCard card;
    card.strCard = strCard;
    card.strOwnerCode = strHolder;
    card.bByEnd = true;
    card.nDoors = int8_t(nDoors);
    std::memcpy(card.doors, doors, sizeof(card.doors));
    std::memcpy(card.schedules, schedules, sizeof(card.schedules));
    return card;
}

}  // namespace

QString DeviceOper::WriteGrant(const CardGrant& grant, const QString& strCard)
{
    ACCESSRIGHT right = grant.person;
    right.CARD_NUMBER = strCard;
    right.OLD_CARD_NUMBER.clear();
    right.RecNumber = -1;
    right.ROLE_RecNumber = -1;
    right.SEND_STAMP = -1;
    CardEntry entry(right, m_cardsBuilt);
    entry.nRecordNumber = -1;
    SetGrantedDoors(&entry, grant.nMask, grant.strTemplate);
    return WriteCardEntry(entry);
}

DeviceOper::SettleEnd DeviceOper::SettleTouchedCards(CDataBase* pDb, std::vector<TouchedCard>* pWritten)
{
    SettleEnd end;
    // Each card once, by its key; a card this download wrote is compared
    // with what it wrote, a kept dropped card is written or removed as is.
    QHash<QString, TouchedCard> touched;
    QStringList order;
    for (const TouchedCard& card : m_touchedCards) {
        if (!card.bByEnd && !m_writtenOwners.contains(card.strOwnerCode)) {
            // Not written without failure: left to the removal queue's check.
            QString& strCards = end.unsettled[card.strOwnerCode];
            strCards += (strCards.isEmpty() ? QString() : QStringLiteral(",")) + card.strCard;
            continue;
        }
        const QString strKey = CardNumberKey(card.strCard);
        if (!touched.contains(strKey))
            order << strKey;
        touched.insert(strKey, card);
    }
    for (const QString& strCard : m_keptDroppedCards) {
        const QString strKey = CardNumberKey(strCard);
        if (touched.contains(strKey))
            continue;
        TouchedCard card;
        card.strCard = strCard;
        card.bKnown = false;
        touched.insert(strKey, card);
        order << strKey;
    }
    if (touched.isEmpty())
        return end;
    const auto leaveAll = [&] {
        for (const TouchedCard& card : touched) {
            if (!card.bKnown)
                continue;
            QString& strCards = end.unsettled[card.strOwnerCode];
            strCards += (strCards.isEmpty() ? QString() : QStringLiteral(",")) + card.strCard;
        }
    };
    QStringList cards;
    for (const TouchedCard& card : touched)
        cards << card.strCard;
    QHash<QString, QString> holders;
    QHash<QString, CardGrant> grants;
    if (!pDb->ReadCardHolders(cards, &holders)) {
        leaveAll();
        ReportSettleFailure(pDb->GetLastError());
        return end;
    }
    QStringList owners;
    for (const QString& strOwner : holders) {
        if (!owners.contains(strOwner))
            owners << strOwner;
    }
    if (!owners.isEmpty() && !pDb->ReadCommittedGrants(GetDeviceID(), owners, m_writtenOwners, &grants)) {
        leaveAll();
        ReportSettleFailure(pDb->GetLastError());
        return end;
    }
    for (const QString& strKey : order) {
        const TouchedCard& card = touched[strKey];
        const QString strHolder = holders.value(strKey);
        const auto grant = grants.constFind(strHolder);
        QString strFailure;
        if (grant == grants.cend() || strHolder.isEmpty()) {
            strFailure = RemoveCardOf(card.strCard, CardRecordNumber(card.strCard), true);
            if (strFailure.isEmpty())
                ++end.nRemoved;
        } else {
            ACCESSRIGHT probe = grant->person;
            CardEntry granted(probe, m_cardsBuilt);
            SetGrantedDoors(&granted, grant->nMask, grant->strTemplate);
            if (card.bKnown && card.strOwnerCode == strHolder
                && SameDoors(card, granted.nDoors, granted.doors, granted.schedules))
                continue;
            // Written in the form the holder's list gives it.
            QString strHeld = card.strCard;
            for (const QString& strOwn : CardNumberList(grant->person.CARD_NUMBER)) {
                if (CardNumberKey(strOwn) == strKey)
                    strHeld = strOwn;
            }
            strFailure = WriteGrant(grant.value(), strHeld);
            if (strFailure.isEmpty()) {
                ++end.nRewritten;
                if (pWritten)
                    pWritten->push_back(WrittenByEnd(strHeld, strHolder, granted.nDoors, granted.doors, granted.schedules));
            }
        }
        if (!strFailure.isEmpty()) {
            ++m_nDownloadFailures;
            if (card.bKnown) {
                QString& strCards = end.unsettled[card.strOwnerCode];
                strCards += (strCards.isEmpty() ? QString() : QStringLiteral(",")) + card.strCard;
            }
            emit DeviceProcessSignal(GetDeviceIP(), std::max(1, m_nDownloadTotal - 1), m_nDownloadTotal,
                                     card.strCard + QStringLiteral(" /") + m_strUpdateFailure + QLatin1Char(' ')
                                         + strFailure);
        }
    }
    return end;
}

void DeviceOper::SettleWhatTheEndWrote(CDataBase* pDb, std::vector<TouchedCard> written, SettleEnd* pEnd)
{
    for (int nRound = 0; !written.empty(); ++nRound) {
        if (nRound == kSettleRounds) {
            for (const TouchedCard& card : written) {
                QString& strCards = pEnd->unsettled[card.strOwnerCode];
                strCards += (strCards.isEmpty() ? QString() : QStringLiteral(",")) + card.strCard;
            }
            return;
        }
        m_touchedCards = std::move(written);
        written.clear();
        m_keptDroppedCards.clear();
        const SettleEnd again = SettleTouchedCards(pDb, &written);
        pEnd->nRemoved += again.nRemoved;
        pEnd->nRewritten += again.nRewritten;
        for (auto it = again.unsettled.cbegin(); it != again.unsettled.cend(); ++it) {
            QString& strCards = pEnd->unsettled[it.key()];
            strCards += (strCards.isEmpty() ? QString() : QStringLiteral(",")) + it.value();
        }
    }
}

QString DeviceOper::RemoveCardOf(const QString& strCard, quint32 nRecord, bool bOnlyWhileItHoldsTheCard)
{
    QString strFailure;
    if (bOnlyWhileItHoldsTheCard) {
        controllerlib::CardRecord record{};
        record.size = int32_t(sizeof(record));
        const QByteArray card = strCard.toLatin1();
        std::memcpy(record.cardNumber, card.constData(), std::min(size_t(card.size()), sizeof(record.cardNumber) - 1));
        record.recordNumber = int32_t(nRecord);
        strFailure = RemoveCardRecord(&record);
    } else {
        strFailure = RemoveRecord(controllerlib::RECORD_TYPE_CARD, nRecord, "Remove card failed");
    }
    QThread::msleep(kPauseAfterCardMs);
    if (strFailure.isEmpty())
        strFailure = RemovePasswordRecord(qint64(nRecord), QString(), strCard);
    return strFailure;
}

void DeviceOper::ReportSettleFailure(const QString& strWhy)
{
    ++m_nDownloadFailures;
    emit DeviceProcessSignal(
        GetDeviceIP(), std::max(1, m_nDownloadTotal - 1), m_nDownloadTotal,
        QString::fromUtf8(TranslateText("The cards written could not be compared with the database:"))
            + QLatin1Char(' ') + strWhy);
}

bool DeviceOper::ReadHeldCards(std::vector<TouchedCard>* pHeld)
{
    using namespace controllerlib;
    pHeld->clear();
    FindStartIn in{};
    in.size = int32_t(sizeof(in));
    in.type = RECORD_TYPE_CARD;
    FindStartOut out{};
    out.size = int32_t(sizeof(out));
    if (!FindRecordsStart(GetLoginHandle(), &in, &out, kReadWaitMs))
        return false;
    bool bRead = true;
    std::vector<CardRecord> batch(kReadBatch);
    for (;;) {
        if (IsTaskStopRequested()) {
            bRead = false;
            break;
        }
        const int nReturned = NextCardRecords(out.findHandle, &batch, kReadWaitMs);
        if (nReturned < 0) {
            bRead = false;
            break;
        }
        if (nReturned == 0)
            break;
        // Only what the comparison needs: a controller holds a hundred thousand cards.
        for (int i = 0; i < std::min(nReturned, kReadBatch); ++i) {
            const CardRecord& record = batch[size_t(i)];
            TouchedCard held;
            held.strCard = FieldText(record.cardNumber);
            held.nRecord = quint32(record.recordNumber);
            if (record.nDoorNum < 0 || record.nDoorNum > kMaxDoors) {
                held.nDoors = -1;
            } else {
                held.nDoors = int8_t(record.nDoorNum);
                for (int d = 0; d < held.nDoors; ++d) {
                    held.doors[d] = int8_t(record.sznDoors[d]);
                    held.schedules[d] = record.sznTimeSectionNo[d];
                }
            }
            pHeld->push_back(held);
        }
    }
    FindRecordsClose(out.findHandle);
    return bRead;
}

bool DeviceOper::ReconcileController(CDataBase* pDb, const QHash<QString, QString>& writtenCards, SettleEnd* pEnd,
                                     std::vector<TouchedCard>* pWritten)
{
    // Cards whose write failed in this download are left as they are (its
    // failure is reported, the person stays pending).
    QSet<QString> failed;
    for (auto it = writtenCards.cbegin(); it != writtenCards.cend(); ++it) {
        if (m_writtenOwners.contains(it.key()))
            continue;
        const QStringList cards = CardNumberList(it.value());
        for (const QString& strCard : cards)
            failed.insert(CardNumberKey(strCard));
        if (!cards.isEmpty())
            pEnd->unsettled.insert(it.key(), cards.join(QLatin1Char(',')));
    }
    // The records first, then the grants: a card another client's download
    // grants and writes meanwhile is either not read back yet or granted.
    std::vector<TouchedCard> held;
    if (!ReadHeldCards(&held)) {
        ReportSettleFailure(QString::fromUtf8(TranslateText("The controller's cards could not be read.")));
        return false;
    }
    // Only the doors and card numbers of every grant: the whole card data of
    // a hundred thousand persons is read only for the cards written again.
    QHash<QString, GrantDoorsAndCards> grants;
    if (!pDb->ReadGrantedCards(GetDeviceID(), &grants)) {
        ReportSettleFailure(pDb->GetLastError());
        return false;
    }
    // Every granted card, by its key, with its holder.
    struct Expected
    {
        QString strOwner;
        QString strCard;  // as the holder's list names it
        bool bMatching = false;
    };
    QHash<QString, Expected> expected;
    expected.reserve(grants.size());
    QStringList order;
    for (auto it = grants.cbegin(); it != grants.cend(); ++it) {
        for (const QString& strCard : CardNumberList(it->strCardNumbers)) {
            const QString strKey = CardNumberKey(strCard);
            if (strKey.isEmpty() || expected.contains(strKey))
                continue;
            expected.insert(strKey, {it.key(), strCard, false});
            order << strKey;
        }
    }
    const ACCESSRIGHT blank;
    CardEntry granted(blank, m_cardsBuilt);
    QStringList failures;
    for (const TouchedCard& record : held) {
        if (IsTaskStopRequested())
            return false;
        const QString strKey = CardNumberKey(record.strCard);
        if (failed.contains(strKey))
            continue;
        const auto want = expected.find(strKey);
        // A record no grant backs, or a granted card under a number not its
        // own (written by another program), goes; the card is written under
        // its own number below.
        if (want == expected.end() || record.nRecord != CardRecordNumber(want->strCard)) {
            const QString strFailure = RemoveCardOf(record.strCard, record.nRecord, false);
            if (strFailure.isEmpty())
                ++pEnd->nRemoved;
            else
                failures << record.strCard + QStringLiteral(" /") + m_strDeleteFailure + QLatin1Char(' ') + strFailure;
            continue;
        }
        const GrantDoorsAndCards& grant = grants[want->strOwner];
        SetGrantedDoors(&granted, grant.nMask, grant.strTemplate);
        if (SameDoors(record, granted.nDoors, granted.doors, granted.schedules))
            want->bMatching = true;
    }
    std::vector<TouchedCard>().swap(held);
    QStringList rewrite;
    for (const QString& strKey : order) {
        if (!expected[strKey].bMatching && !failed.contains(strKey))
            rewrite << strKey;
    }
    // Written with the holders' whole card data, read a chunk of them at a
    // time. A card whose holder is no longer granted there or no longer
    // holds it (another client's change since) is looked at again with the
    // cards the end wrote: its holder now decides.
    for (qsizetype nFrom = 0; nFrom < rewrite.size(); nFrom += kRewriteChunk) {
        const QStringList keys = rewrite.mid(nFrom, kRewriteChunk);
        QStringList owners;
        for (const QString& strKey : keys)
            owners << expected[strKey].strOwner;
        owners.removeDuplicates();
        QHash<QString, CardGrant> holders;
        if (!pDb->ReadCommittedGrants(GetDeviceID(), owners, {}, &holders)) {
            ReportSettleFailure(pDb->GetLastError());
            return false;
        }
        for (const QString& strKey : keys) {
            if (IsTaskStopRequested())
                return false;
            const Expected& want = expected[strKey];
            const auto holder = holders.constFind(want.strOwner);
            QString strHeld;
            if (holder != holders.cend()) {
                for (const QString& strOwn : CardNumberList(holder->person.CARD_NUMBER)) {
                    if (CardNumberKey(strOwn) == strKey) {
                        strHeld = strOwn;
                        break;
                    }
                }
            }
            if (strHeld.isEmpty()) {
                TouchedCard again;
                again.strCard = want.strCard;
                again.bKnown = false;
                again.bByEnd = true;
                pWritten->push_back(again);
                continue;
            }
            const QString strFailure = WriteGrant(holder.value(), strHeld);
            if (strFailure.isEmpty()) {
                ++pEnd->nRewritten;
                CardEntry written(holder->person, m_cardsBuilt);
                SetGrantedDoors(&written, holder->nMask, holder->strTemplate);
                pWritten->push_back(
                    WrittenByEnd(strHeld, want.strOwner, written.nDoors, written.doors, written.schedules));
            } else
                failures << strHeld + QStringLiteral(" /") + m_strUpdateFailure + QLatin1Char(' ') + strFailure;
        }
    }
    for (const QString& strFailure : failures) {
        ++m_nDownloadFailures;
        emit DeviceProcessSignal(GetDeviceIP(), std::max(1, m_nDownloadTotal - 1), m_nDownloadTotal, strFailure);
    }
    return true;
}
