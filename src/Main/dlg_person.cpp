// OrvoClient: the person dialog, opened for a new person or for a cached one.

#include "OrvoClient.h"

#include "CManualAddStaff.h"
#include "PageHost.h"

CManualAddStaff* OrvoClient::StaffDlg()
{
    if (!m_pManualAddStaffDlg)
        m_pManualAddStaffDlg = new CManualAddStaff(this, this, m_pPrompts, MakePageHost());
    return m_pManualAddStaffDlg;
}

void OrvoClient::OnAddManualStaff()
{
    CManualAddStaff* pDialog = StaffDlg();
    pDialog->OpenAddStaff();
    pDialog->show();
}

void OrvoClient::OpenModifyStaffDlg(const STAFF& staff)
{
    CManualAddStaff* pDialog = StaffDlg();
    if (pDialog->OpenModifyStaff(staff))
        pDialog->show();
}

PageHost* OrvoClient::StaffDlgPage() const
{
    return m_pManualAddStaffDlg ? m_pManualAddStaffDlg->host() : nullptr;
}
