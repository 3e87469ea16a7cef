#pragma once

// The main window as the dialogs see it, recording what they ask of it, so a
// dialog's logic is tested without the whole window. Each family of dialogs
// keeps its calls in its own block, as in MainWindowServices.

#include "MainWindowServices.h"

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

    // The caches as the window keeps them: an added entry at the end, a changed
    // one moved to the end.
    std::vector<TIME_GROUP> timeGroups;
    std::vector<HOLIDAY> holidays;
    ATTENDANCE_PARAMETER attendanceRules;

    void AddTimeGroupRecord(TIME_GROUP group, bool bAdd) override
    {
        calls << QString("AddTimeGroupRecord(%1, %2)").arg(group.GROUP_NUMBNER).arg(bAdd);
        if (bAdd)
            timeGroups.push_back(group);
    }
    void ModifyTimeGroupRecord(TIME_GROUP group) override
    {
        calls << QString("ModifyTimeGroupRecord(%1)").arg(group.GROUP_NUMBNER);
        MoveToEnd(timeGroups, group, [](const TIME_GROUP& g) { return g.GROUP_NUMBNER; });
    }
    TIME_GROUP* FindTimeGroup(int nGroupNo) override
    {
        for (TIME_GROUP& group : timeGroups)
            if (nGroupNo > 0 && group.GROUP_NUMBNER == nGroupNo)
                return &group;
        return nullptr;
    }
    void AddHolidayRecord(HOLIDAY holiday, bool bAdd) override
    {
        calls << QString("AddHolidayRecord(%1, %2)").arg(holiday.HOLIDAY_NUMBNER).arg(bAdd);
        if (bAdd)
            holidays.push_back(holiday);
    }
    void ModifyHolidayRecord(HOLIDAY holiday) override
    {
        calls << QString("ModifyHolidayRecord(%1)").arg(holiday.HOLIDAY_NUMBNER);
        MoveToEnd(holidays, holiday, [](const HOLIDAY& h) { return h.HOLIDAY_NUMBNER; });
    }
    void ClearOperDevices() override { calls << "ClearOperDevices()"; }
    void StartUploadTimeGroups() override { calls << "StartUploadTimeGroups()"; }
    void StartUploadHolidays() override { calls << "StartUploadHolidays()"; }
    void SetAttendanceParameter(ATTENDANCE_PARAMETER parameter) override
    {
        calls << "SetAttendanceParameter()";
        attendanceRules = parameter;
    }

    template <typename Entry, typename Number>
    static void MoveToEnd(std::vector<Entry>& entries, const Entry& entry, Number number)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (number(*it) == number(entry)) {
                entries.erase(it);
                break;
            }
        }
        entries.push_back(entry);
    }

    // --- Multi-card groups -------------------------------------------------------

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // --- Roles and one person's rights -------------------------------------------
};
