// OrvoClient: what comes back from the controllers besides live events:
// batches of log entries and stored access records (which the controller
// objects send as single events of kinds 18 and 17 instead; a layer that sends
// batches gets the same storage), and the "AccessControl" configuration of
// each door read at login.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "EventRecorder.h"

#include <cstring>

namespace {

// The alarm word of a log detail sits between these two words of the
// controller's own text: it starts 14 characters after the first and ends 7
// before the second; the channel digit is 11 characters after the second.
const QLatin1String kAlarmTypeWord("AlarmType");
const QLatin1String kChannelWord("Channel");
constexpr int kAlarmWordOffset = 14;
constexpr int kAlarmWordGap = 21;
constexpr int kChannelDigitOffset = 11;
// Log entries are stored as alarms of this unit type.
constexpr int kLogUnitType = 4;

// A NUL-terminated Latin-1 text of a fixed-size field.
template <size_t N>
QString FieldText(const char (&field)[N])
{
    return QString::fromLatin1(field, qsizetype(strnlen(field, N)));
}

int AlarmKindOfWord(const QString& strWord)
{
    static const QHash<QString, int> kKinds = {
        {QStringLiteral("ChassisIntruded"), 7}, {QStringLiteral("ReaderChassisIntruded"), 13},
        {QStringLiteral("DoorNotClose"), 4},    {QStringLiteral("BreakIn"), 5},
        {QStringLiteral("Repeatenter"), 6},     {QStringLiteral("Duress"), 3},
        {QStringLiteral("AlarmLocal"), 14}};
    return kKinds.value(strWord, -1);
}

}  // namespace

void OrvoClient::OpereLogMessageSlot(QString strIP, DeviceLogBatch strDevLogMessage)
{
    std::vector<ACCESS_CARDEVENT> events;
    const int nDeviceId = GetDeviceIdByIP(strIP);
    for (const controllerlib::LogEntry& entry : strDevLogMessage.entries) {
        ACCESS_CARDEVENT ev;
        ev.DEVICE_CODE = nDeviceId;
        ev.SWIPE_NAME = FieldText(entry.operatorName);
        ev.HANDEL_MESSAGE = FieldText(entry.detail);
        const int nAlarm = ev.HANDEL_MESSAGE.indexOf(kAlarmTypeWord);
        const int nChannel = ev.HANDEL_MESSAGE.indexOf(kChannelWord);
        if (nAlarm >= 0 && nChannel > nAlarm) {
            const int nKind = AlarmKindOfWord(
                ev.HANDEL_MESSAGE.mid(nAlarm + kAlarmWordOffset, nChannel - nAlarm - kAlarmWordGap));
            if (nKind >= 0)
                ev.ALARM_TYPE = nKind;
            const int nDigit = ev.HANDEL_MESSAGE.mid(nChannel + kChannelDigitOffset, 1).toInt();
            ev.CHANNEL_SEQ = nDigit;
        }
        // Log entries carry the controller's own local time.
        const QDateTime time(QDate(entry.time.year, entry.time.month, entry.time.day),
                             QTime(entry.time.hour, entry.time.minute, entry.time.second));
        ev.SWIPE_TIME = time;
        ev.OPERATE_TIME = time;
        ev.DEVICE_NAME = strIP;
        ev.HANDLE_STAT = kLogUnitType;
        ev.CHANNEL_NAME = GetDoorNameByIP(strIP, ev.CHANNEL_SEQ);
        events.push_back(ev);
    }
    if (CDataBase::GetInstance() && m_pEventRecorder && !events.empty())
        m_pEventRecorder->AddAlarmRecords(events);
}

void OrvoClient::OpereDoorRecordMessageSlot(QString strIP, DoorRecordBatch strDevDoorRecordMessage)
{
    std::vector<ACCESS_CARDEVENT> events;
    const int nDeviceId = GetDeviceIdByIP(strIP);
    for (const controllerlib::AccessRecord& record : strDevDoorRecordMessage.records) {
        if (record.size != int32_t(sizeof(controllerlib::AccessRecord)))
            continue;
        ACCESS_CARDEVENT ev;
        // Stored access records carry UTC.
        ev.SWIPE_TIME = DeviceOperManager::DeviceTimeToLocal(record.time.year, record.time.month, record.time.day,
                                                             record.time.hour, record.time.minute,
                                                             record.time.second);
        ev.OPERATE_TIME = ev.SWIPE_TIME;
        ev.DEVICE_CODE = nDeviceId;
        ev.CHANNEL_SEQ = record.door;
        ev.CARD_NUMBER = FieldText(record.cardNumber);
        ev.EVENT_STATUS = record.status;
        ev.OPEN_TYPE = record.openMethod;
        FillPerson(&ev);
        events.push_back(ev);
    }
    if (CDataBase::GetInstance() && m_pEventRecorder && !events.empty())
        m_pEventRecorder->AddOpenDoorRecords(events);
}

void OrvoClient::OpereDoorcfgMessageSlot(QString strIP, CFG_ACCESS_EVENT_INFO strDoorCfgMessage, qint64 nStamp)
{
    // "<ip><door digit>": a door's record as the controller holds it, read
    // at login or just written. The login's results still waiting are older
    // than it and go first.
    const QString strAddress = strIP.left(strIP.size() - 1);
    TakeHeldLoginResultsOf(strAddress);
    DEVICE* pDevice = CachedDeviceByIP(strAddress);
    if (!pDevice)
        return;
    const int nDoor = strIP.right(1).toInt();
    for (DEVICE_DOOR& door : pDevice->doors) {
        if (door.DOOR_CODE != nDoor)
            continue;
        door.CFG_VALUE1 = strDoorCfgMessage.hold_time;
        door.CFG_VALUE2 = strDoorCfgMessage.close_timeout;
        // A reading older than a write of the door queued since is no news:
        // the write sends what is stored.
        if (m_pDevOperManager->DoorReadingCurrent(pDevice->DEVICE_CODE, nDoor, nStamp))
            TakeReportedDoorSettings(strAddress, pDevice->DEVICE_CODE,
                                     {{nDoor, strDoorCfgMessage.door_state,
                                       strDoorCfgMessage.repeat_enter_alarm != 0 ? 1 : 0}});
        return;
    }
}
