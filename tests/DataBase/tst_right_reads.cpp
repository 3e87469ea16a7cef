// Reads for the controller writers and the editors, the deletion marks and the
// write-back marks, against the real server; value lists from outside are read
// as values, never as SQL.

#include "RightsFixture.h"
#include "TwoClients.h"

#include <QHostAddress>

#include <QtTest>

#include <memory>

class TestRightReads : public QObject
{
    Q_OBJECT

    std::unique_ptr<RightsFixture> m_pListsFx;

private slots:
    void cleanupTestCase() { m_pListsFx.reset(); }

    void listsFilterAndAreReadAsValues_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QString>("owners");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("rows");  // owner/device of each right, in order

        QTest::newRow("all") << "" << "" << "" << true << QStringList({"A/3", "B/3", "O'K/3", "A/12"});
        QTest::newRow("one person") << "A" << "" << "" << true << QStringList({"A/3", "A/12"});
        QTest::newRow("controller list") << "" << "12, 40" << "" << true << QStringList({"A/12"});
        QTest::newRow("person list as the manager builds it")
            << "" << "" << "'B' ,'O''K' " << true << QStringList({"B/3", "O'K/3"});
        QTest::newRow("bare person list") << "" << "3" << "A,B" << true << QStringList({"A/3", "B/3"});
        QTest::newRow("person list with SQL") << "" << "" << "'A') OR ('1'='1" << false << QStringList();
        QTest::newRow("controller list with SQL") << "" << "3) OR (1=1" << "" << false << QStringList();
        QTest::newRow("trailing comma") << "" << "3," << "" << false << QStringList();
        QTest::newRow("person code with SQL") << "A' OR '1'='1" << "" << "" << true << QStringList();
    }
    void listsFilterAndAreReadAsValues()
    {
        QFETCH(QString, owner);
        QFETCH(QString, devices);
        QFETCH(QString, owners);
        QFETCH(bool, ok);
        QFETCH(QStringList, rows);
        // One database serves every row: the reads change nothing.
        if (!m_pListsFx) {
            m_pListsFx = std::make_unique<RightsFixture>("rrd_lists");
            RightsFixture& fx = *m_pListsFx;
            REQUIRE_TEST_DB(fx.server);
            START_CLEAN(fx, pStarted);
            for (const char* strOwner : {"A", "B", "O'K"})
                FIXTURE_OK(fx.AddPerson(QString(strOwner).replace("'", "''")));
            FIXTURE_OK(fx.AddDeviceRight("A", 3, 8, "01FFFFFF", 5));
            FIXTURE_OK(fx.AddDeviceRight("A", 12, 15, "01010101", 5));
            FIXTURE_OK(fx.AddDeviceRight("B", 3, 4, "FF02FFFF"));
            FIXTURE_OK(fx.AddDeviceRight("O''K", 3, 2, "FFFF03FF"));
            FIXTURE_OK(fx.AddRoleRight("A", 7, "2", 5));
        }
        RightsFixture& fx = *m_pListsFx;
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = CDataBase::GetInstance();
        std::vector<ACCESSRIGHT> list;
        QCOMPARE(pDb->GetDeviceRightList(&list, owner, -1, -1, false, devices, owners), ok);
        QCOMPARE(pDb->GetLastError().isEmpty(), ok);
        QStringList got;
        for (const ACCESSRIGHT& right : list)
            got << QString("%1/%2").arg(right.OWNER_CODE).arg(right.DEVICE_CODE);
        QCOMPARE(got, rows);
        if (!list.empty() && list[0].OWNER_CODE == "A") {
            QCOMPARE(list[0].ROLE_CODE, QString("7"));
            QCOMPARE(list[0].ROLE_TIME_TEMPLATE_ID, 2);
            QCOMPARE(list[0].ROLE_RecNumber, qint64(5));
        }
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT"), QString("4"));
    }

    // Every row of a download list carries its own person's card data, the
    // same from the committed rights, from change rows and from a batch's
    // rows; a right whose person is gone has no card and is not listed. A
    // batch row goes out with the download's stamp, not the one it was
    // stored with.
    void cardDataOnEveryRow_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("committed rights") << "committed";
        QTest::newRow("change rows") << "changes";
        QTest::newRow("rows of a batch") << "batch";
    }
    void cardDataOnEveryRow()
    {
        QFETCH(QString, source);
        RightsFixture fx("rrd_cards");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("A", "AA01"));
        FIXTURE_OK(fx.AddPerson("B", "BB02"));
        for (int nCode : {3, 12})
            FIXTURE_OK(fx.EnsureController(nCode));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_owner SET END_DATE = '2028-06-30', PASSWORD = '77', FingerPrint1Data = "
                                "'print of B' WHERE OWNER_CODE = 'B'"));
        const QStringList rights = {"A/3", "A/12", "B/3", "GONE/3"};
        const bool bChanges = source != "committed";
        if (source == "batch") {
            // A batch refuses a person who is gone: that row is one left from
            // older data.
            FIXTURE_OK(fx.AdminExec(QString("INSERT INTO `%1` (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                                            "Oper_Type, RecNumber) VALUES ('GONE', 8, 3, '01FFFFFF', 1, -1)")
                                        .arg(pDb->GetDeviceRightChangeTable())));
            std::vector<CDataBase::BatchRows> rows;
            for (const QString& strRight : rights) {
                if (strRight.startsWith("GONE"))
                    continue;
                CDataBase::BatchRows person;
                person.strPerson = strRight.section('/', 0, 0);
                person.deviceRows.push_back(Right(person.strPerson, strRight.section('/', 1).toInt(), 8, "01FFFFFF", 1));
                rows.push_back(person);
            }
            QStringList refused;
            QVERIFY(pDb->StoreRightBatch(rows, nullptr, &refused) == CDataBase::BatchOutcome::Stored);
        } else {
            for (const QString& strRight : rights) {
                const QString strOwner = strRight.section('/', 0, 0);
                const int nDevice = strRight.section('/', 1).toInt();
                FIXTURE_OK(bChanges ? fx.AdminExec(QString("INSERT INTO `%1` (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                                           "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES "
                                                           "('%2', 8, %3, '01FFFFFF', 1, -1)")
                                                       .arg(pDb->GetDeviceRightChangeTable(), strOwner)
                                                       .arg(nDevice))
                                    : fx.AddDeviceRight(strOwner, nDevice, 8, "01FFFFFF"));
            }
        }
        std::vector<ACCESSRIGHT> list;
        QVERIFY2(pDb->GetDeviceRightList(&list, QString(), -1, -1, bChanges, QString(), QString()),
                 qPrintable(pDb->GetLastError()));
        QStringList got;
        for (const ACCESSRIGHT& right : list) {
            got << QString("%1/%2").arg(right.OWNER_CODE).arg(right.DEVICE_CODE);
            const bool bB = right.OWNER_CODE == "B";
            QCOMPARE(right.CARD_NUMBER, QString(bB ? "BB02" : "AA01"));
            QCOMPARE(right.OWNER_Name, "Name " + right.OWNER_CODE);
            QCOMPARE(right.END_DATE.date(), bB ? QDate(2028, 6, 30) : QDate(2030, 12, 31));
            QCOMPARE(right.START_DATE.date(), QDate(2026, 1, 1));
            QCOMPARE(right.PASSWORD, QString(bB ? "77" : ""));
            QCOMPARE(right.FingerPrint1Data, QString(bB ? "print of B" : ""));
            QCOMPARE(right.TIME_TEMPLATE_ID, QString("01FFFFFF"));
            QCOMPARE(right.SEND_STAMP > 0, bChanges);
            QCOMPARE(right.SEND_STAMP, list.front().SEND_STAMP);
        }
        QCOMPARE(got, QStringList({"A/3", "B/3", "A/12"}));
        if (bChanges) {
            // The controller's answer to this sending marks the row; one to
            // the stamp a batch row was stored with marks nothing.
            QVERIFY(pDb->SetRightsSyncOK({{3, "A", 7, 0}, {3, "B", 9, list.front().SEND_STAMP}}));
            QCOMPARE(fx.Rows(QString("SELECT OWNER_CODE, SyncOK FROM `%1` WHERE DEVICE_CODE = 3 ORDER BY OWNER_CODE")
                                 .arg(pDb->GetDeviceRightChangeTable())),
                     QStringList({"A|0", "B|1", "GONE|0"}));
        }
    }

    // A batch stored with its download prepared carries what the preparation
    // gives a row (the committed right and the count of full downloads it is
    // sent against, a stamp), so its list reads without preparing again; a
    // later preparation leaves such a row as it is, as it leaves any row sent
    // and unchanged, and re-bases it when the committed right moved.
    void aBatchStoredWithItsDownloadPreparedCarriesItsBase()
    {
        m_pListsFx.reset();
        RightsFixture fx("rrd_batchbase");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(2, 4));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_DEV_CONTROL SET RIGHT_FULL_WRITES = 7 WHERE DEVICE_CODE = 2"));
        for (const char* pPerson : {"A", "B"})
            FIXTURE_OK(fx.AddPerson(pPerson));
        FIXTURE_OK(fx.AddDeviceRight("A", 2, 8, "01FFFFFF", 5));
        std::vector<CDataBase::BatchRows> rows{{"A", {Right("A", 2, 12, "0101FFFF", 2)}, {}},
                                               {"B", {Right("B", 2, 4, "FF01FFFF", 1)}, {}}};
        QStringList refused;
        QCOMPARE(pDb->StoreRightBatch(rows, nullptr, &refused, true), CDataBase::BatchOutcome::Stored);
        const QString strSent = "SELECT OWNER_CODE, BASE_RIGHT, FULL_WRITES_BASE, SEND_STAMP FROM `"
                                + pDb->GetDeviceRightChangeTable() + "` ORDER BY OWNER_CODE";
        const QStringList sent = fx.Rows(strSent);
        QCOMPARE(sent.size(), 2);
        QVERIFY2(sent[0].startsWith("A|8:01FFFFFF|7|") && sent[1].startsWith("B||7|"), qPrintable(sent.join(' ')));
        QVERIFY(!sent[0].endsWith("|NULL") && !sent[0].endsWith("|0"));
        QCOMPARE(sent[0].section('|', 3), sent[1].section('|', 3));

        // Each sending goes out under a stamp of its own, with the base the
        // store made; preparing again leaves that base as it is.
        const auto bases = [](const QStringList& rows) {
            QStringList parts;
            for (const QString& strRow : rows)
                parts << strRow.section('|', 0, 2);
            return parts;
        };
        std::vector<ACCESSRIGHT> list;
        QVERIFY(pDb->GetDeviceRightList(&list, QString(), -1, -1, true, "2", QString(), false));
        QCOMPARE(int(list.size()), 2);
        QCOMPARE(fx.Rows(strSent).first().section('|', 3), QString::number(list.front().SEND_STAMP));
        list.clear();
        QVERIFY(pDb->GetDeviceRightList(&list, QString(), -1, -1, true, "2", QString()));
        QCOMPARE(bases(fx.Rows(strSent)), bases(sent));

        FIXTURE_OK(fx.AdminExec("UPDATE ACM_ACCESS_DEVICE_RIGHT SET DOOR_CODE = 9 WHERE OWNER_CODE = 'A'"));
        QVERIFY(pDb->GetDeviceRightList(&list, QString(), -1, -1, true, "2", QString()));
        QCOMPARE(fx.Rows(strSent).first().section('|', 1, 1), QString("9:01FFFFFF"));
    }

    void writeBackMarks()
    {
        m_pListsFx.reset();
        RightsFixture fx("rrd_sync");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.EnsureController(4));
        const QString D = "`" + pDb->GetDeviceRightChangeTable() + "`";
        const QString R = "`" + pDb->GetRoleRightChangeTable() + "`";
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + D + " VALUES ('P', 8, 3, '01FFFFFF', 1, 44, 0), "
                                "('P', 8, 4, '01FFFFFF', 1, 44, 0)"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + R + " VALUES ('P', 2, -1, '1', 1, -1, 0)"));

        // Rows not yet sent take no mark.
        QVERIFY(pDb->SetRightSyncOK(3, "P", "-1"));
        QCOMPARE(fx.DeviceChanges(pDb).first(), QString("P|3|8|01FFFFFF|1|44|0"));
        FIXTURE_OK(fx.Download(pDb, {}));
        QVERIFY(pDb->SetRightSyncOK(3, "P", "-1"));
        QVERIFY(pDb->SetRightSyncOK(4, "P", "57"));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|3|8|01FFFFFF|1|44|1", "P|4|8|01FFFFFF|1|57|1"}));
        // The role row takes the number, never the mark.
        QCOMPARE(fx.RoleChanges(pDb), QStringList({"P|2|-1|1|1|57|0"}));
        // A row edited after it was sent waits for the download that sends
        // the edit: an answer to the earlier one does not mark it.
        ACCESSRIGHT edit = Right("P", 4, 12, "0101FFFF", 2);
        edit.RIGHT_SOURCE = 1;
        QVERIFY(pDb->SaveRightChange(edit, 0));
        QVERIFY(pDb->SetRightSyncOK(4, "P", "58"));
        QCOMPARE(fx.DeviceChanges(pDb).last(), QString("P|4|12|0101FFFF|2|-1|0"));
        // No pending row: nothing changes, no failure.
        QVERIFY(pDb->SetRightSyncOK(9, "P", "58"));
        // The number comes from a controller's answer: only a number is taken.
        QVERIFY(!pDb->SetRightSyncOK(3, "P", "1, SyncOK = 0"));
        QVERIFY(!pDb->GetLastError().isEmpty());
        QCOMPARE(fx.DeviceChanges(pDb).first(), QString("P|3|8|01FFFFFF|1|44|1"));
    }

    void deletionMarks()
    {
        RightsFixture fx("rrd_del");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(3, 4));
        FIXTURE_OK(fx.AddController(4, 2));
        FIXTURE_OK(fx.AddController(5, 1, false));
        FIXTURE_OK(fx.AddDeviceRight("P", 3, 10, "01FF02FF", 8));
        FIXTURE_OK(fx.AddRoleRight("P", 2, "1", 8));

        QVERIFY(pDb->DeleteStaffRight("P"));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|3|10|01FF02FF|3|8|0"}));
        QCOMPARE(fx.RoleChanges(pDb), QStringList({"P|2|-1|1|3|8|0"}));
        // A second mark finds the removals pending already.
        QVERIFY2(pDb->DeleteStaffRight("P"), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|3|10|01FF02FF|3|8|0"}));

        // Many persons at once, one of them with its removals pending.
        FIXTURE_OK(fx.AddDeviceRight("Q", 4, 3, "01FF02FF", 9));
        FIXTURE_OK(fx.AddRoleRight("Q", 2, "1", 9));
        QVERIFY2(pDb->DeleteStaffsRights({"Q", "P"}), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|3|10|01FF02FF|3|8|0", "Q|4|3|01FF02FF|3|9|0"}));
        QCOMPARE(fx.RoleChanges(pDb).size(), 2);
        FIXTURE_OK(fx.AdminExec("DELETE FROM `" + pDb->GetDeviceRightChangeTable() + "`"));
        FIXTURE_OK(fx.AdminExec("DELETE FROM `" + pDb->GetRoleRightChangeTable() + "`"));
        QVERIFY2(pDb->DeleteStaffsRights({"P", "Q", "nobody"}), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|3|10|01FF02FF|3|8|0", "Q|4|3|01FF02FF|3|9|0"}));
        QCOMPARE(fx.RoleChanges(pDb), QStringList({"P|2|-1|1|3|8|0", "Q|2|-1|1|3|9|0"}));

        FIXTURE_OK(fx.AdminExec("DELETE FROM `" + pDb->GetDeviceRightChangeTable() + "`"));
        FIXTURE_OK(fx.AdminExec("DELETE FROM `" + pDb->GetRoleRightChangeTable() + "`"));
        QVERIFY(pDb->DeleteStaffRightOnAllDevice("P"));
        // The controller out of service too: the card must not open there once it is back.
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|3|15|FFFFFFFF|3|-1|0", "P|4|15|FFFFFFFF|3|-1|0",
                                                     "P|5|15|FFFFFFFF|3|-1|0"}));
        QCOMPARE(fx.RoleChanges(pDb).size(), 1);
    }

    // A person on its way out has its pending grants, of this client and of
    // another, sent or not, turned into removals, whichever revoke marks it:
    // the download that follows takes its card off wherever a grant may have
    // put it, and no grant of it is ever written or committed.
    void pendingGrantsOfEveryClientBecomeRemovals_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("one person") << 0;
        QTest::newRow("ticked persons") << 1;
        QTest::newRow("on every controller") << 2;
    }

    void pendingGrantsOfEveryClientBecomeRemovals()
    {
        QFETCH(int, way);
        std::unique_ptr<RightsFixture> pFx;
        QMap<QString, QString> clients;
        QString strError;
        CDataBase* pDb = TwoClients::Start("rrd_pending", &pFx, &clients, strError);
        if (!pFx || !pFx->server.available())
            QSKIP("no test database server");
        QVERIFY2(pDb, qPrintable(strError));
        RightsFixture& fx = *pFx;
        for (int nController : {3, 4, 5})
            FIXTURE_OK(fx.AddController(nController, 4));
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddDeviceRight("P", 5, 1, "FFFFFF01", 7));
        FIXTURE_OK(fx.AddRoleDoors("(0, 3, 2, 0)"));
        // Client B granted controller 4 (sent, confirmed, not committed yet)
        // and a role; client A grants controller 3 while it is offline.
        QVERIFY(pDb->UseChangeTablesOf(clients["B"]));
        QVERIFY(pDb->SaveRightChange(Right("P", 4, 8, "01FFFFFF", 1), 0));
        ACCESSRIGHT role = Right("P", 2, 0, "1", 1);
        role.OLD_ROLE_CODE = "-1";
        QVERIFY(pDb->SaveRightChange(role, 1));
        FIXTURE_OK(fx.AdminExec("UPDATE `" + pDb->GetDeviceRightChangeTable() + "` SET SyncOK = 1, BASE_RIGHT = ''"));
        QVERIFY(pDb->UseChangeTablesOf(clients["A"]));
        QVERIFY(pDb->SaveRightChange(Right("P", 3, 4, "FF01FFFF", 1), 0));

        QVERIFY2(way == 0   ? pDb->DeleteStaffRight("P")
                 : way == 1 ? pDb->DeleteStaffsRights({"P"})
                            : pDb->DeleteStaffRightOnAllDevice("P"),
                 qPrintable(pDb->GetLastError()));
        // This client's download removes the card from every controller.
        QCOMPARE(fx.DeviceChanges(pDb), way == 2 ? QStringList({"P|3|4|FF01FFFF|3|-1|0", "P|4|8|01FFFFFF|3|-1|0",
                                                                "P|5|15|FFFFFFFF|3|-1|0"})
                                                 : QStringList({"P|3|4|FF01FFFF|3|-1|0", "P|4|8|01FFFFFF|3|-1|0",
                                                                "P|5|1|FFFFFF01|3|7|0"}));
        QCOMPARE(fx.RoleChanges(pDb), QStringList({"P|2|-1|1|3|-1|0"}));
        // Client B's rows are removals too, to be sent again: a confirmation
        // of its grant still on its way marks nothing.
        QVERIFY(pDb->UseChangeTablesOf(clients["B"]));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|4|8|01FFFFFF|3|-1|0"}));
        QCOMPARE(fx.RoleChanges(pDb), QStringList({"P|2|-1|1|3|-1|0"}));
        QVERIFY(pDb->SetRightsSyncOK({{4, "P", 0x1000}}));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|4|8|01FFFFFF|3|-1|0"}));
        QVERIFY(pDb->UseChangeTablesOf(clients["A"]));
    }

    void bulkMapsAndSummaries()
    {
        RightsFixture fx("rrd_maps");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddPerson("Q"));
        FIXTURE_OK(fx.AddPerson("GONE"));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_owner SET STATUS = 0 WHERE OWNER_CODE = 'GONE'"));
        FIXTURE_OK(fx.AddDeviceRight("P", 3, 8, "01FFFFFF", 5));
        FIXTURE_OK(fx.AddDeviceRight("P", 12, 4, "FF02FFFF", 5));
        FIXTURE_OK(fx.AddRoleRight("Q", 7, "2", 6));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '01FFFFFF:3:8' WHERE OWNER_CODE IN "
                                "('P', 'GONE')"));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_OWNER_EXIT SET ROLE_CODE = 7, ROLE_TIME_ID = '2' WHERE OWNER_CODE = 'Q'"));

        QMap<QString, QString> devices;
        QCOMPARE(pDb->GetAllRightMap(&devices, 0), 2);
        QCOMPARE(devices.value("P,3"), QString("8,01FFFFFF,5"));
        QCOMPARE(devices.value("P,12"), QString("4,FF02FFFF,5"));
        QMap<QString, QString> roles;
        QCOMPARE(pDb->GetAllRightMap(&roles, 1), 1);
        QCOMPARE(roles.value("Q"), QString("7,2,6"));

        QMap<QString, QString> summaries;
        QCOMPARE(pDb->GetStaffRightInfoMap(&summaries), 2);
        QCOMPARE(summaries.value("P"), QString("0@@01FFFFFF:3:8"));
        QCOMPARE(summaries.value("Q"), QString("7@2@"));

        // Door role lists keyed by controller and door number.
        FIXTURE_OK(fx.AddController(12, 4));
        FIXTURE_OK(fx.AddController(1, 1));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_DEV_DOOR SET ROLE_IDS = '1,5' WHERE DEVICE_CODE = 12 AND DOOR_CODE = 3"));
        QMap<QString, QString> doorRoles;
        QCOMPARE(pDb->GetAllDoorRoleIds(&doorRoles), 1);
        QCOMPARE(doorRoles.value("123"), QString("1,5"));
        QVERIFY(doorRoles.contains("10"));
        QCOMPARE(doorRoles.value("10"), QString());

        // The doors of controller 12 that P holds no committed right on.
        std::vector<DEVICE_DOOR> doors;
        QVERIFY(pDb->GetDoorsWithoutRight(&doors, "P"));
        QStringList names;
        for (const DEVICE_DOOR& door : doors)
            if (door.DEVICE_CODE == 12)
                names << door.DOOR_NAME;
        names.sort();
        QCOMPARE(names, QStringList({"Door 12-0", "Door 12-2", "Door 12-3"}));
    }

    void roleRightsForTheDownload()
    {
        RightsFixture fx("rrd_rolelist");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        for (const char* strOwner : {"A", "B", "C"})
            FIXTURE_OK(fx.AddPerson(strOwner));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                                "VALUES (0, 5, 2, 0), (1, 9, 2, 0), (0, 7, 3, 0)"));
        // A holds a direct right on 5, where role 2 has a door; B has none;
        // C's role has no doors.
        FIXTURE_OK(fx.AddDeviceRight("A", 5, 4, "FF01FFFF"));
        FIXTURE_OK(fx.AddRoleRight("A", 2, "1"));
        FIXTURE_OK(fx.AddRoleRight("B", 2, "1"));
        FIXTURE_OK(fx.AddRoleRight("C", 4, "1"));

        auto owners = [&](int nDevice, const QString& strDevices, bool bChanges, const QString& strOwners = QString()) {
            std::vector<ACCESSRIGHT> list;
            pDb->GetRoleRightList(&list, QString(), -1, strOwners, QString(), nDevice, strDevices, bChanges);
            QStringList got;
            for (const ACCESSRIGHT& right : list)
                got << right.OWNER_CODE;
            return got;
        };
        QCOMPARE(owners(-1, QString(), false), QStringList({"B"}));
        QCOMPARE(owners(5, QString(), false), QStringList({"B"}));
        QCOMPARE(owners(9, QString(), false), QStringList({"A", "B"}));
        QCOMPARE(owners(-1, "9", false), QStringList({"A", "B"}));
        QCOMPARE(owners(-1, "5,9", false), QStringList({"B"}));
        QCOMPARE(owners(-1, "9", false, "'B' "), QStringList({"B"}));

        // From the change table: a pending move to a role without doors still
        // comes, so that the old role's doors can be withdrawn.
        const QString R = "`" + pDb->GetRoleRightChangeTable() + "`";
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + R + " VALUES ('C', 4, 3, '1', 2, -1, 0)"));
        QCOMPARE(owners(-1, QString(), true), QStringList({"C"}));
        QCOMPARE(owners(-1, "9", true), QStringList());
        QCOMPARE(owners(-1, "9) OR (1=1", true), QStringList());
        QVERIFY(!pDb->GetLastError().isEmpty());
    }

    // Who holds a card a person dropped, on one controller: another person
    // with that card (in any of its forms) whose right reaches the
    // controller, committed, pending in either client's change tables, or
    // marked for rewriting there.
    void holdersOfADroppedCard_data()
    {
        QTest::addColumn<QString>("cards");  // Q's card list
        QTest::addColumn<QString>("setup");  // one statement; %1 this client's, %2 the other's change tables
        QTest::addColumn<QStringList>("holders");
        const QString strCommitted = "INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                     "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('%1', 4, %2, 'FF01FFFF', 0, -1)";
        const QString strGiven = "77, A1";
        QTest::newRow("nobody's right reaches the controller") << strGiven << QString() << QStringList();
        for (const char* pCards : {"77, A1", "77, 000000A1", "77,a1", "00000077,0a1"})
            QTest::addRow("the card as \"%s\", a committed right there", pCards)
                << QString(pCards) << strCommitted.arg("Q").arg(5) << QStringList({"Q"});
        QTest::newRow("a committed right elsewhere only") << strGiven << strCommitted.arg("Q").arg(9) << QStringList();
        QTest::newRow("the card padded, a committed right elsewhere only")
            << "77, 000000A1" << strCommitted.arg("Q").arg(9) << QStringList();
        QTest::newRow("another card, a committed right there") << "77, A10" << strCommitted.arg("Q").arg(5)
                                                               << QStringList();
        QTest::newRow("a committed role with a door there")
            << strGiven
            << "INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
               "VALUES ('Q', 2, '1', 0, -1)"
            << QStringList({"Q"});
        QTest::newRow("pending there in this client's table")
            << strGiven
            << "INSERT INTO `%1_DEVICE_RIGHT_CHANGE` (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type) "
               "VALUES ('Q', 4, 5, 'FF01FFFF', 1)"
            << QStringList({"Q"});
        QTest::newRow("pending there in the other client's table")
            << strGiven
            << "INSERT INTO `%2_DEVICE_RIGHT_CHANGE` (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type) "
               "VALUES ('Q', 4, 5, 'FF01FFFF', 1)"
            << QStringList({"Q"});
        QTest::newRow("a role pending in the other client's table")
            << strGiven
            << "INSERT INTO `%2_ROLE_RIGHT_CHANGE` (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type) "
               "VALUES ('Q', 2, '1', 1)"
            << QStringList({"Q"});
        QTest::newRow("marked for rewriting there")
            << strGiven << "INSERT INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) VALUES ('Q', 5)"
            << QStringList({"Q"});
        QTest::newRow("the dropper's own right") << strGiven << strCommitted.arg("P").arg(5) << QStringList();
    }

    void holdersOfADroppedCard()
    {
        QFETCH(QString, cards);
        QFETCH(QString, setup);
        QFETCH(QStringList, holders);
        RightsFixture fx("rrd_holders");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        const QString strMe = pDb->GetChangeClient();
        QVERIFY(pDb->UseChangeTablesOf("10.0.0.2"));
        const QString strOther = pDb->GetChangeClient();
        QVERIFY(pDb->UseChangeTablesOf(QHostAddress(strMe.toUInt()).toString()));
        // P gave up A1, Q was given it (with another card, the two in one of
        // their forms); role 2 has a door on 5.
        FIXTURE_OK(fx.AddPerson("P", "B2"));
        FIXTURE_OK(fx.AddPerson("Q", cards));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                                "VALUES (0, 5, 2, 0)"));
        if (!setup.isEmpty())
            FIXTURE_OK(fx.AdminExec(setup.arg(strMe, strOther)));

        QMultiHash<QString, QString> found;
        QVERIFY2(pDb->GetCardHolders(5, {"A1"}, &found), qPrintable(pDb->GetLastError()));
        QStringList got = found.values("A1");
        got.sort();
        QCOMPARE(got, holders);
        QCOMPARE(found.size(), holders.size());
    }
};

QTEST_GUILESS_MAIN(TestRightReads)
#include "tst_right_reads.moc"
