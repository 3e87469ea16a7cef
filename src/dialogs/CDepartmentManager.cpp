#include "CDepartmentManager.h"

#include "CDataBase.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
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

CDepartmentManager::CDepartmentManager(QWidget* pParent, MainWindowServices* pMain, Prompts*, PageHost* pHost)
    : PageDialog(pParent, DepartmentFrame(), pHost), m_pMain(pMain)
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
    CDataBase* pDb = CDataBase::GetInstance();
    m_pMain->ClearStaffDlgDepartments();
    ClearDeptTree();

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
    store.listed = [this](const QString& strPath) { m_pMain->AddStaffDlgDepartment(strPath); };
    store.failure = [pDb] { return pDb->GetLastError(); };
    const TreePath::SaveResult result = TreePath::SaveTree(qlistArea, qlistAreaid, qlistAreaTid, qNum.toInt(),
                                                           m_vecDept, TreePath::DepartmentFields(), store);
    m_bPersonsAffected = result.bRenamed || result.bDeleted;
    // A department the database refused keeps its persons and its name in the
    // lists too; the operator hears of every refusal, once.
    if (!result.failures.isEmpty())
        m_pMain->OnAlert(TranslateToQString("DB OPERATOR error:") + result.failures.join(QStringLiteral("\r\n")));

    ReloadDeptList();
    if (m_bPersonsAffected)
        m_pMain->ReloadListPage(6);
    m_strSelectedDept = Selectedname.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    accept();
}

#include "CDepartmentManager.moc"
