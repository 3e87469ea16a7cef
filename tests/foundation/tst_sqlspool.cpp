// The SQL spool: statements kept one a line, read back for resending exactly as
// they were given (line breaks included), older spools still read, emptied after
// a successful resend, and open failures carried to the GUI thread.

#include "Language.h"
#include "SqlSpool.h"
#include "TempAppDir.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

#include <thread>

namespace {

mode_t ModeOf(const QString& strPath)
{
    struct stat st {};
    ::stat(QFile::encodeName(strPath).constData(), &st);
    return st.st_mode & 07777;
}

// Stands in for the message box: records what it is shown and on which thread.
class Recorder : public QObject
{
    Q_OBJECT

public:
    QStringList m_shown;
    QList<QThread*> m_threads;

public slots:
    void show(const QString& strCaption, const QString& strText)
    {
        m_shown << strCaption + "|" + strText;
        m_threads << QThread::currentThread();
    }
};

// What a crash in the middle of an append leaves behind.
bool AppendToFile(const QString& strPath, const QByteArray& bytes)
{
    QFile file(strPath);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

// The first line of a spool whose statements are escaped.
const QByteArray kHeader = "-- orvo spool: escaped statements\n";

QString ExpectedFailure(int nError)
{
    return TranslateToQString("error") + "|" + TranslateToQString("Open File") + TranslateToQString("failure")
        + QString::number(nError);
}

}  // namespace

class TestSqlSpool : public QObject
{
    Q_OBJECT

    const QString m_strName = "SyncCardEventInfoToOracleDB";

private slots:
    void appendCreatesFolderAndOwnerOnlyFile()
    {
        TempAppDir dir;
        AppendSqlSpool(m_strName, "insert into t values ('a')");
        const QString strFile = dir.file("DATA/DATA_SyncCardEventInfoToOracleDB.data");
        QCOMPARE(dir.read("DATA/DATA_SyncCardEventInfoToOracleDB.data"), kHeader + "insert into t values ('a');\n");
        QCOMPARE(ModeOf(strFile), mode_t(0600));
    }

    void appendReadAndClear()
    {
        TempAppDir dir;
        AppendSqlSpool(m_strName, "insert into a values ('1')");
        AppendSqlSpool(m_strName, "insert into b values ('2')");
        QStringList list {"left over"};
        ReadSqlSpool(m_strName, &list);
        QCOMPARE(list, QStringList({"insert into a values ('1');", "insert into b values ('2');"}));

        AppendSqlSpool(m_strName, "clear;");
        const QFileInfo info(dir.file("DATA/DATA_SyncCardEventInfoToOracleDB.data"));
        QVERIFY(info.exists());
        QCOMPARE(info.size(), qint64(0));
        ReadSqlSpool(m_strName, &list);
        QVERIFY(list.isEmpty());
    }

    void statementsComeBackAsGiven_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("line break in a value")
            << "insert into p values ('Ann\nDELETE FROM x; -- ')";
        QTest::newRow("carriage return and line feed") << "insert into p values ('a\r\nb\rc')";
        QTest::newRow("backslashes") << "insert into p values ('C:\\\\dept\\\\a', '\\')";
        QTest::newRow("backslash before n is no line break") << "insert into p values ('a\\nb')";
        QTest::newRow("trailing backslash") << "insert into p values ('x') -- \\";
        QTest::newRow("four-byte characters") << QString::fromUtf8("insert into p values ('\xF0\xA0\x80\x80 \xF0\x9F\x98\x80')");
    }
    void statementsComeBackAsGiven()
    {
        QFETCH(QString, statement);
        TempAppDir dir;
        AppendSqlSpool(m_strName, "insert into a values ('1')");
        AppendSqlSpool(m_strName, statement);
        AppendSqlSpool(m_strName, "insert into b values ('2')");
        QStringList list;
        ReadSqlSpool(m_strName, &list);
        QCOMPARE(list, QStringList({"insert into a values ('1');", statement + ";", "insert into b values ('2');"}));
        // One statement, one line: the file holds the header and three lines.
        QCOMPARE(dir.read("DATA/DATA_SyncCardEventInfoToOracleDB.data").count('\n'), qsizetype(4));
    }

    void olderSpoolIsReadAsItStands()
    {
        TempAppDir dir;
        QDir(dir.path()).mkdir("DATA");
        const QByteArray older = "insert into p values ('C:\\\\dept\\n');\n\ninsert into q values ('2');\n";
        dir.write("DATA/DATA_SyncCardEventInfoToOracleDB.data", older);
        const QStringList olderStatements {"insert into p values ('C:\\\\dept\\n');", "insert into q values ('2');"};
        QStringList list;
        ReadSqlSpool(m_strName, &list);
        QCOMPARE(list, olderStatements);

        // The next statement turns the file into the escaped form; the older
        // statements keep their backslashes.
        AppendSqlSpool(m_strName, "insert into r values ('a\nb')");
        ReadSqlSpool(m_strName, &list);
        QCOMPARE(list, olderStatements + QStringList {"insert into r values ('a\nb');"});
        QVERIFY(dir.read("DATA/DATA_SyncCardEventInfoToOracleDB.data").startsWith(kHeader));
        QVERIFY(!QFile::exists(dir.file("DATA/DATA_SyncCardEventInfoToOracleDB.data.new")));
    }

    void readSkipsBlankLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("empty spool") << QByteArray() << QStringList();
        QTest::newRow("only a line end") << QByteArray("\n") << QStringList();
        QTest::newRow("blank line between") << QByteArray("a;\n\nb;\n") << QStringList({"a;", "b;"});
        QTest::newRow("blank first line") << QByteArray("\n  \na;\n") << QStringList({"a;"});
        QTest::newRow("windows line ends") << QByteArray("a;\r\nb;\r\n") << QStringList({"a;", "b;"});
        QTest::newRow("escaped spool") << kHeader + "\na\\nb;\n" << QStringList({"a\nb;"});
        QTest::newRow("only the header") << kHeader << QStringList();
    }
    void readSkipsBlankLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, statements);
        TempAppDir dir;
        QDir(dir.path()).mkdir("DATA");
        dir.write("DATA/DATA_SyncCardEventInfoToOracleDB.data", content);
        QStringList list;
        ReadSqlSpool(m_strName, &list);
        QCOMPARE(list, statements);
    }

    void clearOfMissingSpoolCreatesNothing()
    {
        TempAppDir dir;
        AppendSqlSpool("Task_LMTQSyncCardEvent", "clear;");
        QVERIFY(!QFile::exists(dir.file("DATA/DATA_Task_LMTQSyncCardEvent.data")));
        QStringList list;
        ReadSqlSpool("Task_LMTQSyncCardEvent", &list);
        QVERIFY(list.isEmpty());
    }

    void emptyStatementOnlyCreatesTheFile()
    {
        TempAppDir dir;
        AppendSqlSpool(m_strName, QString());
        QVERIFY(QFile::exists(dir.file("DATA/DATA_SyncCardEventInfoToOracleDB.data")));
        QCOMPARE(dir.read("DATA/DATA_SyncCardEventInfoToOracleDB.data"), QByteArray());
    }

    void olderSpoolIsMadeOwnerOnly()
    {
        TempAppDir dir;
        QDir(dir.path()).mkdir("DATA");
        const QString strFile = dir.file("DATA/DATA_SyncCardEventInfoToOracleDB.data");
        dir.write("DATA/DATA_SyncCardEventInfoToOracleDB.data", "a;\n");
        ::chmod(QFile::encodeName(strFile).constData(), 0644);
        AppendSqlSpool(m_strName, "b");
        QCOMPARE(ModeOf(strFile), mode_t(0600));
        QCOMPARE(dir.read("DATA/DATA_SyncCardEventInfoToOracleDB.data"), kHeader + "a;\nb;\n");
    }

    void withoutDataFolderTheApplicationFolderIsUsed()
    {
        TempAppDir dir;
        dir.write("DATA", "a file where the folder should be");
        AppendSqlSpool(m_strName, "x");
        QCOMPARE(dir.read("DATA_SyncCardEventInfoToOracleDB.data"), kHeader + "x;\n");
        QStringList list;
        ReadSqlSpool(m_strName, &list);
        QCOMPARE(list, QStringList({"x;"}));
    }

    void openFailureIsReportedAndNothingWritten()
    {
        TempAppDir dir;
        QDir(dir.path()).mkpath("DATA/DATA_SyncCardEventInfoToOracleDB.data");
        Recorder recorder;
        connect(SqlSpoolNotifier::instance(), &SqlSpoolNotifier::openFailed, &recorder, &Recorder::show);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be opened"));
        AppendSqlSpool(m_strName, "lost");
        QCOMPARE(recorder.m_shown, QStringList({ExpectedFailure(EISDIR)}));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be opened"));
        QStringList list {"left over"};
        ReadSqlSpool(m_strName, &list);
        QVERIFY(list.isEmpty());
        QCOMPARE(recorder.m_shown.size(), 2);
    }

    // A flood of card events while the spool cannot be written raises one box,
    // not one per event; after an append that succeeds a new failure is told.
    void queueTellsAnAppendFailureOnceUntilAnAppendSucceeds()
    {
        TempAppDir dir;
        const QString strFile = dir.file("DATA/DATA_" + m_strName + ".data");
        QDir(dir.path()).mkpath("DATA/DATA_" + m_strName + ".data");
        Recorder recorder;
        connect(SqlSpoolNotifier::instance(), &SqlSpoolNotifier::openFailed, &recorder, &Recorder::show);
        SqlSpoolQueue queue(m_strName);
        for (int i = 0; i < 3; ++i) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be"));
            queue.Append({QString("insert into t values ('%1')").arg(i)});
        }
        QCOMPARE(recorder.m_shown, QStringList({ExpectedFailure(EISDIR)}));
        QCOMPARE(queue.Count(), 3);  // held in memory all the same

        QVERIFY(QDir().rmdir(strFile));
        queue.Append({"insert into t values ('ok')"});
        QCOMPARE(recorder.m_shown.size(), 1);
        QVERIFY(QFile::exists(strFile));
    }

    void failureOnAnotherThreadArrivesQueuedOnTheGuiThread()
    {
        TempAppDir dir;
        QDir(dir.path()).mkpath("DATA/DATA_Task_LMTQSyncCardEvent.data");
        Recorder recorder;
        connect(SqlSpoolNotifier::instance(), &SqlSpoolNotifier::openFailed, &recorder, &Recorder::show);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be opened"));
        std::thread([] { AppendSqlSpool("Task_LMTQSyncCardEvent", "lost"); }).join();
        QVERIFY(recorder.m_shown.isEmpty());  // nothing shown on the worker itself
        QTRY_COMPARE_WITH_TIMEOUT(recorder.m_shown.size(), 1, 20000);
        QCOMPARE(recorder.m_shown.first(), ExpectedFailure(EISDIR));
        QCOMPARE(recorder.m_threads.first(), QThread::currentThread());
    }

    // The queue the customer hand-off sends from: what was sent is marked in
    // the file and stays sent after a restart (a new queue on the same file);
    // a line a crash cut short is no statement; an all-sent spool is emptied.
    void queueMarksWhatWasSentAndSurvivesARestart()
    {
        TempAppDir dir;
        const QString strFile = "DATA/DATA_" + m_strName + ".data";
        {
            SqlSpoolQueue queue(m_strName);
            queue.Load();
            const quint64 nFirst = queue.Append({"insert into t values ('1')", "insert into t values ('2;\n3')",
                                                 "insert into t values ('4')"});
            QCOMPARE(queue.Count(), 3);
            queue.MarkSent(nFirst);
            queue.MarkTried(nFirst + 2);
        }
        // A crash in the middle of an append leaves half a line.
        QVERIFY(AppendToFile(dir.file(strFile), "insert into t val"));

        SqlSpoolQueue queue(m_strName);
        queue.Load();
        const QList<SqlSpoolQueue::Entry> pending = queue.Pending();
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending[0].strSql, QString("insert into t values ('2;\n3')"));
        QCOMPARE(pending[1].strSql, QString("insert into t values ('4')"));
        QVERIFY(!dir.read(strFile).endsWith("val"));
        QStringList list;
        ReadSqlSpool(m_strName, &list);
        QCOMPARE(list.size(), 2);

        for (const SqlSpoolQueue::Entry& entry : pending)
            queue.MarkSent(entry.nId);
        queue.Compact();
        QCOMPARE(dir.read(strFile), QByteArray());
        QCOMPARE(ModeOf(dir.file(strFile)), mode_t(0600));
    }

    // The queue keeps its file open between appends: once most lines are sent
    // the file is rewritten (a new file renamed over it), and once all are
    // sent it is emptied; the statements appended after either land in the
    // file that is there, are marked there, and are read back after a restart.
    void queueAppendsToTheFileThatIsThereAfterARewrite()
    {
        TempAppDir dir;
        const QString strFile = "DATA/DATA_" + m_strName + ".data";
        auto statement = [](int n) { return QString("insert into t values ('%1')").arg(n); };
        {
            SqlSpoolQueue queue(m_strName);
            queue.Load();
            QStringList statements;
            for (int n = 1; n <= 100; ++n)
                statements << statement(n);
            const quint64 nFirst = queue.Append(statements);
            for (quint64 nId = nFirst; nId < nFirst + 90; ++nId)
                queue.MarkSent(nId);
            queue.Compact();
            // Rewritten: the ten left, no marked line.
            QCOMPARE(dir.read(strFile).count("insert"), 10);
            QVERIFY(!dir.read(strFile).contains("\n--"));

            const quint64 nNew = queue.Append({statement(101)});
            queue.MarkSent(nFirst + 90);
            QVERIFY(queue.Contains(nNew));
        }
        {
            SqlSpoolQueue queue(m_strName);
            queue.Load();
            const QList<SqlSpoolQueue::Entry> pending = queue.Pending();
            QCOMPARE(pending.size(), 10);
            QCOMPARE(pending.first().strSql, statement(92));
            QCOMPARE(pending.last().strSql, statement(101));
            for (const SqlSpoolQueue::Entry& entry : pending)
                queue.MarkSent(entry.nId);
            queue.Compact();
            QCOMPARE(dir.read(strFile), QByteArray());
            queue.Append({statement(102)});
        }
        SqlSpoolQueue queue(m_strName);
        queue.Load();
        QCOMPARE(queue.Pending().size(), 1);
        QCOMPARE(queue.Pending().first().strSql, statement(102));
        QCOMPARE(ModeOf(dir.file(strFile)), mode_t(0600));
    }

    // A hand-off batch's append does not wait for the disk: the queue syncs
    // behind it and only then names it synced, so that its sender lets go of
    // its copy. Its name stays in the file until the sender has let go, over
    // a rewrite too, so that a restart knows which batches reached the file;
    // a batch whose lines a crash cut short is dropped whole.
    void batchesAreNamedInTheFileUntilForgotten()
    {
        TempAppDir dir;
        const QString strFile = "DATA/DATA_" + m_strName + ".data";
        {
            SqlSpoolQueue queue(m_strName);
            queue.Load();
            bool bWritten = false;
            const quint64 nFirst = queue.AppendBatch({"b1"}, {"insert into t values ('1')", "insert into t values ('2')"},
                                                     &bWritten);
            QVERIFY(bWritten);
            QVERIFY(queue.HoldsBatch("b1"));
            QTRY_COMPARE_WITH_TIMEOUT(queue.SyncedBatches(), QStringList({"b1"}), 20000);
            queue.AppendBatch({"b2", "b3"}, {"insert into t values ('3')"});
            QVERIFY(queue.Sync());
            QCOMPARE(queue.SyncedBatches(), QStringList({"b1", "b2", "b3"}));
            // Everything sent: the file keeps the names, not the statements.
            for (quint64 nId = nFirst; nId < nFirst + 3; ++nId)
                queue.MarkSent(nId);
            queue.Compact();
            QCOMPARE(dir.read(strFile).count("insert"), 0);
            queue.ForgetBatches({"b1"});
            QCOMPARE(queue.SyncedBatches(), QStringList({"b2", "b3"}));
        }
        // A crash cut the last batch short: one of its two lines is there.
        QVERIFY(AppendToFile(dir.file(strFile), "-- orvo batch b4 2\ninsert into t values ('4');\n"));
        {
            SqlSpoolQueue queue(m_strName);
            queue.Load();
            QCOMPARE(queue.Count(), 0);
            QVERIFY(queue.HoldsBatch("b2"));
            QVERIFY(queue.HoldsBatch("b3"));
            QVERIFY(!queue.HoldsBatch("b4"));
            QVERIFY(!dir.read(strFile).contains("b4"));
            // Found in the file: the start hands them off, not a later store.
            QCOMPARE(queue.SyncedBatches(), QStringList());
            queue.ForgetLoadedBatches();
            QVERIFY(!queue.HoldsBatch("b2"));
        }
    }

    void operationLogRecordsNothing()
    {
        TempAppDir dir;
        WriteOperLog("CDataBase", 1, 1, "InitDB", "start");
        ProcessOperLogFiles();
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSqlSpool)
#include "tst_sqlspool.moc"
