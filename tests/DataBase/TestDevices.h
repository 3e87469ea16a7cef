#pragma once

// A controller record as the editor hands it over: nDoors doors numbered from
// 0, named "Door 1" and on, in the area strArea; a time group as its editor
// hands it over: every day 8:00 to 12:30.

#include "CDataBase.h"
#include "DeviceRecords.h"
#include "ScheduleRecords.h"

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

// The record at the version its controller is stored at now, as an editor
// that has just read it hands it over (0 when it is not stored).
inline DEVICE AtStoredVersion(DEVICE device)
{
    DEVICE stored;
    stored.DEVICE_CODE = device.DEVICE_CODE;
    device.nRowVersion = CDataBase::GetInstance()->GetDevice(&stored) ? stored.nRowVersion : 0;
    return device;
}

inline TIME_GROUP NamedGroup(int nSlot, const QString& strName)
{
    TIME_GROUP group;
    group.GROUP_NUMBNER = nSlot;
    group.GROUP_NAME = strName;
    group.REPEAT_TYPE = 3;
    for (int nDay = 1; nDay <= 7; ++nDay) {
        TIME_GROUP_DAY day;
        day.TIME_TEMP_ID = nSlot;
        day.WEEEK_INDEX = nDay;
        day.TIME_Count = 1;
        day.TIME_START1 = "08:00";
        day.TIME_END1 = "12:30";
        day.TIME_START2 = day.TIME_END2 = day.TIME_START3 = day.TIME_END3 = "00:00";
        day.TIME_START4 = day.TIME_END4 = "00:00";
        group.days.push_back(day);
    }
    return group;
}
