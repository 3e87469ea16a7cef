// The database object against the real server: first run and later starts, the
// database name, the schema script, unreachable servers, the one execution
// routine with its reconnect rule, multi-statement results, the small readers
// and the connection of a second thread.

#include "DbTestFixture.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

namespace {

int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

const QStringList kExpectedTables = {
    "acm_sys_user", "acm_dept", "acm_arear", "acm_owner", "acm_dev_control", "acm_dev_door", "acm_record",
    "acm_alarmlog", "acm_time_group", "acm_time", "acm_holiday", "acm_combocard_group", "acm_combocard_person",
    "acm_owner_pic", "acm_sys_checkcard_info", "acm_attendance_timegroup_info", "acm_attendance_record",
    "acm_attendance_person_record", "acm_access_role", "acm_owner_exit", "acm_access_role_right",
    "acm_access_role_door", "acm_access_device_right", "acm_lmtq_changerecord", "acm_lmtq_changerecord_history"};

}  // namespace

class TestDatabaseCore : public QObject
{
    Q_OBJECT

private slots:
    void firstRunCreatesAndUpgradesAndSecondStartChangesNothing()
    {
        DbTestFixture fx("first");
        REQUIRE_TEST_DB(fx.server);
        QVERIFY(!fx.DatabaseExists(fx.dbName()));

        CDataBase* pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QVERIFY(fx.DatabaseExists(fx.dbName()));

        const QStringList tables = fx.AdminColumn(
            "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()");
        for (const QString& strTable : kExpectedTables)
            QVERIFY2(tables.contains(strTable), qPrintable(strTable));
        QVERIFY(tables.contains(pDb->GetDeviceRightChangeTable().toLower()));
        QVERIFY(tables.contains(pDb->GetRoleRightChangeTable().toLower()));
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() "
                               "AND ROUTINE_NAME = 'fSyncRoleInfoToDoor'"),
                 QString("1"));
        // The first run granted remote access (password from the settings) and is over.
        QCOMPARE(fx.ConfigValue("Config.ini", "DataBase/FirstRun"), QString("1"));
        // The configured server answered: this installation uses it, and no
        // private server will ever take its place.
        QCOMPARE(fx.ConfigValue("Config.ini", "DataBase/PrivateServer"), QString("0"));
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM mysql.user WHERE User = 'mysql' AND Host = '%' AND "
                               "authentication_string = PASSWORD('murkveil')"),
                 QString("1"));
        // The settings file holds the database password: its owner's alone.
        QCOMPARE(QFile::permissions(fx.appDir.file("Config.ini")) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());

        const QStringList schema = fx.SchemaColumns();
        const QString strSeed = fx.AdminValue(
            "SELECT CONCAT(COUNT(*), '/', MIN(CHECKCARD_PASSWORD)) FROM ACM_SYS_CHECKCARD_INFO");
        const QString strAdminPwd = fx.AdminValue("SELECT USER_PWD FROM ACM_SYS_USER WHERE USER_ID = 'admin'");
        QCOMPARE(strSeed, QString("1/3A7C1E95B0D2864F"));
        QCOMPARE(fx.AdminValue("SELECT CONCAT_WS('|', CITY_ID, COMPANY_ID, CHECKCARD_TYPE, PSAMCARD_SLOT, USER_LOGINIP) "
                               "FROM ACM_SYS_CHECKCARD_INFO"),
                 QString("0|0|1|0|"));
        QCOMPARE(fx.AdminValue("SELECT CONCAT_WS('|', ATTENDANCE_CODE, LATENUMBERISLATE, LATENUMBERISAWAY, "
                               "LEAVENUMBERISEARLY, LEAVENUMBERISAWAY, NUMBERISOVER, CARDEVENTNUMBER, WORKTIME1, "
                               "OFFWORKTIME1, SATSUNATT) FROM ACM_ATTENDANCE_TIMEGROUP_INFO"),
                 QString("1|10|60|10|60|60|2|08:30|17:30|22"));

        pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.SchemaColumns(), schema);
        QCOMPARE(fx.AdminValue("SELECT CONCAT(COUNT(*), '/', MIN(CHECKCARD_PASSWORD)) FROM ACM_SYS_CHECKCARD_INFO"),
                 strSeed);
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_ATTENDANCE_TIMEGROUP_INFO"), QString("1"));
        QCOMPARE(fx.AdminValue("SELECT USER_PWD FROM ACM_SYS_USER WHERE USER_ID = 'admin'"), strAdminPwd);
    }

    void databaseNameIsLowerCasedAndNotAPattern()
    {
        DbTestFixture fx("wild");
        REQUIRE_TEST_DB(fx.server);
        // A database whose name matches ours when '_' counts as a wildcard must
        // not be taken for ours.
        QString strLookAlike = fx.dbName().toLower();
        strLookAlike[strLookAlike.indexOf('_')] = 'x';
        QCOMPARE(fx.AdminExec("CREATE DATABASE `" + strLookAlike + "`"), QString());

        fx.WriteConfig(fx.dbName().toUpper());
        CDataBase* pDb = fx.Start();
        const QString strError = pDb->GetLastError();
        fx.DropDatabase(strLookAlike);
        QVERIFY2(strError.isEmpty(), qPrintable(strError));
        QVERIFY(fx.DatabaseExists(fx.dbName().toLower()));
        QVERIFY(pDb->RowExists("SELECT * FROM ACM_SYS_USER"));
    }

    void invalidDatabaseNameIsRefused()
    {
        DbTestFixture fx("badname");
        REQUIRE_TEST_DB(fx.server);
        fx.WriteConfig("orvo`; drop database mysql; --");
        CDataBase* pDb = fx.Start();
        QVERIFY(pDb->GetLastError().contains("Invalid database name"));
        QVERIFY(fx.DatabaseExists("mysql"));
    }

    void brokenOrMissingScriptLeavesNoHalfDatabase()
    {
        DbTestFixture fx("script");
        REQUIRE_TEST_DB(fx.server);
        const QByteArray script = fx.appDir.read("initDataBase.sql");

        QFile::remove(fx.appDir.file("initDataBase.sql"));
        CDataBase* pDb = fx.Start();
        QVERIFY(pDb->GetLastError().endsWith("open sql file failure!"));
        QVERIFY(!fx.DatabaseExists(fx.dbName()));

        // A statement late in the script fails: the failure is seen and the
        // half-made database does not stay behind to be taken for a finished one.
        fx.appDir.write("initDataBase.sql", script + "\nINSERT INTO NO_SUCH_TABLE VALUES (1);\n");
        pDb = fx.Start();
        QVERIFY(pDb->GetLastError().contains("no_such_table", Qt::CaseInsensitive));
        QVERIFY(!fx.DatabaseExists(fx.dbName()));

        fx.appDir.write("initDataBase.sql", script);
        pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
    }

    void unreachableServerEndsInitWithTheConnectionError_data()
    {
        QTest::addColumn<int>("nConnectType");
        QTest::addColumn<bool>("bStartService");
        QTest::newRow("no local start (ConnectType 3)") << 3 << true;
        QTest::newRow("settings dialog (no start flag)") << 1 << false;
    }
    void unreachableServerEndsInitWithTheConnectionError()
    {
        QFETCH(int, nConnectType);
        QFETCH(bool, bStartService);
        DbTestFixture fx("unreach");
        REQUIRE_TEST_DB(fx.server);
        fx.SetConfigValue("Config.ini", "DataBase/ConnectType", nConnectType);
        CDataBase* pDb = fx.Start();  // builds the object; the server may or may not be there

        QVERIFY(!pDb->InitDB("127.0.0.1", fx.dbName(), "nobody", "x", FreePort(), bStartService));
        QVERIFY2(pDb->GetLastError().contains("connect", Qt::CaseInsensitive), qPrintable(pDb->GetLastError()));
        // No private server was started in its place.
        QVERIFY(!QFile::exists(fx.appDir.file("LocalDataBase")));

        // The methods of an object without a connection fail; they do not crash.
        QSignalSpy messages(pDb, &CDataBase::ShowMessageSignal);
        std::vector<SYS_USER_INFO> users;
        QVERIFY(!pDb->GetAllSysUser(&users));
        QVERIFY(!pDb->RowExists("SELECT 1"));
        QCOMPARE(messages.count(), 1);  // reported once: no statement succeeds meanwhile
        QVERIFY(messages.at(0).at(1).toString().startsWith("Database connect error:"));
    }

    void lostConnectionIsHealedOnce()
    {
        DbTestFixture fx("lost");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QVERIFY(pDb->GetLastError().isEmpty());
        QSignalSpy messages(pDb, &CDataBase::ShowMessageSignal);

        QSqlQuery query(pDb->ThreadConnection());
        QVERIFY(pDb->ExecSql(&query, "SELECT CONNECTION_ID()"));
        QVERIFY(query.next());
        const QString strOldId = query.value(0).toString();

        QCOMPARE(fx.AdminExec("KILL " + strOldId), QString());
        QVERIFY(pDb->ExecSql(&query, "SELECT CONNECTION_ID(), @@SESSION.sql_mode"));
        QVERIFY(query.next());
        QVERIFY(query.value(0).toString() != strOldId);
        // The reopened connection has the session settings again.
        QCOMPARE(query.value(1).toString(), QString("STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION"));
        QCOMPARE(messages.count(), 0);
        QVERIFY(pDb->GetLastError().isEmpty());

        // The main query of the object heals the same way.
        QCOMPARE(fx.AdminExec("KILL " + query.value(0).toString()), QString());
        QVERIFY(pDb->RowExists("SELECT * FROM ACM_SYS_USER"));

        // A connection found closed is opened before the statement runs.
        pDb->ThreadConnection().close();
        QVERIFY(pDb->RowExists("SELECT * FROM ACM_SYS_USER"));
        QCOMPARE(messages.count(), 0);
    }

    void statementIsRunTwiceAtMostAfterALostConnection()
    {
        DbTestFixture fx("twice");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        // The statement ends its own connection; run again on the new connection
        // it names a connection that is gone and fails for good. A busy server
        // may answer the statement before it drops the connection: then it ran
        // once, and the test tries again on the next connection.
        for (int nTry = 0; nTry < 5; ++nTry) {
            QSqlQuery query(pDb->ThreadConnection());
            QVERIFY(pDb->ExecSql(&query, "SELECT CONNECTION_ID()"));
            QVERIFY(query.next());
            if (pDb->ExecSql(&query, "KILL " + query.value(0).toString()))
                continue;
            QVERIFY2(pDb->GetLastError().endsWith("\t;"), qPrintable(pDb->GetLastError()));
            QVERIFY(pDb->GetLastError().contains("Unknown thread id", Qt::CaseInsensitive));
            return;
        }
        QFAIL("the server never reported the connection it ended");
    }

    void outageIsReportedOnceUntilTheNextSuccess_data()
    {
        QTest::addColumn<bool>("bShowMsg");
        QTest::newRow("message box") << true;
        QTest::newRow("background signal") << false;
    }
    void outageIsReportedOnceUntilTheNextSuccess()
    {
        QFETCH(bool, bShowMsg);
        DbTestFixture fx("reopen");
        REQUIRE_TEST_DB(fx.server);
        fx.Start();  // creates the database as the test account
        const QString strUser = QString("orvo_t_reopen_%1").arg(QCoreApplication::applicationPid());
        QCOMPARE(fx.CreateRestrictedUser(strUser, "first", "ALL PRIVILEGES"), QString());
        fx.WriteConfig(fx.dbName(), strUser, "first");
        fx.SetConfigValue("Config.ini", "DataBase/FirstRun", "1");
        CDataBase* pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));

        QSignalSpy messages(pDb, &CDataBase::ShowMessageSignal);
        QSignalSpy results(pDb, &CDataBase::SendFinshedResult);
        QSqlQuery query(pDb->ThreadConnection());
        // The account's password changes under the running client, then its
        // connection is dropped: every reopen is refused.
        auto dropConnection = [&](const QString& strPwd) {
            QVERIFY(pDb->ExecSql(&query, "SELECT CONNECTION_ID()"));
            QVERIFY(query.next());
            QCOMPARE(fx.AdminExec(QString("ALTER USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'").arg(strUser, strPwd)),
                     QString());
            QCOMPARE(fx.AdminExec("KILL " + query.value(0).toString()), QString());
        };
        dropConnection("second");

        QVERIFY(!pDb->ExecSql(&query, "SELECT 1", bShowMsg));
        QVERIFY(pDb->GetLastError().isEmpty());
        // The outage goes on: a flood of statements, event stores among them,
        // adds no report.
        for (int i = 0; i < 20; ++i)
            QVERIFY(!pDb->ExecSql(&query, "SELECT 1", i % 2 == 0));
        ACCESS_CARDEVENT event;
        event.SWIPE_TIME = QDateTime::currentDateTime();
        QVERIFY(!pDb->AddOpenDoorRecords(std::vector<ACCESS_CARDEVENT>(5, event)));
        QVERIFY(!pDb->AddAlarmRecord(event));
        QCOMPARE(messages.count() + results.count(), 1);
        if (bShowMsg) {
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages.at(0).at(0).toString(), QString("error"));
            QVERIFY(messages.at(0).at(1).toString().startsWith("Database connect error:"));
        } else {
            QCOMPARE(results.count(), 1);
            QCOMPARE(results.at(0).at(0).toInt(), 99);
            QCOMPARE(results.at(0).at(1).toInt(), 0);
            QVERIFY(results.at(0).at(2).toString().startsWith("Database connect error:"));
        }

        // The server takes the account again; the next outage is a new one.
        // A background writer meets it first: it reports through the queued
        // result, never with a message box of its own.
        QCOMPARE(fx.AdminExec(QString("ALTER USER '%1'@'127.0.0.1' IDENTIFIED BY 'first'").arg(strUser)), QString());
        dropConnection("third");
        const int nMessages = messages.count();
        const int nResults = results.count();
        bool bStored = true;
        QThread* pThread = QThread::create([&] { bStored = pDb->AddOpenDoorRecords({event}); });
        pThread->start();
        QVERIFY(pThread->wait(20000));
        delete pThread;
        QVERIFY(!bStored);
        QVERIFY(!pDb->ExecSql(&query, "SELECT 1", bShowMsg));
        fx.AdminExec(QString("DROP USER '%1'@'127.0.0.1'").arg(strUser));
        QCOMPARE(messages.count(), nMessages);
        QCOMPARE(results.count(), nResults + 1);
        QCOMPARE(results.last().at(0).toInt(), 99);
    }

    void otherFailuresLeaveTheLastErrorAlone()
    {
        DbTestFixture fx("errors");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QSqlQuery query(pDb->ThreadConnection());
        QVERIFY(!pDb->ExecSql(&query, "INSERT INTO ACM_SYS_USER (USER_ID) VALUES ('admin')"));
        QVERIFY(query.lastError().text().contains("Duplicate entry"));
        QVERIFY(!pDb->ExecSql(&query, "SELEKT 1"));
        QVERIFY(pDb->GetLastError().isEmpty());
        QVERIFY(!pDb->RowExists("SELECT * FROM NO_SUCH_TABLE"));
    }

    // A work that carries on past a failed statement still cannot commit
    // without it. A deadlock's victim was rolled back whole by the server: the
    // statements after it would otherwise take effect one by one; the work
    // runs again from its start instead and is stored once, whole.
    void aFailedStatementFailsItsTransaction_data()
    {
        QTest::addColumn<int>("nFault");
        QTest::addColumn<bool>("bStored");
        QTest::addColumn<QString>("strError");
        QTest::newRow("deadlock") << int(CDataBase::StatementFault::Deadlock) << true << QString();
        QTest::newRow("lost connection") << int(CDataBase::StatementFault::LostConnection) << false
                                         << "connection to the database was lost";
        QTest::newRow("refusal") << int(CDataBase::StatementFault::Refusal) << false << "refused by the fault switch";
        // The server undid the statement alone; the work is undone here and runs again.
        QTest::newRow("lock wait time-out") << int(CDataBase::StatementFault::LockWait) << true << QString();
    }
    void aFailedStatementFailsItsTransaction()
    {
        QFETCH(int, nFault);
        QFETCH(bool, bStored);
        QFETCH(QString, strError);
        DbTestFixture fx("txfault");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QSqlQuery query(pDb->ThreadConnection());
        int nRuns = 0;
        // Statements: START TRANSACTION, the first insert, the second (failed), the third.
        pDb->ArmStatementFault(3, CDataBase::StatementFault(nFault));
        const bool bDone = pDb->RunInTransaction([&] {
            ++nRuns;
            for (const char* pId : {"u1", "u2", "u3"})
                pDb->ExecSql(&query, QString("INSERT INTO ACM_SYS_USER (USER_ID) VALUES ('%1')").arg(pId));
            return true;
        });
        pDb->DisarmStatementFault();
        QCOMPARE(bDone, bStored);
        QCOMPARE(nRuns, bStored ? 2 : 1);
        QVERIFY2(pDb->GetLastError().contains(strError, Qt::CaseInsensitive) && bStored == strError.isEmpty(),
                 qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.AdminColumn("SELECT USER_ID FROM ACM_SYS_USER WHERE USER_ID LIKE 'u%' ORDER BY USER_ID"),
                 bStored ? QStringList({"u1", "u2", "u3"}) : QStringList());
    }

    // A rollback that fails leaves no transaction open on the connection:
    // the statements after it take effect alone, and the undone work holds
    // no lock.
    void aFailedRollbackLeavesNoTransactionOpen_data()
    {
        QTest::addColumn<int>("nFault");
        QTest::newRow("deadlock") << int(CDataBase::StatementFault::Deadlock);
        QTest::newRow("lost connection") << int(CDataBase::StatementFault::LostConnection);
        QTest::newRow("refusal") << int(CDataBase::StatementFault::Refusal);
        QTest::newRow("lock wait time-out") << int(CDataBase::StatementFault::LockWait);
    }
    void aFailedRollbackLeavesNoTransactionOpen()
    {
        QFETCH(int, nFault);
        DbTestFixture fx("txrollback");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QSqlQuery query(pDb->ThreadConnection());
        // Statements: START TRANSACTION, the insert, the ROLLBACK (failed).
        pDb->ArmStatementFault(3, CDataBase::StatementFault(nFault));
        QVERIFY(!pDb->RunInTransaction([&] {
            pDb->ExecSql(&query, "INSERT INTO ACM_SYS_USER (USER_ID) VALUES ('u1')");
            return false;
        }));
        pDb->DisarmStatementFault();
        QSqlQuery after(pDb->ThreadConnection());
        QVERIFY2(pDb->ExecSql(&after, "INSERT INTO ACM_SYS_USER (USER_ID) VALUES ('u2')"), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.AdminColumn("SELECT USER_ID FROM ACM_SYS_USER WHERE USER_ID LIKE 'u%' ORDER BY USER_ID"),
                 QStringList({"u2"}));
    }

    void everyStatementOfAnExecutionCounts()
    {
        DbTestFixture fx("multi");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QSqlQuery query(pDb->ThreadConnection());

        QVERIFY(pDb->ExecSql(&query, "UPDATE ACM_SYS_USER SET USER_MEMO = 'a;b' WHERE USER_ID = 'admin';"
                                     "UPDATE ACM_SYS_USER SET USER_TYPE = 1 WHERE USER_ID = 'admin'; "));
        QCOMPARE(fx.AdminValue("SELECT CONCAT(USER_MEMO, USER_TYPE) FROM ACM_SYS_USER"), QString("a;b1"));

        QVERIFY(!pDb->ExecSql(&query, "UPDATE ACM_SYS_USER SET USER_TYPE = 2; INSERT INTO NO_SUCH_TABLE VALUES (1)"));
        QVERIFY(query.lastError().text().contains("no_such_table", Qt::CaseInsensitive));
        // The earlier statement of the failed execution stays done.
        QCOMPARE(fx.AdminValue("SELECT USER_TYPE FROM ACM_SYS_USER"), QString("2"));

        // The rows of an execution are those of its first statement with rows.
        QVERIFY(pDb->ExecSql(&query, "UPDATE ACM_SYS_USER SET USER_TYPE = 4; SELECT USER_TYPE FROM ACM_SYS_USER"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 4);

        // A single statement keeps what its caller reads after it.
        QVERIFY(pDb->ExecSql(&query, "INSERT INTO ACM_ATTENDANCE_RECORD (DEVICE_CODE, READER_SEQ, DOOR_NAME, "
                                     "READER_NAME) VALUES ('1', '1', 'd; x', 'r')"));
        QVERIFY(query.lastInsertId().isValid());
        QVERIFY(pDb->ExecSql(&query, "UPDATE ACM_SYS_USER SET USER_TYPE = 3"));
        QCOMPARE(query.numRowsAffected(), 1);
        // Comments and quotes hide semicolons.
        QVERIFY(pDb->ExecSql(&query, "SELECT ';' -- ; nothing\n /* ; */ ; -- trailing"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QString(";"));
    }

    void smallReaders()
    {
        DbTestFixture fx("readers");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_SYS_USER (USER_ID, USER_MEMO, USER_LOGINIP) VALUES ('op', 'm', 'ip')"),
                 QString());

        QVERIFY(pDb->RowExists("SELECT * FROM ACM_SYS_USER WHERE USER_ID = 'op'"));
        QVERIFY(!pDb->RowExists("SELECT * FROM ACM_SYS_USER WHERE USER_ID = 'none'"));
        QCOMPARE(pDb->QueryFirstValue("SELECT USER_ID, USER_MEMO FROM ACM_SYS_USER WHERE USER_ID = 'op'", 1),
                 QString("m"));
        QCOMPARE(pDb->QueryFirstValue("SELECT bad", 0), QString());

        QString a = "keep", b = "keep", c = "keep";
        QVERIFY(!pDb->QueryFirstRow("SELECT USER_ID, USER_MEMO FROM ACM_SYS_USER WHERE USER_ID = 'none'", 0, 1, a, b));
        QCOMPARE(a + b, QString("keepkeep"));
        QVERIFY(pDb->QueryFirstRow("SELECT USER_ID, USER_MEMO, USER_LOGINIP FROM ACM_SYS_USER WHERE USER_ID = 'op'",
                                   2, 0, 1, a, b, c));
        QCOMPARE(QStringList({a, b, c}), QStringList({"ip", "op", "m"}));
    }

    void changeTablesAreNamedByTheLocalAddress()
    {
        DbTestFixture fx("names");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        const QHostAddress address(pDb->GetLocalIp());
        QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
        const QString strNumber = QString::number(address.toIPv4Address());
        QCOMPARE(pDb->GetDeviceRightChangeTable(), strNumber + "_DEVICE_RIGHT_CHANGE");
        QCOMPARE(pDb->GetRoleRightChangeTable(), strNumber + "_ROLE_RIGHT_CHANGE");
        if (pDb->GetLocalIp() == "127.0.0.1")
            QCOMPARE(pDb->GetDeviceRightChangeTable(), QString("2130706433_DEVICE_RIGHT_CHANGE"));
        else
            QVERIFY(!pDb->GetLocalIp().contains("127.0."));
    }

    void anotherThreadUsesItsOwnConnection()
    {
        DbTestFixture fx("thread");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QSqlQuery mainQuery(pDb->ThreadConnection());
        QVERIFY(pDb->ExecSql(&mainQuery, "SELECT CONNECTION_ID()"));
        QVERIFY(mainQuery.next());
        const QString strMainId = mainQuery.value(0).toString();

        QString strWorkerId;
        bool bForeignRefused = false;
        QSignalSpy results(pDb, &CDataBase::SendFinshedResult);
        QThread* pThread = QThread::create([&] {
            {
                QSqlQuery query(pDb->ThreadConnection());
                if (pDb->ExecSql(&query, "SELECT CONNECTION_ID(), COUNT(*) FROM ACM_SYS_USER", false) && query.next())
                    strWorkerId = query.value(0).toString();
                bForeignRefused = !pDb->ExecSql(&mainQuery, "SELECT 1", false);
            }
        });
        pThread->start();
        QVERIFY(pThread->wait(20000));
        delete pThread;
        QVERIFY(!strWorkerId.isEmpty());
        QVERIFY(strWorkerId != strMainId);
        QVERIFY(bForeignRefused);
        QCOMPARE(results.count(), 0);
        QVERIFY(pDb->ExecSql(&mainQuery, "SELECT 1"));
    }

    void eachThreadReadsItsOwnLastError()
    {
        DbTestFixture fx("lasterror");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QVERIFY(!pDb->CopyDoorRight(5, 7, 5, 0));
        const QString strGuiError = pDb->GetLastError();
        QVERIFY(strGuiError.contains("Not a door number"));

        // A background thread starts with nothing, and its failures and
        // successes are its own.
        QString strWorkerAtStart = "unset", strWorkerFailed, strWorkerAfterSuccess = "unset";
        QThread* pThread = QThread::create([&] {
            strWorkerAtStart = pDb->GetLastError();
            std::vector<ACCESS_CARDEVENT> rows;
            std::map<int, int> blocks;
            int nTotal = 0;
            pDb->GetOpenDoorRecordPage(&rows, &blocks, OPENDOOR_QUERY_CONDITION(), &nTotal, 0, 0, 0);
            strWorkerFailed = pDb->GetLastError();
            ACCESS_CARDEVENT alarm;
            alarm.SWIPE_TIME = QDateTime::currentDateTime();
            alarm.OPERATE_TIME = alarm.SWIPE_TIME;
            pDb->AddAlarmRecord(alarm);
            strWorkerAfterSuccess = pDb->GetLastError();
        });
        pThread->start();
        QVERIFY(pThread->wait(20000));
        delete pThread;
        QCOMPARE(strWorkerAtStart, QString());
        QVERIFY(strWorkerFailed.contains("rows per query"));
        QCOMPARE(strWorkerAfterSuccess, QString());
        QCOMPARE(pDb->GetLastError(), strGuiError);
    }

    void unavailableSyncConnectionDoesNotStopTheLocalDatabase()
    {
        DbTestFixture fx("sync");
        REQUIRE_TEST_DB(fx.server);
        fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/SyncType", "2");
        CDataBase* pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QVERIFY(!pDb->GetSyncError().isEmpty());
        QVERIFY(pDb->RowExists("SELECT * FROM ACM_SYS_CHECKCARD_INFO"));

        fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/SyncType", "4");
        pDb = fx.Start();
        QVERIFY(pDb->GetSyncError().isEmpty());
    }

    void failedFirstRunGrantDoesNotBlockStart()
    {
        DbTestFixture fx("grant");
        REQUIRE_TEST_DB(fx.server);
        fx.Start();
        fx.SetConfigValue("Config.ini", "DataBase/FirstRun", "0");
        // An account that owns the client database but may grant nothing.
        const QString strUser = QString("orvo_t_grant_%1").arg(QCoreApplication::applicationPid());
        QCOMPARE(fx.CreateRestrictedUser(strUser, "pw", "ALL PRIVILEGES"), QString());
        fx.WriteConfig(fx.dbName(), strUser, "pw");

        CDataBase* pDb = fx.Start();
        const QString strError = pDb->GetLastError();
        const QString strFirstRun = fx.ConfigValue("Config.ini", "DataBase/FirstRun");
        fx.AdminExec(QString("DROP USER '%1'@'127.0.0.1'").arg(strUser));
        QVERIFY2(strError.isEmpty(), qPrintable(strError));
        QCOMPARE(strFirstRun, QString("0"));  // tried again at the next start

        // With ConnectType 3 the first run ends without the grant.
        fx.WriteConfig(fx.dbName());
        fx.SetConfigValue("Config.ini", "DataBase/ConnectType", 3);
        pDb = fx.Start();
        QVERIFY(pDb->GetLastError().isEmpty());
        QCOMPARE(fx.ConfigValue("Config.ini", "DataBase/FirstRun"), QString("1"));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseCore)
#include "tst_database_core.moc"
