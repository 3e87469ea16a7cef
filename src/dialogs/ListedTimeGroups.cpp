/*
 * Compares the time groups a dialog listed with what is stored now and brings the list up to date.
 * ListedVersion gives the store number a write is checked against; Refreshed looks for slots that
 * differ and hands each to Relisted, which goes through the window's cache.
 */
#include "ListedTimeGroups.h"

#include "CDataBase.h"
#include "MainWindowServices.h"
#include "ScheduleRecords.h"

#include <algorithm>

namespace ListedTimeGroups {

std::optional<qint64> ListedVersion(const std::optional<std::vector<TIME_GROUP>>& listed,
                                    const QString& strTimeZone)
{
    // Text that is no number converts to 0 and so counts as no time group.
    const int nSlot = strTimeZone.toInt();
    if (nSlot <= 0 || !listed)
        return std::nullopt;
    for (const TIME_GROUP& group : *listed)
        if (group.GROUP_NUMBNER == nSlot)
            return group.nSyncVersion;
    // With slot 5 listed at version 12, "5" gives 12, while "7", not in the list, gives -1.
    return -1;
}

std::vector<TIME_GROUP> Relisted(MainWindowServices* pMain, std::vector<TIME_GROUP> listed, int nSlot)
{
    pMain->ReloadTimeGroupRecord(nSlot);
    const auto it = std::find_if(listed.begin(), listed.end(),
                                 [nSlot](const TIME_GROUP& group) { return group.GROUP_NUMBNER == nSlot; });
    // Looked up only after the reload, which may replace or drop the cached entry.
    const TIME_GROUP* pNow = pMain->FindTimeGroup(nSlot);
    if (it != listed.end()) {
        if (pNow)
            *it = *pNow;
        else
            listed.erase(it);
    } else if (pNow) {
        listed.push_back(*pNow);
    }
    return listed;
}

std::vector<TIME_GROUP> Refreshed(MainWindowServices* pMain, std::vector<TIME_GROUP> listed,
                                  const QList<int>& slotNumbers, bool* pbChanged)
{
    *pbChanged = false;
    CDataBase* pDb = CDataBase::GetInstance();
    for (const int nSlot : slotNumbers) {
        TIME_GROUP stored;
        // A slot without a row was never given: it reads as free.
        if (!pDb->GetTimeGroup(nSlot, &stored) && !pDb->GetLastError().isEmpty())
            continue;
        const auto it = std::find_if(listed.cbegin(), listed.cend(),
                                     [nSlot](const TIME_GROUP& group) { return group.GROUP_NUMBNER == nSlot; });
        const bool bNamed = !stored.GROUP_NAME.isEmpty();
        // An empty name marks a free slot. An unlisted slot is unchanged while it is free; a
        // listed one only while it is named and both version and name agree. Listed at version 4
        // and stored at 5, it is read again.
        const bool bAsListed = it == listed.cend() ? !bNamed
                                                   : bNamed && it->nSyncVersion == stored.nSyncVersion
                                                         && it->GROUP_NAME == stored.GROUP_NAME;
        if (bAsListed)
            continue;
        listed = Relisted(pMain, std::move(listed), nSlot);
        *pbChanged = true;
    }
    return listed;
}

}  // namespace ListedTimeGroups
