#include "CAddRightNew.h"

#include "AccountRecords.h"
#include "DeferPageCall.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageHost.h"
#include "PageLanguage.h"
#include "Prompts.h"
#include "RightBatch.h"
#include "RightDialogLists.h"
#include "ScheduleRecords.h"

#include <QPointer>

namespace {

const QString kPage = QStringLiteral("AddRightNew.html");

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

}  // namespace

CAddRightNew::Variant CAddRightNew::NewVariant()
{
    Variant variant;
    variant.frame.strPage = kPage;
    variant.frame.dialogSize = QSize(632, 770);
    variant.frame.viewSize = QSize(632, 770);
    return variant;
}

CAddRightNew::CAddRightNew(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost)
    : CAddRightNew(pParent, pMain, pPrompts, pHost, NewVariant())
{
}

CAddRightNew::CAddRightNew(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost,
                           const Variant& variant)
    : PageDialog(pParent, variant.frame, pHost),
      m_pMain(pMain),
      m_pPrompts(pPrompts ? pPrompts : Prompts::Standard()),
      m_variant(variant)
{
    setBridge(new AddRightBridge(this));
}

void CAddRightNew::InitDeptList(const std::vector<TREE_NODE_PATH>& vecTree)
{
    ExcuteScript(QStringLiteral("deleteAll"), {QStringLiteral("DepSelect")});
    ExcuteScript(QStringLiteral("ClearList"), {QStringLiteral("UnSelectedStaffs")});
    ExcuteScript(QStringLiteral("ClearList"), {QStringLiteral("SelectedStaffs")});
    RightDialogLists::AddTreeChoices(this, QStringLiteral("DepSelect"), vecTree);
    OnShowStaff(Tr("All"));

    ExcuteScript(QStringLiteral("deleteAllNoDefaultItem"), {QStringLiteral("RightRoleSelect")});
    std::vector<ACCESS_ROLE>* pRoles = nullptr;
    m_pMain->GetRoleList(&pRoles);
    if (pRoles)
        for (const ACCESS_ROLE& role : *pRoles)
            ExcuteScript(QStringLiteral("addSelectItemValue"),
                         {QStringLiteral("RightRoleSelect"), role.ROLE_NAME, QString::number(role.ROLE_CODE)});
}

void CAddRightNew::InitAreaList(const std::vector<TREE_NODE_PATH>& vecTree)
{
    ExcuteScript(QStringLiteral("ClearList"), {QStringLiteral("UnSelectedDoors")});
    ExcuteScript(QStringLiteral("deleteAll"), {QStringLiteral("AreaSelect1")});
    ExcuteScript(QStringLiteral("ClearList"), {QStringLiteral("SelectedDoors")});
    RightDialogLists::AddTreeChoices(this, QStringLiteral("AreaSelect1"), vecTree);
    OnShowDoor(Tr("All"));
}

void CAddRightNew::InitTimeGroupList(const std::vector<TIME_GROUP>& vecGroups)
{
    ExcuteScript(QStringLiteral("deleteAllNoDefaultItem"), {QStringLiteral("TimeZoneSelect")});
    // The newest group first.
    for (auto it = vecGroups.rbegin(); it != vecGroups.rend(); ++it)
        ExcuteScript(QStringLiteral("addSelectItemValue"),
                     {QStringLiteral("TimeZoneSelect"), it->GROUP_NAME, QString::number(it->GROUP_NUMBNER)});
}

void CAddRightNew::OnShowStaff(QString strFilter)
{
    ExcuteScript(QStringLiteral("AddStaff"), {QStringLiteral("0"), QString(), QString(), 0});
    if (m_variant.nStaffListMode != kNoListing)
        m_pMain->ListStaffForRightDlg(strFilter, m_variant.nStaffListMode);
    ExcuteScript(QStringLiteral("AddStaff"), {QString(), QString(), QString(), 2});
}

void CAddRightNew::AddStaffItem(QString strText, QString strPersonID, QString strDepartment)
{
    ExcuteScript(QStringLiteral("AddStaff"), {strText, strPersonID, strDepartment, 1});
}

void CAddRightNew::OnShowDoor(QString strFilter)
{
    RightDialogLists::ListDoors(this, m_pMain, strFilter, m_variant.nDoorListMode);
}

void CAddRightNew::AddDoorItem(QString strDoorName, int nDeviceCode, int nDoorNo, QString strAreaName)
{
    RightDialogLists::AddDoor(this, strDoorName, nDeviceCode, nDoorNo, strAreaName);
}

bool CAddRightNew::ShowProgress(int nTotal, int nDone)
{
    if (nDone == 0)
        m_bCancel = false;
    const double dPercent = nTotal > 0 ? double(nDone) / double(nTotal) * 100.0 : 100.0;
    m_pPrompts->SetHintText(int(dPercent) < 100 ? Tr("Operation in progress.") : Tr("Finish"));
    return true;
}

void CAddRightNew::ProcessCancel()
{
    m_bCancel = true;
}

void CAddRightNew::OnOKClick(QVariantList arrSelStaffs, QVariantList arrSelDoors, QString strTimeZone,
                             int nRoleSelect)
{
    RightBatch::Selection selection;
    if (!RightBatch::ReadSelection(arrSelStaffs, arrSelDoors, nRoleSelect, &selection))
        return;
    const int nPersons = int(selection.persons.size());
    ShowProgress(nPersons, 0);
    RightBatch batch(m_pMain, selection);
    batch.SetWriteOldRole(m_variant.bWriteOldRole);
    batch.Grant(strTimeZone);
    FinishBatch(batch, nPersons, Tr("error"));
}

void CAddRightNew::OnUnOKClick(QVariantList arrSelStaffs, QVariantList arrSelDoors, int nRoleSelect)
{
    RightBatch::Selection selection;
    if (!RightBatch::ReadSelection(arrSelStaffs, arrSelDoors, nRoleSelect, &selection))
        return;
    const int nPersons = int(selection.persons.size());
    ShowProgress(nPersons, 0);
    RightBatch batch(m_pMain, selection);
    batch.Revoke();
    FinishBatch(batch, nPersons, tr("error"));
}

void CAddRightNew::FinishBatch(RightBatch& batch, int nPersons, const QString& strErrorTitle)
{
    if (!batch.TouchedControllers().isEmpty())
        ShowProgress(nPersons, nPersons - 1);
    if (!batch.ErrorText().isEmpty())
        m_pPrompts->ShowMessage(this, strErrorTitle, Tr("DB OPERATOR error:") + batch.ErrorText(), 0);
    if (!batch.HandOver())
        ShowProgress(nPersons, nPersons);
    CloseAndReset();
}

void CAddRightNew::OnBtnClickClose()
{
    CloseAndReset();
}

void CAddRightNew::CloseAndReset()
{
    close();
    if (!m_variant.bReloadOnClose)
        return;
    // The page forgets the lists of this opening; the next opening fills it anew.
    // The page's own call returns first.
    DeferPageCall(this, [this] { ReloadWebView(host(), m_variant.frame.strPage); });
}

// --- Bridge -----------------------------------------------------------------------

AddRightBridge::AddRightBridge(CAddRightNew* pDialog) : PageBridge(pDialog) {}

CAddRightNew* AddRightBridge::rights() const
{
    return static_cast<CAddRightNew*>(dialog());
}

void AddRightBridge::OnShowStaff(QString strFilter)
{
    if (CAddRightNew* pDialog = rights())
        pDialog->OnShowStaff(strFilter);
}

void AddRightBridge::OnShowDoor(QString strFilter)
{
    if (CAddRightNew* pDialog = rights())
        pDialog->OnShowDoor(strFilter);
}

// A batch may ask the operator (its errors): it runs once the page's call returned.
void AddRightBridge::OnOKClick(QVariantList arrSelStaffs, QVariantList arrSelDoors, QString strTimeZone,
                               int nRoleSelect)
{
    QPointer<CAddRightNew> pDialog = rights();
    DeferPageCall(this, [pDialog, arrSelStaffs, arrSelDoors, strTimeZone, nRoleSelect] {
        if (pDialog)
            pDialog->OnOKClick(arrSelStaffs, arrSelDoors, strTimeZone, nRoleSelect);
    });
}

void AddRightBridge::OnUnOKClick(QVariantList arrSelStaffs, QVariantList arrSelDoors, int nRoleSelect)
{
    QPointer<CAddRightNew> pDialog = rights();
    DeferPageCall(this, [pDialog, arrSelStaffs, arrSelDoors, nRoleSelect] {
        if (pDialog)
            pDialog->OnUnOKClick(arrSelStaffs, arrSelDoors, nRoleSelect);
    });
}

void AddRightBridge::ProcessCancel()
{
    if (CAddRightNew* pDialog = rights())
        pDialog->ProcessCancel();
}
