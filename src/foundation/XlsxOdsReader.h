#pragma once

// Reads the first sheet of an .xlsx or .ods workbook (a zip archive) through
// the workbook library, after its table of contents has been checked.

#include "SheetGrid.h"

#include <QString>

// Fills grid (created with the limits of the read) and the sheet's name.
// Returns SheetFault::None on success; on failure grid may hold part of the
// sheet and the caller drops it.
SheetFault ReadXlsxOdsWorkbook(const QString& strPath, SheetGrid& grid, QString& strSheetName);
