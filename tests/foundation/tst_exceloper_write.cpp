// Writing lists and reading them back: the texts survive both modes, a saved
// workbook holds exactly the cells set since Open, a failed save says why and
// leaves the old file, and the process loads no QuaZip beside libxlsxwriter.

#include "CExcelOper.h"
#include "Language.h"
#include "SpreadsheetCorpus.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace SpreadsheetCorpus;

namespace {

// Builds the text expected after a failed Save. It starts with "failure" alone, without the "Open
// File" that a failed open puts in front, and then gives the native path and the translated
// reason.
QString SaveFailure(const QString& strPath, const char* pReason)
{
    return TranslateToQString("failure") + ": " + QDir::toNativeSeparators(strPath) + ": "
        + TranslateToQString(pReason);
}

// Untranslated reasons, as SaveFailure translates them itself; they must equal the wording behind
// the errors of Save.
const char kWriteFailed[] = "The workbook cannot be written.";
const char kCellOutside[] = "A cell lies outside the rows and columns of a worksheet.";
const char kCellTooLong[] = "A cell holds more text than a worksheet cell can take.";

}  // namespace

// Each test writes through the CExcelOper singleton and then checks the file on disk, mostly by
// importing it again with OpenForImport. All but saveReplacesTheFile use the shared m_dir or a
// system path, and failedSaveKeepsTheOldFile empties that folder for each of its rows, so no test
// may count on files left by another. The third argument of Open selects the mode: true for a text
// export, false for a workbook.
class TestExcelOperWrite : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& strName) const { return m_dir.filePath(strName); }

private slots:
    void cleanup() { CExcelOper::DestroyInstance(); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("textMode");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QByteArray>("start");
        // The text mode has no way to keep a tab or line break inside a cell, so both come back as
        // blanks, while a workbook returns them unchanged.
        const QStringList text {"say \"hi\"", "Zoë 张三 Ωμέγα", "a b", "line one"};
        const QStringList workbook {"say \"hi\"", "Zoë 张三 Ωμέγα", "a\tb", "line\none"};
        QTest::newRow("text export .txt") << path("list.txt") << true << text << QByteArray("say");
        QTest::newRow("text export .xls") << path("list.xls") << true << text << QByteArray("\"say");
        QTest::newRow("text export .xlsx") << path("list.xlsx") << true << text << QByteArray("\"say");
        QTest::newRow("workbook .xlsx") << path("areas.xlsx") << false << workbook << QByteArray("PK");
        // PK is the signature of a zip archive: in workbook mode even a file named .xls is written
        // in the zipped format, and the import has to go by content.
        QTest::newRow("workbook named .xls") << path("areas.xls") << false << workbook << QByteArray("PK");
    }
    void roundTrip()
    {
        QFETCH(QString, file);
        QFETCH(bool, textMode);
        QFETCH(QStringList, expected);
        const QStringList written {"say \"hi\"", "Zoë 张三 Ωμέγα", "a\tb", "line\none"};
        CExcelOper* pOper = CExcelOper::GetInstance();
        // Four characters give ".txt" or ".xls", but "xlsx" without its dot for the longer
        // extension. Open must choose the right format for that form too.
        QVERIFY(pOper->Open(file, file.right(4).toLower(), textMode));
        for (int nColumn = 1; nColumn <= written.size(); ++nColumn)
            pOper->SetCell(1, nColumn, written.at(nColumn - 1));
        // The second row shows that the line break inside "line\none" adds no row of its own: the
        // import must count exactly 2.
        pOper->SetCell(2, 1, "1001");
        QVERIFY2(pOper->Save(file), qPrintable(pOper->GetLastError()));
        pOper->Close();
        QFETCH(QByteArray, start);
        // The first bytes prove which format was written, which the import alone would not show,
        // since it accepts them all.
        QVERIFY(ReadFile(file).startsWith(start));

        QVERIFY2(OpenForImport(pOper, file), qPrintable(pOper->GetLastError()));
        QCOMPARE(pOper->GetRowCount(), 2);
        QCOMPARE(pOper->GetColumnCount(), written.size());
        QStringList read;
        for (int nColumn = 1; nColumn <= written.size(); ++nColumn)
            read << pOper->GetCell(1, nColumn);
        QCOMPARE(read, expected);
        QCOMPARE(pOper->GetCell(2, 1), QString("1001"));
        pOper->Close();
    }

    // The area export opens its target even when an older export is there:
    // the save replaces that file instead of adding to it.
    void saveReplacesTheFile()
    {
        // A folder of its own lets the listing at the end show that the save leaves no temporary
        // file beside the target.
        QTemporaryDir dir;
        const QString strFile = dir.filePath("replace.xlsx");
        QVERIFY(MakeXlsx(strFile));
        CExcelOper* pOper = CExcelOper::GetInstance();
        QVERIFY(pOper->Open(strFile, ".xlsx", false));
        // After Open the old rows can be read, yet Save writes only the cells set since then. The
        // import below therefore finds 2 rows and 1 column and nothing of the old workbook.
        QCOMPARE(pOper->GetRowCount(), kXlsxRows);
        pOper->SetCell(1, 1, "Region");
        pOper->SetCell(2, 1, "Head office\\North");
        QCOMPARE(pOper->GetCell(1, 1), QString("Region"));
        QVERIFY(pOper->Save(strFile));
        pOper->Close();

        QVERIFY(OpenForImport(pOper, strFile));
        QCOMPARE(pOper->GetRowCount(), 2);
        QCOMPARE(pOper->GetColumnCount(), 1);
        QCOMPARE(pOper->GetCell(2, 1), QString("Head office\\North"));
        QCOMPARE(pOper->GetCell(1, 2), QString());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"replace.xlsx"});
    }

    void newWorkbookAndAddedSheets()
    {
        const QString strFile = path("sheets.xlsx");
        CExcelOper* pOper = CExcelOper::GetInstance();
        // The file does not exist yet; in workbook mode that is no error and gives an empty
        // workbook.
        QVERIFY(pOper->Open(strFile, ".xlsx", false));
        QCOMPARE(pOper->GetRowCount(), 0);
        QCOMPARE(pOper->GetColumnCount(), 0);
        pOper->SetCell(1, 1, "first");
        // The added sheet becomes the current one, so cell 1,1 reads empty and the next SetCell
        // goes there, leaving "first" untouched.
        pOper->AddSheet("Second");
        QCOMPARE(pOper->GetCell(1, 1), QString());
        pOper->SetCell(1, 1, "second");
        pOper->AddSheet("Third");
        pOper->SetCell(1, 1, "third");
        // A slash is not allowed in a worksheet name. The sheet is added all the same, under the
        // default name Sheet2.
        pOper->AddSheet("Bad/Name");
        QVERIFY(pOper->Save(strFile));
        pOper->Close();

        QString strError;
        // Each added sheet goes in directly behind the first, so the later ones stand ahead of the
        // earlier ones. Sheet1 keeps its place in front, and that is the sheet an import reads.
        QCOMPARE(SheetNames(strFile, strError), QStringList({"Sheet1", "Sheet2", "Third", "Second"}));
        QVERIFY(OpenForImport(pOper, strFile));
        QCOMPARE(pOper->GetCell(1, 1), QString("first"));
        QCOMPARE(pOper->GetRowCount(), 1);
    }

    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder missing") << path("missing/areas.xlsx") << 1 << 1 << 5 << kWriteFailed;
        QTest::newRow("row 0") << path("areas.xlsx") << 0 << 1 << 5 << kCellOutside;
        QTest::newRow("column 0") << path("areas.xlsx") << 1 << 0 << 5 << kCellOutside;
        // A worksheet has 1048576 rows and 16384 columns, so these two rows test the first number
        // beyond each.
        QTest::newRow("row beyond a worksheet") << path("areas.xlsx") << 1048577 << 1 << 5 << kCellOutside;
        QTest::newRow("column beyond a worksheet") << path("areas.xlsx") << 1 << 16385 << 5 << kCellOutside;
        // A worksheet cell takes at most 32767 characters.
        QTest::newRow("text beyond a cell") << path("areas.xlsx") << 1 << 1 << 40000 << kCellTooLong;
    }
    void failedSaveKeepsTheOldFile()
    {
        QFETCH(QString, target);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, length);
        QFETCH(QString, reason);
        // Clears what earlier rows and tests left, so the listing at the end can be exact. The
        // folder itself goes too and has to be made again before anything is written.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        const QString strOld = path("areas.xlsx");
        QVERIFY(WriteFile(strOld, "the export of yesterday"));

        CExcelOper* pOper = CExcelOper::GetInstance();
        QVERIFY(pOper->Open(path("new.xlsx"), ".xlsx", false));
        // SetCell reports nothing for a bad position or an overlong text; the failure shows only
        // when Save returns false.
        pOper->SetCell(row, column, QString(length, QLatin1Char('x')));
        QVERIFY(!pOper->Save(target));
        QCOMPARE(pOper->GetLastError(), SaveFailure(target, reason.toUtf8().constData()));
        pOper->Close();
        QCOMPARE(ReadFile(strOld), QByteArray("the export of yesterday"));
        // The listing also shows that neither a part-written file nor the opened new.xlsx was
        // created.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList {"areas.xlsx"});
    }

    void saveWithoutOpenWorkbookFails()
    {
        CExcelOper* pOper = CExcelOper::GetInstance();
        QVERIFY(pOper->Open(path("missing.xls"), ".xls", false));
        // Open has succeeded although the file is missing, and Close drops that workbook. Save
        // then has nothing to write: it must fail and must not create the target.
        pOper->Close();
        QVERIFY(!pOper->Save(path("never.xlsx")));
        QCOMPARE(pOper->GetLastError(), SaveFailure(path("never.xlsx"), kWriteFailed));
        QVERIFY(!QFile::exists(path("never.xlsx")));
    }

    void textSaveFailureIsReported()
    {
        // On Linux this device accepts being opened but fails each write as if the disk were full,
        // so the error can show up only once the text is written out.
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full on this system");
        CExcelOper* pOper = CExcelOper::GetInstance();
        QVERIFY(pOper->Open("/dev/full", ".txt", true));
        pOper->SetCell(1, 1, QString(100000, QLatin1Char('x')));
        QVERIFY(!pOper->Save("/dev/full"));
        QCOMPARE(pOper->GetLastError(), TranslateToQString("failure") + ": "
                                            + TranslateToQString("Please check if this file is opened in another program."));
    }

    // QuaZip carries its own copy of minizip's symbols; loaded beside
    // libxlsxwriter, one of them calls the other's and the process crashes.
    void noQuaZipInTheProcess()
    {
        CExcelOper* pOper = CExcelOper::GetInstance();
        QVERIFY(pOper->Open(path("link.xlsx"), ".xlsx", false));
        pOper->SetCell(1, 1, "x");
        // Saving first makes the process really use libxlsxwriter before its loaded libraries are
        // listed.
        QVERIFY(pOper->Save(path("link.xlsx")));
        const QByteArray maps = ReadFile("/proc/self/maps").toLower();
        // Shows that the map was read and does list libraries; with an empty map the next check
        // would pass without proving anything. Both searches rely on the text being in lower case.
        QVERIFY(maps.contains("libxlsxwriter"));
        QVERIFY(!maps.contains("quazip"));
    }
};

QTEST_GUILESS_MAIN(TestExcelOperWrite)
#include "tst_exceloper_write.moc"
