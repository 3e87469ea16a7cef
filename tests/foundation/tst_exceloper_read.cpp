// Workbook reading: each corpus file gives the cells a person sees in it, a
// damaged or hostile file fails with a text naming the file and the reason and
// leaves no rows behind, and a sheet beyond the bounds fails cleanly.

#include "CExcelOper.h"
#include "Language.h"
#include "SpreadsheetCorpus.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace SpreadsheetCorpus;

namespace {

// Builds the whole text that GetLastError must return: the translated "Open File" and "failure"
// joined without a blank, then the path with native separators, then the translated reason. The
// tests compare it as one string, so a change to a separator or to the order of the parts fails
// them.
QString OpenFailure(const QString& strPath, const char* pReason)
{
    return TranslateToQString("Open File") + TranslateToQString("failure") + ": " + QDir::toNativeSeparators(strPath)
        + ": " + TranslateToQString(pReason);
}

// These reasons are the untranslated texts; OpenFailure passes them through TranslateToQString.
// They must match the wording behind the reader's errors to the letter.
const char kDamaged[] = "The workbook is damaged or cut short.";
const char kNotWorkbook[] = "The file is neither a workbook nor a tab-separated text file.";
const char kEncrypted[] = "The workbook is protected by a password.";
const char kNoWorksheet[] = "The workbook has no worksheet.";
const char kChartFirst[] = "The first sheet of the workbook is a chart, not a worksheet.";
const char kTooManyCells[] = "The worksheet has more cells than can be read.";
const char kCellTooLong[] = "A cell of the worksheet holds more text than can be read.";
const char kTooLarge[] = "The workbook is larger than can be read.";

}  // namespace

// initTestCase builds one good workbook of each kind in m_dir, and the data functions derive their
// damaged, renamed or oversized copies from those, so the three originals must stay unchanged. All
// tests go through the CExcelOper singleton, which cleanup destroys after each row. Failing files
// end in verifyFailure, which checks the error text and that no row, column or cell is left.
class TestExcelOperRead : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set by initTestCase, which QTest runs before any data function, so the tables can use these
    // paths.
    QString m_strXlsx;
    QString m_strOds;
    QString m_strXls;

    QString path(const QString& strName) const { return m_dir.filePath(strName); }

    // Opening fails with the reason's text and leaves no rows.
    void verifyFailure(const QString& strPath, const char* pReason)
    {
        CExcelOper* pOper = CExcelOper::GetInstance();
        // A failed check returns from this helper only, not from the test that called it. The
        // callers therefore make it their last statement.
        QVERIFY2(!OpenForImport(pOper, strPath), qPrintable(strPath));
        QCOMPARE(pOper->GetLastError(), OpenFailure(strPath, pReason));
        QCOMPARE(pOper->GetRowCount(), 0);
        QCOMPARE(pOper->GetColumnCount(), 0);
        // An empty and a null QString compare equal, so this accepts either.
        QCOMPARE(pOper->GetCell(1, 1), QString());
    }

private slots:
    void initTestCase()
    {
        // If a check fails in initTestCase, QTest runs none of the tests, so they never work on a
        // half-built corpus.
        QVERIFY(m_dir.isValid());
        m_strXlsx = path("persons.xlsx");
        m_strOds = path("persons.ods");
        m_strXls = path("persons.xls");
        QVERIFY(MakeXlsx(m_strXlsx));
        QString strError;
        QVERIFY2(MakeOds(m_strOds, strError), qPrintable(strError));
        QVERIFY2(MakeXls(m_strXls, strError), qPrintable(strError));
    }

    // QTest calls this after each data row as well as after each plain test, so the limits that
    // boundsFailCleanly sets go away with the instance they were set on.
    void cleanup() { CExcelOper::DestroyInstance(); }

    void readsWhatAPersonSees_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<ExpectedCells>("cells");
        QTest::newRow(".xlsx") << m_strXlsx << kXlsxRows << kXlsxColumns << XlsxCells();
        QTest::newRow(".ods") << m_strOds << 4 << 4 << OdsCells();
        QTest::newRow(".xls") << m_strXls << 4 << 4 << XlsCells();

        // The client's own exports: tab-separated text under workbook names.
        const QString strExport = path("export.xls");
        // Starts with a UTF-8 byte-order mark and ends its lines with CR LF. The blank third line
        // keeps its row number, so Bo is expected in row 4 and the count is 4. The quotes around
        // the inner A are not doubled and must survive when the outer pair comes off, and the
        // blanks around Bo stay.
        QVERIFY(WriteFile(strExport, "\xEF\xBB\xBF\"Staff Number\"\t\"Staff Name\"\t\"Card Number\"\r\n"
                                     "\"1001\"\t\"Anna \"A\"\"\t\"12345678\"\r\n"
                                     "\r\n"
                                     "\"1002\"\t\" Bo \"\t\"\"\r\n"));
        QTest::newRow("tab-separated text named .xls")
            << strExport << 4 << 3
            << ExpectedCells {{1, 1, "Staff Number"}, {1, 3, "Card Number"}, {2, 2, "Anna \"A\""},
                              {2, 3, "12345678"}, {3, 1, ""}, {4, 2, " Bo "}, {4, 3, ""}};
        // A quote inside a quoted cell doubled, a formula guarded, UTF-16 with its mark.
        const QString strQuoted = path("quoted.xls");
        // The apostrophe before =1+2 is the guard that an export puts in front of a formula, so
        // reading has to take it off again.
        QVERIFY(WriteFile(strQuoted, "\"Name\"\t\"Formula\"\n\"say \"\"hi\"\"\"\t\"'=1+2\"\n"));
        QTest::newRow("doubled quotes and a guarded formula") << strQuoted << 2 << 2
                                                              << ExpectedCells {{2, 1, "say \"hi\""}, {2, 2, "=1+2"}};
        const QString strUtf16 = path("utf16.xlsx");
        // The literal's bytes lie in the machine's own order, which agrees with the mark FF FE on
        // a little-endian machine. Subtracting 2 from sizeof leaves out the terminating null
        // character.
        QVERIFY(WriteFile(strUtf16, QByteArray("\xFF\xFE", 2)
                                        + QByteArray(reinterpret_cast<const char*>(u"Name\tCard\nZo\u00eb\t1\n"),
                                                     int(sizeof(u"Name\tCard\nZo\u00eb\t1\n") - 2))));
        QTest::newRow("UTF-16 with its byte-order mark") << strUtf16 << 2 << 2 << ExpectedCells {{2, 1, "Zoë"}};
        const QString strBare = path("bare.xlsx");
        // The first line has two fields and the second three, and three columns are expected: here
        // the widest row counts, whereas the text mode takes the count from the first line.
        QVERIFY(WriteFile(strBare, QString("DeviceID\tDeviceIP\n7\t10.0.0.7\tZoë\n").toUtf8()));
        QTest::newRow("bare text named .xlsx") << strBare << 2 << 3
                                               << ExpectedCells {{1, 2, "DeviceIP"}, {2, 3, "Zoë"}};
        const QString strEmpty = path("empty.xlsx");
        // A file of zero bytes opens without an error and has no rows; it is not treated as
        // damaged.
        QVERIFY(WriteFile(strEmpty, QByteArray()));
        QTest::newRow("empty file") << strEmpty << 0 << 0 << ExpectedCells {{1, 1, ""}};
    }
    void readsWhatAPersonSees()
    {
        QFETCH(QString, file);
        QFETCH(ExpectedCells, cells);
        CExcelOper* pOper = CExcelOper::GetInstance();
        QVERIFY2(OpenForImport(pOper, file), qPrintable(pOper->GetLastError()));
        QCOMPARE(pOper->GetLastError(), QString());
        QTEST(pOper->GetRowCount(), "rows");
        QTEST(pOper->GetColumnCount(), "columns");
        for (const ExpectedCell& cell : cells)
            QCOMPARE(pOper->GetCell(cell.nRow, cell.nColumn), cell.strText);
        // Rows and columns count from 1. Index 0 must give empty text, not the first cell and not
        // an access outside the rows.
        QCOMPARE(pOper->GetCell(0, 1), QString());
        QCOMPARE(pOper->GetCell(1, 0), QString());
        pOper->Close();
        QCOMPARE(pOper->GetRowCount(), 0);
    }

    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        const QByteArray xlsx = ReadFile(m_strXlsx);
        const QByteArray xls = ReadFile(m_strXls);

        const QString strHalf = path("half.xlsx");
        // A zip archive has its directory at the end, so the front half still begins like a
        // workbook but has lost the list of its members.
        QVERIFY(WriteFile(strHalf, xlsx.left(xlsx.size() / 2)));
        QTest::newRow(".xlsx cut in half") << strHalf << kDamaged;
        const QString strHalfOds = path("half.ods");
        // The last 200 bytes include the end record of the zip archive, without which its
        // directory cannot be located.
        QVERIFY(WriteFile(strHalfOds, ReadFile(m_strOds).chopped(200)));
        QTest::newRow(".ods cut short") << strHalfOds << kDamaged;
        const QString strHalfXls = path("half.xls");
        QVERIFY(WriteFile(strHalfXls, xls.left(xls.size() / 2)));
        QTest::newRow(".xls cut in half") << strHalfXls << kDamaged;
        const QString strCrashing = path("crashing.xls");
        QVERIFY(WriteFile(strCrashing, CrashingXls(xls)));
        QTest::newRow(".xls that crashes the library") << strCrashing << kDamaged;

        QByteArray random(4096, '\0');
        // The fixed seed gives the same bytes in each run, so the expected reason cannot change
        // from one run to the next.
        QRandomGenerator generator(16);
        for (char& c : random)
            c = char(generator.bounded(256));
        const QString strRandom = path("random.xlsx");
        QVERIFY(WriteFile(strRandom, random));
        QTest::newRow("random bytes named .xlsx") << strRandom << kNotWorkbook;
        const QString strLatin1 = path("latin1.xls");
        QVERIFY(WriteFile(strLatin1, "Name\tCard\nJos\xE9\t1\n"));
        // Never stored with replacement characters: refused, naming the line.
        QTest::newRow("text that is not UTF-8")
            << strLatin1 << "line 2: The text is not UTF-8. Save the file as UTF-8 text and import it again.";

        QString strError;
        const QString strZip = path("notes.xlsx");
        QVERIFY2(MakePlainZip(strZip, strError), qPrintable(strError));
        QTest::newRow("zip archive of something else") << strZip << kNotWorkbook;
        const QString strOle = path("document.xls");
        QVERIFY(WriteFile(strOle, RenameWorkbookStream(xls, "Contents")));
        QTest::newRow("OLE2 file that is no workbook") << strOle << kNotWorkbook;

        const QString strObfuscated = path("protected.xls");
        QVERIFY(WriteFile(strObfuscated, ObfuscatedXls(xls)));
        QTest::newRow(".xls with a password") << strObfuscated << kEncrypted;
        const QString strPackage = path("protected.xlsx");
        // A password-protected .xlsx is an OLE2 container and not a zip archive, which is why this
        // one is made from the .xls bytes. The content has to decide, not the name.
        QVERIFY(WriteFile(strPackage, EncryptedPackageOle(xls)));
        QTest::newRow(".xlsx with a password") << strPackage << kEncrypted;

        const QString strSheetless = path("sheetless.xlsx");
        QVERIFY2(MakeSheetlessXlsx(m_strXlsx, strSheetless, strError), qPrintable(strError));
        QTest::newRow("no worksheet") << strSheetless << kNoWorksheet;
        const QString strChart = path("chart.xlsx");
        QVERIFY(MakeChartFirstXlsx(strChart));
        QTest::newRow("chart sheet in front") << strChart << kChartFirst;

        const QString strBomb = path("bomb.xlsx");
        // 0xF0000000 is about 3.75 GiB. Deflate shrinks data at most about 1000 to 1, so the size
        // is impossible for such a small member, and the file must count as damaged, not as too
        // large.
        QVERIFY(WriteFile(strBomb, ClaimMemberSize(xlsx, "xl/worksheets/sheet1.xml", ZipSize::Unpacked, 0xF0000000u)));
        QTest::newRow("member claiming more than deflate packs") << strBomb << kDamaged;
        const QString strBeyond = path("beyond.ods");
        // 0x4A000000 is about 1.16 GiB of packed data, far more than the whole file holds, so
        // reading by this size would run past its end.
        QVERIFY(WriteFile(strBeyond, ClaimMemberSize(ReadFile(m_strOds), "META-INF/manifest.xml", ZipSize::Packed, 0x4A000000u)));
        QTest::newRow("member packed beyond the file") << strBeyond << kDamaged;
    }
    void refusesWhatItCannotRead()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        // The temporary byte array lives until the end of the full statement, so the pointer stays
        // valid throughout the call.
        verifyFailure(file, reason.toUtf8().constData());
    }

    // A failed open after a good one leaves none of the good one's rows.
    void failureDropsEarlierRows()
    {
        CExcelOper* pOper = CExcelOper::GetInstance();
        QVERIFY(OpenForImport(pOper, m_strXlsx));
        // Proves that there are rows to lose; without it the check after the failed open could
        // pass on an instance that never held any.
        QCOMPARE(pOper->GetRowCount(), kXlsxRows);
        const QString strHalf = path("half-again.xlsx");
        // The second open follows without a Close in between, so the failing open itself has to
        // drop the rows.
        QVERIFY(WriteFile(strHalf, ReadFile(m_strXlsx).left(1000)));
        verifyFailure(strHalf, kDamaged);
    }

    // Bytes flipped all over each workbook: every copy opens or fails with a
    // text naming the file; none crashes.
    void flippedBytesNeverCrash_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow(".xlsx") << m_strXlsx;
        QTest::newRow(".ods") << m_strOds;
        QTest::newRow(".xls") << m_strXls;
    }
    void flippedBytesNeverCrash()
    {
        QFETCH(QString, file);
        const QByteArray original = ReadFile(file);
        // Five characters cover ".xlsx"; for the shorter extensions one letter of the name comes
        // along, as in "flippeds.ods", which does no harm.
        const QString strCopy = path("flipped" + file.right(5));
        // With a fixed seed the same copies come up in each run, so a copy that fails can be
        // produced again.
        QRandomGenerator generator(113);
        constexpr int kCopies = 60;
        CExcelOper* pOper = CExcelOper::GetInstance();
        int nFailed = 0;
        for (int n = 0; n < kCopies; ++n) {
            QByteArray copy = original;
            // The mask lies between 1 and 255 and is never 0, so each flip really changes its
            // byte. Only two flips on the same position could cancel out.
            for (int nFlip = 0; nFlip < 8; ++nFlip)
                copy[generator.bounded(int(copy.size()))] ^= char(1 + generator.bounded(255));
            QVERIFY(WriteFile(strCopy, copy));
            // Opening is an accepted result, because a flip may land in bytes that do not matter
            // to the reader. Only a failed open has more to prove.
            if (OpenForImport(pOper, strCopy))
                continue;
            ++nFailed;
            QVERIFY2(pOper->GetLastError().contains(QDir::toNativeSeparators(strCopy)),
                     qPrintable(pOper->GetLastError()));
            QCOMPARE(pOper->GetRowCount(), 0);
        }
        // Guards the test itself: if all 60 copies opened, the flips would not have reached
        // anything the reader checks.
        QVERIFY(nFailed > 0);
        pOper->Close();
    }

    void boundsFailCleanly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("maxCells");
        QTest::addColumn<int>("maxCellText");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("reason");
        // Supplies the default bounds for the columns a row does not test, so each row tightens a
        // single bound and the reason can only come from that one.
        const SheetLimits limits;
        const QString strText = path("many.txt.xls");
        QByteArray many;
        // Gives 50 rows of 2 cells, 690 bytes in all. That is over each tight bound used below: 5
        // cells, 3 characters against the 6 of "Person", and 100 bytes.
        for (int i = 0; i < 50; ++i)
            many += "\"" + QByteArray::number(i) + "\"\t\"Person\"\n";
        QVERIFY(WriteFile(strText, many));
        // A ".txt" import is read by the text mode, under the same bounds.
        const QString strBare = path("many.txt");
        // replace() changes the array it is called on, so it works on a copy and leaves the quoted
        // text as it was.
        QVERIFY(WriteFile(strBare, QByteArray(many).replace("\"", "")));
        for (const QString& strFile : {m_strXlsx, m_strOds, m_strXls, strText, strBare}) {
            const QString strName = QFileInfo(strFile).fileName();
            QTest::newRow(qPrintable(strName + " cells")) << strFile << qint64(5) << limits.nMaxCellText
                                                          << limits.nMaxSourceBytes << QString(kTooManyCells);
            QTest::newRow(qPrintable(strName + " cell text")) << strFile << limits.nMaxCells << 3
                                                              << limits.nMaxSourceBytes << QString(kCellTooLong);
            QTest::newRow(qPrintable(strName + " bytes")) << strFile << limits.nMaxCells << limits.nMaxCellText
                                                          << qint64(100) << QString(kTooLarge);
        }
        // The bound is one byte above the size of the file, so the file itself passes. The refusal
        // must then come from the size of its unpacked members.
        QTest::newRow(".xlsx member bytes") << m_strXlsx << limits.nMaxCells << limits.nMaxCellText
                                            << ReadFile(m_strXlsx).size() + 1 << QString(kTooLarge);
    }
    void boundsFailCleanly()
    {
        QFETCH(QString, file);
        QFETCH(qint64, maxCells);
        QFETCH(int, maxCellText);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, reason);
        SheetLimits limits;
        limits.nMaxCells = maxCells;
        limits.nMaxCellText = maxCellText;
        limits.nMaxSourceBytes = maxBytes;
        // The limits must be in place before verifyFailure opens the file; it fetches the same
        // singleton and so reads under them.
        CExcelOper::GetInstance()->SetReadLimits(limits);
        verifyFailure(file, reason.toUtf8().constData());
    }
};

QTEST_GUILESS_MAIN(TestExcelOperRead)
#include "tst_exceloper_read.moc"
