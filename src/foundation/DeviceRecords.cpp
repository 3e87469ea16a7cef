/*
 * Fills in the record defaults that need a call, and answers small questions about controller
 * records.
 */
#include "DeviceRecords.h"

#include "IniConfigHelp.h"

DEVICE::DEVICE() : DEVICE_LOGIN_PWD(IniConfigHelp::GetDefaultDevicePwd()) {}

size_t DoorCountOfType(int nDeviceType)
{
    switch (nDeviceType) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    default:
        return 0;
    }
}

// SWIPE_TIME is declared before OPERATE_TIME and so is set first; the copy keeps both exactly
// equal.
ACCESS_CARDEVENT::ACCESS_CARDEVENT() : SWIPE_TIME(QDateTime::currentDateTime()), OPERATE_TIME(SWIPE_TIME) {}

bool SameConnection(const DEVICE& a, const DEVICE& b)
{
    return a.DEVICE_IP == b.DEVICE_IP && a.DEVICE_PORT == b.DEVICE_PORT && a.DEVICE_LOGIN_USER == b.DEVICE_LOGIN_USER
           && a.DEVICE_LOGIN_PWD == b.DEVICE_LOGIN_PWD;
}
