// Writing change rows against the real server: single rows, the batch at its
// 100/101 boundary and after a failed flush, and the two copies with their
// door-mask and time-template arithmetic.

#include "Language.h"
#include "RightsFixture.h"

#include <QtTest>

class TestRightChanges : public QObject
{
    Q_OBJECT

private slots:
    void singleChangeRows()
    {
        RightsFixture fx("rchg_single");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.EnsureController(3));
        // The roles given (a switch to a role the database lacks is refused).
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (6, 'Six'), (8, 'Eight')"));
        // A code with a quote and a backslash is stored as it is.
        const QString strOdd = "O'Neil\\1";
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER) VALUES ('O''Neil\\\\1', "
                                "'Odd', '1001')"));
        QVERIFY2(pDb->SaveRightChange(Right(strOdd, 3, 8, "01FFFFFF", 1), 0), qPrintable(pDb->GetLastError()));
        ACCESSRIGHT role = Right(strOdd, 6, 0, "2", 1);
        QVERIFY(pDb->SaveRightChange(role, 1));
        QCOMPARE(fx.RoleChanges(pDb), QStringList({strOdd + "|6|-1|2|1|-1|0"}));

        // A second edit updates the pending rows, mask and role included.
        ACCESSRIGHT pending = Right(strOdd, 3, 0, QString(), 0);
        QCOMPARE(pDb->GetStaffRight(&pending, 0, true), 1);
        QCOMPARE(pending.RIGHT_SOURCE, 1);
        QCOMPARE(pending.DOOR_CODE, 8);
        pending.DOOR_CODE = 12;
        pending.TIME_TEMPLATE_ID = "0101FFFF";
        QVERIFY(pDb->SaveRightChange(pending, 0));
        ACCESSRIGHT pendingRole;
        pendingRole.OWNER_CODE = strOdd;
        QCOMPARE(pDb->GetStaffRight(&pendingRole, 1, true), 1);
        QCOMPARE(pendingRole.DEVICE_CODE, 6);
        QCOMPARE(pendingRole.DOOR_CODE, 0);
        pendingRole.DEVICE_CODE = 8;
        pendingRole.Oper_Type = 2;
        QVERIFY(pDb->SaveRightChange(pendingRole, 1));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({strOdd + "|3|12|0101FFFF|1|-1|0"}));
        QCOMPARE(fx.RoleChanges(pDb), QStringList({strOdd + "|8|-1|2|2|-1|0"}));

        // An insert where a pending row exists fails with the database's text.
        QVERIFY(!pDb->SaveRightChange(Right(strOdd, 3, 8, "01FFFFFF", 1), 0));
        QVERIFY(pDb->GetLastError().contains("Duplicate"));

        // No row anywhere: an empty template, the caller's other fields kept.
        ACCESSRIGHT none = Right("nobody", 3, 4, "XX", 3);
        QCOMPARE(pDb->GetStaffRight(&none, 0, true), 1);
        QCOMPARE(none.RIGHT_SOURCE, 2);
        QCOMPARE(none.TIME_TEMPLATE_ID, QString());
        QCOMPARE(none.DOOR_CODE, 4);
        QCOMPARE(none.Oper_Type, short(3));
    }

    // An editor reads the pending row; before it saves, the right writer's
    // commit takes the row (deleted) or a download marks it written against a
    // base. The save stores the edit as a change no controller has seen: it
    // neither succeeds on nothing nor keeps the written mark.
    void anEditOfAPendingRowIsStoredWhateverBecameOfTheRow_data()
    {
        QTest::addColumn<int>("nRightType");
        QTest::addColumn<QString>("strMeanwhile");
        QTest::newRow("device row committed") << 0 << "DELETE FROM %1";
        QTest::newRow("role row committed") << 1 << "DELETE FROM %1";
        QTest::newRow("device row marked written") << 0 << "UPDATE %1 SET SyncOK = 1, BASE_RIGHT = '4:01FFFFFF'";
        QTest::newRow("role row marked written") << 1 << "UPDATE %1 SET SyncOK = 1, BASE_RIGHT = '6:2'";
    }
    void anEditOfAPendingRowIsStoredWhateverBecameOfTheRow()
    {
        QFETCH(int, nRightType);
        QFETCH(QString, strMeanwhile);
        RightsFixture fx("rchg_lost_edit");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (6, 'Six')"));
        FIXTURE_OK(fx.EnsureController(3));
        FIXTURE_OK(fx.AddPerson("P"));
        const QString strTable = nRightType == 1 ? pDb->GetRoleRightChangeTable() : pDb->GetDeviceRightChangeTable();
        QVERIFY(pDb->SaveRightChange(Right("P", nRightType == 1 ? 6 : 3, 4, nRightType == 1 ? "2" : "01FFFFFF", 1),
                                     nRightType));
        ACCESSRIGHT pending = Right("P", 3, 0, QString(), 0);
        QCOMPARE(pDb->GetStaffRight(&pending, nRightType, true), 1);
        QCOMPARE(pending.RIGHT_SOURCE, 1);

        FIXTURE_OK(fx.AdminExec(strMeanwhile.arg("`" + strTable + "`")));
        pending.DOOR_CODE = 12;
        pending.TIME_TEMPLATE_ID = nRightType == 1 ? "3" : "0101FFFF";
        pending.Oper_Type = 2;
        QVERIFY2(pDb->SaveRightChange(pending, nRightType), qPrintable(pDb->GetLastError()));
        const QString strKeyAndRight = nRightType == 1 ? "ROLE_CODE, TIME_TEMPLATE_ID" : "DOOR_CODE, TIME_TEMPLATE_ID";
        QCOMPARE(fx.Rows("SELECT OWNER_CODE, " + strKeyAndRight + ", Oper_Type, SyncOK, BASE_RIGHT FROM `" + strTable
                         + "`"),
                 QStringList({nRightType == 1 ? "P|6|3|2|0|NULL" : "P|12|0101FFFF|2|0|NULL"}));
    }

    void batchRunsAtTheHundredAndFirstStatement()
    {
        RightsFixture fx("rchg_batch");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        QVERIFY(pDb->FlushRightChangeBatch());  // nothing queued

        for (int i = 0; i < 100; ++i)
            QVERIFY(pDb->AddRightChangeToBatch(Right(QString("P%1").arg(i, 3, 10, QChar('0')), 3, 8, "01FFFFFF", 1), 0));
        QVERIFY(fx.DeviceChanges(pDb).isEmpty());
        // The 101st, an update of the first row, runs with the others and after them.
        QVERIFY(pDb->ModifyRightChangeToBatch(Right("P000", 3, 8, "09FFFFFF", 2), 0));
        const QStringList rows = fx.DeviceChanges(pDb);
        QCOMPARE(rows.size(), 100);
        QCOMPARE(rows.first(), QString("P000|3|8|09FFFFFF|2|-1|0"));
        QCOMPARE(rows.last(), QString("P099|3|8|01FFFFFF|1|-1|0"));
        QVERIFY(pDb->FlushRightChangeBatch());  // the queue was emptied
        QCOMPARE(fx.DeviceChanges(pDb).size(), 100);

        // The role rows of the batch carry the role the person leaves.
        ACCESSRIGHT role = Right("R1", 4, 0, "1", 2);
        role.OLD_ROLE_CODE = "3";
        QVERIFY(pDb->AddRightChangeToBatch(role, 1));
        QVERIFY(pDb->AddRightChangeToBatch(Right("R2", 4, 0, "1", 1), 1));
        QVERIFY(pDb->FlushRightChangeBatch());
        QCOMPARE(fx.RoleChanges(pDb), QStringList({"R1|4|3|1|2|-1|0", "R2|4|-1|1|1|-1|0"}));
    }

    void aFailedFlushIsDroppedAndReportedOnce()
    {
        RightsFixture fx("rchg_flushfail");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("B"));
        FIXTURE_OK(fx.EnsureController(3));
        QVERIFY(pDb->SaveRightChange(Right("B", 3, 8, "01FFFFFF", 1), 0));

        QVERIFY(pDb->AddRightChangeToBatch(Right("A", 3, 4, "FF02FFFF", 1), 0));
        QVERIFY(pDb->AddRightChangeToBatch(Right("B", 3, 4, "FF02FFFF", 1), 0));
        QVERIFY(pDb->AddRightChangeToBatch(Right("C", 3, 4, "FF02FFFF", 1), 0));
        QVERIFY(!pDb->FlushRightChangeBatch());
        QVERIFY(pDb->GetLastError().contains("Duplicate"));
        // None of the batch was written, A included.
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"B|3|8|01FFFFFF|1|-1|0"}));

        // The failed batch is gone: the next, unrelated edit goes through alone,
        // and a commit later holds nothing of what the operator was told failed.
        QVERIFY(pDb->AddRightChangeToBatch(Right("D", 5, 8, "03FFFFFF", 1), 0));
        QVERIFY2(pDb->FlushRightChangeBatch(), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"B|3|8|01FFFFFF|1|-1|0", "D|5|8|03FFFFFF|1|-1|0"}));
        QVERIFY(pDb->FlushRightChangeBatch());

        // The same when the batch runs by itself at its 101st statement.
        for (int i = 0; i < 100; ++i)
            QVERIFY(pDb->AddRightChangeToBatch(Right(QString("Q%1").arg(i), 3, 8, "01FFFFFF", 1), 0));
        QVERIFY(!pDb->AddRightChangeToBatch(Right("B", 3, 4, "FF02FFFF", 1), 0));
        QVERIFY(pDb->FlushRightChangeBatch());
        QCOMPARE(fx.DeviceChanges(pDb).size(), 2);
    }

    void copyOneDoorToAnother()
    {
        RightsFixture fx("rchg_copydoor");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        // Door 1 of controller 5 (mask 4, pair characters 3-4) to door 3 of
        // controller 7 (mask 1, characters 7-8).
        FIXTURE_OK(fx.AddDeviceRight("NEW", 5, 4, "FF03FFFF", 21));   // nothing on 7 yet
        FIXTURE_OK(fx.AddDeviceRight("MERGE", 5, 6, "FF0405FF", 22));
        FIXTURE_OK(fx.AddDeviceRight("MERGE", 7, 8, "01FFFFFF", 23));
        FIXTURE_OK(fx.AddDeviceRight("PEND", 5, 4, "FF06FFFF", 24));
        FIXTURE_OK(fx.AddDeviceRight("HAS", 5, 4, "FF07FFFF", 25));
        FIXTURE_OK(fx.AddDeviceRight("HAS", 7, 1, "FFFFFF01", 26));    // already holds the target door
        FIXTURE_OK(fx.AddDeviceRight("NOT", 5, 8, "08FFFFFF", 27));    // lacks the source door
        FIXTURE_OK(fx.AddPerson("PEND"));
        QVERIFY(pDb->SaveRightChange(Right("PEND", 7, 8, "02FFFFFF", 3), 0));

        QVERIFY(pDb->CopyDoorRight(5, 1, 5, 1));
        QCOMPARE(fx.DeviceChanges(pDb).size(), 1);
        QVERIFY2(pDb->CopyDoorRight(5, 1, 7, 3), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"MERGE|7|9|01FFFF04|1|23|0", "NEW|7|1|FFFFFF03|1|21|0",
                                                     "PEND|7|9|02FFFF06|3|-1|0"}));

        // Two doors of one controller: the right on that controller widens.
        FIXTURE_OK(fx.AdminExec("DELETE FROM `" + pDb->GetDeviceRightChangeTable() + "`"));
        QVERIFY(pDb->CopyDoorRight(5, 0, 5, 3));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"NOT|5|9|08FFFF08|1|27|0"}));
        QVERIFY(!pDb->CopyDoorRight(5, 0, 5, 4));
    }

    void copyOnePersonToAnother()
    {
        RightsFixture fx("rchg_copystaff");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddDeviceRight("P", 3, 12, "0102FFFF", 1));
        FIXTURE_OK(fx.AddDeviceRight("P", 4, 8, "05FFFFFF", 1));
        FIXTURE_OK(fx.AddDeviceRight("P", 6, 2, "FFFF09FF", 1));
        FIXTURE_OK(fx.AddDeviceRight("P", 8, 8, "01FFFFFF", 1));
        FIXTURE_OK(fx.AddRoleRight("P", 2, "4"));
        FIXTURE_OK(fx.AddDeviceRight("Q", 4, 2, "FFFF07FF", 31));
        FIXTURE_OK(fx.AddDeviceRight("Q", 6, 3, "FFFF0904", 32));  // differs only where P has no right
        FIXTURE_OK(fx.AddDeviceRight("Q", 8, 8, "03FFFFFF", 33));
        for (const char* pPerson : {"P", "Q", "R"})
            FIXTURE_OK(fx.AddPerson(pPerson));

        QVERIFY(pDb->CopyStaffRight("P", "P", 2, 0));
        QVERIFY(fx.DeviceChanges(pDb).isEmpty());
        QVERIFY2(pDb->CopyStaffRight("P", "Q", 2, 0), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"Q|3|12|0102FFFF|1|-1|0", "Q|4|10|05FF07FF|1|31|0",
                                                     "Q|8|8|01FFFFFF|1|33|0"}));
        QCOMPARE(fx.RoleChanges(pDb), QStringList({"Q|2|0|4|2|-1|0"}));

        // A pending row of the target (an edit, an earlier copy) is built on:
        // the source's doors are merged into it instead of stored a second time
        // (which the server refused), and the same copy again changes nothing.
        FIXTURE_OK(fx.AdminExec("DELETE FROM `" + pDb->GetDeviceRightChangeTable() + "`"));
        FIXTURE_OK(fx.AdminExec("DELETE FROM `" + pDb->GetRoleRightChangeTable() + "`"));
        QVERIFY(pDb->SaveRightChange(Right("Q", 4, 2, "FFFF07FF", 2), 0));
        const QStringList copied{"Q|3|12|0102FFFF|1|-1|0", "Q|4|10|05FF07FF|2|-1|0", "Q|8|8|01FFFFFF|1|33|0"};
        for (int nCopy = 0; nCopy < 2; ++nCopy) {
            QVERIFY2(pDb->CopyStaffRight("P", "Q", 2, 0), qPrintable(pDb->GetLastError()));
            QCOMPARE(fx.DeviceChanges(pDb), copied);
            QCOMPARE(fx.RoleChanges(pDb), QStringList({"Q|2|0|4|2|-1|0"}));
        }

        // A source role of 0, or the target's own role, writes no role row.
        FIXTURE_OK(fx.AdminExec("DELETE FROM `" + pDb->GetDeviceRightChangeTable() + "`"));
        FIXTURE_OK(fx.AdminExec("DELETE FROM `" + pDb->GetRoleRightChangeTable() + "`"));
        QVERIFY(pDb->CopyStaffRight("P", "Q", 2, 2));
        QVERIFY(pDb->CopyStaffRight("P", "R", 0, 2));
        QVERIFY(fx.RoleChanges(pDb).isEmpty());
    }

    // A right for a person that is not stored (another client deleted it
    // after the editor, the batch or the file read it) is refused with the
    // code on every path that stores one, and nothing of the save stays:
    // stored, it would be reported saved, never reach a controller (a
    // download writes stored persons only) and wait for whoever is given
    // the code next. A right on a controller another client deleted after
    // the editor listed it is refused alike, with the controller's code:
    // the delete took the controller's pending rows, a row stored after it
    // would be reported saved and then dropped, or sent to whichever
    // controller is given the number next. The same save for a stored
    // person on a stored controller goes through.
    void aRightForAPersonOrControllerNotStoredIsRefused_data()
    {
        QTest::addColumn<int>("nPath");
        QTest::addColumn<bool>("bController");
        QTest::newRow("one person's rights, a door") << 0 << false;
        QTest::newRow("one person's rights, a role") << 1 << false;
        QTest::newRow("one person's rights, a door taken away") << 2 << false;
        QTest::newRow("a row of the right import") << 3 << false;
        QTest::newRow("copy rights to the person") << 4 << false;
        QTest::newRow("batch grant") << 5 << false;
        QTest::newRow("batch grant with its download prepared") << 6 << false;
        QTest::newRow("controller: one person's rights, a door") << 0 << true;
        QTest::newRow("controller: one person's rights, a door taken away") << 2 << true;
        QTest::newRow("controller: a row of the right import") << 3 << true;
        QTest::newRow("controller: batch grant") << 5 << true;
        QTest::newRow("controller: batch grant with its download prepared") << 6 << true;
        QTest::newRow("controller: copy a door's rights") << 7 << true;
    }
    void aRightForAPersonOrControllerNotStoredIsRefused()
    {
        QFETCH(int, nPath);
        QFETCH(bool, bController);
        RightsFixture fx("rchg_not_stored");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        for (int nCode : {3, 4, 5})
            FIXTURE_OK(fx.AddController(nCode, 4));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (6, 'Six')"));
        for (const char* pPerson : {"SRC", "KEPT", "GONE"})
            FIXTURE_OK(fx.AddPerson(pPerson));
        FIXTURE_OK(fx.AddDeviceRight("SRC", 3, 8, "01FFFFFF", 11));
        FIXTURE_OK(fx.AddDeviceRight("KEPT", 3, 4, "FF02FFFF", 12));
        FIXTURE_OK(fx.AddDeviceRight("KEPT", 5, 4, "FF02FFFF", 12));
        FIXTURE_OK(fx.AddDeviceRight("GONE", 3, 4, "FF02FFFF", 13));
        // Deleted by another client after the read.
        QVERIFY(pDb->DeleteStaff("GONE"));
        QVERIFY(pDb->DeleteDevice("5"));

        // The save for a person on a controller; "" when stored, else why not.
        const auto save = [&](const QString& strPerson, int nDevice) -> QString {
            bool bOk = false;
            QStringList refused;
            const auto batch = [&](bool bPrepare) {
                CDataBase::BatchRows rows;
                rows.strPerson = strPerson;
                rows.deviceRows.push_back(Right(strPerson, nDevice, 2, "FFFF03FF", 1));
                return pDb->StoreRightBatch({rows}, {}, &refused, bPrepare) == CDataBase::BatchOutcome::Stored;
            };
            switch (nPath) {
            case 0: bOk = pDb->SaveRightChange(Right(strPerson, nDevice, 2, "FFFF03FF", 2), 0); break;
            case 1: bOk = pDb->SaveRightChange(Right(strPerson, 6, 0, "1", 1), 1); break;
            case 2: bOk = pDb->SaveRightChange(Right(strPerson, nDevice, 4, "FF02FFFF", 3), 0); break;
            case 3: bOk = pDb->SaveRightChanges({{Right(strPerson, 3, 6, "FF0203FF", 2), 0},
                                                 {Right(strPerson, nDevice, 2, "FFFF03FF", 1), 0},
                                                 {Right(strPerson, 6, 0, "1", 1), 1}});
                    break;
            case 4: bOk = pDb->CopyStaffRight("SRC", strPerson, 0, 0); break;
            case 5: bOk = batch(false); break;
            case 6: bOk = batch(true); break;
            case 7: bOk = pDb->CopyDoorRight(3, 1, nDevice, 0); break;
            }
            return bOk ? QString() : refused.isEmpty() ? pDb->GetLastError() : refused.join("; ");
        };
        const QString strWhy = bController ? TranslateToQString("No such controller:") + "5"
                                           : TranslateToQString("No such person:") + "GONE";
        const QString strRefused = bController ? save("KEPT", 5) : save("GONE", 4);
        QVERIFY2(strRefused == strWhy || strRefused.endsWith("\t" + strWhy), qPrintable(strRefused));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList());
        QCOMPARE(fx.RoleChanges(pDb), QStringList());

        QCOMPARE(save("KEPT", 4), QString());
        QVERIFY(!(fx.DeviceChanges(pDb) + fx.RoleChanges(pDb)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRightChanges)
#include "tst_right_changes.moc"
