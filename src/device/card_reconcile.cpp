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
// granted anything here. A queued or dropped card its removal pass took off
// is looked at too: the pass knew the holders read when the download was
// prepared, and another client may have given the card and written it since.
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
// granted cards stay usable at the doors throughout. A record the grants it
// read back nothing for is removed only after the card's holders and grants
// are read again: another client may have granted the card since, and its
// download written it already.
//
// What an end cannot settle (a read or a write refused, a stop) goes to the
// removal queue whoever holds the card: the rows that brought it there count
// as done, a queued removal it took too, and only the next download of the
// controller comes back to it.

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
    m_removedDroppedCards.clear();
    m_cardsOfFailedEntries.clear();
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

DeviceOper::TouchedCard DeviceOper::RemovedByEnd(const QString& strCard, const QString& strOwnerCode)
{
    TouchedCard card;
    card.strCard = strCard;
    card.strOwnerCode = strOwnerCode;
    card.bKnown = false;
    card.bByEnd = true;
    card.bRemoved = true;
    return card;
}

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

void DeviceOper::SettleEnd::Add(QHash<QString, QString>* pCards, const QString& strOwnerCode, const QString& strCard)
{
    QString& strCards = (*pCards)[strOwnerCode];
    strCards += (strCards.isEmpty() ? QString() : QStringLiteral(",")) + strCard;
}

void DeviceOper::LeaveToTheQueue(const std::vector<TouchedCard>& cards, QHash<QString, QString>* pCards)
{
    for (const TouchedCard& card : cards)
        SettleEnd::Add(pCards, card.strOwnerCode, card.strCard);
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
            // Not written without failure: its rows stay pending.
            SettleEnd::Add(&end.unwritten, card.strOwnerCode, card.strCard);
            continue;
        }
        const QString strKey = CardNumberKey(card.strCard);
        if (!touched.contains(strKey))
            order << strKey;
        touched.insert(strKey, card);
    }
    for (const TouchedCard& card : m_keptDroppedCards) {
        const QString strKey = CardNumberKey(card.strCard);
        if (touched.contains(strKey))
            continue;
        touched.insert(strKey, card);
        order << strKey;
    }
    if (touched.isEmpty())
        return end;
    // What is not settled here is queued, whoever holds it: the rows that
    // brought it count as done once the pass took them (a kept dropped
    // card's queued removal or its person's drop too), and nothing else
    // would come back to it.
    const auto leaveAll = [&] {
        for (const TouchedCard& card : touched)
            end.Leave(card.strOwnerCode, card.strCard);
    };
    QStringList cards;
    for (const TouchedCard& card : touched)
        cards << card.strCard;
    QHash<QString, QString> holders;
    QHash<QString, CardGrant> grants;
    if (!ReadHoldersAndGrants(pDb, cards, m_writtenOwners, &holders, &grants)) {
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
            // Removed already, and nobody holding it is granted it yet.
            if (card.bRemoved)
                continue;
            strFailure = RemoveCardOf(card.strCard, CardRecordNumber(card.strCard), true);
            if (strFailure.isEmpty()) {
                ++end.nRemoved;
                // A grant sent after the read above would find the record
                // gone and write it; one sent before it is seen once more.
                if (pWritten)
                    pWritten->push_back(RemovedByEnd(card.strCard));
            }
        } else {
            ACCESSRIGHT probe = grant->person;
            CardEntry granted(probe, m_cardsBuilt);
            SetGrantedDoors(&granted, grant->nMask, grant->strTemplate);
            if (card.bKnown && card.strOwnerCode == strHolder
                && SameDoors(card, granted.nDoors, granted.doors, granted.schedules))
                continue;
            // Written in the form the holder's list gives it.
            QString strHeld = HeldForm(grant->person, strKey);
            if (strHeld.isEmpty())
                strHeld = card.strCard;
            strFailure = WriteGrant(grant.value(), strHeld);
            if (strFailure.isEmpty()) {
                ++end.nRewritten;
                if (pWritten)
                    pWritten->push_back(WrittenByEnd(strHeld, strHolder, granted.nDoors, granted.doors, granted.schedules));
            }
        }
        if (!strFailure.isEmpty()) {
            end.Leave(card.strOwnerCode, card.strCard);
            ++m_nDownloadFailures;
            ReportDownloadStep(m_nDownloadTotal - 1,
                               card.strCard + QStringLiteral(" /") + m_strUpdateFailure + QLatin1Char(' ') + strFailure);
        }
    }
    return end;
}

QString DeviceOper::HeldForm(const ACCESSRIGHT& person, const QString& strKey)
{
    for (const QString& strOwn : CardNumberList(person.CARD_NUMBER)) {
        if (CardNumberKey(strOwn) == strKey)
            return strOwn;
    }
    return QString();
}

bool DeviceOper::ReadHoldersAndGrants(CDataBase* pDb, const QStringList& cards, const QSet<QString>& sentOwners,
                                      QHash<QString, QString>* pHolders, QHash<QString, CardGrant>* pGrants)
{
    pGrants->clear();
    if (!pDb->ReadCardHolders(cards, pHolders))
        return false;
    QStringList owners = pHolders->values();
    owners.removeDuplicates();
    return owners.isEmpty() || pDb->ReadCommittedGrants(GetDeviceID(), owners, sentOwners, pGrants);
}

void DeviceOper::SettleWhatTheEndWrote(CDataBase* pDb, std::vector<TouchedCard> written, SettleEnd* pEnd)
{
    for (int nRound = 0; !written.empty(); ++nRound) {
        if (nRound == kSettleRounds) {
            for (const TouchedCard& card : written)
                pEnd->Leave(card.strOwnerCode, card.strCard);
            return;
        }
        m_touchedCards = std::move(written);
        written.clear();
        m_keptDroppedCards.clear();
        const SettleEnd again = SettleTouchedCards(pDb, &written);
        pEnd->nRemoved += again.nRemoved;
        pEnd->nRewritten += again.nRewritten;
        for (auto it = again.unsettled.cbegin(); it != again.unsettled.cend(); ++it)
            pEnd->Leave(it.key(), it.value());
        for (auto it = again.unwritten.cbegin(); it != again.unwritten.cend(); ++it)
            SettleEnd::Add(&pEnd->unwritten, it.key(), it.value());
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
    ReportDownloadStep(m_nDownloadTotal - 1,
                       QString::fromUtf8(TranslateText("The cards written could not be compared with the database:"))
                           + QLatin1Char(' ') + strWhy);
}

void DeviceOper::ReportDownloadStep(int nStep, const QString& strText)
{
    nStep = std::max(1, nStep);
    emit DeviceProcessSignal(GetDeviceIP(), nStep, std::max(m_nDownloadTotal, nStep + 1), strText);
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
            pEnd->unwritten.insert(it.key(), cards.join(QLatin1Char(',')));
    }
    // A queued or dropped card the removal pass kept for such a holder still
    // carries what it was written with (a deleted person's doors, say), and
    // its removal counts as done: nothing pending comes back to it, so it
    // goes back to the removal queue, whose next download gives it its
    // holder's grant.
    for (const TouchedCard& card : m_keptDroppedCards) {
        if (failed.contains(CardNumberKey(card.strCard)))
            pEnd->Leave(card.strOwnerCode, card.strCard);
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
    // Every failure is told, each as a step before the download's end, also
    // when the end is cut short.
    QStringList failures;
    const auto tellFailures = [&] {
        for (const QString& strFailure : failures) {
            ++m_nDownloadFailures;
            ReportDownloadStep(m_nDownloadTotal - 1, strFailure);
        }
        failures.clear();
    };
    // A stop ends the comparison between two records; what it left is told.
    const auto stopped = [&](qsizetype nLeft) {
        if (!IsTaskStopRequested())
            return false;
        tellFailures();
        ++m_nDownloadFailures;
        ReportDownloadStep(m_nDownloadTotal - 1,
                           QString::fromUtf8(TranslateText("The download was stopped before its end had settled "
                                                           "every card: %1 card records of controller %2 were left "
                                                           "as they were."))
                               .arg(nLeft)
                               .arg(GetDeviceID()));
        return true;
    };
    // A holder's grant written again by the end: counted and looked at again
    // with the cards the end wrote, or left to the queue and told.
    const auto writeAgain = [&](const CardGrant& grant, const QString& strHeld, const QString& strHolder) {
        const QString strFailure = WriteGrant(grant, strHeld);
        if (strFailure.isEmpty()) {
            ++pEnd->nRewritten;
            CardEntry written(grant.person, m_cardsBuilt);
            SetGrantedDoors(&written, grant.nMask, grant.strTemplate);
            pWritten->push_back(WrittenByEnd(strHeld, strHolder, written.nDoors, written.doors, written.schedules));
        } else {
            pEnd->Leave(strHolder, strHeld);
            failures << strHeld + QStringLiteral(" /") + m_strUpdateFailure + QLatin1Char(' ') + strFailure;
        }
    };
    // Records no grant of the read backs: removed below, unless a holder of
    // the card is granted it by then.
    std::vector<TouchedCard> strays;
    for (size_t i = 0; i < held.size(); ++i) {
        const TouchedCard& record = held[i];
        if (stopped(qsizetype(held.size() - i) + qsizetype(strays.size())))
            return false;
        const QString strKey = CardNumberKey(record.strCard);
        if (failed.contains(strKey))
            continue;
        const auto want = expected.find(strKey);
        if (want == expected.end()) {
            strays.push_back(record);
            continue;
        }
        // A granted card under a number not its own (written by another
        // program) goes; the card is written under its own number below.
        if (record.nRecord != CardRecordNumber(want->strCard)) {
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
    // The strays, a chunk at a time, with their holders and grants read
    // again: a card another client granted since the read above (its
    // download may have written it already) is written with its grant, not
    // removed. A grant sent after this read finds the record gone and
    // writes it; the records removed are looked at again with the cards the
    // end wrote.
    QSet<QString> strayWritten;
    for (size_t nFrom = 0; nFrom < strays.size(); nFrom += kRewriteChunk) {
        const size_t nTo = std::min(strays.size(), nFrom + kRewriteChunk);
        QStringList cards;
        for (size_t i = nFrom; i < nTo; ++i)
            cards << strays[i].strCard;
        QHash<QString, QString> holders;
        QHash<QString, CardGrant> holderGrants;
        if (!ReadHoldersAndGrants(pDb, cards, {}, &holders, &holderGrants)) {
            tellFailures();
            ReportSettleFailure(pDb->GetLastError());
            return false;
        }
        for (size_t i = nFrom; i < nTo; ++i) {
            if (stopped(qsizetype(strays.size() - i) + rewrite.size()))
                return false;
            const TouchedCard& record = strays[i];
            const QString strKey = CardNumberKey(record.strCard);
            const QString strHolder = holders.value(strKey);
            const auto grant = strHolder.isEmpty() ? holderGrants.cend() : holderGrants.constFind(strHolder);
            const QString strHeld = grant != holderGrants.cend() ? HeldForm(grant->person, strKey) : QString();
            // Nobody holding it is granted it (or this is a second record
            // of one card, under a number not its own): it goes.
            if (strHeld.isEmpty() || record.nRecord != CardRecordNumber(strHeld)) {
                const QString strFailure = RemoveCardOf(record.strCard, record.nRecord, false);
                if (!strFailure.isEmpty()) {
                    pEnd->Leave(QString(), record.strCard);
                    failures << record.strCard + QStringLiteral(" /") + m_strDeleteFailure + QLatin1Char(' ')
                                    + strFailure;
                    continue;
                }
                ++pEnd->nRemoved;
                if (strHeld.isEmpty()) {
                    pWritten->push_back(RemovedByEnd(record.strCard));
                    continue;
                }
            }
            if (strayWritten.contains(strKey))
                continue;
            strayWritten.insert(strKey);
            writeAgain(grant.value(), strHeld, strHolder);
        }
    }
    std::vector<TouchedCard>().swap(strays);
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
            tellFailures();
            ReportSettleFailure(pDb->GetLastError());
            return false;
        }
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (stopped(rewrite.size() - nFrom - i))
                return false;
            const QString& strKey = keys.at(i);
            const Expected& want = expected[strKey];
            const auto holder = holders.constFind(want.strOwner);
            const QString strHeld = holder != holders.cend() ? HeldForm(holder->person, strKey) : QString();
            if (strHeld.isEmpty()) {
                TouchedCard again;
                again.strCard = want.strCard;
                again.bKnown = false;
                again.bByEnd = true;
                pWritten->push_back(again);
                continue;
            }
            writeAgain(holder.value(), strHeld, want.strOwner);
        }
    }
    tellFailures();
    return true;
}
