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
    m_smallGroups.ClearMembers();
    m_strGroupId.clear();
    close();
}

void ComboGroupDialog::OnClickNext(QString) {}

const COMBOCARD_GROUP* ComboGroupDialog::EditedGroupNow()
{
    const COMBOCARD_GROUP* pGroup = m_strGroupId.isEmpty() ? nullptr : m_pMain->FindMuchCardOpenDoor(m_strGroupId);
    if (!pGroup)
        ShowErrorText(m_pPrompts, this, "The multi-card group was deleted meanwhile; nothing was stored.");
    return pGroup;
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
    DeferToDialog(this, m_pGroupDialog, [=](ComboGroupDialog* p) { p->OnSelectedDepInfo(strDepName); });
}

void ComboGroupBridge::InitGroupData(QVariantList qList, int nOldGroupIndex, int nNewGroupIndex)
{
    DeferToDialog(this, m_pGroupDialog,
                  [=](ComboGroupDialog* p) { p->InitGroupData(qList, nOldGroupIndex, nNewGroupIndex); });
}
