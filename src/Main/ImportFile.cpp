/*
 * Takes a chosen file through an import in steps: Open asks for it and puts up the progress hint,
 * Parse reads its cells into memory and checks the layout, StoreRows hands the data rows to the
 * caller's function, and Finish takes the hint down and tells the outcome. Parse and StoreRows
 * only record what went wrong, as a refusal text, a cancel mark or problem lines, and leave the
 * messages to Finish. Rows and columns count from 1, and row 1 is the header.
 */
#include "ImportFile.h"

#include "BackgroundJob.h"
#include "CExcelOper.h"
#include "Language.h"
#include "OrvoClient.h"
#include "Prompts.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// The imports read no further to the right than this.
constexpr int kColumnsRead = 8;

// The rows a parse reads between two looks at a cancel.
constexpr int kRowsPerCancelCheck = 500;

}  // namespace

ImportFile::ImportFile(Prompts* pPrompts, OrvoClient* pClient) : m_pPrompts(pPrompts), m_pClient(pClient) {}

bool ImportFile::Open(const Layout& layout)
{
    Close();
    m_problems.clear();
    m_strRefusal.clear();
    m_bParseCancelled = false;
    if (m_pPrompts->ShowMessage(m_pClient, Tr("info"), Tr(layout.pNotice), 0) != 1)
        return false;
    const QString strFilter = QStringLiteral("Excel (*.xls *.xlsx);;") + Tr("Text files") + QStringLiteral("(*.txt)");
    const QString strPath = m_pPrompts->GetOpenFileName(m_pClient, Tr("Open File"), layout.strFolder, strFilter);
    if (strPath.isEmpty())
        return false;
    m_layout = layout;
    m_strChosen = strPath;
    m_strPath = QDir::toNativeSeparators(strPath);
    // Put up only once a file is chosen, so a false return leaves no hint for Finish to take down.
    m_pClient->ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    return true;
}

bool ImportFile::Parse(BackgroundJob& job)
{
    if (!Read(job, m_strChosen))
        return false;
    if (m_nColumnCount < m_layout.nMinColumns) {
        m_strRefusal = Tr("Import File columns  too few");
    } else if (m_rows.size() < 2) {
        // A header alone is one row and is refused: at least one data row must follow it.
        m_strRefusal = Tr("Import File rows  too few");
    } else {
        // Stops at the first heading that differs. Each is compared exactly with the translated
        // key, so the file must carry the headings as the program's language has them.
        for (int n = 0; n < m_layout.headerKeys.size() && m_strRefusal.isEmpty(); ++n) {
            const QString strWanted = Tr(m_layout.headerKeys[n].toUtf8().constData());
            if (Cell(1, n + 1) != strWanted)
                m_strRefusal = Tr("Import File format error") + QStringLiteral(": ") + Tr("column")
                               + QStringLiteral(" %1: \"%2\", ").arg(n + 1).arg(Cell(1, n + 1)) + Tr("expected")
                               + QStringLiteral(" \"%1\"").arg(strWanted);
        }
    }
    if (m_strRefusal.isEmpty())
        return true;
    // The rows go, but the refusal text stays for Finish. Read's own refusals returned earlier and
    // do not get the path put in front here.
    Close();
    m_strRefusal = m_strPath + QStringLiteral(": ") + m_strRefusal;
    return false;
}

bool ImportFile::Read(BackgroundJob& job, const QString& strPath)
{
    // An import reads what is there: a name that is no file is not an empty
    // workbook.
    const QFileInfo info(strPath);
    if (!info.exists() || info.isDir()) {
        m_strRefusal = Tr("Open File") + Tr("failure") + QStringLiteral(": ") + m_strPath + QStringLiteral(": ")
                       + Tr(info.isDir() ? "The path is a folder, not a file." : "The file does not exist.");
        return false;
    }
    // A reader of this read alone: the window's exports use the shared one
    // meanwhile.
    CExcelOper file;
    // The type is the last four characters in lower case: "List.XLSX" gives "xlsx", "list.xls"
    // gives ".xls" with its dot.
    if (!file.Open(strPath, strPath.right(4).toLower(), false)) {
        m_strRefusal = file.GetLastError();
        file.Close();
        return false;
    }
    m_nColumnCount = file.GetColumnCount();
    const int nRows = file.GetRowCount();
    // The cancel is looked at on rows 500, 1000 and so on; a shorter file is read to its end.
    for (int nRow = 1; nRow <= nRows; ++nRow) {
        // A cancel while the file is read stores nothing.
        if (nRow % kRowsPerCancelCheck == 0 && job.IsCancelled()) {
            file.Close();
            Close();
            m_bParseCancelled = true;
            return false;
        }
        QStringList cells;
        for (int nColumn = 1; nColumn <= kColumnsRead; ++nColumn)
            cells << file.GetCell(nRow, nColumn);
        m_rows << cells;
    }
    file.Close();
    return true;
}

void ImportFile::Refuse(const QString& strText)
{
    m_pPrompts->ShowMessage(m_pClient, Tr("File Error"), strText, 0);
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
    // A column outside the row gives an empty string too, so callers need no bounds check of their
    // own.
    return m_rows[nRow - 1].value(nColumn - 1);
}

bool ImportFile::RowIsBlank(int nRow) const
{
    if (nRow < 1 || nRow > m_rows.size())
        return true;
    for (const QString& strCell : m_rows[nRow - 1])
        if (!strCell.trimmed().isEmpty())
            return false;
    return true;
}

void ImportFile::Report(int nRow, const QString& strId, const QString& strProblem)
{
    // A line reads like "path: row 7 (id): problem", with the word for row translated.
    m_problems << QStringLiteral("%1: %2 %3 (%4): %5").arg(m_strPath, Tr("row")).arg(nRow).arg(strId, strProblem);
}

// Progress counts data rows while storeRow gets file rows: with 11 rows in the file the total is
// 10, and file row 5 is reported as 4 of 10. A row for which storeRow returns false is not counted
// as stored, and the loop goes on.
void ImportFile::StoreRows(BackgroundJob& job, const std::function<bool(int nRow)>& storeRow)
{
    m_nStored = 0;
    m_nCancelledAfter = 0;
    const int nRows = RowCount();
    job.Progress(0, nRows - 1);
    for (int nRow = 2; nRow <= nRows; ++nRow) {
        if (storeRow(nRow))
            ++m_nStored;
        // A cancel seen after the last row is ignored, since no row was left out. Cancelled after
        // row 5, the mark is 5 and Finish names row 6 as the first not imported.
        if (!job.Progress(nRow - 1, nRows - 1) && nRow < nRows) {
            m_nCancelledAfter = nRow;
            return;
        }
    }
}

void ImportFile::Finish()
{
    // The two ends that stored nothing come first, because the counters used below are reset in
    // StoreRows and not in Open, and may still hold an earlier import's numbers.
    if (!m_strRefusal.isEmpty()) {
        m_pClient->ShowProcessHint(1, 1, QString(), QString(), QString());
        Refuse(m_strRefusal);
        return;
    }
    if (m_bParseCancelled) {
        m_pClient->ShowProcessHint(1, 1, QString(), QString(), QStringLiteral("ok"));
        const QString strCancel = Tr("Cancelled.") + QStringLiteral(" ") + Tr("Rows stored:") + QStringLiteral(" 0.");
        m_pPrompts->SetHintText(strCancel);
        m_pPrompts->ShowMessage(m_pClient, Tr("info"), strCancel, 0);
        return;
    }
    m_pClient->ShowProcessHint(1, 1, QString(), QString(), QStringLiteral("ok"));
    QStringList lines = m_problems;
    if (Cancelled()) {
        const QString strCancel = Tr("Cancelled.") + QStringLiteral(" ") + Tr("Rows stored:")
                                  + QStringLiteral(" %1. ").arg(m_nStored)
                                  + Tr("The rows from row %1 on were not imported.").arg(m_nCancelledAfter + 1);
        m_pPrompts->SetHintText(strCancel);
        lines << strCancel;
    }
    // An import with no problem lines and no cancel ends without a message box. One problem line
    // is enough for the error title, even when the import was also cancelled.
    if (!lines.isEmpty())
        m_pPrompts->ShowMessage(m_pClient, m_problems.isEmpty() ? Tr("info") : Tr("error"),
                                lines.join(QLatin1Char('\n')), 0);
}
