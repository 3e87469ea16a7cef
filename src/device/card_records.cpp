// DeviceOper: card and password records on the controller. A card's record
// lives under a record number made from its card number (CardRecordNumber);
// the card's password record uses the same number.
//
// Nothing here overwrites or removes another person's card: before a card is
// written, the record under its number is read, and a record that holds a
// different card makes the write fail; a removal by card number leaves a
// record that holds a different card alone. A removal counts as done only
// when the controller removed the record or never had it.

#include "DeviceOper.h"

#include "ControllerLib.h"
#include "Helpers.h"
#include "RecordFields.h"
#include "Language.h"

#include <QThread>

#include <cctype>
#include <cstring>

namespace {

constexpr int kRecordWaitMs = 500;
constexpr int kRetryPauseMs = 10;
// Card numbers of up to this many hexadecimal digits are their own record number.
constexpr int kMaxHexDigits = 8;
// FNV-1a, 32 bits: the record number of any other card text.
constexpr quint32 kHashOffset = 2166136261u;
constexpr quint32 kHashPrime = 16777619u;
// 0 and 0xFFFFFFFF (-1 in the record) mean "no record number yet".
constexpr quint32 kUnsetZero = 0;
constexpr quint32 kUnsetAll = 0xFFFFFFFFu;
constexpr quint32 kHashFallback = 1;

// "<message>:<library error code>", the code taken right after the failed call.
QString FailureText(const char* szMessage)
{
    return QStringLiteral("%1:%2").arg(QString::fromUtf8(TranslateText(szMessage))).arg(controllerlib::GetLastError());
}

bool IsUnset(int32_t nRecord)
{
    return quint32(nRecord) == kUnsetZero || quint32(nRecord) == kUnsetAll;
}

bool IsHexCardNumber(const QString& strCard)
{
    if (strCard.isEmpty() || strCard.size() > kMaxHexDigits)
        return false;
    for (const QChar c : strCard) {
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7F)
            return false;
    }
    return true;
}

// Two card texts name the same card when both are hexadecimal numbers of the
// same value ("0A" and "a"), or when they are the same text but for case.
bool SameCard(const QString& a, const QString& b)
{
    if (IsHexCardNumber(a) && IsHexCardNumber(b))
        return a.toUInt(nullptr, 16) == b.toUInt(nullptr, 16);
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasFingerprints(const controllerlib::CardRecord& record)
{
    return record.fingerprintCount > 0;
}

}  // namespace

quint32 DeviceOper::CardRecordNumber(const QString& strCardNumber)
{
    if (strCardNumber.isEmpty())
        return kUnsetZero;
    // A long form of a card ("0000000010000000") has its short one's number.
    if (QString strKey; strCardNumber.size() > kMaxHexDigits && NormaliseCardNumber(strCardNumber, strKey))
        return strKey.toUInt(nullptr, 16);
    if (IsHexCardNumber(strCardNumber))
        return strCardNumber.toUInt(nullptr, 16);
    quint32 nHash = kHashOffset;
    for (const char c : strCardNumber.toUpper().toUtf8()) {
        nHash ^= quint32(static_cast<unsigned char>(c));
        nHash *= kHashPrime;
    }
    return nHash == kUnsetZero || nHash == kUnsetAll ? kHashFallback : nHash;
}

int DeviceOper::SendRecordControl(int nCommand, int nType, void* pData, int nLength, int nAttempts)
{
    controllerlib::RecordBlock block{};
    block.size = int32_t(sizeof(block));
    block.type = nType;
    block.data = pData;
    block.length = nLength;
    for (int i = 0; i < nAttempts; ++i) {
        if (i > 0)
            QThread::msleep(kRetryPauseMs);
        const int nResult = controllerlib::ControlDevice(GetLoginHandle(), nCommand, &block, kRecordWaitMs);
        if (nResult != 0)
            return nResult;
    }
    return 0;
}

QString DeviceOper::RemoveRecord(int nType, quint32 nRecord, const char* szFailure)
{
    int32_t nNumber = int32_t(nRecord);
    controllerlib::RecordBlock block{};
    block.size = int32_t(sizeof(block));
    block.type = nType;
    block.data = &nNumber;
    block.length = int32_t(sizeof(nNumber));
    // Password records get a second try; a card removal is tried once.
    const int nAttempts = nType == controllerlib::RECORD_TYPE_PASSWORD ? 2 : 1;
    for (int i = 0; i < nAttempts; ++i) {
        if (i > 0)
            QThread::msleep(kRetryPauseMs);
        if (controllerlib::ControlDevice(GetLoginHandle(), controllerlib::CONTROL_RECORD_REMOVE, &block,
                                         kRecordWaitMs)
            != 0)
            return QString();
        // A record the controller does not hold is as good as removed.
        if (controllerlib::GetLastError() == controllerlib::ERR_NO_SUCH_RECORD)
            return QString();
    }
    return FailureText(szFailure);
}

DeviceOper::RecordOwner DeviceOper::ReadRecordOwner(quint32 nRecord, const QString& strCardNumber, QString* pText)
{
    controllerlib::CardRecord stored{};
    stored.size = int32_t(sizeof(stored));
    stored.recordNumber = int32_t(nRecord);
    controllerlib::RecordBlock block{};
    block.size = int32_t(sizeof(block));
    block.type = controllerlib::RECORD_TYPE_CARD;
    block.data = &stored;
    block.length = int32_t(sizeof(stored));
    int nReturned = 0;
    if (!controllerlib::QueryDeviceState(GetLoginHandle(), controllerlib::QUERY_CARD_RECORD,
                                         reinterpret_cast<char*>(&block), controllerlib::kRecordBlockQuerySize,
                                         &nReturned, kRecordWaitMs)) {
        if (controllerlib::GetLastError() == controllerlib::ERR_NO_SUCH_RECORD)
            return RecordOwner::Free;
        *pText = FailureText("Insert card failed");
        return RecordOwner::Unknown;
    }
    const QString strHolder = FieldText(stored.cardNumber);
    if (SameCard(strHolder, strCardNumber))
        return RecordOwner::ThisCard;
    *pText = QString::fromUtf8(TranslateText("Card %1 needs record %2 of the controller, which holds card %3."))
                 .arg(strCardNumber)
                 .arg(nRecord)
                 .arg(strHolder);
    return RecordOwner::OtherCard;
}

// The card's own record number; a record the card had under an older card
// number is removed first. *pCard: the card number.
QString DeviceOper::TakeCardRecordNumber(controllerlib::CardRecord* pRecord, QString* pCard)
{
    *pCard = FieldText(pRecord->cardNumber);
    const quint32 nCard = CardRecordNumber(*pCard);
    if (!IsUnset(pRecord->recordNumber) && quint32(pRecord->recordNumber) != nCard) {
        const QString strRemoved =
            RemoveRecord(controllerlib::RECORD_TYPE_CARD, quint32(pRecord->recordNumber), "Remove card failed");
        if (!strRemoved.isEmpty())
            return strRemoved;
    }
    pRecord->recordNumber = int32_t(nCard);
    return QString();
}

QString DeviceOper::UpdateCardRecord(controllerlib::CardRecord* pRecord)
{
    QString strCard;
    const QString strOlder = TakeCardRecordNumber(pRecord, &strCard);
    if (!strOlder.isEmpty() || strCard.isEmpty())
        return strOlder;
    QString strOwner;
    const RecordOwner owner = ReadRecordOwner(quint32(pRecord->recordNumber), strCard, &strOwner);
    if (owner == RecordOwner::OtherCard || owner == RecordOwner::Unknown)
        return strOwner;
    const int nCommand = HasFingerprints(*pRecord) ? controllerlib::CONTROL_RECORD_UPDATE_WITH_FINGERPRINT
                                                   : controllerlib::CONTROL_RECORD_UPDATE;
    if (SendRecordControl(nCommand, controllerlib::RECORD_TYPE_CARD, pRecord, int(sizeof(*pRecord)), 2) == 0)
        return FailureText("Insert card failed");
    return QString();
}

QString DeviceOper::InsertCardRecord(controllerlib::CardRecord* pRecord)
{
    QString strCard;
    const QString strOlder = TakeCardRecordNumber(pRecord, &strCard);
    if (!strOlder.isEmpty() || strCard.isEmpty())
        return strOlder;
    controllerlib::InsertBlock block{};
    block.size = int32_t(sizeof(block));
    block.record.size = int32_t(sizeof(block.record));
    block.record.type = controllerlib::RECORD_TYPE_CARD;
    block.record.data = pRecord;
    block.record.length = int32_t(sizeof(*pRecord));
    block.result.size = int32_t(sizeof(block.result));
    const int nCommand = HasFingerprints(*pRecord) ? controllerlib::CONTROL_RECORD_INSERT_WITH_FINGERPRINT
                                                   : controllerlib::CONTROL_RECORD_INSERT;
    // The controller refuses a number it already holds: an insert never overwrites.
    if (controllerlib::ControlDevice(GetLoginHandle(), nCommand, &block, kRecordWaitMs) == 0)
        return FailureText("Insert card failed");
    pRecord->recordNumber = block.result.recordNumber;
    return QString();
}

QString DeviceOper::RemoveCardRecord(controllerlib::CardRecord* pRecord)
{
    const QString strCard = FieldText(pRecord->cardNumber);
    const quint32 nCard = CardRecordNumber(strCard);
    QString strFailure;
    // The number the card was written under (the person's stored number).
    if (!IsUnset(pRecord->recordNumber) && quint32(pRecord->recordNumber) != nCard)
        strFailure = RemoveRecord(controllerlib::RECORD_TYPE_CARD, quint32(pRecord->recordNumber), "Remove card failed");
    // The card's own number, unless another card lives there. Card "00000000"
    // lives under record 0, which is a number like any other here.
    if (!strCard.isEmpty()) {
        pRecord->recordNumber = int32_t(nCard);
        QString strCardFailure;
        // Free, or another card's record: this card is not on the controller.
        const RecordOwner owner = ReadRecordOwner(nCard, strCard, &strCardFailure);
        if (owner == RecordOwner::ThisCard)
            strCardFailure = RemoveRecord(controllerlib::RECORD_TYPE_CARD, nCard, "Remove card failed");
        else if (owner != RecordOwner::Unknown)
            strCardFailure.clear();
        if (strFailure.isEmpty())
            strFailure = strCardFailure;
    }
    return strFailure;
}

QString DeviceOper::UpdatePasswordRecord(const QString& strPassword, const QString& strCardNumber,
                                         const controllerlib::CardRecord& record)
{
    controllerlib::PasswordRecord password{};
    if (strPassword.size() > int(sizeof(password.password)) - 1)
        return QString::fromUtf8(TranslateText("The card password is longer than the controller takes."));
    const quint32 nRecord = CardRecordNumber(strCardNumber);
    password.size = int32_t(sizeof(password));
    password.recordNumber = int32_t(nRecord);
    const QByteArray number = QByteArray::number(nRecord);
    std::memcpy(password.recordText, number.constData(), size_t(number.size()));
    const QByteArray text = strPassword.toLatin1();
    std::memcpy(password.password, text.constData(), size_t(text.size()));
    password.doorCount = record.nDoorNum;
    std::memcpy(password.doors, record.sznDoors, sizeof(password.doors));
    const int nResult = SendRecordControl(controllerlib::CONTROL_RECORD_UPDATE, controllerlib::RECORD_TYPE_PASSWORD,
                                          &password, int(sizeof(password)), 2);
    std::memset(password.password, 0, sizeof(password.password));
    return nResult == 0 ? FailureText("Insert Password failed") : QString();
}

QString DeviceOper::RemovePasswordRecord(qint64 nRecNumber, const QString&, const QString& strCardNumber)
{
    const quint32 nRecord = nRecNumber == -1 ? CardRecordNumber(strCardNumber) : quint32(nRecNumber);
    return RemoveRecord(controllerlib::RECORD_TYPE_PASSWORD, nRecord, "Remove password failed");
}

QString DeviceOper::ClearCardRecords()
{
    using namespace controllerlib;
    if (GetLoginHandle() == 0)
        return QString();
    QString strFailure;
    RecordBlock cards{};
    cards.size = int32_t(sizeof(cards));
    cards.type = RECORD_TYPE_CARD;
    if (ControlDevice(GetLoginHandle(), CONTROL_RECORD_CLEAR, &cards, kRecordWaitMs) == 0)
        strFailure = FailureText("Clear card failed");
    RecordBlock passwords{};
    passwords.size = int32_t(sizeof(passwords));
    passwords.type = RECORD_TYPE_PASSWORD;
    if (ControlDevice(GetLoginHandle(), CONTROL_RECORD_CLEAR, &passwords, kRecordWaitMs) == 0)
        strFailure = FailureText("Clear password failed");
    return strFailure;
}

QString DeviceOper::ReadCardRecordText(const QString& strCardNumber, QString* pText)
{
    controllerlib::CardRecord card{};
    card.size = int32_t(sizeof(card));
    card.recordNumber = int32_t(CardRecordNumber(strCardNumber));
    controllerlib::RecordBlock block{};
    block.size = int32_t(sizeof(block));
    block.type = controllerlib::RECORD_TYPE_CARD;
    block.data = &card;
    block.length = int32_t(sizeof(card));
    bool bRead = false;
    for (int i = 0; i < 2 && !bRead; ++i) {
        int nReturned = 0;
        bRead = controllerlib::QueryDeviceState(GetLoginHandle(), controllerlib::QUERY_CARD_RECORD,
                                                reinterpret_cast<char*>(&block), controllerlib::kRecordBlockQuerySize, &nReturned,
                                                kRecordWaitMs);
        if (!bRead && i == 0)
            QThread::msleep(kRetryPauseMs);
    }
    if (!bRead)
        return FailureText("Insert card failed");
    if (!pText)
        return QString();
    auto entries = [](const int32_t (&values)[32]) {
        QString strText;
        for (const int32_t v : values)
            strText += QString::number(v);
        return strText;
    };
    const controllerlib::DeviceTime& end = card.stuValidEndTime;
    const controllerlib::DeviceTime& start = card.stuValidStartTime;
    *pText = QStringLiteral("bFirstEnter=%1;bIsValid=%2;")
                 .arg(card.bFirstEnter != 0 ? 1 : 0)
                 .arg(card.bIsValid != 0 ? 1 : 0)
             + QStringLiteral("nDoorNum=%1;sznDoors=%2;").arg(card.nDoorNum).arg(entries(card.sznDoors))
             + QStringLiteral("nTimeSectionNum=%1;sznTimeSectionNo=%2;")
                   .arg(card.nTimeSectionNum)
                   .arg(entries(card.sznTimeSectionNo))
             + QStringLiteral("emType=%1;emStatus=%2;").arg(card.emType).arg(card.emStatus)
             + QStringLiteral("stuValidEndTime=%1;")
                   .arg(FormatDeviceTime(end.year, end.month, end.day, end.hour, end.minute, end.second))
             + QStringLiteral("stuValidStartTime=%1;")
                   .arg(FormatDeviceTime(start.year, start.month, start.day, start.hour, start.minute, start.second))
             + QStringLiteral("szPsw=%1;nUserTime=%2;").arg(FieldText(card.szPsw)).arg(card.nUserTime);
    return QString();
}
