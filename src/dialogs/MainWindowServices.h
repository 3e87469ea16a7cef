#pragma once

// What the page dialogs ask of the main window: its caches, its controller
// target filter and the controller tasks it queues, the lists it redraws. The
// main window (OrvoClient) implements it; tests of a dialog hand in a fake
// (tests/dialogs/FakeMainWindow.h) or the real window on fake pages.
//
// Each family of dialogs keeps its calls in its own block below; a call more
// than one family needs lives in the first block that took it.
#include "AccountRecords.h"
#include "DeviceRecords.h"

#include <QString>

#include <vector>

class MainWindowServices
{
public:
    virtual ~MainWindowServices() = default;

    // --- Controller registration: LAN search, manual adding, areas -------------

    // The device register: checks, adding and changing a controller.
    virtual bool CheckDevIsOK(DEVICE Device, bool bModify) = 0;
    virtual bool CheckDevIPRepeat(int nDeviceId, QString strIP, QString& strMessage, bool bShow) = 0;
    virtual bool AddManualDevice(bool bClearCards, DEVICE device, bool bAdd, bool bLogin) = 0;
    virtual void ModifyDevice(bool bClearCards, DEVICE device) = 0;
    virtual int GetNextDeviceID() const = 0;
    virtual void ListDoorIcon(QString strAreaID, QString strAreaname, int nOperationtype) = 0;
    // Opens the manual adding again for the next controller.
    virtual void OnAddManual(QString strNum) = 0;
    // Areas and departments renamed or deleted in the database, carried into
    // the caches and the lists of the window.
    virtual void RemoveDeviceArea(QString strAreaID, QString strFullName) = 0;
    virtual void RenameDeviceArea(QString strAreaID, QString strNewFullName, QString strAreaID2,
                                  QString strOldFullName) = 0;
    virtual void ReloadListPage(int nType) = 0;
    virtual void GetAllArea() = 0;
    virtual void RemoveStaffDepartment(QString strDeptID, QString strFullName) = 0;
    virtual void RenameStaffDepartment(QString strDeptID, QString strNewFullName, QString strDeptID2,
                                       QString strOldFullName) = 0;
    // The department choices of the person dialog's page.
    virtual void ClearStaffDlgDepartments() = 0;
    virtual void AddStaffDlgDepartment(QString strName) = 0;
    virtual void FillStaffDlgDeptTree(const std::vector<TREE_NODE_PATH>& vecTree) = 0;

    // --- Controller settings: network, door parameters, open modes -------------

    // --- Person dialog and saving a person ---------------------------------------

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // --- Time groups, holidays and the attendance rules -------------------------

    // --- Multi-card groups -------------------------------------------------------

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // --- Roles and one person's rights -------------------------------------------
};
