// The upgrade at every start: an older database is brought up to date, the tree
// ids are repaired, seeds are never added twice, a failing required step stops
// the upgrade, and the stored function and unique keys do what the other
// subsystems rely on.

#include "DbTestFixture.h"

#include <QtTest>

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void olderSchemaIsBroughtUpToDate()
    {
        DbTestFixture fx("older");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QVERIFY(pDb->GetLastError().isEmpty());
        const QStringList current = fx.SchemaColumns();
        const QString strDeviceChange = pDb->GetDeviceRightChangeTable();

        // What a database of an older version lacks.
        const QStringList older = {
            "ALTER TABLE acm_record DROP COLUMN SWIPE_CODE",
            "ALTER TABLE acm_owner DROP COLUMN SUPERPASSWORD",
            "ALTER TABLE acm_owner MODIFY COLUMN CARD_TYPE varchar(2)",
            "ALTER TABLE acm_dev_door DROP COLUMN ROLE_IDS, DROP COLUMN AREANAME, DROP COLUMN READERS_ATTENDANCE",
            "ALTER TABLE acm_holiday DROP COLUMN HOLIDAY_TYPE",
            "ALTER TABLE acm_time_group DROP COLUMN Update_TIME",
            "ALTER TABLE acm_sys_checkcard_info DROP COLUMN PSAMCARD_SLOT, MODIFY COLUMN CHECKCARD_PASSWORD varchar(16)",
            "ALTER TABLE acm_attendance_person_record DROP COLUMN Check_DAY",
            "DROP TABLE acm_owner_exit, acm_access_role, acm_access_device_right, acm_lmtq_changerecord, `"
                + strDeviceChange + "`",
            "DROP FUNCTION fSyncRoleInfoToDoor",
            "DELETE FROM acm_sys_checkcard_info"};
        for (const QString& strSql : older)
            QCOMPARE(fx.AdminExec(strSql), QString());

        pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.SchemaColumns(), current);
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()"),
                 QString("1"));
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                               "AND INDEX_NAME = 'ACM_ACCESS_DEVICE_RIGHT_INDEX_CODE'"),
                 QString("2"));
        // The seed row of an existing table is not added again.
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM acm_sys_checkcard_info"), QString("0"));
    }

    void treeIdsFollowTheIdPaths()
    {
        DbTestFixture fx("trees");
        REQUIRE_TEST_DB(fx.server);
        fx.Start();
        const QString strRoot = "20240101000000001", strChild = "20240101000000002";
        const QString strPath = strRoot + "\\\\" + strChild;
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_DEPT (DEPT_ID, DEPT_NAME, FATHER_DEPT_ID, FULL_NAME) VALUES "
                              "('old', 'Sales', '" + strPath + "', 'Company\\\\Sales')"),
                 QString());
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_AREAR (AREAR_ID, AREAR_TID, FATHER_AREAR_ID, FULL_NAME) VALUES "
                              "('old', 'tid-7', '" + strPath + "', 'Site\\\\Hall')"),
                 QString());
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, AREAR_ID) VALUES (1, 'tid-7'), (2, 'other')"),
                 QString());

        QVERIFY(fx.Start()->GetLastError().isEmpty());
        QCOMPARE(fx.AdminValue("SELECT CONCAT(DEPT_ID, '|', DEPT_NAME) FROM ACM_DEPT"),
                 strChild + "|" + strRoot + "\\" + strChild);
        QCOMPARE(fx.AdminValue("SELECT CONCAT(AREAR_ID, '|', AREAR_TID) FROM ACM_AREAR"),
                 strChild + "|" + strRoot + "\\" + strChild);
        QCOMPARE(fx.AdminColumn("SELECT AREAR_ID FROM ACM_DEV_CONTROL ORDER BY DEVICE_CODE"),
                 QStringList({strChild, "other"}));
    }

    void failingRequiredStepStopsTheUpgrade()
    {
        DbTestFixture fx("required");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        const QString strDeviceChange = pDb->GetDeviceRightChangeTable().toLower();
        QCOMPARE(fx.AdminExec("DROP TABLE `" + strDeviceChange + "`, acm_access_role, acm_lmtq_changerecord"),
                 QString());
        // An account that may change the tables but not create any.
        const QString strUser = QString("orvo_t_req_%1").arg(QCoreApplication::applicationPid());
        QCOMPARE(fx.CreateRestrictedUser(strUser, "pw", "SELECT, INSERT, UPDATE, DELETE, ALTER, INDEX"), QString());
        fx.WriteConfig(fx.dbName(), strUser, "pw");
        fx.SetConfigValue("Config.ini", "DataBase/FirstRun", "1");

        pDb = fx.Start();
        const QString strError = pDb->GetLastError();
        fx.AdminExec(QString("DROP USER '%1'@'127.0.0.1'").arg(strUser));
        QVERIFY(strError.endsWith("\t;"));
        QVERIFY2(strError.contains("CREATE command denied", Qt::CaseInsensitive), qPrintable(strError));
        const QStringList tables = fx.AdminColumn(
            "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()");
        QVERIFY(!tables.contains(strDeviceChange));
        QVERIFY(!tables.contains("acm_access_role"));
        QVERIFY(!tables.contains("acm_lmtq_changerecord"));

        // The next start with the full account completes what was left.
        fx.WriteConfig(fx.dbName());
        pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QVERIFY(pDb->RowExists("SELECT * FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                               "AND TABLE_NAME = 'acm_lmtq_changerecord'"));
    }

    void roleIdsAreRebuiltByTheStoredFunction()
    {
        DbTestFixture fx("roleids");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, ROLE_IDS) VALUES "
                              "(1, 0, 'stale'), (1, 1, 'stale'), (2, 0, '')"),
                 QString());
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) VALUES "
                              "(0, 1, 3, 0), (0, 1, 5, 3), (0, 2, 4, 1)"),
                 QString());
        QCOMPARE(pDb->QueryFirstValue(" select fSyncRoleInfoToDoor();   ", 0), QString("1"));
        QStringList ids = fx.AdminColumn("SELECT ROLE_IDS FROM ACM_DEV_DOOR ORDER BY DEVICE_CODE, DOOR_CODE");
        QCOMPARE(ids.size(), 3);
        QStringList first = ids.at(0).split(',');
        first.sort();
        QCOMPARE(first, QStringList({"3", "5"}));
        QCOMPARE(ids.at(1), QString());
        QCOMPARE(ids.at(2), QString("4"));
    }

    void uniqueKeysRefuseDuplicates()
    {
        DbTestFixture fx("unique");
        REQUIRE_TEST_DB(fx.server);
        fx.Start();
        const QString strSwipe = "INSERT INTO ACM_ATTENDANCE_RECORD (DEVICE_CODE, DOOR_SEQ, READER_SEQ, DOOR_NAME, "
                                 "READER_NAME, CARD_NUMBER, SWIPE_TIME) VALUES ('1', 0, '1', 'd', 'r', '123', "
                                 "'2024-05-01 08:00:00')";
        QCOMPARE(fx.AdminExec(strSwipe), QString());
        QVERIFY(fx.AdminExec(strSwipe).contains("Duplicate entry"));
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_ATTENDANCE_RECORD"), QString("1"));

        QCOMPARE(fx.AdminExec("INSERT INTO ACM_owner (OWNER_CODE) VALUES ('P1')"), QString());
        QVERIFY(fx.AdminExec("INSERT INTO ACM_owner (OWNER_CODE) VALUES ('P1')").contains("Duplicate entry"));
    }

    void storedTextFormsAreAccepted()
    {
        // The client writes '' into date and number columns; the server's own
        // default mode (strict) refuses that, the client's session mode does not.
        DbTestFixture fx("modes");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        const QString strInsert = "INSERT INTO ACM_owner (OWNER_CODE, OWNER_BIRTHDAY, START_DATE, USE_NUMBER, "
                                  "ATTSTATUS) VALUES ('%1', '', '2024-01-01', '3', '')";
        QVERIFY(fx.AdminValue("SELECT @@GLOBAL.sql_mode").contains("STRICT_TRANS_TABLES"));
        QVERIFY(!fx.AdminExec(strInsert.arg("P1")).isEmpty());

        QSqlQuery query(pDb->ThreadConnection());
        QVERIFY2(pDb->ExecSql(&query, strInsert.arg("P2")), qPrintable(query.lastError().text()));
        QVERIFY(pDb->ExecSql(&query, "SELECT OWNER_BIRTHDAY, START_DATE FROM ACM_owner WHERE OWNER_CODE = 'P2'"));
        QVERIFY(query.next());
        QVERIFY(!query.value(0).toDate().isValid());
        QCOMPARE(query.value(1).toDate(), QDate(2024, 1, 1));
    }
};

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "tst_schema_upgrade.moc"
