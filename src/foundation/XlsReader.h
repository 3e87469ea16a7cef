#pragma once

// Reads the first sheet of an old binary .xls workbook (an OLE2 compound file)
// through the xls-reader program beside the executable, which runs freexl in a
// process of its own: a file that crashes the library fails as damaged.

#include "SheetGrid.h"

#include <QByteArray>
#include <QString>

// Starts with the signature of an OLE2 compound file.
bool LooksLikeOle2(const QByteArray& head);

// Fills grid (created with the limits of the read) and the sheet's name.
// Returns SheetFault::None on success. Cached formula results are not read:
// the library passes over formula cells.
SheetFault ReadXlsWorkbook(const QString& strPath, SheetGrid& grid, QString& strSheetName);
