#pragma once

// The one object through which the client writes lists to files and reads
// lists from files, cell by cell with 1-based rows and columns. One process-wide
// object without a lock, used on the GUI thread only.
//
// Two modes behind one interface; text mode applies when the extension given
// to Open is exactly ".txt" or the text-mode flag is set, and every operation
// decides by that same test.
//
// Text mode: a tab-separated UTF-8 text file. Writing quotes every cell unless
// the extension is ".txt" (a quote inside doubled) and starts a new line
// whenever the row changes (cells land in the order of the calls; the column is
// not used for placement). A tab or line break inside a cell is written as a
// blank, so one cell stays one cell, and a cell a spreadsheet would run as a
// formula gets an apostrophe in front (TabTextReader.h). Reading takes the
// column count from the first line, skips blank lines after it and gives cells
// as they stand, that apostrophe taken off; a file that is not UTF-8 (or
// UTF-16 with a byte-order mark) is refused with its name and line.
//
// Workbook mode: Open reads the whole first sheet of an existing file into
// memory, choosing the reader by content (.xlsx and .ods, old .xls, or
// tab-separated text as the client's exports write under workbook names, whose
// cells are read exact, not trimmed), and fails with a text naming the file
// and the reason when it cannot. A path that does not exist yet gives a new,
// empty workbook (to be written). Save writes a new .xlsx
// workbook holding exactly the cells set since Open, whatever the name ends in
// (".xls" too), replacing an existing file. Formulas are never computed.

#include "SheetGrid.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTextStream;

class CExcelOper
{
public:
    // A reader of its own, for a thread that must not share the one object.
    CExcelOper();
    ~CExcelOper();
    static CExcelOper* GetInstance();
    // Deletes the object; neither pending text nor a workbook is written, so
    // callers close first.
    static void DestroyInstance();

    bool Open(const QString& strPath, const QString& strExtension, bool bTextMode);
    int GetRowCount() const;
    int GetColumnCount() const;
    // A workbook cell's text trimmed at both ends; a text file's field as it
    // stands. An empty text outside the data and for a row or column below 1.
    QString GetCell(int nRow, int nColumn) const;
    void SetCell(int nRow, int nColumn, const QString& strText);
    // False, with GetLastError() set, when the file could not be written.
    bool Save(const QString& strPath);
    void Close();
    // Column letters: A for 1, Z for 26, AA for 27, AAA for 703; an empty text
    // for a column below 1.
    static QString ColumnName(int nColumn);
    // Adds a worksheet after the first and makes it current (workbook mode).
    void AddSheet(const QString& strName);

    bool OpenTextFile(const QString& strPath, bool bWrite);
    bool SaveTextFile();
    void CloseTextFile();

    // Why the last Open or Save failed, in the current language; empty after a success.
    QString GetLastError() const { return m_strLastError; }

    // What a workbook Open may read; tests lower the bounds.
    void SetReadLimits(const SheetLimits& limits) { m_limits = limits; }

private:
    CExcelOper(const CExcelOper&) = delete;
    CExcelOper& operator=(const CExcelOper&) = delete;

    struct Sheet
    {
        QString strName;
        SheetGrid read;     // the cells of the file as Open found them
        bool bExactCells = false;  // read from text: not trimmed
        SheetGrid written;  // the cells set since Open: all that Save writes
    };

    bool IsTextMode() const;
    bool OpenWorkbook(const QString& strPath);
    bool SaveWorkbook(const QString& strPath);
    void CloseWorkbook();

    QString m_strLastError;
    // workbook mode
    SheetLimits m_limits;
    std::vector<Sheet> m_sheets;
    size_t m_nCurrentSheet = 0;
    // Workbook mode: first row and column of the used range. Text mode: row of
    // the pending line and column of its last cell.
    int m_nCurrentRow = 0;
    int m_nCurrentColumn = 0;
    int m_nColumnCount = 0;
    int m_nRowCount = 0;
    QString m_strExtension = QStringLiteral(".xls");
    bool m_bTextMode = true;
    // text mode
    QStringList m_lines;
    QFile m_file;
    std::unique_ptr<QTextStream> m_pStream;
    QString m_strPendingLine;
};
