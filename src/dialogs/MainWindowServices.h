#pragma once

#include "PersonRecords.h"
#include "ScheduleRecords.h"

// What the page dialogs ask of the main window: its caches, its controller
// target filter and the controller tasks it queues, the lists it redraws. The
// main window (OrvoClient) implements it; tests of a dialog hand in a fake
// (tests/dialogs/FakeMainWindow.h) or the real window on fake pages.
//
// Each family of dialogs keeps its calls in its own block below; a call more
// than one family needs lives in the first block that took it.
class MainWindowServices
{
public:
    virtual ~MainWindowServices() = default;

    // --- Controller registration: LAN search, manual adding, areas -------------

    // --- Controller settings: network, door parameters, open modes -------------

    // --- Person dialog and saving a person ---------------------------------------

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // --- Time groups, holidays and the attendance rules -------------------------

    // The schedule caches and lists of the main page: a saved time group or
    // holiday is appended (bAdd) or replaces the cached entry of its number, and
    // its list row is sent either way.
    virtual void AddTimeGroupRecord(TIME_GROUP group, bool bAdd) = 0;
    virtual void ModifyTimeGroupRecord(TIME_GROUP group) = 0;
    // The cached group of that number; null for none or a number below 1.
    virtual TIME_GROUP* FindTimeGroup(int nGroupNo) = 0;
    virtual void AddHolidayRecord(HOLIDAY holiday, bool bAdd) = 0;
    virtual void ModifyHolidayRecord(HOLIDAY holiday) = 0;
    // The next controller task goes to every controller with all its doors.
    virtual void ClearOperDevices() = 0;
    // Queue the writing of the changed time groups or holidays to the
    // controllers the target filter selects.
    virtual void StartUploadTimeGroups() = 0;
    virtual void StartUploadHolidays() = 0;
    // Replaces the attendance rules the attendance computation uses.
    virtual void SetAttendanceParameter(ATTENDANCE_PARAMETER parameter) = 0;

    // --- Multi-card groups -------------------------------------------------------

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // --- Roles and one person's rights -------------------------------------------
};
