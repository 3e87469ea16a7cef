// OrvoClient: the dialogs of the controller registration and the trees: the
// manual adding of a controller (and its change from the device list), with
// its door page and the area tree editor, and the department tree. Each is
// made at its first use and kept.

#include "OrvoClient.h"

#include "CDataBase.h"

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
    if (!pDevice || RefusedWhileDeleting(pDevice->DEVICE_CODE))
        return;
    const DEVICE device = *pDevice;
    CManualAdd* pDialog = ManualAddDlg();
    if (!pDialog->OpenModifyDevice(device))
        return;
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
    // Before the dialog is made its rows are read from the database, as the
    // dialog reads them; a mere read makes no page.
    if (!m_pDepartmentDlg)
        return CDataBase::GetInstance()->GetAllDepartment(pList);
    const std::vector<DEPARTMENT>* pDepartments = m_pDepartmentDlg->GetDeptList();
    pList->insert(pList->end(), pDepartments->begin(), pDepartments->end());
    return true;
}
