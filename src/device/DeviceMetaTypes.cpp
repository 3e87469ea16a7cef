#include "DeviceMetaTypes.h"

#include "RecordMetaTypes.h"

void RegisterDeviceMetaTypes()
{
    RegisterRecordMetaTypes();
    qRegisterMetaType<CFG_ACCESS_EVENT_INFO>("CFG_ACCESS_EVENT_INFO");
    qRegisterMetaType<NET_OUT_FIND_NEXT_RECORD_PARAM>("NET_OUT_FIND_NEXT_RECORD_PARAM");
    qRegisterMetaType<NET_OUT_QUERYNEXTLOG>("NET_OUT_QUERYNEXTLOG");
}
