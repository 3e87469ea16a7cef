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
class MainWindowServices
{
public:
    virtual ~MainWindowServices() = default;

    // --- Controller registration: LAN search, manual adding, areas -------------

    // --- Controller settings: network, door parameters, open modes -------------

    // --- Person dialog and saving a person ---------------------------------------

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
    // Writes one person's card and rights to the target controllers (task type 7).
    virtual void StartDownloadStaff(QString strPersonID) = 0;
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
