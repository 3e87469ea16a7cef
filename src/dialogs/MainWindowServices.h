#pragma once

#include <QMap>
#include <QString>

#include <vector>

struct ACCESSRIGHT;
struct ACCESS_ROLE;
struct DEVICE_DOOR;

// What the page dialogs ask of the main window: its caches, its controller
// target filter and the controller tasks it queues, the lists it redraws. The
// main window (OrvoClient) implements it; tests of a dialog hand in a fake
// (tests/dialogs/FakeMainWindow.h) or the real window on fake pages.
//
// Each family of dialogs keeps its calls in its own block below; a call more
// than one family needs lives in the first block that took it.
#include "DeviceRecords.h"

#include <QString>

#include <vector>

class QWidget;
struct DEPARTMENT;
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

    // The person cache: adds a new person (refusals reported as nReportMode
    // says, in a box over pParent) or replaces the cached person strOldID;
    // false when refused, the refusal already shown.
    virtual bool AddStaffRecord(STAFF staff, bool bStore, bool bRefresh, int nReportMode,
                                QWidget* pParent = nullptr) = 0;
    virtual bool ModifyStaffRecord(STAFF staff, QString strOldID) = 0;
    // The cached person of that id (else name, else card), or null.
    virtual STAFF* FindStaff(QString strID, QString strName, QString strCardNo) = 0;
    // An error box over the main window.
    virtual void OnAlert(QString strMsg) = 0;
    // Queues the download of the person's card and rights to the controllers.
    virtual void StartDownloadStaff(QString strPersonID) = 0;
    // The department dialog: the operator edits the tree and picks a department
    // (strDepartment in and out).
    virtual void ShowDepartmentManagerDlg(QString& strDepartment) = 0;
    // The departments the department dialog keeps, in its order.
    virtual bool DepartmentDlgList(std::vector<DEPARTMENT>* pList) const = 0;
    // The cached controllers.
    virtual int GetDeviceList(std::vector<DEVICE>** ppDevices) = 0;
    // Opens the person dialog for a new person.
    virtual void OnAddManualStaff() = 0;

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // --- Time groups, holidays and the attendance rules -------------------------

    // --- Multi-card groups -------------------------------------------------------

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // --- Roles and one person's rights -------------------------------------------

    // The address of the window's cached roles; the role dialogs sort, append to
    // and erase from that list. Always 1.
    virtual int GetRoleList(std::vector<ACCESS_ROLE>** ppRoles) = 0;
    // The controllers (code -> door string) the next controller task aims at.
    virtual void SetOperDevices(const QMap<int, QString>& mapDoors) = 0;
    // Writes the pending right changes to the target controllers (task type 9).
    virtual void StartDownloadRights() = 0;
    // 0 when no controller operation runs and its progress hint was answered;
    // *pbError: whether the last download reported an error.
    virtual int IsDeviceOperating(bool* pbError) const = 0;
    // The role lists of the cached doors read again. 1, or 0 when they could not be read.
    virtual int RefreshDoorRoleIDs() = 0;
    // The right list of the main page read again and redrawn.
    virtual void RefreshRightPage() = 0;
    // One person's rights (one per controller) split into the doors of the
    // enabled controllers it holds and those it does not. Always 1.
    virtual int SplitRightDoors(const std::vector<ACCESSRIGHT>& vecRights, std::vector<DEVICE_DOOR>* pSelected,
                                std::vector<DEVICE_DOOR>* pUnselected) = 0;
};
