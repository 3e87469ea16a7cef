#include "DeviceTask.h"

bool IsProgressTaskType(int nTaskType)
{
    switch (nTaskType) {
    case OPER_TASK_SYNC_TIME:
    case OPER_TASK_UPGRADE:
    case OPER_TASK_DOWNLOAD_PERSON_RIGHT:
    case OPER_TASK_DOWNLOAD_ALL_RIGHT:
    case OPER_TASK_DOWNLOAD_CHANGED_RIGHT:
    case OPER_TASK_DOWNLOAD_RIGHT_10:
    case OPER_TASK_GET_DOOR_RECORD:
    case OPER_TASK_DOWNLOAD_TIME_GROUP:
    case OPER_TASK_DOWNLOAD_HOLIDAY:
    case OPER_TASK_DOWNLOAD_COMBO_CARD:
    case OPER_TASK_GET_CARD_RIGHT:
        return true;
    default:
        return false;
    }
}

bool IsDownloadTaskType(int nTaskType)
{
    return nTaskType != OPER_TASK_UPGRADE && IsProgressTaskType(nTaskType);
}

void WipeTaskSecrets(DEVICE_TASK& task)
{
    if (task.nTaskType != OPER_TASK_MODIFY_PASSWORD)
        return;
    // Only a text this copy owns alone is overwritten in place; a shared one
    // would be detached (copied) by the write.
    if (task.strParam1.isDetached())
        task.strParam1.fill(QChar(0));
    task.strParam1.clear();
}
