#include "CUpdateComboCards.h"

#include "CDataBase.h"
#include "DeferToDialog.h"
#include "DialogMessages.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QMap>
#include <QPointer>

namespace {

class UpdateComboCardsBridge : public ComboGroupBridge
{
    Q_OBJECT

public:
    explicit UpdateComboCardsBridge(CUpdateComboCards* pDialog) : ComboGroupBridge(pDialog), m_pUpdate(pDialog) {}

public slots:
    void OnBtnClickOK(QVariantList qListPersons, int nWeekIndex)
    {
        DeferToDialog(this, m_pUpdate, [=](CUpdateComboCards* p) { p->OnBtnClickOK(qListPersons, nWeekIndex); });
    }

private:
    QPointer<CUpdateComboCards> m_pUpdate;
};

}  // namespace

CUpdateComboCards::CUpdateComboCards(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts,
                                     PageHost* pHost)
    : ComboGroupDialog(pParent, {QStringLiteral("UpdateComboCards.html"), QSize(650, 532), QSize(650, 532)}, pMain,
                       pPrompts, pHost)
{
    setBridge(new UpdateComboCardsBridge(this));
}

bool CUpdateComboCards::OpenComboCardGroup(const COMBOCARD_GROUP* pListed)
{
    m_smallGroups.ClearFilter();
    m_strGroupId.clear();
    m_bEdit = false;
    // The group as stored now, not the window's copy of it: the members are
    // the persons who hold their cards now, and the store compares with it.
    if (!pListed || !OpenStoredGroup(pListed->GROUP_ID))
        return false;
    m_bEdit = true;
    COMBOCARD_GROUP* pGroup = &m_opened;

    // A small group takes the open type of its first member; an empty one
    // keeps the type it had.
    for (int i = 0; i < ComboSmallGroups::kEditedGroups; ++i)
        if (!pGroup->SMALLGROUP_PERSONS[i].empty())
            m_smallGroups.SetOpenType(i, pGroup->SMALLGROUP_PERSONS[i].front().OPENTYPE);
    const std::vector<COMBOCARD_PERSON>& first = pGroup->SMALLGROUP_PERSONS[0];
    host()->emitRow(QStringLiteral("SetData"), {1, pGroup->ENABLE ? 1 : 0, pGroup->DOOR_NAME,
                                                first.empty() ? 1 : first.front().OPENTYPE,
                                                pGroup->SMALLGROUP1_VALIDPERSONCOUNT});

    host()->emitRow(QStringLiteral("OnClearUnSelectedStaffInfoToList"), {});
    host()->emitRow(QStringLiteral("OnClearDepToList"), {});
    CDataBase* pDb = CDataBase::GetInstance();
    std::vector<DEPARTMENT> departments;
    pDb->GetAllDepartment(&departments);
    for (const DEPARTMENT& department : departments)
        host()->emitRow(QStringLiteral("OnAddDepInfoToList"), {department.FULL_NAME, department.FULL_NAME});

    QString strRoles = pGroup->ROLE_IDS;
    if (strRoles.endsWith(QLatin1Char(',')))
        strRoles.chop(1);
    QMap<int, QString> doors{{pGroup->DEVICENO, QString::number(pGroup->DOORNO)}};
    std::vector<STAFF> candidates;
    pDb->GetDoorRightStaff(&candidates, &doors, strRoles);
    m_smallGroups.ClearMembers();
    m_smallGroups.SetCandidates(std::move(candidates));

    // A member who no longer holds a right on the door or its roles is left
    // out; a person who holds two of the saved cards is one member.
    for (int i = 0; i < ComboSmallGroups::kEditedGroups; ++i) {
        for (const COMBOCARD_PERSON& member : pGroup->SMALLGROUP_PERSONS[i]) {
            const STAFF* pCandidate = m_smallGroups.Candidate(member.OWNER_CODE);
            if (!pCandidate || m_smallGroups.IsMember(member.OWNER_CODE, i))
                continue;
            m_smallGroups.AddMember(i, *pCandidate);
            if (i == 0)
                ExcuteScript(QStringLiteral("SetSelectedStaff"), ComboSmallGroups::PersonCells(*pCandidate));
        }
        m_smallGroups.SetCount(i, SmallGroupValidCount(*pGroup, i));
    }
    m_smallGroups.OfferNonMembers(0);
    return true;
}

void CUpdateComboCards::OnBtnClickOK(QVariantList qListPersons, int nWeekIndex)
{
    // Without a group there is nothing to change (the window always gives one).
    if (m_strGroupId.isEmpty())
        return;
    m_smallGroups.Store(nWeekIndex, qListPersons, 2, 3, 4);
    const bool bEnable = qListPersons.value(1).toInt() != 0;
    const int nTotal = m_smallGroups.TotalCount();
    if (nTotal == 0) {
        ShowErrorText(m_pPrompts, this, "please select person!");
        return;
    }

    // The group as this dialog read it, changed as typed: stored only while
    // nobody else changed or deleted it since; a refusal leaves the list,
    // the cache and the controller as stored.
    COMBOCARD_GROUP group = m_opened;
    group.ENABLE = bEnable;
    group.GROUPCOUNT = 4;
    group.VALIDGROUPCOUNT = 4;
    group.VALIDPERSONCOUNT = nTotal;
    m_smallGroups.FillGroup(&group);
    ClampComboCardCounts(group);
    if (!MembersFit(group))
        return;
    CDataBase* pDb = CDataBase::GetInstance();
    bool bOvertaken = false;
    if (!pDb->StoreComboGroupAsRead(group, &bOvertaken)) {
        StoreRefused(pDb->GetLastError(), bOvertaken, {group.GROUP_ID});
        return;
    }
    // The group goes to its own door only.
    m_pMain->AddOperDevice(QString::number(group.DEVICENO), QString::number(group.DOORNO));
    TakeStored({group}, false);
    m_smallGroups.ClearMembers();
    m_pMain->StartUploadMuchCardOpenDoor();
    close();
}

#include "CUpdateComboCards.moc"
