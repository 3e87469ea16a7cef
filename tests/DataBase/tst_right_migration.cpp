// The one-row-per-door right table of older releases converted on a client's
// first run, against the real server; and record numbers wider than 32 bits.

#include "RightsFixture.h"

#include <QtTest>

namespace {
const char* const kLegacyTable =
    "CREATE TABLE acm_access_right (ID int NOT NULL AUTO_INCREMENT PRIMARY KEY, OWNER_CODE varchar(50), "
    "DEVICE_CODE int, DOOR_CODE int, TIME_TEMPLATE_ID varchar(10), Oper_Type varchar(2), RecNumber varchar(20))";
} // namespace

class TestRightMigration : public QObject
{
    Q_OBJECT

private slots:
    void legacyRightsConvertedOnFirstRun()
    {
        RightsFixture fx("rmig_first");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);  // a database of this release: nothing to convert
        QVERIFY(fx.DeviceRights().isEmpty());

        // The database of an older release: persons without summary rows, doors
        // without area names, rights one row per door.
        FIXTURE_OK(fx.AddController(7, 4));
        FIXTURE_OK(fx.AddController(9, 2));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_DEV_DOOR SET AREANAME = 'Kept' WHERE DEVICE_CODE = 9 AND DOOR_CODE = 1"));
        for (const char* strOwner : {"P", "Q", "R"})
            FIXTURE_OK(fx.AddPerson(strOwner));
        FIXTURE_OK(fx.AdminExec("DELETE FROM ACM_OWNER_EXIT"));
        FIXTURE_OK(fx.AdminExec(kLegacyTable));
        FIXTURE_OK(fx.AdminExec("INSERT INTO acm_access_right (OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, "
                                "Oper_Type, RecNumber) VALUES "
                                "('P', 7, 2, '10', '0', '300'), ('P', 7, 0, '1', '2', '301'), "
                                "('P', 9, 1, '255', '0', '302'), "
                                "('Q', 7, 3, '4', '1', '303'), ('Q', 7, 1, '4', '3', '304'), "
                                "('Q', 9, 7, '4', '0', '305'), "
                                "('R', 9, 0, '0', '0', '5000000000')"));
        fx.SetConfigValue("Config.ini", "DataBase/FirstRun", "0");

        pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        // Doors 0 and 2 with time groups 1 and 10 become mask 10 and 01FF0aFF;
        // added and deleted rows, and a door the older table could not hold, stay out.
        QCOMPARE(fx.DeviceRights(), QStringList({"P|7|10|01FF0aFF|0|300", "P|9|4|FFffFFFF|0|302",
                                                 "R|9|8|00FFFFFF|0|5000000000"}));
        QCOMPARE(fx.Rows("SELECT OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT ORDER BY "
                         "OWNER_CODE"),
                 QStringList({"P|0||01FF0aFF:7:10,FFffFFFF:9:4", "Q|0||", "R|0||00FFFFFF:9:8"}));
        QCOMPARE(fx.AdminColumn("SELECT DISTINCT AREANAME FROM ACM_DEV_DOOR ORDER BY AREANAME"),
                 QStringList({"Kept", "Site\\Hall 7", "Site\\Hall 9"}));

        // Once rights exist the conversion never runs again.
        FIXTURE_OK(fx.AdminExec("INSERT INTO acm_access_right (OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, "
                                "Oper_Type, RecNumber) VALUES ('Q', 7, 0, '1', '0', '1')"));
        QCOMPARE(pDb->MigrateLegacyRights(), 1);
        QCOMPARE(fx.DeviceRights().size(), 3);
    }

    void aFailedConversionStoresNothingAndRunsAgain()
    {
        RightsFixture fx("rmig_fail");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddPerson("BAD"));
        FIXTURE_OK(fx.AdminExec(kLegacyTable));
        FIXTURE_OK(fx.AdminExec("INSERT INTO acm_access_right (OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, "
                                "Oper_Type, RecNumber) VALUES ('BAD', 7, 0, '1', '0', '1'), ('P', 7, 0, '1', '0', '2')"));
        FIXTURE_OK(fx.AdminExec("CREATE TRIGGER refuse_bad BEFORE INSERT ON ACM_ACCESS_DEVICE_RIGHT FOR EACH ROW "
                                "BEGIN IF NEW.OWNER_CODE = 'BAD' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                "'refused by the test'; END IF; END"));
        QCOMPARE(pDb->MigrateLegacyRights(), 0);
        QVERIFY2(pDb->GetLastError().contains("refused by the test"), qPrintable(pDb->GetLastError()));
        // P's row was not kept either, so the next call converts everything.
        QVERIFY(fx.DeviceRights().isEmpty());

        FIXTURE_OK(fx.AdminExec("DROP TRIGGER refuse_bad"));
        QCOMPARE(pDb->MigrateLegacyRights(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"BAD|7|8|01FFFFFF|0|1", "P|7|8|01FFFFFF|0|2"}));
    }

    void recordNumbersWiderThan32Bits()
    {
        RightsFixture fx("rmig_wide");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        // A commit takes rights only for controllers that exist.
        FIXTURE_OK(fx.AddController(3, 4));
        FIXTURE_OK(fx.AddPerson("P"));
        // A database whose record numbers are still 32-bit columns is widened at the start.
        const QString D = "`" + pDb->GetDeviceRightChangeTable() + "`";
        FIXTURE_OK(fx.AdminExec("ALTER TABLE ACM_ACCESS_DEVICE_RIGHT MODIFY COLUMN RecNumber int NULL DEFAULT -1"));
        FIXTURE_OK(fx.AdminExec("ALTER TABLE " + D + " MODIFY COLUMN RecNumber int NULL DEFAULT -1"));
        pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        for (const QString& strTable : {QString("acm_access_device_right"), QString("acm_access_role_right"),
                                        pDb->GetDeviceRightChangeTable().toLower(),
                                        pDb->GetRoleRightChangeTable().toLower()})
            QCOMPARE(fx.AdminValue("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                   "AND COLUMN_NAME = 'RecNumber' AND TABLE_NAME = '" + strTable + "'"),
                     QString("bigint(20)"));

        // "FFFFFFFFFF" read as a hexadecimal number, through the whole path.
        const qint64 nRecNumber = Q_INT64_C(0xFFFFFFFFFF);
        ACCESSRIGHT right;
        right.OWNER_CODE = "P";
        right.DEVICE_CODE = 3;
        right.DOOR_CODE = 8;
        right.TIME_TEMPLATE_ID = "01FFFFFF";
        right.Oper_Type = 1;
        right.RecNumber = nRecNumber;
        QVERIFY(pDb->SaveRightChange(right, 0));
        // Sent by a download (which records the base of each row), then confirmed.
        FIXTURE_OK(fx.Download(pDb, {"3/P"}, QString::number(nRecNumber)));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|3|8|01FFFFFF|0|" + QString::number(nRecNumber)}));
        QCOMPARE(pDb->GetStaffRight(&right, 0, false), 1);
        QCOMPARE(right.RecNumber, nRecNumber);
    }
};

QTEST_GUILESS_MAIN(TestRightMigration)
#include "tst_right_migration.moc"
