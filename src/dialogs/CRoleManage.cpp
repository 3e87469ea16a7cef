#include "CRoleManage.h"

#include "CAddRole.h"
#include "CDataBase.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "DialogBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QPointer>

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

void CRoleManage::OnDeleteRole(QString strRoleID)
{
    if (!m_pRoles)
        return;
    // A role of a list the window could not read may lack doors it holds:
    // deleted from that list, its persons would keep those doors.
    const QString strUnread = m_pMain->ReadRolesAgainIfUnread();
    if (!strUnread.isEmpty()) {
        m_pPrompts->ShowMessage(this, TranslateToQString("error"), strUnread, 0);
        return;
    }
    const int nRoleCode = strRoleID.toInt();
    auto it = FindRole(nRoleCode);
    if (it == m_pRoles->end())
        return;
    // A delete of this role pressed again while the first waits for its download.
    if (m_withdrawing.contains(nRoleCode)) {
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                TranslateToQString("Another operation is still running. Try again when it has finished."),
                                0);
        return;
    }
    const QString strQuestion = TranslateToQString("confirm") + TranslateToQString("Delete") + QLatin1Char(' ')
                                + it->ROLE_NAME + QLatin1Char('?');
    if (m_pPrompts->ShowMessage(this, TranslateToQString("confirm"), strQuestion, 1) != 1)
        return;
    // The question's box let other calls run: the role is looked up again.
    it = FindRole(nRoleCode);
    if (it == m_pRoles->end() || m_withdrawing.contains(nRoleCode))
        return;

    // The cached list may change while the download runs: keep a copy.
    const ACCESS_ROLE role = *it;
    // What the role's persons lose is what the database holds for the role
    // at this press, read in the withdrawal's own transaction: another
    // operator may have given it a door this list does not show. The doors
    // are marked withdrawn and the role's persons queued together, or
    // neither and nothing written.
    CDataBase* pDb = CDataBase::GetInstance();
    std::vector<DEVICE_DOOR> doors, marked;
    bool bGone = false;
    if (pDb->WithdrawRoleDoors(role, &doors, &marked, &bGone) != 1) {
        const QString strWhy = pDb->GetLastError();
        if (bGone)
            ReloadRoleItem(nRoleCode);
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                bGone ? strWhy : TranslateToQString("DB OPERATOR error:") + strWhy, 0);
        return;
    }
    QMap<int, QString> mapDoors;
    for (const DEVICE_DOOR& door : doors)
        CAddRole::MarkDoorChange(&mapDoors, door, QLatin1Char('3'));
    if (mapDoors.isEmpty()) {
        DeleteWithdrawnRole(role);
        return;
    }
    // The role goes from the database only once every controller took its
    // persons without its doors: the download is an operation of the main
    // window's, and the delete goes on from its own outcome.
    m_withdrawing.insert(nRoleCode);
    m_pMain->SetOperDevices(mapDoors);
    QPointer<CRoleManage> pThis(this);
    m_pMain->StartDownloadRights([pThis, role, marked](MainWindowServices::DownloadOutcome outcome) {
        if (pThis)
            pThis->RoleDoorsWithdrawn(role, marked, outcome);
    });
}

void CRoleManage::RoleDoorsWithdrawn(const ACCESS_ROLE& role, const std::vector<DEVICE_DOOR>& marked,
                                     MainWindowServices::DownloadOutcome outcome)
{
    m_withdrawing.remove(role.ROLE_CODE);
    CDataBase* pDb = CDataBase::GetInstance();
    switch (outcome) {
    case MainWindowServices::DownloadOutcome::Written:
        DeleteWithdrawnRole(role);
        return;
    case MainWindowServices::DownloadOutcome::Cancelled: {
        // Ended at the step's end: the role's doors are taken from the
        // controllers, the role itself stays, without them.
        const auto it = FindRole(role.ROLE_CODE);
        if (it != m_pRoles->end())
            pDb->GetRoleDoors(&*it);
        m_pMain->RefreshDoorRoleIDs();
        m_pMain->RefreshRightPage();
        m_pPrompts->ShowMessage(this, TranslateToQString("info"),
                                TranslateToQString("Cancelled.") + QLatin1Char(' ')
                                    + TranslateToQString("The role's doors were taken from the controllers; the role "
                                                         "was not deleted."),
                                2);
        return;
    }
    case MainWindowServices::DownloadOutcome::Failed:
        break;
    }
    // Not every controller took the role without its doors: the role is not
    // deleted and keeps the doors this delete withdrew, which are added back
    // (their persons marked for rewriting, so the controllers written already
    // get them again), and the operator is told.
    QString strText = TranslateToQString("The role was not deleted: not every controller could be written.");
    if (pDb->AddRoleDoorsBack(role.ROLE_CODE, marked) != 1)
        strText += QLatin1Char(' ') + TranslateToQString("DB OPERATOR error:") + pDb->GetLastError();
    m_pPrompts->ShowMessage(this, TranslateToQString("error"), strText, 0);
}

void CRoleManage::DeleteWithdrawnRole(const ACCESS_ROLE& role)
{
    CDataBase* pDb = CDataBase::GetInstance();
    std::vector<DEVICE_DOOR> left;
    const bool bDeleted = pDb->DeleteRole(QString::number(role.ROLE_CODE), &left);
    if (!bDeleted)
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                TranslateToQString("DB OPERATOR error:") + pDb->GetLastError(), 0);
    m_pMain->RefreshDoorRoleIDs();
    m_pMain->RefreshRightPage();
    const auto it = FindRole(role.ROLE_CODE);
    if (bDeleted) {
        ExcuteScript(QStringLiteral("DeleteRole"), {QString::number(role.ROLE_CODE), role.ROLE_NAME});
        if (it != m_pRoles->end())
            m_pRoles->erase(it);
    } else if (it != m_pRoles->end()) {
        // The role stays; after the download its doors are what the database says.
        pDb->GetRoleDoors(&*it);
    }
    if (left.empty())
        return;
    // A door another operator gave the role while its withdrawal was written
    // still opens for the role's persons: the delete marked them for
    // rewriting there, and writes those controllers now.
    QMap<int, QString> mapDoors;
    for (const DEVICE_DOOR& door : left)
        CAddRole::MarkDoorChange(&mapDoors, door, QLatin1Char('3'));
    m_pMain->SetOperDevices(mapDoors);
    QPointer<CRoleManage> pThis(this);
    m_pMain->StartDownloadRights([pThis](MainWindowServices::DownloadOutcome outcome) {
        if (pThis && outcome == MainWindowServices::DownloadOutcome::Failed)
            pThis->m_pPrompts->ShowMessage(
                pThis, TranslateToQString("error"),
                TranslateToQString("The role was deleted, but a door another operator gave it meanwhile could not be "
                                   "taken from every controller; the next download takes it."),
                0);
    });
}

bool CRoleManage::ReloadRoleItem(int nRoleCode, ACCESS_ROLE* pStored)
{
    if (!m_pRoles)
        m_pMain->GetRoleList(&m_pRoles);
    ACCESS_ROLE stored;
    const auto it = FindRole(nRoleCode);
    switch (CDataBase::GetInstance()->ReadStoredRole(nRoleCode, &stored)) {
    case CDataBase::RowRead::Read:
        if (it != m_pRoles->end()) {
            *it = stored;
            ExcuteScript(QStringLiteral("UpdateRole"), {QString::number(nRoleCode), stored.ROLE_NAME});
        } else {
            m_pRoles->push_back(stored);
            ExcuteScript(QStringLiteral("AddOneRole"), {stored.ROLE_CODE, stored.ROLE_NAME});
        }
        if (pStored)
            *pStored = stored;
        return true;
    case CDataBase::RowRead::Gone:
        if (it != m_pRoles->end()) {
            ExcuteScript(QStringLiteral("DeleteRole"), {QString::number(nRoleCode), it->ROLE_NAME});
            m_pRoles->erase(it);
        }
        return false;
    case CDataBase::RowRead::Failed:
        break;
    }
    return false;
}

#include "CRoleManage.moc"
