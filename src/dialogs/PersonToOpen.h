#pragma once

// A dialog that stores a person it read (the person dialog, card loss) opens
// on the person as stored now, not as the window's list last read it: another
// client may have changed the person since, and the dialog's save stores it
// only while it is still as read.

#include "PersonRecords.h"

#include <QString>

class MainWindowServices;

// The person of listed read again through the window (whose cache and list
// take it): "" with *pStored the person as stored, else what to tell the
// operator (the person is gone since, or the read failed).
QString ReadPersonToOpen(MainWindowServices* pMain, const STAFF& listed, STAFF* pStored);
