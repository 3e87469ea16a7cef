#include "CRoleManage.h"

#include "CAddRole.h"
#include "CDataBase.h"
#include "DeviceIdleWait.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "DialogBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <algorithm>

namespace {

PageDialog::Frame RoleListFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("RoleManage.html");
    frame.dialogSize = QSize(390, 578);
    frame.viewSize = QSize(390, 578);
    return frame;
}

// The framing of the table's rows at an opening.
constexpr int kRefill = 0;
constexpr int kRowsEnd = 2;

class RoleListBridge : public DialogBridge<CRoleManage>
{
    Q_OBJECT

public:
    explicit RoleListBridge(CRoleManage* pList) : DialogBridge(pList) {}

public slots:
    void OnBtnClickOK()
    {
        Defer([](CRoleManage* p) { p->OnBtnClickOK(); });
    }
    void OnClickNext(QString) {}
    void OnAddRole()
    {
        Defer([](CRoleManage* p) { p->OnAddRole(); });
    }
    void OnUpdateRole(QString stRoleID)
    {
        Defer([stRoleID](CRoleManage* p) { p->OnUpdateRole(stRoleID); });
    }
    void OnDeleteRole(QString strRoleID)
    {
        Defer([strRoleID](CRoleManage* p) { p->OnDeleteRole(strRoleID); });
    }
};

}  // namespace

CRoleManage::CRoleManage(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost,
                         PageHost* pEditorHost)
    : PageDialog(pParent, RoleListFrame(), pHost), m_pMain(pMain), m_pPrompts(pPrompts)
{
    setBridge(new RoleListBridge(this));
    // A child widget: it goes with this dialog.
    m_pEditor = new CAddRole(this, pMain, pPrompts, pEditorHost);
}

void CRoleManage::OpenRoleManage()
{
    host()->emitRow(QStringLiteral("ClearInfoToList"), {});
    m_pRoles = nullptr;
    m_pMain->GetRoleList(&m_pRoles);
    ExcuteScript(QStringLiteral("SetRoleCMD"), {kRefill});
    for (const ACCESS_ROLE& role : *m_pRoles)
        ExcuteScript(QStringLiteral("AddRole"), {role.ROLE_CODE, role.ROLE_NAME});
    ExcuteScript(QStringLiteral("SetRoleCMD"), {kRowsEnd});
}

std::vector<ACCESS_ROLE>::iterator CRoleManage::FindRole(int nRoleCode)
{
    return std::find_if(m_pRoles->begin(), m_pRoles->end(),
                        [nRoleCode](const ACCESS_ROLE& role) { return role.ROLE_CODE == nRoleCode; });
}

void CRoleManage::AddRoleItem(ACCESS_ROLE role)
{
    if (!m_pRoles)
        m_pMain->GetRoleList(&m_pRoles);
    m_pRoles->push_back(role);
    ExcuteScript(QStringLiteral("AddOneRole"), {role.ROLE_CODE, role.ROLE_NAME});
}

void CRoleManage::ModifyRoleItem(ACCESS_ROLE role)
{
    if (!m_pRoles)
        m_pMain->GetRoleList(&m_pRoles);
    const auto it = FindRole(role.ROLE_CODE);
    if (it != m_pRoles->end())
        m_pRoles->erase(it);
    m_pRoles->push_back(role);
    ExcuteScript(QStringLiteral("UpdateRole"), {QString::number(role.ROLE_CODE), role.ROLE_NAME});
}

void CRoleManage::OnBtnClickOK()
{
    close();
}

void CRoleManage::OnClickNext(QString) {}

void CRoleManage::OnAddRole()
{
    if (!m_pRoles || int(m_pRoles->size()) > kMaxRoles)
        return;
    std::sort(m_pRoles->begin(), m_pRoles->end(),
              [](const ACCESS_ROLE& a, const ACCESS_ROLE& b) { return a.ROLE_CODE < b.ROLE_CODE; });
    // The smallest positive number no role uses.
    int nCode = 1;
    for (const ACCESS_ROLE& role : *m_pRoles) {
        if (role.ROLE_CODE == nCode)
            ++nCode;
        else if (role.ROLE_CODE > nCode)
            break;
    }
    m_pEditor->NewRole(nCode);
    m_pEditor->show();
}

void CRoleManage::OnUpdateRole(QString stRoleID)
{
    if (!m_pRoles)
        return;
    const auto it = FindRole(stRoleID.toInt());
    if (it == m_pRoles->end())
        return;
    m_pEditor->EditRole(&*it);
    m_pEditor->show();
}

bool CRoleManage::WithdrawRoleDoors(const ACCESS_ROLE& role)
{
    QMap<int, QString> mapDoors;
    for (const DEVICE_DOOR& door : role.doors)
        CAddRole::MarkDoorChange(&mapDoors, door, QLatin1Char('3'));
    if (mapDoors.isEmpty())
        return true;
    // The doors marked withdrawn and the role's persons queued together, or
    // neither and nothing written.
    CDataBase* pDb = CDataBase::GetInstance();
    if (pDb->ModifyRoleDoors(role, {}, role.doors) != 1) {
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                TranslateToQString("DB OPERATOR error:") + pDb->GetLastError(), 0);
        return false;
    }
    m_pMain->SetOperDevices(mapDoors);
    m_pMain->StartDownloadRights();
    if (!WaitUntilDeviceIdle(m_pMain))
        return true;
    // Not every controller took the role without its doors: the role is not
    // deleted and keeps its doors, which are added back (their persons marked
    // for rewriting, so the controllers written already get them again), and
    // the operator is told.
    QString strText = TranslateToQString("The role was not deleted: not every controller could be written.");
    if (pDb->ModifyRoleDoors(role, role.doors, {}) != 1)
        strText += QLatin1Char(' ') + TranslateToQString("DB OPERATOR error:") + pDb->GetLastError();
    m_pPrompts->ShowMessage(this, TranslateToQString("error"), strText, 0);
    return false;
}

void CRoleManage::OnDeleteRole(QString strRoleID)
{
    if (!m_pRoles)
        return;
    const int nRoleCode = strRoleID.toInt();
    auto it = FindRole(nRoleCode);
    if (it == m_pRoles->end())
        return;
    const QString strQuestion = TranslateToQString("confirm") + TranslateToQString("Delete") + QLatin1Char(' ')
                                + it->ROLE_NAME + QLatin1Char('?');
    if (m_pPrompts->ShowMessage(this, TranslateToQString("confirm"), strQuestion, 1) != 1)
        return;

    // The cached list may change while the download runs: keep a copy.
    const ACCESS_ROLE role = *it;
    if (!WithdrawRoleDoors(role))
        return;

    CDataBase* pDb = CDataBase::GetInstance();
    const bool bDeleted = pDb->DeleteRole(strRoleID);
    if (!bDeleted)
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                TranslateToQString("DB OPERATOR error:") + pDb->GetLastError(), 0);
    m_pMain->RefreshDoorRoleIDs();
    m_pMain->RefreshRightPage();
    it = FindRole(nRoleCode);
    if (bDeleted) {
        ExcuteScript(QStringLiteral("DeleteRole"), {QString::number(role.ROLE_CODE), role.ROLE_NAME});
        if (it != m_pRoles->end())
            m_pRoles->erase(it);
    } else if (it != m_pRoles->end()) {
        // The role stays; after the download its doors are what the database says.
        pDb->GetRoleDoors(&*it);
    }
}

#include "CRoleManage.moc"
