// OrvoClient: the openers of the role list (with its role editor) and of one
// person's rights. Each dialog is made at its first opening and kept.

#include "OrvoClient.h"

#include "CAddStaffRight.h"
#include "CRoleManage.h"

void OrvoClient::OpenRoleManageDlg()
{
    if (!m_pRoleManageDlg)
        m_pRoleManageDlg = new CRoleManage(this, this, m_pPrompts, MakePageHost(), MakePageHost());
    m_pRoleManageDlg->OpenRoleManage();
    m_pRoleManageDlg->show();
}

void OrvoClient::OpenStaffRightDlg(STAFF* pStaff)
{
    if (!m_pAddStaffRightDlg)
        m_pAddStaffRightDlg = new CAddStaffRight(this, this, m_pPrompts, MakePageHost());
    m_pAddStaffRightDlg->OpenForPerson(pStaff);
    m_pAddStaffRightDlg->InitTimeGroupList(m_vecTimeGroup);
    m_pAddStaffRightDlg->show();
}
