#pragma once

// The main window as the dialogs see it, recording what they ask of it, so a
// dialog's logic is tested without the whole window. Each family of dialogs
// keeps its calls in its own block, as in MainWindowServices.

#include "MainWindowServices.h"

#include "DeviceRecords.h"
#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QMap>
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

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // --- Time groups, holidays and the attendance rules -------------------------

    // --- Multi-card groups -------------------------------------------------------

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // The caches the right dialogs read, and what the list feeds hand to the
    // dialog (the test plays the main window's feed there).
    std::vector<DEVICE_DOOR> doors;
    std::vector<STAFF> persons;
    std::vector<ACCESS_ROLE> roles;
    std::function<void(const QString&, int)> onListDoors;
    std::function<void(const QString&, int)> onListStaff;
    QMap<int, QString> operDevices;

    void OnSeOperShow() override { calls << "OnSeOperShow()"; }
    void SetOperDevices(const QMap<int, QString>& mapDoors) override
    {
        QStringList items;
        for (auto it = mapDoors.begin(); it != mapDoors.end(); ++it)
            items << QString("%1=%2").arg(it.key()).arg(it.value());
        calls << "SetOperDevices(" + items.join(',') + ")";
        operDevices = mapDoors;
    }
    void ClearOperDevices() override
    {
        calls << "ClearOperDevices()";
        operDevices.clear();
    }
    void StartDownloadRights() override { calls << "StartDownloadRights()"; }
    void ListDoorsForRightDlg(QString strAreaName, int nMode) override
    {
        calls << QString("ListDoorsForRightDlg(%1, %2)").arg(strAreaName).arg(nMode);
        if (onListDoors)
            onListDoors(strAreaName, nMode);
    }
    void ListStaffForRightDlg(QString strDepartments, int nMode) override
    {
        calls << QString("ListStaffForRightDlg(%1, %2)").arg(strDepartments).arg(nMode);
        if (onListStaff)
            onListStaff(strDepartments, nMode);
    }
    DEVICE_DOOR* FindDoorByDevAndNo(QString strDeviceID, QString strDoorNo) override
    {
        for (DEVICE_DOOR& door : doors)
            if (!strDeviceID.isEmpty() && !strDoorNo.isEmpty() && door.DEVICE_CODE == strDeviceID.toInt()
                && door.DOOR_CODE == strDoorNo.toInt())
                return &door;
        return nullptr;
    }
    STAFF* FindStaff(QString strID, QString, QString) override
    {
        for (STAFF& staff : persons)
            if (!strID.isEmpty() && staff.OWNER_CODE == strID)
                return &staff;
        return nullptr;
    }
    int GetRoleList(std::vector<ACCESS_ROLE>** ppRoles) override
    {
        *ppRoles = &roles;
        return 1;
    }
    void RefreshRightPage() override { calls << "RefreshRightPage()"; }

    // --- Roles and one person's rights -------------------------------------------
};
