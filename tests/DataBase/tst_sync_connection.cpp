// The connection to the customer's database: what a missing driver or data
// source tells the operator (the local database opens all the same), how a
// server that cannot be reached is reported on the window thread and on the
// worker loop, and how a lost connection is reopened, with the failures no
// server here can give played by a fake.

#include "SqlSpool.h"
#include "SyncTestFixture.h"

#include <QTcpServer>
#include <QtTest>

namespace {

// A loopback port nothing listens on.
quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 nPort = probe.serverPort();
    probe.close();
    return nPort;
}

}  // namespace

class TestSyncConnection : public QObject
{
    Q_OBJECT

private slots:
    void missingDriverIsNamedAndTheLocalDatabaseOpens_data()
    {
        QTest::addColumn<QString>("syncType");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");

        // Debian ships no QOCI: Oracle needs an ODBC data source then.
        QTest::newRow("no Oracle driver") << "2" << "OracleDsn" << "" << "QOCI";
        QTest::newRow("unknown data source") << "2" << "OracleDsn" << "NoSuchSource" << "\"NoSuchSource\"";
        QTest::newRow("unknown ODBC driver") << "1" << "OdbcDriver" << "No Such Driver" << "\"No Such Driver\"";
        QTest::newRow("brace in a password") << "3" << "Pwd" << "se}cret" << "SyncDataBase/Pwd";
    }

    void missingDriverIsNamedAndTheLocalDatabaseOpens()
    {
        QFETCH(QString, syncType);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, named);

        SyncFixture fx("missing");
        REQUIRE_TEST_DB(fx.local.server);
        if (syncType == "2")
            fx.ConfigureOracle();
        else
            fx.ConfigureSqlServer(syncType.toInt());
        fx.SetSync(key, value);
        CDataBase* pDb = fx.local.Start();

        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QVERIFY2(pDb->GetSyncError().contains(named), qPrintable(pDb->GetSyncError()));
        QVERIFY(!pDb->GetSyncError().contains("se}cret"));
        QCOMPARE(pDb->QueryFirstValue("SELECT COUNT(*) FROM ACM_owner", 0), QString("0"));
        QCOMPARE(pDb->GetSyncType(), syncType.toInt());

        // A statement for the customer fails with the same reason.
        QSqlQuery query(pDb->SyncThreadConnection());
        QVERIFY(!pDb->ExecSyncSql(&query, "SELECT 1", CDataBase::kSyncConnection, false));
        QVERIFY(pDb->GetSyncFailure().strText.contains(named));
    }

    void unreachableServerIsReportedOncePerThread()
    {
        SyncFixture fx("closed");
        REQUIRE_TEST_DB(fx.local.server);
        // The customer's SQL Server through FreeTDS, on a port nothing serves.
        fx.ConfigureSqlServer(3);
        fx.SetSync("OdbcDriver", "FreeTDS");
        fx.SetSync("HostName", "127.0.0.1");
        fx.SetSync("OdbcPort", QString::number(ClosedPort()));
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        SyncReports reports(pDb);
        // The start's open runs on the worker loop; its failure reaches the
        // window thread as a message.
        fx.DrainWorker();
        QVERIFY(pDb->GetSyncError().startsWith("Database connect error:"));
        QTRY_COMPARE_WITH_TIMEOUT(reports.messages.size(), 1, 20000);

        // On the window thread: a message box, once.
        STAFF staff;
        staff.OWNER_CODE = "P1";
        QVERIFY(!pDb->SyncStaffCardNumber(&staff));
        QVERIFY(pDb->GetLastError().startsWith("Database connect error:"));
        QVERIFY(!pDb->SyncStaffCardNumber(&staff));
        QTRY_COMPARE_WITH_TIMEOUT(reports.messages.size(), 2, 20000);
        QVERIFY(reports.messages.last().startsWith("Database connect error:"));

        // On the worker loop: the result 99, and the job's own failure.
        pDb->LMTQReloadChangeRecord();
        fx.DrainWorker();
        QTRY_COMPARE_WITH_TIMEOUT(reports.OfType(99).size(), 1, 20000);
        QCOMPARE(reports.OfType(1).size(), 1);
        QCOMPARE(reports.OfType(1).first().nResult, 0);
        QCOMPARE(reports.messages.size(), 2);
    }

    // A customer's server that takes the connection and then says nothing (a
    // hung server, a firewall that swallows the answers): the client starts,
    // the operator is told, and the window thread waits no longer than the
    // login time-out when it asks the server itself.
    void silentServerDoesNotHoldTheStart_data()
    {
        QTest::addColumn<int>("syncType");
        QTest::addColumn<QString>("odbcDriver");
        QTest::newRow("SQL Server through its ODBC driver") << 1 << QString();
        QTest::newRow("SQL Server through FreeTDS") << 1 << "FreeTDS";
        QTest::newRow("Oracle through an ODBC data source") << 2 << QString();
    }

    void silentServerDoesNotHoldTheStart()
    {
        QFETCH(int, syncType);
        QFETCH(QString, odbcDriver);
        SyncFixture fx("silent");
        REQUIRE_TEST_DB(fx.local.server);
        QVERIFY(SyncFixture::SilentPort() != 0);
        if (syncType == 2) {
            fx.ConfigureOracle();
            fx.SetSync("OracleDsn", SyncFixture::kSilentDsn);
        } else {
            fx.ConfigureSqlServer(syncType);
            fx.SetSync("HostName", "127.0.0.1");
            fx.SetSync("OdbcPort", QString::number(SyncFixture::SilentPort()));
            if (!odbcDriver.isEmpty())
                fx.SetSync("OdbcDriver", odbcDriver);
        }
        fx.SetSync("LoginTimeout", "2");
        fx.SetSync("QueryTimeout", "2");
        fx.StartWorker();

        CDataBase* pDb = fx.local.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QCOMPARE(pDb->QueryFirstValue("SELECT COUNT(*) FROM ACM_owner", 0), QString("0"));
        SyncReports reports(pDb);
        QTRY_VERIFY_WITH_TIMEOUT(!reports.messages.isEmpty(), 20000);
        QVERIFY2(reports.messages.first().startsWith("Database connect error:"), qPrintable(reports.messages.first()));
        QVERIFY(pDb->GetSyncError().startsWith("Database connect error:"));

        // Asked on the window thread (the card-number button), the server
        // holds it only for the login time-out.
        if (syncType == 1) {
            STAFF staff;
            staff.OWNER_CODE = "P1";
            QVERIFY(!pDb->SyncStaffCardNumber(&staff));
            QVERIFY(pDb->GetLastError().startsWith("Database connect error:"));
        }
    }

    void lostConnectionIsReopened_data()
    {
        QTest::addColumn<QString>("nativeCode");
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<QString>("text");

        QTest::newRow("SQL Server") << "0" << "08S01" << "[FreeTDS][SQL Server]Write to the server failed";
        QTest::newRow("Oracle") << "3113" << "" << "ORA-03113: end-of-file on communication channel";
    }

    void lostConnectionIsReopened()
    {
        QFETCH(QString, nativeCode);
        QFETCH(QString, sqlState);
        QFETCH(QString, text);

        SyncFixture fx("lost");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(1);
        CDataBase* pDb = fx.local.Start();
        QVERIFY2(pDb->GetSyncError().isEmpty(), qPrintable(pDb->GetSyncError()));

        // The connection goes once; the statement is sent again on a new one.
        int nCalls = 0;
        int nFailures = 1;
        pDb->SetSyncStatementRunner([&](QSqlQuery& query, const QString& strSql, CDataBase::SyncFailure* pFailure) {
            ++nCalls;
            if (nCalls <= nFailures) {
                *pFailure = CDataBase::SyncFailure{nativeCode, sqlState, text};
                return false;
            }
            return query.exec(strSql);
        });
        QSqlQuery query(pDb->SyncThreadConnection());
        QVERIFY(pDb->ExecSyncSql(&query, "INSERT INTO qcardchange VALUES ('P1', 'C1', '2024-01-01 00:00:00')",
                                 CDataBase::kSyncConnection, true));
        QCOMPARE(nCalls, 2);
        QCOMPARE(fx.CustomerRows("SELECT sCardCode FROM qcardchange"), QStringList({"C1"}));

        // Gone again at once: the statement fails, and says so.
        nCalls = 0;
        nFailures = 2;
        QVERIFY(!pDb->ExecSyncSql(&query, "SELECT 1", CDataBase::kSyncConnection, true));
        QCOMPARE(nCalls, 2);
        QCOMPARE(pDb->GetLastError(), text + "\t;");
        pDb->SetSyncStatementRunner(nullptr);
    }

    // A slow statement that times out on a reopened connection too: the next
    // statement gets a connection of its own. The runner plays FreeTDS, whose
    // dead connection answers every statement without a code or a text.
    void lostTwiceInARowIsReopenedForTheNext()
    {
        SyncFixture fx("losttwice");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(1);
        CDataBase* pDb = fx.local.Start();
        QVERIFY2(pDb->GetSyncError().isEmpty(), qPrintable(pDb->GetSyncError()));
        int nLosses = 0;
        pDb->SetSyncStatementRunner([&](QSqlQuery& query, const QString& strSql, CDataBase::SyncFailure* pFailure) {
            if (nLosses < 2) {
                ++nLosses;
                fx.KillClientConnections();
                *pFailure = CDataBase::SyncFailure{"0", "08S01", "[FreeTDS][SQL Server]Read from the server failed"};
                return false;
            }
            if (query.exec(strSql))
                return true;
            *pFailure = CDataBase::SyncFailure{QString(), QString(), "Unable to allocate statement handle"};
            return false;
        });
        QSqlQuery query(pDb->SyncThreadConnection());
        QVERIFY(!pDb->ExecSyncSql(&query, "INSERT INTO qcardchange VALUES ('P1', 'C1', '2024-01-01 00:00:00')",
                                  CDataBase::kSyncConnection, false));
        QCOMPARE(nLosses, 2);
        for (const char* pCard : {"C2", "C3"})
            QVERIFY2(pDb->ExecSyncSql(&query,
                                      QString("INSERT INTO qcardchange VALUES ('P1', '%1', '2024-01-01 00:00:00')")
                                          .arg(pCard),
                                      CDataBase::kSyncConnection, false),
                     qPrintable(pDb->GetSyncFailure().strText));
        QCOMPARE(fx.CustomerRows("SELECT sCardCode FROM qcardchange ORDER BY sCardCode"), QStringList({"C2", "C3"}));
        pDb->SetSyncStatementRunner(nullptr);
    }

    void otherFailuresAreNotRetried()
    {
        SyncFixture fx("noretry");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(1);
        CDataBase* pDb = fx.local.Start();
        int nCalls = 0;
        pDb->SetSyncStatementRunner([&](QSqlQuery&, const QString&, CDataBase::SyncFailure* pFailure) {
            ++nCalls;
            *pFailure = CDataBase::SyncFailure{"2627", "23000", "Violation of PRIMARY KEY constraint"};
            return false;
        });
        QSqlQuery query(pDb->SyncThreadConnection());
        QVERIFY(!pDb->ExecSyncSql(&query, "SELECT 1", CDataBase::kSyncConnection, true));
        QCOMPARE(nCalls, 1);
        QCOMPARE(pDb->GetLastError(), QString());
        QCOMPARE(pDb->GetSyncFailure().strNativeCode, QString("2627"));
        pDb->SetSyncStatementRunner(nullptr);
    }

    void duplicatesOfTheCustomerServersAreDone_data()
    {
        QTest::addColumn<int>("syncType");
        QTest::addColumn<QString>("nativeCode");
        QTest::addColumn<QString>("text");

        QTest::newRow("SQL Server primary key") << 3 << "2627" << "Violation of PRIMARY KEY constraint";
        QTest::newRow("SQL Server unique index") << 3 << "2601" << "Cannot insert duplicate key row";
        QTest::newRow("Oracle") << 2 << "1" << "ORA-00001: unique constraint (ACCESS.PK_EVENT) violated";
    }

    void duplicatesOfTheCustomerServersAreDone()
    {
        QFETCH(int, syncType);
        QFETCH(QString, nativeCode);
        QFETCH(QString, text);

        SyncFixture fx("dup");
        REQUIRE_SYNC_DB(fx);
        if (syncType == 2)
            fx.ConfigureOracle();
        else
            fx.ConfigureSqlServer(syncType);
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        SyncReports reports(pDb);
        pDb->SetSyncStatementRunner([&](QSqlQuery&, const QString&, CDataBase::SyncFailure* pFailure) {
            *pFailure = CDataBase::SyncFailure{nativeCode, "23000", text};
            return false;
        });

        ACCESS_CARDEVENT event;
        event.CARD_NUMBER = "10001";
        event.SWIPE_CODE = "P1";
        event.EVENT_STATUS = 1;
        event.OPEN_TYPE = 1;
        QVERIFY(pDb->AddOpenDoorRecords({event}));
        fx.DrainWorker();
        // Nothing held for a row the customer has; the change-record system
        // still hears of it.
        QCOMPARE(fx.SpoolLines(syncType == 2 ? "SyncCardEventInfoToOracleDB" : "Task_LMTQSyncCardEvent"),
                 QStringList());
        QCOMPARE(reports.OfType(4).size(), syncType == 3 ? 1 : 0);
        pDb->SetSyncStatementRunner(nullptr);
    }

    void connectionKilledByTheServerIsReopened()
    {
        SyncFixture fx("killed");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(1);
        CDataBase* pDb = fx.local.Start();
        QSqlQuery query(pDb->SyncThreadConnection());
        QVERIFY(pDb->ExecSyncSql(&query, "SELECT 1", CDataBase::kSyncConnection, true));
        fx.KillClientConnections();
        QVERIFY2(pDb->ExecSyncSql(&query, "SELECT 2", CDataBase::kSyncConnection, true),
                 qPrintable(pDb->GetSyncFailure().strText));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSyncConnection)
#include "tst_sync_connection.moc"
