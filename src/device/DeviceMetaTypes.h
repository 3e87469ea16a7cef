#pragma once

// The controller library's records that the controller objects pass on in
// queued signals, declared as meta types beside the shared records.

#include "ControllerRecords.h"

#include <QMetaType>

#include <vector>

// Log entries and stored access records drawn from a controller, as a batch
// that owns its entries: the library's batch records only point at arrays
// their caller keeps, which a queued signal would read after the caller let
// them go.
struct DeviceLogBatch
{
    std::vector<controllerlib::LogEntry> entries;
};

struct DoorRecordBatch
{
    std::vector<controllerlib::AccessRecord> records;
};

Q_DECLARE_METATYPE(CFG_ACCESS_EVENT_INFO)
Q_DECLARE_METATYPE(DeviceLogBatch)
Q_DECLARE_METATYPE(DoorRecordBatch)

// Registers the shared records (RegisterRecordMetaTypes), the door
// configuration and the two batches under the names the signals use. Safe to
// call again.
void RegisterDeviceMetaTypes();
