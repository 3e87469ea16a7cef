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
#include "ScheduleRecords.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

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
    // Why a change of the controller's connection (address, port, user,
    // password) cannot be made now; empty when it can, or when the record
    // changes none of them. Asked before anything is stored or sent.
    virtual QString ConnectionEditRefusal(const DEVICE& device) const = 0;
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

    // A copy of the cached controller of that number; a default record when none.
    virtual DEVICE GetDeviceByID(int nDeviceId) const = 0;
    // The cached controller of that number (decimal text); null when none.
    virtual DEVICE* FindDeviceByID(QString strDeviceId) = 0;
    // A dialog changed the cached controller nDeviceId in place, after the
    // database took the change: the controller manager's copy follows (the
    // door-configuration task writes the doors from it).
    virtual void CachedDeviceChanged(int nDeviceId) = 0;
    // The controller nDeviceId read again from the database: the cache, the
    // manager's copy and the device list take it as stored, or let go of it
    // when another client deleted it; nothing is sent to the controller. A
    // dialog opens from it and takes it after a store or a refusal. False
    // when the read failed (the cache is left as it was).
    virtual bool ReloadDeviceRecord(int nDeviceId) = 0;
    // Hands a found controller whose network was changed back to the search.
    virtual void ModifySearchedDevice(DEVICE device, QString strDeviceOldIP) = 0;
    // Numbers, stores and registers a controller the search found; true on success.
    virtual bool AddSearchedDevices(DEVICE device) = 0;
    // Opens the network dialog on a controller the search found.
    virtual void ShowSearchedDevNetConfig(QString strIP, QString strMask, QString strGateway, QString strPwd,
                                          QString strSearchKey) = 0;
    // Shows a door opened (action 1) or closed (other actions) on the monitoring page.
    virtual void ShowDoorControlResult(int nDeviceId, int nDoor, QString strIP, QString strDoorName,
                                       int nResult) = 0;

    // --- Person dialog and saving a person ---------------------------------------

    // The person cache: adds a new person (refusals reported as nReportMode
    // says, in a box over pParent) or replaces the cached person strOldID;
    // false when refused, the refusal already shown.
    virtual bool AddStaffRecord(STAFF staff, bool bStore, bool bRefresh, int nReportMode,
                                QWidget* pParent = nullptr) = 0;
    virtual bool ModifyStaffRecord(STAFF staff, QString strOldID) = 0;
    // What the cache would refuse of a new person (bNew) or of the cached
    // person strOldID changed into staff, as the two calls above report it;
    // empty when it would take it. Nothing is changed or shown, so a caller
    // checks before it stores and caches only what the database took.
    virtual QString StaffRecordRefusal(const STAFF& staff, bool bNew, const QString& strOldID) const = 0;
    // The cached person of that id (else name, else holding that card in its
    // list, in any of the card's forms), or null.
    virtual STAFF* FindStaff(QString strID, QString strName, QString strCardNo) = 0;
    // An error box over the main window.
    virtual void OnAlert(QString strMsg) = 0;
    // Queues the download of the person's card and rights to the controllers.
    virtual void StartDownloadStaff(QString strPersonID) = 0;
    // The department dialog: the operator edits the tree and picks a department
    // (strDepartment in and out).
    virtual void ShowDepartmentManagerDlg(QString& strDepartment) = 0;
    // The departments the department dialog keeps, in its order.
    virtual bool DepartmentDlgList(std::vector<DEPARTMENT>* pList) const = 0;
    // The cached controllers.
    virtual int GetDeviceList(std::vector<DEVICE>** ppDevices) = 0;
    // Opens the person dialog for a new person.
    virtual void OnAddManualStaff() = 0;

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // Applies validity, status and department (empty: kept) to the persons
    // ticked on the person page, each stored on its own, and downloads those
    // stored. The persons the database refused stay ticked (the others leave
    // the selection); each is returned as "name(id): reason", nothing shown.
    virtual QStringList BatchModifyStaff(QDateTime start, QDateTime end, bool bAccess, bool bAttendance,
                                         QString strDepartment) = 0;
    // Empties the selection of the person page.
    virtual void ClearOperIDs() = 0;
    // Counts the changes of the person cache: a dialog that stores persons
    // over many turns of the event loop compares it to learn whether the
    // cache changed meanwhile (a reload of the customer sync, an import's or
    // a drawing's end, an edit).
    virtual quint64 StaffCacheGeneration() const = 0;
    // The person cache and its list read again from the database, on a
    // thread; what the database holds then is what the cache holds.
    virtual void ReloadStaffCache() = 0;

    // --- Time groups, holidays and the attendance rules -------------------------

    // The schedule caches and lists of the main page: a saved time group or
    // holiday is appended (bAdd) or replaces the cached entry of its number, and
    // its list row is sent either way. A new entry whose number the cache still
    // holds (its slot was freed by another client and given again) replaces it.
    virtual void AddTimeGroupRecord(TIME_GROUP group, bool bAdd) = 0;
    virtual void ModifyTimeGroupRecord(TIME_GROUP group) = 0;
    // The cached group of that number; null for none or a number below 1.
    virtual TIME_GROUP* FindTimeGroup(int nGroupNo) = 0;
    virtual void AddHolidayRecord(HOLIDAY holiday, bool bAdd) = 0;
    virtual void ModifyHolidayRecord(HOLIDAY holiday) = 0;
    // The cached entry of that number read again from the database, once an
    // editor found its slot changed by another client: replaced (or added),
    // or dropped when the slot is free, its list row with it. A read that
    // fails leaves the cache as it is.
    virtual void ReloadTimeGroupRecord(int nGroupNo) = 0;
    virtual void ReloadHolidayRecord(int nHolidayNo) = 0;
    // The next controller task goes to every controller with all its doors.
    virtual void ClearOperDevices() = 0;
    // Queue the writing of the changed time groups or holidays to the
    // controllers the target filter selects.
    virtual void StartUploadTimeGroups() = 0;
    virtual void StartUploadHolidays() = 0;
    // Replaces the attendance rules the attendance computation uses.
    virtual void SetAttendanceParameter(ATTENDANCE_PARAMETER parameter) = 0;

    // --- Multi-card groups -------------------------------------------------------

    // The cached groups and their list rows: an add of a door that has a group
    // already is refused (false). The dialogs store a group before they hand it
    // over, and look a door's group up before they store one.
    virtual bool AddMuchCardOpenDoorRecord(COMBOCARD_GROUP group, bool bAdd) = 0;
    virtual COMBOCARD_GROUP* FindMuchCardOpenDoor(QString strGroupID) = 0;
    virtual void ModifyMuchCardOpenDoorRecord(COMBOCARD_GROUP group) = 0;
    virtual void SetMuchCardOpenDoorStatus(QString strGroupID, bool bEnable) = 0;
    // The cached group read again from the database, after a store or a
    // refusal of another operator's change: replaced (or added), or dropped
    // when no group has the id now, its list row with it. A read that fails
    // leaves the cache as it is.
    virtual void ReloadMuchCardOpenDoorRecord(QString strGroupID) = 0;
    // Writes the stored groups to the controllers of the target.
    virtual void StartUploadMuchCardOpenDoor() = 0;
    // The target of the next controller task: these controllers with these
    // doors; one controller with the door digits.
    virtual void SetOperDevices(const QMap<int, QString>& mapDoors) = 0;
    virtual void AddOperDevice(QString strDeviceId, QString strDoors) = 0;

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // Tells the main page that a dialog of it has been shown.
    virtual void OnSeOperShow() = 0;
    // Writes the pending right changes to the target controllers.
    virtual void StartDownloadRights() = 0;
    // How a download a dialog goes on from ended: every controller took it
    // and it was committed; a controller or the commit failed (what did not
    // go stays pending); or the operator pressed Cancel on the hint meanwhile
    // (the download itself ran to its end and went well).
    enum class DownloadOutcome
    {
        Written,
        Failed,
        Cancelled,
    };
    // The same as an operation of the window's: the download waits for the
    // controller operation that runs, and done then gets this download's own
    // outcome, on this thread, from the event loop. After a stop signal done
    // is not called: the program is going.
    virtual void StartDownloadRights(std::function<void(DownloadOutcome)> done) = 0;
    // The same for rows a batch stored with their download prepared: the
    // download's job reads them as prepared, and writes the target controllers
    // among controllersInService (in service when they were prepared) only.
    virtual void StartDownloadPreparedRights(QList<int> controllers, QSet<int> controllersInService) = 0;
    // Edits that reach no controller: the pending rows are committed off the
    // window's thread, and the right list is read again once that has ended; a
    // failure is told once.
    virtual void CommitPendingRights() = 0;
    // The doors of an area and the persons of departments, handed to the right
    // dialog of the mode (doors: 1 copy, 2 batch; persons: 0 copy, 1 and 2 batch).
    virtual void ListDoorsForRightDlg(QString strAreaName, int nMode) = 0;
    virtual void ListStaffForRightDlg(QString strDepartments, int nMode) = 0;
    // Cached records: a door by controller and door number, a person by id, else
    // name, else card; null when none.
    virtual DEVICE_DOOR* FindDoorByDevAndNo(QString strDeviceID, QString strDoorNo) = 0;
    // The cached roles with their doors. Always 1.
    virtual int GetRoleList(std::vector<ACCESS_ROLE>** ppRoles) = 0;
    // The right list of the main page read again.
    virtual void RefreshRightPage() = 0;

    // --- Roles and one person's rights -------------------------------------------

    // The role lists of the cached doors read again. 1, or 0 when they could not be read.
    virtual int RefreshDoorRoleIDs() = 0;
    // One person's rights (one per controller) split into the doors of the
    // enabled controllers it holds and those it does not. Always 1.
    virtual int SplitRightDoors(const std::vector<ACCESSRIGHT>& vecRights, std::vector<DEVICE_DOOR>* pSelected,
                                std::vector<DEVICE_DOOR>* pUnselected) = 0;
};
