#include "DeviceRecords.h"

#include "IniConfigHelp.h"

DEVICE::DEVICE() : DEVICE_LOGIN_PWD(IniConfigHelp::GetDefaultDevicePwd()) {}

ACCESS_CARDEVENT::ACCESS_CARDEVENT() : SWIPE_TIME(QDateTime::currentDateTime()), OPERATE_TIME(SWIPE_TIME) {}
