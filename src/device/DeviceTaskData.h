#pragma once

// What the preparation of a download picks for one controller at dispatch. It
// travels with that controller's own copy of the task, so a later dispatch (a
// second download queued while the first still waits or runs) never changes
// what a queued or running download writes.

#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QMultiHash>
#include <QString>

#include <memory>
#include <vector>

struct DeviceTaskData
{
    // Right downloads: the right list of the dispatch, shared by every
    // controller that took the task, and the rows of it this controller takes;
    // the role-door text (after the last ":" of the dispatch's door text, ""
    // when there is none).
    std::shared_ptr<const std::vector<ACCESSRIGHT>> pRightList;
    std::vector<int> rightRows;
    QString strRoleDoors;
    // Record numbers this controller holds as another person's written card,
    // as the database knows them (number -> person); a card the download takes
    // away never removes them.
    QMultiHash<quint32, QString> recordOwners;
    std::vector<TIME_GROUP> vecTimeGroups;
    std::vector<HOLIDAY> vecHolidays;
    std::vector<COMBOCARD_GROUP> vecGroups;

    // Copies of the rows this controller takes.
    std::vector<ACCESSRIGHT> Rights() const
    {
        std::vector<ACCESSRIGHT> rights;
        rights.reserve(rightRows.size());
        for (const int nRow : rightRows)
            rights.push_back(pRightList->at(size_t(nRow)));
        return rights;
    }
};
