// DeviceOperManager: live messages of the controllers. The library hands each
// message to MessageCallback on its callback thread; the message becomes a card,
// door or alarm event, an exact repeat of a controller's previous event is
// dropped, the event gets its controller's device code, door name, reader name
// and attendance flag from the device map, and goes out through the live-event
// queue (LiveEventQueue.h) as ListenMessagesSignal and ListenMessageSignal.
//
// The message buffer is the controller library's record of the command code.
// Nothing is read past the length the library gave, and no address found in a
// buffer is followed: a message too short for the fields of its code is dropped.

#include "DeviceOperManager.h"

#include "DeviceMapKeys.h"
#include "DeviceOper.h"
#include "Helpers.h"
#include "Language.h"
#include "LiveEventQueue.h"
#include "RecentLocalTimes.h"

#include <QMetaMethod>
#include <QMutexLocker>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Command codes of the live messages.
enum MessageCode
{
    kMsgAccess = 12673,
    kMsgDoorNotClosed = 12663,
    kMsgBreakIn = 12664,
    kMsgRepeatEnter = 12665,
    kMsgDuress = 12672,
    kMsgDoorState = 12677,
    kMsgRemoteOpen = 12684,
    kMsgFingerprint = 12685,
    kMsgChassis = 12659,
    kMsg8500 = 8500,
    kMsgAlarmInput = 8565,
    kMsg12712 = 12712,
    kMsgStatus = 12288,
};

// Event kinds (ALARM_TYPE).
enum EventKind
{
    kKindNone = -1,
    kKindCard = 0,
    kKindDoorOpened = 1,
    kKindDoorClosed = 2,
    kKindDuress = 3,
    kKindDoorNotClosed = 4,
    kKindBreakIn = 5,
    kKindRepeatEnter = 6,
    kKindChassisIntruded = 7,
    kKindChassisEnded = 8,
    kKindRemoteOpen = 9,
    kKindFingerprint = 10,
    kKindLocalAlarmStart = 11,
    kKindLocalAlarmEnd = 12,
    kKindReaderChassisIntruded = 13,
    kKindReaderChassisEnded = 19,
    kKind8500 = 20,
};

// The fixed-size record of a message; a captured fingerprint follows it.
constexpr int kMessageRecordSize = 1024;
// The most fingerprint bytes an event carries (three 256-byte templates).
constexpr int kMaxFingerprintBytes = 768;
constexpr int kOpenMethodRemote = 5;
// The refusal reported when a card is refused without a reason.
constexpr int kRefusedWithoutReason = 16;
// Door and reader number of the alarm inputs; door number of a chassis alarm.
constexpr int kAlarmInputDoor = 6;
constexpr int kChassisDoor = 100;

// Bounded reads of a message buffer.
class MessageReader
{
public:
    MessageReader(const char* pData, int nLength, RecentLocalTimes* pTimes)
        : m_pData(pData), m_nLength(nLength), m_pTimes(pTimes)
    {
    }

    bool Has(int nEnd) const { return nEnd <= m_nLength; }
    qint32 Int(int nOffset) const { return qFromLittleEndian<qint32>(m_pData + nOffset); }
    quint16 Short(int nOffset) const { return qFromLittleEndian<quint16>(m_pData + nOffset); }
    // A NUL-terminated Latin-1 text of at most nWidth bytes.
    QString Text(int nOffset, int nWidth) const
    {
        const int nMax = std::min(nWidth, m_nLength - nOffset);
        if (nMax <= 0)
            return QString();
        return QString::fromLatin1(m_pData + nOffset, qsizetype(strnlen(m_pData + nOffset, size_t(nMax))));
    }
    QDateTime Time(int nOffset) const
    {
        const int nYear = Int(nOffset), nMonth = Int(nOffset + 4), nDay = Int(nOffset + 8);
        const int nHour = Int(nOffset + 12), nMinute = Int(nOffset + 16), nSecond = Int(nOffset + 20);
        return m_pTimes->Local(nYear, nMonth, nDay, nHour, nMinute, nSecond, [&] {
            return DeviceOperManager::DeviceTimeToLocal(nYear, nMonth, nDay, nHour, nMinute, nSecond);
        });
    }
    // The bytes that follow the record, at most nMax of them.
    QByteArray Trailer(qint64 nWanted, int nMax) const
    {
        const qint64 nAvailable = qint64(m_nLength) - kMessageRecordSize;
        const qint64 n = std::min<qint64>({nWanted, nAvailable, qint64(nMax)});
        return n > 0 ? QByteArray(m_pData + kMessageRecordSize, int(n)) : QByteArray();
    }

private:
    const char* m_pData;
    int m_nLength;
    RecentLocalTimes* m_pTimes;
};

constexpr int kTimeSize = 24;

// Fills the event from the message; false drops the message.
bool ReadMessage(int nCommand, const MessageReader& in, ACCESS_CARDEVENT* pEvent)
{
    ACCESS_CARDEVENT& ev = *pEvent;
    switch (nCommand) {
    case kMsgAccess: {
        if (!in.Has(628))
            return false;
        ev.ALARM_TYPE = kKindCard;
        ev.EVENT_CHANNEL = in.Int(4);
        ev.EVENT_SUBTYPE = in.Int(160);
        ev.EVENT_STATUS = in.Int(164);
        ev.CARD_TYPE = in.Int(168);
        ev.OPEN_TYPE = DeviceOper::ReportedOpenMethod(in.Int(172));
        ev.CARD_NUMBER = in.Text(176, 96);
        ev.READER_NAME.clear();
        ev.UNIT_SEQ = in.Text(272, 32).toInt();
        ev.OPEN_RESULT = in.Int(624);
        if (in.Int(164) == 0 && in.Int(624) == 0)
            ev.OPEN_RESULT = kRefusedWithoutReason;
        ev.SWIPE_TIME = in.Time(136);
        return true;
    }
    case kMsgDoorNotClosed:
        if (!in.Has(164) || in.Int(160) != 0)
            return false;
        ev.ALARM_TYPE = kKindDoorNotClosed;
        ev.EVENT_CHANNEL = in.Int(4);
        ev.SWIPE_TIME = in.Time(136);
        return true;
    case kMsgBreakIn:
    case kMsgRepeatEnter:
        if (!in.Has(136 + kTimeSize))
            return false;
        ev.ALARM_TYPE = nCommand == kMsgBreakIn ? kKindBreakIn : kKindRepeatEnter;
        ev.EVENT_CHANNEL = in.Int(4);
        ev.SWIPE_TIME = in.Time(136);
        return true;
    case kMsgDuress:
        if (!in.Has(168 + kTimeSize))
            return false;
        ev.ALARM_TYPE = kKindDuress;
        ev.EVENT_CHANNEL = in.Int(4);
        ev.CARD_NUMBER = in.Text(136, 32);
        ev.SWIPE_TIME = in.Time(168);
        return true;
    case kMsgDoorState: {
        if (!in.Has(36))
            return false;
        const int nState = in.Int(32);
        ev.ALARM_TYPE = nState == 2 ? kKindDoorClosed : nState == 1 ? kKindDoorOpened : kKindNone;
        ev.EVENT_CHANNEL = in.Int(4);
        ev.SWIPE_TIME = in.Time(8);
        return true;
    }
    case kMsgRemoteOpen:
        if (!in.Has(8 + kTimeSize))
            return false;
        ev.ALARM_TYPE = kKindRemoteOpen;
        ev.EVENT_CHANNEL = in.Int(4);
        ev.OPEN_TYPE = kOpenMethodRemote;
        ev.SWIPE_TIME = in.Time(8);
        return true;
    case kMsgFingerprint: {
        // The packets follow the record; the address the record holds is the
        // library's business and is never followed.
        if (!in.Has(kMessageRecordSize))
            return false;
        ev.ALARM_TYPE = kKindFingerprint;
        ev.EVENT_CHANNEL = in.Int(4);
        const qint64 nPacketLength = in.Int(64);
        const qint64 nPacketCount = in.Int(68);
        if (nPacketLength > 0 && nPacketCount > 0) {
            const QByteArray packets = in.Trailer(nPacketLength * nPacketCount, kMaxFingerprintBytes);
            ev.FINGERPRINT_DATA = BytesToHexString(packets.constData(), int(packets.size()));
        }
        ev.UNIT_SEQ = in.Text(32, 32).toInt();
        ev.SWIPE_TIME = in.Time(8);
        return true;
    }
    case kMsgChassis: {
        if (!in.Has(68))
            return false;
        const QString strReader = in.Text(36, 32);
        const int nAction = in.Int(4);
        if (strReader.isEmpty()) {
            ev.ALARM_TYPE = nAction == 0 ? kKindChassisIntruded : nAction == 1 ? kKindChassisEnded : kKindNone;
            ev.EVENT_CHANNEL = kChassisDoor;
            ev.UNIT_SEQ = 0;
        } else {
            ev.ALARM_TYPE = nAction == 0   ? kKindReaderChassisIntruded
                            : nAction == 1 ? kKindReaderChassisEnded
                                           : kKindNone;
            ev.EVENT_CHANNEL = in.Int(32);
            ev.UNIT_SEQ = strReader.toInt();
        }
        ev.SWIPE_TIME = in.Time(8);
        return true;
    }
    case kMsg8500:
        if (!in.Has(12 + kTimeSize))
            return false;
        ev.ALARM_TYPE = kKind8500;
        ev.EVENT_CHANNEL = 0;
        ev.UNIT_SEQ = 1;
        ev.SWIPE_TIME = in.Time(12);
        return true;
    case kMsgAlarmInput: {
        if (!in.Has(40))
            return false;
        const int nState = in.Int(8);
        ev.ALARM_TYPE = nState == 0 ? kKindLocalAlarmStart : nState == 1 ? kKindLocalAlarmEnd : kKindNone;
        ev.EVENT_CHANNEL = kAlarmInputDoor;
        ev.UNIT_SEQ = kAlarmInputDoor;
        ev.CHANNEL_NAME = QString::fromUtf8(TranslateText("ALM")) + QString::number(in.Int(4) + 1);
        ev.ALARM_STAT = in.Int(36);
        ev.SWIPE_TIME = in.Time(12);
        return true;
    }
    case kMsg12712:
        ev.ALARM_TYPE = kKindNone;
        ev.EVENT_CHANNEL = 0;
        ev.SWIPE_TIME = QDateTime::currentDateTime();
        return true;
    case kMsgStatus:
        if (!in.Has(6) || in.Short(4) != 0)
            return false;
        ev.ALARM_TYPE = kKindNone;
        ev.EVENT_CHANNEL = 0;
        ev.SWIPE_TIME = QDateTime::currentDateTime();
        return true;
    default:
        return false;
    }
}

}  // namespace

int DeviceOperManager::MessageCallback(int nCommand, long lLoginHandle, const char* pBuffer, int nLength,
                                       const char* pIp, int nPort, void* pUser)
{
    if (!pUser || !pBuffer || nLength < 1)
        return 0;
    static_cast<DeviceOperManager*>(pUser)->OnSdkMessage(nCommand, pBuffer, nLength, pIp, nPort, lLoginHandle);
    return 0;
}

void DeviceOperManager::OnSdkMessage(int nCommand, const char* pBuffer, int nLength, const char* pIp, int, long)
{
    if (!pBuffer || !pIp)
        return;
    const QString strIP = QString::fromLatin1(pIp);
    // A blank copied, not made: a new event reads the clock as local time,
    // which costs more than the rest of the message. Every message sets its
    // own time; the handling time is that time too, as for drawn records.
    ACCESS_CARDEVENT event = m_blankEvent;
    if (!ReadMessage(nCommand, MessageReader(pBuffer, nLength, m_pLocalTimes.get()), &event))
        return;
    event.OPERATE_TIME = event.SWIPE_TIME;
    if (event.EVENT_CHANNEL == -1)
        return;
    event.CHANNEL_SEQ = event.EVENT_CHANNEL;

    // The time to the second, as day and second numbers: a formatted time
    // cost the callback thread more than the rest of the key.
    const QString strKey = QString::number(event.DEVICE_CODE) + QString::number(event.EVENT_CHANNEL)
                           + QString::number(event.UNIT_SEQ) + QString::number(nCommand)
                           + QString::number(event.ALARM_TYPE) + QStringLiteral("||")
                           + (event.SWIPE_TIME.isValid()
                                  ? QString::number(event.SWIPE_TIME.date().toJulianDay()) + QLatin1Char(' ')
                                        + QString::number(event.SWIPE_TIME.time().msecsSinceStartOfDay() / 1000)
                                  : QString());
    {
        QMutexLocker lock(&m_registryMutex);
        // The address is that of the library's session: a controller this
        // client has not registered (or has removed) is not listened to.
        if (!m_devicesByIp.contains(strIP))
            return;
        QString& strLast = m_lastEventKeys[strIP];
        if (strLast == strKey)
            return;
        strLast = strKey;
        CompleteEvent(strIP, &event);
    }
    QueueLiveEvent(strIP, std::move(event), false);
}

void DeviceOperManager::ListenMessageSlot(QString strIP, ACCESS_CARDEVENT orvoMessage)
{
    QueueLiveEvent(strIP, std::move(orvoMessage), true);
}

void DeviceOperManager::QueueLiveEvent(const QString& strIP, ACCESS_CARDEVENT event, bool bComplete)
{
    m_pLiveEvents->Push(strIP, std::move(event), bComplete);
    if (QThread::currentThread() == thread())
        DeliverLiveEvents();
}

void DeviceOperManager::DeliverLiveEvents()
{
    std::vector<LiveEventQueue::Item> items = m_pLiveEvents->Take();
    if (items.empty())
        return;
    // Per controller, in the order its events came; the controllers in the
    // order of their first event.
    // The events one by one go to whoever listens for them (a dialog that
    // waits for a swipe); without such a listener the batches take them over.
    const bool bEach = isSignalConnected(QMetaMethod::fromSignal(&DeviceOperManager::ListenMessageSignal));
    QHash<QString, int> groupOf;
    std::vector<std::pair<QString, QList<ACCESS_CARDEVENT>>> groups;
    {
        QMutexLocker lock(&m_registryMutex);
        for (LiveEventQueue::Item& item : items) {
            if (item.bComplete)
                CompleteEvent(item.strIP, &item.event);
            auto it = groupOf.constFind(item.strIP);
            if (it == groupOf.cend()) {
                it = groupOf.insert(item.strIP, int(groups.size()));
                groups.push_back({item.strIP, {}});
            }
            QList<ACCESS_CARDEVENT>& events = groups[size_t(it.value())].second;
            if (bEach)
                events.append(item.event);
            else
                events.append(std::move(item.event));
        }
    }
    for (auto& [strIP, events] : groups)
        emit ListenMessagesSignal(strIP, events);
    if (!bEach)
        return;
    for (const LiveEventQueue::Item& item : items)
        emit ListenMessageSignal(item.strIP, item.event);
}

namespace {

// The device-map keys an event is completed from, made once: the callback
// thread completes every live event.
struct CompletionKeys
{
    QString strDeviceId = QString::fromLatin1(DeviceMapKeys::deviceID);
    QString strDoorNames[DeviceMapKeys::kDoorKeyDoors] = {
        QString::fromLatin1(DeviceMapKeys::door1NAME), QString::fromLatin1(DeviceMapKeys::door2NAME),
        QString::fromLatin1(DeviceMapKeys::door3NAME), QString::fromLatin1(DeviceMapKeys::door4NAME)};
};

const CompletionKeys& Keys()
{
    static const CompletionKeys keys;
    return keys;
}

}  // namespace

bool DeviceOperManager::CompleteEvent(const QString& strIP, ACCESS_CARDEVENT* pEvent)
{
    using namespace DeviceMapKeys;
    const CompletionKeys& keys = Keys();
    ACCESS_CARDEVENT& ev = *pEvent;
    ev.DEVICE_NAME = strIP;
    const auto it = m_devicesByIp.constFind(strIP);
    if (it == m_devicesByIp.cend())
        return false;
    if (!ev.CHANNEL_NAME.isEmpty() && ev.DEVICE_CODE >= 1)
        return true;
    for (DeviceOper* pDevice : it.value()) {
        const QMap<QString, QString> map = pDevice->GetDeviceMap();
        ev.DEVICE_CODE = map.value(keys.strDeviceId, QStringLiteral("0")).toInt();
        if (!ev.CHANNEL_NAME.isEmpty())
            continue;
        if (ev.CHANNEL_SEQ >= 0 && ev.CHANNEL_SEQ < kDoorKeyDoors)
            ev.CHANNEL_NAME = map.value(keys.strDoorNames[ev.CHANNEL_SEQ]);
        ev.ATTENDANCE_FLAG = !ev.CARD_NUMBER.isEmpty() && DeviceOper::IsAttendanceReader(map, ev.UNIT_SEQ) ? 1 : 0;
        ev.READER_NAME = DeviceOper::ReaderName(map, ev.UNIT_SEQ);
    }
    return true;
}

QDateTime DeviceOperManager::DeviceTimeToLocal(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    return DeviceOper::DeviceTimeToLocal(nYear, nMonth, nDay, nHour, nMinute, nSecond);
}

QString DeviceOperManager::BytesToHex(const unsigned char* pData, int nLength)
{
    if (!pData || nLength <= 0)
        return QString();
    return BytesToHexString(reinterpret_cast<const char*>(pData), nLength);
}
