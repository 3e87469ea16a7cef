// OrvoClient: the page operations of the screens that are not part of this
// build yet, and the dialogs and controller tasks the built screens call that
// have not arrived either. Each does nothing (or the least it must) until its
// screen, dialog or task lands; that file then takes it out of this one.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "Language.h"

// --- The controllers on the device page and the door monitoring --------------------
void OrvoClient::OnModifyDev(QString) {}


// --- Openers of the device, person and card dialogs --------------------------------
void OrvoClient::OnAddManual(QString) {}
void OrvoClient::OnAddManualStaff() {}
void OrvoClient::OnAddAutoStaff() {}
void OrvoClient::OnBtnClickCheckOutCard() {}
void OrvoClient::OnBtnClickReadCardConfig() {}

// --- The person, right and schedule dialogs the built screens open and fill --------
void OrvoClient::OpenModifyStaffDlg(const STAFF&) {}
void OrvoClient::OpenStaffRightDlg(STAFF*) {}
void OrvoClient::OpenStaffCardLossDlg(STAFF*) {}
void OrvoClient::OpenRoleManageDlg() {}
void OrvoClient::OpenAttendanceParameterDlg(const ATTENDANCE_PARAMETER&) {}
void OrvoClient::OpenBatchModifyStaffDlg() {}
bool OrvoClient::RunDepartmentDlg(QString&)
{
    return false;
}
PageHost* OrvoClient::StaffDlgPage() const
{
    return nullptr;
}
// The department dialog keeps the department rows; until it lands they are read
// from the database, as the dialog reads them.
bool OrvoClient::DepartmentDlgList(std::vector<DEPARTMENT>* pList) const
{
    return CDataBase::GetInstance()->GetAllDepartment(pList);
}
bool OrvoClient::OpenTimeGroupDlg(TIME_GROUP*)
{
    return false;
}
bool OrvoClient::OpenHolidayDlg(HOLIDAY*)
{
    return false;
}
void OrvoClient::AddTimeGroupChoice(const QVariantList&) {}
void OrvoClient::ClearTimeGroupChoices() {}
void OrvoClient::OpenComboCardDlg(COMBOCARD_GROUP*) {}
void OrvoClient::OpenUpdateComboCardsDlg(COMBOCARD_GROUP*) {}

// --- Dialogs of the device screen ---------------------------------------------------
void OrvoClient::OpenDevOpenModeDlg(const DEVICE&, QString) {}
