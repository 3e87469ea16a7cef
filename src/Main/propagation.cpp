// OrvoClient: edits made elsewhere carried into the window's caches and lists:
// the batch person edit of the ticked persons, and departments and areas that
// the department and area dialogs renamed or deleted in the database.

#include "OrvoClient.h"

#include "CBatchModifyStaff.h"
#include "CDataBase.h"
#include "Language.h"
#include "RecordText.h"
#include "StaffFields.h"

#include <utility>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// Rebuilds a controller's area list from its doors when it names strArea,
// giving the doors of that area the new name.
void RenameAreaOfDoors(DEVICE& device, const QString& strArea, const QString& strNewArea)
{
    if (!device.DOOR_AREA_NAMES.contains(strArea))
        return;
    device.DOOR_AREA_NAMES.clear();
    for (DEVICE_DOOR& door : device.doors) {
        if (door.AREANAME == strArea)
            door.AREANAME = strNewArea;
        device.DOOR_AREA_NAMES += door.AREANAME + QLatin1Char(';');
    }
}

}  // namespace

void OrvoClient::OnBtnClickUpdatePerson()
{
    OpenBatchModifyStaffDlg();
}

QStringList OrvoClient::BatchModifyStaff(QDateTime start, QDateTime end, bool bAccess, bool bAttendance,
                                         QString strDepartment)
{
    QStringList refused;
    QList<QString> refusedIds;
    QList<QString> storedIds;
    const QList<QString> listIds = TakeOperIds();
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    CDataBase* pDb = CDataBase::GetInstance();
    const StaffFields fields = CBatchModifyStaff::Fields(start, end, bAccess, bAttendance, strDepartment);
    for (const QString& strID : listIds) {
        auto it = std::find_if(m_vecStaff.begin(), m_vecStaff.end(),
                               [&strID](const STAFF& staff) { return staff.OWNER_CODE == strID; });
        if (it == m_vecStaff.end())
            continue;
        // Only what the batch sets, on the person as stored now: another
        // client's edit of the rest since this window read the person stays.
        // The person's controllers are marked for rewriting, so that the
        // download that follows takes the new values to them.
        if (!pDb->StoreStaffFields(strID, fields)) {
            refused << QStringLiteral("%1(%2): %3").arg(it->OWNER_Name, strID, pDb->GetLastError());
            refusedIds << strID;
            continue;
        }
        storedIds << strID;
    }
    TakeStoredStaffs(storedIds, fields);
    // The persons the database refused stay ticked for another try; those it
    // took go to the controllers.
    *m_pListOperID = refusedIds;
    if (storedIds.isEmpty()) {
        FinishBatchOperation();
        return refused;
    }
    ClearOperDevices();
    StartDownloadStaffList(storedIds);
    return refused;
}

void OrvoClient::ClearOperIDs()
{
    m_pListOperID->clear();
}

QList<QString> OrvoClient::TakeOperIds()
{
    return std::exchange(*m_pListOperID, {});
}

void OrvoClient::RemoveStaffDepartment(QString, QString strFullName)
{
    const QString strName = RecordText::UndoubleBackslashes(strFullName);
    for (STAFF& staff : m_vecStaff) {
        if (staff.DEPT_FULL_NAME == strName) {
            staff.DEPT_FULL_NAME.clear();
            staff.DEPT_ID.clear();
        }
    }
    StaffEditedInPlace();
}

void OrvoClient::RenameStaffDepartment(QString, QString strNewFullName, QString, QString strOldFullName)
{
    const QString strNew = RecordText::UndoubleBackslashes(strNewFullName);
    const QString strOld = RecordText::UndoubleBackslashes(strOldFullName);
    for (STAFF& staff : m_vecStaff) {
        if (staff.DEPT_FULL_NAME == strOld) {
            staff.DEPT_FULL_NAME = strNew;
            staff.DEPT_ID = strNew;
        }
    }
    StaffEditedInPlace();
}

void OrvoClient::RemoveDeviceArea(QString, QString strFullName)
{
    const QString strName = RecordText::UndoubleBackslashes(strFullName);
    for (DEVICE& device : m_vecDevice)
        RenameAreaOfDoors(device, strName, QString());
}

void OrvoClient::RenameDeviceArea(QString, QString strNewFullName, QString, QString strOldFullName)
{
    const QString strNew = RecordText::UndoubleBackslashes(strNewFullName);
    const QString strOld = RecordText::UndoubleBackslashes(strOldFullName);
    for (DEVICE& device : m_vecDevice)
        RenameAreaOfDoors(device, strOld, strNew);
}

void OrvoClient::ReloadListPage(int nType)
{
    if (nType == 6) {
        ExcuteScript(QStringLiteral("clearAllStaffListItem"));
        ExcuteScript(QStringLiteral("clearAllRightListItem"));
        GetPageRecords(6, m_nCountOnePage, m_nPageIdx);
        GetPageRecords(7, m_nCountOnePage, m_nPageIdx);
    } else if (nType == 5) {
        ExcuteScript(QStringLiteral("clearAllDevListItem"));
        GetPageRecords(5, m_nCountOnePage, m_nPageIdx);
    }
}
