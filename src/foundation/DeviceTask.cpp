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
