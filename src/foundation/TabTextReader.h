#pragma once

// Tab-separated text handed to the workbook reader. The client's own list
// exports are tab-separated text whatever their name, .xls and .xlsx included,
// with every cell in double quotes; reading one back as a workbook gives the
// cells without those quotes.

#include "SheetGrid.h"

#include <QByteArray>

// Fills grid (created with the limits of the read) from content: one row per
// line (a blank line stays an empty row), cells split at tabs, one pair of
// quotes around a whole cell removed. Content must be UTF-8 without NUL bytes;
// a byte-order mark and CR LF line ends are accepted. Returns NotWorkbook for
// content that is no such text.
SheetFault ReadTabText(const QByteArray& content, SheetGrid& grid);
