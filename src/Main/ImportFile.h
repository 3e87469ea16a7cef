#pragma once

// The file of an import (a workbook or a tab-separated text file), from the
// operator's consent to the last cell: the notice that only valid data is
// imported, the file chooser, the open, and the checks of its shape (enough
// columns, a header row and a data row, the header texts of the first columns
// in the current language). A refused shape is reported in a "File Error" box;
// a file taken starts the window's progress hint. The file stays open while the
// object lives.

#include <QString>
#include <QStringList>

class CExcelOper;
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
    ~ImportFile();
    ImportFile(const ImportFile&) = delete;
    ImportFile& operator=(const ImportFile&) = delete;

    // False when the operator declined or chose no file, the file could not be
    // read (silently) or its shape was refused (the box shown).
    bool Open(const Layout& layout);
    void Close();

    // Row 1 is the header; data rows are 2 .. RowCount().
    int RowCount() const;
    int ColumnCount() const;
    QString Cell(int nRow, int nColumn) const;

private:
    void Refuse(const char* pMessage);

    Prompts* m_pPrompts;
    OrvoClient* m_pClient;
    CExcelOper* m_pFile = nullptr;
};
