// OrvoClient: the copy-right and batch-right dialogs, opened from the right page
// and filled from the window's caches.

#include "OrvoClient.h"

#include "CAddRightNew.h"
#include "CCopyRight.h"
#include "CDataBase.h"
#include "TreePath.h"

// Each output is assigned only when its own read succeeds, so a failed department read still lets
// the areas load.
void OrvoClient::RightDlgTrees(std::vector<TREE_NODE_PATH>* pDepartments, std::vector<TREE_NODE_PATH>* pAreas) const
{
    // A tree that cannot be read leaves its filter with "All" alone.
    std::vector<DEPARTMENT> departments;
    if (DepartmentDlgList(&departments))
        *pDepartments = TreePath::Branches(departments, TreePath::DepartmentFields());
    std::vector<AREA> areas;
    if (CDataBase::GetInstance()->GetAllArea(&areas))
        *pAreas = TreePath::Branches(areas, TreePath::AreaFields());
}

void OrvoClient::OpenAddRightDlg()
{
    if (!m_pAddRightNewDlg)
        m_pAddRightNewDlg = new CAddRightNew(this, this, m_pPrompts, MakePageHost());
    // These start empty on each opening, and a failed read leaves them so; the Init calls below
    // then pass an empty list, not one from an earlier opening.
    std::vector<TREE_NODE_PATH> departments, areas;
    RightDlgTrees(&departments, &areas);
    m_pAddRightNewDlg->InitDeptList(departments);
    m_pAddRightNewDlg->InitAreaList(areas);
    m_pAddRightNewDlg->InitTimeGroupList(m_vecTimeGroup);
    m_pAddRightNewDlg->show();
}

void OrvoClient::OpenCopyRightDlg()
{
    if (!m_pCopyRightDlg)
        m_pCopyRightDlg = new CCopyRight(this, this, m_pPrompts, MakePageHost());
    std::vector<TREE_NODE_PATH> departments, areas;
    RightDlgTrees(&departments, &areas);
    m_pCopyRightDlg->InitDeptList(departments);
    m_pCopyRightDlg->InitAreaList(areas);
    // Unlike the areas, which are read from the database on each opening, doors and persons come
    // from the window's caches as they stand now.
    m_pCopyRightDlg->InitDoorSelectList(m_vecDevice);
    m_pCopyRightDlg->InitStaffSelectList(m_vecStaff);
    m_pCopyRightDlg->show();
}

// Mode 1 is the copy dialog and 2 the batch dialog; with another mode, or a dialog not made yet,
// the door is dropped.
void OrvoClient::AddRightDlgDoorItem(int nMode, const DEVICE_DOOR& door, int nDeviceCode)
{
    if (nMode == 1 && m_pCopyRightDlg)
        m_pCopyRightDlg->AddDoorItem(door.DOOR_NAME, nDeviceCode, door.DOOR_CODE, door.AREANAME);
    else if (nMode == 2 && m_pAddRightNewDlg)
        m_pAddRightNewDlg->AddDoorItem(door.DOOR_NAME, nDeviceCode, door.DOOR_CODE, door.AREANAME);
}

// The modes differ from those for doors: 0 is the copy dialog here, and 1 and 2 both mean the
// batch dialog.
void OrvoClient::AddRightDlgStaffItem(int nMode, const STAFF& staff)
{
    // Name "Ann" with code "17" gives "Ann(17)"; the two-argument arg() fills both places in one
    // pass, so a "%2" inside a name stays as text.
    const QString strText = QStringLiteral("%1(%2)").arg(staff.OWNER_Name, staff.OWNER_CODE);
    if (nMode == 0 && m_pCopyRightDlg)
        m_pCopyRightDlg->AddStaffItem(strText, staff.OWNER_CODE, staff.DEPT_FULL_NAME);
    else if ((nMode == 1 || nMode == 2) && m_pAddRightNewDlg)
        m_pAddRightNewDlg->AddStaffItem(strText, staff.OWNER_CODE, staff.DEPT_FULL_NAME);
}
