#pragma once

// What the page dialogs ask of the main window: its caches, its controller
// target filter and the controller tasks it queues, the lists it redraws. The
// main window (OrvoClient) implements it; tests of a dialog hand in a fake
// (tests/dialogs/FakeMainWindow.h) or the real window on fake pages.
//
// Each family of dialogs keeps its calls in its own block below; a call more
// than one family needs lives in the first block that took it.
#include <QMap>
#include <QString>

#include <vector>

struct ACCESS_ROLE;
struct DEVICE_DOOR;
struct STAFF;

class MainWindowServices
{
public:
    virtual ~MainWindowServices() = default;

    // --- Controller registration: LAN search, manual adding, areas -------------

    // --- Controller settings: network, door parameters, open modes -------------

    // --- Person dialog and saving a person ---------------------------------------

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // --- Time groups, holidays and the attendance rules -------------------------

    // --- Multi-card groups -------------------------------------------------------

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // Tells the main page that a dialog of it has been shown.
    virtual void OnSeOperShow() = 0;
    // The target of the next controller task: the controllers of the map, each
    // with its door string; or every controller with all its doors.
    virtual void SetOperDevices(const QMap<int, QString>& mapDoors) = 0;
    virtual void ClearOperDevices() = 0;
    // Writes the pending right changes to the target controllers.
    virtual void StartDownloadRights() = 0;
    // The doors of an area and the persons of departments, handed to the right
    // dialog of the mode (doors: 1 copy, 2 batch; persons: 0 copy, 1 and 2 batch).
    virtual void ListDoorsForRightDlg(QString strAreaName, int nMode) = 0;
    virtual void ListStaffForRightDlg(QString strDepartments, int nMode) = 0;
    // Cached records: a door by controller and door number, a person by id, else
    // name, else card; null when none.
    virtual DEVICE_DOOR* FindDoorByDevAndNo(QString strDeviceID, QString strDoorNo) = 0;
    virtual STAFF* FindStaff(QString strID, QString strName, QString strCardNo) = 0;
    // The cached roles with their doors. Always 1.
    virtual int GetRoleList(std::vector<ACCESS_ROLE>** ppRoles) = 0;
    // The right list of the main page read again.
    virtual void RefreshRightPage() = 0;

    // --- Roles and one person's rights -------------------------------------------
};
