#pragma once

// The main window as the dialogs see it, recording what they ask of it, so a
// dialog's logic is tested without the whole window. Each family of dialogs
// keeps its calls in its own block, as in MainWindowServices.

#include "MainWindowServices.h"

#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QList>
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

    // --- Person dialog and saving a person ---------------------------------------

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
    void StartDownloadStaff(QString strPersonID) override { calls << "StartDownloadStaff(" + strPersonID + ")"; }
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
