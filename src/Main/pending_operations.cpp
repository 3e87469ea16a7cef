// OrvoClient: the page operations of the screens that are not part of this
// build yet, and the dialogs and controller tasks the built screens call that
// have not arrived either. Each does nothing (or the least it must) until its
// screen, dialog or task lands; that file then takes it out of this one.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "Language.h"

// --- The controllers on the device page and the door monitoring --------------------
void OrvoClient::DeviceProcessSlot(QString, int, int, QString) {}
void OrvoClient::OpereMessageSlot(QString, DEVICE_OPERATOR_MESSAGE_TYPE, QString, DEVICE_OPER_TASK_TYPE) {}
void OrvoClient::OpereLogMessageSlot(QString, NET_OUT_QUERYNEXTLOG) {}
void OrvoClient::OpereDoorRecordMessageSlot(QString, NET_OUT_FIND_NEXT_RECORD_PARAM) {}
void OrvoClient::ORVOListenMessageSlot(QString, ACCESS_CARDEVENT) {}
void OrvoClient::OpereDoorcfgMessageSlot(QString, CFG_ACCESS_EVENT_INFO) {}
void OrvoClient::OnAddAuto() {}
void OrvoClient::OnDeleteDev(QString) {}
void OrvoClient::OnModifyDev(QString) {}
void OrvoClient::OnClickModifyIp(QString) {}
void OrvoClient::RefreshDevicePage() {}
void OrvoClient::CheckHaveDevice() {}
void OrvoClient::ListDoorIcon(QString, QString, int) {}
void OrvoClient::IsWorkDevice(QString, int) {}
void OrvoClient::OnSearchDevByIdOrIP(QString, QString, QString, QString) {}
void OrvoClient::OperationSelDevID(QString, int, bool) {}
void OrvoClient::RefreshLoginDev(QString) {}
void OrvoClient::GetControlAndDoorInfo(QString) {}
void OrvoClient::GetDoorInfo(QString) {}
void OrvoClient::GetStaffByCardNo(QString) {}
void OrvoClient::GetUnQianhuiDev(bool) {}
void OrvoClient::GetUnQianhuiDoors(QString) {}
void OrvoClient::GetUnLockDoors(QString) {}
void OrvoClient::UploadRepeatenterCfg(QString, QString, QString, int) {}
void OrvoClient::UseRepeatEnterCfg(int, QString, QString) {}
void OrvoClient::DeleteRepeatenter(QString) {}
void OrvoClient::SetOperDeviceCount(int, int) {}
void OrvoClient::UploadDoorLockCfg(QString, QString, QString, int, int) {}
void OrvoClient::DeleteDoorlock(QString) {}
bool OrvoClient::AddManualDevice(bool, DEVICE, bool, bool)
{
    return false;
}

// The target of the next controller task. The device screen brings these with
// its download starters.
void OrvoClient::ClearOperDevices()
{
    m_strOperResult.clear();
    m_pDevOperManager->ClearDeviceFilter();
}

void OrvoClient::SetOperDevices(const QMap<int, QString>& mapDoors)
{
    m_pDevOperManager->SetDeviceDoorMap(mapDoors);
}

void OrvoClient::AddOperDevice(QString strDeviceID, QString strDoors)
{
    m_pDevOperManager->SetOneDeviceDoors(strDeviceID, strDoors);
}

// Right downloads: until the controller operations arrive nothing is written and
// no download runs, so nobody waits for one.
void OrvoClient::StartDownloadStaff(QString) {}
void OrvoClient::StartDownloadStaffList(QList<QString>) {}
void OrvoClient::StartDownloadRights() {}

// The texts of open results and open methods of the live events, which the record
// lists show too.
void OrvoClient::GetOpenResultText(int nResult, QString& strText)
{
    const QString strKey = QStringLiteral("result  0x") + QString::number(nResult, 16).toUpper();
    switch (nResult) {
    case 0:
        strText = TranslateToQString("result  0x0");
        break;
    case 25:
        strText = TranslateToQString(strKey.toStdString());
        break;
    case 96:
        strText = TranslateToQString("result  0x0") + "," + TranslateToQString("result  0x60");
        break;
    case 352:
        strText = "," + TranslateToQString("result  0x160");
        break;
    case 353:
        strText = "," + TranslateToQString("result  0x60");
        break;
    default:
        strText = TranslateToQString("failure") + "," + TranslateToQString(strKey.toStdString());
        break;
    }
}

QString OrvoClient::GetOpenMethodText(int nOpenMethod)
{
    static const char* const kMethods[] = {nullptr,
                                           "Open door only by password.",
                                           "Open door by card.",
                                           "Open door by card first.",
                                           "Open door by password first.",
                                           "Open door by password remote.",
                                           "Open door by button.",
                                           "Open door by fingerprint.",
                                           "Open door by fingerprint and pwd and card.",
                                           nullptr,
                                           "Open door by pwd and fingerprint.",
                                           "Open door by fingerprint and card.",
                                           "Open door by persons."};
    if (nOpenMethod < 0 || nOpenMethod >= int(std::size(kMethods)) || !kMethods[nOpenMethod])
        return QString();
    return TranslateToQString(kMethods[nOpenMethod]);
}

// --- Controller tasks of the controller operations ----------------------------------
void OrvoClient::StartUploadTimeGroups() {}
void OrvoClient::StartUploadHolidays() {}
void OrvoClient::StartUploadMuchCardOpenDoor() {}
void OrvoClient::QueueComboCardGroup(const COMBOCARD_GROUP&) {}
void OrvoClient::QueueCardRightRead(const QString&) {}

// --- List pages, batch operations, exports and imports -----------------------------
void OrvoClient::OnSetOperID(QString) {}
void OrvoClient::OnStartOper(int) {}
void OrvoClient::ExportOpenDoorRecord(int, int) {}
void OrvoClient::ExportAlarmRecord(int, int) {}
void OrvoClient::OnImportRight() {}
void OrvoClient::OnImportStaff() {}
void OrvoClient::OnImportDevice() {}

// --- The customer-database exchange ------------------------------------------------
void OrvoClient::OnBtnClickSync() {}
void OrvoClient::SqlHelperSendFinshedResult(int, int, QString) {}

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
void OrvoClient::OpenAddRightDlg() {}
void OrvoClient::OpenCopyRightDlg() {}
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
void OrvoClient::AddRightDlgDoorItem(int, const DEVICE_DOOR&, int) {}
void OrvoClient::AddRightDlgStaffItem(int, const STAFF&) {}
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
