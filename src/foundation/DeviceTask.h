#pragma once

// The controller task record and the two enumerations that travel with tasks and
// their results between the controller manager, the controller objects and the
// main window.

#include <QMetaType>
#include <QString>

#include <memory>

enum DEVICE_OPER_TASK_TYPE {
    OPER_TASK_GET_DEVICE_INFO = 1,
    OPER_TASK_SYNC_TIME = 2,
    OPER_TASK_UNHANDLED_3 = 3,
    OPER_TASK_UPGRADE = 4,
    OPER_TASK_UNHANDLED_5 = 5,
    OPER_TASK_UNHANDLED_6 = 6,
    OPER_TASK_DOWNLOAD_PERSON_RIGHT = 7,
    OPER_TASK_DOWNLOAD_ALL_RIGHT = 8,
    OPER_TASK_DOWNLOAD_CHANGED_RIGHT = 9,
    OPER_TASK_DOWNLOAD_RIGHT_10 = 10,
    OPER_TASK_UNHANDLED_11 = 11,
    OPER_TASK_UNHANDLED_12 = 12,
    OPER_TASK_MODIFY_PASSWORD = 13,
    OPER_TASK_START_LISTEN = 14,
    OPER_TASK_STOP_LISTEN = 15,
    OPER_TASK_CONTROL_DOOR = 16,
    OPER_TASK_UNHANDLED_18 = 18,
    OPER_TASK_GET_DEVICE_LOG = 19,
    OPER_TASK_GET_DOOR_RECORD = 22,
    OPER_TASK_COLLECT_FINGERPRINT = 23,
    OPER_TASK_SET_DOOR_CFG = 25,
    OPER_TASK_LOGIN = 26,
    OPER_TASK_SET_REPEAT_ENTER = 27,
    OPER_TASK_SET_DOOR_LOCK = 28,
    OPER_TASK_DOWNLOAD_TIME_GROUP = 29,
    OPER_TASK_DOWNLOAD_HOLIDAY = 30,
    OPER_TASK_DOWNLOAD_COMBO_CARD = 31,
    OPER_TASK_SET_DOOR_ACCESS_MODE = 32,
    OPER_TASK_SET_DOOR_ACCESS_CONTROL = 33,
    OPER_TASK_UNHANDLED_34 = 34,
    OPER_TASK_GET_CARD_RIGHT = 36,
    OPER_TASK_CLEAR_CARD = 37,
};

enum DEVICE_OPERATOR_MESSAGE_TYPE {
    OPER_MSG_UNSENT_0 = 0,
    OPER_MSG_NOT_LOGIN = 2,
    OPER_MSG_SUCCESS = 3,
    OPER_MSG_FAILED = 4,
    OPER_MSG_CARD_WRITTEN = 5,
    OPER_MSG_CARD_REMOVED = 6,
    OPER_MSG_UNSENT_7 = 7,
    OPER_MSG_REPEAT_ENTER_CFG = 10,
    OPER_MSG_HOLIDAY_OK = 11,
    OPER_MSG_HOLIDAY_FAILED = 12,
    OPER_MSG_TIME_GROUP_OK = 13,
    OPER_MSG_TIME_GROUP_FAILED = 14,
    OPER_MSG_COMBO_CARD_OK = 15,
    OPER_MSG_COMBO_CARD_FAILED = 16,
    OPER_MSG_DOOR_LOCK_CFG = 17,
    OPER_MSG_DOOR_STATUS = 19,
};

// Whether results of this task type feed the manager's progress batch.
bool IsProgressTaskType(int nTaskType);
// The progress task types that report their own end when they have run (all
// but the firmware upgrade, which reports through its progress).
bool IsDownloadTaskType(int nTaskType);

// What dispatch prepared for the one controller a copy of a download task went
// to (its rights, time groups, holidays or door groups); the controller layer
// defines it.
struct DeviceTaskData;

// One controller task; numbers travel in the parameters as decimal text.
struct DEVICE_TASK
{
    int nTaskType = 0;           // DEVICE_OPER_TASK_TYPE
    int nTaskId = 0;
    QString strParam1;
    QString strParam2;
    QString strParam3;
    QString strDoors;            // door digits of the receiving controller, "0123" = all four
    // Set on a controller's own copy only; shared with nobody who could change it.
    std::shared_ptr<const DeviceTaskData> pData;
};

// Overwrites and empties the parameters that carry a secret (the old account
// password of a password change), so that no copy outlives its use.
void WipeTaskSecrets(DEVICE_TASK& task);

Q_DECLARE_METATYPE(DEVICE_OPER_TASK_TYPE)
Q_DECLARE_METATYPE(DEVICE_OPERATOR_MESSAGE_TYPE)
