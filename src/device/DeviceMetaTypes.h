#pragma once

// The controller library's records that the controller objects pass on in
// queued signals, declared as meta types beside the shared records.

#include "ControllerRecords.h"

#include <QMetaType>

Q_DECLARE_METATYPE(CFG_ACCESS_EVENT_INFO)
Q_DECLARE_METATYPE(NET_OUT_FIND_NEXT_RECORD_PARAM)
Q_DECLARE_METATYPE(NET_OUT_QUERYNEXTLOG)

// Registers the shared records (RegisterRecordMetaTypes) and the three library
// records under the names the signals use. Safe to call again.
void RegisterDeviceMetaTypes();
