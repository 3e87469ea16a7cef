#pragma once

// Controllers, doors, controller events and the filters of the record queries.
// Plain value types; a field that holds a database column bears the column's name
// as the SQL spells it.

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <vector>

struct DEVICE_DOOR
{
    int DEVICE_CODE = 0;
    int DOOR_CODE = 0;           // door number, 0-based
    QString DOOR_NAME;
    int DOOR_INDEX = 0;          // the door number in memory; -1 in the table marks a removed door
    int ENABLE = 1;
    int IN_READER_ENABLE = 1;
    int OUT_READER_ENABLE = 1;
    QString IN_READER_NAME;
    QString OUT_READER_NAME;
    short IN_READER_TYPE = 0;
    short OUT_READER_TYEP = 0;
    short OPEN_DOOR_MODE = 0;    // only in memory
    int OPEN_MODE = 0;
    int LOCK_HOLD_DURATION = 200;
    int CLOSE_TIMEOUT = 3;
    QString OPEN_TIME_TEMP = "255";     // 255 = no time group
    QString HOLIDAY_TIME_TEMP = "255";
    QString SECTION_TIME_TEMP;
    int DOOR_STATE = 0;
    int REPEAT_ENTER = 0;
    int DOOR_LOCK = 0;
    QString READERS_ATTENDANCE = "00";  // entry reader, exit reader: "1" counts for attendance
    QString AREANAME;                    // area path, "\" between levels
    QString ROLE_IDS;                    // role codes joined by ","
    int VIEW_MARK = 0;
    int CFG_VALUE2 = 0;
    int CFG_VALUE1 = 0;
};

// What a door runs that the operator sets at the door page rather than in a
// dialog, stored with the door: its access state (OPEN_MODE: 0 normal, 1
// always closed, 2 always open) and anti-passback (REPEAT_ENTER, 1 on). A
// value below 0 names no change of that setting.
struct DoorSetting
{
    int nDoorCode = 0;
    int nOpenMode = -1;
    int nRepeatEnter = -1;
};

struct DEVICE
{
    DEVICE();

    int LOGIN_ID = 0;
    int DEVICE_CODE = 1;
    QString DEVICE_IP = "192.168.1.200";
    int DEVICE_PORT = 37777;
    QString DEVICE_SN;
    QString SEARCH_INFO;         // only in memory
    int DEVICE_Type = 2;
    QString DEVICE_LOGIN_USER = "admin";
    QString DEVICE_LOGIN_PWD;    // the configured factory password (IniConfigHelp::GetDefaultDevicePwd)
    QString SUBNET_MASK;
    QString GATEWAY;
    QString SOFTWARE_VERSION;
    QString PROJECT_PWD;
    QString MASTER_CARD;
    int CARD_NUM = 0;
    int PWD_NUM = 0;
    int RECORD_NUM = 0;
    QString DOOR_AREA_NAMES;     // each door's AREANAME followed by ";"
    QString CONTROL_DOORS;       // door names joined by ";"
    QString DEVICE_Memo;         // shown as the controller's name
    int ENABLE = 1;
    int INFO_COUNT1 = 0;
    int INFO_COUNT2 = 0;
    std::vector<DEVICE_DOOR> doors;
    // The version of the stored controller with its doors, as read
    // (ROW_VERSION, row_versions.cpp); 0 for a record not read from the database.
    qint64 nRowVersion = 0;
};

// The doors a controller has by its door type (DEVICE_Type): 1 one, 2 two, 3
// four; none for another type.
size_t DoorCountOfType(int nDeviceType);

// Whether two records of a controller log in the same way: address, port,
// user and password. A change of any of them is a new login.
bool SameConnection(const DEVICE& a, const DEVICE& b);

// One live controller event; also a stored door record or alarm when read back.
struct ACCESS_CARDEVENT
{
    ACCESS_CARDEVENT();  // both times: the moment of construction

    int ID = 0;
    int EVENT_CHANNEL = 0;       // -1: a message that does not become an event
    int DEVICE_CODE = -1;
    int CHANNEL_SEQ = 0;
    QString CHANNEL_NAME;
    QString DEVICE_NAME;
    QString READER_NAME;
    int UNIT_SEQ = 0;
    QDateTime SWIPE_TIME;
    int EVENT_SUBTYPE = 0;
    int ALARM_TYPE = -1;
    int ALARM_STAT = 0;
    QString HANDEL_MESSAGE;
    int EVENT_STATUS = 0;        // 0 = access refused
    int ATTENDANCE_FLAG = 0;
    int CARD_TYPE = -1;
    int OPEN_TYPE = 0;
    QString CARD_NUMBER;
    QString EVENT_TEXT2;
    QString SWIPE_CODE;
    QString SWIPE_NAME;
    int FINGERPRINT_SIZE = 0;
    QString FINGERPRINT_DATA;
    QString OWNER_NAME;
    int HANDLE_STAT = -1;
    QDateTime OPERATE_TIME;
    QString MEMO;
    int OPEN_RESULT = 0;
};

// Filters of the door-record query; an empty text means "any".
struct OPENDOOR_QUERY_CONDITION
{
    QString strDeviceID;         // " AND DEVICE_CODE="
    QString strDoorID;           // " AND CHANNEL_SEQ="
    QString strCardNO;           // " AND CARD_NUMBER="
    QString strName;             // " AND SWIPE_NAME LIKE "
    QString strPersonID;         // " AND SWIPE_CODE LIKE "
    QString strDepartmentName;   // " AND OWNER_NAME LIKE "
    QString strStartTime;        // "Where SWIPE_TIME >= "
    QString strEndTime;          // " AND SWIPE_TIME <= "
};

struct ALARM_QUERY_CONDITION
{
    QString strDeviceID;
    QString strDoorID;
    int nAlarmType = 0;
    QString strStartTime;
    QString strEndTime;
    int nHandleState = 0;
};

struct RECORD_QUERY_CONDITION
{
    QString strPersonID;
    QString strName;
    QString strDepartmentName;
    QString strStartTime = "2015-01-01 00:00:00";
    QString strEndTime = "2015-05-01 23:59:59";
};

Q_DECLARE_METATYPE(ACCESS_CARDEVENT)
