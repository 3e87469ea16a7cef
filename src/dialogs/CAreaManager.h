#pragma once

#include "AccountRecords.h"
#include "PageDialog.h"
#include "PersonRecords.h"
#include "TreePath.h"

#include <QString>
#include <QVariantList>

#include <vector>

class CManualAddNext;
class MainWindowServices;
class PageHost;
class Prompts;

// The area tree: doors are placed in areas, and areas form a tree whose every
// node is stored with its whole path (names and ids from the top down). The
// operator edits the tree on the page and saves it at once; the dialog keeps
// the tree that the door page of the manual adding and the rights dialogs
// offer as area choices, and exports the area list to a workbook.
//
// It belongs to the door page of the manual adding (its parent), whose area
// choices it refills after every save.
class CAreaManager : public PageDialog
{
    Q_OBJECT

public:
    CAreaManager(CManualAddNext* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

    // Sends the tree to the page: "ClearTree()", then one branch at a time
    // (InitOneNode).
    void LoadTree();
    std::vector<TREE_NODE_PATH> GetAreaTree() const { return m_vecTree; }
    // Reads the areas again and refills the door page's choices.
    bool RefreshAreas();

    const std::vector<AREA>& GetAreaList() const { return m_vecArea; }

public slots:
    // Stores the tree the page shows: per area its names path, id path and tid
    // path; qNum is their number. Accepts the dialog.
    void OnBtnAreaOk(QVariantList qlistArea, QVariantList qlistAreaid, QVariantList qlistAreaTid, QString qNum);
    // Writes the areas' full names to a workbook the operator names, then opens it.
    void OnBtnClickAreaExport();
    void OnBtnClickAreaImport();

private:
    // The window's side of a tree save: its controllers and doors follow an
    // area renamed or removed.
    TreePath::TreeStore<AREA> WindowStore();
    // The device list and the window's areas made again when a save changed
    // areas, and the door page offered the tree the editor holds.
    void OfferStoredTree();
    // The area list read again and the tree built from it; false, with both
    // left as they were, when the read failed.
    bool ReadAreas();
    void BuildTree();
    void ClearTree();

    CManualAddNext* m_pNext = nullptr;
    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    std::vector<TREE_NODE_PATH> m_vecTree;
    std::vector<AREA> m_vecArea;
    bool m_bChanged = false;
};
