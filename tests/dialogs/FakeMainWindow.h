#pragma once

// The main window as the dialogs see it, recording what they ask of it, so a
// dialog's logic is tested without the whole window. Each family of dialogs
// keeps its calls in its own block, as in MainWindowServices.

#include "MainWindowServices.h"

#include "AccountRecords.h"
#include "DeviceRecords.h"
#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QList>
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

    // The cached controllers; addresses listed in takenIPs count as taken by
    // another controller; AddSearchedDevices answers addSearchedAnswer.
    std::vector<DEVICE> devices;
    QStringList takenIPs;
    bool addSearchedAnswer = true;
    // What the dialogs handed over.
    std::vector<DEVICE> modifiedDevices;
    std::vector<DEVICE> searchedDevices;
    std::vector<DEVICE> addedSearchedDevices;

    DEVICE GetDeviceByID(int nDeviceId) const override
    {
        for (const DEVICE& device : devices)
            if (device.DEVICE_CODE == nDeviceId)
                return device;
        return DEVICE();
    }
    DEVICE* FindDeviceByID(QString strDeviceId) override
    {
        for (DEVICE& device : devices)
            if (!strDeviceId.trimmed().isEmpty() && device.DEVICE_CODE == strDeviceId.trimmed().toInt())
                return &device;
        return nullptr;
    }
    bool CheckDevIPRepeat(int nDeviceId, QString strIP, QString& strMessage, bool bShow) override
    {
        calls << QString("CheckDevIPRepeat(%1, %2, %3)").arg(nDeviceId).arg(strIP).arg(bShow);
        if (!takenIPs.contains(strIP))
            return true;
        strMessage = "Device IP  cannot repeat!";
        return false;
    }
    void ModifyDevice(bool bClearCards, DEVICE device) override
    {
        calls << QString("ModifyDevice(%1, %2)").arg(bClearCards).arg(device.DEVICE_CODE);
        modifiedDevices.push_back(device);
    }
    void ModifySearchedDevice(DEVICE device, QString strDeviceOldIP) override
    {
        calls << QString("ModifySearchedDevice(%1, %2)").arg(device.DEVICE_IP, strDeviceOldIP);
        searchedDevices.push_back(device);
    }
    bool AddSearchedDevices(DEVICE device) override
    {
        calls << QString("AddSearchedDevices(%1)").arg(device.DEVICE_IP);
        addedSearchedDevices.push_back(device);
        return addSearchedAnswer;
    }
    void ShowSearchedDevNetConfig(QString strIP, QString strMask, QString strGateway, QString strPwd,
                                  QString strSearchKey) override
    {
        calls << QString("ShowSearchedDevNetConfig(%1, %2, %3, %4, %5)")
                     .arg(strIP, strMask, strGateway, strPwd, strSearchKey);
    }
    void OnAddManual(QString strNum) override { calls << QString("OnAddManual(%1)").arg(strNum); }
    void ShowDoorControlResult(int nDeviceId, int nDoor, QString strIP, QString strDoorName, int nResult) override
    {
        calls << QString("ShowDoorControlResult(%1, %2, %3, %4, %5)")
                     .arg(nDeviceId)
                     .arg(nDoor)
                     .arg(strIP, strDoorName)
                     .arg(nResult);
    }

    // --- Person dialog and saving a person ---------------------------------------

    // The person cache; a person whose id or card another one holds is refused
    // (and the refusal counted in staffRefusals), as the window refuses it.
    std::vector<STAFF> staff;
    int nStaffRefusals = 0;
    std::vector<DEPARTMENT> departments;
    QStringList alerts;
    // The operator's choice in the department dialog (unset: the dialog is closed).
    std::function<void(QString&)> onDepartmentDlg;

    bool AddStaffRecord(STAFF person, bool, bool, int nReportMode, QWidget*) override
    {
        calls << QString("AddStaffRecord(%1,%2)").arg(person.OWNER_CODE).arg(nReportMode);
        for (const STAFF& cached : staff) {
            if (cached.OWNER_CODE == person.OWNER_CODE
                || (!person.CARD_NUMBER.isEmpty() && cached.CARD_NUMBER == person.CARD_NUMBER)) {
                ++nStaffRefusals;
                return false;
            }
        }
        staff.push_back(person);
        return true;
    }
    bool ModifyStaffRecord(STAFF person, QString strOldID) override
    {
        calls << QString("ModifyStaffRecord(%1,%2)").arg(person.OWNER_CODE, strOldID);
        for (const STAFF& cached : staff) {
            if (cached.OWNER_CODE != strOldID && !person.CARD_NUMBER.isEmpty()
                && cached.CARD_NUMBER == person.CARD_NUMBER) {
                ++nStaffRefusals;
                return false;
            }
        }
        for (STAFF& cached : staff) {
            if (cached.OWNER_CODE == strOldID) {
                cached = person;
                return true;
            }
        }
        staff.push_back(person);
        return true;
    }
    STAFF* FindStaff(QString strID, QString, QString) override
    {
        for (STAFF& cached : staff)
            if (cached.OWNER_CODE == strID)
                return &cached;
        return nullptr;
    }
    void OnAlert(QString strMsg) override
    {
        calls << QString("OnAlert(%1)").arg(strMsg);
        alerts << strMsg;
    }
    void StartDownloadStaff(QString strPersonID) override
    {
        calls << QString("StartDownloadStaff(%1)").arg(strPersonID);
    }
    void ShowDepartmentManagerDlg(QString& strDepartment) override
    {
        calls << QString("ShowDepartmentManagerDlg(%1)").arg(strDepartment);
        if (onDepartmentDlg)
            onDepartmentDlg(strDepartment);
    }
    bool DepartmentDlgList(std::vector<DEPARTMENT>* pList) const override
    {
        *pList = departments;
        return true;
    }
    int GetDeviceList(std::vector<DEVICE>** ppDevices) override
    {
        *ppDevices = &devices;
        return int(devices.size());
    }
    void OnAddManualStaff() override { calls << QString("OnAddManualStaff()"); }

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // --- Time groups, holidays and the attendance rules -------------------------

    // --- Multi-card groups -------------------------------------------------------

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // --- Roles and one person's rights -------------------------------------------

    // The cached roles the role dialogs work on.
    std::vector<ACCESS_ROLE> roles;
    // What IsDeviceOperating answers, one per call (0 once none are left), and
    // the download-error flag it reports.
    QList<int> operatingStates;
    bool bDownloadError = false;
    // The doors SplitRightDoors hands out as held and as not held.
    std::vector<DEVICE_DOOR> heldDoors;
    std::vector<DEVICE_DOOR> freeDoors;

    int GetRoleList(std::vector<ACCESS_ROLE>** ppRoles) override
    {
        *ppRoles = &roles;
        return 1;
    }
    void SetOperDevices(const QMap<int, QString>& mapDoors) override
    {
        QStringList items;
        for (auto it = mapDoors.begin(); it != mapDoors.end(); ++it)
            items << QString("%1=%2").arg(it.key()).arg(it.value());
        calls << "SetOperDevices(" + items.join(", ") + ")";
    }
    void StartDownloadRights() override { calls << "StartDownloadRights()"; }
    int IsDeviceOperating(bool* pbError) const override
    {
        if (pbError)
            *pbError = bDownloadError;
        ++nOperatingPolls;
        return nOperatingPolls <= operatingStates.size() ? operatingStates.at(nOperatingPolls - 1) : 0;
    }
    int RefreshDoorRoleIDs() override
    {
        calls << "RefreshDoorRoleIDs()";
        return 1;
    }
    void RefreshRightPage() override { calls << "RefreshRightPage()"; }
    int SplitRightDoors(const std::vector<ACCESSRIGHT>& vecRights, std::vector<DEVICE_DOOR>* pSelected,
                        std::vector<DEVICE_DOOR>* pUnselected) override
    {
        calls << QString("SplitRightDoors(%1 rights)").arg(vecRights.size());
        *pSelected = heldDoors;
        *pUnselected = freeDoors;
        return 1;
    }
    // How often IsDeviceOperating was asked.
    mutable int nOperatingPolls = 0;
};
