/*
 * Lets Qt copy controller records into queued signals that cross threads.
 */
#include "DeviceMetaTypes.h"

#include "RecordMetaTypes.h"

void RegisterDeviceMetaTypes()
{
    RegisterRecordMetaTypes();
    // Keep names spelled as in DeviceOper's signal parameters.
    qRegisterMetaType<CFG_ACCESS_EVENT_INFO>("CFG_ACCESS_EVENT_INFO");
    qRegisterMetaType<DeviceLogBatch>("DeviceLogBatch");
    qRegisterMetaType<DoorRecordBatch>("DoorRecordBatch");
}
