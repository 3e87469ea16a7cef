#pragma once

// The file of an import (a workbook or a tab-separated text file), from the
// operator's consent to the report at the end: the notice that only valid data
// is imported, the file chooser, the read, and the checks of its shape (enough
// columns, a header row and a data row, the header texts of the first columns
// in the current language). A file chosen starts the window's progress hint;
// the read and its checks run on the import's thread (Parse), as they grow
// with the file. A file that cannot be read or whose shape is refused is
// reported once, when the job has ended, in a "File Error" box naming the file
// and the reason. The cells are read at once, by a reader of the parse's own,
// and the reader is let go before any row is worked on, so whatever runs while
// an import lets events through (an export) cannot pull the file from under
// it.
//
// Every import reports its rows' problems the same way: each one once, with
// the file, the row number and the row's id, in one list shown at the end in a
// box over the main window, which stays visible.
//
// The rows are worked on a thread of their own (StoreRows), one row whole
// before the next; a cancel stops after the row in hand, and the report then
// says how many rows were stored and from which row on nothing was imported.
// While the rows run, only that thread touches the file.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class BackgroundJob;
class OrvoClient;
class Prompts;

class ImportFile
{
public:
    struct Layout
    {
        const char* pNotice = nullptr;  // language key of the notice asked first
        QString strFolder;              // where the file chooser starts
        int nMinColumns = 0;
        QStringList headerKeys;         // language keys of header cells 1, 2, ...
    };

    ImportFile(Prompts* pPrompts, OrvoClient* pClient);

    // False when the operator declined or chose no file.
    bool Open(const Layout& layout);
    // On the job's thread, first: reads the file chosen and checks its shape;
    // false when it was refused or a cancel came while it was read (nothing
    // is stored then; Finish tells which).
    bool Parse(BackgroundJob& job);
    // After the job: whether Parse took the file.
    bool Parsed() const { return m_strRefusal.isEmpty() && !m_bParseCancelled; }
    // Forgets the cells.
    void Close();

    // Row 1 is the header; data rows are 2 .. RowCount().
    int RowCount() const;
    int ColumnCount() const;
    QString Cell(int nRow, int nColumn) const;
    // Whether every cell read of the row is empty (a row left blank).
    bool RowIsBlank(int nRow) const;

    // One problem of a data row, kept for the list Finish shows.
    void Report(int nRow, const QString& strId, const QString& strProblem);
    QStringList Problems() const { return m_problems; }
    // On the job's thread: storeRow for every data row in order, the job's
    // progress (rows done / data rows) after each; storeRow says whether the
    // row stored anything. A cancel stops after the row in hand.
    void StoreRows(BackgroundJob& job, const std::function<bool(int nRow)>& storeRow);
    // After StoreRows: rows that stored something, and whether a cancel cut it short.
    int StoredRows() const { return m_nStored; }
    bool Cancelled() const { return m_nCancelledAfter > 0; }
    // Ends the progress hint and shows the problems, if any, in one box; after
    // a cancel, what was stored and what was not, last.
    void Finish();

private:
    bool Read(BackgroundJob& job, const QString& strPath);
    void Refuse(const QString& strText);

    Prompts* m_pPrompts;
    OrvoClient* m_pClient;
    Layout m_layout;
    QString m_strChosen;   // as the chooser gave it
    QString m_strPath;     // as the reports name it
    QString m_strRefusal;  // why Parse refused the file
    bool m_bParseCancelled = false;
    int m_nColumnCount = 0;
    QList<QStringList> m_rows;  // row 1 first
    QStringList m_problems;
    int m_nStored = 0;
    int m_nCancelledAfter = 0;  // the last row worked on before a cancel
};
