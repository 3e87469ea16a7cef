/*
 * Generates small workbooks on request and supplies the cell texts a reader should find in them.
 * The .xlsx files are written in process with libxlsxwriter, while the .ods, .xls and zip variants
 * come from embedded Python scripts run in a child process, which also reads sheet names back.
 * Damaged variants are made by functions that take a file's bytes by value and return an altered
 * copy, so they fit between ReadFile and WriteFile. The writers count rows and columns from 0 but
 * the expected lists count from 1, so a cell written at (1, 0) is expected at {2, 1}.
 */
#include "SpreadsheetCorpus.h"

#include "CExcelOper.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QProcess>
#include <QtEndian>

namespace SpreadsheetCorpus {

namespace {

const char kOdsScript[] = R"PY(
import sys
from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableRow, TableCell, CoveredTableCell
from odf.text import P

doc = OpenDocumentSpreadsheet()
table = Table(name="Persons")

def cell(shown, **kw):
    c = TableCell(**kw)
    c.addElement(P(text=shown))
    return c

def row(*cells):
    r = TableRow()
    for c in cells:
        r.addElement(c)
    table.addElement(r)

row(cell(" Staff Number ", valuetype="string"), cell("Staff Name", valuetype="string"),
    cell("Card Number", valuetype="string"), cell("Joined", valuetype="string"))
row(cell("1.23E+07", valuetype="float", value=12345678), cell("Zoë 张三", valuetype="string"),
    cell("1.23457E+12", valuetype="float", value=1234567890123), cell("05.03.24", valuetype="date", datevalue="2024-03-05"))
row(cell("2,5", valuetype="float", value=2.5), cell("x", valuetype="date", datevalue="2024-03-05T14:30:15"),
    cell("0", valuetype="float", value=24691356, formula="of:=[.A2]*2"))
row(cell("Merged", valuetype="string", numbercolumnsspanned=2), CoveredTableCell())
doc.spreadsheet.addElement(table)
doc.save(sys.argv[1])
)PY";

// An .xls date is a number that only its cell format marks as a date, hence the explicit
// num_format_str. The merge covers rows 3 to 4 and columns 0 to 2, so its text is expected at {4,
// 1} and nothing at {4, 2} or {5, 1}.
const char kXlsScript[] = R"PY(
import sys, datetime, xlwt
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Persons")
for column, text in enumerate([" Staff Number ", "Staff Name", "Card Number", "Joined"]):
    sheet.write(0, column, text)
sheet.write(1, 0, 12345678)
sheet.write(1, 1, "Zoë 张三")
sheet.write(1, 2, 1234567890123)
sheet.write(1, 3, datetime.date(2024, 3, 5), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
sheet.write(2, 0, 2.5)
sheet.write(2, 1, datetime.datetime(2024, 3, 5, 14, 30, 15), xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss"))
sheet.write_merge(3, 4, 0, 2, "Merged")
book.save(sys.argv[1])
)PY";

const char kPlainZipScript[] = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("notes/readme.txt", "not a workbook\n" * 50)
)PY";

// Members are copied one by one and only xl/workbook.xml is changed; the sheet parts themselves
// stay in the archive, no longer listed.
const char kSheetlessScript[] = R"PY(
import sys, re, zipfile
with zipfile.ZipFile(sys.argv[1]) as source, zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as target:
    for item in source.infolist():
        data = source.read(item.filename)
        if item.filename == "xl/workbook.xml":
            data = re.sub(rb"<sheets>.*</sheets>", b"<sheets/>", data)
        target.writestr(item, data)
)PY";

// Prints one name per line, which SheetNames() splits again. Names are taken as they stand in the
// XML, without undoing escapes.
const char kSheetNamesScript[] = R"PY(
import sys, re, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    names = re.findall(rb'<sheet name="([^"]*)"', archive.read("xl/workbook.xml"))
print("\n".join(name.decode("utf-8") for name in names))
)PY";

// The extra arguments reach the script as sys.argv[1] onwards. On failure strError gets the
// process error and the script's standard error, and pOutput is left alone; on success strError is
// left alone.
bool RunPython(const char* pScript, const QStringList& args, QString& strError, QByteArray* pOutput = nullptr)
{
    QProcess python;
    python.start(QStringLiteral(ORVO_SYSTEM_PYTHON), QStringList {"-c", QString::fromUtf8(pScript)} + args);
    // The wait has no time limit. The three checks cover a Python that did not start, one that
    // crashed, and a script that ended with an error such as a missing module.
    if (!python.waitForFinished(-1) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        strError = QStringLiteral(ORVO_SYSTEM_PYTHON) + ": " + python.errorString() + " "
            + QString::fromUtf8(python.readAllStandardError());
        return false;
    }
    if (pOutput)
        *pOutput = python.readAllStandardOutput();
    return true;
}

// The built-in number format "m/d/yyyy" of a workbook, which a file only names by its id.
constexpr uint8_t kBuiltInDateFormat = 14;

lxw_format* NumberFormat(lxw_workbook* pBook, const char* pCode)
{
    // The workbook owns the format and frees it on closing, so callers must not use it after
    // workbook_close().
    lxw_format* pFormat = workbook_add_format(pBook);
    format_set_num_format(pFormat, pCode);
    return pFormat;
}

}  // namespace

bool MakeXlsx(const QString& strPath)
{
    lxw_workbook* pBook = workbook_new(QFile::encodeName(strPath).constData());
    if (!pBook)
        return false;
    lxw_worksheet* pSheet = workbook_add_worksheet(pBook, "Persons");
    lxw_format* pDate = NumberFormat(pBook, "yyyy-mm-dd");
    lxw_format* pDateTime = NumberFormat(pBook, "dd/mm/yyyy hh:mm:ss");
    lxw_format* pTime = NumberFormat(pBook, "hh:mm:ss");
    lxw_format* pBuiltInDate = workbook_add_format(pBook);
    // This format is set by number and carries no format code of its own, so a reader must know
    // the built-in number to see a date here.
    format_set_num_format_index(pBuiltInDate, kBuiltInDateFormat);

    // The padding is deliberate: XlsxCells() expects the header trimmed to "Staff Number".
    worksheet_write_string(pSheet, 0, 0, "  Staff Number  ", nullptr);
    worksheet_write_string(pSheet, 0, 1, "Staff Name", nullptr);
    worksheet_write_string(pSheet, 0, 2, "Card Number", nullptr);
    worksheet_write_string(pSheet, 0, 3, "Joined", nullptr);

    worksheet_write_number(pSheet, 1, 0, 12345678, nullptr);
    worksheet_write_string(pSheet, 1, 1, "Zoë 张三", nullptr);
    // Too large for 32 bits but held exactly by a double; the expected text has all 13 digits and
    // no exponent.
    worksheet_write_number(pSheet, 1, 2, 1234567890123.0, nullptr);
    lxw_datetime joined = {2024, 3, 5, 0, 0, 0};
    worksheet_write_datetime(pSheet, 1, 3, &joined, pDate);

    worksheet_write_number(pSheet, 2, 0, 2.5, nullptr);
    lxw_datetime swiped = {2024, 3, 5, 14, 30, 15};
    worksheet_write_datetime(pSheet, 2, 1, &swiped, pDateTime);
    // libxlsxwriter does not calculate formulas, so the cached result is passed in: 12345678 * 2 =
    // 24691356.
    worksheet_write_formula_num(pSheet, 2, 2, "=A2*2", nullptr, 24691356);
    worksheet_write_formula_str(pSheet, 2, 3, "=B2&\"!\"", nullptr, "Zoë 张三!");

    worksheet_merge_range(pSheet, 3, 0, 4, 2, "Merged", nullptr);
    // Must follow the merge, which writes blank cells over the rest of its range and would wipe
    // this text. The expected text at {4, 2} is still empty.
    worksheet_write_string(pSheet, 3, 1, "hidden under the merge", nullptr);
    worksheet_write_boolean(pSheet, 3, 3, 1, nullptr);
    lxw_datetime lastDay = {2024, 12, 31, 0, 0, 0};
    worksheet_write_datetime(pSheet, 4, 3, &lastDay, pBuiltInDate);

    // As doubles the sum is 0.30000000000000004, while the expected text is "0.3".
    worksheet_write_formula_num(pSheet, 5, 0, "=0.1+0.2", nullptr, 0.1 + 0.2);
    // A time is a fraction of a day, so 0.5 reads as 12:00:00.
    worksheet_write_number(pSheet, 5, 1, 0.5, pTime);

    for (int i = 0; i < kXlsxManyRows; ++i) {
        // The last pass, i = 1999, writes 101999 at index 2005, which is row 2006 counted from 1
        // and equals kXlsxRows.
        worksheet_write_number(pSheet, lxw_row_t(6 + i), 0, 100000 + i, nullptr);
        worksheet_write_string(pSheet, lxw_row_t(6 + i), 1, QByteArray("Person " + QByteArray::number(i)).constData(),
                               nullptr);
    }
    // The file is written here, so this result reports whether it could be saved; the call also
    // frees the workbook.
    return workbook_close(pBook) == LXW_NO_ERROR;
}

ExpectedCells XlsxCells()
{
    // The last two entries lie just outside the sheet, at row 2007 and column 5, and must read as
    // empty text.
    return {
        {1, 1, "Staff Number"}, {1, 2, "Staff Name"}, {1, 3, "Card Number"}, {1, 4, "Joined"},
        {2, 1, "12345678"}, {2, 2, "Zoë 张三"}, {2, 3, "1234567890123"}, {2, 4, "2024-03-05"},
        {3, 1, "2.5"}, {3, 2, "2024-03-05 14:30:15"}, {3, 3, "24691356"}, {3, 4, "Zoë 张三!"},
        {4, 1, "Merged"}, {4, 2, ""}, {5, 1, ""}, {4, 4, "TRUE"}, {5, 4, "2024-12-31"},
        {6, 1, "0.3"}, {6, 2, "12:00:00"},
        {7, 1, "100000"}, {7, 2, "Person 0"},
        {kXlsxRows, 1, QString::number(100000 + kXlsxManyRows - 1)},
        {kXlsxRows, 2, "Person " + QString::number(kXlsxManyRows - 1)},
        {kXlsxRows + 1, 1, ""}, {1, kXlsxColumns + 1, ""},
    };
}

bool MakeChartFirstXlsx(const QString& strPath)
{
    lxw_workbook* pBook = workbook_new(QFile::encodeName(strPath).constData());
    if (!pBook)
        return false;
    // Sheets keep the order in which they are added, so the chart sheet comes first and the cells
    // are found only on the second sheet.
    lxw_chartsheet* pChartSheet = workbook_add_chartsheet(pBook, "Chart");
    lxw_worksheet* pSheet = workbook_add_worksheet(pBook, "Data");
    worksheet_write_string(pSheet, 0, 0, "Staff Number", nullptr);
    worksheet_write_number(pSheet, 1, 0, 3, nullptr);
    worksheet_write_number(pSheet, 2, 0, 4, nullptr);
    lxw_chart* pChart = workbook_add_chart(pBook, LXW_CHART_COLUMN);
    // The range covers the numbers 3 and 4 and leaves out the header in A1.
    chart_add_series(pChart, nullptr, "=Data!$A$2:$A$3");
    chartsheet_set_chart(pChartSheet, pChart);
    return workbook_close(pBook) == LXW_NO_ERROR;
}

bool MakeOds(const QString& strPath, QString& strError)
{
    return RunPython(kOdsScript, {strPath}, strError);
}

ExpectedCells OdsCells()
{
    return {
        {1, 1, "Staff Number"}, {1, 2, "Staff Name"}, {1, 3, "Card Number"}, {1, 4, "Joined"},
        {2, 1, "12345678"}, {2, 2, "Zoë 张三"}, {2, 3, "1234567890123"}, {2, 4, "2024-03-05"},
        {3, 1, "2.5"}, {3, 2, "2024-03-05 14:30:15"}, {3, 3, "24691356"},
        {4, 1, "Merged"}, {4, 2, ""},
    };
}

bool MakeXls(const QString& strPath, QString& strError)
{
    return RunPython(kXlsScript, {strPath}, strError);
}

ExpectedCells XlsCells()
{
    // No entry for {3, 3}, since the .xls script writes no formula there.
    return {
        {1, 1, "Staff Number"}, {1, 2, "Staff Name"}, {1, 3, "Card Number"}, {1, 4, "Joined"},
        {2, 1, "12345678"}, {2, 2, "Zoë 张三"}, {2, 3, "1234567890123"}, {2, 4, "2024-03-05"},
        {3, 1, "2.5"}, {3, 2, "2024-03-05 14:30:15"},
        {4, 1, "Merged"}, {4, 2, ""}, {5, 1, ""},
    };
}

bool MakePlainZip(const QString& strPath, QString& strError)
{
    return RunPython(kPlainZipScript, {strPath}, strError);
}

bool MakeSheetlessXlsx(const QString& strSource, const QString& strPath, QString& strError)
{
    // The two paths must differ: the script opens the second for writing, which empties it, while
    // still reading the first.
    return RunPython(kSheetlessScript, {strSource, strPath}, strError);
}

// Only the central directory entry is changed; the member's local header and its data keep their
// true sizes, so the two disagree afterwards. An unknown name returns the archive unchanged.
QByteArray ClaimMemberSize(QByteArray zip, const QByteArray& name, ZipSize size, quint32 nBytes)
{
    const QByteArray centralHeader("PK\x01\x02", 4);
    constexpr int kPackedSizeAt = 20;
    constexpr int kUnpackedSizeAt = 24;
    constexpr int kNameLengthAt = 28;
    constexpr int kNameAt = 46;
    for (qsizetype nAt = zip.indexOf(centralHeader); nAt >= 0; nAt = zip.indexOf(centralHeader, nAt + 4)) {
        const quint16 nNameLength = qFromLittleEndian<quint16>(zip.constData() + nAt + kNameLengthAt);
        // The name follows the 46 fixed bytes of the entry and its length stands at offset 28. For
        // "xl/workbook.xml" that length is 15, so bytes 46 to 60 are compared before the four-byte
        // little-endian size is overwritten.
        if (zip.mid(nAt + kNameAt, nNameLength) == name)
            qToLittleEndian<quint32>(nBytes, zip.data() + nAt + (size == ZipSize::Packed ? kPackedSizeAt : kUnpackedSizeAt));
    }
    return zip;
}

QByteArray ObfuscatedXls(QByteArray xls)
{
    // The two-byte CODEPAGE record becomes a FILEPASS record of the same length.
    const QByteArray codePage("\x42\x00\x02\x00", 4);
    const qsizetype nAt = xls.indexOf(codePage);
    // Record numbers are little-endian, so changing the low byte turns 0x0042 into 0x002F. The
    // file keeps its size and every offset in it stays valid. Without a match the bytes come back
    // unchanged.
    if (nAt >= 0)
        xls[nAt] = '\x2F';
    return xls;
}

QByteArray CrashingXls(QByteArray xls)
{
    // VERTICALPAGEBREAKS, two bytes long; 0x72 bytes reach into the next records.
    const QByteArray pageBreaks("\x1a\x00\x02\x00", 4);
    const qsizetype nAt = xls.indexOf(pageBreaks);
    // The low byte of the length goes from 0x02 to 0x72, so the record claims 114 bytes instead of
    // 2 and takes in 112 bytes that belong to what follows.
    if (nAt >= 0)
        xls[nAt + 2] = '\x72';
    return xls;
}

QByteArray RenameWorkbookStream(QByteArray xls, const char* pName)
{
    // Widens ASCII text to little-endian UTF-16 and adds the two-byte terminator: "Workbook" gives
    // 8 * 2 + 2 = 18 bytes. At 31 characters the result is 64 bytes, which fills the name field
    // exactly.
    auto utf16 = [](const char* pText) {
        QByteArray bytes;
        for (const char* p = pText; *p; ++p)
            bytes.append(*p).append('\0');
        return bytes.append('\0').append('\0');
    };
    const QByteArray workbook = utf16("Workbook");
    const QByteArray name = utf16(pName);
    constexpr int kNameLengthAt = 64;  // within a 128-byte directory entry
    const qsizetype nAt = xls.indexOf(workbook);
    if (nAt >= 0) {
        // Overwrites as many bytes as the new name has, not as the old one had, so the file keeps
        // its length and the fields behind the name stay in place.
        xls.replace(nAt, name.size(), name);
        // The length field counts bytes including the terminator, so "EncryptedPackage" is
        // recorded as 34.
        qToLittleEndian<quint16>(quint16(name.size()), xls.data() + nAt + kNameLengthAt);
    }
    return xls;
}

QByteArray EncryptedPackageOle(const QByteArray& xls)
{
    return RenameWorkbookStream(xls, "EncryptedPackage");
}

QStringList SheetNames(const QString& strPath, QString& strError)
{
    QByteArray output;
    if (!RunPython(kSheetNamesScript, {strPath}, strError, &output))
        return {};
    // An empty list means that the script failed. A workbook that lists no sheet gives one empty
    // string instead, because splitting an empty text yields a single empty part.
    return QString::fromUtf8(output).trimmed().split('\n');
}

bool OpenForImport(CExcelOper* pOper, const QString& strPath)
{
    // Four characters give ".xls" with its dot but "xlsx" without one.
    return pOper->Open(strPath, strPath.right(4).toLower(), false);
}

QByteArray ReadFile(const QString& strPath)
{
    QFile file(strPath);
    // A file that cannot be opened and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& strPath, const QByteArray& content)
{
    QFile file(strPath);
    // Replaces what the file held before; a write that takes fewer bytes than given counts as
    // failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

}  // namespace SpreadsheetCorpus
