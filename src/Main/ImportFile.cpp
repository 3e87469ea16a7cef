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

}  // namespace

ImportFile::ImportFile(Prompts* pPrompts, OrvoClient* pClient) : m_pPrompts(pPrompts), m_pClient(pClient) {}

ImportFile::~ImportFile()
{
    Close();
}

bool ImportFile::Open(const Layout& layout)
{
    if (m_pPrompts->ShowMessage(m_pClient, Tr("info"), Tr(layout.pNotice), 0) != 1)
        return false;
    const QString strFilter = QStringLiteral("Excel (*.xls *.xlsx);;") + Tr("Text files") + QStringLiteral("(*.txt)");
    const QString strPath = m_pPrompts->GetOpenFileName(m_pClient, Tr("Open File"), layout.strFolder, strFilter);
    if (strPath.isEmpty())
        return false;

    Close();
    m_pFile = CExcelOper::GetInstance();
    if (!m_pFile->Open(strPath, strPath.right(4).toLower(), false)) {
        Close();
        return false;
    }
    if (m_pFile->GetColumnCount() < layout.nMinColumns) {
        Refuse("Import File columns  too few");
        return false;
    }
    if (m_pFile->GetRowCount() < 2) {
        Refuse("Import File rows  too few");
        return false;
    }
    for (int n = 0; n < layout.headerKeys.size(); ++n) {
        if (m_pFile->GetCell(1, n + 1) != Tr(layout.headerKeys[n].toUtf8().constData())) {
            Refuse("Import File format error");
            return false;
        }
    }
    m_pClient->ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    return true;
}

void ImportFile::Refuse(const char* pMessage)
{
    m_pPrompts->ShowMessage(m_pClient, Tr("File Error"), Tr(pMessage), 0);
    Close();
}

void ImportFile::Close()
{
    if (!m_pFile)
        return;
    m_pFile->Close();
    CExcelOper::DestroyInstance();
    m_pFile = nullptr;
}

int ImportFile::RowCount() const
{
    return m_pFile ? m_pFile->GetRowCount() : 0;
}

int ImportFile::ColumnCount() const
{
    return m_pFile ? m_pFile->GetColumnCount() : 0;
}

QString ImportFile::Cell(int nRow, int nColumn) const
{
    return m_pFile ? m_pFile->GetCell(nRow, nColumn) : QString();
}
