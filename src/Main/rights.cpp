// OrvoClient: the right list of the main page (list type 7): the persons that
// hold rights, their right row with the doors and time groups decoded from the
// door-right text, the search, the removal of a person's rights, the role
// lookups and the openers of the right and role dialogs.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "Language.h"
#include "RightDoorLookup.h"
#include "RightEncoding.h"
#include "RightNames.h"

#include <QSet>

namespace {

constexpr int kRightList = 7;

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

}  // namespace

// The value at index 5 depends on the caller: AddStaffRightRow passes 0, ChangeStaffRightRow
// passes the id the person had before the change. The order of the values is shared by both page
// calls, so a value moved here moves for added and changed rows alike.
QVariantList OrvoClient::StaffRightRow(const STAFF& staff, const QString& strDoorNames, const QVariant& value5) const
{
    return {staff.OWNER_CODE, staff.OWNER_Name, staff.DEPT_FULL_NAME, strDoorNames, staff.ROLE_RIGHT_TEXT, value5, 0};
}

// A filled strSearch is matched against id or name and every other field is then ignored; without
// it, each filled field must match. The hits replace m_listRightStaffID in cache order and the
// display starts again at page 1.
void OrvoClient::OnSearchRightByIdOrName(QString strSearch, QString strID, QString strName,
                                         QString strDepartmentID, QString strSearchDoorID,
                                         QString strSearchEndDate, QString strSearchRoleID)
{
    ExcuteScript(QStringLiteral("clearAllRightListItem"));
    EmitPageRow(QStringLiteral("ReInitStaffRightList"), {});
    m_nRightCount = 0;

    // A door id is the controller's id followed by one door digit: the door is
    // looked for in the person's entry of that controller.
    QString strDevicePart;
    int nDoorMask = 0;
    if (!strSearchDoorID.isEmpty()) {
        // The door id 123 is taken apart into ":12:" and door 3. Both colons belong to the
        // pattern, so that controller 12 is not found inside 112 or 125.
        strDevicePart = QLatin1Char(':') + strSearchDoorID.left(strSearchDoorID.size() - 1) + QLatin1Char(':');
        nDoorMask = RightEncoding::DoorMask(strSearchDoorID.right(1).toInt());
    }
    // This limit applies when the date typed cannot be read as yyyy-MM-dd; with no date at all the
    // end date is not tested.
    QDate endLimit = QDate::currentDate().addYears(100);
    if (!strSearchEndDate.isEmpty()) {
        const QDate date = QDate::fromString(strSearchEndDate, "yyyy-MM-dd");
        if (date.isValid())
            endLimit = date;
    }
    m_listRightStaffID.clear();

    for (const STAFF& staff : m_vecStaff) {
        if (!HoldsRights(staff))
            continue;
        bool bPass = true;
        if (!strSearch.isEmpty()) {
            bPass = staff.OWNER_CODE.contains(strSearch) || staff.OWNER_Name.contains(strSearch);
        } else {
            if (!strID.isEmpty() && !staff.OWNER_CODE.contains(strID))
                bPass = false;
            if (!strName.isEmpty() && !staff.OWNER_Name.contains(strName))
                bPass = false;
            if (!strDepartmentID.isEmpty() && !staff.DEPT_FULL_NAME.contains(strDepartmentID))
                bPass = false;
            // The limit day itself still passes: only a later END_DATE drops the person.
            if (!strSearchEndDate.isEmpty() && staff.END_DATE > endLimit)
                bPass = false;
            // The role code is compared whole, unlike the id, name and department above, which
            // match on a part: a search for role 1 must not find role 12.
            if (!strSearchRoleID.isEmpty() && staff.ROLE_CODE != strSearchRoleID)
                bPass = false;
            // A right that comes only through the person's role is not a door right.
            if (bPass && !strSearchDoorID.isEmpty()) {
                const int nAt = staff.DOOR_RIGHT_DOOR.indexOf(strDevicePart);
                if (staff.DOOR_RIGHT_DOOR.isEmpty() || nAt < 0) {
                    bPass = false;
                } else {
                    // The mask is the text between the entry's second colon and the next comma. In
                    // ":12:5,:13:1" a search for controller 12 reads 5. The last entry has no
                    // comma, and the length -1 makes mid() run to the end of the text. Text that
                    // is not a number becomes 0 and fails the door test.
                    const int nFrom = nAt + int(strDevicePart.size());
                    const int nComma = staff.DOOR_RIGHT_DOOR.indexOf(QLatin1Char(','), nFrom);
                    const int nMask = staff.DOOR_RIGHT_DOOR.mid(nFrom, nComma < 0 ? -1 : nComma - nFrom).toInt();
                    bPass = (nMask & nDoorMask) != 0;
                }
            }
        }
        if (bPass) {
            m_listRightStaffID << staff.OWNER_CODE;
            ++m_nRightCount;
        }
    }
    GetPageRecords(kRightList, m_nCountOnePage, 1);
    ExcuteScript(QStringLiteral("SetListTotalNum"), {kRightList, m_nRightCount});
}

// With bCount the person joins the list and the total even when the page has no room for the row;
// without it only the row is sent. A person with neither door names nor role text is dropped
// before anything is counted.
void OrvoClient::AddStaffRightRow(STAFF staff, QString strDoorNames, bool bCount)
{
    if (strDoorNames.isEmpty() && staff.ROLE_RIGHT_TEXT.isEmpty())
        return;
    if (bCount) {
        ++m_nRightCount;
        m_listRightStaffID << staff.OWNER_CODE;
        ExcuteScript(QStringLiteral("SetListTotalNumNoPageIndex"), {kRightList, m_nRightCount, m_nRightPageIdx});
        // A row counted up to the page size is still shown.
        if (m_nRightPageRows > m_nCountOnePage)
            return;
        ++m_nRightPageRows;
    }
    EmitPageRow(QStringLiteral("AddStaffRightToList"), StaffRightRow(staff, strDoorNames, 0));
}

// A changed person id is replaced at its old position in the list, so the order and the number of
// entries stay the same. An old id that is not listed leaves the list alone, and the row is still
// sent.
void OrvoClient::ChangeStaffRightRow(STAFF staff, QString strDoorNames, QString strOldID)
{
    if (strDoorNames.isEmpty() && staff.ROLE_RIGHT_TEXT.isEmpty())
        return;
    if (strOldID != staff.OWNER_CODE) {
        const qsizetype nAt = m_listRightStaffID.indexOf(strOldID);
        if (nAt >= 0)
            m_listRightStaffID[nAt] = staff.OWNER_CODE;
    }
    EmitPageRow(QStringLiteral("ChangeStaffRightToList"), StaffRightRow(staff, strDoorNames, strOldID));
}

// The database comes first: if the delete fails, the error is shown and the person stays in the
// list.
bool OrvoClient::RevokeStaffRights(const QString& strPersonID)
{
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->DeleteStaffRight(strPersonID)) {
        ShowDbError(pDb->GetLastError());
        return false;
    }
    // The cached person keeps its right texts until the list is refreshed.
    m_listRightStaffID.removeOne(strPersonID);
    return true;
}

bool OrvoClient::RevokeCachedStaffRights(const QString& strPersonID)
{
    for (const STAFF& staff : m_vecStaff)
        if (staff.OWNER_CODE == strPersonID)
            return RevokeStaffRights(strPersonID);
    // A person who is not cached counts as success without the database being touched, so
    // OnDeleteRightStaff goes on to its download.
    return true;
}

void OrvoClient::OnDeleteRightStaff(QString strPersonID, bool bStartDown)
{
    if (!RevokeCachedStaffRights(strPersonID))
        return;
    if (bStartDown) {
        ClearOperDevices();
        StartDownloadStaff(strPersonID);
    }
}

QString OrvoClient::RightDoorItems(const QString& strRightDoorID, bool bForFile, const RightDoorLookup* pLookup) const
{
    return RightNames::DoorItems(strRightDoorID, bForFile, m_vecDevice, pLookup, m_vecTimeGroup, Tr("Default"));
}

// The results are the two reference texts, both overwritten; the return value is 1 whatever they
// hold.
int OrvoClient::GetAccessRightDoorNames(QString strRightDoorID, QString& strDoorNames, QString strRoleID,
                                        QString strRoleTimeID, QString& strRoleRightInfo)
{
    strDoorNames = RightDoorItems(strRightDoorID, false);

    strRoleRightInfo = RightNames::RoleText(strRoleID, strRoleTimeID, false, m_vecRole, m_vecTimeGroup, Tr("Default"));
    return 1;
}

// Works in two passes: the roles of the matching doors are collected, then the persons with one of
// those roles. Persons who hold a door only through their own door right are not found by this. A
// filled strDoorName matches on a part of the name and makes strDeviceDoorID count for nothing.
int OrvoClient::GetAccessRightPersonIDS(QString strDoorName, QString strDeviceDoorID, QList<QString>* listPersons)
{
    // The roles of the doors, compared as whole role codes.
    QSet<QString> roles;
    for (const DEVICE& device : m_vecDevice) {
        for (const DEVICE_DOOR& door : device.doors) {
            const bool bMatch = !strDoorName.isEmpty()
                                    ? door.DOOR_NAME.contains(strDoorName)
                                    : QString::number(door.DEVICE_CODE) + QString::number(door.DOOR_CODE)
                                          == strDeviceDoorID;
            if (!bMatch)
                continue;
            // "1, 12" gives the roles 1 and 12, so a person with role 2 is not matched.
            for (const QString& strRole : door.ROLE_IDS.split(QLatin1Char(','), Qt::SkipEmptyParts))
                roles.insert(strRole.trimmed());
        }
    }
    // A part made only of blanks is trimmed to an empty entry in the set; the test for an empty
    // ROLE_CODE keeps persons without a role from matching it.
    for (const STAFF& staff : m_vecStaff)
        if (!staff.ROLE_CODE.isEmpty() && roles.contains(staff.ROLE_CODE))
            listPersons->append(staff.OWNER_CODE);
    // The ids are appended without clearing the list, so the count includes any the caller had
    // already put there.
    return int(listPersons->size());
}

// An empty or unknown name gives 0, which callers have to tell apart from a role's code.
int OrvoClient::GetRoleCode(QString strRoleName)
{
    const ACCESS_ROLE* pRole = GetRole(strRoleName);
    return pRole ? pRole->ROLE_CODE : 0;
}

// The pointer leads into m_vecRole: a change made through it changes the cache, and it must not be
// kept across anything that adds or removes roles. Of two roles with the same name the first is
// returned.
ACCESS_ROLE* OrvoClient::GetRole(QString strRoleName)
{
    if (strRoleName.isEmpty())
        return nullptr;
    for (ACCESS_ROLE& role : m_vecRole)
        if (role.ROLE_NAME == strRoleName)
            return &role;
    return nullptr;
}

int OrvoClient::GetRoleList(std::vector<ACCESS_ROLE>** ppRoles)
{
    *ppRoles = &m_vecRole;
    return 1;
}

// The caller gets the cache itself, not a copy, and does not own it. SplitRightDoors sorts this
// vector, so a position or element pointer taken from it may mean another controller afterwards.
int OrvoClient::GetDeviceList(std::vector<DEVICE>** ppDevices)
{
    *ppDevices = &m_vecDevice;
    return 1;
}

// Returns 0 with the cached role ids untouched when the database read fails.
int OrvoClient::RefreshDoorRoleIDs()
{
    CDataBase* pDb = CDataBase::GetInstance();
    QMap<QString, QString> mapRoles;
    if (pDb->GetAllDoorRoleIds(&mapRoles) == 0) {
        ShowDbError(pDb->GetLastError());
        return 0;
    }
    for (DEVICE& device : m_vecDevice) {
        if (device.ENABLE == 0)
            continue;
        bool bChanged = false;
        for (DEVICE_DOOR& door : device.doors) {
            // A door missing from the map gets an empty text, which is how a door that lost its
            // last role is cleared.
            const QString strRoles =
                mapRoles.value(QString::number(door.DEVICE_CODE) + QString::number(door.DOOR_CODE));
            if (strRoles != door.ROLE_IDS) {
                door.ROLE_IDS = strRoles;
                bChanged = true;
            }
        }
        // One update per controller, after all its doors are compared; a controller whose doors
        // kept their roles is not passed on.
        if (bChanged)
            m_pDevOperManager->UpdateDeviceInfo(&device);
    }
    return 1;
}

void OrvoClient::GetAllRoles()
{
    QString strRoles;
    // Roles 1 Staff and 2 Guest become "1!Staff=2!Guest=". The name is filled in last, so a
    // percent sign in it is not taken for a placeholder.
    for (const ACCESS_ROLE& role : m_vecRole)
        strRoles += QStringLiteral("%1!%2=").arg(role.ROLE_CODE).arg(role.ROLE_NAME);
    ExcuteScript(QStringLiteral("InitRoles"), {strRoles});
}

void OrvoClient::StaffRightGetAllDoor()
{
    ExcuteScript(QStringLiteral("getAllDevDoorID"), {DoorList()});
    ExcuteScript(QStringLiteral("InitAdvanceRightSearchDoorCbo"));
}

// --- Openers of the right and role dialogs ---------------------------------------------

void OrvoClient::OnAddRight()
{
    OpenAddRightDlg();
    OnSeOperShow();
}

void OrvoClient::OnCopyRight()
{
    OpenCopyRightDlg();
    OnSeOperShow();
}

void OrvoClient::OnClickModifyStaffRight(QString strPersonID)
{
    OnRightStaff(strPersonID);
}

void OrvoClient::OnBtnClickRoleManager()
{
    OpenRoleManageDlg();
}
