#include "CDepartmentManager.h"

#include "CDataBase.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"
#include "TreePath.h"

#include <QPointer>

namespace {

PageDialog::Frame DepartmentFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("DepartmentManager.html");
    frame.dialogSize = QSize(460, 560);
    frame.viewSize = QSize(460, 560);
    return frame;
}

class DepartmentManagerBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit DepartmentManagerBridge(CDepartmentManager* pDialog) : PageBridge(pDialog), m_pDepartments(pDialog) {}

public slots:
    void OnBtnDeptOk(QVariantList qlistArea, QVariantList qlistAreaid, QVariantList qlistAreaTid, QString qNum,
                     QString Selectedname)
    {
        DeferPageCall(this, [this, qlistArea, qlistAreaid, qlistAreaTid, qNum, Selectedname] {
            if (m_pDepartments)
                m_pDepartments->OnBtnDeptOk(qlistArea, qlistAreaid, qlistAreaTid, qNum, Selectedname);
        });
    }

private:
    QPointer<CDepartmentManager> m_pDepartments;
};

}  // namespace

CDepartmentManager::CDepartmentManager(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts,
                                       PageHost* pHost)
    : PageDialog(pParent, DepartmentFrame(), pHost), m_pMain(pMain),
      m_pPrompts(pPrompts ? pPrompts : Prompts::Standard())
{
    setBridge(new DepartmentManagerBridge(this));
    CDataBase::GetInstance()->GetAllDepartment(&m_vecDept);
    BuildDeptTree();
    m_pMain->FillStaffDlgDeptTree(m_vecDeptTree);
    m_strSelectedDept.clear();
}

void CDepartmentManager::ClearDeptTree()
{
    m_vecDeptTree.clear();
}

void CDepartmentManager::BuildDeptTree()
{
    const std::vector<TREE_NODE_PATH> branches = TreePath::Branches(m_vecDept, TreePath::DepartmentFields());
    m_vecDeptTree.insert(m_vecDeptTree.end(), branches.begin(), branches.end());
}

bool CDepartmentManager::ReloadDeptList()
{
    m_vecDept.clear();
    const bool bRead = CDataBase::GetInstance()->GetAllDepartment(&m_vecDept);
    ClearDeptTree();
    BuildDeptTree();
    return bRead;
}

void CDepartmentManager::LoadDeptTree()
{
    const QString strTarget = QLatin1Char('\\') + m_strSelectedDept;
    // The page starts afresh: what was edited and not saved last time is gone.
    ExcuteScript(QStringLiteral("ClearTree"));
    for (const TREE_NODE_PATH& branch : m_vecDeptTree) {
        const TreePath::BranchLists lists = TreePath::ListsOf(branch);
        host()->emitRow(QStringLiteral("InitOneNode"), {lists.names, lists.ids, lists.ids, lists.strPath == strTarget});
    }
    ExcuteScript(QStringLiteral("LoadStaffNode"));
}

DEPARTMENT* CDepartmentManager::FindDeptByFullName(QString strFullName)
{
    CDataBase* pDb = CDataBase::GetInstance();
    return TreePath::FindPath(strFullName, m_vecDept, TreePath::DepartmentFields(),
                              [pDb](const DEPARTMENT& dept) { return pDb->AddDepartment(dept); });
}

void CDepartmentManager::OnBtnClickClose()
{
    m_strSelectedDept.clear();
    reject();
}

void CDepartmentManager::OnBtnDeptOk(QVariantList qlistArea, QVariantList qlistAreaid, QVariantList qlistAreaTid,
                                     QString qNum, QString Selectedname)
{
    // What the page sent is checked whole before anything is stored: an entry
    // that cannot be read would otherwise delete the department it stands for.
    const QString strRefused = TreePath::RefusedEntries(qlistArea, qlistAreaid, qlistAreaTid, qNum);
    if (!strRefused.isEmpty()) {
        m_pPrompts->ShowMessage(this, TranslateToQString("error"), strRefused, 0);
        return;
    }
    CDataBase* pDb = CDataBase::GetInstance();

    TreePath::TreeStore<DEPARTMENT> store;
    store.add = [pDb](const DEPARTMENT& dept) { return pDb->AddDepartment(dept); };
    store.modify = [pDb](const QString& strId, const QString& strIdPath, const QString& strFull,
                         const QString& strOldFull) {
        return pDb->ModifyDepartment(strId, strIdPath, strFull, strIdPath, QString(), strOldFull);
    };
    store.renamed = [this](const QString& strId, const QString& strFull, const QString& strOldFull) {
        m_pMain->RenameStaffDepartment(strId, strFull, strId, strOldFull);
    };
    store.remove = [pDb](const QString& strId) { return pDb->DeleteDepartment(strId); };
    store.removed = [this](const QString& strId, const QString& strFull) {
        m_pMain->RemoveStaffDepartment(strId, strFull);
    };
    bool bCleared = false;
    store.listed = [this, &bCleared](const QString& strPath) {
        if (!bCleared)
            m_pMain->ClearStaffDlgDepartments();
        bCleared = true;
        m_pMain->AddStaffDlgDepartment(strPath);
    };
    // The tree as stored is read in the same transaction: the list the window
    // and the person dialogs take is what was committed, or nothing is.
    std::vector<DEPARTMENT> stored;
    store.together = [pDb, &stored](const std::function<bool()>& stores) {
        return pDb->RunInTransaction([&] {
            stored.clear();
            return stores() && pDb->GetAllDepartment(&stored);
        });
    };
    const TreePath::SaveResult result =
        TreePath::SaveTree(qlistArea, qlistAreaid, qlistAreaTid, m_vecDept, TreePath::DepartmentFields(), store);
    if (!result.bStored) {
        // Nothing was stored: the editor keeps what the operator made.
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                TranslateToQString("DB OPERATOR error:") + pDb->GetLastError(), 0);
        return;
    }
    // A tree saved empty leaves the person dialog no department either.
    if (!bCleared)
        m_pMain->ClearStaffDlgDepartments();
    m_bPersonsAffected = result.bRenamed || result.bDeleted;
    m_vecDept = std::move(stored);
    ClearDeptTree();
    BuildDeptTree();
    if (m_bPersonsAffected)
        m_pMain->ReloadListPage(6);
    m_strSelectedDept = Selectedname.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    accept();
}

#include "CDepartmentManager.moc"
