// The jobs of the customer's change-record system (sync type 3) on the worker
// loop: the customer's change records staged a thousand at a time, turned into
// persons and pending rights on the named controllers, and archived.

#include "SyncTestFixture.h"

#include <QHostAddress>
#include <QtTest>

namespace {

const QString kChangeRecordNo = "LMTQ/ChangeRecordNo";

}  // namespace

class TestSyncChangeRecords : public QObject
{
    Q_OBJECT

private slots:
    void reloadTakesAThousandAtATime()
    {
        SyncFixture fx("reload");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(3);
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        QVERIFY2(pDb->GetSyncError().isEmpty(), qPrintable(pDb->GetSyncError()));
        SyncReports reports(pDb);
        QVERIFY(fx.CustomerExec("INSERT INTO t_changerecord SELECT seq, CONCAT('U', seq), 1000 + seq, NULL, NULL, 1, "
                                "'10.0.0.1', CONCAT('User ', seq) FROM seq_1_to_2500")
                    .isEmpty());

        // No position yet: the first reload starts at the beginning.
        for (const int nExpected : {1000, 2000, 2500, 2500}) {
            pDb->LMTQReloadChangeRecord();
            fx.DrainWorker();
            QCOMPARE(reports.OfType(1).size(), reports.results.size());
            QCOMPARE(reports.OfType(1).last().nResult, 1);
            QCOMPARE(fx.local.ConfigValue("SyncDataBase.ini", kChangeRecordNo), QString::number(nExpected));
            QCOMPARE(fx.local.AdminValue("SELECT COUNT(*) FROM ACM_LMTQ_CHANGERECORD"), QString::number(nExpected));
        }
    }

    void reloadStagesTheLatestRowOfEachUser()
    {
        SyncFixture fx("staging");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(3);
        // The controllers read card numbers in hexadecimal here.
        fx.local.SetConfigValue("SyncDataBase.ini", "SystemSet/ShowCardType", 3);
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        SyncReports reports(pDb);
        // One reload: its result, and the position it leaves.
        auto reload = [&] {
            pDb->LMTQReloadChangeRecord();
            fx.DrainWorker();
            return qMakePair(reports.OfType(1).size() == reports.results.size() ? reports.OfType(1).last().nResult : -1,
                             fx.local.ConfigValue("SyncDataBase.ini", kChangeRecordNo));
        };
        QVERIFY(fx.CustomerExec(
                      "INSERT INTO t_changerecord VALUES "
                      "(1, 'U1', '111', '2024-01-01 08:00:00', '2024-12-31 18:00:00', 2, '10.0.0.1', 'First'), "
                      "(2, 'U2', '', NULL, NULL, 1, '10.0.0.1', 'No card'), "
                      "(3, 'U1', '333', NULL, '2025-06-30 00:00:00', 1, '10.0.0.2', ''), "
                      "(4, 'O''Hara', '444', NULL, NULL, 1, '10.0.0.2', 'D''Arcy \\\\ North'), "
                      "(5, 'U5', '  ', NULL, NULL, 1, '10.0.0.1', 'Blank card')")
                    .isEmpty());

        // Rows without a card are left out, but the last one still counts as read.
        QCOMPARE(reload(), qMakePair(1, QString("5")));
        QCOMPARE(fx.local.AdminColumn("SELECT CONCAT_WS('|', PWID, USERID, CARDID, TOVANA_CARDID, USERNAME, START_TIME, "
                                      "END_TIME, USER_Type, DEV_IP) FROM ACM_LMTQ_CHANGERECORD ORDER BY PWID"),
                 QStringList({"3|U1|333|0000014D|U1||2025-06-30|1|10.0.0.2",
                              "4|O'Hara|444|000001BC|D'Arcy \\\\ North|||1|10.0.0.2"}));

        // A row the staging table refuses (this customer's card numbers may be
        // longer) ends the reload; the position stays, so the next reload reads
        // it again.
        QVERIFY(fx.CustomerExec("ALTER TABLE t_changerecord MODIFY cardid VARCHAR(40)").isEmpty());
        QVERIFY(fx.CustomerExec("INSERT INTO t_changerecord VALUES (6, 'U6', '6', NULL, NULL, 1, '10.0.0.1', 'Six'), "
                                "(7, 'U7', '777777777777777777777', NULL, NULL, 1, '10.0.0.1', 'Seven')")
                    .isEmpty());
        QCOMPARE(reload(), qMakePair(0, QString("5")));
        QVERIFY(reports.OfType(1).last().strError.contains("CARDID"));
        QVERIFY(fx.CustomerExec("UPDATE t_changerecord SET cardid = '7' WHERE id = 7").isEmpty());
        QCOMPARE(reload(), qMakePair(1, QString("7")));
        QCOMPARE(fx.local.AdminColumn("SELECT USERID FROM ACM_LMTQ_CHANGERECORD ORDER BY PWID"),
                 QStringList({"U1", "O'Hara", "U6", "U7"}));
    }

    void stagedUsersBecomePersonsWithRights()
    {
        SyncFixture fx("persons");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(3);
        fx.local.SetConfigValue("SyncDataBase.ini", "LMTQ/CardPassword", "246810");
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        SyncReports reports(pDb);
        const QString strChanges = pDb->GetDeviceRightChangeTable();

        // Nothing staged: the cycle ends here.
        pDb->LMTQReadChangePerson();
        fx.DrainWorker();
        QCOMPARE(reports.OfType(2).size(), 1);
        QCOMPARE(reports.OfType(2).first().nResult, 0);
        QCOMPARE(reports.OfType(2).first().strError, QString());

        for (const QString& strSql :
             {QString("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP) VALUES (7, '10.0.0.1'), (8, ' 10.0.0.2 '), "
                      "(9, '10.0.0.9'), (10, '  ')"),
              QString("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, OWNER_TEL, CARD_NUMBER) VALUES "
                      "('U1', 'Old name', '555', 'OLD')"),
              // U1's committed rights, and a change row for one of them that a
              // controller has already accepted.
              QString("INSERT INTO acm_access_device_right (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                      "Oper_Type, RecNumber) VALUES ('U1', 8, 7, '01FFFFFF', 0, 12), ('U1', 4, 9, 'FF01FFFF', 0, 13)"),
              // A right O'Hara gets on controller 8 that a controller took
              // earlier and no commit has folded in yet.
              QString("INSERT INTO `%1` (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber, "
                      "SyncOK) VALUES ('U1', 12, 7, '0101FFFF', 2, 40, 1), ('O''Hara', 8, 8, '01FFFFFF', 1, -1, 1)")
                  .arg(strChanges),
              QString("INSERT INTO ACM_LMTQ_CHANGERECORD (PWID, USERID, CARDID, TOVANA_CARDID, USERNAME, START_TIME, "
                      "END_TIME, USER_Type, DEV_IP) VALUES "
                      "(1, 'U1', 'C1', 'C1', 'New name', '2024-01-01', '', 1, '10.0.0.3, ,10.0.0.1'), "
                      "(2, 'O''Hara', 'C2', 'C2', 'D''Arcy', '', '2025-01-01', 1, ' 10.0.0.2')")})
            QVERIFY2(fx.local.AdminExec(strSql).isEmpty(), qPrintable(fx.local.AdminExec(strSql)));

        pDb->LMTQReadChangePerson();
        fx.DrainWorker();
        QCOMPARE(reports.OfType(2).size(), 2);
        QVERIFY2(reports.OfType(2).last().nResult == 1, qPrintable(reports.OfType(2).last().strError));

        // An existing person gets name, card and validity only; a new one the
        // integration's defaults.
        QCOMPARE(fx.local.AdminColumn("SELECT CONCAT_WS('|', OWNER_CODE, OWNER_Name, CARD_NUMBER, "
                                      "IFNULL(START_DATE, '-'), IFNULL(END_DATE, '-'), OWNER_TEL, PASSWORD, STATUS, "
                                      "OWNER_ACCESS_RIGHT_STATE) FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"O'Hara|D'Arcy|C2|-|2025-01-01||246810|1|2", "U1|New name|C1|2024-01-01|-|555||1|2"}));
        QCOMPARE(fx.local.AdminValue("SELECT COUNT(*) FROM ACM_OWNER_EXIT WHERE OWNER_CODE IN ('U1', 'O''Hara')"),
                 QString("2"));
        // U1's new card reaches every controller that holds its card record,
        // and its old card is removed where it is left.
        QCOMPARE(fx.local.AdminColumn("SELECT CONCAT(OWNER_CODE, '|', DEVICE_CODE) FROM ACM_ACCESS_RIGHT_REWRITE ORDER "
                                      "BY OWNER_CODE, DEVICE_CODE"),
                 QStringList({"U1|7", "U1|9"}));
        QCOMPARE(fx.local.AdminValue("SELECT OLD_CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'U1'"), QString("OLD"));

        // All doors of the named controllers; the right on a controller no
        // longer named is deleted, from the record the controller holds. A
        // row a controller had taken becomes a change no controller has seen.
        const QString strRows = QString("SELECT CONCAT_WS('|', OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, "
                                        "Oper_Type, RecNumber, SyncOK) FROM `%1` ORDER BY OWNER_CODE, DEVICE_CODE")
                                    .arg(strChanges);
        const QStringList expected = {"O'Hara|8|15|00000000|2|-1|0", "U1|7|15|00000000|2|40|0",
                                      "U1|9|4|FF01FFFF|3|13|0"};
        QCOMPARE(fx.local.AdminColumn(strRows), expected);

        // The next cycle over the same staging meets its own pending rows.
        pDb->LMTQReadChangePerson();
        fx.DrainWorker();
        QVERIFY2(reports.OfType(2).last().nResult == 1, qPrintable(reports.OfType(2).last().strError));
        QCOMPARE(fx.local.AdminColumn(strRows).size(), 3);

        // Written to the controllers: the staged rows go to the history.
        pDb->LMTQFinishedChangePerson();
        fx.DrainWorker();
        QCOMPARE(reports.OfType(3).size(), 1);
        QCOMPARE(reports.OfType(3).first().nResult, 1);
        QCOMPARE(fx.local.AdminValue("SELECT COUNT(*) FROM ACM_LMTQ_CHANGERECORD"), QString("0"));
        QCOMPARE(fx.local.AdminColumn("SELECT USERID FROM ACM_LMTQ_CHANGERECORD_HISTORY ORDER BY PWID"),
                 QStringList({"U1", "O'Hara"}));
    }

    // Another client's delete of U1 failed on controller 7 and left its
    // removal there. The customer's record given since is the later edit:
    // the removal must not take it away with that client's next download.
    void aStagedRightHoldsOverAnotherClientsRevoke()
    {
        SyncFixture fx("revoked");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(3);
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        SyncReports reports(pDb);
        const QString strOwn = QHostAddress(pDb->GetChangeClient().toUInt()).toString();
        QVERIFY2(pDb->UseChangeTablesOf("10.0.0.2"), qPrintable(pDb->GetLastError()));
        const QString strOther = pDb->GetDeviceRightChangeTable();
        QVERIFY2(pDb->UseChangeTablesOf(strOwn), qPrintable(pDb->GetLastError()));

        for (const QString& strSql :
             {QString("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP) VALUES (7, '10.0.0.1'), (8, '10.0.0.8')"),
              QString("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER) VALUES ('U1', 'Name', 'OLD')"),
              QString("INSERT INTO acm_access_device_right (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                      "Oper_Type, RecNumber) VALUES ('U1', 8, 7, '01FFFFFF', 0, 12)"),
              // The revoke's removals: one where the record names the
              // controller, one where it does not.
              QString("INSERT INTO `%1` (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber, "
                      "BY_REVOKE) VALUES ('U1', 8, 7, '01FFFFFF', 3, 12, 1), ('U1', 15, 8, 'FFFFFFFF', 3, -1, 1)")
                  .arg(strOther),
              QString("INSERT INTO ACM_LMTQ_CHANGERECORD (PWID, USERID, CARDID, TOVANA_CARDID, USERNAME, START_TIME, "
                      "END_TIME, USER_Type, DEV_IP) VALUES (1, 'U1', 'C1', 'C1', 'Name', '', '', 1, '10.0.0.1')")})
            QVERIFY2(fx.local.AdminExec(strSql).isEmpty(), qPrintable(fx.local.AdminExec(strSql)));

        pDb->LMTQReadChangePerson();
        fx.DrainWorker();
        QCOMPARE(reports.OfType(2).size(), 1);
        QVERIFY2(reports.OfType(2).last().nResult == 1, qPrintable(reports.OfType(2).last().strError));
        // On controller 7 the removal is a companion of the committed right
        // now, which no download sends unless the pair is to be rewritten;
        // on controller 8 it stays.
        QCOMPARE(fx.local.AdminColumn(QString("SELECT CONCAT_WS('|', DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, "
                                              "Oper_Type) FROM `%1` ORDER BY DEVICE_CODE")
                                          .arg(strOther)),
                 QStringList({"7|8|01FFFFFF|4", "8|15|FFFFFFFF|3"}));
    }

    // One refused change record stops nothing. L9 holds the card "000000C1";
    // the customer gives U1 the same card as "C1" and U2 a card nobody holds:
    // U2 is stored with its rights and archived, U1 stays staged with its
    // reason, told once; later cycles take U1 again, silently, and once L9
    // has another card, U1 goes through.
    void aRefusedRowIsSetAsideAndTakenAgain()
    {
        SyncFixture fx("setaside");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(3);
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        SyncReports reports(pDb);
        const QString strChanges = pDb->GetDeviceRightChangeTable();
        for (const QString& strSql :
             {QString("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP) VALUES (7, '10.0.0.1')"),
              QString("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER) VALUES ('L9', 'Lee', '000000C1')"),
              QString("INSERT INTO ACM_LMTQ_CHANGERECORD (PWID, USERID, CARDID, TOVANA_CARDID, USERNAME, START_TIME, "
                      "END_TIME, USER_Type, DEV_IP) VALUES (1, 'U1', 'c1', 'C1', 'Une', '', '', 1, '10.0.0.1'), "
                      "(2, 'U2', 'C2', 'C2', 'Deux', '', '', 1, '10.0.0.1')")})
            QVERIFY2(fx.local.AdminExec(strSql).isEmpty(), qPrintable(fx.local.AdminExec(strSql)));

        // A cycle as the window chains it: the persons, then (the rights
        // written) the archive; the reports of the cycle.
        const auto cycle = [&] {
            reports.results.clear();
            pDb->LMTQReadChangePerson();
            fx.DrainWorker();
            if (!reports.OfType(2).isEmpty() && reports.OfType(2).last().nResult == 1) {
                pDb->LMTQFinishedChangePerson();
                fx.DrainWorker();
            }
            QStringList seen;
            for (const SyncReports::Result& result : reports.results)
                seen << QString("%1/%2").arg(result.nType).arg(result.nResult);
            return seen;
        };
        const auto persons = [&] {
            return fx.local.AdminColumn("SELECT CONCAT(OWNER_CODE, ':', CARD_NUMBER) FROM ACM_owner ORDER BY OWNER_CODE");
        };
        const QString strRights = QString("SELECT CONCAT_WS('|', OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, "
                                          "Oper_Type) FROM `%1` ORDER BY OWNER_CODE").arg(strChanges);
        const QString strStaged = "SELECT CONCAT(USERID, ':', REFUSAL IS NOT NULL) FROM ACM_LMTQ_CHANGERECORD";
        const QString strArchived = "SELECT USERID FROM ACM_LMTQ_CHANGERECORD_HISTORY ORDER BY ID";

        QCOMPARE(cycle(), QStringList({"5/0", "2/1", "3/1"}));
        const QString strTold = reports.OfType(5).value(0).strError;
        QVERIFY2(strTold.startsWith("U1 (c1): ") && strTold.contains("Lee(L9)") && strTold.contains("C1")
                     && !strTold.contains('\n'),
                 qPrintable(strTold));
        QCOMPARE(persons(), QStringList({"L9:000000C1", "U2:C2"}));
        QCOMPARE(fx.local.AdminColumn(strRights), QStringList({"U2|7|15|00000000|1"}));
        QCOMPARE(fx.local.AdminColumn(strStaged), QStringList({"U1:1"}));
        QCOMPARE(fx.local.AdminColumn(strArchived), QStringList({"U2"}));

        // Taken again and refused again for the same reason: not told again,
        // and nothing to write or archive.
        for (int nCycle = 0; nCycle < 2; ++nCycle)
            QCOMPARE(cycle(), QStringList({"2/0"}));
        QCOMPARE(persons(), QStringList({"L9:000000C1", "U2:C2"}));
        QCOMPARE(fx.local.AdminColumn(strStaged), QStringList({"U1:1"}));

        // L9 re-carded: the next cycle stores U1.
        STAFF lee;
        lee.OWNER_CODE = "L9";
        QVERIFY(pDb->GetStaff(&lee));
        lee.CARD_NUMBER = "000000D9";
        QVERIFY2(pDb->ModifyStaff(lee, true, "L9", QString()), qPrintable(pDb->GetLastError()));
        QCOMPARE(cycle(), QStringList({"2/1", "3/1"}));
        QCOMPARE(persons(), QStringList({"L9:000000D9", "U1:C1", "U2:C2"}));
        QCOMPARE(fx.local.AdminColumn(strRights), QStringList({"U1|7|15|00000000|1", "U2|7|15|00000000|1"}));
        QCOMPARE(fx.local.AdminColumn(strStaged), QStringList());
        QCOMPARE(fx.local.AdminColumn(strArchived), QStringList({"U2", "U1"}));
    }

    // A card given again is ordinary in the customer's records: a row whose
    // card a later row of the same intake takes from its holder is stored in
    // that intake, whatever their order, and a row that cannot pass is told
    // by name. Rows of a part, and a part, are each stored whole.
    void aCardGivenAgainPassesInOneIntake()
    {
        SyncFixture fx("cardagain");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(3);
        fx.StartWorker();
        CDataBase* pDb = fx.local.Start();
        SyncReports reports(pDb);
        for (const QString& strSql :
             {QString("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER) VALUES ('U3', 'Trois', 'C3'), "
                      "('L8', 'Lou', 'C8')"),
              // U4 takes U3's card, which U3 gives up for C9 in a later
              // record; U5 wants L8's card, which nobody gives up.
              QString("INSERT INTO ACM_LMTQ_CHANGERECORD (PWID, USERID, CARDID, TOVANA_CARDID, USERNAME, START_TIME, "
                      "END_TIME, USER_Type, DEV_IP) VALUES (1, 'U4', 'c3', 'C3', 'Quatre', '', '', 1, ''), "
                      "(2, 'U3', 'C9', 'C9', 'Trois', '', '', 1, ''), (3, 'U5', 'C8', 'C8', 'Cinq', '', '', 1, '')")})
            QVERIFY2(fx.local.AdminExec(strSql).isEmpty(), qPrintable(fx.local.AdminExec(strSql)));
        pDb->LMTQReadChangePerson();
        fx.DrainWorker();
        QCOMPARE(reports.OfType(2).size(), 1);
        QCOMPARE(reports.OfType(2).first().nResult, 1);
        QCOMPARE(reports.OfType(5).size(), 1);
        QVERIFY2(reports.OfType(5).first().strError.startsWith("U5 (C8): ")
                     && reports.OfType(5).first().strError.contains("L8"),
                 qPrintable(reports.OfType(5).first().strError));
        QCOMPARE(fx.local.AdminColumn("SELECT CONCAT(OWNER_CODE, ':', CARD_NUMBER, ':', IFNULL(OLD_CARD_NUMBER, '')) "
                                      "FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"L8:C8:", "U3:C9:C3", "U4:C3:"}));
        QCOMPARE(fx.local.AdminColumn("SELECT USERID FROM ACM_LMTQ_CHANGERECORD WHERE REFUSAL IS NOT NULL"),
                 QStringList{"U5"});

        // The next cycle stores U3 again with the card it holds beside U4's
        // new card, in one part: U3 keeps the card it gave up queued for
        // removal, and U4's old card joins its own.
        pDb->LMTQFinishedChangePerson();
        fx.DrainWorker();
        QVERIFY(fx.local.AdminExec("INSERT INTO ACM_LMTQ_CHANGERECORD (PWID, USERID, CARDID, TOVANA_CARDID, USERNAME, "
                                   "START_TIME, END_TIME, USER_Type, DEV_IP) VALUES (4, 'U3', 'C9', 'C9', 'Trois', '', "
                                   "'', 1, ''), (5, 'U4', 'C4', 'C4', 'Quatre', '', '', 1, '')")
                    .isEmpty());
        pDb->LMTQReadChangePerson();
        fx.DrainWorker();
        QCOMPARE(reports.OfType(2).last().nResult, 1);
        QCOMPARE(fx.local.AdminColumn("SELECT CONCAT(OWNER_CODE, ':', CARD_NUMBER, ':', IFNULL(OLD_CARD_NUMBER, '')) "
                                      "FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"L8:C8:", "U3:C9:C3", "U4:C4:C3"}));
    }
};

QTEST_GUILESS_MAIN(TestSyncChangeRecords)
#include "tst_sync_change_records.moc"
