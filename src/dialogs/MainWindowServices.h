#pragma once

#include "AccountRecords.h"
#include "DeviceRecords.h"
#include "ScheduleRecords.h"

#include <QMap>
#include <QString>

#include <vector>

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

    // The cached controllers with their doors (*ppDevices points at the cache).
    virtual int GetDeviceList(std::vector<DEVICE>** ppDevices) = 0;
    // The departments as the department dialog holds them.
    virtual bool DepartmentDlgList(std::vector<DEPARTMENT>* pList) const = 0;
    // The cached groups and their list rows: an add of a door that has a group
    // already is refused (false).
    virtual bool AddMuchCardOpenDoorRecord(COMBOCARD_GROUP group, bool bAdd) = 0;
    virtual void ModifyMuchCardOpenDoorRecord(COMBOCARD_GROUP group) = 0;
    virtual void SetMuchCardOpenDoorStatus(QString strGroupID, bool bEnable) = 0;
    // Writes the stored groups to the controllers of the target.
    virtual void StartUploadMuchCardOpenDoor() = 0;
    // The target of the next controller task: these controllers with these
    // doors; one controller with the door digits.
    virtual void SetOperDevices(const QMap<int, QString>& mapDoors) = 0;
    virtual void AddOperDevice(QString strDeviceId, QString strDoors) = 0;

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // --- Roles and one person's rights -------------------------------------------
};
