#pragma once

// The file of an import (a workbook or a tab-separated text file), from the
// operator's consent to the last cell: the notice that only valid data is
// imported, the file chooser, the open, and the checks of its shape (enough
// columns, a header row and a data row, the header texts of the first columns
// in the current language). A refused shape is reported in a "File Error" box;
// a file taken starts the window's progress hint. The cells are read at once
// and the reader is let go before any row is worked on, so whatever runs while
// an import lets events through (another import, an export) cannot pull the
// file from under it.

#include <QList>
#include <QString>
#include <QStringList>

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

    // False when the operator declined or chose no file, the file could not be
    // read (silently) or its shape was refused (the box shown).
    bool Open(const Layout& layout);
    // Forgets the cells.
    void Close();

    // Row 1 is the header; data rows are 2 .. RowCount().
    int RowCount() const;
    int ColumnCount() const;
    QString Cell(int nRow, int nColumn) const;

private:
    bool Read(const QString& strPath);

    Prompts* m_pPrompts;
    OrvoClient* m_pClient;
    int m_nColumnCount = 0;
    QList<QStringList> m_rows;  // row 1 first
};
