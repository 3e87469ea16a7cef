#pragma once

// The main window of the client. One class, spread over one source file per
// concern; each concern adds its block of declarations below. The window shows
// the main page (Index.html), publishes a bridge with its page-facing operations
// to it (OrvoClientBridge), answers by calling page functions and emitting list
// rows, and keeps the lists the page shows as caches of the database.

#include "AccountRecords.h"
#include "DeviceMetaTypes.h"
#include "DeviceRecords.h"
#include "DeviceTask.h"
#include "DoorQuestions.h"
#include "MainWindowServices.h"
#include "OperationChain.h"
#include "PersonRecords.h"
#include "ScheduleRecords.h"
#include "TitleBarDrag.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariantList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace controllerlib {
struct SearchedDevice;
}
struct CardSyncRun;
class BackgroundJob;
class DrawnCardStore;
class ClientProcess;
class CSystemHint;
class CStartLoading;
class DeviceOperManager;
class ExportTextFile;
class ImportFile;
class FileExportJob;
class OrvoClientBridge;
class PageHost;
class Prompts;
class QLockdlg;
class QLoginWidget;
class QProcess;
class QTimer;
class RightDoorLookup;
class RightFileExport;
class ScriptQueue;

// Dialogs of the device, person and right screens; each arrives with its screen.
class CAddRightNew;
class CAddStaffRight;
class CAttendanceParameter;
class CAutoAddDev;
class CAutoAddStaff;
class CBatchModifyStaff;
class CComboCard;
class CCopyRight;
class CDepartmentManager;
class CDevDoorParameter;
class CDevNetConfig;
class CDevOpenMode;
class CHoliday;
class CManualAdd;
class CManualAddStaff;
class COrvoTimeGroup;
class CReadCardConfig;
class CRoleManage;
class CStaffCardLoss;
class CUpdateComboCards;
class EventRecorder;
class RightSyncWriter;
class SoundPlayer;

// What the main window is built with besides its parent. main takes the
// defaults; tests hand in pages that show nothing, prompts that answer at once,
// their own arguments and a process control that records.
struct OrvoClientSetup
{
    // Makes the host of each page the window shows (the main page and the shell
    // dialogs); null: web pages.
    std::function<PageHost*()> makePageHost;
    Prompts* pPrompts = nullptr;           // null: the message box
    ClientProcess* pProcess = nullptr;     // null: this process
    SoundPlayer* pAlarmSound = nullptr;    // null: the sound device
    std::optional<QStringList> arguments;  // unset: the program's arguments
};

class OrvoClient : public QMainWindow, public MainWindowServices
{
    Q_OBJECT

public:
    // Rows per page until the page has measured its lists.
    static constexpr int kDefaultRowsPerPage = 20;
    // The list type of the device list on the page.
    static constexpr int kDeviceListType = 5;

    explicit OrvoClient(QWidget* pParent = nullptr, Qt::WindowFlags flags = {}, const OrvoClientSetup& setup = {});
    ~OrvoClient() override;

    // A stop signal (SIGTERM, SIGINT) ends the program as a confirmed close of
    // the window does (window_chrome.cpp).
    void CloseOnStopSignal();

    // --- Page bridge and window chrome (window_chrome.cpp) -------------------

    void OnCallScript();
    void callBack(QString a, QString szText);
    void OnTitleLBDown(QString x, QString y);
    void OnTitleLBUp(QString x, QString y);
    void OnTitleLBMove(QString x, QString y);
    void OnBtnClickClose();
    void OnBtnClickMax();
    void OnBtnClickMin();
    void StartComplexFilter(int dwStartIp, int dwEndIp, int nState, QString strLocation, QString strGroup,
                            QString strName, QString strType);
    void SetDisplaylargeguilddlg(QString strValue);
    void OnSetOnePageCounts(int nOnePageCount, int nType);
    void PowerOff();
    bool PowerOn();
    void OnAlert(QString strMsg) override;
    void OnConfirm(QString strMsg);
    void OnOK(QString strMsg);
    void OnBtnClickOpenExtendUrl(QString strUrl);
    void OnSeOperShow() override;
    // Openers of the dialogs (dlg_*.cpp).
    void OnAddManual(QString strNum) override;
    void OnAddManualStaff() override;
    void OnAddAutoStaff();
    void OnBtnClickCheckOutCard();
    void OnBtnClickReadCardConfig();
    void OpenDevOpenModeDlg(const DEVICE& device, QString strDoor);
    void OpenDevDoorParameterDlg(const DEVICE& device, QString strDoor);
    void OpenDevNetConfigDlg(const DEVICE& device, bool bInDataBase);
    // The search dialog takes back a found controller whose network the
    // network dialog changed (dlg_devset.cpp).
    void ModifySearchedDevice(DEVICE device, QString strDeviceOldIP) override;

    // The list rows the page listens to, by the name of the row signal.
    void EmitPageRow(const QString& strSignal, const QVariantList& row);

    // --- Script queue (script_queue.cpp) -------------------------------------

    // Calls a page function at once (an empty name calls nothing).
    void ExcuteScript(const QString& strFunction, const QVariantList& args = {});
    // Queues a page call at the tail; a blank name is not queued.
    void AppendExcuteScriptToBuff(const QString& strFunction, const QVariantList& args = {});

    // --- Start-up after the page has loaded (startup.cpp) --------------------

    // How the command line decides the login: the login page, the automatic
    // start ("verko" "autostart"), or no start at all (other arguments).
    enum class LoginRoute { Page, Automatic, Abandon };
    static LoginRoute LoginRouteOf(const QStringList& arguments);

    // --- Operator: login, password, logout, screen lock (operator.cpp) -------

    void GetUserInfo();
    void ModifyPwd(QString strOldPwd, QString strNewPwd);
    void OnLogoutOrvo(int bShow);
    void ShowLockDlg(int bShow);
    void IsLockDlg(QString strPwd);

    // --- Device-operation state, registration and the progress hint
    //     (device_operations.cpp) ---------------------------------------------

    // Registers the cached controllers of the list with the controller manager
    // and aims the next tasks at them, each with its doors.
    void RegisterDevicesForLogin(const QList<int>& listDeviceId);
    // One controller of RegisterDevicesForLogin; the door map it adds to is
    // handed to the manager once all are in.
    void RegisterDeviceForLogin(DEVICE* pDevice, QMap<int, QString>* pDoors);

    // 0 when no controller operation runs and the progress hint was answered;
    // the operation's state (1 download, 2 upgrade, 3 rights drawn back) while
    // one runs; -1 while the hint of an operation waits for OK or Cancel. The
    // script queue and the status refresh hold back while it is not 0; no
    // operation waits on it (each step goes on from its own end).
    // *pbError: whether the running download reported an error so far.
    int IsDeviceOperating(bool* pbError = nullptr) const;
    // Drives the progress hint; done 0 starts an operation. Always true.
    bool ShowProcessHint(int nTotal, int nDone, QString strText, QString strTitle, QString strResult);

    // Right downloads to the controllers of the target set. A download waits
    // for the controller operation that runs to end first.
    void StartDownloadStaff(QString strPersonID) override;
    void StartDownloadStaffList(QList<QString> listPersonID);
    void StartDownloadRights() override;
    void StartDownloadRights(std::function<void(DownloadOutcome)> done) override;
    void StartDownloadPreparedRights(QList<int> controllers, QSet<int> controllersInService) override;
    void StartDownloadAllRights();
    void StartDownloadRightList();
    // Edits that reach no controller: the pending rows are committed as at
    // the end of a download that reached none (off this thread, then the
    // right page; a failure told once on the hint). Waits for a running
    // operation first.
    void CommitPendingRights() override;
    // Registers the cached controller again, with its doors as the target.
    void ReRegisterDevice(int nDeviceId);
    // Items "<device id><door digit>=" into device id -> door numbers in the
    // order of the text; base 16 with bHex.
    static void ParseDoorIdList(const QString& strText, QMap<int, QList<int>>* pMap, bool bHex);
    // The target of the next controller task: every controller with all doors;
    // the listed controllers and doors; one controller only.
    void ClearOperDevices() override;
    void SetOperDevices(const QMap<int, QString>& mapDoors) override;
    void AddOperDevice(QString strDeviceId, QString strDoors) override;

    // --- Device register (device_register.cpp) -------------------------------

    bool AddManualDevice(bool bClearCards, DEVICE device, bool bAdd, bool bLogin) override;
    bool AddSearchedDevices(DEVICE device) override;
    void ModifyDevice(bool bClearCards, DEVICE device) override;
    QString ConnectionEditRefusal(const DEVICE& device) const override;
    bool CheckDevIsOK(DEVICE Device, bool bModify) override;
    bool CheckDevIPRepeat(int nDeviceId, QString strIP, QString& strMessage, bool bShow) override;
    int GetNextDeviceID() const override;
    DEVICE GetDeviceByID(int nDeviceId) const override;
    DEVICE* FindDeviceByID(QString strDeviceId) override;
    void CachedDeviceChanged(int nDeviceId) override;
    bool ReloadDeviceRecord(int nDeviceId) override;
    DEVICE_DOOR* FindDoorByName(QString strDoorName);
    // rights.cpp: the door items of a person's door rights ("time group:door"
    // joined by ","); bForFile escapes the names as a right file holds them
    // (RightFileText.h) and names the controller of a door whose name
    // several controllers share ("door@controller"). A caller that makes the
    // items of many persons hands in one lookup of the cached controllers.
    QString RightDoorItems(const QString& strRightDoorID, bool bForFile,
                           const RightDoorLookup* pLookup = nullptr) const;
    // import_rights.cpp: the doors a right file's door name stands for.
    std::vector<const DEVICE_DOOR*> DoorsNamed(const QString& strName, int nDeviceId) const;
    static std::vector<const DEVICE_DOOR*> DoorsNamed(const std::vector<DEVICE>& devices, const QString& strName,
                                                      int nDeviceId);
    // The doors named exactly strName (no "@controller" read), on controller
    // nDeviceId only when it is not 0.
    static std::vector<const DEVICE_DOOR*> DoorsNamedExactly(const std::vector<DEVICE>& devices,
                                                             const QString& strName, int nDeviceId);
    // The doors of the controller's door type, named from the list where it
    // gives a name, else by default.
    static void BuildDoors(DEVICE* pDevice, const QStringList& names);
    void ShowSearchedDevNetConfig(QString strIP, QString strMask, QString strGateway, QString strPwd,
                                  QString strSearchKey) override;
    // The network dialog on a found controller's search record.
    void ShowFoundDevNetConfig(const controllerlib::SearchedDevice& record);

    // --- Device page and door icons (device_page.cpp) ------------------------

    // The icon of a door (1 to 6) by its state word.
    static int DoorIconState(int nDoorState);

    // --- Download progress (download_progress.cpp) ---------------------------

    int GetDeviceIdByIP(QString strIP) const;
    QString GetDoorCodesByIP(QString strIP) const;
    QString GetDoorNameByIP(QString strIP, int nDoor) const;

    // --- Door information (door_information.cpp) -----------------------------

    void StoreDeviceInfo(QString strIP, QString strInfo);
    void ShowDoorControlResult(int nDeviceId, int nDoor, QString strIP, QString strDoorName, int nResult) override;

    // --- Live events (live_events.cpp) ---------------------------------------

    // The text of an opening's result code and of an open method.
    static void GetOpenResultText(int nResult, QString& strText);
    static QString GetOpenMethodText(int nOpenType);
    // The person of a card (letter case aside), the first in cache order; null
    // when none. Call StaffCacheChanged after every change of m_vecStaff, or
    // StaffEditedInPlace after a cached person changed in place with its card
    // kept: a read of the persons taken meanwhile is not applied.
    const STAFF* FindStaffByCard(const QString& strCardNo);
    void StaffCacheChanged();
    void StaffEditedInPlace() { ++m_nStaffCacheGeneration; }
    quint64 StaffCacheGeneration() const override { return m_nStaffCacheGeneration; }
    // person_reload.cpp: the person cache read again on a job and swapped in,
    // the person list redrawn.
    void ReloadStaffCache() override;

    // --- Page operations of the device, person and record screens ----------------

    void OnAddAuto();
    void OnDeleteDev(QString strIP);
    void OnModifyDev(QString strIP);
    void OnModifyStaff(QString strPersonID);
    void OnDeleteStaff(QString strPersonID, bool bStartDown);
    void OnRightStaff(QString strPersonID);
    void OnLossCardStaff(QString strPersonID);
    void OnModifyStaffStatus(QString strPersonID, int nStatus);
    void OnAddRight();
    void OnCopyRight();
    void OnClickModifyStaffRight(QString strPersonID);
    void OnDeleteRightStaff(QString strPersonID, bool bStartDown);
    void OnImportRight();
    void OnImportStaff();
    void OnImportDevice();
    // The area of a backslash path in the list, its missing levels created
    // first (in the database and the list); null when none (import_devices.cpp).
    AREA* GetArea(QString strAreaName, std::vector<AREA>& vecAreaInfo);
    bool AddArea(QString strAllAreaName, std::vector<AREA>& vecAreaInfo);
    void OperationSelDevID(QString strDevIdId, int btnClick, bool bMonitor);
    void GetControlAndDoorInfo(QString strDoorId);
    void RefreshLoginDev(QString strDevIdId);
    void GetAllDoorAndDepartment();
    void GetAllDoor();
    void GetAllArea() override;
    void GetAllDepartment();
    void GetDoorInfo(QString strDevIdDoorID);
    void CheckHaveDevice();
    void GetStaffByCardNo(QString strCardNo);
    void OnClickModifyIp(QString strid);
    void OnAddTimeGroup();
    void OnModifyTimeGroup(int nTimeGroupNo);
    void OnDeleteTimeGroup(int nTimeGroupNo, bool bDown);
    void OnAddHoliday();
    void OnModifyHoliday(int nHolidayNo);
    void OnDeleteHoliday(int nHolidayNo, bool bDown);
    void OnAddMuchCardOpenDoor();
    void OnModifyMuchCardOpenDoor(QString strMuchCardOpenDoorNo);
    void OnDeleteMuchCardOpenDoor(QString strMuchCardOpenDoorNo, bool bDown);
    void OnModifyMuchCardOpenDoorStatus(QString strGroupID, int nStatus);
    void GetUnQianhuiDev(bool bQianhui);
    void GetUnQianhuiDoors(QString strDevID);
    void GetUnLockDoors(QString strDevID);
    void UploadRepeatenterCfg(QString strDevID, QString repeatEnterIn, QString repeatEnterOut, int bUpdateIcon);
    void UseRepeatEnterCfg(int bUse, QString strIP, QString strInfo);
    void DeleteRepeatenter(QString strAllDevID);
    void SetOperDeviceCount(int nOperatorCount, int nOperatorType);
    void UploadDoorLockCfg(QString strDevID, QString strLockDoorID1, QString strLockDoorID2, int nUse,
                           int bUpdateIcon);
    void DeleteDoorlock(QString strAllDevID);
    void GetPageRecords(int nType, int nCountOnePage, int nPageIdx);
    void ListDoorIcon(QString strAreaID, QString strAreaname, int nOperationtype) override;
    void IsWorkDevice(QString strDeviceID, int bWork);
    void OnSearchDevByIdOrIP(QString strSearch, QString strID, QString strIP, QString strAreaID);
    void OnSearchStaffByIdOrName(QString strSearch, QString strID, QString strName, QString strDepartmentID,
                                 QString strSearchEndDate);
    void OnSearchRightByIdOrName(QString strSearch, QString strID, QString strName, QString strDepartmentID,
                                 QString strSearchDoorID, QString strSearchEndDate, QString strSearchRoleID);
    void OnBtnClickUpdatePerson();
    void OnBtnClickRoleManager();
    void OnBtnClickDrawRight();
    void QueryAttendanceRecord(QString strName, QString strDepartmentName, QString starttime, QString endtime,
                               QString strPersonID);
    void OnBtnClickAttGeneralInfo();
    void ExcuteAttendanceRecord(QString strName, QString strDepartmentName, QString starttime, QString endtime,
                                QString strPersonID);
    void QueryOpenDoorRecord(int nCoutPerPage, int nQueryTimeIdx, int nStartIdx);
    void StartQueryOpenDoorRecord(int nItemCountPerPage, QString strCardNO, QString strName,
                                  QString strDepartmentid, QString strDeviceID, QString strDoorid,
                                  QString starttime, QString endtime, QString strPersonID);
    void QueryAlarmRecord(int nCoutPerPage, int nQueryTimeIdx, int nStartIdx);
    void StartQueryAlarmRecord(int nItemCountPerPage, QString strDeviceID, QString strDoorid,
                               QString strAlarmType, QString strSolvestate, QString starttime, QString endtime);
    void QueryAttendanceStRecord(QString strName, QString strDepartmentName, QString starttime, QString endtime,
                                 QString strPersonID);
    void AddOpenDoorLogToList(int nlogPageIdx, int nCountPerPage);
    void AddAlarmRecordLogToList(int nAlarmPageIdx, int nCountPerPage);
    void LogManageFirstBtn(int nType, int nCountPerPage, int nItemCount);
    void LogManageUpBtn(int nType, int nCountPerPage, int nCurPageIdx, int nPageCount);
    void LogManageDownBtn(int nType, int nCountPerPage, int nCurPageIdx, int nPageCount);
    void LogManageLastBtn(int nType, int nCountPerPage, int nPageCount);
    void LogManageEditPageIdx(int nType, int nCountPerPage, int nCurPageIdx, int nPageCount);
    void ExportOpenDoorRecord(int nCoutPerPage, int nRecordTotalCount);
    void ExportAlarmRecord(int nCoutPerPage, int nRecordTotalCount);
    void GetAllRoles();
    void StaffRightGetAllDoor();

    // Start-up steps that fill the page's lists.
    void RefreshDevicePage();
    void RefreshStaffPage();
    void RefreshRightPage() override;
    void LoadTimeGroupList();
    void LoadHolidayList();
    void RefreshMuchCardOpenDoorPage();

    // --- Persons (persons.cpp) -----------------------------------------------

    // How AddStaffRecord reports a refusal: at once in a box, or collected over
    // a batch of persons (the first empties the collection, the last shows it).
    enum StaffReportMode { ReportAtOnce = 0, ReportFirstOfBatch = 1, ReportInBatch = 2, ReportLastOfBatch = 3 };
    // Adds a person to the cache and the person list (bStore), or only sends its
    // row while a page is filled; false when the person is refused.
    bool AddStaffRecord(STAFF staff, bool bStore, bool bRefresh, int nReportMode,
                        QWidget* pParent = nullptr) override;
    // Replaces the cached person strOldID (stored by the caller) with staff.
    bool ModifyStaffRecord(STAFF staff, QString strOldID) override;
    QString StaffRecordRefusal(const STAFF& staff, bool bNew, const QString& strOldID) const override;
    STAFF* FindStaff(QString strID, QString strName, QString strCardNo) override;
    void RebuildStaffShowList();
    // The department dialog: picks a department (strDepartment in and out).
    void ShowDepartmentManagerDlg(QString& strDepartment) override;
    // Made at its first use (dlg_areas.cpp).
    CDepartmentManager* GetDepartmentManagerDlg();
    // The department choices of the person dialog's page.
    void ClearStaffDlgDepartments() override;
    void AddStaffDlgDepartment(QString strName) override;
    void FillStaffDlgDeptTree(const std::vector<TREE_NODE_PATH>& vecTree) override;

    // --- Rights (rights.cpp, right_dialog_feeds.cpp) --------------------------

    void AddStaffRightRow(STAFF staff, QString strDoorNames, bool bCount);
    void ChangeStaffRightRow(STAFF staff, QString strDoorNames, QString strOldID);
    // The door names with their time groups of a person's door-right text, and
    // the text of its role right. Always 1.
    int GetAccessRightDoorNames(QString strRightDoorID, QString& strDoorNames, QString strRoleID,
                                QString strRoleTimeID, QString& strRoleRightInfo);
    // The persons whose role opens the doors named (by a part of the name, else by
    // door id); returns their number.
    int GetAccessRightPersonIDS(QString strDoorName, QString strDeviceDoorID, QList<QString>* listPersons);
    int GetRoleCode(QString strRoleName);
    ACCESS_ROLE* GetRole(QString strRoleName);
    int GetRoleList(std::vector<ACCESS_ROLE>** ppRoles) override;
    int GetDeviceList(std::vector<DEVICE>** ppDevices) override;
    // The role lists of the cached doors read again; 0 when they could not be read.
    int RefreshDoorRoleIDs() override;
    // Feeds of the batch right (mode 2) and copy-right (mode 1) dialogs' lists.
    void ListDoorsForRightDlg(QString strAreaName, int nMode) override;
    // Mode 0: the copy-right dialog; 1 and 2: the batch right dialog.
    void ListStaffForRightDlg(QString strDepartments, int nMode) override;
    // One person's rights (one per controller) as the doors of the enabled
    // controllers it may and may not open. Always 1.
    int SplitRightDoors(const std::vector<ACCESSRIGHT>& vecRights, std::vector<DEVICE_DOOR>* pSelected,
                        std::vector<DEVICE_DOOR>* pUnselected) override;

    // --- Door and alarm records (records.cpp) ---------------------------------

    // The place of a record: its area (single backslashes) and door.
    static QString RecordPlace(const QString& strArea, const QString& strDoorName);

    // --- Attendance (attendance.cpp) ------------------------------------------

    void SetAttendanceParameter(ATTENDANCE_PARAMETER parameter) override;
    static void CalculateTimeStrByMinutes(int nMinutes, QString& strTime);

    // --- Exports (exports.cpp) -----------------------------------------------

    // The batch operations' exports: the right, person and controller lists
    // (every row with bAll, else the operator chooses every row or the selected
    // ones) and the attendance days and statistics of the last query. Each
    // empties the selected-id list. The door-record and alarm exports are the
    // page slots ExportOpenDoorRecord and ExportAlarmRecord.
    void ExportRights(bool bAll);
    void ExportPersons(bool bAll);
    void ExportControllers(bool bAll);
    void ExportAttendanceRecords();
    void ExportAttendanceStatistics();

    // --- Batch person edit, department and area changes (propagation.cpp) ----

    QStringList BatchModifyStaff(QDateTime start, QDateTime end, bool bAccess, bool bAttendance,
                                 QString strDepartment) override;
    void ClearOperIDs() override;
    // The ticked ids an operation acts on, taken at its start: the page may
    // tick and send the rows of its next operation while this one waits.
    QList<QString> TakeOperIds();
    void RemoveStaffDepartment(QString strDeptID, QString strFullName) override;
    void RenameStaffDepartment(QString strDeptID, QString strNewFullName, QString strDeptID2,
                               QString strOldFullName) override;
    void RemoveDeviceArea(QString strAreaID, QString strFullName) override;
    void RenameDeviceArea(QString strAreaID, QString strNewFullName, QString strAreaID2,
                          QString strOldFullName) override;
    void ReloadListPage(int nType) override;

    // --- Batch operations on the ticked rows (batch_operations.cpp) ------------

    // The page reports each ticked row, then starts one operation on them all.
    void OnSetOperID(QString strID);
    void OnStartOper(int nOperType);

    // --- The customer-database exchange (external_sync.cpp) --------------------

    // Persons without a card take theirs from the customer's database.
    void OnBtnClickSync();

    // --- Time groups and holidays (schedules.cpp) ------------------------------

    void AddTimeGroupRecord(TIME_GROUP group, bool bAdd) override;
    void ModifyTimeGroupRecord(TIME_GROUP group) override;
    void AddHolidayRecord(HOLIDAY holiday, bool bAdd) override;
    void ModifyHolidayRecord(HOLIDAY holiday) override;
    void ReloadTimeGroupRecord(int nGroupNo) override;
    void ReloadHolidayRecord(int nHolidayNo) override;
    void LoadTimeGroupChoices();
    // The time group or holiday this window lists in nSlot freed, cache and
    // list row with it; false when it is not listed, or *pWhy says why it
    // was not freed (another operator changed the slot since it was read: the
    // row is read again).
    bool FreeListedSchedule(bool bHoliday, int nSlot, QString* pWhy);
    TIME_GROUP* FindTimeGroup(int nGroupNo) override;
    int GetTimeGroupNoByName(QString strName);
    void StartUploadTimeGroups() override;
    void StartUploadHolidays() override;

    // --- Multi-card groups (combo_cards.cpp) -----------------------------------

    bool AddMuchCardOpenDoorRecord(COMBOCARD_GROUP group, bool bAdd) override;
    void ModifyMuchCardOpenDoorRecord(COMBOCARD_GROUP group) override;
    void SetMuchCardOpenDoorStatus(QString strGroupID, bool bEnable) override;
    void StartUploadMuchCardOpenDoor() override;
    COMBOCARD_GROUP* FindMuchCardOpenDoor(QString strGroupID) override;
    void ReloadMuchCardOpenDoorRecord(QString strGroupID) override;
    DEVICE_DOOR* FindDoorByDevAndNo(QString strDeviceID, QString strDoorNo) override;
    void SetOperDoorList(const QList<QPair<int, int>>& listDoors);

    // Whether an import, an attendance build or export runs on its thread
    // (background_jobs.cpp); the window starts no second one meanwhile.
    bool IsJobRunning() const;
    // Whether the right list's read runs on its thread (right_list_refresh.cpp).
    bool IsRightRefreshRunning() const { return m_pRightRefresh != nullptr; }
    // Whether a starting query of record list nType (1 door records, 2 alarms)
    // runs on its thread (records.cpp).
    bool IsRecordQueryRunning(int nType) const;
    // Whether the person cache is being read again on its thread (person_reload.cpp).
    bool IsStaffReloadRunning() const { return m_pStaffReload != nullptr; }
    // A person's rights as that read finds them.
    struct StaffRights;
    // What that read hands back to the window's thread.
    struct RightListRead;
    // True, told once to the operator, while an import, attendance build or
    // attendance export runs: a second one is refused, never dropped silently.
    bool RefuseWhileJobRuns();
    // Whether the controller is being deleted or waits for its turn
    // (device_deletes.cpp); meanwhile it is neither deleted again nor changed.
    bool IsDeviceDeleting(int nDeviceId) const;

signals:
    // An import, attendance build or export is about to start on its thread; for
    // whoever watches the window's jobs (tests, benchmarks).
    void JobStartingSignal(BackgroundJob* pJob);
    // The person cache's read is about to start on its thread (1 of 1 once read).
    void StaffReloadStartingSignal(BackgroundJob* pJob);
    // The start-up's read of the caches is about to start on its thread.
    void CacheReadStartingSignal(BackgroundJob* pJob);

public slots:
    // Start-up after the first successful load of the main page (startup.cpp).
    void OnLoadFinished(bool ok);
    // Result of a background job of the customer-database exchange.
    void SqlHelperSendFinshedResult(int nFinType, int nFinResult, QString sFinError);
    // Results of the controllers, relayed by the controller manager
    // (download_progress.cpp, task_results.cpp, live_events.cpp, drawn_records.cpp).
    void DeviceProcessSlot(QString strIP, int nProgress, int nTotalSize, QString strErrorMsg);
    void OpereMessageSlot(QString strIP, DEVICE_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage,
                          DEVICE_OPER_TASK_TYPE task);
    void OpereLogMessageSlot(QString strIP, DeviceLogBatch strDevLogMessage);
    void OpereDoorRecordMessageSlot(QString strIP, DoorRecordBatch strDevDoorRecordMessage);
    void ORVOListenMessageSlot(QString strIP, ACCESS_CARDEVENT orvoMessage);
    // A controller's live events of one batch: each as ORVOListenMessageSlot,
    // and what they store handed to the recorder at once.
    void ORVOListenMessagesSlot(QString strIP, QList<ACCESS_CARDEVENT> events);
    // nStamp: the reading's stamp (DeviceOper::DoorReadingStamp; -1, taken
    // always); its door settings are left when a write of the door was
    // queued since.
    void OpereDoorcfgMessageSlot(QString strIP, CFG_ACCESS_EVENT_INFO strDoorCfgMessage, qint64 nStamp = -1);
    // A card record a controller's read brought, handed to the drawing's job
    // with the cached person of its card (rights_drawn_back.cpp).
    void QueueDrawnCard(QString strIP, ACCESSRIGHT orvoMessage);

protected:
    void timerEvent(QTimerEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private slots:
    // device_operations.cpp
    void ProcessCancel();
    void ProcessOK();
    // script_queue.cpp
    void OnProcessMsgTimerDo();
    void SetScriptTickInterval(int nMs);
    void AppendExcuteScriptToBuffFirst(const QString& strFunction, const QVariantList& args = {});
    // startup.cpp
    bool QueryOrvoClientProtectIsRunning();

private:
    // Tests of the window look at its queue, state and caches through it.
    friend class OrvoClientTestAccess;

    // device_register.cpp
    void RebuildDevShowList();
    // The controller with the code or address, first in cache order; null when
    // none. Call DeviceCacheChanged after every change of m_vecDevice.
    DEVICE* CachedDevice(int nDeviceId);
    DEVICE* CachedDeviceByIP(const QString& strIP);
    const DEVICE* CachedDeviceByIP(const QString& strIP) const;
    void DeviceCacheChanged();
    void RebuildDeviceIndex();
    QVariantList DeviceRow(const DEVICE& device) const;
    bool RefusedAsRepeat(const DEVICE& device, bool bCompareId);
    // The record takes the cached controller's place (at the end when none):
    // its doors keep the state the controller last reported and their
    // interlock, and with bKeepDoorSettings their anti-passback; a new
    // connection logs the cached one out (*pbRelogin). Returns its position.
    size_t ReplaceCachedDevice(DEVICE& device, bool bKeepDoorSettings, bool* pbRelogin);
    // A controller as stored, read again: the cache and the manager's copy
    // take it, and with bShow the device list and the door icons where they
    // show something else now; nothing is sent to the controller.
    bool ReadDeviceAgain(int nDeviceId, bool bShow);
    void TakeStoredDevice(DEVICE stored, bool bShow);
    void AddDoorConfigTask(const DEVICE& device, bool bFirst);
    void ShowDbError();

    // device_deletes.cpp: controllers deleted on a thread of their own, each in
    // its own transaction, in the order asked; after runs here once the last
    // of them ended (deleted, refused, or not reached after a refusal).
    struct DeviceDeleteRequest
    {
        QStringList ids;
        std::function<void()> after;
        bool bShowProgress = false;
    };
    void DeleteDevices(const QStringList& ids, std::function<void()> after, bool bShowProgress);
    void StartNextDeviceDeletes();
    // The window lets go of a controller the database no longer holds.
    void ForgetDeletedDevice(const QString& strId);
    // Says so and returns true when the controller is being deleted.
    bool RefusedWhileDeleting(int nDeviceId);

    // device_operations.cpp
    bool IsOperationRunning() const;
    // Says so once and returns true while a controller operation, a queued
    // or prepared download or a job runs.
    bool RefuseWhileOperationRuns();
    // The download step of an operation (OperationChain): a right download
    // (or a commit of edits) starts at once when no controller operation
    // runs, else it waits in a queue, with the target the caller set, and
    // starts when the running one has ended. done gets this download's own
    // outcome (true: a controller or the commit failed) once it and its
    // commit have ended; nothing else reads it.
    void RunRightOperation(std::function<void()> queueTask, std::function<void(bool bError)> done,
                           quint64 nHolder = 0);
    // A download asked for on its own: an operation of that one step.
    void StartRightOperation(std::function<void()> queueTask);
    void StartQueuedRightOperation();
    // A step that decides from the rights what a download of its own will
    // write (a delete: what to revoke) waits, in the same queue, until no
    // controller operation runs, and keeps the controllers to itself (state
    // kStateHeld) until its download starts (RunRightOperation with the
    // hold's number) or it lets them go: nothing that changes rights on a
    // controller's behalf (a drawing, a commit) runs in between. The
    // operation goes on at once when the controllers are idle, else from the
    // event loop. Returns the hold's number.
    static constexpr int kStateHeld = 4;
    quint64 HoldControllers(OperationChain::Operation& operation);
    // Lets go of the controllers, if that hold still keeps them.
    void ReleaseControllers(quint64 nHold);
    void BeginRightDownload(const std::function<void()>& queueTask, std::function<void(bool bError)> done);
    // The door digits of a door type: "0", "01", "0123"; empty for another type.
    static QString DoorDigitsOf(int nDeviceType);

    // download_progress.cpp: the confirmations and the commit of a right
    // download go to the right writer's thread; the download ends when its
    // commit has.
    RightSyncWriter* RightWriter();
    void StopRightWriter();
    void QueueRightConfirmation(const QStringList& parts);
    // The end of a right download's batch (or of edits that reach no
    // controller): the commit is asked for, the hint waits for its end.
    void EndRightDownload(int nTotalSize, int nProgress, bool bError, const QString& strErrorLine);
    void RightCommitProgress(int nDone, int nTotal);
    void RightCommitFinished(bool bOk, const QString& strError);
    void EndBatchHint(int nTotalSize, int nProgress, bool bError, const QString& strErrorLine,
                      const QString& strDbError);

    // schedules.cpp: the controllers' reports of written time groups and
    // holidays wait here until their batch has ended, then a job stores them
    // (ScheduleSyncStore) and the batch's hint ends with it. A report that
    // finds another job running waits for that job's end.
    void QueueScheduleWrite(bool bHoliday, const QStringList& parts);
    // A slot stored or freed anew is written again by every controller: a
    // report of the slot as it was, still waiting here, no longer counts.
    void ForgetQueuedScheduleWrites(bool bHoliday, int nSlot);
    // False when there is nothing to store or another job runs.
    bool StartScheduleStore();
    void FinishScheduleStore(BackgroundJob* pJob);

    // door_information.cpp
    bool FindPageDoor(const QString& strDoorId, const DEVICE** ppDevice, const DEVICE_DOOR** ppDoor);
    void ShowControlInfo(const DEVICE& device, const DEVICE_DOOR& door);

    // task_results.cpp
    void LoginResult(const QString& strIP, int nMsgType, const QString& strMessage);
    // Login results wait in turn and are taken a slice at a time once the
    // start-up has finished: a thousand controllers logging in at once never
    // hold the window for all of them.
    void HoldLoginResult(const QString& strIP, int nMsgType, const QString& strMessage);
    void TakeHeldLoginResults();
    // What else a controller reports comes after its login results: those
    // still waiting are taken first (a door state read at login must not
    // overwrite the listening started after it).
    void TakeHeldLoginResultsOf(const QString& strIP);
    void ListenResult(const QString& strIP, int nMsgType, int nTask);
    void DoorControlResult(const QString& strIP, int nMsgType);
    void WriteResult(const QString& strIP, int nMsgType, const QString& strMessage, int nTask);
    void RouteOrPairResult(const QString& strIP, int nMsgType, const QString& strMessage, int nTask);
    void QueueCheckLine(const QString& strPlace, const QString& strText, bool bFirst = false);
    void QueueTotalDoorIcon(const QString& strIP);

    // door_settings.cpp: the settings (by door code) a controller reported
    // or took from this window, when they differ from the cache: stored,
    // then cached and copied to the manager. A store refused puts the
    // controller's doors back to what is stored; the database's error is
    // returned ("" when taken or nothing differed). pChanged tells whether
    // anything was stored.
    QString TakeDoorSettings(int nDeviceId, const std::vector<DoorSetting>& reported, bool* pChanged = nullptr);
    // The controller writes the stored settings of these doors again.
    void PutDoorSettingsBack(int nDeviceId, const QString& strDoors);
    // Before a write of door configurations: settings another client stored
    // meanwhile become this window's too. False, with the error said, when
    // they could not be read.
    bool TakeStoredDoorSettings(const QList<int>& devices);
    // task_results.cpp: settings a controller reported, taken as above; a
    // refusal goes to the check list.
    void TakeReportedDoorSettings(const QString& strIP, int nDeviceId, const std::vector<DoorSetting>& reported);
    // The anti-passback mark of the editor: on when a door of the controller checks.
    void ShowRepeatEnterState(const DEVICE& device);
    // The doors' anti-passback after a route write of this first door text.
    static std::vector<DoorSetting> RouteDoorSettings(const DEVICE& device, const QString& strFirst);

    // script_queue.cpp: a line of the monitoring list from a live event. A swipe
    // line may be thinned when lines come faster than the list shows them; an
    // alert line (an alarm, an offline controller, a question to the operator)
    // never is.
    void AppendEventLine(const QVariantList& line, bool bAlert);
    // Sends every waiting line of the monitoring list in one call; false when
    // none waits.
    bool SendWaitingLines();

    // live_events.cpp
    void OpeningEvent(const QString& strIP, ACCESS_CARDEVENT ev);
    void DoorStateEvent(const QString& strIP, const ACCESS_CARDEVENT& ev);
    void AlarmEvent(const QString& strIP, ACCESS_CARDEVENT ev);
    void OfflineEvent(const QString& strIP, ACCESS_CARDEVENT ev);
    void DrawnRecordEvent(ACCESS_CARDEVENT ev);
    void DrawnLogEvent(const QString& strIP, ACCESS_CARDEVENT ev);
    bool FillPerson(ACCESS_CARDEVENT* pEvent, const STAFF** ppPerson = nullptr);
    static QString ReaderName(const DEVICE* pDevice, int nReader);
    // An opening on its way to the monitoring list and the door records; it
    // waits for the operator's answer when the controller left the door to him.
    struct OpeningOnHold
    {
        QString strIP;
        ACCESS_CARDEVENT ev;
        QString strMethodText;  // the line's text before the result
        int nBlacklist = 0;
        bool bWithoutCard = false;
        bool bAsked = false;
    };
    void AskToOpenDoor(OpeningOnHold opening, const QString& strPrompt);
    void FinishOpening(OpeningOnHold opening, int nAnswer);
    void PlayAlarm();
    void StoreDoorRecord(const ACCESS_CARDEVENT& ev);
    void StoreAlarm(const ACCESS_CARDEVENT& ev);
    void StartEventRecorder();
    void StopEventRecorder();

    // construction.cpp
    PageHost* MakePageHost() const;

    // dlg_areas.cpp: the manual adding, made at its first use.
    CManualAdd* ManualAddDlg();

    // startup.cpp: the login step; 1 logged in, anything else ends the start-up.
    int RunLogin();
    // The caches read and listed behind the loading page; false when a stop
    // ended it first (nothing of a read that was still running is taken).
    bool LoadCaches(CStartLoading* pLoading);
    // Runs the steps in turn, each again until it says it is done, in slices
    // with the event loop turning between them. The operator's input waits
    // until all are done, as it does for the caches. False when a stop ended
    // the loop first.
    static bool RunInSlices(const std::vector<std::function<bool()>>& steps);

    // device_manager.cpp: the controllers registered, then their logins
    // queued, a slice at a time (RunInSlices), for LoginAllControllers.
    void RegisterControllersInSlices();
    void QueueLoginsInSlices();
    // The page's texts (language pairs, then the reset of its texts), and what
    // the end of the start-up sets on it (search fields, operator, controllers).
    void PushLanguage();
    void PushStartedState();
    // The main page came back after its renderer ended: it gets its texts and
    // lists again from the caches.
    void RestorePage();
    // Reports why and ends so that the watchdog starts the client again.
    void EndForRestart(const QString& strWhy);

    // device_manager.cpp: the window's links to the controller manager.
    void AttachDeviceManager();
    void LoginAllControllers();
    void ConnectDeviceManager();
    void ReleaseDeviceManager();

    // window_chrome.cpp: a failed database call, as the operator sees it.
    void ShowDbError(const QString& strError);

    // persons.cpp
    QVariantList StaffRow(const STAFF& staff, const QVariant& value6) const;
    static bool HoldsRights(const STAFF& staff);
    // Appends to the person cache; the person list keeps pointing at its persons.
    STAFF& AppendStaff(const STAFF& staff);
    void ShowStaffRefusals(QWidget* pParent, const QString& strText);
    // A delete of persons as an operation (OperationChain): what it acts on
    // and what its steps found, its own.
    struct PersonsDelete;
    // Deletes the persons (each once) as an operation: their rights marked
    // for removal on a thread (unless bRightsMarked: the caller did), their
    // download, then, when every controller took it, the persons deleted on
    // a thread; the list then shows page nPageIdx of every person. bOwnHint:
    // the caller opened the progress hint, which is closed here when no
    // download does.
    void DeletePersons(const QStringList& ids, int nPageIdx, bool bRightsMarked, bool bOwnHint);
    // The download step of a delete (queueTask queues it): its own outcome
    // goes to the delete, which goes on from it.
    void RunDeleteDownload(const std::shared_ptr<PersonsDelete>& pDelete, OperationChain::Operation& operation,
                           std::function<void()> queueTask);
    // A download of the controllers' removal queues, which takes the queue up
    // there, as the step of an operation: the last step of a delete (of the
    // controllers whose queue it filled) and of a controller put back in
    // service. owners: the persons whose rights it reads beside the queue
    // (the deleted ones, or those whose cards wait). Nothing to do without a
    // controller.
    void RunRemovalDownload(const QStringList& owners, const QList<int>& controllers,
                            OperationChain::Operation& operation);
    // The last step of a delete: the download of the controllers whose
    // removal queue it filled.
    void RunRemovalDownload(const std::shared_ptr<PersonsDelete>& pDelete, OperationChain::Operation& operation);
    // device_page.cpp: a controller put back in service: its removal queue,
    // read from the database, downloaded to it at once (queued behind what
    // runs).
    void DownloadQueuedRemovals(int nDeviceId);
    // The end of a delete, however it ended: the cache and the person list
    // take what the database did, the refusals are told once, a cancel says
    // how far the delete came.
    void FinishPersonsDelete(PersonsDelete& del, OperationChain::End end);

    // rights.cpp
    // Marks every right of the person for removal and takes it off the right
    // list; false (the error shown) when the database refused.
    bool RevokeStaffRights(const QString& strPersonID);
    // As OnDeleteRightStaff without a download; false when the database refused.
    bool RevokeCachedStaffRights(const QString& strPersonID);
    QVariantList StaffRightRow(const STAFF& staff, const QString& strDoorNames, const QVariant& value5) const;

    // records.cpp: loads block nBlock of a record list and shows its local page.
    void LoadRecordBlock(int nType, int nCountPerPage, int nBlock, int nLocalPage);
    void ShowRecordPage(int nType, int nCountPerPage, int nLocalPage);
    void AdoptRecordRows(int nType, int nCountPerPage);
    struct RecordQueryRead;
    void StartRecordQuery(std::shared_ptr<RecordQueryRead> pRead);
    // True when the rows shown of record list nType lack the rest of their
    // block or the blocks' first ids; that part is then being read again.
    bool ReadUnfinishedRecordsAgain(int nType);
    void RunRecordQuery(std::shared_ptr<RecordQueryRead> pRead);
    // On a record reader.
    static bool ReadRecordRows(const RecordQueryRead& read, int nLimit, int nStartId,
                               std::vector<ACCESS_CARDEVENT>* pRows, QString* pError);
    static bool ReadFirstRecordPage(RecordQueryRead& read, QThreadPool* pReaders);
    static void ReadRestOfRecordBlock(BackgroundJob* pJob, RecordQueryRead& read, QThreadPool* pReaders);
    void ShowQueriedRecords(RecordQueryRead& read);
    void TakeRestOfRecordBlock(RecordQueryRead& read);
    void FinishRecordQuery(BackgroundJob* pJob, const std::shared_ptr<RecordQueryRead>& pRead);
    // While the rest of a query's first block is read, a page of record list
    // nType waits for it: true when page was kept to run once it is in (the
    // one asked for last).
    bool WaitsForRecordBlock(int nType, std::function<void()> page);
    // The page shows a query's rows while the first ids of its other blocks are read.
    bool RecordBlocksPending(int nType) const;
    QString DoorList() const;

    // list_pages.cpp: the page calls of one row of the record and attendance lists.
    void SendDoorRecordRow(const QVariant& number, const ACCESS_CARDEVENT& record);
    void SendAlarmRow(const QVariant& number, const ACCESS_CARDEVENT& record, bool bDeviceWhenNoArea);
    void SendAttendanceRow(int nNumber, const ATTENDANCE_PERSON_RECORD& record);
    void SendAttendanceStatisticsRow(int nNumber, const ATTENDANCE_STATISTICS& statistics);
    // Texts of a row that the lists and the exports share. The open method of a
    // door record with the opening's result after it; the alarm text of an alarm
    // kind, which makes strPlace (the place so far) the controller for the kinds
    // of a controller and adds the result of a blacklisted card; the text of a
    // check-in (bCheckIn) or check-out result; a person-day's date with its
    // weekday and its day type.
    static QString OpenMethodAndResult(const ACCESS_CARDEVENT& record);
    static QString AlarmTypeText(const ACCESS_CARDEVENT& record, QString& strPlace);
    static QString CheckResultText(int nResult, bool bCheckIn);
    static QString AttendanceDateText(const QString& strCheckDate);
    static QString AttendanceDayTypeText(int nDayType);
    // The door and role names of a person's rights, made once and kept.
    void FillRightNames(STAFF* pStaff);

    // attendance.cpp: the common start of the three attendance queries; false
    // when the range was refused.
    bool StartAttendanceQuery(const QString& strName, const QString& strDepartment, const QString& strStart,
                              const QString& strEnd, const QString& strPersonID, bool bWholeDays);
    // The attendance days of m_AttendanceQuery: their count and first page
    // read (false, with the error, when either read failed: nothing changes),
    // and sent to the page in place of the rows it showed.
    bool ReadAttendanceList(QString* pError);
    void SendAttendanceList();
    void ForgetAttendanceList();
    // One page of the attendance days (list type 10), read when asked for; a
    // page that cannot be read leaves the page shown as it was.
    void ShowAttendancePage(int nCountOnePage, int nPageIdx);

    // background_jobs.cpp: runs pJob (start() starts its thread) with its
    // progress on the hint and the hint's Cancel wired to it; onFinished runs
    // on this thread once the job's work returned. False (nothing started)
    // while another job runs.
    bool RunJob(std::unique_ptr<BackgroundJob> pJob, std::function<void(BackgroundJob*)> onFinished,
                const std::function<void()>& start);
    // A job whose hint was opened did not start (another runs): the hint
    // closes and the operator is told once.
    void RefusedJobStart();
    // An import's rows(job) on a job of their own; after runs here once they returned.
    bool RunImportRows(std::function<void(BackgroundJob&)> rows, std::function<void()> after);
    // The same for an import of a file: the job parses the file first. A
    // start refused (another job runs) closes the hint the file's choice
    // opened and says so once.
    bool RunFileImport(std::shared_ptr<ImportFile> pFile, std::function<void(BackgroundJob&)> rows,
                       std::function<void()> after);
    void ShowJobProgress(int nDone, int nTotal);
    void FinishJob();
    void FinishAttendanceBuild(BackgroundJob* pJob);
    // Runs an export on its thread, its progress and end on the hint; start,
    // when given, starts the job's thread in place of its Start().
    void RunFileExport(std::unique_ptr<FileExportJob> pExport, std::function<void()> start = {});
    // The right export's persons (ids: the list's, in its order) copied from
    // the person cache a slice at a time, the window answering between
    // slices; the export's thread is started with them, or at once when the
    // export was cancelled meanwhile.
    struct RightExportCollection;
    void CollectRightExportPersons(RightFileExport* pExport, const QList<QString>& ids);
    // One slice: true once every id was looked up.
    bool CollectRightExportSlice(RightExportCollection& collection) const;
    // The file of an export written on a job: refused while another job runs
    // (told), then chosen (the chooser starting at strName) and opened; null
    // when there is none to write (the refusal or the error was shown).
    std::unique_ptr<ExportTextFile> OpenJobExportFile(const QString& strName);
    // The end of an export written on a job: "ok", or why no file was written.
    void FinishFileExport(bool bCancelled, bool bFailed, const QString& strError);

    // exports.cpp
    using ExportRowSink = std::function<void(const QStringList& cells)>;
    // The file chooser starting at strName and the extension rule of the
    // exports: the path to write, or an empty text when the operator chose
    // none; *pQuoted whether the cells go in quotes.
    QString ChooseExportPath(const QString& strName, bool bPersons, bool* pQuoted);
    static QStringList ExportHeader(const QStringList& headerKeys);
    // Asks for the file (the chooser starting at strName), opens it and writes
    // the header and the rows writeRows adds, framed by the progress hint (opened
    // unless nEntries is 0); writeRows returns why rows are missing, or nothing.
    // False when nothing was written: the chooser cancelled or the file refused.
    bool WriteExportFile(const QString& strName, bool bPersons, const QStringList& headerKeys, int nEntries,
                         const std::function<QString(const ExportRowSink&)>& writeRows);
    // A list export: the confirmation, then the entries entriesOf gives for
    // every row of the list (bAllRows) or for the selected ids, written to a file.
    void ExportList(bool bAll, const QString& strName, bool bPersons, const QStringList& headerKeys,
                    const std::function<QList<QStringList>(bool bAllRows, const QList<QString>&)>& entriesOf);
    struct RecordExport;
    void ExportRecords(bool bAlarms, int nCoutPerPage, int nRecordTotalCount);
    QString WriteRecords(const RecordExport& source, const ExportRowSink& addRow);
    static QStringList DoorRecordCells(int nNumber, const ACCESS_CARDEVENT& record, bool bLoadedBlock);
    static QStringList AlarmCells(int nNumber, const ACCESS_CARDEVENT& record);
    static QStringList AttendanceDayCells(int nNumber, const ATTENDANCE_PERSON_RECORD& day);

    // combo_cards.cpp
    QVariantList ComboCardRow(const COMBOCARD_GROUP& group) const;
    void UploadComboCardGroup(const COMBOCARD_GROUP& group);
    // The cached group of the id out of the cache and the list's total.
    void DropMuchCardOpenDoor(const QString& strGroupID);

    // Dialogs that the page opens and that the list feeds fill (dlg_*.cpp). A
    // dialog is made at its first opening, on a host from MakePageHost(), and kept.
    void OpenModifyStaffDlg(const STAFF& staff);
    void OpenStaffRightDlg(STAFF* pStaff);
    void OpenStaffCardLossDlg(STAFF* pStaff);
    void OpenAddRightDlg();
    void OpenCopyRightDlg();
    void OpenRoleManageDlg();
    void OpenAttendanceParameterDlg(const ATTENDANCE_PARAMETER& parameter);
    void OpenBatchModifyStaffDlg();
    bool RunDepartmentDlg(QString& strDepartment);
    PageHost* StaffDlgPage() const;
    // The person dialog, made at its first opening.
    CManualAddStaff* StaffDlg();
    // The departments of the department dialog; false without that dialog.
    bool DepartmentDlgList(std::vector<DEPARTMENT>* pList) const override;
    void AddRightDlgDoorItem(int nMode, const DEVICE_DOOR& door, int nDeviceCode);
    void AddRightDlgStaffItem(int nMode, const STAFF& staff);
    // The department and area trees the right dialogs filter by (dlg_rights.cpp).
    void RightDlgTrees(std::vector<TREE_NODE_PATH>* pDepartments, std::vector<TREE_NODE_PATH>* pAreas) const;
    bool OpenTimeGroupDlg(TIME_GROUP* pGroup);
    bool OpenHolidayDlg(HOLIDAY* pHoliday);
    void AddTimeGroupChoice(const QVariantList& choice);
    void ClearTimeGroupChoices();
    void OpenComboCardDlg(COMBOCARD_GROUP* pGroup);
    void OpenUpdateComboCardsDlg(COMBOCARD_GROUP* pGroup);
    // batch_operations.cpp: the branches of OnStartOper.
    void DeleteSelectedControllers();
    void DeleteSelectedPersons();
    void RevokeSelectedPersonsRights();
    void UpgradeSelectedControllers();
    void DeleteSelectedSchedules(bool bHolidays);
    void SetSelectedComboCards(int nOperType);
    void FinishBatchOperation();

    // The window's part of "Sync cards" once its job ended.
    void FinishCardSync(const CardSyncRun& run);
    // external_sync.cpp: the end of a change-record chain whose right
    // download failed.
    void EndSyncAfterFailedDownload();
    void TellSyncFailure(const QString& strText);
    // Whether the settings name a customer's card-change table (sync type 1).
    static bool SyncCardsAvailable();

    // Controller tasks that arrive with the controller operations.
    void QueueComboCardGroup(const COMBOCARD_GROUP& group);
    void QueueCardRightRead(const QString& strDeviceID);

    // Members, in the order the other screens know them.
    bool m_bCanClose = false;
    PageHost* m_pWebView = nullptr;
    QLoginWidget* m_pLoginDlg = nullptr;
    CManualAdd* m_pManualAddDlg = nullptr;
    CManualAddStaff* m_pManualAddStaffDlg = nullptr;
    CAutoAddDev* m_pAutoAddDevDlg = nullptr;
    CAutoAddStaff* m_pAutoAddStaffDlg = nullptr;
    CDepartmentManager* m_pDepartmentDlg = nullptr;
    CAddRightNew* m_pAddRightNewDlg = nullptr;
    CCopyRight* m_pCopyRightDlg = nullptr;
    QLockdlg* m_pLockDlg = nullptr;
    std::vector<DEVICE> m_vecDevice;
    std::vector<STAFF> m_vecStaff;
    QList<QString> m_listRightStaffID;
    CAddStaffRight* m_pAddStaffRightDlg = nullptr;
    CStaffCardLoss* m_pStaffCardLossDlg = nullptr;
    DeviceOperManager* m_pDevOperManager = nullptr;
    QString m_strOperResult;
    CSystemHint* m_pSystemHint = nullptr;
    bool m_bLoadFinished = false;
    bool m_bScriptBusy = false;
    // The ids the page has ticked for its next operation, and nothing more: an
    // operation that outlives one call takes its own copy (below), so that an
    // export, an import or a batch button meanwhile changes nothing of it.
    std::unique_ptr<QList<QString>> m_pListOperID;
    // The controllers an upgrade, and a drawing of rights, still has to reach.
    QStringList m_upgradeQueue;
    QStringList m_drawRightsQueue;
    // The controller a drawing reads now (its id), until its read has ended.
    QString m_strDrawingDevice;
    std::vector<ACCESS_CARDEVENT> m_vecOpenDoorRecord;
    std::vector<ACCESS_CARDEVENT> m_vecAlarmRecord;
    std::unique_ptr<QMap<QString, int>> m_pMapDoorGroup;
    CDevNetConfig* m_pDevNetConfigDlg = nullptr;
    bool m_bHintCancel = false;
    bool m_bHintOK = true;
    std::vector<TIME_GROUP> m_vecTimeGroup;
    COrvoTimeGroup* m_pTimeGroupDlg = nullptr;
    std::vector<HOLIDAY> m_vecHoliday;
    CHoliday* m_pHolidayDlg = nullptr;
    std::vector<COMBOCARD_GROUP> m_vecComboCard;
    CComboCard* m_pComboCardDlg = nullptr;
    CUpdateComboCards* m_pUpdateComboCardsDlg = nullptr;
    int m_nRightCount = 0;
    int m_nCountOnePage = kDefaultRowsPerPage;
    int m_nPageIdx = 1;
    CDevOpenMode* m_pDevOpenModeDlg = nullptr;
    CDevDoorParameter* m_pDevDoorParameterDlg = nullptr;
    CBatchModifyStaff* m_pBatchModifyStaffDlg = nullptr;
    QList<STAFF*> m_listStaffShow;
    QList<DEVICE*> m_listDevShow;
    int m_nDevOperState = 0;
    int m_nDevPageIdx = 0;
    int m_nDevPageRows = 0;
    int m_nStaffPageIdx = 0;
    int m_nStaffPageRows = 0;
    int m_nRightPageIdx = 0;
    int m_nRightPageRows = 0;
    int m_nComboCardPageIdx = 0;
    int m_nComboCardPageRows = 0;
    int m_nWaitListenResultCount = 0;
    struct HeldLoginResult
    {
        QString strIP;
        int nMsgType = 0;
        QString strMessage;
    };
    std::deque<HeldLoginResult> m_heldLoginResults;
    QHash<QString, int> m_heldLoginCounts;  // results waiting, per controller address
    bool m_bLoginResultsTaking = false;
    QString m_strLastError;
    int m_nOperDeviceCount = 0;
    int m_nOperDeviceType = 0;
    // A refusal to store a door state of the last press of a hold button
    // was said: the press's other doors are not said again.
    bool m_bDoorStoreRefusalSaid = false;
    SoundPlayer* m_pAlarmSound = nullptr;
    // The script queue's regular tick; a backlog ticks at every turn of the event loop.
    static constexpr int kScriptTickMs = 600;
    QTimer* m_pScriptTimer = nullptr;
    std::unique_ptr<ScriptQueue> m_pListScript;
    QString m_strUpgradeFile;
    ALARM_QUERY_CONDITION m_AlarmQuery;
    OPENDOOR_QUERY_CONDITION m_OpenDoorQuery;
    // Whether the running right download reported an error so far: handed to
    // that download's own operation at its end (m_runningDownloadDone).
    bool m_bDownloadError = false;
    CReadCardConfig* m_pReadCardConfigDlg = nullptr;
    // The attendance days of the last query or build (list type 10) are read
    // a page at a time: the conditions they were read with, how many there
    // are, and the page in hand (the rows, the list position of the first and
    // its page), which a page that cannot be read leaves shown. A failed read
    // is told once until one succeeds.
    std::vector<ATTENDANCE_PERSON_RECORD> m_vecAttendanceRecord;
    RECORD_QUERY_CONDITION m_AttendanceListQuery;
    int m_nAttendanceRecordCount = 0;
    int m_nAttendanceRowsFrom = 0;
    int m_nAttendancePageIdx = 1;
    bool m_bAttendancePageFailed = false;
    RECORD_QUERY_CONDITION m_AttendanceQuery;
    std::vector<ATTENDANCE_STATISTICS> m_vecAttendanceStatistics;
    ATTENDANCE_PARAMETER m_AttendanceParameter;
    CAttendanceParameter* m_pAttendanceParameterDlg = nullptr;
    CRoleManage* m_pRoleManageDlg = nullptr;
    std::vector<ACCESS_ROLE> m_vecRole;
    int m_nOpenDoorPageIdx = 0;
    int m_nAlarmPageIdx = 0;
    std::map<int, int> m_mapOpenDoorPageStart;
    std::map<int, int> m_mapAlarmPageStart;
    // The rows per page each block map was built for.
    int m_nOpenDoorQueryRows = 1;
    int m_nAlarmQueryRows = 1;
    // The door whose controller the monitoring page's panel shows.
    QString m_strInfoDoorId;
    int m_nStatusTimerId = 0;
    bool m_bSyncRunning = false;
    // The running right download writes the rights of the customer's change
    // records; its end without an error archives them.
    bool m_bSyncDownload = false;
    // A failing exchange is tried again every few minutes: its failure is told
    // once, until a chain has ended well.
    bool m_bSyncFailureTold = false;
    std::unique_ptr<QProcess> m_pProtectProcess;

    // How the window was set up, its bridge and its own bookkeeping.
    std::function<PageHost*()> m_makePageHost;
    Prompts* m_pPrompts = nullptr;
    ClientProcess* m_pProcess = nullptr;
    QStringList m_arguments;
    OrvoClientBridge* m_pBridge = nullptr;
    QMetaObject::Connection m_dbResultConnection;
    // Stores the live events on a thread of its own; made by the start-up.
    std::unique_ptr<EventRecorder> m_pEventRecorder;
    // While a batch of live events is taken (a count, as a box opened by one
    // of them may let the next batch in): what they store, handed over after.
    int m_nLiveBatchDepth = 0;
    std::vector<ACCESS_CARDEVENT> m_vecLiveDoorRecords;
    std::vector<ACCESS_CARDEVENT> m_vecLiveAlarms;
    // The operator's open questions whether to open a door; made at the first.
    std::unique_ptr<DoorQuestions> m_pDoorQuestions;
    // Stores the confirmations and commits of right downloads on a thread of
    // its own; made at the first confirmation or commit.
    std::unique_ptr<RightSyncWriter> m_pRightWriter;
    // The last report of a right download whose commit runs: the hint
    // finishes with it once the commit has ended.
    struct DownloadEnd
    {
        int nTotalSize = 0;
        int nProgress = 0;
        bool bError = false;
        QString strErrorLine;
    };
    std::optional<DownloadEnd> m_pendingDownloadEnd;
    // rights_drawn_back.cpp: the drawing's job (held by m_pJob) while it takes
    // cards, and the end of the last read, which waits for it to store them.
    bool StartDrawingCards();
    // A drawing that ends without its download (cancelled): the state goes
    // back, a download that waited for it starts, its operation ends.
    void EndDrawing();
    // Whether a running drawing reads the controller now or still has to.
    bool IsDrawingDevice(int nDeviceId) const;
    std::function<void()> m_drawingEnd;
    void EndDrawnCards(const DownloadEnd& end);
    void DrawnCardsStored(DrawnCardStore& store, quint64 nGeneration);
    void TakeDrawnPersons(const DrawnCardStore& store, quint64 nGeneration);
    DrawnCardStore* m_pDrawnCards = nullptr;
    // The cached person of a drawn card, through a card index built when the
    // cache last changed.
    void BuildDrawingCardIndex();
    const STAFF* DrawnCardPerson(const QString& strCard);
    quint64 m_nDrawIndexGeneration = 0;
    std::optional<DownloadEnd> m_pendingDrawEnd;
    // Reports of written time-group and holiday slots not stored yet, and the
    // last report of the batch whose hint waits for them to be stored.
    std::vector<SCHEDULE_WRITE> m_scheduleWrites;
    std::optional<DownloadEnd> m_pendingScheduleEnd;
    struct QueuedRightOperation
    {
        QMap<int, QString> target;
        std::function<void()> queueTask;
        std::function<void(bool bError)> done;
        // A hold (HoldControllers) in place of a download: its number and
        // the operation's continuation.
        quint64 nHold = 0;
        std::function<void()> held;
    };
    std::deque<QueuedRightOperation> m_queuedRightOperations;
    // The hold that keeps the controllers (state kStateHeld), and the last number given.
    quint64 m_nControllersHeldBy = 0;
    quint64 m_nLastHold = 0;
    // The continuation of the operation whose download runs.
    std::function<void(bool bError)> m_runningDownloadDone;
    // The window's operations of several steps (OperationChain.h).
    std::unique_ptr<OperationChain> m_pOperations;
    std::unique_ptr<SoundPlayer> m_pOwnAlarmSound;
    // Cache indexes of the live events: device code and address to the
    // position in m_vecDevice, card key to the position in m_vecStaff.
    QHash<int, int> m_mapDeviceByCode;
    QHash<QString, int> m_mapDeviceByIP;
    size_t m_nDeviceIndexSize = 0;
    bool m_bDeviceIndexValid = false;
    // Controllers out of service whose connection changed: logged out at the
    // old one, they log in when they are put back in service.
    QSet<int> m_loginDueDevices;
    QHash<QString, int> m_mapStaffByCard;
    size_t m_nStaffIndexSize = 0;
    bool m_bStaffIndexValid = false;
    // How often the card index was built from every person.
    int m_nStaffIndexBuilds = 0;
    // Every person's card as the index took it, by position: a miss builds
    // the index again only where a card has changed since.
    std::vector<QString> m_staffIndexCards;
    bool StaffCardsChangedSinceIndex() const;
    // Each card key (CardNumberKey) of every person's card list to the first
    // position of its person in vecStaff; any thread.
    static QHash<QString, int> StaffCardIndex(const std::vector<STAFF>& vecStaff);
    // Whether a card of the person's list has that key.
    static bool HoldsCardKey(const STAFF& staff, const QString& strKey);
    // Counts the changes of the person cache, so that a read taken meanwhile is not applied.
    quint64 m_nStaffCacheGeneration = 0;
    // The title-bar drag.
    TitleBarDrag m_titleDrag;
    // Set when the start-up begins: its login and loading run nested event
    // loops, in which the page may report another load.
    bool m_bStartupBegun = false;
    // The page came back while the start-up still ran: it is filled at its end.
    bool m_bRestorePageAtStart = false;
    // The client ends so that its watchdog starts it again: StartApp stays set
    // and the watchdog keeps running.
    bool m_bEndForRestart = false;
    // The import or attendance build on its thread, and what follows it here.
    std::unique_ptr<BackgroundJob> m_pJob;
    std::function<void(BackgroundJob*)> m_jobFinished;
    // The continuation of the job's operation (OperationChain).
    std::function<void()> m_jobEnd;
    // The controller deletes asked for; the first runs on m_pDeleteJob.
    std::vector<DeviceDeleteRequest> m_deviceDeletes;
    std::unique_ptr<BackgroundJob> m_pDeleteJob;
    // right_list_refresh.cpp: the read of every person's rights on its
    // thread, whether the cache is still being copied for it, and whether
    // the list changed again while it ran.
    // Whether the persons stand where the read's copy found them.
    bool CacheStandsAsCopied(const RightListRead& read) const;
    // Copies the cached persons' rights on for a few milliseconds; true once the copy is whole.
    bool CopyCachedRightsSlice(RightListRead& read) const;
    void ShowRightList(const std::vector<std::pair<size_t, StaffRights>>& changed, QList<QString>& holders);
    std::unique_ptr<BackgroundJob> m_pRightRefresh;
    // Cached persons copied between two looks at the clock, and the time a
    // slice of the copy may hold the window.
    struct CopySlice
    {
        size_t nStep = 256;
        qint64 nMs = 5;
    };
    CopySlice m_rightCopySlice;
    bool m_bRightRefreshCopying = false;
    bool m_bRightRefreshAgain = false;
    // records.cpp: the starting query of the door-record list (0) and of the
    // alarm list (1), whether the page shows its rows yet, and the page asked
    // for before the rest of the first block or the block's first id was in.
    // Superseded queries stay here until their thread ends.
    struct RecordQuery
    {
        std::unique_ptr<BackgroundJob> pJob;
        bool bRowsShown = false;
        // The page shows the first page of the rows while the rest of their block is read.
        bool bRestPending = false;
        std::function<void()> deferredPage;
        // The rows shown came without the rest of their block or the blocks'
        // first ids (the read failed): what they need is read again when a
        // page is asked for.
        std::shared_ptr<RecordQueryRead> pUnfinished;
    };
    // The threads that read for those queries keep their connections from one
    // query to the next (declared first: the queries end before it goes).
    std::unique_ptr<QThreadPool> m_pRecordReaders;
    RecordQuery m_recordQueries[2];
    std::vector<std::unique_ptr<BackgroundJob>> m_supersededRecordQueries;
    // person_reload.cpp: the person read on its thread, and whether the
    // window changed its persons or asked again while it ran.
    struct StaffReloadRead;
    void TakeReloadedStaff(StaffReloadRead& read);
    std::unique_ptr<BackgroundJob> m_pStaffReload;
    bool m_bStaffReloadAgain = false;
};
