#pragma once

// What the preparation of a download picks for one controller at dispatch. It
// travels with that controller's own copy of the task, so a later dispatch (a
// second download queued while the first still waits or runs) never changes
// what a queued or running download writes.

#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QString>

#include <vector>

struct DeviceTaskData
{
    // Right downloads: the rows of this controller, and the role-door text
    // (after the last ":" of the dispatch's door text; "" when there is none).
    std::vector<ACCESSRIGHT> vecRights;
    QString strRoleDoors;
    std::vector<TIME_GROUP> vecTimeGroups;
    std::vector<HOLIDAY> vecHolidays;
    std::vector<COMBOCARD_GROUP> vecGroups;
};
