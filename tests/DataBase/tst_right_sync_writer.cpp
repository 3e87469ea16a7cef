// The right writer against the real server: what the controllers confirmed is
// marked on the writer's own connection, in one transaction a batch, before
// the commit that follows it; the commit takes only confirmed rows; a write
// the server refuses leaves its rows pending and is reported once; a stop
// writes what is queued and gives up a commit that does not end.

#include "RightSyncWriter.h"
#include "RightsFixture.h"

#include <QSqlDatabase>
#include <QtTest>

namespace {

// The server's id of the connection the calling (test) thread's database
// object uses.
qint64 OwnConnectionId()
{
    QSqlQuery query(CDataBase::GetInstance()->ThreadConnection());
    return query.exec("SELECT CONNECTION_ID()") && query.next() ? query.value(0).toLongLong() : -1;
}

// A signal of the writer's thread, recorded on the test thread: a QSignalSpy
// appends on the emitting thread while the test reads its list.
class ThreadSpy : public QObject
{
public:
    template <typename Signal>
    ThreadSpy(const RightSyncWriter* pWriter, Signal signal)
    {
        connect(pWriter, signal, this, [this](auto... args) { m_calls.append(QVariantList{QVariant::fromValue(args)...}); },
                Qt::QueuedConnection);
    }

    qsizetype size() const { return m_calls.size(); }
    bool isEmpty() const { return m_calls.isEmpty(); }
    const QVariantList& operator[](qsizetype i) const { return m_calls.at(i); }
    const QVariantList& last() const { return m_calls.last(); }

private:
    QList<QVariantList> m_calls;
};

}  // namespace

class TestRightSyncWriter : public QObject
{
    Q_OBJECT

    // Persons P1..P3 with pending rows on controllers 3 and 4, as a download
    // of changes sent them (their bases recorded); every UPDATE of the device
    // change table notes the connection that made it.
    QString Prepare(RightsFixture& fx, CDataBase* pDb)
    {
        QString strError;
        for (const char* pPerson : {"P1", "P2", "P3"})
            if (strError.isEmpty())
                strError = fx.AddPerson(pPerson);
        for (int nDevice : {3, 4})
            if (strError.isEmpty())
                strError = fx.AddController(nDevice, 4);
        const QString D = "`" + pDb->GetDeviceRightChangeTable() + "`";
        if (strError.isEmpty())
            strError = fx.AdminExec("INSERT INTO " + D + " (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                                    "Oper_Type, RecNumber, SyncOK, BASE_RIGHT) VALUES "
                                    "('P1', 1, 3, '01FFFFFF', 1, -1, 0, ''), ('P1', 1, 4, '01FFFFFF', 1, -1, 0, ''), "
                                    "('P2', 3, 3, '01FFFFFF', 1, -1, 0, ''), ('P3', 5, 3, '01FFFFFF', 1, -1, 0, '')");
        if (strError.isEmpty())
            strError = fx.AdminExec("CREATE TABLE sync_writers (CONNECTION_ID bigint)");
        if (strError.isEmpty())
            strError = fx.AdminExec("CREATE TRIGGER note_sync_writer BEFORE UPDATE ON " + D
                                    + " FOR EACH ROW INSERT INTO sync_writers VALUES (CONNECTION_ID())");
        return strError;
    }

private slots:
    // P1 confirmed by both controllers (the first entry, a removal, keeps the
    // number the later write gave), P2 by controller 3; P3 and P1 on 4 for a
    // second batch after the commit. Each commit takes what was confirmed
    // before it, nothing else, and no write ran on the test's connection.
    void confirmationsThenTheCommitOnTheWritersConnection()
    {
        RightsFixture fx("rsw_order");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(Prepare(fx, pDb));

        RightSyncWriter writer(pDb);
        ThreadSpy commits(&writer, &RightSyncWriter::CommitFinishedSignal);
        ThreadSpy progress(&writer, &RightSyncWriter::CommitProgressSignal);
        writer.Start();
        QString strError;
        QVERIFY(writer.AddConfirmation(3, "P1", "-1", &strError));
        QVERIFY(writer.AddConfirmation(3, "P1", "35", &strError));
        QVERIFY(writer.AddConfirmation(3, "P2", " 36", &strError));
        QVERIFY(!writer.AddConfirmation(3, "P3", "35;DROP", &strError));
        QVERIFY2(strError.contains("35;DROP"), qPrintable(strError));
        QVERIFY(!writer.AddConfirmation(3, "P3", "35", &strError, "7;DROP"));
        QVERIFY2(strError.contains("7;DROP"), qPrintable(strError));
        writer.RequestCommit();
        QTRY_COMPARE_WITH_TIMEOUT(commits.size(), 1, 20000);
        QVERIFY2(commits[0][0].toBool(), qPrintable(commits[0][1].toString()));
        QVERIFY(progress.size() > 1);
        QCOMPARE(progress.last()[0].toInt() + 1, progress.last()[1].toInt());
        QCOMPARE(fx.DeviceRights(), QStringList({"P1|3|1|01FFFFFF|0|35", "P2|3|3|01FFFFFF|0|36"}));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P1|4|1|01FFFFFF|1|-1|0", "P3|3|5|01FFFFFF|1|-1|0"}));

        QVERIFY(writer.AddConfirmation(4, "P1", "40", &strError));
        writer.RequestCommit();
        QTRY_COMPARE_WITH_TIMEOUT(commits.size(), 2, 20000);
        QVERIFY(commits[1][0].toBool());
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P3|3|5|01FFFFFF|1|-1|0"}));
        QCOMPARE(writer.GetCounts().nWritten, qint64(4));

        const QStringList writers = fx.AdminColumn("SELECT DISTINCT CONNECTION_ID FROM sync_writers");
        QVERIFY(!writers.isEmpty());
        QVERIFY2(!writers.contains(QString::number(OwnConnectionId())), qPrintable(writers.join(',')));
    }

    // The server refuses the marks: the rows stay pending, nothing is counted
    // as written, the failure is reported once for two batches; once the
    // server takes them again, new confirmations are written and the commit
    // takes those only.
    void aRefusedWriteLeavesTheRowsPendingAndIsReportedOnce()
    {
        RightsFixture fx("rsw_refused");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(Prepare(fx, pDb));
        const QString D = "`" + pDb->GetDeviceRightChangeTable() + "`";
        FIXTURE_OK(fx.AdminExec("CREATE TRIGGER refuse_marks BEFORE UPDATE ON " + D
                                + " FOR EACH ROW FOLLOWS note_sync_writer IF NEW.SyncOK = 1 THEN "
                                  "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'marks refused'; END IF"));

        RightSyncWriter writer(pDb);
        ThreadSpy failures(&writer, &RightSyncWriter::ConfirmationsFailedSignal);
        ThreadSpy commits(&writer, &RightSyncWriter::CommitFinishedSignal);
        writer.Start();
        QString strError;
        QVERIFY(writer.AddConfirmation(3, "P1", "35", &strError));
        QVERIFY(writer.AddConfirmation(3, "P2", "36", &strError));
        writer.RequestCommit();
        QTRY_COMPARE_WITH_TIMEOUT(commits.size(), 1, 20000);
        QVERIFY(writer.AddConfirmation(3, "P3", "37", &strError));
        writer.RequestCommit();
        QTRY_COMPARE_WITH_TIMEOUT(commits.size(), 2, 20000);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures[0][0].toInt(), 2);
        QVERIFY2(failures[0][1].toString().contains("marks refused"), qPrintable(failures[0][1].toString()));
        QCOMPARE(writer.GetCounts().nWritten, qint64(0));
        QCOMPARE(writer.GetCounts().nFailed, qint64(3));
        QVERIFY(fx.DeviceRights().isEmpty());
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM " + D + " WHERE SyncOK = 0"), QString("4"));

        FIXTURE_OK(fx.AdminExec("DROP TRIGGER refuse_marks"));
        QVERIFY(writer.AddConfirmation(3, "P2", "36", &strError));
        writer.RequestCommit();
        QTRY_COMPARE_WITH_TIMEOUT(commits.size(), 3, 20000);
        QCOMPARE(fx.DeviceRights(), QStringList({"P2|3|3|01FFFFFF|0|36"}));
        QCOMPARE(failures.size(), 1);
    }

    // At the stop the queued confirmations are written, whatever was gathered
    // for the next second; a commit that is still running is given up within
    // the bound and leaves its confirmed rows for the next commit.
    void aStopWritesTheQueueAndGivesUpAHangingCommit()
    {
        RightsFixture fx("rsw_stop");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(Prepare(fx, pDb));
        {
            RightSyncWriter writer(pDb);
            writer.Start();
            QString strError;
            QVERIFY(writer.AddConfirmation(3, "P1", "35", &strError));
            QVERIFY(writer.AddConfirmation(4, "P1", "35", &strError));
            QVERIFY(writer.Stop());
            QCOMPARE(writer.GetCounts().nQueued, qint64(0));
        }
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P1|3|1|01FFFFFF|1|35|1", "P1|4|1|01FFFFFF|1|35|1",
                                                     "P2|3|3|01FFFFFF|1|-1|0", "P3|3|5|01FFFFFF|1|-1|0"}));

        // A commit held up by the server: its first statement waits on a lock
        // another connection holds.
        const QString D = "`" + pDb->GetDeviceRightChangeTable() + "`";
        const QString strDbName = fx.AdminValue("SELECT DATABASE()");
        QSqlDatabase blocker = TestServerConnection(fx.server, "rsw_blocker");
        QVERIFY(blocker.isOpen());
        {
            QSqlQuery hold(blocker);
            QVERIFY(hold.exec("USE `" + strDbName + "`"));
            QVERIFY(hold.exec("START TRANSACTION"));
            QVERIFY2(hold.exec("SELECT * FROM " + D + " FOR UPDATE"), qPrintable(hold.lastError().text()));
            RightSyncWriter writer(pDb);
            ThreadSpy progress(&writer, &RightSyncWriter::CommitProgressSignal);
            writer.Start();
            writer.RequestCommit();
            QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 20000);
            QVERIFY(writer.Stop(200));
            QCOMPARE(writer.GetCounts().nCommits, 1);
            QVERIFY(hold.exec("ROLLBACK"));
        }
        blocker.close();
        blocker = QSqlDatabase();
        QSqlDatabase::removeDatabase("rsw_blocker");
        QVERIFY(fx.DeviceRights().isEmpty());
        QCOMPARE(fx.DeviceChanges(pDb).filter("|35|1").size(), 2);
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P1|3|1|01FFFFFF|0|35", "P1|4|1|01FFFFFF|0|35"}));
    }
};

QTEST_GUILESS_MAIN(TestRightSyncWriter)
#include "tst_right_sync_writer.moc"
