/*
 * Grants or revokes rights for the persons and doors chosen on a web page, as one batch. The Init
 * methods fill the page's lists by script calls, and the page calls back through AddRightBridge. A
 * grant or revoke click leads to StartBatch, which creates the RightBatch held in m_pBatch; while
 * that is set, further clicks are ignored. Progress goes to the hint text. The finished signal is
 * queued to FinishBatch, which takes the batch over, reports its outcome, hands stored rights to
 * the main window and decides whether the dialog closes.
 */
#include "CAddRightNew.h"

#include "AccountRecords.h"
#include "DeferPageCall.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageHost.h"
#include "PageLanguage.h"
#include "Prompts.h"
#include "RightBatch.h"
#include "ListedTimeGroups.h"
#include "RightDialogLists.h"
#include "PersonRecords.h"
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

// The shared constructor: the variant decides page, sizes, listing modes, reload on close and
// whether the old role is written. A derived dialog passes its own variant and may set another
// bridge afterwards.
CAddRightNew::CAddRightNew(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost,
                           const Variant& variant)
    : PageDialog(pParent, variant.frame, pHost),
      m_pMain(pMain),
      m_pPrompts(pPrompts ? pPrompts : Prompts::Standard()),
      m_variant(variant)
{
    setBridge(new AddRightBridge(this));
}

// Fills the department choices, the person list and the role choices. The old entries go first, so
// calling it again does not double them, and persons chosen before are cleared too.
void CAddRightNew::InitDeptList(const std::vector<TREE_NODE_PATH>& vecTree)
{
    ExcuteScript(QStringLiteral("deleteAll"), {QStringLiteral("DepSelect")});
    ExcuteScript(QStringLiteral("ClearList"), {QStringLiteral("UnSelectedStaffs")});
    ExcuteScript(QStringLiteral("ClearList"), {QStringLiteral("SelectedStaffs")});
    RightDialogLists::AddTreeChoices(this, QStringLiteral("DepSelect"), vecTree);
    OnShowStaff(Tr("All"));

    ExcuteScript(QStringLiteral("deleteAllNoDefaultItem"), {QStringLiteral("RightRoleSelect")});
    // The main window hands out a pointer to its own list; it stays null when there is none, and
    // the role choice is then left without roles.
    std::vector<ACCESS_ROLE>* pRoles = nullptr;
    m_pMain->GetRoleList(&pRoles);
    if (pRoles)
        for (const ACCESS_ROLE& role : *pRoles)
            ExcuteScript(QStringLiteral("addSelectItemValue"),
                         {QStringLiteral("RightRoleSelect"), role.ROLE_NAME, QString::number(role.ROLE_CODE)});
}

// Does for areas and doors what InitDeptList does for departments and persons, and clears the
// chosen doors as well.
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
    // Kept as the operator sees them: StartBatch takes the version of the chosen group from here,
    // so that a group changed since then can be noticed.
    m_listedGroups = vecGroups;
    ExcuteScript(QStringLiteral("deleteAllNoDefaultItem"), {QStringLiteral("TimeZoneSelect")});
    // The newest group first.
    for (auto it = vecGroups.rbegin(); it != vecGroups.rend(); ++it)
        ExcuteScript(QStringLiteral("addSelectItemValue"),
                     {QStringLiteral("TimeZoneSelect"), it->GROUP_NAME, QString::number(it->GROUP_NUMBNER)});
}

void CAddRightNew::OnShowStaff(QString strFilter)
{
    // The last argument marks the step of a listing: 0 before the rows, 1 for a row sent by
    // AddStaffItem, 2 after them. Both ends are sent even with kNoListing, which gives an empty
    // list.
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

// Sets the hint text for nDone of nTotal persons. A call with nDone 0 counts as a new start and
// clears the cancel flag.
bool CAddRightNew::ShowProgress(int nTotal, int nDone)
{
    if (nDone == 0)
        m_bCancel = false;
    // An empty total counts as complete, which also avoids a division by zero. The cut to a whole
    // number keeps the hint open until the end: 199 of 200 is 99.5, taken as 99, and only 200 of
    // 200 shows the finish text.
    const double dPercent = nTotal > 0 ? double(nDone) / double(nTotal) * 100.0 : 100.0;
    if (int(dPercent) >= 100) {
        m_pPrompts->SetHintText(Tr("Finish"));
        return true;
    }
    // The persons done so far, once any are.
    QString strText = Tr("Operation in progress.");
    if (nDone > 0)
        strText += QStringLiteral(" %1 / %2").arg(nDone).arg(nTotal);
    m_pPrompts->SetHintText(strText);
    return true;
}

// Stays true until FinishBatch has taken the batch, so also for the moment between the batch's
// last signal and its handling here.
bool CAddRightNew::IsBatchRunning() const
{
    return m_pBatch != nullptr;
}

// Only asks the batch to stop. Whether it was cancelled or still stored its rights is known from
// the outcome in FinishBatch, so the dialog is not closed here.
void CAddRightNew::ProcessCancel()
{
    m_bCancel = true;
    if (m_pBatch)
        m_pBatch->Cancel();
}

void CAddRightNew::OnOKClick(QVariantList arrSelStaffs, QVariantList arrSelDoors, QString strTimeZone,
                             int nRoleSelect)
{
    RightBatch::Selection selection;
    // A click during a running batch, or with a selection that cannot be read, is dropped before
    // anything changes.
    if (m_pBatch || !RightBatch::ReadSelection(arrSelStaffs, arrSelDoors, nRoleSelect, &selection))
        return;
    m_strErrorTitle = Tr("error");
    StartBatch(selection, true, strTimeZone);
}

void CAddRightNew::OnUnOKClick(QVariantList arrSelStaffs, QVariantList arrSelDoors, int nRoleSelect)
{
    RightBatch::Selection selection;
    if (m_pBatch || !RightBatch::ReadSelection(arrSelStaffs, arrSelDoors, nRoleSelect, &selection))
        return;
    m_strErrorTitle = tr("error");
    StartBatch(selection, false, QString());
}

// Sets up the one running batch. Signals and cancel are connected before the start, so that an
// early report or a quick cancel is not lost.
void CAddRightNew::StartBatch(const RightBatch::Selection& selection, bool bGrant, const QString& strTimeZone)
{
    std::vector<ACCESS_ROLE>* pRoles = nullptr;
    m_pMain->GetRoleList(&pRoles);
    // The roles are passed as a copy, so the batch does not depend on the main window's list while
    // it runs.
    m_pBatch = std::make_unique<RightBatch>(selection, pRoles ? *pRoles : std::vector<ACCESS_ROLE>());
    m_pBatch->SetWriteOldRole(m_variant.bWriteOldRole);
    // The signal gives done before total, ShowProgress takes total before done.
    connect(m_pBatch.get(), &RightBatch::ProgressSignal, this, [this](int nDone, int nTotal) {
        // The end is told by FinishBatch, once the outcome is known.
        if (m_pBatch && nDone < nTotal)
            ShowProgress(nTotal, nDone);
    });
    // Queued, because FinishBatch destroys the batch: it must run from the event loop and not
    // inside the batch's own emit.
    connect(m_pBatch.get(), &RightBatch::FinishedSignal, this, &CAddRightNew::FinishBatch, Qt::QueuedConnection);
    // The hint may outlive the dialog; the guarded pointer turns a late cancel into nothing.
    QPointer<CAddRightNew> pThis(this);
    m_hintCancel = m_pPrompts->ConnectHintCancel(this, [pThis] {
        if (pThis)
            pThis->ProcessCancel();
    });
    ShowProgress(int(selection.persons.size()), 0);
    // Kept for FinishBatch, which lists the time groups anew if this one has changed. A revoke has
    // none and passes an empty text.
    m_strTimeZone = strTimeZone;
    if (bGrant)
        m_pBatch->StartGrant(strTimeZone, ListedTimeGroups::ListedVersion(m_listedGroups, strTimeZone));
    else
        m_pBatch->StartRevoke();
}

void CAddRightNew::FinishBatch()
{
    if (!m_pBatch)
        return;
    // The thread has emitted its last signal: it ends at once.
    std::unique_ptr<RightBatch> pBatch = std::move(m_pBatch);
    QObject::disconnect(m_hintCancel);
    const int nPersons = pBatch->PersonCount();
    switch (pBatch->Outcome()) {
    case CDataBase::BatchOutcome::Stored:
        if (!pBatch->DownloadListError().isEmpty()) {
            // Stored, but no list to send: nothing goes out, and the next
            // download of changes takes the rows from the change tables.
            m_pPrompts->SetHintText(Tr("Finish"));
            m_pPrompts->ShowMessage(this, m_strErrorTitle,
                                    Tr("DB OPERATOR error:")
                                        + Tr("The rights are stored and wait for the next download: the rights to "
                                             "download could not be read.")
                                        + QStringLiteral("\r\n") + pBatch->DownloadListError(),
                                    0);
            break;
        }
        // The window's download, or its commit, ends the hint.
        ShowProgress(nPersons, nPersons - 1);
        if (!pBatch->TouchedControllers().isEmpty()) {
            // The touched controllers are made known before their download starts. With none
            // touched there is nothing to send, and the stored rights only need the commit.
            m_pMain->SetOperDevices(pBatch->TouchedControllers());
            m_pMain->StartDownloadPreparedRights(pBatch->TouchedControllers().keys(), pBatch->ControllersInService());
        } else {
            m_pMain->CommitPendingRights();
        }
        break;
    case CDataBase::BatchOutcome::Refused: {
        // Every refused person by name and id, with the server's reason.
        QStringList lines;
        for (const QString& strRefusal : pBatch->Refused()) {
            // A refusal is the person's id, a tab and the reason. "1001", tab, "reason" becomes
            // "name(1001): reason", or "1001: reason" when the person is not found. The reason
            // runs to the end of the text, so further tabs in it are kept.
            const QString strPerson = strRefusal.section(QLatin1Char('\t'), 0, 0);
            const STAFF* pStaff = m_pMain->FindStaff(strPerson, QString(), QString());
            const QString strName = pStaff ? QStringLiteral("%1(%2)").arg(pStaff->OWNER_Name, strPerson) : strPerson;
            lines << strName + QStringLiteral(": ") + strRefusal.section(QLatin1Char('\t'), 1);
        }
        m_pPrompts->SetHintText(Tr("Finish"));
        m_pPrompts->ShowMessage(this, m_strErrorTitle,
                                Tr("DB OPERATOR error:") + Tr("No right was changed. Refused:") + QStringLiteral("\r\n")
                                    + lines.join(QStringLiteral("\r\n")),
                                0);
        break;
    }
    case CDataBase::BatchOutcome::Cancelled:
        m_pPrompts->SetHintText(Tr("Cancelled: no right was changed."));
        break;
    case CDataBase::BatchOutcome::Failed:
        m_pPrompts->SetHintText(Tr("Finish"));
        if (pBatch->TimeGroupChanged()) {
            // The group chosen is no longer the one listed: the list shows the
            // time groups as stored now, the persons and doors stay chosen.
            m_pPrompts->ShowMessage(this, m_strErrorTitle, pBatch->ErrorText(), 0);
            InitTimeGroupList(ListedTimeGroups::Relisted(m_pMain, *m_listedGroups, m_strTimeZone.toInt()));
            break;
        }
        m_pPrompts->ShowMessage(this, m_strErrorTitle,
                                Tr("DB OPERATOR error:") + Tr("No right was changed.") + QStringLiteral("\r\n")
                                    + pBatch->ErrorText(),
                                0);
        break;
    }
    // Nothing of a refused or failed batch was stored: the dialog stays with
    // the operator's persons, doors, time group and role for another try.
    const CDataBase::BatchOutcome outcome = pBatch->Outcome();
    // Stored and cancelled batches close the dialog, also when the download list could not be
    // read, since those rights are stored already.
    if (outcome != CDataBase::BatchOutcome::Refused && outcome != CDataBase::BatchOutcome::Failed)
        CloseAndReset();
}

void CAddRightNew::OnBtnClickClose()
{
    CloseAndReset();
}

// Closes the window and, if the variant asks for it, loads the page again; otherwise the page
// keeps its contents for the next showing.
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

// The cast holds because the constructor takes nothing but a CAddRightNew. The callers test for
// null before they use the result.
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
    // The dialog may be gone by the time the deferred call runs, hence the guarded pointer. The
    // selection is captured by value, as the page's call has ended by then.
    QPointer<CAddRightNew> pDialog = rights();
    DeferPageCall(this, [pDialog, arrSelStaffs, arrSelDoors, strTimeZone, nRoleSelect] {
        if (pDialog)
            pDialog->OnOKClick(arrSelStaffs, arrSelDoors, strTimeZone, nRoleSelect);
    });
}

void AddRightBridge::OnUnOKClick(QVariantList arrSelStaffs, QVariantList arrSelDoors, int nRoleSelect)
{
    // Deferred for the same reason as a grant; there is no time group to pass on.
    QPointer<CAddRightNew> pDialog = rights();
    DeferPageCall(this, [pDialog, arrSelStaffs, arrSelDoors, nRoleSelect] {
        if (pDialog)
            pDialog->OnUnOKClick(arrSelStaffs, arrSelDoors, nRoleSelect);
    });
}

// Not deferred, unlike the two above: it only sets a flag and tells the batch, so it can run
// inside the page's call.
void AddRightBridge::ProcessCancel()
{
    if (CAddRightNew* pDialog = rights())
        pDialog->ProcessCancel();
}
