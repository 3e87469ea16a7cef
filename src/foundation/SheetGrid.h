#pragma once

// One worksheet's cells as texts, addressed by 1-based row and column. The
// readers fill it from a workbook file (bounded by SheetLimits, because a
// workbook is outside input), CExcelOper fills another from SetCell for saving.

#include <QString>
#include <QtGlobal>

#include <unordered_map>

// What one Open may read. A file beyond them fails cleanly instead of running
// the machine out of memory; the sizes a file claims for itself are only ever
// compared with these, never used to reserve memory.
struct SheetLimits
{
    // Cells holding a value, and cell formats kept for them.
    static constexpr qint64 kDefaultMaxCells = 5'000'000;
    // Characters of one cell: a spreadsheet program keeps no more in one cell.
    static constexpr int kDefaultMaxCellText = 32'767;
    // Bytes of the file, and of each member of a workbook archive once unpacked.
    static constexpr qint64 kDefaultMaxSourceBytes = qint64(512) * 1024 * 1024;

    qint64 nMaxCells = kDefaultMaxCells;
    int nMaxCellText = kDefaultMaxCellText;
    qint64 nMaxSourceBytes = kDefaultMaxSourceBytes;
};

// Why a workbook could not be read. Each has its own text for the operator.
enum class SheetFault {
    None,
    Unreadable,    // the file cannot be opened or read
    NotWorkbook,   // neither a workbook nor text
    NotUtf8Text,   // text, but neither UTF-8 nor UTF-16 with a byte-order mark
    Damaged,       // a workbook, but cut short or corrupt
    Encrypted,     // protected by a password
    NoWorksheet,   // a workbook without any worksheet
    ChartFirst,    // the first sheet is a chart sheet
    TooManyCells,  // more cells than SheetLimits::nMaxCells
    CellTooLong,   // a cell longer than SheetLimits::nMaxCellText
    TooLarge,      // the file or an archive member beyond SheetLimits::nMaxSourceBytes
};

// The language key of a fault's text.
const char* SheetFaultText(SheetFault fault);

// The bounding box of the cells that hold a value.
struct UsedRange
{
    int nFirstRow = 0;
    int nFirstColumn = 0;
    int nRowCount = 0;
    int nColumnCount = 0;
};

class SheetGrid
{
public:
    using Key = quint64;
    using Cells = std::unordered_map<Key, QString>;

    // A grid without limits takes every cell (the cells a caller sets itself).
    SheetGrid() = default;
    explicit SheetGrid(const SheetLimits& limits) : m_limits(limits), m_bLimited(true) {}

    static Key KeyOf(int nRow, int nColumn)
    {
        return (Key(quint32(nRow)) << 32) | quint32(nColumn);
    }
    static int RowOf(Key key) { return int(quint32(key >> 32)); }
    static int ColumnOf(Key key) { return int(quint32(key)); }

    // Stores or replaces a cell. False, with Fault() set, when a limited grid
    // would pass its cell bound or the text is longer than a cell may be; the
    // grid then keeps what it had.
    bool Put(int nRow, int nColumn, const QString& strText);
    // The cell's text, or an empty text.
    QString At(int nRow, int nColumn) const;
    bool Contains(int nRow, int nColumn) const;
    void Erase(int nRow, int nColumn);
    // Keeps only the top-left cell of a merged range. Visiting costs the
    // smaller of the range's area and the number of cells, and all ranges of a
    // read together may cost no more than the cell bound: a file that needs more
    // fails with TooManyCells.
    bool KeepTopLeftOnly(int nFirstRow, int nFirstColumn, int nLastRow, int nLastColumn);

    const Cells& AllCells() const { return m_cells; }
    qint64 Size() const { return qint64(m_cells.size()); }
    bool IsEmpty() const { return m_cells.empty(); }
    void Clear();

    // Over the cells whose text is not empty.
    UsedRange Used() const;

    const SheetLimits& Limits() const { return m_limits; }
    SheetFault Fault() const { return m_fault; }
    // Records a fault found outside the grid (by a reader's own checks).
    void SetFault(SheetFault fault) { m_fault = fault; }

private:
    Cells m_cells;
    SheetLimits m_limits;
    bool m_bLimited = false;
    qint64 m_nMergeWork = 0;
    SheetFault m_fault = SheetFault::None;
};
