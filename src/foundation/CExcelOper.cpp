/*
 * Reads and writes tables cell by cell, rows and columns counted from 1, as tab-separated text or
 * as a workbook. Open fixes the mode, and the later calls follow it through IsTextMode. Text is
 * either read whole into m_lines or streamed out a row at a time through m_strPendingLine. A
 * workbook lives in m_sheets, each sheet holding the cells read from the file apart from those set
 * since. Save comes before Close, which drops whatever was not saved; a failed Open or Save leaves
 * its reason in m_strLastError.
 */
#include "CExcelOper.h"

#include "ExportTextFile.h"
#include "Language.h"
#include "TabTextReader.h"
#include "WorkbookReader.h"
#include "XlsxWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

CExcelOper* s_pInstance = nullptr;

const char kTextExtension[] = ".txt";
const char kDefaultSheetName[] = "Sheet1";
const QChar kTab = QLatin1Char('\t');
constexpr int kLettersInAlphabet = 26;

QString OpenForWriteFailure()
{
    return ExportTextFile::WriteFailureText();
}

QString OpenForReadFailure()
{
    return TranslateToQString("Open File") + TranslateToQString("failure");
}

// "<Open File failure>: <file>: [line <n>: ]<reason>"
QString ReadFailure(const QString& strPath, int nLine, const QString& strReason)
{
    QString strText = OpenForReadFailure() + QStringLiteral(": ") + QDir::toNativeSeparators(strPath)
                      + QStringLiteral(": ");
    if (nLine > 0)
        strText += TranslateToQString("line") + QStringLiteral(" ") + QString::number(nLine) + QStringLiteral(": ");
    return strText + strReason;
}

QString WorkbookOpenFailure(const QString& strPath, SheetFault fault, int nLine)
{
    // Only the fault of text that is not UTF-8 belongs to a line; the others pass 0, and
    // ReadFailure then leaves the line part out.
    return ReadFailure(strPath, fault == SheetFault::NotUtf8Text ? nLine : 0,
                       QString::fromUtf8(TranslateText(SheetFaultText(fault))));
}

QString SaveFailure(const QString& strPath, const char* pReason)
{
    return TranslateToQString("failure") + QStringLiteral(": ") + QDir::toNativeSeparators(strPath)
        + QStringLiteral(": ") + TranslateText(pReason);
}

// The cell bounds of a workbook read, for the lines of a text file: cells
// holding a value, and the characters of one cell.
SheetFault TextLinesFault(const QStringList& lines, const SheetLimits& limits)
{
    qint64 nCells = 0;
    for (const QString& strLine : lines) {
        for (QStringView cell : QStringView(strLine).split(kTab)) {
            if (cell.size() > limits.nMaxCellText)
                return SheetFault::CellTooLong;
            // Empty cells are not counted: with nMaxCells at 3, a line of "a", "", "b", "c" still
            // passes and the next value anywhere in the file is refused.
            if (!cell.isEmpty() && ++nCells > limits.nMaxCells)
                return SheetFault::TooManyCells;
        }
    }
    return SheetFault::None;
}

}  // namespace

CExcelOper* CExcelOper::GetInstance()
{
    // Made on the first call; a call after DestroyInstance makes a new object, with nothing open.
    if (!s_pInstance)
        s_pInstance = new CExcelOper;
    return s_pInstance;
}

void CExcelOper::DestroyInstance()
{
    delete s_pInstance;
    s_pInstance = nullptr;
}

CExcelOper::CExcelOper() = default;

CExcelOper::~CExcelOper()
{
    // Pending text stays unwritten: the stream goes before the file closes.
    m_pStream.reset();
}

bool CExcelOper::IsTextMode() const
{
    // ".txt" is text in both directions; another extension is text only when Open was given the
    // flag, and is then written.
    return m_strExtension == QLatin1String(kTextExtension) || m_bTextMode;
}

bool CExcelOper::Open(const QString& strPath, const QString& strExtension, bool bTextMode)
{
    m_strExtension = strExtension;
    m_bTextMode = bTextMode;
    m_strLastError.clear();
    // In text mode the flag chooses the direction: ".txt" without it is read, while a file opened
    // with it is emptied and written.
    if (IsTextMode())
        return OpenTextFile(strPath, bTextMode);
    return OpenWorkbook(strPath);
}

int CExcelOper::GetRowCount() const
{
    return m_nRowCount;
}

int CExcelOper::GetColumnCount() const
{
    return m_nColumnCount;
}

QString CExcelOper::GetCell(int nRow, int nColumn) const
{
    if (nRow < 1 || nColumn < 1)
        return QString();
    if (IsTextMode()) {
        // The column count is that of the first line, so under a first line of 3 cells the fourth
        // cell of a longer row reads as empty. While text is being written both counts are 0 and
        // no cell can be read back.
        if (nRow > m_nRowCount || nColumn > m_nColumnCount || nRow > m_lines.size())
            return QString();
        const QStringList fields = m_lines.at(nRow - 1).split(kTab);
        // A row may be shorter than the first line; the cells it lacks read as empty.
        return nColumn <= fields.size() ? TabCellFromFile(fields.at(nColumn - 1), false) : QString();
    }
    // True before Open, after Close and after a refused Open, when there is no sheet.
    if (m_nCurrentSheet >= m_sheets.size())
        return QString();
    const Sheet& sheet = m_sheets[m_nCurrentSheet];
    // The workbook is live: a cell set since Open reads as set.
    if (sheet.written.Contains(nRow, nColumn))
        return sheet.written.At(nRow, nColumn).trimmed();
    // Text read under a workbook's name keeps its cells exact: blanks around a
    // name are part of it.
    if (sheet.bExactCells)
        return sheet.read.At(nRow, nColumn);
    return sheet.read.At(nRow, nColumn).trimmed();
}

// Text has to be set row by row and from left to right: cells are joined in the order of the calls
// and nColumn does not place them. Setting "a" in column 1 and "b" in column 3 gives two
// neighbouring cells, and going back to an earlier row starts another line.
void CExcelOper::SetCell(int nRow, int nColumn, const QString& strText)
{
    if (!IsTextMode()) {
        if (m_nCurrentSheet < m_sheets.size())
            m_sheets[m_nCurrentSheet].written.Put(nRow, nColumn, strText);
        return;
    }
    if (!m_pStream)
        return;
    const QString strCell = TabCellForFile(strText, m_strExtension != QLatin1String(kTextExtension));
    // The current row is 0 after Open, so the first cell of row 1 does not match and starts its
    // line without a leading tab.
    if (nRow == m_nCurrentRow) {
        m_strPendingLine += kTab + strCell;
        m_nCurrentColumn = nColumn;
        return;
    }
    // A row goes out when the next one begins, and the last one waits for SaveTextFile. Before the
    // first row the pending line is empty, so no blank line leads the file.
    if (!m_strPendingLine.isEmpty()) {
        *m_pStream << m_strPendingLine << '\n';
        m_pStream->flush();
    }
    m_strPendingLine = strCell;
    m_nCurrentColumn = nColumn;
    m_nCurrentRow = nRow;
}

bool CExcelOper::Save(const QString& strPath)
{
    m_strLastError.clear();
    // Text went to the file named in Open, so strPath counts only for a workbook.
    if (IsTextMode())
        return SaveTextFile();
    return SaveWorkbook(strPath);
}

void CExcelOper::Close()
{
    if (IsTextMode())
        CloseTextFile();
    else
        CloseWorkbook();
}

QString CExcelOper::ColumnName(int nColumn)
{
    QString strName;
    // Base 26 without a zero digit, hence the n - 1. For 28, 27 % 26 = 1 gives "B", then n = 27 /
    // 26 = 1 gives "A": "AB". For 26 the remainder 25 gives "Z" and n becomes 0. A column below 1
    // has an empty name.
    for (int n = nColumn; n > 0; n = (n - 1) / kLettersInAlphabet)
        strName.prepend(QChar(QLatin1Char('A').unicode() + (n - 1) % kLettersInAlphabet));
    return strName;
}

void CExcelOper::AddSheet(const QString& strName)
{
    // A first sheet must exist, as the insertion below goes right behind it.
    if (m_sheets.empty())
        return;
    Sheet sheet;
    sheet.strName = strName;
    // Each new sheet takes second place and becomes the one SetCell and GetCell work on: adding
    // "A" and then "B" leaves the first sheet, "B", "A".
    m_sheets.insert(m_sheets.begin() + 1, std::move(sheet));
    m_nCurrentSheet = 1;
}

// --- text mode ----------------------------------------------------------------------

bool CExcelOper::OpenTextFile(const QString& strPath, bool bWrite)
{
    CloseTextFile();
    m_file.setFileName(strPath);
    // Emptied before anything can fail, so that after a refused Open no cell of an earlier text
    // file is found.
    m_lines.clear();
    m_nCurrentRow = m_nCurrentColumn = m_nColumnCount = m_nRowCount = 0;

    if (bWrite) {
        // An existing file loses its content here, at Open, and not at Save.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            m_strLastError = OpenForWriteFailure();
            return false;
        }
        m_pStream = std::make_unique<QTextStream>(&m_file);
    } else {
        const QFileInfo info(strPath);
        if (!info.exists() || info.isDir()) {
            m_strLastError = ReadFailure(strPath, 0, TranslateToQString(info.isDir() ? "The path is a folder, not a file."
                                                                                    : "The file does not exist."));
            return false;
        }
        // A ".txt" file is outside input as much as a workbook: the same bounds.
        if (info.size() > m_limits.nMaxSourceBytes) {
            m_strLastError = WorkbookOpenFailure(strPath, SheetFault::TooLarge, 0);
            return false;
        }
        // Opened without QIODevice::Text, so the carriage returns arrive too and are cut from the
        // line ends below.
        if (!m_file.open(QIODevice::ReadOnly)) {
            m_strLastError = ReadFailure(strPath, 0, m_file.errorString());
            return false;
        }
        // Read no more than the bound, even from a file that grows meanwhile.
        const QByteArray content = m_file.read(m_limits.nMaxSourceBytes + 1);
        // The one byte asked for beyond the bound tells a file of exactly nMaxSourceBytes, which
        // passes, from a longer one.
        if (content.size() > m_limits.nMaxSourceBytes) {
            m_strLastError = WorkbookOpenFailure(strPath, SheetFault::TooLarge, 0);
            m_file.close();
            return false;
        }
        // A failed read gives short or empty content, which by itself would pass for a short file.
        if (m_file.error() != QFileDevice::NoError) {
            m_strLastError = ReadFailure(strPath, 0, m_file.errorString());
            m_file.close();
            return false;
        }
        // Text of older installations in another encoding is refused, never
        // stored with replacement characters.
        QString strText;
        int nBadLine = 0;
        if (!DecodeTabText(content, &strText, &nBadLine)) {
            m_strLastError = WorkbookOpenFailure(strPath, SheetFault::NotUtf8Text, nBadLine);
            m_file.close();
            return false;
        }
        QStringList lines = strText.split(QLatin1Char('\n'));
        for (QString& strLine : lines)
            if (strLine.endsWith(QLatin1Char('\r')))
                strLine.chop(1);
        // Checked before a line is kept, so a refused file leaves m_lines empty.
        const SheetFault fault = TextLinesFault(lines, m_limits);
        if (fault != SheetFault::None) {
            m_strLastError = WorkbookOpenFailure(strPath, fault, 0);
            m_file.close();
            return false;
        }
        // The first line stays even when empty, since it sets the column count (an empty one
        // counts as 1 column). Later empty lines are dropped and row numbers count the kept ones:
        // in "h", "", "x" the "x" is row 2.
        const QString strFirst = lines.value(0);
        m_nColumnCount = int(strFirst.split(kTab).size());
        m_lines.append(strFirst);
        for (int i = 1; i < lines.size(); ++i)
            if (!lines.at(i).isEmpty())
                m_lines.append(lines.at(i));
    }
    m_nCurrentRow = m_nCurrentColumn = 0;
    // CloseTextFile leaves the pending line alone; a row never saved must not run into the new
    // file.
    m_strPendingLine.clear();
    m_nRowCount = int(m_lines.size());
    return true;
}

bool CExcelOper::SaveTextFile()
{
    // Without a stream, as after reading or a second Save, nothing is left to write and the call
    // succeeds.
    bool bWritten = true;
    if (m_pStream) {
        if (!m_strPendingLine.isEmpty()) {
            *m_pStream << m_strPendingLine << '\n';
            m_strPendingLine.clear();
        }
        m_pStream->flush();
        // Both are asked: the stream for its own writes, the file for what it still buffered.
        bWritten = m_pStream->status() == QTextStream::Ok && m_file.flush();
        // From here SetCell ignores text until the next Open.
        m_pStream.reset();
    }
    m_file.close();
    if (!bWritten)
        m_strLastError = OpenForWriteFailure();
    return bWritten;
}

void CExcelOper::CloseTextFile()
{
    m_pStream.reset();
    m_file.close();
    m_file.setFileName(QString());
}

// --- workbook mode ------------------------------------------------------------------

bool CExcelOper::OpenWorkbook(const QString& strPath)
{
    CloseWorkbook();
    Sheet sheet;
    sheet.strName = QLatin1String(kDefaultSheetName);
    // A path without a file is no failure: it opens as one empty sheet, to be filled and saved.
    if (QFileInfo::exists(strPath)) {
        SheetGrid read(m_limits);
        QString strName;
        WorkbookReadInfo info;
        const SheetFault fault = ReadWorkbookFile(strPath, read, strName, &info);
        // The sheet has not been stored yet, so a refused workbook leaves m_sheets empty and
        // SetCell does nothing.
        if (fault != SheetFault::None) {
            m_strLastError = WorkbookOpenFailure(strPath, fault, info.nBadLine);
            return false;
        }
        sheet.bExactCells = info.bText;
        if (!strName.isEmpty())
            sheet.strName = strName;
        sheet.read = std::move(read);
    }
    const UsedRange used = sheet.read.Used();
    m_nCurrentRow = used.nFirstRow;
    m_nCurrentColumn = used.nFirstColumn;
    // The counts describe the file as read; cells set later do not raise them.
    m_nRowCount = used.nRowCount;
    m_nColumnCount = used.nColumnCount;
    m_sheets.push_back(std::move(sheet));
    m_nCurrentSheet = 0;
    return true;
}

bool CExcelOper::SaveWorkbook(const QString& strPath)
{
    // Stands as the reason when no sheet is open.
    const char* pReason = kWorkbookWriteFailed;
    if (!m_sheets.empty()) {
        std::vector<SheetToWrite> sheets;
        // Only cells set since Open are handed over. The pointers lead into m_sheets, which must
        // not change until the workbook is written.
        for (const Sheet& sheet : m_sheets)
            sheets.push_back({sheet.strName, &sheet.written});
        if (WriteXlsxWorkbook(strPath, sheets, pReason))
            return true;
    }
    m_strLastError = SaveFailure(strPath, pReason);
    return false;
}

void CExcelOper::CloseWorkbook()
{
    m_sheets.clear();
    m_nCurrentSheet = 0;
    m_nCurrentRow = m_nCurrentColumn = m_nColumnCount = m_nRowCount = 0;
}
