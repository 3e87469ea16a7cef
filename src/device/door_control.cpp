// DeviceOper: opening and closing doors, and switching a door between normal,
// always open and always closed. Each door's result goes to the main window as
// the controller's address followed by the door digit and a result code.

#include "DeviceOper.h"

#include "ControllerLib.h"

#include <QThread>

namespace {

constexpr int kControlWaitMs = 3000;
// After a refused open or close the controller is given a moment before the
// next door's command.
constexpr int kPauseAfterRefusalMs = 200;

enum DoorMode
{
    kModeOpen = 0,
    kModeClose = 1,
    kModeAlwaysOpen = 2,
    kModeAlwaysClosed = 3,
    kModeNormal = 4,
};

// The access state of a door's "AccessControl" record.
enum DoorAccessState
{
    kStateNormal = 0,
    kStateAlwaysClosed = 1,
    kStateAlwaysOpen = 2,
};

// The result codes the main window reads.
enum DoorResult
{
    kResultOpened = 1,
    kResultClosed = 2,
    kResultNormal = 3,
    kResultNormalFromOpen = 4,
    kResultAlwaysClosed = 5,
    kResultAlwaysOpen = 6,
};

}  // namespace

int DeviceOper::DoorsWrittenBy(const DEVICE_TASK& task)
{
    const auto digits = [](const QString& strDoors) {
        int nDoors = 0;
        for (const QChar c : strDoors)
            if (const int nDoor = c.digitValue(); nDoor >= 0 && nDoor < kMaxDoors)
                nDoors |= 1 << nDoor;
        return nDoors;
    };
    switch (task.nTaskType) {
    case OPER_TASK_CONTROL_DOOR: {
        // Opening or closing once leaves the door's state as it is.
        const int nMode = task.strParam2.toInt();
        return nMode == kModeAlwaysOpen || nMode == kModeAlwaysClosed || nMode == kModeNormal
                   ? digits(task.strParam1)
                   : 0;
    }
    case OPER_TASK_SET_DOOR_CFG:
        return digits(task.strParam1.isEmpty() ? task.strDoors : task.strParam1);
    case OPER_TASK_SET_REPEAT_ENTER:
        // A route switches the anti-passback of every door.
        return (1 << kMaxDoors) - 1;
    default:
        return 0;
    }
}

void DeviceOper::ControlDoors(const QString& strDoors, int nMode)
{
    if (nMode < kModeOpen || nMode > kModeNormal)
        return;
    const QString strIP = GetDeviceIP();
    for (const QChar c : strDoors) {
        const int nDoor = QString(c).toInt();
        int nCode = kResultNormal;
        bool bDone = false;
        if (nMode == kModeOpen || nMode == kModeClose) {
            if (!IsLogin()) {
                EmitAt(strIP, OPER_MSG_NOT_LOGIN, QString(), OPER_TASK_CONTROL_DOOR);
                continue;
            }
            controllerlib::DoorControlParam param{};
            param.size = int32_t(sizeof(param));
            param.door = nDoor;
            const int nCommand = nMode == kModeOpen ? controllerlib::CONTROL_OPEN_DOOR : controllerlib::CONTROL_CLOSE_DOOR;
            nCode = nMode == kModeOpen ? kResultOpened : kResultClosed;
            const int nResult = controllerlib::ControlDevice(GetLoginHandle(), nCommand, &param, kControlWaitMs);
            if (nResult != 1)
                QThread::msleep(kPauseAfterRefusalMs);
            bDone = nResult != 0;
        } else {
            CFG_ACCESS_EVENT_INFO info{};
            if (!IsLogin() || !GetDoorAccessControlCfg(nDoor, &info)) {
                EmitAt(strIP, OPER_MSG_NOT_LOGIN, QString(), OPER_TASK_CONTROL_DOOR);
                continue;
            }
            if (nMode == kModeAlwaysOpen) {
                info.door_state = kStateAlwaysOpen;
                nCode = kResultAlwaysOpen;
            } else if (nMode == kModeAlwaysClosed) {
                info.door_state = kStateAlwaysClosed;
                nCode = kResultAlwaysClosed;
            } else {
                nCode = info.door_state == kStateAlwaysOpen ? kResultNormalFromOpen : kResultNormal;
                info.door_state = kStateNormal;
            }
            bDone = IsLogin() && SetDoorAccessControlCfg(QString::number(nDoor), info);
            if (bDone)
                NoteDoorSettings(nDoor, info.door_state, -1);
        }
        EmitAt(strIP + QString::number(nDoor) + QString::number(nCode), bDone ? OPER_MSG_SUCCESS : OPER_MSG_FAILED,
               QString(), OPER_TASK_CONTROL_DOOR);
    }
}
