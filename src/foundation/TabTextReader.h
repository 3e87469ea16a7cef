#pragma once

// Tab-separated text, the client's list files. The client's own list exports
// are tab-separated text whatever their name, .xls and .xlsx included, with
// every cell in double quotes (a quote inside doubled) unless the name ends in
// ".txt"; reading one back gives the cells as they were set.

#include "SheetGrid.h"

#include <QByteArray>
#include <QString>

// One cell as the client writes it. A tab or line break inside the text would
// split the cell, so it is written as a blank. A text a spreadsheet would take
// for a formula (beginning with "=", "+", "-" or "@") gets an apostrophe in
// front, and so does one beginning with an apostrophe; TabCellFromFile takes
// it off again. With bQuoted the cell is put in double quotes, a quote inside
// doubled.
QString TabCellForFile(const QString& strText, bool bQuoted);

// The text of a cell as a file holds it. With bUnquote a cell that starts and
// ends with a double quote loses them and its doubled quotes become single; a
// leading apostrophe that TabCellForFile put in front is taken off.
QString TabCellFromFile(const QString& strRaw, bool bUnquote);

// The text of a list file: UTF-8, or UTF-16 when a byte-order mark says so (a
// UTF-8 mark is dropped). False for text that is neither, with *pBadLine the
// 1-based line of the first byte that is not UTF-8; nothing is ever replaced.
bool DecodeTabText(const QByteArray& content, QString* pText, int* pBadLine);

// Fills grid (created with the limits of the read) from content: one row per
// line (a blank line stays an empty row), cells split at tabs and read with
// TabCellFromFile (quoted). CR LF line ends are accepted. Returns NotWorkbook
// for content that holds NUL bytes outside UTF-16 and NotUtf8Text, with
// *pBadLine set, for text that is not UTF-8.
SheetFault ReadTabText(const QByteArray& content, SheetGrid& grid, int* pBadLine = nullptr);
