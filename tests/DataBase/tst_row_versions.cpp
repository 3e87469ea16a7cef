// The versions of the rows a form stores as a whole, against the real server:
// every store of a person, a controller (or one of its doors) and a multi-card
// group (or one of its members) raises its version, whoever makes it; the
// bookkeeping of downloads and commits does not; a row made again under its key
// never takes back an old version; and a form's store finds the row held,
// changed or gone.

#include "RightsFixture.h"

#include <QtTest>

// Compares a record's ROW_VERSION before and after single SQL statements, then checks that the
// client's reads and row locks agree with that column. The table-driven test and the last one
// share the database set up in initTestCase, so a data row sees what the earlier ones left behind.
// The last test adds its own person P2 and controller 6 there and leaves the rows of the first
// test alone. Both tests ask REQUIRE_TEST_DB before they touch the database, as the setup ends
// early without a server.
class TestRowVersions : public QObject
{
    Q_OBJECT

private:
    // Gives the version as text. Both arguments go into the statement as they are, so they must be
    // SQL literals from this file, and strWhere must pick a single row by its key.
    static QString Version(RightsFixture& fx, const QString& strTable, const QString& strWhere)
    {
        return fx.AdminValue("SELECT ROW_VERSION FROM " + strTable + " WHERE " + strWhere);
    }

    // One database for the rows of the first test: each compares the version
    // before and after its own statement.
    std::unique_ptr<RightsFixture> m_pShared;

private slots:
    void initTestCase()
    {
        m_pShared = std::make_unique<RightsFixture>("row_versions");
        // m_pShared is set before this return on purpose: the tests dereference it to ask for the
        // server, and a null pointer would crash them.
        if (!m_pShared->server.available())
            return;
        RightsFixture& fx = *m_pShared;
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("P1"));
        // The second argument is the number of doors; the test below finds two doors in controller
        // 6, made with the same value.
        FIXTURE_OK(fx.AddController(5, 2));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_COMBOCARD_GROUP (GROUP_ID, DOORNO, DEVICENO, ENABLE) "
                                "VALUES ('0|5', 0, 5, 1)"));
        // A first member, so that the "member removed" row has something to delete even when it is
        // run alone; a DELETE that matches no row would raise nothing.
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_COMBOCARD_PERSON (GROUP_ID, SMALLGROUPNO, CARDID, OPENTYPE) "
                                "VALUES ('0|5', 1, '1000P1', 0)"));
    }

    void cleanupTestCase() { m_pShared.reset(); }

    // "table" and "row" name the record whose version is watched, which need not be the table the
    // statement writes: for doors and members it is the controller or group they belong to. A new
    // row with "raises" true must really change a stored value, counting what the rows before it
    // have already written.
    void everyStoreOfARecordRaisesItsVersion_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("raises");

        const QString strPerson = "OWNER_CODE = 'P1'";
        const QString strController = "DEVICE_CODE = 5";
        const QString strGroup = "GROUP_ID = '0|5'";
        QTest::newRow("person's card") << "ACM_owner" << strPerson
                                       << "UPDATE ACM_owner SET CARD_NUMBER = 'B1' WHERE OWNER_CODE = 'P1'" << true;
        QTest::newRow("person's status") << "ACM_owner" << strPerson
                                         << "UPDATE ACM_owner SET ORVOSTATUS = 1 WHERE OWNER_CODE = 'P1'" << true;
        // Only the case differs from the name AddPerson gives. A comparison that ignores case
        // would take the two as equal and miss this store, so the version has to follow an exact
        // comparison.
        QTest::newRow("person's name in another case")
            << "ACM_owner" << strPerson << "UPDATE ACM_owner SET OWNER_Name = 'NAME P1' WHERE OWNER_CODE = 'P1'"
            << true;
        // The UPDATE matches the row but changes no value. If it raised the version, another
        // operator's open form would be refused although nothing in the record differs.
        QTest::newRow("person stored as it was")
            << "ACM_owner" << strPerson << "UPDATE ACM_owner SET OWNER_Name = OWNER_Name WHERE OWNER_CODE = 'P1'"
            << false;
        // Written outside the person's form. Raising the version here would turn every form that
        // has read this person stale without a change its operator could see.
        QTest::newRow("person's right state") << "ACM_owner" << strPerson
                                              << "UPDATE ACM_owner SET OWNER_ACCESS_RIGHT_STATE = 1 WHERE "
                                                 "OWNER_CODE = 'P1'"
                                              << false;
        QTest::newRow("person's dropped cards") << "ACM_owner" << strPerson
                                                << "UPDATE ACM_owner SET OLD_CARD_NUMBER = 'A0' WHERE OWNER_CODE = "
                                                   "'P1'"
                                                << false;
        QTest::newRow("controller's address") << "ACM_DEV_CONTROL" << strController
                                              << "UPDATE ACM_DEV_CONTROL SET DEVICE_IP = '10.0.0.5' WHERE "
                                                 "DEVICE_CODE = 5"
                                              << true;
        QTest::newRow("controller's download count")
            << "ACM_DEV_CONTROL" << strController
            << "UPDATE ACM_DEV_CONTROL SET RIGHT_FULL_WRITES = RIGHT_FULL_WRITES + 1 WHERE DEVICE_CODE = 5" << false;
        // The statement writes ACM_DEV_DOOR, while the version is read from ACM_DEV_CONTROL: a
        // controller and its doors are stored as one record and share one version.
        QTest::newRow("door renamed") << "ACM_DEV_CONTROL" << strController
                                      << "UPDATE ACM_DEV_DOOR SET DOOR_NAME = 'Gate' WHERE DEVICE_CODE = 5 AND "
                                         "DOOR_CODE = 1"
                                      << true;
        // Without a DOOR_CODE this changes all doors of the controller in one statement. The
        // version may rise more than once; the test only asks whether it differs.
        QTest::newRow("door's hold time") << "ACM_DEV_CONTROL" << strController
                                          << "UPDATE ACM_DEV_DOOR SET LOCK_HOLD_DURATION = 5000 WHERE DEVICE_CODE = 5"
                                          << true;
        QTest::newRow("door added") << "ACM_DEV_CONTROL" << strController
                                    << "INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, DOOR_INDEX, "
                                       "ENABLE) VALUES (5, 3, 'Door 5-3', 3, 1)"
                                    << true;
        // The role list is derived data, rebuilt by the stored function fSyncRoleInfoToDoor, so it
        // is the one door column in this list that leaves the version alone.
        QTest::newRow("door's role list") << "ACM_DEV_CONTROL" << strController
                                          << "UPDATE ACM_DEV_DOOR SET ROLE_IDS = '7' WHERE DEVICE_CODE = 5" << false;
        QTest::newRow("group's count") << "ACM_COMBOCARD_GROUP" << strGroup
                                       << "UPDATE ACM_COMBOCARD_GROUP SET VALIDGROUPCOUNT = 2 WHERE GROUP_ID = '0|5'"
                                       << true;
        QTest::newRow("group switched off") << "ACM_COMBOCARD_GROUP" << strGroup
                                            << "UPDATE ACM_COMBOCARD_GROUP SET ENABLE = 0 WHERE GROUP_ID = '0|5'"
                                            << true;
        QTest::newRow("member added") << "ACM_COMBOCARD_GROUP" << strGroup
                                      << "INSERT INTO ACM_COMBOCARD_PERSON (GROUP_ID, SMALLGROUPNO, CARDID, OPENTYPE) "
                                         "VALUES ('0|5', 1, 'B2', 0)"
                                      << true;
        // Removes the member from initTestCase together with 'B2' from the row before. The group
        // stays without members, and its own row still carries the version.
        QTest::newRow("member removed") << "ACM_COMBOCARD_GROUP" << strGroup
                                        << "DELETE FROM ACM_COMBOCARD_PERSON WHERE GROUP_ID = '0|5'" << true;
    }

    void everyStoreOfARecordRaisesItsVersion()
    {
        QFETCH(QString, table);
        QFETCH(QString, row);
        QFETCH(QString, statement);
        QFETCH(bool, raises);

        RightsFixture& fx = *m_pShared;
        REQUIRE_TEST_DB(fx.server);

        const QString strBefore = Version(fx, table, row);
        // Text that is no number converts to 0, so a missing row stops the test here. Otherwise
        // two empty results would compare equal and pass a row that expects no change.
        QVERIFY(strBefore.toLongLong() > 0);
        FIXTURE_OK(fx.AdminExec(statement));
        const QString strAfter = Version(fx, table, row);
        // One comparison covers both directions: with "raises" true the texts must differ, with
        // false they must be the same.
        QCOMPARE(strAfter != strBefore, raises);
    }

    // What the window reads carries the version, and a form's store finds its
    // row held, changed or gone; a row deleted and made again under its key
    // is not at the version read of the one before.
    void aStoreFindsTheRowAsItWasRead()
    {
        RightsFixture& fx = *m_pShared;
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = CDataBase::GetInstance();
        FIXTURE_OK(fx.AddPerson("P2"));
        FIXTURE_OK(fx.AddController(6, 2));

        STAFF person;
        QCOMPARE(pDb->ReadStoredStaff("P2", &person), CDataBase::RowRead::Read);
        QCOMPARE(QString::number(person.nRowVersion), Version(fx, "ACM_owner", "OWNER_CODE = 'P2'"));
        DEVICE controller;
        QCOMPARE(pDb->ReadStoredDevice(6, &controller), CDataBase::RowRead::Read);
        QCOMPARE(controller.doors.size(), size_t(2));
        QCOMPARE(QString::number(controller.nRowVersion), Version(fx, "ACM_DEV_CONTROL", "DEVICE_CODE = 6"));
        // The list read must carry the version as well as the single read does, since a form may
        // be filled from either.
        std::vector<STAFF> persons;
        QVERIFY(pDb->GetAllStaff(&persons));
        const auto listed = std::find_if(persons.begin(), persons.end(),
                                         [](const STAFF& staff) { return staff.OWNER_CODE == "P2"; });
        QVERIFY(listed != persons.end());
        QCOMPARE(listed->nRowVersion, person.nRowVersion);
        // A read that finds nothing must leave the struct as it was: nRead is taken from person
        // after this call, and the Held check below fails if P2's version is lost here.
        QCOMPARE(pDb->ReadStoredStaff("P9", &person), CDataBase::RowRead::Gone);
        QCOMPARE(pDb->ReadStoredDevice(9, &controller), CDataBase::RowRead::Gone);

        using Row = CDataBase::VersionedRow;
        using At = CDataBase::RowAtVersion;
        const qint64 nRead = person.nRowVersion;
        // Locks the row in a transaction of its own, so the lock ends with the call and the
        // AdminExec statements that follow do not wait for it. The state starts as Failed, which
        // shows up in the comparison if the transaction never runs its body.
        const auto locked = [&](const QString& strCode, qint64 nVersion) {
            At state = At::Failed;
            pDb->RunInTransaction([&] {
                state = pDb->LockRowAtVersion(Row::Person, strCode, nVersion);
                return true;
            });
            return state;
        };
        QCOMPARE(locked("P2", nRead), At::Held);
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_owner SET CARD_NUMBER = 'C2' WHERE OWNER_CODE = 'P2'"));
        QCOMPARE(locked("P2", nRead), At::Changed);
        FIXTURE_OK(fx.AdminExec("DELETE FROM ACM_owner WHERE OWNER_CODE = 'P2'"));
        // No row of the old P2 is left in either table when AddPerson makes it again below.
        FIXTURE_OK(fx.AdminExec("DELETE FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P2'"));
        QCOMPARE(locked("P2", nRead), At::Gone);
        FIXTURE_OK(fx.AddPerson("P2"));
        // The new row exists under the same key but must not match. Were versions counted per row,
        // the new P2 could start at the number read before; drawn from one rising sequence they
        // cannot repeat: read at 40, changed to 41, deleted, made again at 42.
        QCOMPARE(locked("P2", nRead), At::Changed);

        // Starts false, so the check below proves that the call set it. The refusal also leaves a
        // message for the operator that begins with the label passed in.
        bool bOvertaken = false;
        QVERIFY(!pDb->HoldsRowVersion(Row::Person, "P2", nRead, "Name P2(P2)", &bOvertaken));
        QVERIFY(bOvertaken);
        QVERIFY2(pDb->GetLastError().startsWith("Name P2(P2): Another operator changed this person"),
                 qPrintable(pDb->GetLastError()));
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include has to stay, because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRowVersions)
#include "tst_row_versions.moc"
