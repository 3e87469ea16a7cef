#pragma once

#include "MainWindowServices.h"
#include "PageDialog.h"
#include "ScheduleRecords.h"

#include <QSet>

#include <vector>

class CAddRole;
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
    // The role read again, in its place in the list and on the page (another
    // operator changed or deleted it): true, with *pStored, when it is stored.
    bool ReloadRoleItem(int nRoleCode, ACCESS_ROLE* pStored = nullptr);

public slots:
    void OnBtnClickOK();
    void OnClickNext(QString str);
    void OnAddRole();
    void OnUpdateRole(QString stRoleID);
    void OnDeleteRole(QString strRoleID);

private:
    std::vector<ACCESS_ROLE>::iterator FindRole(int nRoleCode);
    // The download that took the role's doors from its persons has ended:
    // the role is deleted, or kept with a word.
    // marked: the doors the delete withdrew, given back when it does not go on.
    void RoleDoorsWithdrawn(const ACCESS_ROLE& role, const std::vector<DEVICE_DOOR>& marked,
                            MainWindowServices::DownloadOutcome outcome);
    // The role, its doors taken from the controllers, leaves the database and
    // the lists; a door given to it meanwhile is then taken from its
    // controllers too.
    void DeleteWithdrawnRole(const ACCESS_ROLE& role);

    MainWindowServices* m_pMain;
    Prompts* m_pPrompts;
    std::vector<ACCESS_ROLE>* m_pRoles = nullptr;
    CAddRole* m_pEditor = nullptr;
    // The roles whose doors are being taken from the controllers.
    QSet<int> m_withdrawing;
};
