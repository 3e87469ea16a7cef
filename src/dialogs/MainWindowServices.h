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
#include "DeviceRecords.h"

#include <QString>

class MainWindowServices
{
public:
    virtual ~MainWindowServices() = default;

    // --- Controller registration: LAN search, manual adding, areas -------------

    // --- Controller settings: network, door parameters, open modes -------------

    // A copy of the cached controller of that number; a default record when none.
    virtual DEVICE GetDeviceByID(int nDeviceId) const = 0;
    // The cached controller of that number (decimal text); null when none.
    virtual DEVICE* FindDeviceByID(QString strDeviceId) = 0;
    // True when no cached controller with another number has this address; else
    // the message says why (shown in an error box with bShow). Number -1: every
    // cached controller counts.
    virtual bool CheckDevIPRepeat(int nDeviceId, QString strIP, QString& strMessage, bool bShow) = 0;
    // Replaces the cached controller of the same number and registers it again.
    virtual void ModifyDevice(bool bClearCards, DEVICE device) = 0;
    // Hands a found controller whose network was changed back to the search.
    virtual void ModifySearchedDevice(DEVICE device, QString strDeviceOldIP) = 0;
    // Numbers, stores and registers a controller the search found; true on success.
    virtual bool AddSearchedDevices(DEVICE device) = 0;
    // Opens the network dialog on a controller the search found.
    virtual void ShowSearchedDevNetConfig(QString strIP, QString strMask, QString strGateway, QString strPwd,
                                          QString strSearchKey) = 0;
    // Opens the manual adding of a controller.
    virtual void OnAddManual(QString strNum) = 0;
    // Shows a door opened (action 1) or closed (other actions) on the monitoring page.
    virtual void ShowDoorControlResult(int nDeviceId, int nDoor, QString strIP, QString strDoorName,
                                       int nResult) = 0;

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
