// DeviceOper: the handler of each task type. A type without an entry here is
// taken from the list and dropped without a library call or a report.

#include "DeviceOper.h"

#include "DeviceTaskData.h"

#include <QReadLocker>

namespace {

// Ties one task type to the member function that runs it. Several types may name the same handler,
// as the right downloads do.
struct HandlerEntry
{
    int nTaskType;
    void (DeviceOper::*handler)(const DEVICE_TASK&);
};

}  // namespace

// Walks the table and returns the handler of the first matching row, or null for a type that has
// none, so a caller must test the result before calling through it. A new task type needs a row
// here besides its Run method.
DeviceOper::TaskHandler DeviceOper::HandlerOf(int nTaskType)
{
    // Static, so the table is built once and not at each lookup. Types that share a handler are
    // treated alike: RunDoorAccessModeTask and RunDownloadRightsTask do not look at the task's
    // type.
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
        {OPER_TASK_SYNC_TIME, &DeviceOper::RunSyncTimeTask},
        {OPER_TASK_UPGRADE, &DeviceOper::RunUpgradeTask},
        {OPER_TASK_DOWNLOAD_PERSON_RIGHT, &DeviceOper::RunDownloadRightsTask},
        {OPER_TASK_DOWNLOAD_ALL_RIGHT, &DeviceOper::RunDownloadRightsTask},
        {OPER_TASK_DOWNLOAD_CHANGED_RIGHT, &DeviceOper::RunDownloadRightsTask},
        {OPER_TASK_DOWNLOAD_RIGHT_10, &DeviceOper::RunDownloadRightsTask},
        {OPER_TASK_MODIFY_PASSWORD, &DeviceOper::RunModifyPasswordTask},
        {OPER_TASK_GET_DEVICE_LOG, &DeviceOper::RunDeviceLogTask},
        {OPER_TASK_GET_DOOR_RECORD, &DeviceOper::RunDoorRecordTask},
        {OPER_TASK_COLLECT_FINGERPRINT, &DeviceOper::RunCollectFingerprintTask},
        {OPER_TASK_SET_REPEAT_ENTER, &DeviceOper::RunRepeatEnterTask},
        {OPER_TASK_SET_DOOR_LOCK, &DeviceOper::RunDoorLockTask},
        {OPER_TASK_DOWNLOAD_TIME_GROUP, &DeviceOper::RunTimeGroupTask},
        {OPER_TASK_DOWNLOAD_HOLIDAY, &DeviceOper::RunHolidayTask},
        {OPER_TASK_DOWNLOAD_COMBO_CARD, &DeviceOper::RunDoorGroupTask},
        {OPER_TASK_GET_CARD_RIGHT, &DeviceOper::RunCardRightTask},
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
    // An empty text stands for no answer: no success message goes out for it.
    if (!strInfo.isEmpty())
        Emit(OPER_MSG_SUCCESS, strInfo, OPER_TASK_GET_DEVICE_INFO);
}

void DeviceOper::RunStartListenTask(const DEVICE_TASK& task)
{
    // Listening of before is ended first, so that the start below does not meet a running one.
    StopListen(QString(), false);
    // The wish is set only by a start that worked. After a failed one it keeps its earlier value,
    // which RunLoginTask goes by.
    if (StartListen(task.strParam1))
        m_bListenWanted = true;
}

void DeviceOper::RunStopListenTask(const DEVICE_TASK& task)
{
    StopListen(task.strParam1, true);
    // Without this the next login task would start listening again, against the operator's stop.
    m_bListenWanted = false;
}

void DeviceOper::RunControlDoorTask(const DEVICE_TASK& task)
{
    // toInt gives 0 for text that is not a number, so an empty strParam2 arrives as 0.
    ControlDoors(task.strParam1, task.strParam2.toInt());
}

void DeviceOper::RunSetDoorCfgTask(const DEVICE_TASK& task)
{
    // strParam1 goes before strDoors: with strParam1 empty and strDoors "2", the parameters of "2"
    // are written.
    WriteDoorParameters(task.strParam1.isEmpty() ? task.strDoors : task.strParam1);
}

// The executor logged the controller in just before when it was not; this
// checks that the login still works and that listening runs when it is wanted.
void DeviceOper::RunLoginTask(const DEVICE_TASK&)
{
    // Serves as the test of the login and refreshes m_nDoorCount by the same call.
    if (!GetAccessCaps(&m_nDoorCount)) {
        // Listening is stopped while the old login is still there, then the login is made anew. If
        // that login fails, the wish stays set and the next login task tries again; if only
        // StartListen fails, the wish is dropped.
        if (m_bListenWanted)
            StopListen(QString(), false);
        LogoutDevice();
        if (LoginDevice(true) > 0 && m_bListenWanted && !StartListen(QString()))
            m_bListenWanted = false;
        return;
    }
    // The login works here, so only listening that is wanted but not running needs a start.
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

void DeviceOper::RunSyncTimeTask(const DEVICE_TASK&)
{
    SyncDeviceTime(true);
}

void DeviceOper::RunUpgradeTask(const DEVICE_TASK& task)
{
    // A task without a path ends here, so StartUpgrade neither stops a running upgrade nor signals
    // a failure for it.
    if (!task.strParam1.isEmpty())
        StartUpgrade(task.strParam1);
}

// Holds the data for the task about to be queued, until TakePreparedData fetches it. With bQueue
// false, data kept earlier is let go too, so it cannot end up with a later task. Returns bQueue
// unchanged.
bool DeviceOper::KeepPrepared(std::shared_ptr<DeviceTaskData> pData, bool bQueue)
{
    m_pPrepared = bQueue ? std::move(pData) : nullptr;
    return bQueue;
}

std::shared_ptr<const DeviceTaskData> DeviceOper::TakePreparedData()
{
    // The move leaves m_pPrepared null, so prepared data is handed out once; a second call returns
    // null.
    return std::move(m_pPrepared);
}

// What dispatch prepared for this controller becomes the lists the writers read.
void DeviceOper::TakeTaskData(const DEVICE_TASK& task)
{
    // A task without data empties the lists instead of keeping them: otherwise the writers would
    // send what an earlier task had left. A list added to the copies below must be cleared here as
    // well.
    if (!task.pData) {
        m_strRoleDoors.clear();
        m_heldDoorRoles.clear();
        m_recordOwners.clear();
        m_cardHolders.clear();
        m_vecTimeGroup.clear();
        m_vecHoliday.clear();
        m_nScheduleUpload = 0;
        m_vecGroup.clear();
        m_strGroupsUnread.clear();
        m_strGroupListUnread.clear();
        return;
    }
    m_strRoleDoors = task.pData->strRoleDoors;
    m_heldDoorRoles = task.pData->heldDoorRoles;
    m_recordOwners = task.pData->recordOwners;
    m_cardHolders = task.pData->cardHolders;
    m_vecTimeGroup = task.pData->vecTimeGroups;
    m_vecHoliday = task.pData->vecHolidays;
    m_nScheduleUpload = task.pData->nScheduleUpload;
    m_vecGroup = task.pData->vecGroups;
    m_strGroupsUnread = task.pData->strGroupsUnread;
    m_strGroupListUnread = task.pData->strGroupListUnread;
}

void DeviceOper::RunDownloadRightsTask(const DEVICE_TASK& task)
{
    TakeTaskData(task);
    // The rows are read where the task carries them; the download lets go of
    // them when it ends.
    m_pTaskData = task.pData;
    DownloadRights();
}

// The old password comes with the task; the new one is the controller's stored one.
void DeviceOper::RunModifyPasswordTask(const DEVICE_TASK& task)
{
    QString strUser;
    QString strPwd;
    {
        // User and password are read under one lock so that they belong together. The lock ends
        // with this block, before the call to the controller, so a writer does not wait for the
        // device.
        QReadLocker lock(&m_lock);
        strUser = m_strUser;
        strPwd = m_strPwd;
    }
    ModifyDevicePassword(strUser, task.strParam1, strPwd);
}

void DeviceOper::RunDeviceLogTask(const DEVICE_TASK&)
{
    GetDeviceLogs();
}

void DeviceOper::RunDoorRecordTask(const DEVICE_TASK&)
{
    GetDoorRecords();
}

// The captured fingerprint arrives as a live message: listening must run.
void DeviceOper::RunCollectFingerprintTask(const DEVICE_TASK& task)
{
    // The wish is set whatever StartListen returns, so after a failed start the next login task
    // tries again.
    if (!m_bListenWanted || !m_bListening) {
        StartListen(QString());
        m_bListenWanted = true;
    }
    CollectFingerprint(task.strParam1.toInt(), task.strParam2.toInt());
}

void DeviceOper::RunRepeatEnterTask(const DEVICE_TASK& task)
{
    SetOpenDoorRoute(task.strParam1, task.strParam2);
}

void DeviceOper::RunDoorLockTask(const DEVICE_TASK& task)
{
    SetDoorLockCfg(task.strParam1, task.strParam2, task.strParam3.toInt());
}

void DeviceOper::RunTimeGroupTask(const DEVICE_TASK& task)
{
    // The lists must be taken before the download, which would otherwise work on those of the
    // previous task.
    TakeTaskData(task);
    DownloadTimeGroups();
}

void DeviceOper::RunHolidayTask(const DEVICE_TASK& task)
{
    TakeTaskData(task);
    DownloadHolidays();
}

void DeviceOper::RunDoorGroupTask(const DEVICE_TASK& task)
{
    TakeTaskData(task);
    // The groups come from the lists just taken, the doors from the task itself.
    DownloadDoorGroups(task.strDoors);
}

void DeviceOper::RunCardRightTask(const DEVICE_TASK&)
{
    ReadCardRights();
}
