#pragma once

#include "PageDialog.h"
#include "ScheduleRecords.h"

#include <vector>

class CAddRole;
class MainWindowServices;
class Prompts;

// The role list: shows the window's cached roles and lets the operator add,
// change and delete them. Adding and changing open the role editor, which this
// dialog owns; deleting takes the role's doors from all its persons on the
// controllers first and removes the role from the database after that.
class CRoleManage : public PageDialog
{
    Q_OBJECT

public:
    // The most roles the add button still adds to.
    static constexpr int kMaxRoles = 500;

    // pEditorHost: the page of the role editor (tests pass a fake).
    CRoleManage(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost = nullptr,
                PageHost* pEditorHost = nullptr);

    CAddRole* Editor() const { return m_pEditor; }

    // Fills the page's table from the window's cached roles.
    void OpenRoleManage();
    // The editor stored a new role; an existing one (it goes to the end of the list).
    void AddRoleItem(ACCESS_ROLE role);
    void ModifyRoleItem(ACCESS_ROLE role);

public slots:
    void OnBtnClickOK();
    void OnClickNext(QString str);
    void OnAddRole();
    void OnUpdateRole(QString stRoleID);
    void OnDeleteRole(QString strRoleID);

private:
    std::vector<ACCESS_ROLE>::iterator FindRole(int nRoleCode);
    // Takes the role's doors from its persons on the controllers; false when
    // the database refused (said here) or the download reported an error.
    bool WithdrawRoleDoors(const ACCESS_ROLE& role);

    MainWindowServices* m_pMain;
    Prompts* m_pPrompts;
    std::vector<ACCESS_ROLE>* m_pRoles = nullptr;
    CAddRole* m_pEditor = nullptr;
};
