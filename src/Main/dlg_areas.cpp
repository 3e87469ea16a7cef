// OrvoClient: the dialogs of the controller registration and the trees: the
// manual adding of a controller (and its change from the device list), with
// its door page and the area tree editor, and the department tree. Each is
// made at its first use and kept.

#include "OrvoClient.h"

#include "CDepartmentManager.h"
#include "CManualAdd.h"
#include "Prompts.h"

CManualAdd* OrvoClient::ManualAddDlg()
{
    if (!m_pManualAddDlg)
        m_pManualAddDlg = new CManualAdd(this, this, m_pPrompts, MakePageHost(), m_makePageHost);
    return m_pManualAddDlg;
}

void OrvoClient::OnAddManual(QString)
{
    CManualAdd* pDialog = ManualAddDlg();
    pDialog->OpenAddDevice(GetNextDeviceID(), m_vecDevice.empty() ? QString() : m_vecDevice.back().DEVICE_IP);
    pDialog->show();
    OnSeOperShow();
}

void OrvoClient::OnModifyDev(QString strIP)
{
    // The device list names the controller by its address.
    const DEVICE* pDevice = CachedDeviceByIP(strIP);
    if (!pDevice)
        return;
    CManualAdd* pDialog = ManualAddDlg();
    pDialog->OpenModifyDevice(*pDevice);
    pDialog->show();
    OnSeOperShow();
}

CDepartmentManager* OrvoClient::GetDepartmentManagerDlg()
{
    if (!m_pDepartmentDlg)
        m_pDepartmentDlg = new CDepartmentManager(this, this, m_pPrompts, MakePageHost());
    return m_pDepartmentDlg;
}

bool OrvoClient::RunDepartmentDlg(QString& strDepartment)
{
    CDepartmentManager* pDialog = GetDepartmentManagerDlg();
    pDialog->SetSelectedDept(strDepartment);
    pDialog->LoadDeptTree();
    if (m_pPrompts->ExecDialog(pDialog) != QDialog::Accepted)
        return false;
    strDepartment = pDialog->GetSelectedDept();
    return true;
}

bool OrvoClient::DepartmentDlgList(std::vector<DEPARTMENT>* pList) const
{
    // Reading the list makes the dialog at its first use, as every opener does.
    const std::vector<DEPARTMENT>* pDepartments = const_cast<OrvoClient*>(this)->GetDepartmentManagerDlg()->GetDeptList();
    pList->insert(pList->end(), pDepartments->begin(), pDepartments->end());
    return true;
}
