#pragma once

// Time groups as a window lists them: stored in the slots named, each read
// back with its slot's store, which a dialog that writes a time group checks
// the slot against.

#include "CDataBase.h"
#include "ScheduleRecords.h"

#include <QList>
#include <QPair>
#include <QString>

#include <vector>

inline std::vector<TIME_GROUP> StoredTimeGroups(const QList<QPair<int, QString>>& named)
{
    CDataBase* pDb = CDataBase::GetInstance();
    std::vector<TIME_GROUP> groups;
    if (pDb->GetNewTimeGroupNo() <= 0)
        return groups;
    for (const auto& [nSlot, strName] : named) {
        TIME_GROUP group;
        group.GROUP_NUMBNER = nSlot;
        group.GROUP_NAME = strName;
        if (pDb->ModifyTimeGroup(group) && pDb->GetTimeGroup(nSlot, &group))
            groups.push_back(group);
    }
    return groups;
}
