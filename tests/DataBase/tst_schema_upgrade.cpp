// The upgrade at every start: an older database is brought up to date, the tree
// ids are repaired, seeds are never added twice, a failing required step stops
// the upgrade, and the stored function and unique keys do what the other
// subsystems rely on.

#include "DbTestFixture.h"

#include <QtTest>

// Starts the client against databases in various states and checks what its start has made of
// them. Each test has a fixture with a database name of its own, so the tests do not depend on
// each other's order. The usual path is a first Start that builds today's schema, statements
// through AdminExec that age or fill the database, and a second Start whose result is read back
// through the fixture. An empty GetLastError after a Start stands for a complete upgrade. Where a
// whole schema is compared, the reference is taken from a fresh database at run time, so a new
// column needs no change there.
class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private slots:
    // Takes the columns of a fresh database as the reference, strips that database down, starts
    // again and expects the same columns back. A column added to the client's schema is compared
    // by itself, but its upgrade step is only tested once the list below drops it.
    void olderSchemaIsBroughtUpToDate()
    {
        DbTestFixture fx("older");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QVERIFY(pDb->GetLastError().isEmpty());
        const QStringList current = fx.SchemaColumns();
        // The name of this table comes from the client itself, so the statement that drops it has
        // to be put together at run time.
        const QString strDeviceChange = pDb->GetDeviceRightChangeTable();

        // What a database of an older version lacks.
        const QStringList older = {
            "ALTER TABLE acm_record DROP COLUMN SWIPE_CODE",
            "ALTER TABLE acm_owner DROP COLUMN SUPERPASSWORD",
            "ALTER TABLE acm_owner MODIFY COLUMN CARD_TYPE varchar(2)",
            "ALTER TABLE acm_dev_door DROP COLUMN ROLE_IDS, DROP COLUMN AREANAME, DROP COLUMN READERS_ATTENDANCE, "
            "DROP COLUMN REPEAT_ENTER",
            "ALTER TABLE acm_holiday DROP COLUMN HOLIDAY_TYPE",
            "ALTER TABLE acm_time_group DROP COLUMN Update_TIME",
            "ALTER TABLE acm_sys_checkcard_info DROP COLUMN PSAMCARD_SLOT, MODIFY COLUMN CHECKCARD_PASSWORD varchar(16)",
            "ALTER TABLE acm_attendance_person_record DROP COLUMN Check_DAY",
            "DROP TABLE acm_owner_exit, acm_access_role, acm_access_device_right, acm_lmtq_changerecord, `"
                + strDeviceChange + "`",
            "DROP FUNCTION fSyncRoleInfoToDoor",
            "DROP TRIGGER tOwnerCardsInsert",
            "DROP TRIGGER tOwnerCardsUpdate",
            "DROP TRIGGER tOwnerCardsDelete",
            "DROP PROCEDURE pStoreOwnerCards",
            "DROP FUNCTION fCardKeys",
            "DROP FUNCTION fCardKey",
            "DROP TABLE acm_owner_card, acm_card_removal",
            "DROP TRIGGER tOwnerVersionInsert", "DROP TRIGGER tOwnerVersionUpdate",
            "DROP TRIGGER tControllerVersionInsert", "DROP TRIGGER tControllerVersionUpdate",
            "DROP TRIGGER tComboGroupVersionInsert", "DROP TRIGGER tComboGroupVersionUpdate",
            "DROP TRIGGER tDoorVersionInsert", "DROP TRIGGER tDoorVersionUpdate", "DROP TRIGGER tDoorVersionDelete",
            "DROP TRIGGER tComboMemberVersionInsert", "DROP TRIGGER tComboMemberVersionUpdate",
            "DROP TRIGGER tComboMemberVersionDelete",
            "ALTER TABLE acm_owner DROP COLUMN ROW_VERSION",
            "ALTER TABLE acm_dev_control DROP COLUMN ROW_VERSION",
            "ALTER TABLE acm_combocard_group DROP COLUMN ROW_VERSION",
            "DROP SEQUENCE sRowVersion",
            "DELETE FROM acm_sys_checkcard_info"};
        // The statements run in the order listed: the version triggers go before the ROW_VERSION
        // columns and the sequence, so no trigger is left working on something that is gone.
        // AdminExec gives an empty text on success, and comparing it each time keeps a failed DROP
        // from passing as a successful upgrade later.
        for (const QString& strSql : older)
            QCOMPARE(fx.AdminExec(strSql), QString());

        pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.SchemaColumns(), current);
        // All four were dropped above: fSyncRoleInfoToDoor, pStoreOwnerCards, fCardKeys and
        // fCardKey. A new routine in the schema needs this number raised and a DROP in the list.
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()"),
                 QString("4"));
        // The same sum for triggers: three for the owner's cards, then two each for the versions
        // of owner, controller and group, and three each for door and group member, 3 + 6 + 6 =
        // 15.
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()"),
                 QString("15"));
        // STATISTICS has one row for each column of an index, so 2 counts the indexed columns, not
        // indexes.
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                               "AND INDEX_NAME = 'ACM_ACCESS_DEVICE_RIGHT_INDEX_CODE'"),
                 QString("2"));
        // The seed row of an existing table is not added again.
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM acm_sys_checkcard_info"), QString("0"));
    }

    // A database whose right table has no index on the controller gets one,
    // rights kept; the step runs again at every start without harm.
    void aControllersRightsAreFoundByIndex()
    {
        DbTestFixture fx("devright_index");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QVERIFY(pDb->GetLastError().isEmpty());
        // GROUP_CONCAT over no rows gives NULL, which arrives as an empty text. One query
        // therefore tells whether the index exists and which columns it covers.
        const QString strIndex = "SELECT GROUP_CONCAT(COLUMN_NAME) FROM information_schema.STATISTICS WHERE "
                                 "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'acm_access_device_right' "
                                 "AND INDEX_NAME = 'ACM_ACCESS_DEVICE_RIGHT_INDEX_DEVICE'";
        QCOMPARE(fx.AdminValue(strIndex), QString("DEVICE_CODE"));
        QCOMPARE(fx.AdminExec("ALTER TABLE acm_access_device_right DROP INDEX ACM_ACCESS_DEVICE_RIGHT_INDEX_DEVICE"),
                 QString());
        // A right stored while the index is missing; it must still be there, once, after the
        // restarts.
        QCOMPARE(fx.AdminExec("INSERT INTO acm_access_device_right (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                              "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('P1', 1, 7, '01FFFFFF', 0, 5)"),
                 QString());
        // Makes sure the index is really gone, or the loop below would pass without the upgrade
        // doing anything.
        QCOMPARE(fx.AdminValue(strIndex), QString());

        // The first pass has to add the index, the second has to find it and leave it. Adding it
        // blindly again would fail on the duplicate key name and show in GetLastError.
        for (int nStart = 0; nStart < 2; ++nStart) {
            pDb = fx.Start();
            QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
            QCOMPARE(fx.AdminValue(strIndex), QString("DEVICE_CODE"));
        }
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM acm_access_device_right WHERE DEVICE_CODE = 7"), QString("1"));
    }

    // A node's FATHER_... column holds the whole path of ids from the root, and the upgrade
    // derives the other ids from it: the last part becomes the node's own id, and the full path
    // goes into DEPT_NAME or AREAR_TID.
    void treeIdsFollowTheIdPaths()
    {
        DbTestFixture fx("trees");
        REQUIRE_TEST_DB(fx.server);
        fx.Start();
        const QString strRoot = "20240101000000001", strChild = "20240101000000002";
        // Four backslashes here are two in the SQL text, which the server's string literal reads
        // as one. The stored path is thus root\child, and the expected values below, which pass
        // through no SQL, are written with only two.
        const QString strPath = strRoot + "\\\\" + strChild;
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_DEPT (DEPT_ID, DEPT_NAME, FATHER_DEPT_ID, FULL_NAME) VALUES "
                              "('old', 'Sales', '" + strPath + "', 'Company\\\\Sales')"),
                 QString());
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_AREAR (AREAR_ID, AREAR_TID, FATHER_AREAR_ID, FULL_NAME) VALUES "
                              "('old', 'tid-7', '" + strPath + "', 'Site\\\\Hall')"),
                 QString());
        // Controller 1 refers to the area by its old AREAR_TID; controller 2 names an area that
        // does not exist.
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, AREAR_ID) VALUES (1, 'tid-7'), (2, 'other')"),
                 QString());

        QVERIFY(fx.Start()->GetLastError().isEmpty());
        // The id 'old' gives way to the last part of the path, and the name 'Sales' to the path
        // itself.
        QCOMPARE(fx.AdminValue("SELECT CONCAT(DEPT_ID, '|', DEPT_NAME) FROM ACM_DEPT"),
                 strChild + "|" + strRoot + "\\" + strChild);
        QCOMPARE(fx.AdminValue("SELECT CONCAT(AREAR_ID, '|', AREAR_TID) FROM ACM_AREAR"),
                 strChild + "|" + strRoot + "\\" + strChild);
        // Controller 1 follows its area to the new id, while 'other' matches no area and stays.
        // Only the old AREAR_TID links 'tid-7' to the area, so the upgrade has to use it before
        // the path takes its place.
        QCOMPARE(fx.AdminColumn("SELECT AREAR_ID FROM ACM_DEV_CONTROL ORDER BY DEVICE_CODE"),
                 QStringList({strChild, "other"}));
    }

    // Cards an older version stored in lower case are upper case after the
    // upgrade; text that is no hexadecimal card stays as it was.
    void cardNumbersAreStoredInUpperCase()
    {
        DbTestFixture fx("cardcase");
        REQUIRE_TEST_DB(fx.server);
        fx.Start();
        // One case each: a single card, a list joined by a comma, a card already in upper case
        // with leading zeros to keep, a text that is no card, and no card at all. 'card-x' starts
        // with hexadecimal letters, so looking at the beginning alone is not enough.
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_owner (OWNER_CODE, CARD_NUMBER) VALUES ('P1', 'a1b2c3d4'), "
                              "('P2', '1111aaaa,2222bbbb'), ('P3', '00C0FFEE'), ('P4', 'card-x'), ('P5', '')"),
                 QString());
        QVERIFY(fx.Start()->GetLastError().isEmpty());
        // The values are compared in C++, where case counts; a comparison inside the server could
        // take 'a1b2c3d4' and 'A1B2C3D4' as equal and hide a missing conversion.
        QCOMPARE(fx.AdminColumn("SELECT CARD_NUMBER FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"A1B2C3D4", "1111AAAA,2222BBBB", "00C0FFEE", "card-x", ""}));
    }

    // Lets the upgrade run under an account that lacks one privilege, checks the error and what is
    // missing afterwards, and then repeats the start with the normal account to show that a
    // stopped upgrade can be continued.
    void failingRequiredStepStopsTheUpgrade()
    {
        DbTestFixture fx("required");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        // In lower case because QStringList::contains, used below on the names from
        // information_schema, tells upper and lower case apart.
        const QString strDeviceChange = pDb->GetDeviceRightChangeTable().toLower();
        QCOMPARE(fx.AdminExec("DROP TABLE `" + strDeviceChange + "`, acm_access_role, acm_lmtq_changerecord"),
                 QString());
        // An account that may change the tables but not create any.
        const QString strUser = QString("orvo_t_req_%1").arg(QCoreApplication::applicationPid());
        // CREATE is missing from the list, so making the dropped tables is what fails. Accounts
        // belong to the server and not to the test database, hence the process id in the name: two
        // runs at the same time do not get in each other's way.
        QCOMPARE(fx.CreateRestrictedUser(strUser, "pw", "SELECT, INSERT, UPDATE, DELETE, ALTER, INDEX"), QString());
        fx.WriteConfig(fx.dbName(), strUser, "pw");
        fx.SetConfigValue("Config.ini", "DataBase/FirstRun", "1");

        pDb = fx.Start();
        const QString strError = pDb->GetLastError();
        // The account is dropped before the first check on the error. A failing QVERIFY returns
        // from the function at once and would leave the account on the server.
        fx.AdminExec(QString("DROP USER '%1'@'127.0.0.1'").arg(strUser));
        // The text has to carry the server's own reason along with the closing tab and semicolon,
        // so that the operator can see which privilege is missing.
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

    // Fills doors with outdated role lists, calls the function and expects ROLE_IDS to hold what
    // ACM_ACCESS_ROLE_DOOR says, whatever was there before.
    void roleIdsAreRebuiltByTheStoredFunction()
    {
        DbTestFixture fx("roleids");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        // Three situations: an old list to be replaced, an old list to be emptied because the door
        // has no role, and an empty list to be filled.
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, ROLE_IDS) VALUES "
                              "(1, 0, 'stale'), (1, 1, 'stale'), (2, 0, '')"),
                 QString());
        // The columns start with the door here, the other way round from the insert above: (0, 1,
        // 3, 0) is role 3 on door 0 of controller 1. The three rows differ in Oper_Type, 0, 3 and
        // 1, and all of them count for the list.
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) VALUES "
                              "(0, 1, 3, 0), (0, 1, 5, 3), (0, 2, 4, 1)"),
                 QString());
        // The rebuilding happens as a side effect of this SELECT; the value only reports the
        // outcome, so the door rows are read separately below.
        QCOMPARE(pDb->QueryFirstValue(" select fSyncRoleInfoToDoor();   ", 0), QString("1"));
        QStringList ids = fx.AdminColumn("SELECT ROLE_IDS FROM ACM_DEV_DOOR ORDER BY DEVICE_CODE, DOOR_CODE");
        QCOMPARE(ids.size(), 3);
        // The order in which the function joins the ids is not part of what is tested: "3,5" and
        // "5,3" both pass once split and sorted.
        QStringList first = ids.at(0).split(',');
        first.sort();
        QCOMPARE(first, QStringList({"3", "5"}));
        // Door 1 of controller 1 has no role, so 'stale' must be cleared. A rebuild that only
        // visited doors with roles would leave it behind.
        QCOMPARE(ids.at(1), QString());
        QCOMPARE(ids.at(2), QString("4"));
    }

    void uniqueKeysRefuseDuplicates()
    {
        DbTestFixture fx("unique");
        REQUIRE_TEST_DB(fx.server);
        fx.Start();
        // The same statement is run twice with all values equal, so the test shows that a repeated
        // swipe is refused without saying which of the columns form the key.
        const QString strSwipe = "INSERT INTO ACM_ATTENDANCE_RECORD (DEVICE_CODE, DOOR_SEQ, READER_SEQ, DOOR_NAME, "
                                 "READER_NAME, CARD_NUMBER, SWIPE_TIME) VALUES ('1', 0, '1', 'd', 'r', '123', "
                                 "'2024-05-01 08:00:00')";
        QCOMPARE(fx.AdminExec(strSwipe), QString());
        QVERIFY(fx.AdminExec(strSwipe).contains("Duplicate entry"));
        // The refused insert has left the first row alone and added none.
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_ATTENDANCE_RECORD"), QString("1"));

        QCOMPARE(fx.AdminExec("INSERT INTO ACM_owner (OWNER_CODE) VALUES ('P1')"), QString());
        QVERIFY(fx.AdminExec("INSERT INTO ACM_owner (OWNER_CODE) VALUES ('P1')").contains("Duplicate entry"));
    }

    // Builds today's schema once as a reference, replaces the database with one made by a stored
    // script, and lets the client convert it. Both the structure and rows put in beforehand are
    // checked, and a further start must change nothing.
    void databaseOfThePreviousVersionIsConverted()
    {
        DbTestFixture fx("previous");
        REQUIRE_TEST_DB(fx.server);
        // What today's client makes of a new installation.
        QVERIFY(fx.Start()->GetLastError().isEmpty());
        const QStringList fresh = Schema(fx);
        // The client lets go of the database before it is dropped, as the script is going to fill
        // a new one under the same name.
        CDataBase::ReleaseInstance();
        fx.DropDatabase(fx.dbName());

        // A database the previous version made and used, in 3-byte utf8.
        QFile script(QStringLiteral(ORVO_TEST_DATA) + "/schema_before_utf8mb4.sql");
        QVERIFY(script.open(QIODevice::ReadOnly));
        // The character set given here is the default for tables that name none, so the old
        // database really starts out in the 3-byte form.
        QCOMPARE(fx.AdminExec("CREATE DATABASE `" + fx.dbName().toLower() + "` CHARACTER SET utf8mb3"), QString());
        QCOMPARE(fx.AdminExec(QString::fromUtf8(script.readAll())), QString());
        // Makes sure that the script has built all its tables before the conversion is judged; a
        // changed script needs a new number here.
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"),
                 QString("27"));
        // The backticks belong to the string because it is pasted into statements; queries that
        // compare TABLE_NAME spell the bare name instead.
        const QString strOtherClient = "`167772161_device_right_change`";
        // These rows must survive the conversion. The name mixes characters of one, two and three
        // bytes, the most the old character set can hold, so text encoded twice or cut would show.
        // The two codes 'p1' and 'P1' would collide if the key lost its case-sensitive comparison
        // on the way.
        for (const QString& strSql : {
                 QString("INSERT INTO ACM_SYS_USER (USER_ID, USER_PWD) VALUES ('admin', '')"),
                 QString::fromUtf8("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER) VALUES "
                                   "('P1', 'Zo\xc3\xab \xc3\x9cnal \xe9\x97\xa8', '123')"),
                 QString("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, DOOR_RIGHT_DOOR) VALUES ('P1', '01FFFFFF:3:8')"),
                 // Case-sensitive keys: two persons whose codes differ only in case.
                 "INSERT INTO " + strOtherClient + " (OWNER_CODE, DOOR_CODE, DEVICE_CODE) VALUES ('p1', 8, 3), ('P1', 8, 3)"})
            QCOMPARE(fx.AdminExec(strSql), QString());
        fx.SetConfigValue("Config.ini", "DataBase/FirstRun", "1");

        CDataBase* pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        // Every table, column, comparison, default and index as in a new database.
        QCOMPARE(Schema(fx), fresh);
        // The default of the database matters besides the tables: a table created later without a
        // character set of its own takes it over.
        QCOMPARE(fx.AdminValue("SELECT DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA "
                               "WHERE SCHEMA_NAME = DATABASE()"),
                 QString("utf8mb4"));
        // Number and date columns have NULL as their character set, and a comparison with NULL is
        // never true, so only text columns left behind are counted.
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                               "AND CHARACTER_SET_NAME <> 'utf8mb4'"),
                 QString("0"));
        // The binary comparison has to outlast the change of character set. Under one that ignores
        // case, 'p1' and 'P1' would be duplicates for the key.
        QCOMPARE(fx.AdminColumn("SELECT CONCAT(COLUMN_NAME, ' ', COLLATION_NAME) FROM information_schema.COLUMNS "
                                "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '167772161_device_right_change' "
                                "AND COLLATION_NAME IS NOT NULL"),
                 QStringList({"OWNER_CODE utf8mb4_bin", "TIME_TEMPLATE_ID utf8mb4_bin", "BASE_RIGHT utf8mb4_bin"}));
        // Another client's change table has the hidden columns this client's
        // commit and card changes read and mark there.
        QCOMPARE(fx.AdminColumn("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                "AND TABLE_NAME = '167772161_device_right_change' AND COLUMN_NAME IN ('BASE_RIGHT', "
                                "'FULL_WRITES_BASE', 'SEND_STAMP') ORDER BY COLUMN_NAME"),
                 QStringList({"BASE_RIGHT", "FULL_WRITES_BASE", "SEND_STAMP"}));
        // The rows came along unchanged.
        QCOMPARE(fx.AdminValue("SELECT OWNER_Name FROM ACM_owner"), QString::fromUtf8("Zo\xc3\xab \xc3\x9cnal \xe9\x97\xa8"));
        // Both rows are still there, and the order is that of a binary comparison: 'P' is 0x50 and
        // comes before 'p', 0x70.
        QCOMPARE(fx.AdminColumn("SELECT OWNER_CODE FROM " + strOtherClient + " ORDER BY OWNER_CODE"),
                 QStringList({"P1", "p1"}));

        // Four-byte characters are now stored as they are.
        const QString strName = QString::fromUtf8("\xf0\x9f\x98\x80 \xf0\xa0\x80\x80");
        STAFF staff;
        staff.OWNER_CODE = "P2";
        staff.OWNER_Name = strName;
        // Stored through the client but read back through the fixture, so a client connection that
        // mangles text the same way in both directions would not go unnoticed.
        QVERIFY2(pDb->AddStaff(staff), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.AdminValue("SELECT OWNER_Name FROM ACM_owner WHERE OWNER_CODE = 'P2'"), strName);

        // A second start finds nothing left to do.
        QVERIFY(fx.Start()->GetLastError().isEmpty());
        // Compared once more, because a step that runs again at each start could alter the schema
        // without reporting an error.
        QCOMPARE(Schema(fx), fresh);
    }

    // A column that holds a copy of another column's value is at least as wide.
    void copiesAreAsWideAsTheirSources()
    {
        DbTestFixture fx("widths");
        REQUIRE_TEST_DB(fx.server);
        QVERIFY(fx.Start()->GetLastError().isEmpty());
        // Takes "table.column" and gives the width in characters, not bytes, so the character set
        // does not affect the comparison. A column that does not exist gives an empty text and
        // with it 0.
        auto width = [&fx](const QString& strColumn) {
            const QStringList parts = strColumn.split('.');
            return fx.AdminValue("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE "
                                 "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" + parts[0] + "' AND COLUMN_NAME = '"
                                 + parts[1] + "'")
                .toInt();
        };
        // Each pair names the copy first and its source second. In a strict session a copy too
        // narrow for its source makes the store fail, so a pair belongs here whenever the client
        // starts to copy another column.
        const QList<QPair<QString, QString>> copies = {
            {"acm_attendance_record.CARD_NUMBER", "acm_owner.CARD_NUMBER"},
            {"acm_attendance_record.SWIPE_NAME", "acm_owner.OWNER_Name"},
            {"acm_attendance_record.OWNER_DEP", "acm_owner.DEPT_FULL_NAME"},
            {"acm_attendance_record.DOOR_NAME", "acm_dev_door.DOOR_NAME"},
            {"acm_attendance_record.READER_NAME", "acm_dev_door.IN_READER_NAME"},
            {"acm_attendance_record.OWNER_AREA", "acm_dev_door.AREANAME"},
            {"acm_attendance_person_record.CARD_NUMBER", "acm_owner.CARD_NUMBER"},
            {"acm_attendance_person_record.PERSON_NAME", "acm_owner.OWNER_Name"},
            {"acm_attendance_person_record.OWNER_DEP", "acm_owner.DEPT_FULL_NAME"},
            {"acm_record.OWNER_NAME", "acm_owner.DEPT_FULL_NAME"},
            {"acm_record.MEMO", "acm_dev_door.AREANAME"},
            {"acm_alarmlog.ALARM_PICTURE", "acm_dev_door.AREANAME"},
            {"acm_alarmlog.HANDLE_USER", "acm_owner.DEPT_FULL_NAME"},
            // A person's DEPT_ID holds its department's full name, a door's
            // AREANAME its area's full name.
            {"acm_owner.DEPT_ID", "acm_owner.DEPT_FULL_NAME"},
            {"acm_dev_door.AREANAME", "acm_dev_control.FULL_AREA_NAME"},
        };
        for (const auto& copy : copies) {
            const int nSource = width(copy.second);
            // A misspelt source would have width 0, and any copy would be wide enough for that. A
            // misspelt copy needs no check of its own, since 0 fails the comparison that follows.
            QVERIFY2(nSource > 0, qPrintable(copy.second));
            QVERIFY2(width(copy.first) >= nSource, qPrintable(copy.first + " narrower than " + copy.second));
        }
        // A controller's door names, four of them joined by ";".
        QVERIFY(width("acm_dev_control.CONTROL_DOORS") >= 4 * width("acm_dev_door.DOOR_NAME") + 3);
    }

    // Asks the client's own session for its settings and then shows their effect with two inserts
    // that must fail.
    void newDatabaseHoldsFourByteTextInAStrictSession()
    {
        DbTestFixture fx("strict");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                               "AND CHARACTER_SET_NAME <> 'utf8mb4'"),
                 QString("0"));

        // Session variables belong to one connection, so they have to be read on the client's; the
        // fixture's AdminValue could report other settings.
        QSqlQuery query(pDb->ThreadConnection());
        QVERIFY(pDb->ExecSql(&query, "SELECT @@SESSION.sql_mode, @@SESSION.character_set_connection"));
        QVERIFY(query.next());
        // sql_mode is a list joined by commas. Splitting it looks for the whole name of the mode
        // and not for a piece of another one.
        QVERIFY(query.value(0).toString().split(',').contains("STRICT_TRANS_TABLES"));
        QCOMPARE(query.value(1).toString(), QString("utf8mb4"));
        // What does not fit is refused, not cut or replaced.
        QVERIFY(!pDb->ExecSql(&query, "INSERT INTO ACM_owner (OWNER_CODE, OWNER_BIRTHDAY) VALUES ('P1', '')"));
        // Without strict mode the server would store a zero date for the empty text and only give
        // a warning, so callers have to pass NULL when there is no date.
        QVERIFY(query.lastError().text().contains("Incorrect date value"));
        // A code of 51 characters, too long for OWNER_CODE; without strict mode it would be cut,
        // and two long codes could end up as the same key.
        QVERIFY(!pDb->ExecSql(&query, "INSERT INTO ACM_owner (OWNER_CODE) VALUES ('" + QString(51, 'x') + "')"));
        QVERIFY(query.lastError().text().contains("Data too long"));
        // Neither insert left a row behind, not even one with a default in place of the refused
        // value.
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_owner"), QString("0"));
    }

private:
    // Every column (type, comparison, null, default, comment) and every index of
    // the test database, leaving out the change tables of the other client.
    static QStringList Schema(DbTestFixture& fx)
    {
        // Joins three sorted lists: columns, indexes and table collations. Columns are sorted by
        // their position, so a column added by an upgrade must also stand where a new database has
        // it. CONCAT_WS leaves out NULL values, so IFNULL puts '-' there to keep a missing
        // collation or default visible. The backslash before the underscore makes LIKE take it
        // literally, not as any character. The other client's tables are left out because a new
        // database has none, and comparing them would fail.
        return fx.AdminColumn(
                   "SELECT CONCAT_WS(' ', TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IFNULL(COLLATION_NAME, '-'), IS_NULLABLE, "
                   "IFNULL(COLUMN_DEFAULT, '-'), EXTRA, COLUMN_COMMENT) FROM information_schema.COLUMNS "
                   "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME NOT LIKE '167772161\\_%' "
                   "ORDER BY TABLE_NAME, ORDINAL_POSITION")
               + fx.AdminColumn("SELECT CONCAT_WS(' ', TABLE_NAME, INDEX_NAME, NON_UNIQUE, "
                                "GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX)) FROM information_schema.STATISTICS "
                                "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME NOT LIKE '167772161\\_%' "
                                "GROUP BY TABLE_NAME, INDEX_NAME, NON_UNIQUE ORDER BY TABLE_NAME, INDEX_NAME")
               + fx.AdminColumn("SELECT CONCAT_WS(' ', TABLE_NAME, TABLE_COLLATION) FROM information_schema.TABLES "
                                "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME NOT LIKE '167772161\\_%' "
                                "ORDER BY TABLE_NAME");
    }
};

// The test needs an event loop but no window, and the fixtures use the QCoreApplication made here
// for the process id.
QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "tst_schema_upgrade.moc"
