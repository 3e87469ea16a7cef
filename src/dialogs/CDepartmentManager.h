#pragma once

#include "AccountRecords.h"
#include "PageDialog.h"
#include "TreePath.h"

#include <QString>
#include <QVariantList>

#include <vector>

class MainWindowServices;
class PageHost;
class Prompts;

// The department tree: the dialog in which the operator edits it and picks a
// person's department, and the keeper of the department list and tree that the
// rest of the program reads. A department is placed by its full name, the names
// from the top down joined by single backslashes; persons refer to it by that
// name. The list is read at construction and again after every save.
class CDepartmentManager : public PageDialog
{
    Q_OBJECT

public:
    CDepartmentManager(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr);

    // The department the page marks as chosen.
    void SetSelectedDept(const QString& strFullName) { m_strSelectedDept = strFullName; }
    QString GetSelectedDept() const { return m_strSelectedDept; }
    // Sends the tree to the page ("ClearTree()", InitOneNode per branch, then
    // "LoadStaffNode()").
    void LoadDeptTree();
    void ClearDeptTree();
    void BuildDeptTree();
    // The list read again from the database and the tree built from it; false
    // (the list then empty) when the database could not be read.
    bool ReloadDeptList();
    std::vector<TREE_NODE_PATH>* GetDeptTree() { return &m_vecDeptTree; }
    std::vector<DEPARTMENT>* GetDeptList() { return &m_vecDept; }
    // The department of a full name, its missing levels created first (in the
    // database and the list); else the first whose full name ends with it; null
    // when none.
    DEPARTMENT* FindDeptByFullName(QString strFullName);

public slots:
    // Closes without saving; nothing is chosen.
    void OnBtnClickClose() override;
    // Stores the tree the page shows (per department its name path, id path and
    // tid path; qNum their number), takes the operator's choice and accepts.
    void OnBtnDeptOk(QVariantList qlistArea, QVariantList qlistAreaid, QVariantList qlistAreaTid, QString qNum,
                     QString Selectedname);

private:
    // The window's side of a tree save: its persons follow a department
    // renamed or removed.
    TreePath::TreeStore<DEPARTMENT> WindowStore();
    // The list and the tree as stored, the person dialog's choices made
    // again; the window told what other clients renamed or removed since the
    // departments were as in known.
    // order: the ids of the page's entries, the person dialog's order.
    void TakeStoredDepartments(std::vector<DEPARTMENT> stored, const std::vector<DEPARTMENT>& known,
                               const QStringList& order = {});

    MainWindowServices* m_pMain = nullptr;
    Prompts* m_pPrompts = nullptr;
    std::vector<TREE_NODE_PATH> m_vecDeptTree;
    std::vector<DEPARTMENT> m_vecDept;
    QString m_strSelectedDept;
    bool m_bPersonsAffected = false;
};
