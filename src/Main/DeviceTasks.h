/*
 * Thin wrappers that turn one call into one queued task. Task fills in the type, a fresh id and up
 * to three texts; a wrapper with nDeviceId passes the result to DispatchTaskToDevice, one without
 * it to DispatchTask. Nothing is returned, so a caller gets neither the task id nor a result here.
 * pManager must point to a live manager.
 */
#pragma once

// The controller tasks the main window queues, by the names the controller
// manager gives them: each builds its task (type, parameters as decimal text)
// and hands it to the target set of the next task or to the one controller it
// names. The manager fills a download's copy for each controller itself.

#include "DeviceOperManager.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace DeviceTasks {

// Parameters left out stay null strings. Their meaning depends on the task type, so their order in
// each wrapper matters.
inline DEVICE_TASK Task(int nType, const QString& strParam1 = QString(), const QString& strParam2 = QString(),
                        const QString& strParam3 = QString())
{
    DEVICE_TASK task;
    task.nTaskType = nType;
    // Each build draws a new id, so a task built twice counts as two tasks.
    task.nTaskId = DeviceOperManager::NextTaskId();
    task.strParam1 = strParam1;
    task.strParam2 = strParam2;
    task.strParam3 = strParam3;
    return task;
}

inline void AddTaskLogin(DeviceOperManager* pManager, int nDeviceId)
{
    pManager->DispatchTaskToDevice(Task(OPER_TASK_LOGIN), nDeviceId);
}

inline void AddTaskStartListen(DeviceOperManager* pManager, const QString& strText, int nDeviceId)
{
    pManager->DispatchTaskToDevice(Task(OPER_TASK_START_LISTEN, strText), nDeviceId);
}

inline void AddTaskStopListen(DeviceOperManager* pManager, const QString& strText, int nDeviceId)
{
    pManager->DispatchTaskToDevice(Task(OPER_TASK_STOP_LISTEN, strText), nDeviceId);
}

inline void AddTaskControlDoor(DeviceOperManager* pManager, const QString& strDoors, int nMode, int nDeviceId)
{
    // The mode travels as decimal text: nMode 2 becomes "2" in strParam2.
    pManager->DispatchTaskToDevice(Task(OPER_TASK_CONTROL_DOOR, strDoors, QString::number(nMode)), nDeviceId);
}

inline void AddTaskType18(DeviceOperManager* pManager, const QString& strText)
{
    pManager->DispatchTask(Task(OPER_TASK_UNHANDLED_18, strText));
}

inline void AddTaskSyncTime(DeviceOperManager* pManager)
{
    pManager->DispatchTask(Task(OPER_TASK_SYNC_TIME));
}

inline void AddTaskGetDeviceLog(DeviceOperManager* pManager)
{
    pManager->DispatchTask(Task(OPER_TASK_GET_DEVICE_LOG));
}

inline void AddTaskGetDoorRecord(DeviceOperManager* pManager)
{
    pManager->DispatchTask(Task(OPER_TASK_GET_DOOR_RECORD));
}

inline void AddTaskSetDoorCfg(DeviceOperManager* pManager, const QString& strDoors, int nDeviceId)
{
    pManager->DispatchTaskToDevice(Task(OPER_TASK_SET_DOOR_CFG, strDoors), nDeviceId);
}

inline void AddTaskSetDoorCfgAll(DeviceOperManager* pManager)
{
    // The same task type as AddTaskSetDoorCfg, but with no door list in strParam1 and no single
    // controller named.
    pManager->DispatchTask(Task(OPER_TASK_SET_DOOR_CFG));
}

inline void AddTaskClearCard(DeviceOperManager* pManager, int nDeviceId)
{
    pManager->DispatchTaskToDevice(Task(OPER_TASK_CLEAR_CARD), nDeviceId);
}

inline void AddTaskUpgrade(DeviceOperManager* pManager, const QString& strFile)
{
    pManager->DispatchTask(Task(OPER_TASK_UPGRADE, strFile));
}

inline void AddTaskGetCardRight(DeviceOperManager* pManager)
{
    pManager->DispatchTask(Task(OPER_TASK_GET_CARD_RIGHT));
}

inline void AddTaskSetRepeatEnter(DeviceOperManager* pManager, const QString& strIn, const QString& strOut,
                                  int nDeviceId)
{
    pManager->DispatchTaskToDevice(Task(OPER_TASK_SET_REPEAT_ENTER, strIn, strOut), nDeviceId);
}

inline void AddTaskSetDoorLock(DeviceOperManager* pManager, const QString& strPair1, const QString& strPair2,
                               int nUse, int nDeviceId)
{
    // The only wrapper here that fills all three parameters; nUse goes last, as decimal text.
    pManager->DispatchTaskToDevice(Task(OPER_TASK_SET_DOOR_LOCK, strPair1, strPair2, QString::number(nUse)),
                                   nDeviceId);
}

inline void AddTaskDownloadPersonRight(DeviceOperManager* pManager, const QString& strPersonID)
{
    pManager->DispatchTask(Task(OPER_TASK_DOWNLOAD_PERSON_RIGHT, strPersonID));
}

inline void AddTaskDownloadPersonsRight(DeviceOperManager* pManager, const QList<QString>& listPersonID)
{
    // The IDs "12", "15" and "20" become "12,15,20", so an ID must not hold a comma itself. An
    // empty list leaves strParam1 empty, which is the same task that AddTaskDownloadRightList
    // builds.
    pManager->DispatchTask(Task(OPER_TASK_DOWNLOAD_CHANGED_RIGHT, QStringList(listPersonID).join(QLatin1Char(','))));
}

inline void AddTaskDownloadRight(DeviceOperManager* pManager, bool bChanged)
{
    // With bChanged true this equals AddTaskDownloadRightList; false picks the type for all
    // rights. Neither names a person.
    pManager->DispatchTask(Task(bChanged ? OPER_TASK_DOWNLOAD_CHANGED_RIGHT : OPER_TASK_DOWNLOAD_ALL_RIGHT));
}

inline void AddTaskDownloadRightList(DeviceOperManager* pManager)
{
    pManager->DispatchTask(Task(OPER_TASK_DOWNLOAD_CHANGED_RIGHT));
}

}  // namespace DeviceTasks
