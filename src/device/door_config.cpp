// DeviceOper: each door's "AccessControl" configuration (access state, open
// method, repeat-enter checking and further door settings) and the
// controller-wide "AccessControlGeneral". A change is always read, change a few
// fields, write the whole record back, so fields set on the controller by other
// means survive.

#include "DeviceOper.h"

#include "ControllerLib.h"
#include "DeviceMapKeys.h"

#include <QThread>

#include <cstring>

namespace {

constexpr const char* kDoorConfig = "AccessControl";
constexpr int kReadWaitMs = 500;
constexpr int kWriteWaitMs = 1000;
// The controller takes a door record written right after the previous one
// badly: the writes of a multi-door change are spaced out.
constexpr int kPauseBeforePackMs = 100;
constexpr int kPauseBeforeWriteMs = 10;
// The open method a door gets back when its access mode is reset.
constexpr int kDefaultOpenMethod = 3;
// The open method of a door in a multi-card group; a mode change leaves it.
constexpr int kGroupOpenMethod = 6;

int DoorDigit(QChar c)
{
    return QString(c).toInt();
}

}  // namespace

int DeviceOper::GetDoorAccessControlCfg(int nDoor, CFG_ACCESS_EVENT_INFO* pInfo)
{
    if (nDoor < 0 || nDoor >= kMaxDoors || !pInfo)
        return 0;
    std::memset(pInfo, 0, sizeof(*pInfo));
    std::memset(m_pConfigBuffer.get(), 0, kConfigBufferSize);
    int nError = 0;
    if (!controllerlib::GetConfig(GetLoginHandle(), kDoorConfig, nDoor, m_pConfigBuffer.get(), kConfigBufferSize,
                                  &nError, kReadWaitMs))
        return 0;
    int nParsed = 0;
    if (!controllerlib::ParseConfig(kDoorConfig, m_pConfigBuffer.get(), pInfo, int(sizeof(*pInfo)), &nParsed))
        return 0;
    return 1;
}

bool DeviceOper::PackDoorRecord(const CFG_ACCESS_EVENT_INFO& info)
{
    std::memset(m_pConfigBuffer.get(), 0, kConfigBufferSize);
    return controllerlib::PackConfig(kDoorConfig, &info, int(sizeof(info)), m_pConfigBuffer.get(), kConfigBufferSize);
}

bool DeviceOper::SendDoorRecord(int nChannel)
{
    int nError = 0;
    int nRestart = 0;
    return controllerlib::SetConfig(GetLoginHandle(), kDoorConfig, nChannel, m_pConfigBuffer.get(), kConfigBufferSize,
                                    &nError, &nRestart, kWriteWaitMs);
}

bool DeviceOper::StoreDoorRecord(int nDoor, const CFG_ACCESS_EVENT_INFO& info, const QString& strName,
                                 int nTaskType)
{
    if (!PackDoorRecord(info))
        return false;
    const bool bResult = SendDoorRecord(nDoor);
    Emit(bResult ? OPER_MSG_SUCCESS : OPER_MSG_FAILED, strName, nTaskType);
    return bResult;
}

bool DeviceOper::SetDoorAccessControlCfg(const QString& strDoors, const CFG_ACCESS_EVENT_INFO& info)
{
    bool bResult = false;
    QString strName;
    for (const QChar c : strDoors) {
        const int nDoor = DoorDigit(c);
        if (nDoor >= 0 && nDoor < kMaxDoors)
            strName = DoorName(nDoor);
        std::memset(m_pConfigBuffer.get(), 0, kConfigBufferSize);
        QThread::msleep(kPauseBeforePackMs);
        bResult = PackDoorRecord(info);
        if (bResult) {
            QThread::msleep(kPauseBeforeWriteMs);
            bResult = SendDoorRecord(nDoor);
        }
        Emit(bResult ? OPER_MSG_SUCCESS : OPER_MSG_FAILED, strName, OPER_TASK_SET_DOOR_ACCESS_CONTROL);
    }
    return bResult;
}

bool DeviceOper::WriteDoorParameters(const QString& strDoors)
{
    using namespace DeviceMapKeys;
    QString strDigits = strDoors;
    const bool bFirst = strDigits.endsWith(QLatin1Char('F'));
    if (bFirst)
        strDigits.chop(1);

    bool bResult = false;
    for (const QChar c : strDigits) {
        const int nDoor = DoorDigit(c);
        const bool bKnown = nDoor >= 0 && nDoor < kMaxDoors;
        // Taken before the settings to send are read: a write queued after
        // that sends its own, and this one's reading must not stand over them.
        const qint64 nStamp = DoorWriteCount();
        const QString strName = bKnown ? DoorName(nDoor) : QString();
        const int nState = bKnown ? GetDeviceMapValue(doorOPENDOORTYPETYPEKeys[nDoor], QStringLiteral("0")).toInt() : 0;
        const int nRepeat = bKnown ? GetDeviceMapValue(doorREPEATENTERKeys[nDoor], QStringLiteral("0")).toInt() : 0;

        CFG_ACCESS_EVENT_INFO info{};
        if (!GetDoorAccessControlCfg(nDoor, &info)) {
            bResult = false;
            Emit(OPER_MSG_FAILED, strName, OPER_TASK_SET_DOOR_CFG);
            continue;
        }
        info.door_state = nState;
        info.repeat_enter_alarm = nRepeat;
        if (bFirst) {
            info.remote_check_capable = 0;
            info.remote_check = 0;
        }
        // The record was read from the door's own channel; it goes back there.
        bResult = StoreDoorRecord(nDoor, info, strName, OPER_TASK_SET_DOOR_CFG);
        // What the door now runs goes to the window as a login's reading
        // does, after the write's own result: a reading of the door taken
        // before this write (a login just ahead of it) and handled after it
        // must not stand as the door's settings.
        if (bResult)
            emit OpereDoorCfgMessageSignal(GetDeviceIP() + QString::number(nDoor), info, nStamp);
    }
    return bResult;
}

bool DeviceOper::SetDoorsAccessMode(const QString& strDoors, int nValue)
{
    bool bResult = false;
    QString strName;
    for (const QChar c : strDoors) {
        const int nDoor = DoorDigit(c);
        if (nDoor >= 0 && nDoor < kMaxDoors)
            strName = DoorName(nDoor);
        CFG_ACCESS_EVENT_INFO info{};
        if (!GetDoorAccessControlCfg(nDoor, &info)) {
            bResult = false;
            Emit(OPER_MSG_FAILED, strName, OPER_TASK_SET_DOOR_ACCESS_CONTROL);
            continue;
        }
        if (nValue == 0) {
            info.open_method = kDefaultOpenMethod;
        } else if (info.open_method == kGroupOpenMethod) {
            bResult = true;
            Emit(OPER_MSG_SUCCESS, strName, OPER_TASK_SET_DOOR_ACCESS_CONTROL);
            continue;
        } else {
            info.open_method = nValue;
        }
        bResult = StoreDoorRecord(nDoor, info, strName, OPER_TASK_SET_DOOR_ACCESS_CONTROL);
    }
    return bResult;
}

void DeviceOper::ReportDoorAccessControlCfgs(const QString& strDoors)
{
    const QString strIP = GetDeviceIP();
    for (const QChar c : strDoors) {
        if (LogoutStands())
            return;
        CFG_ACCESS_EVENT_INFO info{};
        const qint64 nStamp = DoorReadingStamp(DoorDigit(c));
        if (GetDoorAccessControlCfg(DoorDigit(c), &info))
            emit OpereDoorCfgMessageSignal(strIP + c, info, nStamp);
    }
}
