#pragma once

// What the preparation of a download picks for one controller at dispatch. It
// travels with that controller's own copy of the task, so a later dispatch (a
// second download queued while the first still waits or runs) never changes
// what a queued or running download writes.

#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QHash>
#include <QMap>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The roles of every door as the role doors stood when a right download was
// dispatched, keyed by the device code followed by the door digit: every role
// with a row for the door (a door being added or withdrawn included), and the
// roles that hold it (not one being withdrawn). Read from the database at
// dispatch, so neither a later edit nor a cache another client has not
// refreshed changes what the download writes.
struct RoleDoorLists
{
    QMap<QString, QString> touching;
    QMap<QString, QString> held;
};

struct DeviceTaskData;

// What an upload of time groups or holidays to a selection reads once at
// dispatch: the pending slots, and per slot the controllers that wrote it
// already, so that each controller picks its own without a read of its own.
struct PendingSchedules
{
    std::vector<TIME_GROUP> vecTimeGroups;
    std::vector<HOLIDAY> vecHolidays;
    QHash<int, QSet<int>> writtenBy;
    // The upload as other clients see it (CDataBase::BeginScheduleUpload), 0
    // when it could not be noted (then nothing is offered).
    qint64 nUploadId = 0;
    // What a controller that wrote none of the slots takes: made once and
    // shared by all such controllers (copying every slot for each of a
    // thousand froze the window).
    mutable std::shared_ptr<const DeviceTaskData> pEverySlot;
};

struct DeviceTaskData
{
    // Right downloads: the right list of the dispatch, shared by every
    // controller that took the task, and the rows of it this controller takes;
    // the role-door text (after the last ":" of the dispatch's door text, ""
    // when there is none).
    std::shared_ptr<const std::vector<ACCESSRIGHT>> pRightList;
    std::vector<int> rightRows;
    QString strRoleDoors;
    // The roles holding doors 0 to 3 of this controller, from RoleDoorLists;
    // empty when the dispatch read none (the device map's lists then serve,
    // with the role-door text).
    QStringList heldDoorRoles;
    // Record numbers this controller holds as another person's written card,
    // as the database knows them (number -> person); a card the download takes
    // away never removes them.
    QMultiHash<quint32, QString> recordOwners;
    // Of those, the record numbers of the persons who hold one of the
    // dropped cards of these rows now and reach this controller (number ->
    // person): the only ones a dropped card's record is kept for. A committed
    // record number alone may be older than the person's cards.
    QMultiHash<quint32, QString> cardHolders;
    // A full right download: the controller's count of commits as it was read
    // before the rights were (CDataBase::ReadRightCommits), -1 when not read.
    qint64 nRightCommitsBase = -1;
    std::vector<TIME_GROUP> vecTimeGroups;
    std::vector<HOLIDAY> vecHolidays;
    // The upload the time groups or holidays belong to; each report names it.
    qint64 nScheduleUpload = 0;
    std::vector<COMBOCARD_GROUP> vecGroups;
    // Why the group members' cards were not read ("" when they were).
    QString strGroupsUnread;
    // Why the controller's groups themselves were not read ("" when they were).
    QString strGroupListUnread;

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
