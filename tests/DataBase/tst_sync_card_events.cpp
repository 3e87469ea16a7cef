// Card events handed on to the customer's database: every opened door to the
// Oracle table (sync type 2), every card event of a known person to the
// change-record system (sync type 3). The customer's server comes and goes;
// nothing may be lost or sent twice, and statements it refuses for good must
// not hold back the others.

#include "EventRecorder.h"
#include "SqlSpool.h"
#include "SyncTestFixture.h"

#include <QtTest>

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
        fx.SetServerAway(false);
        QVERIFY(pDb->AddOpenDoorRecords({Opening(3)}));
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT MJKH FROM tv_access_cardevent ORDER BY MJKH"),
                 QStringList({"10001", "10002", "10003"}));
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

        // ... and sent after the next success.
        fx.SetServerAway(false);
        pDb->LMTQSyncCardEvent(Opening(5));
        fx.DrainWorker();
        QCOMPARE(fx.CustomerRows("SELECT CardId FROM t_changeshuaka WHERE CardId IN ('10004', '10005') ORDER BY CardId"),
                 QStringList({"10004", "10005"}));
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
};

QTEST_GUILESS_MAIN(TestSyncCardEvents)
#include "tst_sync_card_events.moc"
