#include "CAddRole.h"

#include "CDataBase.h"
#include "CRoleManage.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "DialogBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QPointer>

#include <algorithm>

namespace {

PageDialog::Frame RoleEditorFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("AddRole.html");
    frame.dialogSize = QSize(650, 578);
    frame.viewSize = QSize(650, 578);
    return frame;
}

// The door string of every controller of a new role: all its doors.
const QString kAllDoors = QStringLiteral("0123");

class RoleEditorBridge : public DialogBridge<CAddRole>
{
    Q_OBJECT

public:
    explicit RoleEditorBridge(CAddRole* pEditor) : DialogBridge(pEditor) {}

public slots:
    void OnClickNext(QString) {}
    void OnAddStaffDoorRight(QString nDoorID)
    {
        Defer([nDoorID](CAddRole* p) { p->OnAddStaffDoorRight(nDoorID); });
    }
    void OnDelStaffDoorRight(QString nDoorID)
    {
        Defer([nDoorID](CAddRole* p) { p->OnDelStaffDoorRight(nDoorID); });
    }
    void OnAddStaffDoorRightAll()
    {
        Defer([](CAddRole* p) { p->OnAddStaffDoorRightAll(); });
    }
    void OnDelStaffDoorRightAll()
    {
        Defer([](CAddRole* p) { p->OnDelStaffDoorRightAll(); });
    }
    void OnSelectedAreaInfo(QString strAreaName)
    {
        Defer([strAreaName](CAddRole* p) { p->OnSelectedAreaInfo(strAreaName); });
    }
    void OnBtnClickOK(QString strName)
    {
        Defer([strName](CAddRole* p) { p->OnBtnClickOK(strName); });
    }
};

}  // namespace

CAddRole::CAddRole(CRoleManage* pRoleList, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pRoleList, RoleEditorFrame(), pHost),
      m_pRoleList(pRoleList),
      m_pMain(pMain),
      m_pPrompts(pPrompts),
      m_tables(this)
{
    setBridge(new RoleEditorBridge(this));
}

void CAddRole::EditRole(ACCESS_ROLE* pRole)
{
    m_role = *pRole;
    m_strReadName = pRole->ROLE_NAME;
    m_bNew = false;
    OpenRole();
}

void CAddRole::NewRole(int nRoleCode)
{
    m_role = ACCESS_ROLE();
    m_role.ROLE_CODE = nRoleCode;
    m_strReadName.clear();
    m_bNew = true;
    OpenRole();
}

void CAddRole::OpenRole()
{
    m_bOpen = true;
    ++m_nOpening;
    host()->emitRow(QStringLiteral("ClearInfoToList"), {});
    ExcuteScript(QStringLiteral("SetStaffName"), {m_role.ROLE_NAME});

    CDataBase* pDb = CDataBase::GetInstance();
    pDb->GetRoleDoors(&m_role);
    std::vector<DEVICE_DOOR> freeDoors;
    pDb->GetDoorsNotInRole(&freeDoors, QString::number(m_role.ROLE_CODE));
    m_tables.Open(&m_role.doors, std::move(freeDoors));
    m_tables.SendHeld();
    m_tables.SendFree();
    m_tables.SendAreas();
}

void CAddRole::OnBtnClickClose()
{
    m_bOpen = false;
    close();
}

void CAddRole::OnClickNext(QString) {}

void CAddRole::OnAddStaffDoorRight(QString nDoorID)
{
    if (m_bOpen)
        m_tables.MoveIn(nDoorID);
}

void CAddRole::OnDelStaffDoorRight(QString nDoorID)
{
    if (m_bOpen)
        m_tables.MoveOut(nDoorID);
}

void CAddRole::OnAddStaffDoorRightAll()
{
    if (m_bOpen)
        m_tables.MoveAllIn();
}

void CAddRole::OnDelStaffDoorRightAll()
{
    if (m_bOpen)
        m_tables.MoveAllOut();
}

void CAddRole::OnSelectedAreaInfo(QString strAreaName)
{
    if (m_bOpen)
        m_tables.ApplyAreaFilter(strAreaName);
}

void CAddRole::MarkDoorChange(QMap<int, QString>* pMap, const DEVICE_DOOR& door, QChar cFlag)
{
    QString& strDoors = (*pMap)[door.DEVICE_CODE];
    if (strDoors.isEmpty())
        strDoors = QStringLiteral("0000:0000");
    if (door.DOOR_CODE < 0 || door.DOOR_CODE > 3)
        return;
    strDoors[door.DOOR_CODE] = QChar('0' + door.DOOR_CODE);
    strDoors[door.DOOR_CODE + 5] = cFlag;
}

void CAddRole::AppendDoor(const DEVICE_DOOR& door)
{
    const QString strId = DoorMoveTables::DoorId(door);
    const bool bHeld = std::any_of(m_role.doors.begin(), m_role.doors.end(),
                                   [&](const DEVICE_DOOR& d) { return DoorMoveTables::DoorId(d) == strId; });
    if (!bHeld)
        m_role.doors.push_back(door);
}

QString CAddRole::StoreRole(QMap<int, QString>* pMap, bool* pbOvertaken)
{
    *pbOvertaken = false;
    // The editor's copy of the role takes the doors only once the database has
    // them; the role list takes the copy after that (OnBtnClickOK).
    CDataBase* pDb = CDataBase::GetInstance();
    if (m_bNew) {
        ACCESS_ROLE role = m_role;
        for (const DEVICE_DOOR& door : m_tables.Added())
            role.doors.push_back(door);
        if (pDb->AddRole(role) != 1)
            return pDb->GetLastError();
        for (const DEVICE_DOOR& door : m_tables.Added()) {
            AppendDoor(door);
            pMap->insert(door.DEVICE_CODE, kAllDoors);
        }
        return QString();
    }

    // The name, the door marks and every person of the role marked for
    // rewriting, all together: after a failed download the marks are still
    // there, and OK runs this again. The name goes over the stored one only
    // while that is the name this editor read.
    if (pDb->ModifyRoleDoors(m_role, m_tables.Added(), m_tables.Removed(), &m_strReadName, pbOvertaken) != 1)
        return pDb->GetLastError();
    for (const DEVICE_DOOR& door : m_tables.Added()) {
        AppendDoor(door);
        MarkDoorChange(pMap, door, QLatin1Char('1'));
    }
    for (const DEVICE_DOOR& door : m_tables.Removed())
        MarkDoorChange(pMap, door, QLatin1Char('3'));
    return QString();
}

void CAddRole::OnBtnClickOK(QString strName)
{
    if (!m_bOpen)
        return;
    // OK pressed again while this opening's save waits for its download.
    if (m_nSavingOpening == m_nOpening) {
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                TranslateToQString("Another operation is still running. Try again when it has finished."),
                                0);
        return;
    }
    if (strName.trimmed().isEmpty()) {
        m_pPrompts->ShowMessage(this, TranslateToQString("error"), TranslateToQString("name is not null"), 0);
        return;
    }
    m_role.ROLE_NAME = strName;
    QMap<int, QString> mapDoors;
    bool bOvertaken = false;
    const QString strError = StoreRole(&mapDoors, &bOvertaken);
    if (bOvertaken) {
        // Another operator renamed or deleted the role since this editor read
        // it: nothing was stored, the role list shows the role as it is
        // stored now, and the editor keeps what was typed (OK stores it over
        // the name now stored).
        ACCESS_ROLE stored;
        if (m_pRoleList->ReloadRoleItem(m_role.ROLE_CODE, &stored))
            m_strReadName = stored.ROLE_NAME;
        m_pPrompts->ShowMessage(this, tr("error"), strError, 0);
        return;
    }
    if (!strError.isEmpty()) {
        m_pPrompts->ShowMessage(this, tr("error"), TranslateToQString("DB OPERATOR error:") + strError, 0);
        return;
    }
    m_strReadName = strName;

    Save save{m_role, m_bNew, !mapDoors.isEmpty(), m_nOpening};
    // The lists take the role as stored: its doors with any another client
    // gave or took meanwhile.
    ACCESS_ROLE stored;
    if (CDataBase::GetInstance()->ReadStoredRole(m_role.ROLE_CODE, &stored) == CDataBase::RowRead::Read)
        save.role = stored;
    if (m_bNew || mapDoors.isEmpty()) {
        FinishSave(save, MainWindowServices::DownloadOutcome::Written);
        return;
    }
    // The doors changed reach the role's persons on the controllers first;
    // the lists take the role once the download has ended (the editor goes
    // on answering meanwhile). The save keeps its own copy of the role: the
    // editor may be opened on another role while it waits.
    m_nSavingOpening = m_nOpening;
    m_pMain->SetOperDevices(mapDoors);
    QPointer<CAddRole> pThis(this);
    m_pMain->StartDownloadRights([pThis, save](MainWindowServices::DownloadOutcome outcome) {
        if (pThis)
            pThis->FinishSave(save, outcome);
    });
}

void CAddRole::FinishSave(Save save, MainWindowServices::DownloadOutcome outcome)
{
    if (m_nSavingOpening == save.nOpening)
        m_nSavingOpening = 0;
    const bool bStillOpen = m_bOpen && m_nOpening == save.nOpening;
    if (save.bDoorsChanged && !save.bNew)
        m_pRoleList->show();
    if (outcome == MainWindowServices::DownloadOutcome::Failed) {
        // The role list shows what the database holds; OK may be pressed again.
        CDataBase::GetInstance()->GetRoleDoors(&save.role);
        m_pRoleList->ModifyRoleItem(save.role);
        if (bStillOpen)
            m_role.doors = save.role.doors;
        return;
    }
    // A cancel on the hint came after the download went well: the role is
    // stored and written, and the lists take it as they would.
    if (save.bNew)
        m_pRoleList->AddRoleItem(save.role);
    else
        m_pRoleList->ModifyRoleItem(save.role);
    if (save.bDoorsChanged)
        m_pMain->RefreshDoorRoleIDs();
    if (!bStillOpen)
        return;
    m_bOpen = false;
    close();
}

#include "CAddRole.moc"
