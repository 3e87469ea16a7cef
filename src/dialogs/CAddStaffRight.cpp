#include "CAddStaffRight.h"

#include "CDataBase.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "DialogBridge.h"
#include "PageHost.h"
#include "Prompts.h"
#include "RightEncoding.h"
#include "ListedTimeGroups.h"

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
    m_listedGroups = vecTimeGroups;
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
    // A read that failed is no right held: the changes are not made from it.
    if (CDataBase::GetInstance()->GetStaffRight(&right, nRightType, true) != 1 && m_strReadError.isEmpty())
        m_strReadError = CDataBase::GetInstance()->GetLastError();
    // A pending withdrawal leaves nothing to build on: what the operator gives
    // now replaces it.
    if (right.RIGHT_SOURCE == 1 && right.Oper_Type == 3) {
        right.DOOR_CODE = 0;
        right.TIME_TEMPLATE_ID = nRightType == 1 ? QString() : QStringLiteral("FFFFFFFF");
    }
    return right;
}

ACCESSRIGHT& CAddStaffRight::WorkingRight(std::map<int, ACCESSRIGHT>* pRights, int nDevice) const
{
    // All doors of one controller go into one row: the second door starts
    // from what the first made of it, not from the database.
    auto it = pRights->find(nDevice);
    if (it == pRights->end())
        it = pRights->emplace(nDevice, ReadRight(nDevice, 0)).first;
    return it->second;
}

void CAddStaffRight::CollectDoorChanges(const QString& strTimeCode, std::map<int, ACCESSRIGHT>* pRights,
                                        QMap<int, QString>* pMap) const
{
    for (const DEVICE_DOOR& door : m_tables.Added()) {
        ACCESSRIGHT& right = WorkingRight(pRights, door.DEVICE_CODE);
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
        AddDoorDigit(pMap, door);
    }
    for (const DEVICE_DOOR& door : m_tables.Removed()) {
        ACCESSRIGHT& right = WorkingRight(pRights, door.DEVICE_CODE);
        const int nBit = RightEncoding::DoorMask(door.DOOR_CODE);
        if (right.TIME_TEMPLATE_ID.isEmpty()) {
            right.RecNumber = -1;
            right.DOOR_CODE = nBit;
            right.TIME_TEMPLATE_ID = RightEncoding::SetDoorPair(QStringLiteral("00000000"), door.DOOR_CODE,
                                                               QStringLiteral("FF"));
            right.Oper_Type = 3;
        } else {
            // The door's bit goes, whether or not the row held it: flipping it
            // would give a door whose time group says no right.
            right.DOOR_CODE &= ~nBit;
            right.Oper_Type = right.DOOR_CODE == 0 ? 3 : 2;
            right.TIME_TEMPLATE_ID = RightEncoding::SetDoorPair(right.TIME_TEMPLATE_ID, door.DOOR_CODE,
                                                               QStringLiteral("FF"));
        }
        AddDoorDigit(pMap, door);
    }
}

bool CAddStaffRight::CollectRoleChange(const QString& strTimeZone, int nRoleSelect, ACCESSRIGHT* pRole,
                                       QMap<int, QString>* pMap) const
{
    if (nRoleSelect < 0)
        return false;
    std::vector<ACCESS_ROLE>* pRoles = nullptr;
    m_pMain->GetRoleList(&pRoles);
    const auto findRole = [pRoles](int nCode) -> const ACCESS_ROLE* {
        for (const ACCESS_ROLE& role : *pRoles)
            if (role.ROLE_CODE == nCode)
                return &role;
        return nullptr;
    };
    const int nOldRole = m_staff.ROLE_CODE.toInt();
    const ACCESS_ROLE* pNew = nRoleSelect > 0 ? findRole(nRoleSelect) : nullptr;
    if (nRoleSelect > 0 && !pNew)
        return false;

    ACCESSRIGHT right = ReadRight(nRoleSelect > 0 ? nRoleSelect : nOldRole, 1);
    const bool bHeld = !right.TIME_TEMPLATE_ID.isEmpty();
    const int nCurrentRole = bHeld ? right.DEVICE_CODE : 0;
    if (nRoleSelect > 0) {
        if (bHeld && nCurrentRole == nRoleSelect && right.TIME_TEMPLATE_ID == strTimeZone)
            return false;
        if (bHeld) {
            // Another role, or the same role with another time group.
            right.Oper_Type = 2;
            right.OLD_ROLE_CODE = QString::number(nCurrentRole);
        } else {
            right.Oper_Type = right.RIGHT_SOURCE == 1 ? 2 : 1;
            right.OLD_ROLE_CODE.clear();
            if (right.RIGHT_SOURCE != 1)
                right.RecNumber = -1;
        }
        right.DEVICE_CODE = nRoleSelect;
    } else {
        if (!bHeld && nOldRole <= 0)
            return false;
        const int nLeft = bHeld ? nCurrentRole : nOldRole;
        right.Oper_Type = 3;
        right.DEVICE_CODE = nLeft;
        right.OLD_ROLE_CODE = QString::number(nLeft);
    }
    right.TIME_TEMPLATE_ID = strTimeZone;
    *pRole = right;

    // The controllers of every role the person's card record changes from or
    // to: the new one, the one held now and the one the controllers hold.
    for (const int nCode : {nRoleSelect, nCurrentRole, nOldRole}) {
        if (const ACCESS_ROLE* pOfCode = nCode > 0 ? findRole(nCode) : nullptr)
            AddRoleControllers(pMap, *pOfCode);
    }
    return true;
}

QString CAddStaffRight::TimeGroupRefusal(const QString& strTimeZone)
{
    bool bNumber = false;
    const int nGroup = strTimeZone.trimmed().toInt(&bNumber);
    if (bNumber && nGroup == 0)
        return QString();
    if (bNumber && nGroup > 0) {
        CDataBase* pDb = CDataBase::GetInstance();
        TIME_GROUP group;
        if (pDb->GetTimeGroup(nGroup, &group) && !group.GROUP_NAME.isEmpty())
            return QString();
        // A slot with no row reads as no group; a failed read says why.
        if (!pDb->GetLastError().isEmpty())
            return TranslateToQString("DB OPERATOR error:") + pDb->GetLastError();
    }
    return TranslateToQString("No such time group:") + QStringLiteral(" ") + strTimeZone;
}

void CAddStaffRight::OnBtnClickOK(QString strTimeZone, int nRoleSelect)
{
    if (!m_bOpen)
        return;
    if (strTimeZone.isEmpty())
        strTimeZone = QStringLiteral("0");
    m_strReadError.clear();
    QMap<int, QString> mapDoors;
    std::map<int, ACCESSRIGHT> rights;
    CollectDoorChanges(TimeCode(strTimeZone), &rights, &mapDoors);
    std::vector<std::pair<ACCESSRIGHT, int>> changes;
    for (const auto& entry : rights)
        changes.emplace_back(entry.second, 0);
    ACCESSRIGHT role;
    const bool bRoleChanged = CollectRoleChange(strTimeZone, nRoleSelect, &role, &mapDoors);
    // What the person holds could not be read: nothing is stored, the moves
    // stay for another try.
    if (!m_strReadError.isEmpty()) {
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                TranslateToQString("DB OPERATOR error:") + m_strReadError, 0);
        return;
    }
    if (bRoleChanged)
        changes.emplace_back(role, 1);

    // The page offers the time groups there are, but one may have been
    // deleted since, and what the page sends is checked here: a door given or
    // a role given is stored only at a time group the database has. A door
    // taken away does not use it.
    const bool bGivesGroup = !m_tables.Added().empty() || (bRoleChanged && role.Oper_Type != 3);
    if (bGivesGroup) {
        const QString strRefusal = TimeGroupRefusal(strTimeZone);
        if (!strRefusal.isEmpty()) {
            m_pPrompts->ShowMessage(this, TranslateToQString("error"), strRefusal, 0);
            return;
        }
    }

    // All of the person's changes or none: a refusal leaves the dialog open
    // with the operator's moves, and nothing goes to a controller.
    // The time group given is the one the list showed: its slot is checked
    // in the store's transaction, where no other client can free or change
    // it until the rights are stored.
    CDataBase* pDb = CDataBase::GetInstance();
    const std::optional<qint64> listedVersion =
        bGivesGroup ? ListedTimeGroups::ListedVersion(m_listedGroups, strTimeZone) : std::nullopt;
    bool bGroupChanged = false;
    if (!changes.empty() && !pDb->RunInTransaction([&] {
            return (!listedVersion || pDb->HoldsListedTimeGroup(strTimeZone.toInt(), *listedVersion, &bGroupChanged))
                   && pDb->SaveRightChanges(changes);
        })) {
        if (bGroupChanged) {
            // The operator's moves stay; the list shows the time groups as stored now.
            m_pPrompts->ShowMessage(this, TranslateToQString("error"), pDb->GetLastError(), 0);
            InitTimeGroupList(ListedTimeGroups::Relisted(m_pMain, *m_listedGroups, strTimeZone.toInt()));
            return;
        }
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                TranslateToQString("DB OPERATOR error:") + pDb->GetLastError(), 0);
        return;
    }
    if (!mapDoors.isEmpty()) {
        m_pMain->SetOperDevices(mapDoors);
        m_pMain->StartDownloadStaff(m_staff.OWNER_CODE);
    } else {
        m_pMain->CommitPendingRights();
    }
    m_bOpen = false;
    close();
}

#include "CAddStaffRight.moc"
