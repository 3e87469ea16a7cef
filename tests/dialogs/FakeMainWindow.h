#pragma once

// The main window as the dialogs see it, recording what they ask of it, so a
// dialog's logic is tested without the whole window. Each family of dialogs
// keeps its calls in its own block, as in MainWindowServices.

#include "MainWindowServices.h"

#include <QMap>
#include <QString>
#include <QStringList>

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

    // The cached controllers are devices (above).
    std::vector<DEPARTMENT> departments;
    // The window's group cache: an add of a GROUP_ID it holds is refused.
    std::vector<COMBOCARD_GROUP> groups;
    QMap<int, QString> operDevices;
    int nUploads = 0;

    int GetDeviceList(std::vector<DEVICE>** ppDevices) override
    {
        *ppDevices = &devices;
        return 1;
    }
    bool DepartmentDlgList(std::vector<DEPARTMENT>* pList) const override
    {
        *pList = departments;
        return true;
    }
    bool AddMuchCardOpenDoorRecord(COMBOCARD_GROUP group, bool bAdd) override
    {
        calls << QString("AddMuchCardOpenDoorRecord(%1)").arg(group.GROUP_ID);
        if (bAdd) {
            for (const COMBOCARD_GROUP& cached : groups)
                if (cached.GROUP_ID == group.GROUP_ID)
                    return false;
            groups.push_back(group);
        }
        return true;
    }
    void ModifyMuchCardOpenDoorRecord(COMBOCARD_GROUP group) override
    {
        calls << QString("ModifyMuchCardOpenDoorRecord(%1)").arg(group.GROUP_ID);
        for (COMBOCARD_GROUP& cached : groups)
            if (cached.GROUP_ID == group.GROUP_ID) {
                cached = group;
                return;
            }
        groups.push_back(group);
    }
    void SetMuchCardOpenDoorStatus(QString strGroupID, bool bEnable) override
    {
        calls << QString("SetMuchCardOpenDoorStatus(%1, %2)").arg(strGroupID, bEnable ? "true" : "false");
    }
    void StartUploadMuchCardOpenDoor() override
    {
        calls << "StartUploadMuchCardOpenDoor()";
        ++nUploads;
    }
    void SetOperDevices(const QMap<int, QString>& mapDoors) override
    {
        QStringList targets;
        for (auto it = mapDoors.cbegin(); it != mapDoors.cend(); ++it)
            targets << QString("%1:%2").arg(it.key()).arg(it.value());
        calls << QString("SetOperDevices(%1)").arg(targets.join(' '));
        operDevices = mapDoors;
    }
    void AddOperDevice(QString strDeviceId, QString strDoors) override
    {
        calls << QString("AddOperDevice(%1, %2)").arg(strDeviceId, strDoors);
        operDevices = {{strDeviceId.toInt(), strDoors}};
    }

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // --- Roles and one person's rights -------------------------------------------
};
