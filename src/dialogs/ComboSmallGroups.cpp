/*
 * Keeps the person side of a multi-card group between the page and the record. Candidates are set
 * first, because Store and SetCandidates look members up among them and drop ids they do not find.
 * While the operator moves between small groups, Switch saves the page's list for the one left and
 * sends out the one entered. FillGroup finally writes all four into the record; the small group
 * still on the page must have gone through Store before that.
 */
#include "ComboSmallGroups.h"

#include "Helpers.h"
#include "PageDialog.h"
#include "PageHost.h"

#include <algorithm>

namespace {

const QString kAll = QStringLiteral("all");

}  // namespace

bool ComboSmallGroups::PathMatches(const QString& strPath, const QString& strFilter)
{
    // The added backslash keeps the filter "Sales" from taking "Sales2", while "Sales\East"
    // matches.
    return strPath == strFilter || strPath.contains(strFilter + QLatin1Char('\\'));
}

void ComboSmallGroups::SetCandidates(std::vector<STAFF> candidates)
{
    // The new list must be in place before the loop, as Candidate searches it. Members are copied
    // again from it, so one who stays also gets the new name and cards.
    m_candidates = std::move(candidates);
    for (SmallGroup& group : m_groups) {
        std::vector<STAFF> kept;
        for (const STAFF& member : group.members)
            if (const STAFF* pCandidate = Candidate(member.OWNER_CODE))
                kept.push_back(*pCandidate);
        group.members = std::move(kept);
    }
}

const STAFF* ComboSmallGroups::Candidate(const QString& strOwnerCode) const
{
    const auto it = std::find_if(m_candidates.begin(), m_candidates.end(),
                                 [&](const STAFF& staff) { return staff.OWNER_CODE == strOwnerCode; });
    // Points into m_candidates, so it holds only until the next SetCandidates; callers copy the
    // record.
    return it == m_candidates.end() ? nullptr : &*it;
}

void ComboSmallGroups::Store(int nIndex, const QVariantList& list, int nCountAt, int nTypeAt, int nFirstMember)
{
    if (nIndex < 0 || nIndex >= kEditedGroups)
        return;
    SmallGroup& group = m_groups[nIndex];
    group.nCount = list.value(nCountAt).toInt();
    group.nOpenType = list.value(nTypeAt).toInt();
    group.members.clear();
    // Item 0 says how many member ids follow, and the loop stops at the end of the list if there
    // are fewer. With nFirstMember 3 and item 0 equal to 2, items 3 and 4 are read. A missing item
    // reads as 0.
    const int nMembers = list.value(0).toInt();
    for (int i = 0; i < nMembers && nFirstMember + i < list.size(); ++i)
        if (const STAFF* pCandidate = Candidate(list[nFirstMember + i].toString()))
            group.members.push_back(*pCandidate);
}

bool ComboSmallGroups::IsMember(const QString& strOwnerCode, int nIndex) const
{
    if (nIndex < 0 || nIndex >= kEditedGroups)
        return false;
    const std::vector<STAFF>& members = m_groups[nIndex].members;
    return std::any_of(members.begin(), members.end(),
                       [&](const STAFF& staff) { return staff.OWNER_CODE == strOwnerCode; });
}

void ComboSmallGroups::ClearMembers()
{
    for (SmallGroup& group : m_groups)
        group.members.clear();
}

int ComboSmallGroups::TotalCount() const
{
    // Adds the required counts, not the members: counts 2, 1, 0, 0 give 3 however many persons are
    // listed.
    int nTotal = 0;
    for (const SmallGroup& group : m_groups)
        nTotal += group.nCount;
    return nTotal;
}

QString ComboSmallGroups::CardInGroup(const STAFF& staff)
{
    // A person without a card gets an empty text.
    return CardNumberKeys(staff.CARD_NUMBER).value(0);
}

QVariantList ComboSmallGroups::PersonCells(const STAFF& staff)
{
    return {staff.OWNER_CODE, staff.OWNER_Name, CardInGroup(staff)};
}

void ComboSmallGroups::Offer(const char* pFunction, const STAFF& staff) const
{
    m_pPage->ExcuteScript(QString::fromLatin1(pFunction), PersonCells(staff));
}

void ComboSmallGroups::Switch(const QVariantList& list, int nOldIndex, int nNewIndex)
{
    if (nOldIndex < 0 || nNewIndex < 0 || nOldIndex >= kEditedGroups || nNewIndex >= kEditedGroups
        || nOldIndex == nNewIndex)
        return;
    m_pPage->host()->emitRow(QStringLiteral("OnClearUnSelectedStaffInfoToList"), {});
    // The two callers' lists differ: here the open type is item 1 and the count item 2, while the
    // OK list has the count at 2, the type at 3 and members from 4.
    Store(nOldIndex, list, 2, 1, 3);

    const SmallGroup& entered = m_groups[nNewIndex];
    for (const STAFF& member : entered.members)
        Offer("SetSelectedStaff", member);
    // Here the filter takes its own department only, not those below it.
    for (const STAFF& staff : m_candidates)
        if (!IsMember(staff.OWNER_CODE, nNewIndex)
            && (m_strDepFilter.isEmpty() || staff.DEPT_FULL_NAME == m_strDepFilter))
            Offer("SetUnSelectedStaff2", staff);
    m_pPage->ExcuteScript(QStringLiteral("SetValidPersonNumber"), {entered.nCount, entered.nOpenType});
}

void ComboSmallGroups::FilterByDepartment(const QString& strDepName)
{
    const bool bAll = strDepName == kAll;
    // Choosing the same department again leaves the page's list untouched. "all" is kept as an
    // empty filter, so it never equals the stored one and always sends the list again.
    if (strDepName == m_strDepFilter)
        return;
    m_pPage->host()->emitRow(QStringLiteral("OnClearUnSelectedStaffInfoToList"), {});
    for (const STAFF& staff : m_candidates)
        if (bAll || PathMatches(staff.DEPT_FULL_NAME, strDepName))
            Offer("SetUnSelectedStaff2", staff);
    m_strDepFilter = bAll ? QString() : strDepName;
}

void ComboSmallGroups::OfferNonMembers(int nIndex) const
{
    for (const STAFF& staff : m_candidates)
        if (!IsMember(staff.OWNER_CODE, nIndex))
            Offer("SetUnSelectedStaff2", staff);
}

void ComboSmallGroups::FillGroup(COMBOCARD_GROUP* pGroup) const
{
    for (int i = 0; i < kEditedGroups; ++i) {
        const SmallGroup& group = m_groups[i];
        SmallGroupValidCount(*pGroup, i) = group.nCount;
        std::vector<COMBOCARD_PERSON>& members = pGroup->SMALLGROUP_PERSONS[i];
        // Emptied first, because the record may still hold the members it was read with.
        members.clear();
        for (const STAFF& staff : group.members) {
            COMBOCARD_PERSON member;
            member.GROUP_ID = pGroup->GROUP_ID;
            // The record numbers small groups from 1, so index 0 becomes 1 and index 3 becomes 4.
            member.SMALLGROUPNO = i + 1;
            // The person's whole card text goes in here, not just the first card that PersonCells
            // shows.
            member.CARDID = staff.CARD_NUMBER;
            member.OWNER_CODE = staff.OWNER_CODE;
            member.OWNER_Name = staff.OWNER_Name;
            member.OPENTYPE = group.nOpenType;
            members.push_back(member);
        }
    }
}
