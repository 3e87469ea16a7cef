#pragma once

// The workbooks the spreadsheet tests read, made at run time in a temporary
// folder: .xlsx with libxlsxwriter, .ods and .xls with small python3 scripts
// (python3-odf, python3-xlwt), and damaged copies of them.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

class CExcelOper;

struct ExpectedCell
{
    int nRow;
    int nColumn;
    QString strText;
};
using ExpectedCells = QList<ExpectedCell>;
Q_DECLARE_METATYPE(ExpectedCells)

namespace SpreadsheetCorpus {

// The person list every corpus workbook holds in some form.
constexpr int kXlsxManyRows = 2000;
// Rows and columns of the .xlsx corpus sheet.
constexpr int kXlsxRows = 6 + kXlsxManyRows;
constexpr int kXlsxColumns = 4;

// Text, numbers, a long card number, dates, formulas with cached results, a
// merged range with a value hidden under it, a logical value, and many rows.
bool MakeXlsx(const QString& strPath);
ExpectedCells XlsxCells();
// A chart sheet in front of the worksheet.
bool MakeChartFirstXlsx(const QString& strPath);

bool MakeOds(const QString& strPath, QString& strError);
ExpectedCells OdsCells();
bool MakeXls(const QString& strPath, QString& strError);
ExpectedCells XlsCells();

// A zip archive that holds no workbook.
bool MakePlainZip(const QString& strPath, QString& strError);
// An .xlsx copy whose workbook lists no sheet.
bool MakeSheetlessXlsx(const QString& strSource, const QString& strPath, QString& strError);

// The archive with the named member claiming nBytes as its packed or unpacked
// size in the central directory.
enum class ZipSize { Packed, Unpacked };
QByteArray ClaimMemberSize(QByteArray zip, const QByteArray& name, ZipSize size, quint32 nBytes);
// An .xls whose workbook carries the record of a password-protected file.
QByteArray ObfuscatedXls(QByteArray xls);
// An .xls that crashes freexl: a record's length is made to run past the
// record, and the library frees a pointer read from the file.
QByteArray CrashingXls(QByteArray xls);
// The .xls with its workbook stream renamed (at most 31 characters): an OLE2
// file that holds no workbook.
QByteArray RenameWorkbookStream(QByteArray xls, const char* pName);
// An OLE2 file as a password-protected .xlsx is: the workbook stream renamed
// to the encrypted package's name.
QByteArray EncryptedPackageOle(const QByteArray& xls);

// The sheet names of an .xlsx workbook in their order.
QStringList SheetNames(const QString& strPath, QString& strError);

// Opens a file the way the imports do: the last four characters of its name,
// in lower case, as the extension, not in text-writing mode.
bool OpenForImport(CExcelOper* pOper, const QString& strPath);

QByteArray ReadFile(const QString& strPath);
bool WriteFile(const QString& strPath, const QByteArray& content);

}  // namespace SpreadsheetCorpus
