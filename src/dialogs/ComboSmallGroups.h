#pragma once

#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QString>
#include <QVariantList>

#include <array>
#include <vector>

class PageDialog;

// The four small groups that the two multi-card dialogs edit on their person
// side: the persons who may join (the candidates), the members, valid person
// count and open type of each small group, and the department filter of the
// candidate list. The page numbers the small groups 0 to 3.
//
// Members are kept as copies of candidates; when the candidates are replaced,
// a member who is no longer among them leaves its small group, so no small
// group goes on naming a person the page can no longer show.
class ComboSmallGroups
{
public:
    static constexpr int kEditedGroups = 4;

    explicit ComboSmallGroups(PageDialog* pPage) : m_pPage(pPage) {}

    void SetCandidates(std::vector<STAFF> candidates);
    const std::vector<STAFF>& Candidates() const { return m_candidates; }
    // The candidate with the id, null when none.
    const STAFF* Candidate(const QString& strOwnerCode) const;

    // Small group nIndex from a page list: the count, the open type and the
    // member ids from nFirstMember on (ids of no candidate are dropped).
    void Store(int nIndex, const QVariantList& list, int nCountAt, int nTypeAt, int nFirstMember);
    void SetCount(int nIndex, int nCount) { m_groups[nIndex].nCount = nCount; }
    void SetOpenType(int nIndex, int nOpenType) { m_groups[nIndex].nOpenType = nOpenType; }
    int OpenType(int nIndex) const { return m_groups[nIndex].nOpenType; }
    void AddMember(int nIndex, const STAFF& staff) { m_groups[nIndex].members.push_back(staff); }
    bool IsMember(const QString& strOwnerCode, int nIndex) const;
    void ClearMembers();
    // The sum of the four valid person counts.
    int TotalCount() const;

    // The page's switch between small groups: stores the one left (a list as
    // InitGroupData sends it) and shows the one entered. Equal indexes or one
    // above 3 change nothing.
    void Switch(const QVariantList& list, int nOldIndex, int nNewIndex);
    // The candidate list filtered by department ("all": every candidate; else
    // the department and those below it).
    void FilterByDepartment(const QString& strDepName);
    void ClearFilter() { m_strDepFilter.clear(); }
    // Offers every candidate that is not a member of small group nIndex.
    void OfferNonMembers(int nIndex) const;

    // Small groups 1 to 4 of the record from the four edited ones: counts and
    // members, each member with the group's id, its small group and that small
    // group's open type. Small group 5 stays as it is.
    void FillGroup(COMBOCARD_GROUP* pGroup) const;

    // The card a person takes part in a group with, as its controller holds
    // the member: the first card of the person's list, in its one form (a
    // person counts once, whatever number of cards it holds).
    static QString CardInGroup(const STAFF& staff);
    // The page's row of a person: id, name and that card.
    static QVariantList PersonCells(const STAFF& staff);

    // Whether a name (a department or area path) lies at or below strFilter.
    static bool PathMatches(const QString& strPath, const QString& strFilter);

private:
    struct SmallGroup
    {
        std::vector<STAFF> members;
        int nCount = 0;
        int nOpenType = 1;
    };

    void Offer(const char* pFunction, const STAFF& staff) const;

    PageDialog* m_pPage;
    std::vector<STAFF> m_candidates;
    std::array<SmallGroup, kEditedGroups> m_groups;
    QString m_strDepFilter;
};
