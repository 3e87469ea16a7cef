#pragma once

// The main window as the dialogs see it, recording what they ask of it, so a
// dialog's logic is tested without the whole window. Each family of dialogs
// keeps its calls in its own block, as in MainWindowServices.

#include "MainWindowServices.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class FakeMainWindow : public MainWindowServices
{
public:
    // Every call in order, as "Name(arguments)", for tests that check the order.
    QStringList calls;

    // --- Controller registration: LAN search, manual adding, areas -------------

    // --- Controller settings: network, door parameters, open modes -------------

    // --- Person dialog and saving a person ---------------------------------------

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // The person cache, the departments, the controllers; persons whose id is
    // in refusedIds are refused by AddStaffRecord and ModifyStaffRecord.
    std::vector<STAFF> persons;
    std::vector<DEPARTMENT> departments;
    std::vector<DEVICE> devices;
    QStringList refusedIds;
    bool bRefuseAll = false;
    // Runs in every AddStaffRecord, before the answer (a test's operator acting meanwhile).
    std::function<void()> onAddStaff;
    // What the department dialog answers (the chosen full name, unchanged when empty).
    QString strDepartmentChoice;

    STAFF* FindStaff(QString strID, QString strName, QString strCardNo) override
    {
        calls << QString("FindStaff(%1,%2,%3)").arg(strID, strName, strCardNo);
        for (STAFF& staff : persons) {
            if ((!strID.isEmpty() && staff.OWNER_CODE == strID)
                || (strID.isEmpty() && !strName.isEmpty() && staff.OWNER_Name == strName)
                || (strID.isEmpty() && strName.isEmpty() && !strCardNo.isEmpty() && staff.CARD_NUMBER == strCardNo))
                return &staff;
        }
        return nullptr;
    }
    bool ModifyStaffRecord(STAFF staff, QString strOldID) override
    {
        calls << QString("ModifyStaffRecord(%1,%2,%3)").arg(staff.OWNER_CODE, staff.CARD_NUMBER, strOldID);
        if (refusedIds.contains(staff.OWNER_CODE))
            return false;
        const QString strId = strOldID.isEmpty() ? staff.OWNER_CODE : strOldID;
        for (STAFF& cached : persons) {
            if (cached.OWNER_CODE == strId) {
                cached = staff;
                return true;
            }
        }
        persons.push_back(staff);
        return true;
    }
    bool AddStaffRecord(STAFF staff, bool bStore, bool bRefresh, int nReportMode, QWidget*) override
    {
        calls << QString("AddStaffRecord(%1,%2,%3,%4,%5)")
                     .arg(staff.OWNER_CODE, staff.CARD_NUMBER)
                     .arg(int(bStore))
                     .arg(int(bRefresh))
                     .arg(nReportMode);
        if (onAddStaff)
            onAddStaff();
        if (bRefuseAll || refusedIds.contains(staff.OWNER_CODE))
            return false;
        persons.push_back(staff);
        return true;
    }
    void StartDownloadStaff(QString strPersonID) override { calls << "StartDownloadStaff(" + strPersonID + ")"; }
    void BatchModifyStaff(QDateTime start, QDateTime end, bool bAccess, bool bAttendance,
                          QString strDepartment) override
    {
        calls << QString("BatchModifyStaff(%1,%2,%3,%4,%5)")
                     .arg(start.toString("yyyy-MM-dd hh:mm"), end.toString("yyyy-MM-dd hh:mm"))
                     .arg(int(bAccess))
                     .arg(int(bAttendance))
                     .arg(strDepartment);
    }
    void ClearOperIDs() override { calls << "ClearOperIDs()"; }
    void ShowDepartmentManagerDlg(QString& strDepartment) override
    {
        calls << "ShowDepartmentManagerDlg(" + strDepartment + ")";
        if (!strDepartmentChoice.isEmpty())
            strDepartment = strDepartmentChoice;
    }
    bool DepartmentDlgList(std::vector<DEPARTMENT>* pList) const override
    {
        pList->insert(pList->end(), departments.begin(), departments.end());
        return true;
    }
    int GetDeviceList(std::vector<DEVICE>** ppDevices) override
    {
        *ppDevices = &devices;
        return 1;
    }

    // --- Time groups, holidays and the attendance rules -------------------------

    // --- Multi-card groups -------------------------------------------------------

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // --- Roles and one person's rights -------------------------------------------
};
