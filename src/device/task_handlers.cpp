// DeviceOper: the handler of each task type. A type without an entry here is
// taken from the list and dropped without a library call or a report.

#include "DeviceOper.h"

namespace {

struct HandlerEntry
{
    int nTaskType;
    void (DeviceOper::*handler)(const DEVICE_TASK&);
};

}  // namespace

DeviceOper::TaskHandler DeviceOper::HandlerOf(int nTaskType)
{
    static const HandlerEntry kHandlers[] = {
        {OPER_TASK_GET_DEVICE_INFO, &DeviceOper::RunDeviceInfoTask},
        {OPER_TASK_START_LISTEN, &DeviceOper::RunStartListenTask},
        {OPER_TASK_STOP_LISTEN, &DeviceOper::RunStopListenTask},
        {OPER_TASK_CONTROL_DOOR, &DeviceOper::RunControlDoorTask},
        {OPER_TASK_SET_DOOR_CFG, &DeviceOper::RunSetDoorCfgTask},
        {OPER_TASK_LOGIN, &DeviceOper::RunLoginTask},
        {OPER_TASK_SET_DOOR_ACCESS_MODE, &DeviceOper::RunDoorAccessModeTask},
        {OPER_TASK_SET_DOOR_ACCESS_CONTROL, &DeviceOper::RunDoorAccessModeTask},
        {OPER_TASK_CLEAR_CARD, &DeviceOper::RunClearCardTask},
    };
    for (const HandlerEntry& entry : kHandlers) {
        if (entry.nTaskType == nTaskType)
            return entry.handler;
    }
    return nullptr;
}

void DeviceOper::RunDeviceInfoTask(const DEVICE_TASK&)
{
    const QString strInfo = GetDeviceInfoText();
    if (!strInfo.isEmpty())
        Emit(OPER_MSG_SUCCESS, strInfo, OPER_TASK_GET_DEVICE_INFO);
}

void DeviceOper::RunStartListenTask(const DEVICE_TASK& task)
{
    StopListen(QString(), false);
    if (StartListen(task.strParam1))
        m_bListenWanted = true;
}

void DeviceOper::RunStopListenTask(const DEVICE_TASK& task)
{
    StopListen(task.strParam1, true);
    m_bListenWanted = false;
}

void DeviceOper::RunControlDoorTask(const DEVICE_TASK& task)
{
    ControlDoors(task.strParam1, task.strParam2.toInt());
}

void DeviceOper::RunSetDoorCfgTask(const DEVICE_TASK& task)
{
    WriteDoorParameters(task.strParam1.isEmpty() ? task.strDoors : task.strParam1);
}

// The executor logged the controller in just before when it was not; this
// checks that the login still works and that listening runs when it is wanted.
void DeviceOper::RunLoginTask(const DEVICE_TASK&)
{
    if (!GetAccessCaps(&m_nDoorCount)) {
        if (m_bListenWanted)
            StopListen(QString(), false);
        LogoutDevice();
        if (LoginDevice(true) > 0 && m_bListenWanted && !StartListen(QString()))
            m_bListenWanted = false;
        return;
    }
    if (m_bListenWanted && !m_bListening && !StartListen(QString()))
        m_bListenWanted = false;
}

void DeviceOper::RunDoorAccessModeTask(const DEVICE_TASK& task)
{
    SetDoorsAccessMode(task.strParam1, task.strParam2.toInt());
}

void DeviceOper::RunClearCardTask(const DEVICE_TASK&)
{
    ClearCardRecords();
}
