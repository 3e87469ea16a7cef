// What the client sends to the customer's database, letter for letter, in each
// dialect; how the customer servers' failures are classed; and how the ODBC
// connection text carries the settings.

#include "DeviceRecords.h"
#include "SyncDialect.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QtTest>

namespace {

// Three servers but only two dialect flavours: SqlServerOnMariaDb is the SqlServer flavour with
// the MariaDB flag set, as Dialect() maps them. The data rows carry these values as int and
// statements() casts them back.
enum class Server
{
    SqlServer,
    SqlServerOnMariaDb,
    Oracle,
};

// Sample event shared by the card-event rows. The apostrophes in code, name and channel must come
// out doubled, while the backslash in OWNER_NAME must stay single: 'Sales\\North' in the C++
// literal is one backslash in the SQL.
ACCESS_CARDEVENT Event()
{
    ACCESS_CARDEVENT event;
    event.CARD_NUMBER = "12345678";
    // The 123 ms show which dialect keeps fractions: the change-record row ends in 08:09:10.123,
    // the Oracle TO_DATE text stops at 08:09:10.
    event.SWIPE_TIME = QDateTime(QDate(2024, 5, 1), QTime(8, 9, 10, 123));
    // Device 3, channel 1 and unit 2 differ on purpose of the check: a swapped order would change
    // the digits 312 and 31 in the Oracle row.
    event.DEVICE_CODE = 3;
    event.CHANNEL_SEQ = 1;
    event.UNIT_SEQ = 2;
    event.SWIPE_CODE = "P'01";
    event.SWIPE_NAME = "O'Brien";
    event.OWNER_NAME = "Sales\\North";
    event.CHANNEL_NAME = "Gate 'A'";
    event.EVENT_SUBTYPE = 2;
    event.OPEN_TYPE = 1;
    event.DEVICE_NAME = "127.0.0.2";
    return event;
}

}  // namespace

class TestSyncStatements : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, and a skip here skips them all, so no test
    // meets a missing driver.
    void initTestCase()
    {
        if (!QSqlDatabase::isDriverAvailable("QODBC"))
            QSKIP("the Qt ODBC driver is not installed");
        // The escaping is the ODBC driver's; no connection is needed for it.
        m_driverDb = QSqlDatabase::addDatabase("QODBC", "golden");
    }

    // The statement column is a tag that picks the builder in statements(). The expected text is
    // compared whole, so doubled and trailing spaces count as much as the words.
    void statements_data()
    {
        QTest::addColumn<int>("server");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("expected");

        const int sqlServer = int(Server::SqlServer);
        const int onMariaDb = int(Server::SqlServerOnMariaDb);
        const int oracle = int(Server::Oracle);
        // The expected ID is the card number, the time to the second and the place run together:
        // 12345678, 20240501080910, then 3, 1, 2.
        QTest::newRow("oracle card event")
            << oracle << "oracle"
            << "INSERT INTO \"tv_access_cardevent\"(ID, MJKH,YHID, YHXM,DWMC,JCSJ  ,JCLX,MID,MMC,JLLY,GXSJ,SFTB)  "
               "VALUES('1234567820240501080910312','12345678','P''01','O''Brien','Sales\\North',"
               "TO_DATE('2024-05-01 08:09:10', 'YYYY-MM-DD HH24:MI:SS'),'1','31','Gate ''A''','1', SYSDATE,0)";
        QTest::newRow("change-record card event")
            << sqlServer << "shuaka"
            << "INSERT INTO \"t_changeshuaka\"(CardId, Time,State, ip)  "
               "VALUES('12''345678','2024-05-01 08:09:10.123','1','127.0.0.2')";
        // An insert has no row limit to express, so both servers must get the same text.
        QTest::newRow("change-record card event on MariaDB")
            << onMariaDb << "shuaka"
            << "INSERT INTO \"t_changeshuaka\"(CardId, Time,State, ip)  "
               "VALUES('12''345678','2024-05-01 08:09:10.123','1','127.0.0.2')";
        QTest::newRow("card change")
            << sqlServer << "cardchange"
            << "select  top 1 sCardCode from  [qcardchange] where iJobNum = 'O''Neil' ORDER BY iChangeTime desc   ";
        // The limit moves from "top 1" after select to "LIMIT 1" at the very end. It has to follow
        // ORDER BY, or the row returned would not be the newest.
        QTest::newRow("card change on MariaDB")
            << onMariaDb << "cardchange"
            << "select  sCardCode from  [qcardchange] where iJobNum = 'O''Neil' ORDER BY iChangeTime desc    LIMIT 1";
        // The comparison is strict, so row 57 itself is not read again. The order by id makes the
        // 1000 rows the lowest ids above it; without it, the cap could leave gaps.
        QTest::newRow("change records")
            << sqlServer << "changerecord"
            << "SELECT top 1000 id, userid, cardid, cometime,outtime,types,ip,username  FROM  t_changerecord  "
               "WHERE  id > 57 order by id  ";
        QTest::newRow("change records on MariaDB")
            << onMariaDb << "changerecord"
            << "SELECT id, userid, cardid, cometime,outtime,types,ip,username  FROM  t_changerecord  "
               "WHERE  id > 57 order by id   LIMIT 1000";
    }

    void statements()
    {
        QFETCH(int, server);
        QFETCH(QString, statement);
        QFETCH(QString, expected);

        const SyncDialect dialect = Dialect(Server(server));
        ACCESS_CARDEVENT event = Event();
        QString strSql;
        if (statement == "oracle") {
            strSql = SyncStatements::OracleCardEvent(dialect, event);
        } else if (statement == "shuaka") {
            // The shared event's card number has no apostrophe, so one is put in here, on the
            // local copy only, to check that this field is escaped too.
            event.CARD_NUMBER = "12'345678";
            strSql = SyncStatements::ChangeRecordCardEvent(dialect, event);
        } else if (statement == "cardchange") {
            strSql = SyncStatements::NewestCardChange(dialect, "O'Neil");
        } else {
            // Takes every tag not matched above, so a mistyped tag in a new row ends up here and
            // fails on the text.
            strSql = SyncStatements::NextChangeRecords(dialect, 57);
        }
        QCOMPARE(strSql, expected);
    }

    void sessionSetup()
    {
        // Only a real SQL Server needs its session prepared; MariaDB in its
        // MSSQL mode takes the statements as they are and knows neither.
        QCOMPARE(Dialect(Server::SqlServer).SessionSetup(),
                 QStringList({"SET QUOTED_IDENTIFIER ON", "SET DATEFORMAT ymd"}));
        QVERIFY(Dialect(Server::SqlServerOnMariaDb).SessionSetup().isEmpty());
        QVERIFY(Dialect(Server::Oracle).SessionSetup().isEmpty());
        QVERIFY(SyncDialect::IsMariaDbName("MariaDB"));
        QVERIFY(!SyncDialect::IsMariaDbName("Microsoft SQL Server"));
    }

    // The class decides what happens to a failed statement: a lost connection is reopened and the
    // statement sent again, a duplicate counts as done, and other failures are not retried. A row
    // put in the wrong class changes that behaviour.
    void classification_data()
    {
        QTest::addColumn<QString>("nativeCode");
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");

        const int dup = int(SyncErrors::Kind::Duplicate);
        const int lost = int(SyncErrors::Kind::LostConnection);
        const int other = int(SyncErrors::Kind::Other);
        QTest::newRow("SQL Server primary key") << "2627" << "23000" << "Violation of PRIMARY KEY constraint" << dup;
        QTest::newRow("SQL Server unique index") << "2601" << "23000" << "Cannot insert duplicate key row" << dup;
        QTest::newRow("Oracle unique constraint") << "1" << "23000" << "ORA-00001: unique constraint violated" << dup;
        QTest::newRow("MariaDB duplicate") << "1062" << "23000" << "Duplicate entry '1' for key 'PRIMARY'" << dup;
        // Native code 0 identifies nothing here; SQLSTATE class 08 is the standard's connection
        // exception.
        QTest::newRow("SQL Server link failure") << "0" << "08S01" << "[FreeTDS][SQL Server]Write to the server failed" << lost;
        QTest::newRow("no connection made") << "" << "08001" << "Unable to connect" << lost;
        // The Oracle rows for a lost connection come without an SQLSTATE, so the native code or
        // the text has to be enough.
        QTest::newRow("Oracle end of file") << "3113" << "" << "ORA-03113: end-of-file on communication channel" << lost;
        QTest::newRow("Oracle not connected") << "3114" << "" << "ORA-03114: not connected to ORACLE" << lost;
        QTest::newRow("Oracle lost contact") << "3135" << "" << "ORA-03135: connection lost contact" << lost;
        QTest::newRow("Oracle no listener") << "12541" << "" << "ORA-12541: TNS:no listener" << lost;
        // HY000 is the general error state and says nothing about the connection, so the state
        // alone cannot settle this row.
        QTest::newRow("MariaDB gone away") << "2006" << "HY000" << "Server has gone away" << lost;
        QTest::newRow("MariaDB lost during query") << "2013" << "HY000" << "Lost connection to server" << lost;
        QTest::newRow("MariaDB cannot connect") << "2002" << "HY000" << "Can't connect to server" << lost;
        QTest::newRow("MariaDB connector write error") << "5014" << "S1000" << "Write error: Broken pipe (32)" << lost;
        // With neither code nor state, the text is all there is to go by. The next row goes
        // further: a failure that says nothing still counts as lost.
        QTest::newRow("no statement handle") << "" << "" << "Unable to allocate statement handle" << lost;
        QTest::newRow("nothing said at all") << "" << "" << "" << lost;
        QTest::newRow("syntax") << "102" << "42000" << "Incorrect syntax near 'x'" << other;
        QTest::newRow("missing table") << "942" << "42S02" << "ORA-00942: table or view does not exist" << other;
    }

    void classification()
    {
        QFETCH(QString, nativeCode);
        QFETCH(QString, sqlState);
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(int(SyncErrors::Classify(nativeCode, sqlState, text)), expected);
    }

    void connectionText()
    {
        QString strText, strBad;
        // The semicolon in the server name must stay inside the braces, where it is part of the
        // value and not a separator. Empty port and version add no PORT or TDS_Version part for
        // this driver.
        QVERIFY(SyncConnectString::Odbc("SQL Server Native", "db.example;x=1", "Access", "", "", &strText, &strBad));
        QCOMPARE(strText, QString("DRIVER={SQL Server Native};SERVER={db.example;x=1};DATABASE={Access}"));
        QVERIFY(SyncConnectString::Odbc("FreeTDS", "10.0.0.5", "Access", "1433", "7.2", &strText, &strBad));
        QCOMPARE(strText, QString("DRIVER={FreeTDS};SERVER={10.0.0.5};DATABASE={Access};PORT={1433};TDS_Version={7.2}"));
        // FreeTDS left to guess its protocol forgets the login time-out.
        QVERIFY(SyncConnectString::Odbc("FreeTDS", "10.0.0.5", "Access", "", "", &strText, &strBad));
        QCOMPARE(strText, QString("DRIVER={FreeTDS};SERVER={10.0.0.5};DATABASE={Access};TDS_Version={7.4}"));

        // A "}" would end the value early and let the rest speak as settings.
        QVERIFY(!SyncConnectString::Odbc("FreeTDS", "10.0.0.5", "Acc}ess;UID=sa", "", "", &strText, &strBad));
        // The refusal names the setting at fault by its key, not by its value.
        QCOMPARE(strBad, QString("SyncDataBase/DbName"));
        QString strBraced;
        QVERIFY(SyncConnectString::Braced("pa;ss=word", &strBraced));
        QCOMPARE(strBraced, QString("{pa;ss=word}"));
        QVERIFY(!SyncConnectString::Braced("pa}ss", &strBraced));
    }

private:
    // The dialect gets the driver pointer owned by m_driverDb, so call this only after
    // initTestCase() has set it.
    SyncDialect Dialect(Server server) const
    {
        return SyncDialect(server == Server::Oracle ? SyncDialect::Flavour::Oracle : SyncDialect::Flavour::SqlServer,
                           server == Server::SqlServerOnMariaDb, m_driverDb.driver());
    }

    // Never opened; it is held for its driver, which does the escaping for the dialects built
    // above.
    QSqlDatabase m_driverDb;
};

QTEST_GUILESS_MAIN(TestSyncStatements)
#include "tst_sync_statements.moc"
