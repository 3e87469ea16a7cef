/*
 * Keeps sheet cells in a hash map under one packed row-and-column key, so the map's size is the
 * cell count that the limits are checked against. Storing and merging share a sticky fault: once
 * it is set, both refuse further work until it is reset. Merged ranges are thinned after their
 * cells are stored, since a later store would fill a covered cell again. The used range is worked
 * out afresh from the map at each call.
 */
#include "SheetGrid.h"

#include <algorithm>

const char* SheetFaultText(SheetFault fault)
{
    switch (fault) {
    case SheetFault::None:
        return "";
    case SheetFault::Unreadable:
        return "The file cannot be read.";
    case SheetFault::NotWorkbook:
        return "The file is neither a workbook nor a tab-separated text file.";
    case SheetFault::NotUtf8Text:
        return "The text is not UTF-8. Save the file as UTF-8 text and import it again.";
    case SheetFault::Damaged:
        return "The workbook is damaged or cut short.";
    case SheetFault::Encrypted:
        return "The workbook is protected by a password.";
    case SheetFault::NoWorksheet:
        return "The workbook has no worksheet.";
    case SheetFault::ChartFirst:
        return "The first sheet of the workbook is a chart, not a worksheet.";
    case SheetFault::TooManyCells:
        return "The worksheet has more cells than can be read.";
    case SheetFault::CellTooLong:
        return "A cell of the worksheet holds more text than can be read.";
    case SheetFault::TooLarge:
        return "The workbook is larger than can be read.";
    }
    // Reached only by a value outside the enum, as the switch has no default.
    return "";
}

bool SheetGrid::Put(int nRow, int nColumn, const QString& strText)
{
    if (m_fault != SheetFault::None)
        return false;
    // Checked before the lookup, so a replacement text is held to the length limit too.
    if (m_bLimited && strText.size() > m_limits.nMaxCellText) {
        m_fault = SheetFault::CellTooLong;
        return false;
    }
    const Key key = KeyOf(nRow, nColumn);
    auto it = m_cells.find(key);
    if (it != m_cells.end()) {
        it->second = strText;
        return true;
    }
    // Only a new key counts against the bound: with a limit of 3, the third cell enters at size 2
    // and a fourth fails, while replacing still works.
    if (m_bLimited && Size() >= m_limits.nMaxCells) {
        m_fault = SheetFault::TooManyCells;
        return false;
    }
    m_cells.emplace(key, strText);
    return true;
}

// A missing cell and a stored empty text look alike here; Contains tells them apart.
QString SheetGrid::At(int nRow, int nColumn) const
{
    auto it = m_cells.find(KeyOf(nRow, nColumn));
    return it == m_cells.end() ? QString() : it->second;
}

bool SheetGrid::Contains(int nRow, int nColumn) const
{
    return m_cells.count(KeyOf(nRow, nColumn)) != 0;
}

void SheetGrid::Erase(int nRow, int nColumn)
{
    m_cells.erase(KeyOf(nRow, nColumn));
}

bool SheetGrid::KeepTopLeftOnly(int nFirstRow, int nFirstColumn, int nLastRow, int nLastColumn)
{
    if (m_fault != SheetFault::None)
        return false;
    if (nLastRow < nFirstRow || nLastColumn < nFirstColumn || m_cells.empty())
        return true;
    // Widened before multiplying: 100,000 rows by 50,000 columns is 5,000,000,000, too much for an
    // int.
    const qint64 nArea = qint64(nLastRow - nFirstRow + 1) * (nLastColumn - nFirstColumn + 1);
    const qint64 nCost = std::min(nArea, Size());
    // Charged before anything is erased, so a range that breaks the bound leaves the cells
    // untouched.
    m_nMergeWork += nCost;
    if (m_bLimited && m_nMergeWork > m_limits.nMaxCells) {
        m_fault = SheetFault::TooManyCells;
        return false;
    }
    auto inside = [&](int nRow, int nColumn) {
        return nRow >= nFirstRow && nRow <= nLastRow && nColumn >= nFirstColumn && nColumn <= nLastColumn
            && !(nRow == nFirstRow && nColumn == nFirstColumn);
    };
    // With 200 cells, a 2 by 3 range looks up 6 keys, while a 1000 by 1000 range walks the 200
    // cells instead.
    if (nArea <= Size()) {
        for (int nRow = nFirstRow; nRow <= nLastRow; ++nRow)
            for (int nColumn = nFirstColumn; nColumn <= nLastColumn; ++nColumn)
                if (inside(nRow, nColumn))
                    m_cells.erase(KeyOf(nRow, nColumn));
    } else {
        for (auto it = m_cells.begin(); it != m_cells.end();) {
            if (inside(RowOf(it->first), ColumnOf(it->first)))
                it = m_cells.erase(it);
            else
                ++it;
        }
    }
    return true;
}

void SheetGrid::Clear()
{
    m_cells.clear();
    m_nMergeWork = 0;
    // Without this reset Put would go on refusing; the limits themselves stay.
    m_fault = SheetFault::None;
}

UsedRange SheetGrid::Used() const
{
    UsedRange range;
    int nLastRow = 0;
    int nLastColumn = 0;
    bool bAny = false;
    for (const auto& cell : m_cells) {
        if (cell.second.isEmpty())
            continue;
        const int nRow = RowOf(cell.first);
        const int nColumn = ColumnOf(cell.first);
        // The first filled cell seeds the bounds, because the initial zeros would win every
        // minimum over 1-based positions.
        if (!bAny) {
            range.nFirstRow = nLastRow = nRow;
            range.nFirstColumn = nLastColumn = nColumn;
            bAny = true;
            continue;
        }
        range.nFirstRow = std::min(range.nFirstRow, nRow);
        range.nFirstColumn = std::min(range.nFirstColumn, nColumn);
        nLastRow = std::max(nLastRow, nRow);
        nLastColumn = std::max(nLastColumn, nColumn);
    }
    if (bAny) {
        // Both ends count: rows 3 to 5 give 5 - 3 + 1 = 3. Without a filled cell the range stays
        // all zero.
        range.nRowCount = nLastRow - range.nFirstRow + 1;
        range.nColumnCount = nLastColumn - range.nFirstColumn + 1;
    }
    return range;
}
