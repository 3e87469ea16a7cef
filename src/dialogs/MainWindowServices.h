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
#include "PersonRecords.h"

#include <QDateTime>
#include <QString>

#include <vector>

class QWidget;

class MainWindowServices
{
public:
    virtual ~MainWindowServices() = default;

    // --- Controller registration: LAN search, manual adding, areas -------------

    // --- Controller settings: network, door parameters, open modes -------------

    // --- Person dialog and saving a person ---------------------------------------

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // The cached person with the id, else the name, else the card number; null
    // when none matches or all three are empty.
    virtual STAFF* FindStaff(QString strID, QString strName, QString strCardNo) = 0;
    // Replaces the cached person strOldID (empty: the person's own id) with
    // staff; false (the operator told why) for a card or super password another
    // person holds. The caller stores the person.
    virtual bool ModifyStaffRecord(STAFF staff, QString strOldID) = 0;
    // Adds a person to the cache and the person list, checking repeats
    // (bStore); nReportMode: 0 refusals at once, 1 to 3 collected over a batch
    // (first, middle, last). False when refused. The caller stores the person.
    virtual bool AddStaffRecord(STAFF staff, bool bStore, bool bRefresh, int nReportMode,
                                QWidget* pParent = nullptr) = 0;
    // Writes the person's card and rights to the controllers.
    virtual void StartDownloadStaff(QString strPersonID) = 0;
    // Applies validity, status and department (empty: kept) to the persons
    // ticked on the person page, stores and downloads them and empties the
    // selection.
    virtual void BatchModifyStaff(QDateTime start, QDateTime end, bool bAccess, bool bAttendance,
                                  QString strDepartment) = 0;
    // Empties the selection of the person page.
    virtual void ClearOperIDs() = 0;
    // The department dialog: the operator edits the tree and may pick a
    // department (strDepartment in and out).
    virtual void ShowDepartmentManagerDlg(QString& strDepartment) = 0;
    // The departments, in the department dialog's order; false when unknown.
    virtual bool DepartmentDlgList(std::vector<DEPARTMENT>* pList) const = 0;
    // The cached controllers with their doors. Always 1.
    virtual int GetDeviceList(std::vector<DEVICE>** ppDevices) = 0;

    // --- Time groups, holidays and the attendance rules -------------------------

    // --- Multi-card groups -------------------------------------------------------

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // --- Roles and one person's rights -------------------------------------------
};
