#pragma once

// What a switch, the batch edit, a card given anew or a drawing sets on a
// person: a field without a value stays as stored. Such a store writes these
// columns alone, on the person's row as it is stored now (CDataBase::
// StoreStaffFields), so that a column another client changed since this
// client read the person stays as that client stored it.

#include "PersonRecords.h"

#include <QDate>
#include <QString>

#include <array>
#include <optional>

struct StaffFields
{
    std::optional<int> ORVOSTATUS;
    std::optional<int> ATTSTATUS;
    std::optional<QDate> START_DATE;
    std::optional<QDate> END_DATE;
    // DEPT_ID and DEPT_FULL_NAME both (single or doubled backslashes).
    std::optional<QString> DEPT_FULL_NAME;
    // The card list; the cards it no longer names are kept as dropped, as
    // every store of a person keeps them.
    std::optional<QString> CARD_NUMBER;
    std::optional<int> CARD_TYPE;
    std::optional<QString> PASSWORD;
    std::optional<int> FirstEnter;
    std::optional<int> USE_NUMBER;
    // Templates of fingerprints 1 to 3, each taken only into a slot that is
    // empty as stored.
    std::array<std::optional<QString>, 3> emptyFingerprints;
    // Bookkeeping: a change of it leaves the person's version as it is.
    std::optional<int> OWNER_ACCESS_RIGHT_STATE;

    // The record as it reads once these are stored over it.
    void ApplyTo(STAFF* pStaff) const;
};
