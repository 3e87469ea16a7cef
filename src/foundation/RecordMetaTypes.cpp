/*
 * Makes the record types known to Qt's meta-type system by name, so that queued connections can
 * copy them as arguments.
 */
#include "RecordMetaTypes.h"

#include "DeviceRecords.h"
#include "DeviceTask.h"
#include "PersonRecords.h"

#include <QMetaType>

void RegisterRecordMetaTypes()
{
    qRegisterMetaType<ACCESS_CARDEVENT>("ACCESS_CARDEVENT");
    // A non-const reference keeps its "&" in the signal's signature, so that spelling needs its
    // own entry for the same type.
    qRegisterMetaType<ACCESS_CARDEVENT>("ACCESS_CARDEVENT&");
    qRegisterMetaType<ACCESSRIGHT>("ACCESSRIGHT");
    qRegisterMetaType<ACCESSRIGHT>("ACCESSRIGHT&");
    qRegisterMetaType<DEVICE_OPERATOR_MESSAGE_TYPE>("DEVICE_OPERATOR_MESSAGE_TYPE");
    qRegisterMetaType<DEVICE_OPERATOR_MESSAGE_TYPE>("DEVICE_OPERATOR_MESSAGE_TYPE&");
    qRegisterMetaType<DEVICE_OPER_TASK_TYPE>("DEVICE_OPER_TASK_TYPE");
    qRegisterMetaType<DEVICE_OPER_TASK_TYPE>("DEVICE_OPER_TASK_TYPE&");
}
