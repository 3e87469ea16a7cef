// DeviceOper: the two passes of a right download over the card entries that
// BuildCardLists made: removals first, then writes. Each entry is one person;
// its CARD_NUMBER may name several cards ("11,22"), and each card lives under
// its own record number. The number stored with the right (RecNumber) is that
// of the person's first card when it was written; when it belongs to none of
// the person's cards now, the card was replaced and its old card and password
// records go.

#include "DeviceOper.h"

#include "CardEntry.h"
#include "ControllerLib.h"
#include "Helpers.h"
#include "Language.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

// The controller is given a moment between the calls for one card, and
// between one card and the next.
constexpr int kPauseAfterCardMs = 1;
constexpr int kPauseAfterPasswordMs = 10;

// The errors of a call the controller never answered, as against one it refused.
bool IsNoAnswer(unsigned int nError)
{
    return nError == controllerlib::ERR_TIMEOUT || nError == controllerlib::ERR_DISCONNECTED
           || nError == controllerlib::ERR_NOT_LOGGED_IN || nError == controllerlib::ERR_CONNECT;
}

bool IsUnsetNumber(int32_t nRecord)
{
    return nRecord == 0 || nRecord == -1;
}

// "<name>/<card numbers> /<failure> <what went wrong>".
QString FailureReport(const QString& strOwnerName, const QString& strCardNumbers, const QString& strFailure,
                      const QString& strDetails)
{
    return strOwnerName + QLatin1Char('/') + strCardNumbers + QStringLiteral(" /") + strFailure + QLatin1Char(' ')
           + strDetails;
}

}  // namespace

QStringList DeviceOper::CardNumberList(const QString& strCardNumbers)
{
    QStringList cards;
    for (const QString& strPart : strCardNumbers.split(QLatin1Char(','))) {
        const QString strCard = strPart.trimmed();
        if (strCard.isEmpty())
            continue;
        // A card given in a long form ("0000000010000000") is the card of its
        // short one ("10000000"): written in that, under that's record
        // number, or the controller would hold the one card twice.
        QString strKey;
        cards << (strCard.size() > 8 && NormaliseCardNumber(strCard, strKey) ? strKey : strCard);
    }
    return cards;
}

// The record number a card is written or removed under: its own, except that
// the first card takes the stored number when that belongs to none of the
// cards (the primitives then remove that old record first) and is still the
// person's own (bStoredIsOwn).
namespace {

int32_t RecordNumberFor(int nIndex, int32_t nStored, const QList<quint32>& numbers, bool bStoredIsOwn)
{
    const bool bStoredIsACard = !IsUnsetNumber(nStored) && numbers.contains(quint32(nStored));
    if (nIndex == 0 && !IsUnsetNumber(nStored) && !bStoredIsACard && bStoredIsOwn)
        return nStored;
    return int32_t(numbers.at(nIndex));
}

// Whether the record is written by this download, or known, for a person other than strOwner.
bool OfAnother(const QHash<quint32, QString>& written, const QMultiHash<quint32, QString>& known, quint32 nRecord,
               const QString& strOwner)
{
    const auto writtenFor = written.constFind(nRecord);
    if (writtenFor != written.cend() && writtenFor.value() != strOwner)
        return true;
    for (auto it = known.constFind(nRecord); it != known.cend() && it.key() == nRecord; ++it) {
        if (it.value() != strOwner)
            return true;
    }
    return false;
}

}  // namespace

bool DeviceOper::RecordOfAnother(quint32 nRecord, const QString& strOwner) const
{
    return OfAnother(m_writtenRecords, m_recordOwners, nRecord, strOwner);
}

bool DeviceOper::DroppedCardOfAnother(quint32 nRecord, const QString& strOwner) const
{
    return OfAnother(m_writtenRecords, m_cardHolders, nRecord, strOwner);
}

QStringList DeviceOper::DroppedCards(const ACCESSRIGHT& right)
{
    if (right.OLD_CARD_NUMBER.isEmpty())
        return {};
    QSet<quint32> held;
    for (const QString& strCard : CardNumberList(right.CARD_NUMBER))
        held.insert(CardRecordNumber(strCard));
    QStringList dropped;
    for (const QString& strOld : CardNumberList(right.OLD_CARD_NUMBER)) {
        if (!held.contains(CardRecordNumber(strOld)) && !dropped.contains(strOld))
            dropped << strOld;
    }
    return dropped;
}

// A dropped card's record goes only while it still holds that card; a record
// the card gave up to another person (reissued, written by this download or
// known to the database) stays until the download's end, which gives it its
// holder's grant here, or removes it when that holder is granted nothing here.
// A record removed is looked at again by the end too: the holders known here
// are those read when the download was prepared.
QStringList DeviceOper::RemoveDroppedCards(const CardEntry& entry, const QList<quint32>& current)
{
    QStringList failures;
    for (const QString& strCard : DroppedCards(entry.right)) {
        const quint32 nNumber = CardRecordNumber(strCard);
        if (current.contains(nNumber))
            continue;
        if (DroppedCardOfAnother(nNumber, entry.strOwnerCode)) {
            // Its holder's grant here is settled at the download's end (a
            // holder granted nothing here has it removed there); an end that
            // cannot settle it queues it again.
            TouchedCard kept;
            kept.strCard = strCard;
            kept.strOwnerCode = entry.strOwnerCode;
            kept.bKnown = false;
            m_keptDroppedCards.push_back(kept);
            continue;
        }
        QString strText;
        const RecordOwner owner = ReadRecordOwner(nNumber, strCard, &strText);
        if (owner == RecordOwner::Unknown) {
            failures << strText;
            continue;
        }
        if (owner == RecordOwner::OtherCard)
            continue;
        if (owner == RecordOwner::ThisCard) {
            strText = RemoveRecord(controllerlib::RECORD_TYPE_CARD, nNumber, "Remove card failed");
            if (!strText.isEmpty()) {
                failures << strText;
                continue;
            }
            // Who holds the card was read when the download was prepared:
            // another client may have given it and written it since. The
            // download's end looks again and writes it back for a holder
            // granted here by then.
            m_removedDroppedCards.push_back(RemovedByEnd(strCard, entry.strOwnerCode));
        }
        QThread::msleep(kPauseAfterCardMs);
        strText = RemovePasswordRecord(qint64(nNumber), entry.strSuperPassword, strCard);
        if (!strText.isEmpty())
            failures << strText;
        QThread::msleep(kPauseAfterPasswordMs);
    }
    return failures;
}

QString DeviceOper::WriteCardEntry(CardEntry& entry, QStringList* pCardsOut)
{
    controllerlib::CardRecord record;
    std::unique_ptr<unsigned char[]> pPrints;
    entry.FillRecord(&record, &pPrints);
    const QStringList cards = CardNumberList(entry.strCardNumbers);
    QList<quint32> numbers;
    for (const QString& strCard : cards)
        numbers << CardRecordNumber(strCard);
    const int32_t nStored = entry.nRecordNumber;
    const bool bStoredIsOwn = IsUnsetNumber(nStored) || !RecordOfAnother(quint32(nStored), entry.strOwnerCode);
    QStringList failures = RemoveDroppedCards(entry, numbers);
    for (int i = 0; i < cards.size(); ++i) {
        const QString& strCard = cards.at(i);
        const QByteArray card = strCard.toLatin1();
        if (strCard.size() > int(sizeof(record.cardNumber)) - 1 || QString::fromLatin1(card) != strCard) {
            failures << QString::fromUtf8(TranslateText("Card number %1 does not fit a controller's card record."))
                            .arg(strCard);
            continue;
        }
        std::memset(record.cardNumber, 0, sizeof(record.cardNumber));
        std::memcpy(record.cardNumber, card.constData(), size_t(card.size()));
        const int32_t nWrittenUnder = RecordNumberFor(i, nStored, numbers, bStoredIsOwn);
        record.recordNumber = nWrittenUnder;
        QString strText = UpdateCardRecord(&record);
        QThread::msleep(kPauseAfterCardMs);
        if (pCardsOut && strText.isEmpty())
            *pCardsOut << strCard;
        if (!strText.isEmpty()) {
            // Not written (the record may be another card's): its password record is left alone too.
            failures << strText;
            continue;
        }
        if (quint32(nWrittenUnder) != numbers.at(i)) {
            // The replaced card's record went; its password record goes too.
            strText = RemovePasswordRecord(qint64(quint32(nWrittenUnder)), entry.strSuperPassword, strCard);
            if (!strText.isEmpty())
                failures << strText;
        }
        strText = entry.strSuperPassword.isEmpty()
                      ? RemovePasswordRecord(qint64(quint32(record.recordNumber)), entry.strSuperPassword, strCard)
                      : UpdatePasswordRecord(entry.strSuperPassword, strCard, record);
        if (!strText.isEmpty())
            failures << strText;
        QThread::msleep(kPauseAfterPasswordMs);
    }
    // The number kept with the right is that of the first card.
    entry.nRecordNumber = numbers.isEmpty() ? nStored : int32_t(numbers.first());
    return failures.join(QStringLiteral("; "));
}

QString DeviceOper::RemoveCardEntry(CardEntry& entry)
{
    controllerlib::CardRecord record{};
    record.size = int32_t(sizeof(record));
    QStringList cards = CardNumberList(entry.strCardNumbers);
    QList<quint32> numbers;
    for (const QString& strCard : cards)
        numbers << CardRecordNumber(strCard);
    const int32_t nStored = entry.nRecordNumber;
    const bool bStoredIsOwn = IsUnsetNumber(nStored) || !RecordOfAnother(quint32(nStored), entry.strOwnerCode);
    QStringList failures = RemoveDroppedCards(entry, numbers);
    // A person whose card was blanked: only the stored record is left to remove.
    if (cards.isEmpty() && !IsUnsetNumber(nStored) && bStoredIsOwn) {
        cards << QString();
        numbers << quint32(nStored);
    }
    for (int i = 0; i < cards.size(); ++i) {
        const QByteArray card = cards.at(i).toLatin1();
        std::memset(record.cardNumber, 0, sizeof(record.cardNumber));
        std::memcpy(record.cardNumber, card.constData(), std::min(size_t(card.size()), sizeof(record.cardNumber) - 1));
        record.recordNumber = RecordNumberFor(i, nStored, numbers, bStoredIsOwn);
        QString strText = RemoveCardRecord(&record);
        if (!strText.isEmpty())
            failures << strText;
        QThread::msleep(kPauseAfterCardMs);
        if (!entry.strSuperPassword.isEmpty()) {
            const qint64 nPassword = cards.at(i).isEmpty() ? qint64(quint32(nStored)) : qint64(quint32(record.recordNumber));
            strText = RemovePasswordRecord(nPassword, entry.strSuperPassword, cards.at(i));
            if (!strText.isEmpty())
                failures << strText;
        }
        QThread::msleep(kPauseAfterPasswordMs);
    }
    return failures.join(QStringLiteral("; "));
}

DeviceOper::CardPassEnd DeviceOper::WriteCardList()
{
    return RunCardPass(m_writeList, true);
}

DeviceOper::CardPassEnd DeviceOper::RemoveCardList()
{
    return RunCardPass(m_removeList, false);
}

QString DeviceOper::SendStampPart(const CardEntry& entry) const
{
    if (entry.right.SEND_STAMP < 0 || entry.right.DEVICE_CODE != GetDeviceID())
        return QString();
    return QLatin1Char('/') + QString::number(entry.right.SEND_STAMP);
}

// One pass over a list: each entry reported (message 5 or 6 on success, a
// progress report with the failure text otherwise). Between entries the pass
// stops when the controller is asked to stop or has left kSilentCardsToGiveUp
// entries in a row unanswered and does not answer a short question either: a
// controller that went silent costs the wait of every call, and nothing after
// it would be written. The list is emptied and its memory given back.
DeviceOper::CardPassEnd DeviceOper::RunCardPass(std::vector<CardEntry>& list, bool bWrite)
{
    const QString strIP = GetDeviceIP();
    const QString strId = QString::number(GetDeviceID());
    const int nEntries = int(list.size());
    CardPassEnd end;
    int nSilent = 0;
    // A dropped connection is logged in again once per pass.
    bool bLoggedInAgain = false;
    for (int nPosition = 1; nPosition <= nEntries; ++nPosition) {
        // One short question tells a controller that went silent from one that
        // was only slow for a moment (a busy network, a busy controller).
        if (nSilent >= kSilentCardsToGiveUp && GetAccessCaps(nullptr))
            nSilent = 0;
        end.bSilent = nSilent >= kSilentCardsToGiveUp;
        if (end.bSilent || IsTaskStopRequested()) {
            end.nUntried = nEntries - nPosition + 1;
            break;
        }
        CardEntry& entry = list[size_t(nPosition - 1)];
        QStringList cardsOut;
        QString strFailures = bWrite ? WriteCardEntry(entry, &cardsOut) : RemoveCardEntry(entry);
        if (!strFailures.isEmpty() && !bLoggedInAgain && LoginAgainIfDropped()) {
            bLoggedInAgain = true;
            strFailures = bWrite ? WriteCardEntry(entry, &cardsOut) : RemoveCardEntry(entry);
        }
        if (!strFailures.isEmpty() && bWrite) {
            // An entry that failed may have written some of its cards (the
            // first of several), with a grant its person may no longer
            // have: deleted and given the code again meanwhile, say,
            // nothing pending would come back to them. The end settles
            // them. (A write the controller did not answer is left to the
            // person's pending rows, as an entry none of whose cards went
            // out.)
            for (const QString& strCard : cardsOut) {
                TouchedCard card;
                card.strCard = strCard;
                card.strOwnerCode = entry.strOwnerCode;
                card.bKnown = false;
                card.bByEnd = true;
                m_cardsOfFailedEntries.push_back(card);
            }
        }
        if (!strFailures.isEmpty()) {
            // The entry's last call tells a controller that said no from one that said nothing.
            nSilent = IsNoAnswer(controllerlib::GetLastError()) ? nSilent + 1 : 0;
            ++m_nDownloadFailures;
            emit DeviceProcessSignal(strIP, nPosition, m_nDownloadTotal,
                                     FailureReport(entry.strOwnerName, entry.strCardNumbers,
                                                   bWrite ? m_strUpdateFailure : m_strDeleteFailure, strFailures));
        } else if (bWrite) {
            nSilent = 0;
            m_writtenOwners.insert(entry.strOwnerCode);
            Emit(OPER_MSG_CARD_WRITTEN,
                 strId + QLatin1Char('/') + entry.strOwnerCode + QLatin1Char('/')
                     + QString::number(quint32(entry.nRecordNumber)) + QStringLiteral("/ok") + SendStampPart(entry),
                 GetCurrentTaskType());
        } else {
            nSilent = 0;
            m_writtenOwners.insert(entry.strOwnerCode);
            Emit(OPER_MSG_CARD_REMOVED,
                 strId + QLatin1Char('/') + entry.strOwnerCode + QStringLiteral("/-1/ok") + SendStampPart(entry),
                 GetCurrentTaskType());
        }
    }
    std::vector<CardEntry>().swap(list);
    return end;
}
