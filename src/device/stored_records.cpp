// DeviceOper: drawing the access records and the log a controller stored,
// also those of times the client was not listening. Each entry goes out as a
// live event (kind 17 a stored access record, 18 a log entry), the road a live
// event takes to the event recorder; entries the database has already are
// duplicates there and count as stored. A draw takes batches of ten until the
// controller has no more, the count limit is reached, the last entry is as
// old as the days limit or the controller is to stop (the program ending, the
// controller removed or logged out), which ends the draw as failed.

#include "DeviceOper.h"

#include "ControllerLib.h"
#include "RecordFields.h"
#include "DeviceMapKeys.h"
#include "Language.h"

#include <cstring>

namespace {

constexpr int kBatchWaitMs = 500;
constexpr int kBatchSize = 10;
constexpr int kSecondsPerDay = 86400;

// Event kinds of drawn entries.
constexpr int kKindStoredRecord = 17;
constexpr int kKindLogEntry = 18;
// The result a refused opening is stored with.
constexpr int kResultRefused = 18;
// Open methods without a card: the card number is not reported.
constexpr int kOpenByPassword = 5;
constexpr int kOpenRemotely = 6;
// A log event is a handled alarm of the log.
constexpr int kLogHandleState = 4;

// The detail text of a log entry is read by position: the alarm word starts
// 14 characters after "AlarmType" and ends 7 before "Channel"; the channel
// digit is 11 after "Channel"; a duress card 11 after "CardId", up to ",".
constexpr int kWordAfterAlarmType = 14;
constexpr int kWordBeforeChannel = 7;
constexpr int kDigitAfterChannel = 11;
constexpr int kCardAfterCardId = 11;

// Alarm codes of the log's alarm words.
struct AlarmWord
{
    const char* szWord;
    bool bContained;  // the word contains it, rather than equals it
    int nCode;
};
constexpr AlarmWord kAlarmWords[] = {
    {"ChassisIntruded", false, 7},  {"ReaderChassisIntruded", false, 13}, {"ChassisIntrudedEnd", false, 8},
    {"ReaderChassisIntrudedEnd", false, 19}, {"DoorNotClose", false, 4},  {"BreakIn", false, 5},
    {"Repeatenter", true, 6},       {"Duress", true, 3},                  {"AlarmLocal", false, 14},
};
constexpr int kDuressCode = 3;
constexpr int kReaderChassisCode = 13;

qint64 AgeInDays(const QDateTime& time, const QDateTime& now)
{
    return time.isValid() ? time.secsTo(now) / kSecondsPerDay : 0;
}

}  // namespace

QDateTime DeviceOper::DeviceTimeToLocal(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    const QDate date(nYear, nMonth, nDay);
    const QTime time(nHour, nMinute, nSecond);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // The controller keeps UTC. Each time takes the offset of its own date, so
    // a winter event drawn in summer keeps its winter hour.
    return QDateTime(date, time, Qt::UTC).toLocalTime();
}

int DeviceOper::ReportedOpenMethod(int nMethod)
{
    // The controller reports these two under an older number.
    constexpr int kPasswordFirst = 3;
    constexpr int kFingerprintCard = 10;
    return nMethod == kPasswordFirst || nMethod == kFingerprintCard ? nMethod + 1 : nMethod;
}

QString DeviceOper::ReaderName(const QMap<QString, QString>& deviceMap, int nReader)
{
    // Made once: live events are completed on the library's thread, one after another.
    static const QString kReaderKey = QString::fromLatin1(DeviceMapKeys::READE_NAME);
    const QString strReader = QString::number(nReader);
    const QString strName = deviceMap.value(kReaderKey + strReader, QStringLiteral("0000"));
    return strName.isEmpty() ? QString::fromUtf8(TranslateText("Reader")) + strReader : strName;
}

bool DeviceOper::IsAttendanceReader(const QMap<QString, QString>& deviceMap, int nReader)
{
    static const QString kAttendanceKey = QString::fromLatin1(DeviceMapKeys::DOORISATTATTDANCE);
    if (nReader < 1 || nReader > kMaxDoors)
        return false;
    return deviceMap.value(kAttendanceKey, QStringLiteral("0000"))
               .mid(nReader - 1, 1)
           == QLatin1String("1");
}

ACCESS_CARDEVENT DeviceOper::AccessRecordEvent(const controllerlib::AccessRecord& record,
                                               const QMap<QString, QString>& deviceMap) const
{
    ACCESS_CARDEVENT event;
    event.ALARM_TYPE = kKindStoredRecord;
    event.DEVICE_CODE = GetDeviceID();
    event.EVENT_CHANNEL = record.door;
    event.CHANNEL_SEQ = record.door;
    if (record.door >= 0 && record.door < kMaxDoors)
        event.CHANNEL_NAME = deviceMap.value(QString::fromLatin1(DeviceMapKeys::doorNAMEKeys[record.door]));
    event.DEVICE_NAME = GetDeviceIP();
    event.UNIT_SEQ = FieldText(record.reader).toInt();
    event.READER_NAME = ReaderName(deviceMap, event.UNIT_SEQ);
    event.ATTENDANCE_FLAG = IsAttendanceReader(deviceMap, event.UNIT_SEQ) ? 1 : 0;
    const controllerlib::DeviceTime& t = record.time;
    event.SWIPE_TIME = DeviceTimeToLocal(t.year, t.month, t.day, t.hour, t.minute, t.second);
    event.OPERATE_TIME = event.SWIPE_TIME;
    event.EVENT_STATUS = record.status;
    event.OPEN_RESULT = record.status != 0 ? 0 : kResultRefused;
    event.OPEN_TYPE = ReportedOpenMethod(record.openMethod);
    if (event.OPEN_TYPE != kOpenByPassword && event.OPEN_TYPE != kOpenRemotely)
        event.CARD_NUMBER = FieldText(record.cardNumber);
    event.FINGERPRINT_DATA = FieldText(record.extraText);
    return event;
}

// Every entry makes an event of its own: nothing of the entry before it carries over.
ACCESS_CARDEVENT DeviceOper::LogEntryEvent(const controllerlib::LogEntry& entry,
                                           const QMap<QString, QString>& deviceMap) const
{
    ACCESS_CARDEVENT event;
    event.DEVICE_CODE = GetDeviceID();
    event.SWIPE_NAME = FieldText(entry.operatorName);
    const QString strDetail = FieldText(entry.detail);
    const int nAlarmType = strDetail.indexOf(QLatin1String("AlarmType"));
    const int nChannel = strDetail.indexOf(QLatin1String("Channel"));
    // A key the text lacks leaves its fields unset; nothing is read where it would have been.
    if (nAlarmType >= 0 && nChannel >= 0) {
        const int nStart = nAlarmType + kWordAfterAlarmType;
        const int nEnd = nChannel - kWordBeforeChannel;
        const QString strWord = nEnd > nStart ? strDetail.mid(nStart, nEnd - nStart) : QString();
        for (const AlarmWord& alarm : kAlarmWords) {
            const QLatin1String word(alarm.szWord);
            if (alarm.bContained ? strWord.contains(word) : strWord == word) {
                event.ALARM_STAT = alarm.nCode;
                break;
            }
        }
        if (event.ALARM_STAT == kDuressCode) {
            const int nCardId = strDetail.indexOf(QLatin1String("CardId"));
            const int nFrom = nCardId + kCardAfterCardId;
            const int nComma = nCardId >= 0 && nFrom <= strDetail.size() ? strDetail.indexOf(QLatin1Char(','), nFrom) : -1;
            if (nComma >= 0)
                event.CARD_NUMBER = strDetail.mid(nFrom, nComma - nFrom);
        }
    }
    if (nChannel >= 0 && nChannel + kDigitAfterChannel < strDetail.size()) {
        const QChar digit = strDetail.at(nChannel + kDigitAfterChannel);
        if (digit.isDigit()) {
            const int nChannelNo = digit.digitValue();
            event.CHANNEL_SEQ = nChannelNo;
            if (event.ALARM_STAT == kReaderChassisCode) {
                event.UNIT_SEQ = nChannelNo + 1;
                // Two readers per door: on a controller of fewer doors the
                // reader channels 0 and 1 are door 0, 2 and 3 door 1.
                if (m_nDoorCount != kMaxDoors)
                    event.CHANNEL_SEQ = nChannelNo < 2 ? 0 : 1;
            }
        }
    }
    event.SWIPE_TIME = WallClock(entry.time);
    event.OPERATE_TIME = event.SWIPE_TIME;
    event.DEVICE_NAME = GetDeviceIP();
    event.HANDLE_STAT = kLogHandleState;
    event.ALARM_TYPE = kKindLogEntry;
    if (event.CHANNEL_SEQ >= 0 && event.CHANNEL_SEQ < kMaxDoors)
        event.CHANNEL_NAME = deviceMap.value(QString::fromLatin1(DeviceMapKeys::doorNAMEKeys[event.CHANNEL_SEQ]));
    return event;
}

void DeviceOper::ReportDrawFailure(const char* szText, int nTaskType)
{
    m_errorTexts.append(QStringLiteral("%1 %2...")
                            .arg(QString::fromUtf8(TranslateText(szText)))
                            .arg(controllerlib::GetLastError()));
    Emit(OPER_MSG_FAILED, QString(), nTaskType);
}

int DeviceOper::GetDoorRecords()
{
    using namespace controllerlib;
    const QString strIP = GetDeviceIP();
    FindStartIn in{};
    in.size = int32_t(sizeof(in));
    in.type = RECORD_TYPE_ACCESS;
    FindStartOut out{};
    out.size = int32_t(sizeof(out));
    if (!FindRecordsStart(GetLoginHandle(), &in, &out, kBatchWaitMs)) {
        ReportDrawFailure("Get records failed:", OPER_TASK_GET_DOOR_RECORD);
        return 1;
    }
    const QMap<QString, QString> deviceMap = GetDeviceMap();
    const QDateTime now = QDateTime::currentDateTime();
    AccessRecord records[kBatchSize];
    int nTaken = 0;
    qint64 nAgeDays = 0;
    bool bReported = false;
    while (nTaken < m_nLogCount && nAgeDays < m_nLogDays) {
        // Thousands of batches: a stop is looked at between them.
        if (IsTaskStopRequested()) {
            Emit(OPER_MSG_FAILED, QString(), OPER_TASK_GET_DOOR_RECORD);
            bReported = true;
            break;
        }
        std::memset(static_cast<void*>(records), 0, sizeof(records));
        for (AccessRecord& record : records)
            record.size = int32_t(sizeof(record));
        FindNextIn nextIn{};
        nextIn.size = int32_t(sizeof(nextIn));
        nextIn.findHandle = out.findHandle;
        nextIn.count = kBatchSize;
        FindNextOut nextOut{};
        nextOut.size = int32_t(sizeof(nextOut));
        nextOut.records = records;
        nextOut.capacity = kBatchSize;
        const int nReturned = FindRecordsNext(&nextIn, &nextOut, kBatchWaitMs);
        if (nReturned < 0 || !IsLogin()) {
            ReportDrawFailure("Get records failed:", OPER_TASK_GET_DOOR_RECORD);
            bReported = true;
            break;
        }
        if (nReturned == 0) {
            Emit(OPER_MSG_SUCCESS, QString(), OPER_TASK_GET_DOOR_RECORD);
            bReported = true;
            break;
        }
        for (int i = 0; i < std::min(nReturned, kBatchSize); ++i) {
            const ACCESS_CARDEVENT event = AccessRecordEvent(records[i], deviceMap);
            ++nTaken;
            nAgeDays = AgeInDays(event.SWIPE_TIME, now);
            emit ListenMessageSignal(strIP, event);
        }
    }
    FindRecordsClose(out.findHandle);
    if (!bReported)
        Emit(OPER_MSG_SUCCESS, QString(), OPER_TASK_GET_DOOR_RECORD);
    return 1;
}

void DeviceOper::GetDeviceLogs()
{
    using namespace controllerlib;
    const QString strIP = GetDeviceIP();
    LogStartIn in{};
    in.size = int32_t(sizeof(in));
    LogStartOut out{};
    out.size = int32_t(sizeof(out));
    const LogQueryHandle query = StartLogQuery(GetLoginHandle(), &in, &out, kBatchWaitMs);
    if (query == 0) {
        ReportDrawFailure("Get logs failed:", OPER_TASK_GET_DEVICE_LOG);
        return;
    }
    const QMap<QString, QString> deviceMap = GetDeviceMap();
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<LogEntry> entries(kBatchSize);
    int nTaken = 0;
    qint64 nAgeDays = 0;
    bool bReported = false;
    while (nTaken < m_nLogCount && nAgeDays < m_nLogDays) {
        if (IsTaskStopRequested()) {
            Emit(OPER_MSG_FAILED, QString(), OPER_TASK_GET_DEVICE_LOG);
            bReported = true;
            break;
        }
        std::memset(static_cast<void*>(entries.data()), 0, entries.size() * sizeof(LogEntry));
        for (LogEntry& entry : entries) {
            entry.size = int32_t(sizeof(entry));
            entry.detailCapacity = int32_t(sizeof(entry.detail));
        }
        LogNextIn nextIn{};
        nextIn.size = int32_t(sizeof(nextIn));
        nextIn.count = kBatchSize;
        LogNextOut nextOut{};
        nextOut.size = int32_t(sizeof(nextOut));
        nextOut.capacity = kBatchSize;
        nextOut.entries = entries.data();
        if (!QueryNextLog(query, &nextIn, &nextOut, kBatchWaitMs)) {
            ReportDrawFailure("Get records failed:", OPER_TASK_GET_DEVICE_LOG);
            bReported = true;
            break;
        }
        if (nextOut.returned <= 0) {
            Emit(OPER_MSG_SUCCESS, QString(), OPER_TASK_GET_DEVICE_LOG);
            bReported = true;
            break;
        }
        for (int i = 0; i < std::min(nextOut.returned, kBatchSize); ++i) {
            const ACCESS_CARDEVENT event = LogEntryEvent(entries[size_t(i)], deviceMap);
            ++nTaken;
            nAgeDays = AgeInDays(event.SWIPE_TIME, now);
            emit ListenMessageSignal(strIP, event);
        }
    }
    StopLogQuery(query);
    if (!bReported)
        Emit(OPER_MSG_SUCCESS, QString(), OPER_TASK_GET_DEVICE_LOG);
}
