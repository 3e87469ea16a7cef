// Card events handed on to the customer's database: every opened door to the
// Oracle table (sync type 2), every card event of a known person to the
// change-record system (sync type 3). The customer's server comes and goes;
// nothing may be lost or sent twice, and statements it refuses for good must
// not hold back the others.

#include "EventRecorder.h"
#include "EventSpool.h"
#include "KWMessageControl.h"
#include "KWMessageLoop.h"
#include "SqlQuote.h"
#include "SqlSpool.h"
#include "SyncTestFixture.h"

#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace {

const QString kOracleSpool = "SyncCardEventInfoToOracleDB";
const QString kChangeRecordSpool = "Task_LMTQSyncCardEvent";

ACCESS_CARDEVENT Opening(int n)
{
    ACCESS_CARDEVENT event;
    event.DEVICE_CODE = 3;
    event.CHANNEL_SEQ = 1;
    event.UNIT_SEQ = 2;
    event.CHANNEL_NAME = "Gate";
    event.EVENT_STATUS = 1;
    event.OPEN_TYPE = 1;
    event.CARD_NUMBER = QString("1000%1").arg(n);
    event.SWIPE_CODE = QString("P%1").arg(n);
    event.SWIPE_NAME = "O'Brien";
    // The windows hand department paths over with doubled backslashes.
    event.OWNER_NAME = "Sales\\\\North";
    event.EVENT_SUBTYPE = 1;
    event.DEVICE_NAME = "127.0.0.2";
    event.SWIPE_TIME = QDateTime(QDate(2024, 5, 1), QTime(8, 0)).addSecs(n);
    event.OPERATE_TIME = event.SWIPE_TIME;
    return event;
}

// Runs call on the worker loop (where the integration's statements run) and
// waits for it.
bool OnWorker(SyncFixture& fx, const std::function<bool()>& call)
{
    auto result = std::make_shared<bool>(false);
    Quillmoor::PostTaskToLoop(Quillmoor::ML_WORKER,
                              std::make_shared<Quillmoor::CKWConcreteTask<void>>([=] { *result = call(); }));
    fx.DrainWorker();
    return *result;
}

// The change-record system as a customer has it: "t_changeshuaka" without a
// key, so a statement sent twice leaves two rows. Null when the table cannot
// be changed.
CDataBase* StartKeylessChangeRecords(SyncFixture& fx)
{
    if (!fx.CustomerExec("ALTER TABLE t_changeshuaka DROP PRIMARY KEY").isEmpty())
        return nullptr;
    fx.ConfigureSqlServer(3);
    fx.StartWorker();
    CDataBase* pDb = fx.local.Start();
    fx.DrainWorker();
    return pDb;
}

// A start that finds the change-record spool's file as a dead run left it
// (content), and the sends it makes.
bool StartWithSpool(SyncFixture& fx, const QByteArray& content)
{
    QFile spool(fx.SpoolFile(kChangeRecordSpool));
    if (!spool.open(QIODevice::WriteOnly | QIODevice::Truncate) || spool.write(content) != content.size())
        return false;
    spool.close();
    fx.local.Start();
    fx.DrainWorker();
    return true;
}

// The child process of storeKilledHandsOffOnceAtTheNextStart: a client on the
// test's application folder that stores two openings and is held (and killed)
// at the point named: after the store, before the statements reach the spool;
// or after they were written to the spool's file, before its sync.
int StoreAndHold(const QString& strAppDir, CDataBase::HandOffPoint point)
{
    AppPaths::SetApplicationDir(strAppDir);
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->GetLastError().isEmpty()) {
        qWarning("child: %s", qPrintable(pDb->GetLastError()));
        return 2;
    }
    pDb->SetHandOffHold(
        [] {
            std::fputs("held\n", stdout);
            std::fflush(stdout);
            for (;;)
                ::pause();
        },
        point);
    // The second one's controller name must come back through the row as it
    // went in.
    ACCESS_CARDEVENT second = Opening(2);
    second.DEVICE_NAME = "Hall\\2\r\nB";
    const bool bStored = pDb->AddOpenDoorRecords({Opening(1), second});
    if (point == CDataBase::HandOffPoint::BeforeSync && bStored) {
        // The spool's thread holds before its sync; this one waits for the kill.
        for (;;)
            ::pause();
    }
    qWarning("child: the store passed its hold: %s", qPrintable(pDb->GetLastError()));
    return 3;
}

}  // namespace

class TestSyncCardEvents : public QObject
{
    Q_OBJECT

private slots:
    void oracleGetsEachNewOpeningOnce()
    {
        SyncFixture fx("oracle_once");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureOracle();
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        QVERIFY2(pDb->GetSyncError().isEmpty(), qPrintable(pDb->GetSyncError()));

        ACCESS_CARDEVENT refused = Opening(2);
        refused.EVENT_STATUS = 0;
        ACCESS_CARDEVENT remote = Opening(3);
        remote.OPEN_TYPE = 5;  // a remote opening: no card
        ACCESS_CARDEVENT button = Opening(4);
        button.OPEN_TYPE = 6;
        QVERIFY(pDb->AddOpenDoorRecords({Opening(1), refused, remote, button}));
        fx.DrainWorker();

        // Openings only, a remote one as card 00000000; the department as stored.
        QCOMPARE(fx.CustomerRows("SELECT ID, MJKH, YHID, YHXM, DWMC, JCSJ, JCLX, MID, MMC, JLLY, SFTB, "
                                 "GXSJ IS NOT NULL FROM tv_access_cardevent ORDER BY ID"),
                 QStringList({"0000000020240501080003312|00000000|P3|O'Brien|Sales\\North|2024-05-01T08:00:03.000|0|31|"
                              "Gate|5|0|1",
                              "1000120240501080001312|10001|P1|O'Brien|Sales\\North|2024-05-01T08:00:01.000|0|31|Gate|1|0|"
                              "1"}));

        // The same opening drawn again from the controller is not sent again.
        QVERIFY(fx.CustomerExec("DELETE FROM tv_access_cardevent").isEmpty());
        QVERIFY(pDb->AddOpenDoorRecords({Opening(1)}));
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT ID FROM tv_access_cardevent"), QStringList());
        // Nor is it within a batch of new ones: only those are sent.
        QVERIFY(pDb->AddOpenDoorRecords({Opening(6), Opening(1), Opening(7)}));
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT MJKH FROM tv_access_cardevent ORDER BY MJKH"),
                 QStringList({"10006", "10007"}));
        QVERIFY(fx.CustomerExec("DELETE FROM tv_access_cardevent").isEmpty());

        // One the customer has already counts as delivered: nothing is held.
        QVERIFY(pDb->AddOpenDoorRecords({Opening(5)}));
        fx.DrainWorker();
        QVERIFY(OnWorker(fx, [pDb] { return pDb->SyncCardEventInfo(Opening(5)); }));
        QCOMPARE(fx.CustomerRows("SELECT MJKH FROM tv_access_cardevent"), QStringList({"10005"}));
        QCOMPARE(fx.SpoolLines(kOracleSpool), QStringList());
    }

    void oracleOutageIsHeldAndSentAfterTheNextSuccess()
    {
        SyncFixture fx("oracle_outage");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureOracle();
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        SyncReports reports(pDb);

        fx.SetServerAway(true);
        QVERIFY(pDb->AddOpenDoorRecords({Opening(1), Opening(2)}));
        fx.DrainWorker();
        QCOMPARE(fx.SpoolLines(kOracleSpool).size(), 2);
        // The outage is reported once, not once per event.
        QTRY_COMPARE_WITH_TIMEOUT(reports.OfType(99).size(), 1, 20000);
        QVERIFY(reports.OfType(99).first().strError.startsWith("Database connect error:"));

        // A restart while the server is still away reads the spool all the
        // same, so that the first success sends it and empties it whole.
        pDb = fx.local.Start();
        fx.DrainWorker();
        QVERIFY(!pDb->GetSyncError().isEmpty());
        QCOMPARE(fx.SpoolLines(kOracleSpool).size(), 2);
        // The worker asks a server it could not reach again only after a
        // wait: the next opening is sent, with what is held, once that is over.
        fx.SetServerAway(false);
        QVERIFY(pDb->AddOpenDoorRecords({Opening(3)}));
        QTRY_COMPARE_WITH_TIMEOUT(fx.CustomerRows("SELECT MJKH FROM tv_access_cardevent ORDER BY MJKH"),
                                  QStringList({"10001", "10002", "10003"}), 20000);
        fx.DrainWorker();
        QCOMPARE(fx.SpoolLines(kOracleSpool), QStringList());
    }

    void refusedStatementDoesNotHoldBackTheOthers()
    {
        SyncFixture fx("oracle_refused");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureOracle();
        fx.SetServerAway(true);
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        QVERIFY(pDb->AddOpenDoorRecords({Opening(1)}));
        fx.DrainWorker();
        // A statement the server will always refuse, between two good ones.
        AppendSqlSpool(kOracleSpool, "INSERT INTO \"no_such_table\"(ID) VALUES('x')");
        QVERIFY(pDb->AddOpenDoorRecords({Opening(2)}));
        fx.DrainWorker();
        QCOMPARE(fx.SpoolLines(kOracleSpool).size(), 3);

        fx.SetServerAway(false);
        pDb = fx.local.Start();
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT MJKH FROM tv_access_cardevent ORDER BY MJKH"),
                 QStringList({"10001", "10002"}));
        QCOMPARE(fx.SpoolLines(kOracleSpool), QStringList({"INSERT INTO \"no_such_table\"(ID) VALUES('x');"}));

        // It stays held through the next success, and holds nothing back.
        QVERIFY(pDb->AddOpenDoorRecords({Opening(3)}));
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT COUNT(*) FROM tv_access_cardevent"), QStringList({"3"}));
        QCOMPARE(fx.SpoolLines(kOracleSpool).size(), 1);
    }

    void changeRecordSystemGetsCardEvents()
    {
        SyncFixture fx("shuaka");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(3);
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        QVERIFY2(pDb->GetSyncError().isEmpty(), qPrintable(pDb->GetSyncError()));
        SyncReports reports(pDb);

        ACCESS_CARDEVENT stranger = Opening(2);
        stranger.SWIPE_CODE.clear();
        ACCESS_CARDEVENT refused = Opening(3);
        refused.EVENT_STATUS = 0;
        refused.EVENT_SUBTYPE = 2;
        QVERIFY(pDb->AddOpenDoorRecords({Opening(1), stranger, refused}));
        fx.DrainWorker();
        // Refused swipes too, but only of known persons.
        QCOMPARE(fx.CustomerRows("SELECT CardId, Time, State, ip FROM t_changeshuaka ORDER BY CardId"),
                 QStringList({"10001|2024-05-01T08:00:01.000|0|127.0.0.2", "10003|2024-05-01T08:00:03.000|1|127.0.0.2"}));
        QCOMPARE(reports.OfType(4).size(), 0);

        // A duplicate is reported with the server's text and not held.
        pDb->LMTQSyncCardEvent(Opening(1));
        fx.DrainWorker();
        QCOMPARE(reports.OfType(4).size(), 1);
        QCOMPARE(reports.OfType(4).first().nResult, 0);
        QVERIFY2(reports.OfType(4).first().strError.contains("Duplicate entry"),
                 qPrintable(reports.OfType(4).first().strError));
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool), QStringList());

        // While the server is away the event is reported and held ...
        fx.SetServerAway(true);
        pDb->LMTQSyncCardEvent(Opening(4));
        fx.DrainWorker();
        QCOMPARE(reports.OfType(4).size(), 2);
        QVERIFY(reports.OfType(4).last().strError.startsWith("Database connect error:"));
        QCOMPARE(reports.OfType(99).size(), 1);
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool).size(), 1);

        // ... and sent with the next event, once the worker's wait before it
        // asks the server again is over.
        fx.SetServerAway(false);
        pDb->LMTQSyncCardEvent(Opening(5));
        QTRY_COMPARE_WITH_TIMEOUT(
            fx.CustomerRows("SELECT CardId FROM t_changeshuaka WHERE CardId IN ('10004', '10005') ORDER BY CardId"),
            QStringList({"10004", "10005"}), 20000);
        fx.DrainWorker();
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool), QStringList());
    }

    // A customer's server that is away is not asked once per stored event:
    // after a failure the worker waits before it asks again (longer each
    // time), so the store does not pay for a connection attempt per swipe and
    // the operator gets a few reports of the failure, not one per swipe. The
    // events wait in the spool and all go once the server is back.
    void serverAwayIsNotAskedForEveryEvent()
    {
        SyncFixture fx("shuaka_away");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(3);
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        fx.DrainWorker();
        SyncReports reports(pDb);

        fx.SetServerAway(true);
        for (int n = 1; n <= 300; ++n)
            QVERIFY(pDb->AddOpenDoorRecords({Opening(n)}));
        fx.DrainWorker();
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool).size(), 300);
        QVERIFY(!reports.OfType(4).isEmpty());
        QVERIFY2(reports.OfType(4).size() <= 5, qPrintable(QString::number(reports.OfType(4).size())));

        fx.SetServerAway(false);
        QVERIFY(pDb->AddOpenDoorRecords({Opening(301)}));
        QTRY_COMPARE_WITH_TIMEOUT(fx.CustomerRows("SELECT COUNT(*), COUNT(DISTINCT CardId) FROM t_changeshuaka"),
                                  QStringList({"301|301"}), 20000);
        fx.DrainWorker();
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool), QStringList());
    }

    void recorderHandsOnOnlyWhatItNewlyStored()
    {
        SyncFixture fx("recorder");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(3);
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        EventRecorder recorder(pDb, fx.local.appDir.file("DATA/LiveEvents.spool"));
        recorder.Start();

        recorder.AddOpenDoorRecords({Opening(1)});
        QTRY_COMPARE_WITH_TIMEOUT(recorder.GetCounts().nStored, qint64(1), 20000);
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT CardId FROM t_changeshuaka"), QStringList({"10001"}));

        // Drawn again from the controller together with new ones: the one
        // stored before is not sent again (nor reported as a duplicate).
        QVERIFY(fx.CustomerExec("DELETE FROM t_changeshuaka").isEmpty());
        SyncReports reports(pDb);
        recorder.AddOpenDoorRecords({Opening(2), Opening(1), Opening(3)});
        QTRY_COMPARE_WITH_TIMEOUT(recorder.GetCounts().nStored, qint64(4), 20000);
        recorder.Stop();
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT CardId FROM t_changeshuaka ORDER BY CardId"), QStringList({"10002", "10003"}));
        QCOMPARE(reports.OfType(4).size(), 0);
    }

    void changeRecordSpoolIsSentAtStart()
    {
        SyncFixture fx("shuaka_start");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(3);
        // Left by an earlier run that could not reach the server.
        AppendSqlSpool(kChangeRecordSpool, "INSERT INTO \"t_changeshuaka\"(CardId, Time,State, ip)  "
                                           "VALUES('O''1','2024-05-01 08:00:00.000','0','127.0.0.2')");
        fx.StartWorker();
        fx.local.Start();
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT CardId FROM t_changeshuaka"), QStringList({"O'1"}));
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool), QStringList());
    }

    // The program ends while the worker loop still has card events queued:
    // they are in the spool, and after the next start each arrives once. The
    // customer's table has no key, as at the customer: a second copy would stay.
    void queuedCardEventsSurviveAnExit()
    {
        SyncFixture fx("shuaka_exit");
        REQUIRE_SYNC_DB(fx);
        CDataBase* pDb = StartKeylessChangeRecords(fx);
        QVERIFY(pDb);

        // The worker takes one job, which ends the loop once the 300 openings
        // have been stored and handed on: the jobs queued behind it never run,
        // as at an exit.
        const auto handedOn = std::make_shared<QSemaphore>(0);
        const auto pLoop = Quillmoor::CKWMessageLoopManager::Instance()->GetLoop(Quillmoor::ML_WORKER);
        QVERIFY(pLoop);
        QVERIFY(Quillmoor::PostTaskToLoop(Quillmoor::ML_WORKER,
                                          std::make_shared<Quillmoor::CKWConcreteTask<void>>([handedOn, pLoop] {
                                              handedOn->tryAcquire(1, 20000);
                                              pLoop->GetControl()->Stop();
                                          })));
        for (int n = 1; n <= 300; ++n)
            QVERIFY(pDb->AddOpenDoorRecords({Opening(n)}));
        handedOn->release();
        fx.StopWorker();
        QCOMPARE(fx.CustomerRows("SELECT COUNT(*) FROM t_changeshuaka"), QStringList({"0"}));
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool).size(), 300);

        fx.StartWorker();
        pDb = fx.local.Start();
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT COUNT(*), COUNT(DISTINCT CardId) FROM t_changeshuaka"),
                 QStringList({"300|300"}));
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool), QStringList());

        // At an orderly exit the worker gets a moment to send what is queued.
        for (int n = 301; n <= 350; ++n)
            QVERIFY(pDb->AddOpenDoorRecords({Opening(n)}));
        QVERIFY(pDb->FinishCardEventHandOff(20000));
        QCOMPARE(fx.CustomerRows("SELECT COUNT(*), COUNT(DISTINCT CardId) FROM t_changeshuaka"),
                 QStringList({"350|350"}));
    }

    // The client dies after openings are stored: before their statements are
    // in the spool, or after they were written to the spool's file and before
    // it was synced (the store does not wait for the disk; the rows that keep
    // them are cleared only once it is synced). Either way the next start hands
    // each off once: the rows of statements not in the file are handed off
    // again, those of statements the file holds are only cleared. The
    // controller's delivering them again is a local duplicate and hands nothing
    // off.
    void storeKilledHandsOffOnceAtTheNextStart_data()
    {
        QTest::addColumn<int>("point");
        QTest::addColumn<QStringList>("spooled");
        QTest::newRow("before the spool") << int(CDataBase::HandOffPoint::BeforeSpool) << QStringList();
        QTest::newRow("after the append, before the sync")
            << int(CDataBase::HandOffPoint::BeforeSync) << QStringList({"10001", "10002"});
    }
    void storeKilledHandsOffOnceAtTheNextStart()
    {
        QFETCH(int, point);
        QFETCH(QStringList, spooled);
        SyncFixture fx("shuaka_held");
        REQUIRE_SYNC_DB(fx);
        CDataBase* pDb = StartKeylessChangeRecords(fx);
        QVERIFY(pDb);
        CDataBase::ReleaseInstance();

        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({"--store-and-hold", fx.local.appDir.path(), QString::number(point)});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted(20000));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("held")
                                     || child.state() == QProcess::NotRunning,
                                 20000);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(20000));
        QVERIFY2(said.contains("held"), "the child ended before its hold");

        QCOMPARE(fx.local.AdminValue("SELECT COUNT(*) FROM ACM_RECORD"), QString("2"));
        QVERIFY(fx.local.AdminValue("SELECT COUNT(*) FROM ACM_RECORD_HANDOFF") != "0");
        QStringList spooledCards;
        for (const QString& strLine : fx.SpoolLines(kChangeRecordSpool))
            if (strLine.contains("t_changeshuaka"))
                spooledCards << (strLine.contains("10001") ? "10001" : "10002");
        QCOMPARE(spooledCards, spooled);

        pDb = fx.local.Start();
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT CardId FROM t_changeshuaka ORDER BY CardId"),
                 QStringList({"10001", "10002"}));
        QCOMPARE(fx.CustomerRows("SELECT ip FROM t_changeshuaka WHERE CardId = '10002'"),
                 QStringList({"Hall\\2\r\nB"}));
        QCOMPARE(fx.local.AdminValue("SELECT COUNT(*) FROM ACM_RECORD_HANDOFF"), QString("0"));

        QVERIFY(pDb->AddOpenDoorRecords({Opening(1)}));
        fx.DrainWorker();
        fx.local.Start();
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT CardId FROM t_changeshuaka ORDER BY CardId"),
                 QStringList({"10001", "10002"}));
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool), QStringList());
    }

    // A store hands its new openings off without waiting for the disk: their
    // rows stay until the spool has synced its file, and a later store (one
    // of an opening drawn again, which hands nothing off) clears them in its
    // own transaction.
    void aLaterStoreClearsTheSyncedHandOff()
    {
        SyncFixture fx("handoff_clear");
        REQUIRE_SYNC_DB(fx);
        CDataBase* pDb = StartKeylessChangeRecords(fx);
        QVERIFY(pDb);
        QVERIFY(pDb->AddOpenDoorRecords({Opening(1), Opening(2)}));
        QCOMPARE(fx.local.AdminValue("SELECT COUNT(*) FROM ACM_RECORD_HANDOFF"), QString("1"));
        QTRY_COMPARE_WITH_TIMEOUT((pDb->AddOpenDoorRecords({Opening(1)}),
                                   fx.local.AdminValue("SELECT COUNT(*) FROM ACM_RECORD_HANDOFF")),
                                  QString("0"), 20000);
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT CardId FROM t_changeshuaka ORDER BY CardId"),
                 QStringList({"10001", "10002"}));
        QCOMPARE(fx.local.AdminValue("SELECT COUNT(*) FROM ACM_RECORD"), QString("2"));
    }

    // What a dead run left for the hand-off, in rows of one event each as
    // earlier versions kept them, and a row of statements made for the other
    // customer system: a start with the hand-off on hands each event off once
    // and drops the other system's row; a start with it switched off drops
    // them all, so that switching it on again later sends the customer
    // nothing of that time.
    void handOffRowsLeftByADeadRun_data()
    {
        QTest::addColumn<bool>("bSwitchedOffBetween");
        QTest::addColumn<QStringList>("expectedCards");
        QTest::newRow("hand-off on") << false << QStringList({"10001", "10002", "10003"});
        QTest::newRow("hand-off switched off, then on") << true << QStringList();
    }
    void handOffRowsLeftByADeadRun()
    {
        QFETCH(bool, bSwitchedOffBetween);
        QFETCH(QStringList, expectedCards);
        SyncFixture fx("handoff_left");
        REQUIRE_SYNC_DB(fx);
        CDataBase* pDb = StartKeylessChangeRecords(fx);
        QVERIFY(pDb);
        const QString strClient = SqlQuote::Text(pDb->GetChangeClient());
        CDataBase::ReleaseInstance();
        const auto line = [](int n) { return QString::fromUtf8(EventSpool::ToLine({false, Opening(n)})); };
        QStringList rows;
        for (int n = 1; n <= 3; ++n)
            rows << "(" + strClient + ", 'b" + QString::number(n) + "', " + SqlQuote::Text(line(n)) + ")";
        rows << "(" + strClient + ", 'o', "
                    + SqlQuote::Text("statements 2\nINSERT INTO \"tv_access_cardevent\"(ID) VALUES('x')") + ")";
        QCOMPARE(fx.local.AdminExec("INSERT INTO ACM_RECORD_HANDOFF(CLIENT, BATCH, EVENT) VALUES " + rows.join(',')),
                 QString());

        if (bSwitchedOffBetween) {
            fx.SetSync("SyncType", "0");
            fx.local.Start();
            fx.DrainWorker();
            QCOMPARE(fx.local.AdminValue("SELECT COUNT(*) FROM ACM_RECORD_HANDOFF"), QString("0"));
            fx.SetSync("SyncType", "3");
        }
        fx.local.Start();
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT CardId FROM t_changeshuaka ORDER BY CardId"), expectedCards);
        QCOMPARE(fx.local.AdminValue("SELECT COUNT(*) FROM ACM_RECORD_HANDOFF"), QString("0"));
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool), QStringList());
    }

    // A power loss keeps of the spool's file what was synced, nothing more.
    // A store hands an opening off while the send of the one before is on its
    // way (its statement appended behind the send, the spool's own sync held
    // back), and the power goes as the first or the second statement is about
    // to go: the next start sends each event once, from the file or from the
    // hand-off rows, never from both.
    void powerLossHandsOffEachEventOnce_data()
    {
        QTest::addColumn<int>("nCutAt");
        QTest::newRow("as the first statement goes") << 1;
        QTest::newRow("as the one appended meanwhile goes") << 2;
    }
    void powerLossHandsOffEachEventOnce()
    {
        QFETCH(int, nCutAt);
        SyncFixture fx("handoff_power");
        REQUIRE_SYNC_DB(fx);
        CDataBase* pDb = StartKeylessChangeRecords(fx);
        QVERIFY(pDb);
        std::thread::id worker;
        QVERIFY(OnWorker(fx, [&worker] {
            worker = std::this_thread::get_id();
            return true;
        }));

        // The file as the disk has it: read before each sync (what is
        // written by then is what the sync makes durable). The spool's own
        // thread waits; a sync the sender asks for goes through.
        QMutex mutex;
        QByteArray onDisk = fx.local.appDir.read("DATA/DATA_" + kChangeRecordSpool + ".data");
        QSemaphore syncerGo;
        pDb->SetHandOffHold(
            [&] {
                if (std::this_thread::get_id() != worker) {
                    syncerGo.acquire();
                    syncerGo.release();
                }
                QMutexLocker lock(&mutex);
                onDisk = fx.local.appDir.read("DATA/DATA_" + kChangeRecordSpool + ".data");
            },
            CDataBase::HandOffPoint::BeforeSync);
        QSemaphore firstOnItsWay, secondStored;
        QByteArray atPowerLoss;
        std::atomic<int> nStatements{0};
        std::atomic<bool> bPowerGone{false};
        pDb->SetSyncStatementRunner([&](QSqlQuery& query, const QString& strSql, CDataBase::SyncFailure* pFailure) {
            const int n = ++nStatements;
            if (n == 1) {
                firstOnItsWay.release();
                secondStored.acquire();
            }
            if (n == nCutAt) {
                QMutexLocker lock(&mutex);
                atPowerLoss = onDisk;
                bPowerGone = true;
            }
            if (bPowerGone) {
                *pFailure = {QString(), "08S01", "power gone"};
                return false;
            }
            if (query.exec(strSql))
                return true;
            *pFailure = {query.lastError().nativeErrorCode(), QString(), query.lastError().text()};
            return false;
        });

        QVERIFY(pDb->AddOpenDoorRecords({Opening(1)}));
        QVERIFY(firstOnItsWay.tryAcquire(1, 20000));
        QVERIFY(pDb->AddOpenDoorRecords({Opening(2)}));
        secondStored.release();
        QTRY_VERIFY_WITH_TIMEOUT(bPowerGone.load(), 20000);
        fx.DrainWorker();
        syncerGo.release();
        pDb->SetSyncStatementRunner(nullptr);
        CDataBase::ReleaseInstance();

        QVERIFY(StartWithSpool(fx, atPowerLoss));
        QCOMPARE(fx.CustomerRows("SELECT CardId FROM t_changeshuaka ORDER BY CardId"),
                 QStringList({"10001", "10002"}));
        QCOMPARE(fx.local.AdminValue("SELECT COUNT(*) FROM ACM_RECORD_HANDOFF"), QString("0"));
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool), QStringList());
    }

    // A resend killed half-way: what arrived before the kill is marked in the
    // spool and not sent again, the rest is sent at the next start.
    void killedResendSendsNothingTwiceAndLosesNothing()
    {
        SyncFixture fx("shuaka_kill");
        REQUIRE_SYNC_DB(fx);
        CDataBase* pDb = StartKeylessChangeRecords(fx);
        QVERIFY(pDb);

        // Ten openings wait while the server is away.
        fx.SetServerAway(true);
        for (int n = 1; n <= 10; ++n)
            QVERIFY(pDb->AddOpenDoorRecords({Opening(n)}));
        fx.DrainWorker();
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool).size(), 10);
        fx.SetServerAway(false);

        // The server is back and the next opening sends them; the process dies
        // as the fifth statement is about to go. A kill leaves the spool as
        // it is at that moment (every write is the system's at once): that is
        // the file the next start finds.
        QByteArray spoolAtKill;
        std::atomic<int> nStatements{0};
        std::atomic<int> nArrived{0};
        pDb->SetSyncStatementRunner([&](QSqlQuery& query, const QString& strSql, CDataBase::SyncFailure* pFailure) {
            if (++nStatements == 5)
                spoolAtKill = fx.local.appDir.read("DATA/DATA_" + kChangeRecordSpool + ".data");
            if (nStatements >= 5) {
                *pFailure = {QString(), "08S01", "killed"};
                return false;
            }
            if (query.exec(strSql)) {
                ++nArrived;
                return true;
            }
            *pFailure = {query.lastError().nativeErrorCode(), QString(), query.lastError().text()};
            return false;
        });
        QVERIFY(pDb->AddOpenDoorRecords({Opening(11)}));
        QTRY_VERIFY_WITH_TIMEOUT(nStatements >= 5, 20000);
        fx.DrainWorker();
        pDb->SetSyncStatementRunner(nullptr);
        QVERIFY(nArrived > 0);
        QCOMPARE(fx.CustomerRows("SELECT COUNT(*) FROM t_changeshuaka"), QStringList({QString::number(nArrived.load())}));

        QVERIFY(StartWithSpool(fx, spoolAtKill));
        QCOMPARE(fx.CustomerRows("SELECT COUNT(*), COUNT(DISTINCT CardId) FROM t_changeshuaka"),
                 QStringList({"11|11"}));
        QCOMPARE(fx.SpoolLines(kChangeRecordSpool), QStringList());
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--store-and-hold") == 0)
        return StoreAndHold(QString::fromLocal8Bit(argv[2]), CDataBase::HandOffPoint(QByteArray(argv[3]).toInt()));
    TestSyncCardEvents test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sync_card_events.moc"
