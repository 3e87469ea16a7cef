#pragma once

#include "PersonRecords.h"

#include <QString>

// A person as the client makes one by itself, from a card or an imported row:
// a general card with the default card password, no rights, valid from
// yesterday for forty years, and the fixed defaults of the other fields.
STAFF NewStaffRecord(const QString& strId, const QString& strName, const QString& strCard);
