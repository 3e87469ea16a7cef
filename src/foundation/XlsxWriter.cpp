/*
 * Builds the workbook under a temporary name and renames it over the target as the last step.
 * Workbook owns the libxlsxwriter handle, and WriteSheet adds one worksheet and returns null or
 * the reason it failed. The first reason ends the loop over the sheets and is the one the caller
 * gets; whatever the reason, the temporary file is removed. The reasons are static strings, so
 * pReason stays valid after the return.
 */
#include "XlsxWriter.h"

#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

#include <cstdio>

// The extern declaration in the header gives this constant external linkage; a const array without
// it would be local to this file.
const char kWorkbookWriteFailed[] = "The workbook cannot be written.";

namespace {

const char* const kWriteFailed = kWorkbookWriteFailed;
const char kCellOutside[] = "A cell lies outside the rows and columns of a worksheet.";
const char kCellTooLong[] = "A cell holds more text than a worksheet cell can take.";

// Closes (and so writes) the workbook unless it was closed already.
class Workbook
{
public:
    explicit Workbook(const QByteArray& path) : m_pBook(workbook_new(path.constData())) {}
    ~Workbook()
    {
        if (m_pBook)
            workbook_close(m_pBook);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* Get() const { return m_pBook; }
    lxw_error Close()
    {
        // The library frees the workbook on closing, even when writing fails, so the pointer is
        // cleared first and the destructor does not close it again.
        lxw_workbook* pBook = m_pBook;
        m_pBook = nullptr;
        return workbook_close(pBook);
    }

private:
    lxw_workbook* m_pBook;
};

// A file name beside the target that no other file has.
QString TemporaryPath(const QString& strPath)
{
    // For a.xlsx and process 4321 this gives a.xlsx.4321.tmp, then a.xlsx.4321.tmp1 if that
    // exists. Staying in the target's folder keeps the later rename within one file system.
    const QString strBase = strPath + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    QString strCandidate = strBase;
    for (int n = 1; QFile::exists(strCandidate); ++n)
        strCandidate = strBase + QString::number(n);
    return strCandidate;
}

QByteArray UsableSheetName(lxw_workbook* pBook, const QString& strName, int nIndex)
{
    const QByteArray name = strName.toUtf8();
    if (!name.isEmpty() && workbook_validate_sheet_name(pBook, name.constData()) == LXW_NO_ERROR)
        return name;
    // The validation also refuses a name the workbook already has, so the number moves on: if
    // sheet 2 needs a fallback and Sheet2 is taken, it becomes Sheet3.
    for (int n = nIndex;; ++n) {
        const QByteArray fallback = "Sheet" + QByteArray::number(n);
        if (workbook_validate_sheet_name(pBook, fallback.constData()) == LXW_NO_ERROR)
            return fallback;
    }
}

const char* WriteSheet(lxw_workbook* pBook, const SheetToWrite& sheet, int nIndex)
{
    lxw_worksheet* pSheet = workbook_add_worksheet(pBook, UsableSheetName(pBook, sheet.strName, nIndex).constData());
    if (!pSheet)
        return kWriteFailed;
    if (!sheet.pCells)
        return nullptr;
    for (const auto& cell : sheet.pCells->AllCells()) {
        const int nRow = SheetGrid::RowOf(cell.first);
        const int nColumn = SheetGrid::ColumnOf(cell.first);
        // Grid positions count from 1 and the library's from 0, so a row equal to LXW_ROW_MAX is
        // still valid and becomes the last index.
        if (nRow < 1 || nColumn < 1 || nRow > LXW_ROW_MAX || nColumn > LXW_COL_MAX)
            return kCellOutside;
        const lxw_error result =
            worksheet_write_string(pSheet, lxw_row_t(nRow - 1), lxw_col_t(nColumn - 1), cell.second.toUtf8().constData(), nullptr);
        if (result == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            return kCellTooLong;
        if (result != LXW_NO_ERROR) {
            qWarning().noquote() << "Workbook cell cannot be written:" << lxw_strerror(result);
            return kWriteFailed;
        }
    }
    return nullptr;
}

}  // namespace

bool WriteXlsxWorkbook(const QString& strPath, const std::vector<SheetToWrite>& sheets, const char*& pReason)
{
    pReason = nullptr;
    const QString strTemporary = TemporaryPath(strPath);
    const QByteArray temporary = QFile::encodeName(strTemporary);
    {
        Workbook book(temporary);
        if (!book.Get()) {
            pReason = kWriteFailed;
            return false;
        }
        int nIndex = 0;
        for (const SheetToWrite& sheet : sheets) {
            pReason = WriteSheet(book.Get(), sheet, ++nIndex);
            if (pReason)
                break;
        }
        if (!pReason && nIndex == 0)
            pReason = WriteSheet(book.Get(), SheetToWrite(), 1);  // a workbook holds at least one sheet
        // The workbook is closed even after a failed sheet, which releases it before the temporary
        // file is removed; an earlier reason is not overwritten.
        const lxw_error result = book.Close();
        if (!pReason && result != LXW_NO_ERROR) {
            qWarning().noquote() << "Workbook" << strPath << "cannot be written:" << lxw_strerror(result);
            pReason = kWriteFailed;
        }
    }
    if (!pReason && std::rename(temporary.constData(), QFile::encodeName(strPath).constData()) != 0)
        pReason = kWriteFailed;
    if (pReason) {
        QFile::remove(strTemporary);
        return false;
    }
    return true;
}
