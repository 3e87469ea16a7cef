/*
 * Gives the main web page its way into the main window. A call arrives as plain text, numbers and
 * flags, goes through a slot here and ends in the window, to which the object keeps a non-owning
 * pointer as its one field. Paging positions, filters and ticks are therefore held by the page or
 * the window, not here. The page reaches slots by name through Qt's meta-object, so a renamed slot
 * or reordered arguments still compile in C++ while the page's script stops matching.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class OrvoClient;

// What the main page may call: the window's page-facing operations and nothing
// else, published to the page as "QtObject". Each slot hands its arguments to
// the window once the page's call has returned (DeferPageCall): many of them
// open message boxes or dialogs. Only PowerOn answers at once. A family of calls
// with optional trailing arguments is one slot with every argument; the page's
// script fills in the defaults. The window's result slots (controller results,
// live events, background jobs) stay off it.
class OrvoClientBridge : public QObject
{
    Q_OBJECT

public:
    explicit OrvoClientBridge(OrvoClient* pClient);

public slots:
    void OnCallScript();
    void callBack(QString a, QString szText);
    // The coordinates of the three title slots are text, so turning them into numbers is left to
    // the code behind the slot.
    void OnTitleLBDown(QString x, QString y);
    void OnTitleLBUp(QString x, QString y);
    void OnTitleLBMove(QString x, QString y);
    void OnBtnClickClose();
    void OnBtnClickMax();
    void OnBtnClickMin();
    void StartComplexFilter(int dwStartIp, int dwEndIp, int nState, QString strLocation, QString strGroup,
                            QString strName, QString strType);
    void OnAddManual(QString strNum);
    void OnAddAuto();
    void OnAddManualStaff();
    void OnAddAutoStaff();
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
    // Forgets the ticks reported for an earlier operation: the page sends it
    // before it reports the ticks of the next one.
    void OnClearOperIDs();
    // Takes one id per call: three ticked rows are one OnClearOperIDs followed by three of these.
    void OnSetOperID(QString strID);
    void OnStartOper(int nOperType);
    void OnImportRight();
    void OnImportStaff();
    void OnImportDevice();
    void OperationSelDevID(QString strDevIdId, int btnClick, bool bMonitor);
    void GetControlAndDoorInfo(QString strDoorId);
    void RefreshLoginDev(QString strDevIdId);
    // Like the other Get slots it returns void, so what it fetches cannot reach the script as the
    // result of the call.
    void GetAllDoorAndDepartment();
    void GetAllDoor();
    void GetAllArea();
    void GetAllDepartment();
    void GetDoorInfo(QString strDevIdDoorID);
    void GetUserInfo();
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
    void UploadRepeatenterCfg(QString strDevID, QString repeatEnterIn, QString repeatEnterOut,
                              int bUpdateIcon);
    // Here the switch comes first, while UploadDoorLockCfg takes its nUse after the device and
    // door ids.
    void UseRepeatEnterCfg(int bUse, QString strIP, QString strInfo);
    void DeleteRepeatenter(QString strAllDevID);
    void SetOperDeviceCount(int nOperatorCount, int nOperatorType);
    void UploadDoorLockCfg(QString strDevID, QString strLockDoorID1, QString strLockDoorID2, int nUse,
                           int bUpdateIcon);
    void DeleteDoorlock(QString strAllDevID);
    void GetPageRecords(int nType, int nCountOnePage, int nPageIdx);
    void SetDisplaylargeguilddlg(QString strValue);
    // Both arguments are text, so swapping old and new would compile; the order is that of
    // QLoginWidget::ChangePassword.
    void ModifyPwd(QString strOldPwd, QString strNewPwd);
    // The flag is an int here, in IsWorkDevice and in OnLogoutOrvo, whereas OnDeleteStaff and
    // GetUnQianhuiDev take a bool.
    void ShowLockDlg(int bShow);
    // The lock dialog's own page does not pass through this slot: QLockdlg::GetLockPwd calls the
    // window's IsLockDlg directly.
    void IsLockDlg(QString strPwd);
    void ListDoorIcon(QString strAreaID, QString strAreaname, int nOperationtype);
    void IsWorkDevice(QString strDeviceID, int bWork);
    // The type comes last here but first in GetPageRecords, and as both are ints a mix-up goes
    // unnoticed by the compiler.
    void OnSetOnePageCounts(int nOnePageCount, int nType);
    void OnSearchDevByIdOrIP(QString strSearch, QString strID, QString strIP, QString strAreaID);
    void OnSearchStaffByIdOrName(QString strSearch, QString strID, QString strName, QString strDepartmentID,
                                 QString strSearchEndDate);
    // Not the staff search with extras at the end: the fifth argument is the door id here and the
    // end date there, which moves to sixth place.
    void OnSearchRightByIdOrName(QString strSearch, QString strID, QString strName, QString strDepartmentID,
                                 QString strSearchDoorID, QString strSearchEndDate, QString strSearchRoleID);
    void OnLogoutOrvo(int bShow);
    void PowerOff();
    // A deferred call has returned before its work runs and so has no result to give, which is why
    // the one slot with a return value runs inside the page's call. A message box opened from it
    // would run inside that call too.
    bool PowerOn();
    void OnAlert(QString strMsg);
    // Returns nothing, so the script cannot branch on the operator's answer right after the call.
    void OnConfirm(QString strMsg);
    void OnOK(QString strMsg);
    void OnBtnClickSync();
    void OnBtnClickUpdatePerson();
    void OnBtnClickCheckOutCard();
    void OnBtnClickReadCardConfig();
    void OnBtnClickRoleManager();
    void OnBtnClickDrawRight();
    void QueryAttendanceRecord(QString strName, QString strDepartmentName, QString starttime, QString endtime,
                               QString strPersonID);
    void OnBtnClickOpenExtendUrl(QString strUrl);
    void OnBtnClickAttGeneralInfo();
    void ExcuteAttendanceRecord(QString strName, QString strDepartmentName, QString starttime,
                                QString endtime, QString strPersonID);
    void QueryOpenDoorRecord(int nCoutPerPage, int nQueryTimeIdx, int nStartIdx);
    void StartQueryOpenDoorRecord(int nItemCountPerPage, QString strCardNO, QString strName,
                                  QString strDepartmentid, QString strDeviceID, QString strDoorid,
                                  QString starttime, QString endtime, QString strPersonID);
    void QueryAlarmRecord(int nCoutPerPage, int nQueryTimeIdx, int nStartIdx);
    void StartQueryAlarmRecord(int nItemCountPerPage, QString strDeviceID, QString strDoorid,
                               QString strAlarmType, QString strSolvestate, QString starttime,
                               QString endtime);
    void QueryAttendanceStRecord(QString strName, QString strDepartmentName, QString starttime,
                                 QString endtime, QString strPersonID);
    // Page index first, then rows per page: the reverse of GetPageRecords, where the count
    // precedes the index.
    void AddOpenDoorLogToList(int nlogPageIdx, int nCountPerPage);
    void AddAlarmRecordLogToList(int nAlarmPageIdx, int nCountPerPage);
    // The third argument of this slot is a number of items; in LogManageLastBtn the same place
    // holds a number of pages. The slots between them, and LogManageEditPageIdx, take the current
    // page and the page count.
    void LogManageFirstBtn(int nType, int nCountPerPage, int nItemCount);
    void LogManageUpBtn(int nType, int nCountPerPage, int nCurPageIdx, int nPageCount);
    void LogManageDownBtn(int nType, int nCountPerPage, int nCurPageIdx, int nPageCount);
    void LogManageLastBtn(int nType, int nCountPerPage, int nPageCount);
    void LogManageEditPageIdx(int nType, int nCountPerPage, int nCurPageIdx, int nPageCount);
    void ExportOpenDoorRecord(int nCoutPerPage, int nRecordTotalCount);
    void ExportAlarmRecord(int nCoutPerPage, int nRecordTotalCount);
    void GetAllRoles();
    void StaffRightGetAllDoor();
    void OnSeOperShow();

private:
    // Turns null by itself when the window is destroyed. A deferred call can run after that, so
    // the pointer has to be tested when the call runs, not when it is queued.
    QPointer<OrvoClient> m_pClient;
};
