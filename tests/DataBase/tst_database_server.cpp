// The private MariaDB of the test run is reachable through the driver the client
// uses, and runs with the settings the client's statements rely on.

#include "TestDb.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Opens its own Qt connection straight to the test server, without the client's database object.
// It creates a table in mixed case and then writes and reads it under two other spellings.
class TestDatabaseServer : public QObject
{
    Q_OBJECT

private slots:
    void connectsAndResolvesTableNamesWithoutCase()
    {
        TestDbServer server;
        REQUIRE_TEST_DB(server);
        QVERIFY(QSqlDatabase::isDriverAvailable("QMYSQL"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "smoke");
            db.setHostName(server.strHost);
            db.setPort(server.nPort);
            db.setUserName(server.strUser);
            db.setPassword(server.strPwd);
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));

            QSqlQuery query(db);
            QVERIFY(query.exec("select @@lower_case_table_names"));
            QVERIFY(query.next());
            // Setting 1 stores table names in lower case and compares them without case.
            // ACM_Smoke, acm_smoke and ACM_SMOKE below therefore all reach one table.
            QCOMPARE(query.value(0).toInt(), 1);

            QVERIFY(query.exec("CREATE DATABASE IF NOT EXISTS orvo_smoke"));
            QVERIFY(query.exec("CREATE TABLE IF NOT EXISTS orvo_smoke.ACM_Smoke (ID int)"));
            QVERIFY2(query.exec("INSERT INTO orvo_smoke.acm_smoke VALUES (7)"), qPrintable(query.lastError().text()));
            QVERIFY(query.exec("SELECT ID FROM orvo_smoke.ACM_SMOKE"));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), 7);
            QVERIFY(query.exec("DROP DATABASE orvo_smoke"));
            db.close();
        }
        // Qt wants no QSqlDatabase or QSqlQuery object left on a connection when it is removed.
        // The inner block ends the life of both first.
        QSqlDatabase::removeDatabase("smoke");
    }
};

QTEST_GUILESS_MAIN(TestDatabaseServer)
#include "tst_database_server.moc"
