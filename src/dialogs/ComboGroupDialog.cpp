/*
 * Holds the steps a multi-card group dialog goes through around a store: read the group afresh,
 * check its members, then take over the stored result or handle a refusal. m_opened is the state a
 * store is compared with, so it is replaced after a successful read and again after another
 * operator's change. The main window's list is brought up to date along the way. Person-side calls
 * go straight on to m_smallGroups, and the bridge at the end defers the page's calls to the
 * dialog.
 */
#include "ComboGroupDialog.h"

#include "CDataBase.h"
#include "DeferToDialog.h"
#include "DialogMessages.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "Prompts.h"

ComboGroupDialog::ComboGroupDialog(QWidget* pParent, const Frame& frame, MainWindowServices* pMain,
                                   Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, frame, pHost), m_pMain(pMain), m_pPrompts(pPrompts ? pPrompts : Prompts::Standard()),
      m_smallGroups(this)
{
}

bool ComboGroupDialog::IsSmallGroupMember(const QString& strOwnerCode, int nGroup) const
{
    return m_smallGroups.IsMember(strOwnerCode, nGroup);
}

void ComboGroupDialog::OnBtnClickClose()
{
    // The candidates and m_opened stay; it is the empty id that marks the dialog as having no
    // group.
    m_smallGroups.ClearMembers();
    m_strGroupId.clear();
    close();
}

void ComboGroupDialog::OnClickNext(QString) {}

bool ComboGroupDialog::OpenStoredGroup(QString strGroupId)
{
    CDataBase* pDb = CDataBase::GetInstance();
    COMBOCARD_GROUP stored;
    // m_opened and m_strGroupId are set together and only on a successful read; the other outcomes
    // leave both as they were.
    switch (pDb->ReadStoredComboGroup(strGroupId, &stored)) {
    case CDataBase::RowRead::Read:
        m_opened = stored;
        m_strGroupId = strGroupId;
        m_pMain->ModifyMuchCardOpenDoorRecord(stored);
        return true;
    case CDataBase::RowRead::Gone:
        // The list is reloaded by id before the message, so it is already current when the
        // operator reads that the group is gone.
        m_pMain->ReloadMuchCardOpenDoorRecord(strGroupId);
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                CDataBase::OtherOperatorText(CDataBase::VersionedRow::ComboGroup,
                                                             CDataBase::RowAtVersion::Gone, strGroupId),
                                0);
        return false;
    case CDataBase::RowRead::Failed:
        ShowDbError(m_pPrompts, this, pDb->GetLastError());
        return false;
    }
    return false;
}

void ComboGroupDialog::StoreRefused(const QString& strWhy, bool bOvertaken, const QStringList& groupIds)
{
    // An ordinary failure leaves m_opened alone, so a retry is compared with the same reading as
    // before.
    if (!bOvertaken) {
        ShowDbError(m_pPrompts, this, strWhy);
        return;
    }
    // The reload comes before the lookup below, which copies the list's record into m_opened; the
    // other way round, the next OK would be compared with the outdated record and refused again.
    // When the group is no longer listed, m_opened stays as it was.
    for (const QString& strId : groupIds)
        m_pMain->ReloadMuchCardOpenDoorRecord(strId);
    // The operator saw the other change: the next OK goes over the group as
    // it is stored now.
    if (!m_strGroupId.isEmpty())
        if (const COMBOCARD_GROUP* pNow = m_pMain->FindMuchCardOpenDoor(m_strGroupId))
            m_opened = *pNow;
    m_pPrompts->ShowMessage(this, TranslateToQString("error"), strWhy, 0);
}

void ComboGroupDialog::TakeStored(const std::vector<COMBOCARD_GROUP>& groups, bool bAdded)
{
    // The record is added or changed first, then reloaded by its id, one group at a time.
    for (const COMBOCARD_GROUP& group : groups) {
        if (bAdded)
            m_pMain->AddMuchCardOpenDoorRecord(group, true);
        else
            m_pMain->ModifyMuchCardOpenDoorRecord(group);
        // With the members as their cards' holders now and the new version;
        // a read that fails leaves the group as stored from here.
        m_pMain->ReloadMuchCardOpenDoorRecord(group.GROUP_ID);
    }
}

bool ComboGroupDialog::MembersFit(const COMBOCARD_GROUP& group)
{
    const QString strRefusal = CDataBase::ComboMembersRefusal(group);
    if (strRefusal.isEmpty())
        return true;
    m_pPrompts->ShowMessage(this, TranslateToQString("error"), strRefusal, 0);
    return false;
}

void ComboGroupDialog::OnSelectedDepInfo(QString strDepName)
{
    m_smallGroups.FilterByDepartment(strDepName);
}

void ComboGroupDialog::InitGroupData(QVariantList qList, int nOldGroupIndex, int nNewGroupIndex)
{
    m_smallGroups.Switch(qList, nOldGroupIndex, nNewGroupIndex);
}

ComboGroupBridge::ComboGroupBridge(ComboGroupDialog* pDialog) : PageBridge(pDialog), m_pGroupDialog(pDialog) {}

void ComboGroupBridge::OnSelectedDepInfo(QString strDepName)
{
    // The lambda captures by value, so the arguments outlive the page's call that brought them.
    DeferToDialog(this, m_pGroupDialog, [=](ComboGroupDialog* p) { p->OnSelectedDepInfo(strDepName); });
}

void ComboGroupBridge::InitGroupData(QVariantList qList, int nOldGroupIndex, int nNewGroupIndex)
{
    DeferToDialog(this, m_pGroupDialog,
                  [=](ComboGroupDialog* p) { p->InitGroupData(qList, nOldGroupIndex, nNewGroupIndex); });
}
