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
#include "RightFileText.h"

#include <QSet>

namespace {

constexpr int kRightList = 7;

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

const TIME_GROUP* FirstTimeGroup(const std::vector<TIME_GROUP>& vecGroups, int nNumber)
{
    for (const TIME_GROUP& group : vecGroups)
        if (group.GROUP_NUMBNER == nNumber)
            return &group;
    return nullptr;
}

}  // namespace

QVariantList OrvoClient::StaffRightRow(const STAFF& staff, const QString& strDoorNames, const QVariant& value5) const
{
    return {staff.OWNER_CODE, staff.OWNER_Name, staff.DEPT_FULL_NAME, strDoorNames, staff.ROLE_RIGHT_TEXT, value5, 0};
}

void OrvoClient::RefreshRightPage()
{
    CDataBase* pDb = CDataBase::GetInstance();
    QMap<QString, QString> mapRights;
    if (pDb->GetStaffRightInfoMap(&mapRights) < 0) {
        // The list stays as it was rather than showing every person without rights.
        ShowDbError(pDb->GetLastError());
        return;
    }
    EmitPageRow(QStringLiteral("ReInitStaffRightList"), {});
    m_nRightCount = 0;
    m_listRightStaffID.clear();
    for (STAFF& staff : m_vecStaff) {
        const QString strValue = mapRights.value(staff.OWNER_CODE);
        if (strValue.isEmpty()) {
            staff.DOOR_RIGHT_DOOR.clear();
            staff.RIGHT_DOOR_NAMES.clear();
            staff.ROLE_RIGHT_TEXT.clear();
            staff.ROLE_CODE = QStringLiteral("0");
            staff.ROLE_TIME_ID.clear();
            continue;
        }
        const QString strRole = strValue.section(QLatin1Char('@'), 0, 0);
        const QString strRoleTime = strValue.section(QLatin1Char('@'), 1, 1);
        const QString strDoorRight = strValue.section(QLatin1Char('@'), 2);
        if (strRole != staff.ROLE_CODE || strRoleTime != staff.ROLE_TIME_ID) {
            staff.ROLE_CODE = strRole;
            staff.ROLE_TIME_ID = strRoleTime;
            staff.ROLE_RIGHT_TEXT.clear();
            staff.RIGHT_DOOR_NAMES.clear();
        }
        if (strDoorRight != staff.DOOR_RIGHT_DOOR) {
            staff.DOOR_RIGHT_DOOR = strDoorRight;
            staff.RIGHT_DOOR_NAMES.clear();
            staff.ROLE_RIGHT_TEXT.clear();
        }
        m_listRightStaffID << staff.OWNER_CODE;
    }
    GetPageRecords(kRightList, m_nCountOnePage, m_nRightPageIdx);
    m_nRightCount = int(m_listRightStaffID.size());
    if (m_nRightPageIdx < 2)
        ExcuteScript(QStringLiteral("SetListTotalNum"), {kRightList, m_nRightCount});
    else
        ExcuteScript(QStringLiteral("SetListTotalNumNoPageIndex"), {kRightList, m_nRightCount, m_nRightPageIdx});
}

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
        strDevicePart = QLatin1Char(':') + strSearchDoorID.left(strSearchDoorID.size() - 1) + QLatin1Char(':');
        nDoorMask = RightEncoding::DoorMask(strSearchDoorID.right(1).toInt());
    }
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
            if (!strSearchEndDate.isEmpty() && staff.END_DATE > endLimit)
                bPass = false;
            if (!strSearchRoleID.isEmpty() && staff.ROLE_CODE != strSearchRoleID)
                bPass = false;
            // A right that comes only through the person's role is not a door right.
            if (bPass && !strSearchDoorID.isEmpty()) {
                const int nAt = staff.DOOR_RIGHT_DOOR.indexOf(strDevicePart);
                if (staff.DOOR_RIGHT_DOOR.isEmpty() || nAt < 0) {
                    bPass = false;
                } else {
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

// "any time" as a right file writes it: the window's name for it, or nothing
// before the ":" when a time group has that name, which the import would
// take for that group.
QString OrvoClient::AnyTimeItemName() const
{
    const QString strDefault = Tr("Default");
    for (const TIME_GROUP& group : m_vecTimeGroup)
        if (group.GROUP_NAME == strDefault)
            return QString();
    return RightFileText::Escape(strDefault);
}

QString OrvoClient::RightDoorItems(const QString& strRightDoorID, bool bForFile, const RightDoorLookup* pLookup) const
{
    QString strDoorNames;
    const QString strAnyTime = bForFile ? AnyTimeItemName() : Tr("Default");
    for (const QString& strEntry : strRightDoorID.split(QLatin1Char(','))) {
        if (strEntry.isEmpty())
            continue;
        const QStringList parts = strEntry.split(QLatin1Char(':'));
        if (parts.size() != 3 || parts[1].isEmpty())
            continue;
        const int nDevice = parts[1].toInt();
        const int nMask = parts[2].toInt();
        const QString& strTemplate = parts[0];
        const DEVICE* pDevice = nullptr;
        if (pLookup) {
            pDevice = pLookup->Device(nDevice);
        } else {
            const auto device = std::find_if(m_vecDevice.begin(), m_vecDevice.end(),
                                             [nDevice](const DEVICE& d) { return d.DEVICE_CODE == nDevice; });
            pDevice = device == m_vecDevice.end() ? nullptr : &*device;
        }
        if (!pDevice)
            continue;
        for (const DEVICE_DOOR& door : pDevice->doors) {
            if ((nMask & RightEncoding::DoorMask(door.DOOR_CODE)) == 0)
                continue;
            // A file escapes the names (RightFileText.h), so that every name
            // comes back as it went, and names the controller of a door whose
            // name another controller's door has too, or the import could not
            // tell them apart.
            const auto text = [bForFile](const QString& strName) {
                return bForFile ? RightFileText::Escape(strName) : strName;
            };
            QString strDoor = text(door.DOOR_NAME);
            if (bForFile) {
                const size_t nSameName = pLookup ? size_t(pLookup->DoorsNamed(door.DOOR_NAME))
                                                 : DoorsNamedExactly(m_vecDevice, door.DOOR_NAME, 0).size();
                if (nSameName > 1)
                    strDoor += QLatin1Char('@') + QString::number(nDevice);
            }
            // Two hexadecimal digits per door, door 0 first: the door's time group.
            const int nGroup = RightEncoding::DoorPair(strTemplate, door.DOOR_CODE).toInt(nullptr, 16);
            if (nGroup == 0) {
                strDoorNames += strAnyTime + ":" + strDoor + ",";
            } else if (const TIME_GROUP* pGroup = FirstTimeGroup(m_vecTimeGroup, nGroup)) {
                strDoorNames += text(pGroup->GROUP_NAME) + ":" + strDoor + ",";
            } else {
                strDoorNames += strDoor + ",";
            }
        }
    }
    if (!strDoorNames.isEmpty())
        strDoorNames.chop(1);
    return strDoorNames;
}

QString OrvoClient::RoleItem(const QString& strRoleID, const QString& strRoleTimeID, bool bForFile) const
{
    const int nRole = strRoleID.toInt();
    const auto role = std::find_if(m_vecRole.begin(), m_vecRole.end(),
                                   [nRole](const ACCESS_ROLE& r) { return nRole > 0 && r.ROLE_CODE == nRole; });
    if (role == m_vecRole.end() || role->ROLE_NAME.isEmpty())
        return QString();
    // A file escapes the names as it does a door item's, or a role or time
    // group holding ":" would come back as another role.
    const auto text = [bForFile](const QString& strName) {
        return bForFile ? RightFileText::Escape(strName) : strName;
    };
    const int nRoleTime = strRoleTimeID.toInt();
    if (nRoleTime == 0)
        return (bForFile ? AnyTimeItemName() : Tr("Default")) + ":" + text(role->ROLE_NAME);
    if (const TIME_GROUP* pGroup = FirstTimeGroup(m_vecTimeGroup, nRoleTime))
        return text(pGroup->GROUP_NAME) + ":" + text(role->ROLE_NAME);
    return text(role->ROLE_NAME);
}

int OrvoClient::GetAccessRightDoorNames(QString strRightDoorID, QString& strDoorNames, QString strRoleID,
                                        QString strRoleTimeID, QString& strRoleRightInfo)
{
    strDoorNames = RightDoorItems(strRightDoorID, false);

    strRoleRightInfo = RoleItem(strRoleID, strRoleTimeID, false);
    return 1;
}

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
            for (const QString& strRole : door.ROLE_IDS.split(QLatin1Char(','), Qt::SkipEmptyParts))
                roles.insert(strRole.trimmed());
        }
    }
    for (const STAFF& staff : m_vecStaff)
        if (!staff.ROLE_CODE.isEmpty() && roles.contains(staff.ROLE_CODE))
            listPersons->append(staff.OWNER_CODE);
    return int(listPersons->size());
}

int OrvoClient::GetRoleCode(QString strRoleName)
{
    const ACCESS_ROLE* pRole = GetRole(strRoleName);
    return pRole ? pRole->ROLE_CODE : 0;
}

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

int OrvoClient::GetDeviceList(std::vector<DEVICE>** ppDevices)
{
    *ppDevices = &m_vecDevice;
    return 1;
}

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
            const QString strRoles =
                mapRoles.value(QString::number(door.DEVICE_CODE) + QString::number(door.DOOR_CODE));
            if (strRoles != door.ROLE_IDS) {
                door.ROLE_IDS = strRoles;
                bChanged = true;
            }
        }
        if (bChanged)
            m_pDevOperManager->UpdateDeviceInfo(&device);
    }
    return 1;
}

void OrvoClient::GetAllRoles()
{
    QString strRoles;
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
