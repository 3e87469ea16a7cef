#pragma once

// Reads the first sheet of a workbook file, choosing the reader by the file's
// content and never by its name: a zip archive is an .xlsx or .ods workbook, an
// OLE2 file an old .xls workbook, and UTF-8 text is read as tab-separated text.

#include "SheetGrid.h"

#include <QString>

// What a read found beside the cells.
struct WorkbookReadInfo
{
    bool bText = false;  // the file was tab-separated text: its cells are exact
    int nBadLine = 0;    // for NotUtf8Text: the line that is not UTF-8
};

// Fills grid (created with the limits of the read) with the whole first sheet
// and strSheetName with its name (empty when the file names none). On failure
// the grid is emptied and the fault says why.
SheetFault ReadWorkbookFile(const QString& strPath, SheetGrid& grid, QString& strSheetName,
                            WorkbookReadInfo* pInfo = nullptr);
