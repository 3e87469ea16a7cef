#pragma once

// Time groups, holidays, multi-card groups and roles: what the rights and schedule
// dialogs edit, the database stores and the controller writer sends.

#include "DeviceRecords.h"

#include <QDate>
#include <QString>

#include <array>
#include <vector>

// One day of a weekly time group (one ACM_TIME row plus the enabled flag).
struct TIME_GROUP_DAY
{
    int TIME_TEMP_ID = 0;        // the group's slot number
    QString GROUP_NAME;
    int WEEEK_INDEX = 0;         // 1 to 7; 7 goes to the controller's day slot 0
    int DAY_ENABLE = 1;          // 0: the day grants no time
    int TIME_Count = 0;
    QString TIME_START1;         // "hh:mm"
    QString TIME_END1;
    QString TIME_START2;
    QString TIME_END2;
    QString TIME_START3;
    QString TIME_END3;
    QString TIME_START4;
    QString TIME_END4;
};

// A controller's report that it wrote a pending time-group or holiday slot, as
// it was stored when the controller was given it.
struct SCHEDULE_WRITE
{
    bool bHoliday = false;
    int nSlot = 0;
    int nDeviceCode = 0;
    qint64 nSyncVersion = 0;  // the store of the slot the controller was given
    qint64 nUploadId = 0;     // the upload that wrote it, 0 when not known
};

// One of the 128 time-group slots; an empty name marks a free slot.
struct TIME_GROUP
{
    int GROUP_NUMBNER = 0;       // 1 to 128; the controller's schedule index is one less
    QString GROUP_NAME;
    int REPEAT_TYPE = 0;
    QString MEMO;
    std::vector<TIME_GROUP_DAY> days;
    qint64 nSyncVersion = 0;     // the slot's store read, as read for an upload
};

// One of the 128 holiday slots; an empty name marks a free slot.
struct HOLIDAY
{
    int HOLIDAY_NUMBNER = 0;     // 1 to 128
    QString HOLIDAY_NAME;
    QDate START_DATE;
    QDate END_DATE;              // included
    QString MEMO;
    int TIME_TEMP_ID = 0;
    QString GROUP_NAME;          // read through the linked time group
    int HOLIDAY_TYPE = 0;        // 1: attendance counts the days as holidays
    qint64 nSyncVersion = 0;     // the slot's store read, as read for an upload
};

struct COMBOCARD_PERSON
{
    QString GROUP_ID;
    int SMALLGROUPNO = 0;        // 1 to 5
    QString CARDID;
    QString OWNER_CODE;
    QString OWNER_Name;
    int OPENTYPE = 0;
};

// A multi-card group of one door: GROUP_ID is DOORNO "|" DEVICENO.
struct COMBOCARD_GROUP
{
    QString GROUP_ID;
    int DOORNO = 0;
    int DEVICENO = 0;
    QString DEVICE_IP;
    QString DOOR_NAME;
    int VALIDPERSONCOUNT = 0;
    int GROUPCOUNT = 4;
    int VALIDGROUPCOUNT = 4;
    bool ENABLE = true;
    QString ROLE_IDS;
    int SMALLGROUP1_VALIDPERSONCOUNT = 1;
    int SMALLGROUP2_VALIDPERSONCOUNT = 1;
    int SMALLGROUP3_VALIDPERSONCOUNT = 1;
    int SMALLGROUP4_VALIDPERSONCOUNT = 1;
    int SMALLGROUP5_VALIDPERSONCOUNT = 1;
    std::array<std::vector<COMBOCARD_PERSON>, 5> SMALLGROUP_PERSONS;  // [0] is small group 1
    int OPER_TYPE = 0;           // 3 while the group is being deleted
    // The version of the stored group with its members, as read
    // (ROW_VERSION, row_versions.cpp); 0 for a record not read from the database.
    qint64 nRowVersion = 0;
};

constexpr int kComboSmallGroups = 5;
// A controller's door group holds at most this many members per small group.
constexpr int kComboSmallGroupMembers = 64;

// Door 2 of controller 17 has the group "2|17": one group per door.
inline QString ComboCardGroupId(int nDoor, int nDevice)
{
    return QString::number(nDoor) + QLatin1Char('|') + QString::number(nDevice);
}

// The valid person count of small group nIndex (0 is small group 1).
inline int& SmallGroupValidCount(COMBOCARD_GROUP& group, int nIndex)
{
    int* counts[kComboSmallGroups] = {&group.SMALLGROUP1_VALIDPERSONCOUNT, &group.SMALLGROUP2_VALIDPERSONCOUNT,
                                      &group.SMALLGROUP3_VALIDPERSONCOUNT, &group.SMALLGROUP4_VALIDPERSONCOUNT,
                                      &group.SMALLGROUP5_VALIDPERSONCOUNT};
    return *counts[nIndex];
}

// The controller can only require as many members as a small group has, and
// only as many small groups as require anyone; a negative count counts as too
// many.
inline void ClampComboCardCounts(COMBOCARD_GROUP& group)
{
    int nUsedGroups = 0;
    for (int i = 0; i < kComboSmallGroups; ++i) {
        int& nCount = SmallGroupValidCount(group, i);
        const size_t nMembers = group.SMALLGROUP_PERSONS[i].size();
        if (static_cast<unsigned>(nCount) > nMembers)
            nCount = static_cast<int>(nMembers);
        if (nCount > 0)
            ++nUsedGroups;
    }
    if (group.VALIDGROUPCOUNT > nUsedGroups)
        group.VALIDGROUPCOUNT = nUsedGroups;
}

struct ACCESS_ROLE
{
    int ROLE_CODE = 0;
    QString ROLE_NAME;
    std::vector<DEVICE_DOOR> doors;
};
