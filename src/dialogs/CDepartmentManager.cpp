#include "CDepartmentManager.h"

#include "CDataBase.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"
#include "TreePath.h"

#include <QPointer>

#include <algorithm>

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

TreePath::TreeStore<DEPARTMENT> CDepartmentManager::WindowStore()
{
    TreePath::TreeStore<DEPARTMENT> store;
    store.renamed = [this](const QString& strId, const QString& strFull, const QString& strOldFull) {
        m_pMain->RenameStaffDepartment(strId, strFull, strId, strOldFull);
    };
    store.removed = [this](const QString& strId, const QString& strFull) {
        m_pMain->RemoveStaffDepartment(strId, strFull);
    };
    return store;
}

void CDepartmentManager::TakeStoredDepartments(std::vector<DEPARTMENT> stored, const std::vector<DEPARTMENT>& known,
                                               const QStringList& order)
{
    // What other clients renamed or removed since `known` reaches the
    // window's persons, the person dialog's choices and the lists.
    bool bAffected = false;
    TreePath::TreeStore<DEPARTMENT> store = WindowStore();
    const auto renamed = store.renamed;
    const auto removed = store.removed;
    store.renamed = [&](const QString& strId, const QString& strFull, const QString& strOldFull) {
        renamed(strId, strFull, strOldFull);
        bAffected = true;
    };
    store.removed = [&](const QString& strId, const QString& strFull) {
        removed(strId, strFull);
        bAffected = true;
    };
    TreePath::FollowStored(known, stored, TreePath::DepartmentFields(), store);
    m_vecDept = std::move(stored);
    ClearDeptTree();
    BuildDeptTree();
    // The person dialog offers the departments as stored, in the order the
    // page listed them, those other clients made meanwhile after them (a
    // tree saved empty leaves it none either).
    std::vector<const DEPARTMENT*> listed;
    for (const QString& strId : order)
        for (const DEPARTMENT& dept : m_vecDept)
            if (dept.DEPT_ID == strId && std::find(listed.begin(), listed.end(), &dept) == listed.end())
                listed.push_back(&dept);
    for (const DEPARTMENT& dept : m_vecDept)
        if (std::find(listed.begin(), listed.end(), &dept) == listed.end())
            listed.push_back(&dept);
    m_pMain->ClearStaffDlgDepartments();
    for (const DEPARTMENT* pDept : listed)
        m_pMain->AddStaffDlgDepartment(pDept->FULL_NAME);
    m_bPersonsAffected = m_bPersonsAffected || bAffected;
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

    TreePath::TreeStore<DEPARTMENT> store = WindowStore();
    bool bOvertaken = false;
    store.hold = [pDb, &bOvertaken](const DEPARTMENT& read) { return pDb->HoldsDepartment(read, &bOvertaken); };
    store.add = [pDb](const DEPARTMENT& dept) { return pDb->AddDepartment(dept); };
    store.modify = [pDb](const QString& strId, const QString& strIdPath, const QString& strFull,
                         const QString& strOldFull) {
        return pDb->ModifyDepartment(strId, strIdPath, strFull, strIdPath, QString(), strOldFull);
    };
    store.remove = [pDb](const QString& strId) { return pDb->DeleteDepartment(strId); };
    // The tree as stored is read in the same transaction: the list the window
    // and the person dialogs take is what was committed, or nothing is.
    std::vector<DEPARTMENT> stored;
    store.together = [pDb, &stored, &bOvertaken](const std::function<bool()>& stores) {
        return pDb->RunInTransaction([&] {
            stored.clear();
            bOvertaken = false;
            return stores() && pDb->GetAllDepartment(&stored);
        });
    };
    m_bPersonsAffected = false;
    std::vector<DEPARTMENT> expected;
    const TreePath::SaveResult result = TreePath::SaveTree(qlistArea, qlistAreaid, qlistAreaTid, m_vecDept,
                                                           TreePath::DepartmentFields(), store, &expected);
    if (!result.bStored && bOvertaken) {
        // Another operator changed or deleted a department this tree renames
        // or deletes: nothing was stored, and the tree shows the departments
        // as they are stored now, with what the window holds of them.
        // A read that fails is tried once more; a second failure is said
        // with the refusal, the tree kept as it was.
        QString strWhy = pDb->GetLastError();
        std::vector<DEPARTMENT> now;
        const auto readNow = [&] {
            now.clear();
            return pDb->GetAllDepartment(&now);
        };
        if (readNow() || readNow()) {
            const std::vector<DEPARTMENT> known = m_vecDept;
            TakeStoredDepartments(std::move(now), known);
            if (m_bPersonsAffected)
                m_pMain->ReloadListPage(6);
        } else {
            strWhy += QLatin1Char(' ') + TranslateToQString("DB OPERATOR error:") + pDb->GetLastError();
        }
        SetSelectedDept(TreePath::SinglePath(Selectedname));
        LoadDeptTree();
        m_pPrompts->ShowMessage(this, TranslateToQString("error"), strWhy, 0);
        return;
    }
    if (!result.bStored) {
        // Nothing was stored: the editor keeps what the operator made.
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                TranslateToQString("DB OPERATOR error:") + pDb->GetLastError(), 0);
        return;
    }
    m_bPersonsAffected = result.bRenamed || result.bDeleted;
    QStringList order;
    for (int i = 0; i < qlistAreaid.size() && i < qlistAreaTid.size(); ++i)
        order << TreePath::EntryKey(qlistAreaid[i].toString(), qlistAreaTid[i].toString());
    TakeStoredDepartments(std::move(stored), expected, order);
    if (m_bPersonsAffected)
        m_pMain->ReloadListPage(6);
    m_strSelectedDept = TreePath::SinglePath(Selectedname);
    accept();
}

#include "CDepartmentManager.moc"
