#pragma once

// A controller record as the editor hands it over: nDoors doors numbered from
// 0, named "Door 1" and on, in the area strArea.

#include "DeviceRecords.h"

#include <QStringList>

inline DEVICE MakeDevice(int nCode, int nDoors, const QString& strArea = "Site\\Hall")
{
    DEVICE device;
    device.DEVICE_CODE = nCode;
    device.DEVICE_IP = QString("127.0.0.%1").arg(nCode + 1);
    device.DEVICE_Type = nDoors == 4 ? 3 : nDoors;
    device.DEVICE_LOGIN_PWD = "ctl-Pwd-7731";
    device.PROJECT_PWD = "prj-Pwd-5520";
    device.DEVICE_Memo = QString("Controller %1").arg(nCode);
    QStringList names;
    for (int i = 0; i < nDoors; ++i) {
        DEVICE_DOOR door;
        door.DEVICE_CODE = nCode;
        door.DOOR_CODE = i;
        door.DOOR_INDEX = i;
        door.DOOR_NAME = QString("Door %1").arg(i + 1);
        door.AREANAME = strArea;
        door.LOCK_HOLD_DURATION = 300 + i;
        device.doors.push_back(door);
        names << door.DOOR_NAME;
    }
    device.CONTROL_DOORS = names.join(";");
    return device;
}
