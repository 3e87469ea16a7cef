// Roles against the real server: a role granted to persons and taken away again
// with the door role lists rebuilt, its deletion as one transaction that takes
// only its own code out of the lists, and truthful failure reports.

#include "RightsFixture.h"

#include <QHostAddress>
#include <QtTest>

namespace {
ACCESS_ROLE RoleWithDoors(int nCode, const QString& strName, std::initializer_list<std::pair<int, int>> doors)
{
    ACCESS_ROLE role;
    role.ROLE_CODE = nCode;
    role.ROLE_NAME = strName;
    for (const auto& door : doors) {
        DEVICE_DOOR d;
        d.DEVICE_CODE = door.first;
        d.DOOR_CODE = door.second;
        role.doors.push_back(d);
    }
    return role;
}
} // namespace

class TestRoles : public QObject
{
    Q_OBJECT

private slots:
    void aRoleGrantedToPersonsThenRemoved()
    {
        RightsFixture fx("role_life");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddController(9, 2));
        for (const char* strOwner : {"P1", "P2", "P3"})
            FIXTURE_OK(fx.AddPerson(strOwner));

        QCOMPARE(pDb->AddRole(RoleWithDoors(7, "Night 'shift'", {{5, 0}, {5, 1}, {9, 1}})), 1);
        QCOMPARE(fx.Rows("SELECT ROLE_CODE, ROLE_NAME FROM ACM_ACCESS_ROLE"), QStringList({"7|Night 'shift'"}));
        QCOMPARE(fx.Rows("SELECT DEVICE_CODE, DOOR_CODE, Oper_Type FROM ACM_ACCESS_ROLE_DOOR ORDER BY DEVICE_CODE, "
                         "DOOR_CODE"),
                 QStringList({"5|0|1", "5|1|1", "9|1|1"}));
        QCOMPARE(fx.Rows("SELECT DEVICE_CODE, DOOR_CODE, ROLE_IDS FROM ACM_DEV_DOOR WHERE ROLE_IDS <> '' ORDER BY "
                         "DEVICE_CODE, DOOR_CODE"),
                 QStringList({"5|0|7", "5|1|7", "9|1|7"}));

        // Two persons are granted the role and written to its controllers.
        for (const char* strOwner : {"P1", "P2"}) {
            ACCESSRIGHT right;
            right.OWNER_CODE = strOwner;
            QCOMPARE(pDb->GetStaffRight(&right, 1, true), 1);
            QCOMPARE(right.RIGHT_SOURCE, 2);
            right.DEVICE_CODE = 7;
            right.TIME_TEMPLATE_ID = "3";
            right.Oper_Type = 1;
            QVERIFY2(pDb->SaveRightChange(right, 1), qPrintable(pDb->GetLastError()));
        }
        std::vector<ACCESSRIGHT> pending;
        QCOMPARE(pDb->GetRoleRightList(&pending, QString(), -1, QString(), QString(), -1, "5,9", true), 1);
        QCOMPARE(int(pending.size()), 2);
        QCOMPARE(pending[0].ROLE_CODE, QString("7"));
        QCOMPARE(pending[0].ROLE_TIME_TEMPLATE_ID, 3);
        QCOMPARE(pending[0].DEVICE_CODE, -1);
        QCOMPARE(pending[0].Oper_Type, short(3));
        QCOMPARE(pending[0].CARD_NUMBER, QString("1000P1"));

        FIXTURE_OK(fx.Download(pDb, {"5/P1", "9/P1", "5/P2", "9/P2"}));
        QCOMPARE(pDb->CommitRoleRightChanges(), 1);
        QCOMPARE(fx.RoleRights(), QStringList({"P1|7|3|0|-1", "P2|7|3|0|-1"}));
        QCOMPARE(fx.Rows("SELECT OWNER_CODE, ROLE_CODE, ROLE_TIME_ID FROM ACM_OWNER_EXIT ORDER BY OWNER_CODE"),
                 QStringList({"P1|7|3", "P2|7|3", "P3|0|"}));
        QCOMPARE(fx.Rows("SELECT DISTINCT Oper_Type FROM ACM_ACCESS_ROLE_DOOR"), QStringList({"0"}));
        std::vector<ROLE_RIGHT_INFO> staff;
        QCOMPARE(pDb->GetRoleStaff(&staff, QString(), 7), 1);
        QCOMPARE(int(staff.size()), 2);
        QCOMPARE(staff[0].ROLE_NAME, QString("Night 'shift'"));
        QCOMPARE(staff[0].TIME_TEMPLATE_NO, 3);

        // The role editor takes the doors of controller 5 away and marks the
        // role's persons there for rewriting: controller 5 is written again, and
        // the role, unchanged, goes to its controller 9 with a row of its own.
        std::vector<DEVICE_DOOR> away(2);
        away[0].DEVICE_CODE = away[1].DEVICE_CODE = 5;
        away[1].DOOR_CODE = 1;
        QCOMPARE(pDb->ModifyRoleDoors(RoleWithDoors(7, "Night 'shift'", {}), {}, away), 1);
        QCOMPARE(fx.RewriteMarks(), QStringList({"P1|5", "P2|5"}));
        QVERIFY(fx.RoleChanges(pDb).isEmpty());
        ACCESS_ROLE listed;
        listed.ROLE_CODE = 7;
        QCOMPARE(pDb->GetRoleDoors(&listed), 1);
        // Marked, not yet gone, but no longer the role's: the downloads write it without them.
        QCOMPARE(int(listed.doors.size()), 1);
        FIXTURE_OK(fx.Download(pDb, {"5/P1", "5/P2"}));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P1|5|0|FFFFFFFF|4|-1|1", "P1|9|0|FFFFFFFF|4|-1|0",
                                                     "P2|5|0|FFFFFFFF|4|-1|1", "P2|9|0|FFFFFFFF|4|-1|0"}));
        QCOMPARE(pDb->CommitRoleRightChanges(), 1);
        QVERIFY(fx.RewriteMarks().isEmpty());
        QCOMPARE(fx.Rows("SELECT DEVICE_CODE, DOOR_CODE, ROLE_IDS FROM ACM_DEV_DOOR WHERE ROLE_IDS <> ''"),
                 QStringList({"9|1|7"}));
        std::vector<ACCESS_ROLE> roles;
        QCOMPARE(pDb->GetAllRole(&roles), 1);
        QCOMPARE(int(roles.size()), 1);
        QCOMPARE(int(roles[0].doors.size()), 1);
        QCOMPARE(roles[0].doors[0].DOOR_NAME, QString("Door 9-1"));
        QCOMPARE(roles[0].doors[0].DOOR_INDEX, 1);

        // The role goes: its persons, doors and the door lists with it.
        QCOMPARE(pDb->DeleteRole("7"), 1);
        QVERIFY(fx.RoleRights().isEmpty());
        QVERIFY(fx.Rows("SELECT ROLE_CODE FROM ACM_ACCESS_ROLE").isEmpty());
        QVERIFY(fx.Rows("SELECT ID FROM ACM_ACCESS_ROLE_DOOR").isEmpty());
        QCOMPARE(fx.Rows("SELECT OWNER_CODE, ROLE_CODE, ROLE_TIME_ID FROM ACM_OWNER_EXIT ORDER BY OWNER_CODE"),
                 QStringList({"P1|0|", "P2|0|", "P3|0|"}));
        QVERIFY(fx.Rows("SELECT ID FROM ACM_DEV_DOOR WHERE ROLE_IDS <> ''").isEmpty());
    }

    void roleDoorMarks()
    {
        RightsFixture fx("role_marks");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddController(6, 1, false));
        QCOMPARE(pDb->AddRole(RoleWithDoors(3, "Empty", {})), 1);
        QCOMPARE(pDb->AddRole(RoleWithDoors(4, "Hall", {{5, 0}, {5, 1}})), 1);
        // An existing role code fails on the key and writes no door.
        QCOMPARE(pDb->AddRole(RoleWithDoors(4, "Again", {{5, 3}})), 0);
        QVERIFY(pDb->GetLastError().contains("Duplicate"));
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE_DOOR"), QString("2"));

        const QString strDoors = "SELECT DOOR_CODE, Oper_Type FROM ACM_ACCESS_ROLE_DOOR ORDER BY DOOR_CODE";
        QCOMPARE(pDb->DeleteRoleDoor(5, 1, 4), 1);
        QCOMPARE(fx.Rows(strDoors), QStringList({"0|1", "1|3"}));
        // A door whose removal is pending is the role's no longer, and added
        // back it is an added door again.
        ACCESS_ROLE held;
        held.ROLE_CODE = 4;
        QCOMPARE(pDb->GetRoleDoors(&held), 1);
        QCOMPARE(int(held.doors.size()), 1);
        QCOMPARE(held.doors[0].DOOR_CODE, 0);
        QCOMPARE(pDb->AddRoleDoor(5, 1, 4), 1);
        QCOMPARE(fx.Rows(strDoors), QStringList({"0|1", "1|1"}));
        QCOMPARE(pDb->DeleteRoleDoor(5, 1, 4), 1);
        QCOMPARE(pDb->AddRoleDoor(5, 2, 4), 1);
        QCOMPARE(pDb->AddRoleDoor(5, 2, 4), 1);  // there already: left as it is
        QCOMPARE(pDb->DeleteRoleDoor(5, 3, 4), 1);  // no such row: no failure
        QCOMPARE(fx.Rows(strDoors), QStringList({"0|1", "1|3", "2|1"}));

        std::vector<DEVICE_DOOR> free;
        QCOMPARE(pDb->GetDoorsNotInRole(&free, "4"), 1);
        // Doors 1 (its removal pending) and 3 of 5; the disabled controller's door is not offered.
        QCOMPARE(int(free.size()), 2);
        QCOMPARE(free[0].DOOR_CODE + 10 * free[1].DOOR_CODE, 31);
        QCOMPARE(pDb->GetDoorsNotInRole(&free, "4 OR 1=1"), 0);
        QCOMPARE(int(free.size()), 2);

        // The marks name the client that made them. A commit settles the
        // doors of a role nobody holds at once (a new role is saved without
        // any controller write); the marks of a role whose persons are
        // pending in any client's change table wait until the persons are
        // written there.
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddRoleRight("P", 4, "1"));
        QCOMPARE(pDb->AddRoleRightChange(4, 2), 1);
        QCOMPARE(pDb->AddRole(RoleWithDoors(8, "New", {{5, 2}})), 1);
        const QString strMarks =
            "SELECT ROLE_CODE, DOOR_CODE, Oper_Type, CHANGE_CLIENT IS NULL FROM ACM_ACCESS_ROLE_DOOR "
            "ORDER BY ROLE_CODE, DOOR_CODE";
        const QString strMe = pDb->GetChangeClient();
        QVERIFY(pDb->UseChangeTablesOf("10.0.0.2"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.Rows(strMarks), QStringList({"4|0|1|0", "4|1|3|0", "4|2|1|0", "8|2|0|1"}));
        QVERIFY(pDb->UseChangeTablesOf(QHostAddress(strMe.toUInt()).toString()));
        QCOMPARE(pDb->CommitRightChanges(), 1);  // P was not written
        QCOMPARE(fx.Rows(strMarks), QStringList({"4|0|1|0", "4|1|3|0", "4|2|1|0", "8|2|0|1"}));
        FIXTURE_OK(fx.Download(pDb, {"5/P"}));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.Rows(strMarks), QStringList({"4|0|0|1", "4|2|0|1", "8|2|0|1"}));

        // A mark whose client is gone for good is settled by the commit of
        // another client, once nothing it concerns is pending anywhere.
        QVERIFY(pDb->UseChangeTablesOf("10.0.0.3"));
        QCOMPARE(pDb->DeleteRoleDoor(5, 2, 4), 1);
        QCOMPARE(pDb->AddRoleDoor(5, 3, 4), 1);
        QVERIFY(pDb->UseChangeTablesOf("10.0.0.2"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.Rows(strMarks), QStringList({"4|0|0|1", "4|3|0|1", "8|2|0|1"}));
    }

    void deletingARoleTakesOnlyItsOwnCodeOut()
    {
        RightsFixture fx("role_del");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddRoleRight("P", 5, "1"));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_OWNER_EXIT SET ROLE_CODE = 5, ROLE_TIME_ID = '1'"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE VALUES (5, 'Five', NOW()), (15, 'Fifteen', NOW())"));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_DEV_DOOR SET ROLE_IDS = CASE DOOR_CODE WHEN 0 THEN '5' WHEN 1 THEN "
                                "'15,5,25' WHEN 2 THEN '1,5,' ELSE '1,' END"));

        // An empty or non-numeric code deletes nothing; an empty code must not
        // match the empty item after a trailing ",".
        QCOMPARE(pDb->DeleteRole(""), 0);
        QVERIFY(!pDb->GetLastError().isEmpty());
        QCOMPARE(pDb->DeleteRole("5' OR '1'='1"), 0);
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE"), QString("2"));
        QCOMPARE(fx.AdminColumn("SELECT ROLE_IDS FROM ACM_DEV_DOOR ORDER BY DOOR_CODE"),
                 QStringList({"5", "15,5,25", "1,5,", "1,"}));

        // A failing statement rolls back the ones before it, and the connection
        // is not left inside the transaction.
        FIXTURE_OK(fx.AdminExec("RENAME TABLE ACM_OWNER_EXIT TO ACM_OWNER_EXIT_AWAY"));
        QCOMPARE(pDb->DeleteRole("5"), 0);
        QVERIFY(pDb->GetLastError().contains("acm_owner_exit", Qt::CaseInsensitive));
        FIXTURE_OK(fx.AdminExec("RENAME TABLE ACM_OWNER_EXIT_AWAY TO ACM_OWNER_EXIT"));
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE"), QString("2"));
        QCOMPARE(fx.RoleRights(), QStringList({"P|5|1|0|-1"}));
        QCOMPARE(pDb->AddRole(RoleWithDoors(30, "After", {})), 1);
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE"), QString("3"));

        QCOMPARE(pDb->DeleteRole("5"), 1);
        QCOMPARE(fx.AdminColumn("SELECT ROLE_IDS FROM ACM_DEV_DOOR ORDER BY DOOR_CODE"),
                 QStringList({"", "15,25", "1,", "1,"}));
        QVERIFY(fx.RoleRights().isEmpty());
        QCOMPARE(fx.AdminValue("SELECT CONCAT(ROLE_CODE, '/', ROLE_TIME_ID) FROM ACM_OWNER_EXIT"), QString("0/"));
        QCOMPARE(fx.AdminColumn("SELECT ROLE_CODE FROM ACM_ACCESS_ROLE ORDER BY ROLE_CODE"), QStringList({"15", "30"}));
    }

    // A role deleted by one client while another client has a role row of
    // one of its persons pending: a switch away from it stays the operator's
    // switch, a switch to it ends with no role (as the role's persons do),
    // whether the row was sent before the delete or not.
    void aRoleDeleteAdjustsOtherClientsPendingRoles_data()
    {
        QTest::addColumn<int>("nHeld");
        QTest::addColumn<int>("nTo");
        QTest::addColumn<bool>("bSentBefore");
        QTest::addColumn<QStringList>("committed");
        QTest::newRow("switch away, sent") << 5 << 6 << true << QStringList({"P|6|2|0|-1"});
        QTest::newRow("switch away, not sent") << 5 << 6 << false << QStringList({"P|6|2|0|-1"});
        QTest::newRow("switch to it, sent") << 6 << 5 << true << QStringList();
        QTest::newRow("switch to it, not sent") << 6 << 5 << false << QStringList();
        QTest::newRow("given it, sent") << 0 << 5 << true << QStringList();
    }

    void aRoleDeleteAdjustsOtherClientsPendingRoles()
    {
        QFETCH(int, nHeld);
        QFETCH(int, nTo);
        QFETCH(bool, bSentBefore);
        QFETCH(QStringList, committed);
        RightsFixture fx("role_del_pending");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (5, 'Five'), (6, 'Six')"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                                "VALUES (0, 5, 5, 0), (1, 5, 6, 0)"));
        if (nHeld != 0)
            FIXTURE_OK(fx.AddRoleRight("P", nHeld, "1"));
        const QString strMe = pDb->GetChangeClient();

        // The other client's role edit, sent and answered or not yet.
        QVERIFY(pDb->UseChangeTablesOf("10.0.0.2"));
        ACCESSRIGHT right;
        right.OWNER_CODE = "P";
        QCOMPARE(pDb->GetStaffRight(&right, 1, true), 1);
        right.Oper_Type = nHeld != 0 ? 2 : 1;
        right.OLD_ROLE_CODE = nHeld != 0 ? QString::number(nHeld) : QString();
        right.DEVICE_CODE = nTo;
        right.TIME_TEMPLATE_ID = "2";
        QVERIFY2(pDb->SaveRightChange(right, 1), qPrintable(pDb->GetLastError()));
        if (bSentBefore)
            FIXTURE_OK(fx.Download(pDb, {"5/P"}));

        QVERIFY(pDb->UseChangeTablesOf(QHostAddress(strMe.toUInt()).toString()));
        QCOMPARE(pDb->DeleteRole("5"), 1);

        // The other client's next download and commit settle the row.
        QVERIFY(pDb->UseChangeTablesOf("10.0.0.2"));
        FIXTURE_OK(fx.Download(pDb, {"5/P"}));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.RoleRights(), committed);
        QCOMPARE(fx.RoleChanges(pDb), QStringList());
        QCOMPARE(fx.DeviceChanges(pDb), QStringList());
    }

    // A role deleted after the editor listed it: the switch to it is refused
    // with the role's number, and nothing of the save stays (the direct right
    // saved with it neither).
    void aSwitchToARoleDeletedMeanwhileIsRefused()
    {
        RightsFixture fx("role_gone_save");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (5, 'Five')"));
        ACCESSRIGHT role;
        role.OWNER_CODE = "P";
        QCOMPARE(pDb->GetStaffRight(&role, 1, true), 1);
        ACCESSRIGHT direct;
        direct.OWNER_CODE = "P";
        direct.DEVICE_CODE = 5;
        QCOMPARE(pDb->GetStaffRight(&direct, 0, true), 1);
        QCOMPARE(pDb->DeleteRole("5"), 1);

        role.Oper_Type = 1;
        role.DEVICE_CODE = 5;
        role.TIME_TEMPLATE_ID = "1";
        direct.Oper_Type = 1;
        direct.DOOR_CODE = 8;
        direct.TIME_TEMPLATE_ID = "00FFFFFF";
        QVERIFY(!pDb->SaveRightChanges({{direct, 0}, {role, 1}}));
        QCOMPARE(pDb->GetLastError(), QString("No such role:5"));
        QCOMPARE(fx.RoleChanges(pDb), QStringList());
        QCOMPARE(fx.DeviceChanges(pDb), QStringList());
        QVERIFY2(pDb->SaveRightChanges({{direct, 0}}), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceChanges(pDb).size(), 1);
    }

    // A refused role door takes the role row back with it, so its number is
    // free for the next attempt.
    void addRoleStandsOrFallsAsAWhole()
    {
        RightsFixture fx("role_add");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        fx.AdminExec("DROP TRIGGER IF EXISTS role_door_refuses");
        FIXTURE_OK(fx.AdminExec("CREATE TRIGGER role_door_refuses BEFORE INSERT ON ACM_ACCESS_ROLE_DOOR FOR EACH ROW "
                                "IF NEW.DOOR_CODE = 3 THEN SIGNAL SQLSTATE '45000' "
                                "SET MESSAGE_TEXT = 'role door refused'; END IF"));
        const ACCESS_ROLE role = RoleWithDoors(21, "Night", {{4, 0}, {4, 3}});
        QCOMPARE(pDb->AddRole(role), 0);
        QVERIFY2(pDb->GetLastError().contains("role door refused"), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE WHERE ROLE_CODE = 21"), QString("0"));
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE_DOOR WHERE ROLE_CODE = 21"), QString("0"));

        FIXTURE_OK(fx.AdminExec("DROP TRIGGER role_door_refuses"));
        QCOMPARE(pDb->AddRole(role), 1);
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE_DOOR WHERE ROLE_CODE = 21"), QString("2"));
    }

    void roleRightChangesReportFailures()
    {
        RightsFixture fx("role_fail");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddRoleRight("P", 2, "1", 33));
        QCOMPARE(pDb->AddRoleRightChange(9, 2), 1);  // nobody holds role 9
        QVERIFY(fx.RoleChanges(pDb).isEmpty());
        QCOMPARE(pDb->AddRoleRightChange(2, 2), 1);
        QCOMPARE(fx.RoleChanges(pDb), QStringList({"P|2|-1|1|2|33|0"}));
        // Queued again, the persons already pending stay as they are and the
        // others join them: one pending person never keeps the rest out.
        FIXTURE_OK(fx.AddPerson("Q"));
        FIXTURE_OK(fx.AddRoleRight("Q", 2, "5", 34));
        FIXTURE_OK(fx.AddPerson("M"));
        FIXTURE_OK(fx.AddRoleRight("M", 2, "1", 35));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (2, 'Two'), (6, 'Six')"));
        ACCESSRIGHT moving;
        moving.OWNER_CODE = "M";
        moving.DEVICE_CODE = 6;
        moving.OLD_ROLE_CODE = "2";
        moving.TIME_TEMPLATE_ID = "1";
        moving.Oper_Type = 2;
        QVERIFY(pDb->SaveRightChange(moving, 1));
        FIXTURE_OK(fx.AdminExec("UPDATE `" + pDb->GetRoleRightChangeTable() + "` SET SyncOK = 1 WHERE OWNER_CODE = 'P'"));
        QCOMPARE(pDb->AddRoleRightChange(2, 2), 1);
        QCOMPARE(fx.RoleChanges(pDb),
                 QStringList({"M|6|2|1|2|-1|0", "P|2|-1|1|2|33|0", "Q|2|-1|5|2|34|0"}));
        // A refusal is reported and queues nobody.
        FIXTURE_OK(fx.AdminExec("DELETE FROM `" + pDb->GetRoleRightChangeTable() + "`"));
        FIXTURE_OK(fx.AdminExec("CREATE TRIGGER refuse_q BEFORE INSERT ON `" + pDb->GetRoleRightChangeTable()
                                + "` FOR EACH ROW BEGIN IF NEW.OWNER_CODE = 'Q' THEN SIGNAL SQLSTATE '45000' "
                                  "SET MESSAGE_TEXT = 'refused by the test'; END IF; END"));
        QCOMPARE(pDb->AddRoleRightChange(2, 2), 0);
        QVERIFY2(pDb->GetLastError().contains("refused by the test"), qPrintable(pDb->GetLastError()));
        QVERIFY(fx.RoleChanges(pDb).isEmpty());
    }

    // The role editor's OK on an existing role: a refused step stores nothing
    // of it, neither the name nor a door mark nor a person's rewrite mark.
    void aRoleEditIsAllOrNothing()
    {
        RightsFixture fx("role_edit");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddPerson("P"));
        QCOMPARE(pDb->AddRole(RoleWithDoors(4, "Hall", {{5, 0}})), 1);
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_ACCESS_ROLE_DOOR SET Oper_Type = 0"));
        FIXTURE_OK(fx.AddRoleRight("P", 4, "1"));
        const QString strMarks = "SELECT DOOR_CODE, Oper_Type FROM ACM_ACCESS_ROLE_DOOR ORDER BY DOOR_CODE";
        FIXTURE_OK(fx.AdminExec("CREATE TRIGGER refuse_person BEFORE INSERT ON ACM_ACCESS_RIGHT_REWRITE "
                                "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'"));
        const ACCESS_ROLE renamed = RoleWithDoors(4, "Lobby", {});
        const ACCESS_ROLE added = RoleWithDoors(0, QString(), {{5, 1}});
        const ACCESS_ROLE removed = RoleWithDoors(0, QString(), {{5, 0}});
        QCOMPARE(pDb->ModifyRoleDoors(renamed, added.doors, removed.doors), 0);
        QVERIFY2(pDb->GetLastError().contains("refused by the test"), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.AdminValue("SELECT ROLE_NAME FROM ACM_ACCESS_ROLE"), QString("Hall"));
        QCOMPARE(fx.Rows(strMarks), QStringList({"0|0"}));

        FIXTURE_OK(fx.AdminExec("DROP TRIGGER refuse_person"));
        QCOMPARE(pDb->ModifyRoleDoors(renamed, added.doors, removed.doors), 1);
        QCOMPARE(fx.AdminValue("SELECT ROLE_NAME FROM ACM_ACCESS_ROLE"), QString("Lobby"));
        QCOMPARE(fx.Rows(strMarks), QStringList({"0|3", "1|1"}));
        QCOMPARE(fx.RewriteMarks(), QStringList({"P|5"}));
    }
};

QTEST_GUILESS_MAIN(TestRoles)
#include "tst_roles.moc"
