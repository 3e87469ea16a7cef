#include "CAreaManager.h"

#include "CDataBase.h"
#include "CExcelOper.h"
#include "CManualAddNext.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"
#include "TreePath.h"

#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QUrl>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

PageDialog::Frame AreaFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("AreaManager.html");
    frame.dialogSize = QSize(448, 548);
    frame.viewSize = QSize(448, 548);
    return frame;
}

class AreaManagerBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit AreaManagerBridge(CAreaManager* pDialog) : PageBridge(pDialog), m_pAreas(pDialog) {}

public slots:
    void OnBtnAreaOk(QVariantList qlistArea, QVariantList qlistAreaid, QVariantList qlistAreaTid, QString qNum)
    {
        DeferPageCall(this, [this, qlistArea, qlistAreaid, qlistAreaTid, qNum] {
            if (m_pAreas)
                m_pAreas->OnBtnAreaOk(qlistArea, qlistAreaid, qlistAreaTid, qNum);
        });
    }
    void OnBtnClickAreaExport()
    {
        DeferPageCall(this, [this] {
            if (m_pAreas)
                m_pAreas->OnBtnClickAreaExport();
        });
    }
    void OnBtnClickAreaImport() {}

private:
    QPointer<CAreaManager> m_pAreas;
};

}  // namespace

CAreaManager::CAreaManager(CManualAddNext* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, AreaFrame(), pHost), m_pNext(pParent), m_pMain(pMain), m_pPrompts(pPrompts)
{
    setBridge(new AreaManagerBridge(this));
    ReadAreas();
    if (m_pNext)
        m_pNext->FillAreaList(m_vecTree);
}

bool CAreaManager::ReadAreas()
{
    // A read that fails leaves the list and the tree as they were: an empty
    // tree would offer no area anywhere, and a save from it would store every
    // area again.
    std::vector<AREA> areas;
    if (!CDataBase::GetInstance()->GetAllArea(&areas))
        return false;
    m_vecArea = std::move(areas);
    ClearTree();
    BuildTree();
    return true;
}

void CAreaManager::BuildTree()
{
    m_vecTree = TreePath::Branches(m_vecArea, TreePath::AreaFields());
}

void CAreaManager::ClearTree()
{
    m_vecTree.clear();
}

void CAreaManager::LoadTree()
{
    // The page starts afresh: what was edited and not saved last time is gone.
    ExcuteScript(QStringLiteral("ClearTree"));
    for (const TREE_NODE_PATH& branch : m_vecTree) {
        const TreePath::BranchLists lists = TreePath::ListsOf(branch);
        host()->emitRow(QStringLiteral("InitOneNode"), {lists.names, lists.ids, lists.ids});
    }
}

bool CAreaManager::RefreshAreas()
{
    if (!ReadAreas())
        return false;
    return m_pNext ? m_pNext->FillAreaList(m_vecTree) : false;
}

TreePath::TreeStore<AREA> CAreaManager::WindowStore()
{
    TreePath::TreeStore<AREA> store;
    store.renamed = [this](const QString& strId, const QString& strFull, const QString& strOldFull) {
        m_pMain->RenameDeviceArea(strId, strFull, strId, strOldFull);
        m_bChanged = true;
    };
    store.removed = [this](const QString& strId, const QString& strFull) {
        m_pMain->RemoveDeviceArea(strId, strFull);
        m_bChanged = true;
    };
    return store;
}

void CAreaManager::OnBtnAreaOk(QVariantList qlistArea, QVariantList qlistAreaid, QVariantList qlistAreaTid,
                               QString qNum)
{
    // What the page sent is checked whole before anything is stored: an entry
    // that cannot be read would otherwise delete the area it stands for.
    const QString strRefused = TreePath::RefusedEntries(qlistArea, qlistAreaid, qlistAreaTid, qNum);
    if (!strRefused.isEmpty()) {
        m_pPrompts->ShowMessage(this, Tr("error"), strRefused, 0);
        return;
    }
    CDataBase* pDb = CDataBase::GetInstance();
    m_bChanged = false;

    TreePath::TreeStore<AREA> store = WindowStore();
    bool bOvertaken = false;
    store.hold = [pDb, &bOvertaken](const AREA& read) { return pDb->HoldsArea(read, &bOvertaken); };
    store.add = [pDb](const AREA& area) { return pDb->AddArea(area); };
    store.modify = [pDb](const QString& strId, const QString& strIdPath, const QString& strFull,
                         const QString& strOldFull) {
        return pDb->ModifyArea(strId, strIdPath, strFull, strIdPath, QString(), strOldFull);
    };
    store.remove = [pDb](const QString& strId) { return pDb->DeleteArea(strId); };
    bool bCleared = false;
    store.listed = [this, &bCleared](const QString& strPath) {
        if (!m_pNext)
            return;
        if (!bCleared)
            m_pNext->ExcuteScript(QStringLiteral("deleteAllArea"));
        bCleared = true;
        m_pNext->ExcuteScript(QStringLiteral("addAreaItem"), {strPath, strPath});
    };
    store.together = [pDb, &bOvertaken](const std::function<bool()>& stores) {
        return pDb->RunInTransaction([&] {
            bOvertaken = false;
            return stores();
        });
    };
    std::vector<AREA> stored;
    const TreePath::SaveResult result =
        TreePath::SaveTree(qlistArea, qlistAreaid, qlistAreaTid, m_vecArea, TreePath::AreaFields(), store, &stored);
    if (!result.bStored && bOvertaken) {
        // Another operator changed or deleted an area this tree renames or
        // deletes: nothing was stored, and the tree shows the areas as they
        // are stored now, as do the window and the door page.
        // A read that fails is tried once more; a second failure is said
        // with the refusal, the editor keeping the tree it held.
        QString strWhy = pDb->GetLastError();
        const std::vector<AREA> known = m_vecArea;
        if (ReadAreas() || ReadAreas()) {
            TreePath::FollowStored(known, m_vecArea, TreePath::AreaFields(), WindowStore());
            OfferStoredTree();
        } else {
            strWhy += QLatin1Char(' ') + Tr("DB OPERATOR error:") + pDb->GetLastError();
        }
        LoadTree();
        m_pPrompts->ShowMessage(this, Tr("error"), strWhy, 0);
        return;
    }
    if (!result.bStored) {
        // Nothing was stored: the editor keeps what the operator made.
        m_pPrompts->ShowMessage(this, Tr("error"), Tr("DB OPERATOR error:") + pDb->GetLastError(), 0);
        return;
    }
    m_bChanged = m_bChanged || result.bAdded;

    // The tree as stored, read back. The store took: a read that fails is
    // tried once more, and a second failure is said. The editor and the door
    // page then hold the tree as this store left them (what others stored
    // meanwhile comes with the next read), never the one from before the
    // store, which would take back the names just sent to the door page.
    // What other clients renamed or removed meanwhile reaches the window.
    if (ReadAreas() || ReadAreas()) {
        TreePath::FollowStored(stored, m_vecArea, TreePath::AreaFields(), WindowStore());
    } else {
        m_pPrompts->ShowMessage(this, Tr("error"),
                                Tr("The areas are stored, but they could not be read again: ") + pDb->GetLastError(), 0);
        m_vecArea = std::move(stored);
        ClearTree();
        BuildTree();
    }
    OfferStoredTree();
    accept();
}

void CAreaManager::OfferStoredTree()
{
    if (m_bChanged) {
        m_pMain->ReloadListPage(5);
        m_pMain->GetAllArea();
    }
    if (m_pNext)
        m_pNext->FillAreaList(m_vecTree);
}

void CAreaManager::OnBtnClickAreaExport()
{
    QString strFile = m_pPrompts->GetSaveFileName(this, Tr("Open File"), QDir::homePath() + QStringLiteral("/Area"),
                                                  QStringLiteral("Excel(*.xlsx);;Excel(*.xls)"));
    if (strFile.isEmpty())
        return;
    const QString strLower = strFile.toLower();
    if (!strLower.endsWith(QLatin1String(".xls")) && !strLower.endsWith(QLatin1String(".xlsx")))
        strFile += QStringLiteral(".xlsx");

    CExcelOper* pExcel = CExcelOper::GetInstance();
    if (!pExcel->Open(strFile, strFile.right(4).toLower(), false))
        return;
    pExcel->SetCell(1, 1, Tr("Region"));
    int nRow = 2;
    for (const AREA& area : m_vecArea)
        pExcel->SetCell(nRow++, 1, area.FULL_NAME);
    const bool bSaved = pExcel->Save(strFile);
    const QString strError = pExcel->GetLastError();
    pExcel->Close();
    // A workbook that was not written is not opened as if it had been.
    if (!bSaved) {
        m_pPrompts->ShowMessage(this, Tr("error"), strError, 0);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(strFile));
}

void CAreaManager::OnBtnClickAreaImport() {}

#include "CAreaManager.moc"
