#pragma once

// One person's card record on its way to the controller during a right
// download. A download of ten thousand persons to each of eighty controllers
// holds 800,000 entries at once, so an entry keeps only what the download
// works out (record number, doors and their schedules) and refers to the rest:
// the right it was made from is a row of the list the running task carries,
// shared by every controller of the dispatch, and the creation time is the
// controller object's one time of the build. Both outlive the entry (the
// lists are emptied before the task lets go of its rows).

#include "DeviceOper.h"

#include <memory>

struct DeviceOper::CardEntry
{
    CardEntry(const ACCESSRIGHT& row, const controllerlib::DeviceTime& built)
        : right(row), created(built), strCardNumbers(row.CARD_NUMBER), strSuperPassword(row.SUPERPASSWORD),
          strOwnerName(row.OWNER_Name), strOwnerCode(row.OWNER_CODE)
    {
    }

    const ACCESSRIGHT& right;
    const controllerlib::DeviceTime& created;
    const QString& strCardNumbers;  // the right's CARD_NUMBER: one or more cards joined by ","
    const QString& strSuperPassword;
    const QString& strOwnerName;
    const QString& strOwnerCode;

    // The record number kept with the right (its RecNumber, else ROLE_RecNumber);
    // after the writes, that of the person's first card.
    int32_t nRecordNumber = -1;
    // Doors in the order 0 to 3, each with the schedule that limits it.
    int8_t nDoors = 0;
    int8_t doors[kMaxDoors] = {};
    int32_t schedules[kMaxDoors] = {};

    // The card record of the entry (card number and record number left for the
    // caller); *pPrints receives the fingerprint bytes the record points to.
    void FillRecord(controllerlib::CardRecord* pRecord, std::unique_ptr<unsigned char[]>* pPrints) const;
};
