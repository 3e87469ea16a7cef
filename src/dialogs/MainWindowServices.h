#pragma once

// What the page dialogs ask of the main window: its caches, its controller
// target filter and the controller tasks it queues, the lists it redraws. The
// main window (OrvoClient) implements it; tests of a dialog hand in a fake
// (tests/dialogs/FakeMainWindow.h) or the real window on fake pages.
//
// Each family of dialogs keeps its calls in its own block below; a call more
// than one family needs lives in the first block that took it.
#include "DeviceRecords.h"

#include <QMap>
#include <QString>

#include <vector>

struct ACCESS_ROLE;
struct STAFF;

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
