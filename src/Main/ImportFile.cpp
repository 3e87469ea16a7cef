#include "ImportFile.h"

#include "CExcelOper.h"
#include "Language.h"
#include "OrvoClient.h"
#include "Prompts.h"

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// The imports read no further to the right than this.
constexpr int kColumnsRead = 8;

// The spreadsheet object of one read, destroyed however the read ends.
class Reader
{
public:
    Reader() : m_pFile(CExcelOper::GetInstance()) {}
    ~Reader()
    {
        m_pFile->Close();
        CExcelOper::DestroyInstance();
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    CExcelOper* operator->() const { return m_pFile; }

private:
    CExcelOper* m_pFile;
};

}  // namespace

ImportFile::ImportFile(Prompts* pPrompts, OrvoClient* pClient) : m_pPrompts(pPrompts), m_pClient(pClient) {}

bool ImportFile::Open(const Layout& layout)
{
    Close();
    if (m_pPrompts->ShowMessage(m_pClient, Tr("info"), Tr(layout.pNotice), 0) != 1)
        return false;
    const QString strFilter = QStringLiteral("Excel (*.xls *.xlsx);;") + Tr("Text files") + QStringLiteral("(*.txt)");
    const QString strPath = m_pPrompts->GetOpenFileName(m_pClient, Tr("Open File"), layout.strFolder, strFilter);
    if (strPath.isEmpty() || !Read(strPath))
        return false;

    const char* pRefusal = nullptr;
    if (m_nColumnCount < layout.nMinColumns) {
        pRefusal = "Import File columns  too few";
    } else if (m_rows.size() < 2) {
        pRefusal = "Import File rows  too few";
    } else {
        for (int n = 0; n < layout.headerKeys.size() && !pRefusal; ++n)
            if (Cell(1, n + 1) != Tr(layout.headerKeys[n].toUtf8().constData()))
                pRefusal = "Import File format error";
    }
    if (pRefusal) {
        Close();
        m_pPrompts->ShowMessage(m_pClient, Tr("File Error"), Tr(pRefusal), 0);
        return false;
    }
    m_pClient->ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    return true;
}

bool ImportFile::Read(const QString& strPath)
{
    Reader file;
    if (!file->Open(strPath, strPath.right(4).toLower(), false))
        return false;
    m_nColumnCount = file->GetColumnCount();
    const int nRows = file->GetRowCount();
    for (int nRow = 1; nRow <= nRows; ++nRow) {
        QStringList cells;
        for (int nColumn = 1; nColumn <= kColumnsRead; ++nColumn)
            cells << file->GetCell(nRow, nColumn);
        m_rows << cells;
    }
    return true;
}

void ImportFile::Close()
{
    m_rows.clear();
    m_nColumnCount = 0;
}

int ImportFile::RowCount() const
{
    return int(m_rows.size());
}

int ImportFile::ColumnCount() const
{
    return m_nColumnCount;
}

QString ImportFile::Cell(int nRow, int nColumn) const
{
    if (nRow < 1 || nRow > m_rows.size())
        return QString();
    return m_rows[nRow - 1].value(nColumn - 1);
}
