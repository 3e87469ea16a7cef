/*
 * Picks the reader for a workbook file from its first bytes and hands it the grid to fill.
 * ReadByContent makes the choice after checking that the file exists and is not too large;
 * ReadWorkbookFile wraps it and clears whatever a failed read left in the grid and the sheet name.
 */
#include "WorkbookReader.h"

#include "TabTextReader.h"
#include "XlsReader.h"
#include "XlsxOdsReader.h"
#include "ZipDirectory.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Enough of the start of a file to recognise a zip archive or an OLE2 file.
constexpr qint64 kSignatureBytes = 8;

SheetFault ReadByContent(const QString& strPath, SheetGrid& grid, QString& strSheetName, WorkbookReadInfo& read)
{
    const QFileInfo info(strPath);
    if (!info.isFile())
        return SheetFault::Unreadable;
    if (info.size() > grid.Limits().nMaxSourceBytes)
        return SheetFault::TooLarge;
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return SheetFault::Unreadable;
    // Peeking leaves the read position at the start, so readAll below still returns these bytes.
    const QByteArray head = file.peek(kSignatureBytes);
    if (LooksLikeZip(head))
        return ReadXlsxOdsWorkbook(strPath, grid, strSheetName);
    if (LooksLikeOle2(head))
        return ReadXlsWorkbook(strPath, grid, strSheetName);
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return SheetFault::Unreadable;
    read.bText = true;
    return ReadTabText(content, grid, &read.nBadLine);
}

}  // namespace

SheetFault ReadWorkbookFile(const QString& strPath, SheetGrid& grid, QString& strSheetName, WorkbookReadInfo* pInfo)
{
    strSheetName.clear();
    WorkbookReadInfo info;
    const SheetFault fault = ReadByContent(strPath, grid, strSheetName, info);
    // Copied before the fault is looked at, because nBadLine matters just when the read failed.
    if (pInfo)
        *pInfo = info;
    if (fault != SheetFault::None) {
        grid.Clear();
        strSheetName.clear();
    }
    return fault;
}
