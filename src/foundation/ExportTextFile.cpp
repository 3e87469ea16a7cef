#include "ExportTextFile.h"

#include "Language.h"
#include "TabTextReader.h"

ExportTextFile::ExportTextFile(const QString& strPath, bool bQuoted) : m_file(strPath), m_bQuoted(bQuoted) {}

ExportTextFile::~ExportTextFile()
{
    Discard();
}

QString ExportTextFile::WriteFailureText()
{
    return TranslateToQString("failure") + QStringLiteral(": ")
        + TranslateToQString("Please check if this file is opened in another program.");
}

bool ExportTextFile::Open()
{
    m_strError.clear();
    // No writing in place: a file that cannot have a temporary file beside it
    // is refused rather than left half written.
    m_file.setDirectWriteFallback(false);
    if (!m_file.open(QIODevice::WriteOnly)) {
        m_strError = WriteFailureText();
        return false;
    }
    return true;
}

void ExportTextFile::WriteRow(const QStringList& cells)
{
    if (!m_file.isOpen())
        return;
    QString strLine;
    for (int i = 0; i < cells.size(); ++i) {
        if (i > 0)
            strLine += QLatin1Char('\t');
        strLine += TabCellForFile(cells[i], m_bQuoted);
    }
    strLine += QLatin1Char('\n');
    // A failed write is kept by the file and makes Commit fail.
    m_file.write(strLine.toUtf8());
}

bool ExportTextFile::Commit()
{
    if (!m_file.isOpen() || !m_file.commit()) {
        m_strError = WriteFailureText();
        return false;
    }
    return true;
}

void ExportTextFile::Discard()
{
    if (!m_file.isOpen())
        return;
    // A commit after a cancel removes the temporary file and keeps the target.
    m_file.cancelWriting();
    m_file.commit();
}
