// Text mode of the list exchange: what an export writes, what an import of a
// ".txt" file reads, its two failure texts, and the column letters.

#include "CExcelOper.h"
#include "Language.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Serves in both directions: as input for SetCell in the export tests and as the text expected
// from GetCell in the import tests. Rows and columns count from 1, though some import rows use 0
// or -1 on purpose.
struct Cell
{
    int nRow;
    int nColumn;
    QString strText;
};

QByteArray ReadAll(const QString& strPath)
{
    QFile file(strPath);
    // The marker keeps a file that was never written apart from an empty one, since the row "no
    // cells, empty file" expects empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Truncates, so import.txt can be written anew for each data row. The file closes when the
// function returns, before any test opens it. A failed check leaves only this helper, and the
// caller goes on.
void WriteAll(const QString& strPath, const QByteArray& content)
{
    QFile file(strPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

}  // namespace

// Lets a list of cells travel through the QVariants of the data tables. The macro has to stand at
// global scope, so it follows the unnamed namespace that holds Cell.
Q_DECLARE_METATYPE(QList<Cell>)

class TestExcelOperText : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void cleanup() { CExcelOper::DestroyInstance(); }

    void exportWritesOneLinePerRow_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QList<Cell>>("cells");
        QTest::addColumn<QByteArray>("file");
        // Row 2 has one cell fewer than row 1. The expected files show that a short row is not
        // filled up with tabs.
        const QList<Cell> twoRows {{1, 1, "a"}, {1, 2, "b"}, {2, 1, "c"}};
        QTest::newRow("quoted under .xls") << ".xls" << twoRows << QByteArray("\"a\"\t\"b\"\n\"c\"\n");
        QTest::newRow("quoted without extension") << "" << twoRows << QByteArray("\"a\"\t\"b\"\n\"c\"\n");
        QTest::newRow("bare under .txt") << ".txt" << twoRows << QByteArray("a\tb\nc\n");
        // Without a cell not even a line break is written.
        QTest::newRow("no cells, empty file") << ".xls" << QList<Cell>() << QByteArray();
        // Cells are streamed as they come: column 3 set before column 1 stays in front, and no
        // tabs stand for the gap. Going from row 1 to row 3 gives one line break and no blank line
        // for row 2.
        QTest::newRow("cells land in call order") << ".txt" << QList<Cell> {{1, 3, "x"}, {1, 1, "y"}, {3, 1, "z"}}
                                                  << QByteArray("x\ty\nz\n");
        // As a spreadsheet reads quoted cells: a quote inside doubled.
        QTest::newRow("quotes inside doubled") << ".xls" << QList<Cell> {{1, 1, "say \"hi\""}}
                                               << QByteArray("\"say \"\"hi\"\"\"\n");
        // A cell a spreadsheet would run as a formula is written as text.
        QTest::newRow("formulas guarded") << ".txt"
                                          << QList<Cell> {{1, 1, "=1+2"}, {1, 2, "+x"}, {1, 3, "-x"}, {1, 4, "@x"},
                                                          {1, 5, "'x"}, {1, 6, "a=b"}}
                                          << QByteArray("'=1+2\t'+x\t'-x\t'@x\t''x\ta=b\n");
        // The guard goes inside the outer quotes, and the cell's own quotes are doubled: ="a"
        // becomes "'=""a""".
        QTest::newRow("formula guarded and quoted") << ".xls" << QList<Cell> {{1, 1, "=\"a\""}}
                                                    << QByteArray("\"'=\"\"a\"\"\"\n");
        // Each character is replaced on its own, so CR LF turns into two blanks. Left in place, a
        // tab would start a new cell and a line break a new row.
        QTest::newRow("tab and line breaks become blanks")
            << ".txt" << QList<Cell> {{1, 1, "a\tb"}, {1, 2, "c\r\nd"}, {2, 1, "e\nf"}}
            << QByteArray("a b\tc  d\ne f\n");
        QTest::newRow("UTF-8") << ".txt" << QList<Cell> {{1, 1, "Zoë 张三"}} << QString("Zoë 张三\n").toUtf8();
    }
    void exportWritesOneLinePerRow()
    {
        QFETCH(QString, extension);
        QFETCH(QList<Cell>, cells);
        // The hash of the row's tag gives each row its own file. The name has no extension, so
        // whether cells are quoted can follow only from the extension passed to Open.
        const QString strPath = m_dir.filePath("export" + QString::number(qHash(QTest::currentDataTag())));
        CExcelOper* pOper = CExcelOper::GetInstance();
        QVERIFY(pOper->Open(strPath, extension, true));
        for (const Cell& cell : cells)
            pOper->SetCell(cell.nRow, cell.nColumn, cell.strText);
        // The last row stays pending until it is saved, so reading the file before this call would
        // miss it.
        QVERIFY(pOper->Save(strPath));
        pOper->Close();
        QTEST(ReadAll(strPath), "file");
    }

    void importReadsLinesAsTheyStand_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<Cell>>("cells");
        // Three header fields fix the count at 3: D and E of the second line are dropped, and the
        // missing fields of the third read as empty, as does row 4 beyond the end.
        QTest::newRow("first line gives the column count")
            << QByteArray("h1\th2\th3\nA\tB\tC\tD\tE\nx\n") << 3 << 3
            << QList<Cell> {{2, 3, "C"}, {2, 4, ""}, {2, 5, ""}, {3, 1, "x"}, {3, 2, ""}, {4, 1, ""}};
        // Skipped lines do not count as rows, so z on the sixth line of the file is row 3.
        QTest::newRow("blank lines after the first are skipped")
            << QByteArray("h1\th2\n\nx\ty\n\n\nz\n") << 3 << 2
            << QList<Cell> {{2, 1, "x"}, {2, 2, "y"}, {3, 1, "z"}};
        QTest::newRow("empty fields count") << QByteArray("\t\ta\n") << 1 << 3 << QList<Cell> {{1, 3, "a"}};
        // A .txt export writes its cells bare, so quotes found in a .txt import belong to the text
        // and stay.
        QTest::newRow("fields unquoted, untrimmed") << QByteArray("\"a\"\t b \n") << 1 << 2
                                                    << QList<Cell> {{1, 1, "\"a\""}, {1, 2, " b "}};
        // The apostrophe comes off only before a character that an export would guard. '=1 gives
        // =1 and ''x gives 'x, but 'plain was never guarded and stays whole.
        QTest::newRow("formula guard taken off") << QByteArray("'=1\t''x\t'plain\n") << 1 << 3
                                                 << QList<Cell> {{1, 1, "=1"}, {1, 2, "'x"}, {1, 3, "'plain"}};
        // A mark left in place would become part of the first cell, which would then no longer
        // equal "Staff Number".
        QTest::newRow("byte-order mark and CR LF")
            << QByteArray("\xEF\xBB\xBFStaff Number\tStaff Name\r\n1\tZo\xC3\xAB\r\n") << 2 << 2
            << QList<Cell> {{1, 1, "Staff Number"}, {1, 2, "Staff Name"}, {2, 2, "Zoë"}};
        QTest::newRow("row or column below 1") << QByteArray("a\tb\n") << 1 << 2
                                               << QList<Cell> {{0, 1, ""}, {1, 0, ""}, {-1, -1, ""}};
    }
    void importReadsLinesAsTheyStand()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<Cell>, cells);
        const QString strPath = m_dir.filePath("import.txt");
        WriteAll(strPath, file);
        CExcelOper* pOper = CExcelOper::GetInstance();
        QVERIFY(pOper->Open(strPath, ".txt", false));
        QTEST(pOper->GetRowCount(), "rows");
        QTEST(pOper->GetColumnCount(), "columns");
        for (const Cell& cell : cells)
            QCOMPARE(pOper->GetCell(cell.nRow, cell.nColumn), cell.strText);
        pOper->Close();
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("error");
        // The export text names neither path nor reason, unlike the import texts below.
        QTest::newRow("export cannot write")
            << m_dir.filePath("missing-folder/export.xls") << true
            << TranslateToQString("failure") + ": "
                + TranslateToQString("Please check if this file is opened in another program.");
        const QString strMissing = m_dir.filePath("missing.txt");
        QTest::newRow("import cannot read") << strMissing << false
                                            << TranslateToQString("Open File") + TranslateToQString("failure") + ": "
                                                   + QDir::toNativeSeparators(strMissing)
                                                   + ": The file does not exist.";
        // Text of an older installation in a one-byte code page: refused with
        // its line, never read with replacement characters.
        const QString strLatin1 = m_dir.filePath("latin1.txt");
        WriteAll(strLatin1, QByteArray("Name\tCard\nJos\xE9\t1\n"));
        QTest::newRow("import of text that is not UTF-8")
            << strLatin1 << false
            << TranslateToQString("Open File") + TranslateToQString("failure") + ": "
                   + QDir::toNativeSeparators(strLatin1)
                   + ": line 2: The text is not UTF-8. Save the file as UTF-8 text and import it again.";
    }
    void openFailures()
    {
        QFETCH(QString, path);
        QFETCH(bool, write);
        CExcelOper* pOper = CExcelOper::GetInstance();
        // All rows pass ".txt", even the one whose path ends in .xls, so they all take the text
        // mode; the last argument chooses between export and import.
        QVERIFY(!pOper->Open(path, ".txt", write));
        QTEST(pOper->GetLastError(), "error");
        pOper->SetCell(1, 1, "lost");  // no stream: nothing happens
        QCOMPARE(pOper->GetRowCount(), 0);
        // The same instance must recover from the failure: a good open succeeds and clears the
        // error text.
        QVERIFY(pOper->Open(m_dir.filePath("fine.txt"), ".txt", true));
        QCOMPARE(pOper->GetLastError(), QString());
        pOper->Close();
    }

    void secondExportClosesTheFirst()
    {
        const QString strFirst = m_dir.filePath("first.txt");
        const QString strSecond = m_dir.filePath("second.txt");
        CExcelOper* pOper = CExcelOper::GetInstance();
        QVERIFY(pOper->Open(strFirst, ".txt", true));
        pOper->SetCell(1, 1, "one");
        pOper->SetCell(2, 1, "two");  // "one" reaches the file, "two" stays pending
        // Opening again without a Save closes the first file and discards its pending row, so
        // first.txt ends after "one".
        QVERIFY(pOper->Open(strSecond, ".txt", true));
        pOper->SetCell(1, 1, "three");
        QVERIFY(pOper->Save(strSecond));
        QCOMPARE(ReadAll(strFirst), QByteArray("one\n"));
        QCOMPARE(ReadAll(strSecond), QByteArray("three\n"));
    }

    void columnName_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << 1 << "A";
        QTest::newRow("26") << 26 << "Z";
        // The letters count in base 26 without a zero: 27 is 1*26 + 1, AA, and 702 is 26*26 + 26,
        // ZZ. The next number, 703, is 1*676 + 1*26 + 1 and needs a third letter.
        QTest::newRow("27") << 27 << "AA";
        QTest::newRow("52") << 52 << "AZ";
        QTest::newRow("702") << 702 << "ZZ";
        QTest::newRow("703") << 703 << "AAA";
        QTest::newRow("0 is refused") << 0 << "";
        QTest::newRow("negative is refused") << -5 << "";
    }
    void columnName()
    {
        QFETCH(int, column);
        QTEST(CExcelOper::ColumnName(column), "name");
    }
};

QTEST_GUILESS_MAIN(TestExcelOperText)
#include "tst_exceloper_text.moc"
