// OrvoClient: the page operations of the screens that are not part of this
// build yet. Each does nothing until its screen lands; the screen's file then
// takes its operations out of this one.

#include "OrvoClient.h"

// --- The controllers on the device page and the door monitoring --------------------
void OrvoClient::GetCardRightSlot(QString, ACCESSRIGHT) {}
void OrvoClient::OnAddAuto() {}
void OrvoClient::OnModifyDev(QString) {}
void OrvoClient::OnClickModifyIp(QString) {}

// --- Persons, rights and roles -----------------------------------------------------
void OrvoClient::RefreshStaffPage() {}
void OrvoClient::OnModifyStaff(QString) {}
void OrvoClient::OnDeleteStaff(QString, bool) {}
void OrvoClient::OnRightStaff(QString) {}
void OrvoClient::OnLossCardStaff(QString) {}
void OrvoClient::OnModifyStaffStatus(QString, int) {}
void OrvoClient::OnSearchStaffByIdOrName(QString, QString, QString, QString, QString) {}
void OrvoClient::RefreshRightPage() {}
void OrvoClient::OnAddRight() {}
void OrvoClient::OnCopyRight() {}
void OrvoClient::OnClickModifyStaffRight(QString) {}
void OrvoClient::OnDeleteRightStaff(QString, bool) {}
void OrvoClient::OnSearchRightByIdOrName(QString, QString, QString, QString, QString, QString, QString) {}
void OrvoClient::OnBtnClickRoleManager() {}
void OrvoClient::GetAllRoles() {}
void OrvoClient::StaffRightGetAllDoor() {}
void OrvoClient::OnBtnClickDrawRight() {}
void OrvoClient::OnBtnClickUpdatePerson() {}

// --- Door and alarm records, attendance --------------------------------------------
void OrvoClient::GetAllDoorAndDepartment() {}
void OrvoClient::GetAllDoor() {}
void OrvoClient::GetAllArea() {}
void OrvoClient::GetAllDepartment() {}
void OrvoClient::QueryOpenDoorRecord(int, int, int) {}
void OrvoClient::StartQueryOpenDoorRecord(int, QString, QString, QString, QString, QString, QString, QString,
                                          QString)
{
}
void OrvoClient::QueryAlarmRecord(int, int, int) {}
void OrvoClient::StartQueryAlarmRecord(int, QString, QString, QString, QString, QString, QString) {}
void OrvoClient::AddOpenDoorLogToList(int, int) {}
void OrvoClient::AddAlarmRecordLogToList(int, int) {}
void OrvoClient::LogManageFirstBtn(int, int, int) {}
void OrvoClient::LogManageUpBtn(int, int, int, int) {}
void OrvoClient::LogManageDownBtn(int, int, int, int) {}
void OrvoClient::LogManageLastBtn(int, int, int) {}
void OrvoClient::LogManageEditPageIdx(int, int, int, int) {}
void OrvoClient::QueryAttendanceRecord(QString, QString, QString, QString, QString) {}
void OrvoClient::ExcuteAttendanceRecord(QString, QString, QString, QString, QString) {}
void OrvoClient::QueryAttendanceStRecord(QString, QString, QString, QString, QString) {}
void OrvoClient::OnBtnClickAttGeneralInfo() {}

// --- List pages, batch operations, exports and imports -----------------------------
void OrvoClient::GetPageRecords(int, int, int) {}
void OrvoClient::OnSetOperID(QString) {}
void OrvoClient::OnStartOper(int) {}
void OrvoClient::ExportOpenDoorRecord(int, int) {}
void OrvoClient::ExportAlarmRecord(int, int) {}
void OrvoClient::OnImportRight() {}
void OrvoClient::OnImportStaff() {}
void OrvoClient::OnImportDevice() {}

// --- Time groups, holidays and multi-card groups -----------------------------------
void OrvoClient::LoadTimeGroupList() {}
void OrvoClient::LoadHolidayList() {}
void OrvoClient::OnAddTimeGroup() {}
void OrvoClient::OnModifyTimeGroup(int) {}
void OrvoClient::OnDeleteTimeGroup(int, bool) {}
void OrvoClient::OnAddHoliday() {}
void OrvoClient::OnModifyHoliday(int) {}
void OrvoClient::OnDeleteHoliday(int, bool) {}
void OrvoClient::RefreshMuchCardOpenDoorPage() {}
void OrvoClient::OnAddMuchCardOpenDoor() {}
void OrvoClient::OnModifyMuchCardOpenDoor(QString) {}
void OrvoClient::OnDeleteMuchCardOpenDoor(QString, bool) {}
void OrvoClient::OnModifyMuchCardOpenDoorStatus(QString, int) {}

// --- The customer-database exchange ------------------------------------------------
void OrvoClient::OnBtnClickSync() {}
void OrvoClient::SqlHelperSendFinshedResult(int, int, QString) {}

// --- Openers of the device, person and card dialogs --------------------------------
void OrvoClient::OnAddManual(QString) {}
void OrvoClient::OnAddManualStaff() {}
void OrvoClient::OnAddAutoStaff() {}
void OrvoClient::OnBtnClickCheckOutCard() {}
void OrvoClient::OnBtnClickReadCardConfig() {}
void OrvoClient::OpenDevOpenModeDlg(const DEVICE&, QString) {}
void OrvoClient::OpenDevDoorParameterDlg(const DEVICE&, QString) {}
void OrvoClient::OpenDevNetConfigDlg(const DEVICE&, bool) {}
