#pragma once

// Writes a new .xlsx workbook of text cells with libxlsxwriter. The workbook
// goes to a file beside the target first and replaces the target only when it
// is complete, so a failed save leaves an existing file as it was.

#include "SheetGrid.h"

#include <QString>

#include <vector>

struct SheetToWrite
{
    QString strName;  // a name a worksheet cannot take gives "Sheet<n>"
    const SheetGrid* pCells = nullptr;
};

// The reason given when the workbook cannot be written at all.
extern const char kWorkbookWriteFailed[];

// On failure pReason is the language key of the reason.
bool WriteXlsxWorkbook(const QString& strPath, const std::vector<SheetToWrite>& sheets, const char*& pReason);
