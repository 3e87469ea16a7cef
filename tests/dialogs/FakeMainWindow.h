#pragma once

// The main window as the dialogs see it, recording what they ask of it, so a
// dialog's logic is tested without the whole window. Each family of dialogs
// keeps its calls in its own block, as in MainWindowServices.

#include "MainWindowServices.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

class FakeMainWindow : public MainWindowServices
{
public:
    // Every call in order, as "Name(arguments)", for tests that check the order.
    QStringList calls;

    // --- Controller registration: LAN search, manual adding, areas -------------

    // The controllers the window holds; the checks and the adding use them.
    std::vector<DEVICE> devices;
    // Answers of the checks and of the adding when set; else the register's rule
    // on devices.
    bool bRefuseDevice = false;
    // The trees the person dialog's page was given, names joined by "\".
    QStringList staffDlgDepartments;

    bool CheckDevIsOK(DEVICE Device, bool bModify) override
    {
        calls << QString("CheckDevIsOK(%1,%2,%3)").arg(Device.DEVICE_CODE).arg(Device.DEVICE_IP).arg(bModify);
        return !bRefuseDevice && !Clashes(Device, bModify);
    }
    bool CheckDevIPRepeat(int nDeviceId, QString strIP, QString& strMessage, bool bShow) override
    {
        calls << QString("CheckDevIPRepeat(%1,%2,%3)").arg(nDeviceId).arg(strIP).arg(bShow);
        for (const DEVICE& device : devices) {
            if (device.DEVICE_CODE != nDeviceId && device.DEVICE_IP == strIP) {
                strMessage = "Device IP  cannot repeat!";
                return false;
            }
        }
        return true;
    }
    bool AddManualDevice(bool bClearCards, DEVICE device, bool bAdd, bool bLogin) override
    {
        calls << QString("AddManualDevice(%1,%2,%3,%4)").arg(bClearCards).arg(device.DEVICE_CODE).arg(bAdd).arg(bLogin);
        if (bRefuseDevice || (bAdd && Clashes(device, false)))
            return false;
        devices.push_back(device);
        return true;
    }
    void ModifyDevice(bool bClearCards, DEVICE device) override
    {
        calls << QString("ModifyDevice(%1,%2)").arg(bClearCards).arg(device.DEVICE_CODE);
        for (DEVICE& cached : devices)
            if (cached.DEVICE_CODE == device.DEVICE_CODE)
                cached = device;
    }
    int GetNextDeviceID() const override
    {
        int nLargest = 0;
        for (const DEVICE& device : devices)
            nLargest = std::max(nLargest, device.DEVICE_CODE);
        return nLargest + 1;
    }
    void ListDoorIcon(QString strAreaID, QString strAreaname, int nOperationtype) override
    {
        calls << QString("ListDoorIcon(%1,%2,%3)").arg(strAreaID, strAreaname).arg(nOperationtype);
    }
    void OnAddManual(QString strNum) override { calls << QString("OnAddManual(%1)").arg(strNum); }
    void RemoveDeviceArea(QString strAreaID, QString strFullName) override
    {
        calls << QString("RemoveDeviceArea(%1,%2)").arg(strAreaID, strFullName);
    }
    void RenameDeviceArea(QString strAreaID, QString strNewFullName, QString strAreaID2,
                          QString strOldFullName) override
    {
        calls << QString("RenameDeviceArea(%1,%2,%3,%4)").arg(strAreaID, strNewFullName, strAreaID2, strOldFullName);
    }
    void ReloadListPage(int nType) override { calls << QString("ReloadListPage(%1)").arg(nType); }
    void GetAllArea() override { calls << "GetAllArea()"; }
    void RemoveStaffDepartment(QString strDeptID, QString strFullName) override
    {
        calls << QString("RemoveStaffDepartment(%1,%2)").arg(strDeptID, strFullName);
    }
    void RenameStaffDepartment(QString strDeptID, QString strNewFullName, QString strDeptID2,
                               QString strOldFullName) override
    {
        calls << QString("RenameStaffDepartment(%1,%2,%3,%4)").arg(strDeptID, strNewFullName, strDeptID2, strOldFullName);
    }
    void ClearStaffDlgDepartments() override
    {
        calls << "ClearStaffDlgDepartments()";
        staffDlgDepartments.clear();
    }
    void AddStaffDlgDepartment(QString strName) override
    {
        calls << QString("AddStaffDlgDepartment(%1)").arg(strName);
        staffDlgDepartments << strName;
    }
    void FillStaffDlgDeptTree(const std::vector<TREE_NODE_PATH>& vecTree) override
    {
        calls << QString("FillStaffDlgDeptTree(%1)").arg(vecTree.size());
        staffDlgDepartments.clear();
        for (const TREE_NODE_PATH& branch : vecTree) {
            QStringList names;
            for (const std::string& strName : branch.names)
                names << QString::fromStdString(strName);
            staffDlgDepartments << names.join('\\');
        }
    }

    bool Clashes(const DEVICE& device, bool bModify) const
    {
        for (const DEVICE& cached : devices) {
            if (bModify && cached.DEVICE_CODE == device.DEVICE_CODE)
                continue;
            if (cached.DEVICE_IP == device.DEVICE_IP || (!bModify && cached.DEVICE_CODE == device.DEVICE_CODE))
                return true;
        }
        return false;
    }

    // --- Controller settings: network, door parameters, open modes -------------

    // --- Person dialog and saving a person ---------------------------------------

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // --- Time groups, holidays and the attendance rules -------------------------

    // --- Multi-card groups -------------------------------------------------------

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // --- Roles and one person's rights -------------------------------------------
};
