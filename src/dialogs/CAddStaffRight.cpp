#include "CAddStaffRight.h"

#include "CDataBase.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "DialogBridge.h"
#include "PageHost.h"
#include "Prompts.h"
#include "RightEncoding.h"

namespace {

PageDialog::Frame StaffRightFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("AddStaffRight.html");
    frame.dialogSize = QSize(650, 578);
    frame.viewSize = QSize(650, 578);
    return frame;
}

// The page's framing of role moves (the second right type) in its tables.
constexpr int kRoleMoveBegin = 4;
constexpr int kRoleMoveEnd = 5;

const QString kAllDoors = QStringLiteral("0123");

class StaffRightBridge : public DialogBridge<CAddStaffRight>
{
    Q_OBJECT

public:
    explicit StaffRightBridge(CAddStaffRight* pDialog) : DialogBridge(pDialog) {}

public slots:
    void OnClickNext(QString) {}
    void OnAddStaffDoorRight(QString nDoorID, int nRightType)
    {
        Defer([=](CAddStaffRight* p) { p->OnAddStaffDoorRight(nDoorID, nRightType); });
    }
    void OnDelStaffDoorRight(QString nDoorID, int nRightType)
    {
        Defer([=](CAddStaffRight* p) { p->OnDelStaffDoorRight(nDoorID, nRightType); });
    }
    void OnAddStaffDoorRightAll(int nRightType)
    {
        Defer([=](CAddStaffRight* p) { p->OnAddStaffDoorRightAll(nRightType); });
    }
    void OnDelStaffDoorRightAll(int nRightType)
    {
        Defer([=](CAddStaffRight* p) { p->OnDelStaffDoorRightAll(nRightType); });
    }
    void OnSelectedAreaInfo(QString strAreaName)
    {
        Defer([=](CAddStaffRight* p) { p->OnSelectedAreaInfo(strAreaName); });
    }
    void OnBtnClickOK(QString strTimeZone, int nRoleSelect)
    {
        Defer([=](CAddStaffRight* p) { p->OnBtnClickOK(strTimeZone, nRoleSelect); });
    }
};

// Door n of its controller: the digit the controller target map lists it by.
QChar DoorDigit(const DEVICE_DOOR& door)
{
    return QChar('0' + door.DOOR_CODE);
}

void AddDoorDigit(QMap<int, QString>* pMap, const DEVICE_DOOR& door)
{
    (*pMap)[door.DEVICE_CODE] += DoorDigit(door);
}

// Every controller of the role's doors, with all its doors; controllers the
// map has already keep their doors.
void AddRoleControllers(QMap<int, QString>* pMap, const ACCESS_ROLE& role)
{
    for (const DEVICE_DOOR& door : role.doors)
        if (!pMap->contains(door.DEVICE_CODE))
            pMap->insert(door.DEVICE_CODE, kAllDoors);
}

void CollectError(QString* pErrors)
{
    const QString strError = CDataBase::GetInstance()->GetLastError();
    if (!strError.isEmpty())
        *pErrors += strError + QStringLiteral("\r\n");
}

}  // namespace

CAddStaffRight::CAddStaffRight(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, StaffRightFrame(), pHost), m_pMain(pMain), m_pPrompts(pPrompts), m_tables(this)
{
    setBridge(new StaffRightBridge(this));
}

QString CAddStaffRight::TimeCode(const QString& strTimeZone)
{
    return (QStringLiteral("00") + QString::number(strTimeZone.toInt(), 16)).right(2);
}

void CAddStaffRight::OpenForPerson(STAFF* pStaff)
{
    m_staff = *pStaff;
    m_bOpen = true;
    LoadPerson();
}

void CAddStaffRight::LoadPerson()
{
    host()->emitRow(QStringLiteral("ClearInfoToList"), {});
    ExcuteScript(QStringLiteral("SetStaffName"), {m_staff.OWNER_Name});

    std::vector<ACCESSRIGHT> rights;
    CDataBase::GetInstance()->GetDeviceRightList(&rights, m_staff.OWNER_CODE, -1, -1, false, QString(), QString());
    m_held.clear();
    std::vector<DEVICE_DOOR> freeDoors;
    m_pMain->SplitRightDoors(rights, &m_held, &freeDoors);
    m_tables.Open(&m_held, std::move(freeDoors));
    m_tables.SendHeld();
    m_tables.SendFree();
    m_tables.SendAreas();

    ExcuteScript(QStringLiteral("deleteAllNoDefaultItem"), {QStringLiteral("RightRoleSelect")});
    std::vector<ACCESS_ROLE>* pRoles = nullptr;
    m_pMain->GetRoleList(&pRoles);
    for (const ACCESS_ROLE& role : *pRoles)
        ExcuteScript(QStringLiteral("addSelectItemValue"),
                     {QStringLiteral("RightRoleSelect"), role.ROLE_NAME, QString::number(role.ROLE_CODE)});
    if (!m_staff.ROLE_CODE.isEmpty())
        ExcuteScript(QStringLiteral("SetRolesItemValue"), {m_staff.ROLE_CODE, 0});
}

void CAddStaffRight::InitTimeGroupList(const std::vector<TIME_GROUP>& vecTimeGroups)
{
    ExcuteScript(QStringLiteral("deleteAllNoDefaultItem"), {QStringLiteral("TimeZoneSelect")});
    for (auto it = vecTimeGroups.rbegin(); it != vecTimeGroups.rend(); ++it)
        ExcuteScript(QStringLiteral("addSelectItemValue"),
                     {QStringLiteral("TimeZoneSelect"), it->GROUP_NAME, QString::number(it->GROUP_NUMBNER)});
}

void CAddStaffRight::OnBtnClickClose()
{
    m_bOpen = false;
    close();
}

void CAddStaffRight::OnClickNext(QString) {}

// A person's roles are chosen with the role select, not moved between the
// tables: the role moves find nothing and only frame the tables.
void CAddStaffRight::OnAddStaffDoorRight(QString nDoorID, int nRightType)
{
    if (!m_bOpen)
        return;
    if (nRightType == 0)
        m_tables.MoveIn(nDoorID);
    else
        ExcuteScript(QStringLiteral("SetSelectedDoorCMD"), {kRoleMoveBegin});
}

void CAddStaffRight::OnDelStaffDoorRight(QString nDoorID, int nRightType)
{
    if (!m_bOpen)
        return;
    if (nRightType == 0)
        m_tables.MoveOut(nDoorID);
    else
        ExcuteScript(QStringLiteral("SetUnSelectedDoorCMD"), {kRoleMoveBegin});
}

void CAddStaffRight::OnAddStaffDoorRightAll(int nRightType)
{
    if (!m_bOpen)
        return;
    if (nRightType == 0) {
        m_tables.MoveAllIn();
        return;
    }
    ExcuteScript(QStringLiteral("SetSelectedDoorCMD"), {kRoleMoveBegin});
    ExcuteScript(QStringLiteral("SetSelectedDoorCMD"), {kRoleMoveEnd});
}

void CAddStaffRight::OnDelStaffDoorRightAll(int nRightType)
{
    if (!m_bOpen)
        return;
    if (nRightType == 0) {
        m_tables.MoveAllOut();
        return;
    }
    ExcuteScript(QStringLiteral("SetUnSelectedDoorCMD"), {kRoleMoveBegin});
    ExcuteScript(QStringLiteral("SetUnSelectedDoorCMD"), {kRoleMoveEnd});
}

void CAddStaffRight::OnSelectedAreaInfo(QString strAreaName)
{
    if (m_bOpen)
        m_tables.ApplyAreaFilter(strAreaName);
}

ACCESSRIGHT CAddStaffRight::ReadRight(int nDeviceOrRole, int nRightType) const
{
    ACCESSRIGHT right;
    right.DEVICE_CODE = nDeviceOrRole;
    right.OWNER_CODE = m_staff.OWNER_CODE;
    CDataBase::GetInstance()->GetStaffRight(&right, nRightType, true);
    return right;
}

void CAddStaffRight::SaveAddedDoors(const QString& strTimeCode, QMap<int, QString>* pMap, QString* pErrors)
{
    for (const DEVICE_DOOR& door : m_tables.Added()) {
        ACCESSRIGHT right = ReadRight(door.DEVICE_CODE, 0);
        const int nBit = RightEncoding::DoorMask(door.DOOR_CODE);
        if (right.TIME_TEMPLATE_ID.isEmpty()) {
            right.Oper_Type = 1;
            right.TIME_TEMPLATE_ID = RightEncoding::SetDoorPair(QStringLiteral("FFFFFFFF"), door.DOOR_CODE, strTimeCode);
            right.DOOR_CODE = nBit;
        } else {
            right.Oper_Type = 2;
            right.DOOR_CODE |= nBit;
            right.TIME_TEMPLATE_ID = RightEncoding::SetDoorPair(right.TIME_TEMPLATE_ID, door.DOOR_CODE, strTimeCode);
        }
        right.RecNumber = -1;
        CDataBase::GetInstance()->SaveRightChange(right, 0);
        CollectError(pErrors);
        AddDoorDigit(pMap, door);
    }
}

void CAddStaffRight::SaveRemovedDoors(QMap<int, QString>* pMap, QString* pErrors)
{
    for (const DEVICE_DOOR& door : m_tables.Removed()) {
        ACCESSRIGHT right = ReadRight(door.DEVICE_CODE, 0);
        const int nBit = RightEncoding::DoorMask(door.DOOR_CODE);
        if (right.TIME_TEMPLATE_ID.isEmpty()) {
            right.RecNumber = -1;
            right.DOOR_CODE = nBit;
            right.TIME_TEMPLATE_ID = RightEncoding::SetDoorPair(QStringLiteral("00000000"), door.DOOR_CODE,
                                                               QStringLiteral("FF"));
            right.Oper_Type = 3;
        } else {
            right.DOOR_CODE ^= nBit;
            right.Oper_Type = right.DOOR_CODE == 0 ? 3 : 2;
            right.TIME_TEMPLATE_ID = RightEncoding::SetDoorPair(right.TIME_TEMPLATE_ID, door.DOOR_CODE,
                                                               QStringLiteral("FF"));
        }
        CDataBase::GetInstance()->SaveRightChange(right, 0);
        CollectError(pErrors);
        AddDoorDigit(pMap, door);
    }
}

void CAddStaffRight::SaveRole(const QString& strTimeZone, int nRoleSelect, QMap<int, QString>* pMap,
                              QString* pErrors)
{
    if (nRoleSelect < 0)
        return;
    std::vector<ACCESS_ROLE>* pRoles = nullptr;
    m_pMain->GetRoleList(&pRoles);
    const int nOldRole = m_staff.ROLE_CODE.toInt();
    CDataBase* pDb = CDataBase::GetInstance();

    for (const ACCESS_ROLE& role : *pRoles) {
        if (nRoleSelect > 0 && role.ROLE_CODE == nOldRole) {
            // The controllers of the role the person leaves are written too.
            AddRoleControllers(pMap, role);
            continue;
        }
        if (nRoleSelect > 0 && role.ROLE_CODE == nRoleSelect) {
            ACCESSRIGHT right = ReadRight(nRoleSelect, 1);
            if (!right.TIME_TEMPLATE_ID.isEmpty()) {
                if (strTimeZone == right.TIME_TEMPLATE_ID && nRoleSelect == right.DEVICE_CODE)
                    break;
                right.Oper_Type = 2;
                right.OLD_ROLE_CODE = QString::number(right.DEVICE_CODE);
            } else {
                right.Oper_Type = 1;
                right.OLD_ROLE_CODE.clear();
                right.RecNumber = -1;
            }
            right.DEVICE_CODE = nRoleSelect;
            right.TIME_TEMPLATE_ID = strTimeZone;
            pDb->SaveRightChange(right, 1);
            CollectError(pErrors);
            AddRoleControllers(pMap, role);
            break;
        }
        if (nRoleSelect == 0 && role.ROLE_CODE == nOldRole) {
            ACCESSRIGHT right = ReadRight(nOldRole, 1);
            right.Oper_Type = 3;
            right.DEVICE_CODE = nOldRole;
            right.OLD_ROLE_CODE = QString::number(nOldRole);
            right.TIME_TEMPLATE_ID = strTimeZone;
            right.RecNumber = -1;
            pDb->SaveRightChange(right, 1);
            CollectError(pErrors);
            AddRoleControllers(pMap, role);
            break;
        }
    }
}

void CAddStaffRight::OnBtnClickOK(QString strTimeZone, int nRoleSelect)
{
    if (!m_bOpen)
        return;
    if (strTimeZone.isEmpty())
        strTimeZone = QStringLiteral("0");
    QString strErrors;
    QMap<int, QString> mapDoors;
    SaveAddedDoors(TimeCode(strTimeZone), &mapDoors, &strErrors);
    SaveRemovedDoors(&mapDoors, &strErrors);
    SaveRole(strTimeZone, nRoleSelect, &mapDoors, &strErrors);

    if (!strErrors.isEmpty())
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                TranslateToQString("DB OPERATOR error:") + strErrors, 0);
    if (!mapDoors.isEmpty()) {
        m_pMain->SetOperDevices(mapDoors);
        m_pMain->StartDownloadStaff(m_staff.OWNER_CODE);
    } else {
        CDataBase::GetInstance()->CommitRoleRightChanges();
        m_pMain->RefreshRightPage();
    }
    m_bOpen = false;
    close();
}

#include "CAddStaffRight.moc"
