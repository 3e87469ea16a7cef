// The life of a right edit against the real server: the change row, the read
// for the controller writer with its companion rows, the controllers' answers,
// and the commit that keeps exactly what the controllers accepted; the commit
// as one transaction that reports every failing statement; rights read back
// from a controller.

#include "OtherClientThread.h"
#include "RightsFixture.h"

#include <QHostAddress>
#include <QThread>
#include <QtTest>

#include <thread>

// P (card strCard) holding role 7, which has a door on controller 5, and
// the pair marked for rewriting; "" or what went wrong.
static QString MarkedRoleHolder(RightsFixture& fx, const QString& strCard = QString())
{
    for (const QString& strError :
         {fx.AddController(5, 4), fx.AddPerson("P", strCard), fx.AddRoleDoors("(1, 5, 7, 0)"),
          fx.AddRoleRight("P", 7, "2"),
          fx.AdminExec("INSERT INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) VALUES ('P', 5)")}) {
        if (!strError.isEmpty())
            return strError;
    }
    return QString();
}

class TestRightCommit : public QObject
{
    Q_OBJECT

private slots:
    void oneEditThroughTheWholePath()
    {
        RightsFixture fx("rcom_path");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        // A card number whose hexadecimal reading passes 32 bits: the record
        // number the controllers report for it.
        FIXTURE_OK(fx.AddPerson("P1", "3735928559"));
        const qint64 nRecNumber = Q_INT64_C(0x3735928559);
        for (int nDevice : {3, 12, 20})
            FIXTURE_OK(fx.AddController(nDevice, 4));
        FIXTURE_OK(fx.AddDeviceRight("P1", 20, 8, "05FFFFFF", 99));

        // The editor reads the current right, then grants doors 0 and 2 of
        // controller 3 (time groups 1 and 10), all doors of 12, and widens 20.
        const struct { int nDevice; int nMask; const char* strTemplate; } grants[] = {
            {3, 10, "01FF0AFF"}, {12, 15, "02020202"}, {20, 12, "0505FFFF"}};
        for (const auto& grant : grants) {
            ACCESSRIGHT right;
            right.OWNER_CODE = "P1";
            right.DEVICE_CODE = grant.nDevice;
            QCOMPARE(pDb->GetStaffRight(&right, 0, true), 1);
            QCOMPARE(right.RIGHT_SOURCE, 2);
            right.DOOR_CODE = grant.nMask;
            right.TIME_TEMPLATE_ID = grant.strTemplate;
            right.Oper_Type = grant.nDevice == 20 ? 2 : 1;
            QVERIFY2(pDb->SaveRightChange(right, 0), qPrintable(pDb->GetLastError()));
        }
        // A second edit of controller 3 before the download updates the pending row.
        ACCESSRIGHT again;
        again.OWNER_CODE = "P1";
        again.DEVICE_CODE = 3;
        QCOMPARE(pDb->GetStaffRight(&again, 0, true), 1);
        QCOMPARE(again.RIGHT_SOURCE, 1);
        QCOMPARE(again.TIME_TEMPLATE_ID, QString("01FF0AFF"));
        QVERIFY2(pDb->SaveRightChange(again, 0), qPrintable(pDb->GetLastError()));

        // The download reads the pending rows with the person's card data.
        std::vector<ACCESSRIGHT> list;
        QVERIFY2(pDb->GetDeviceRightList(&list, QString(), -1, -1, true, "3,12,20", QString()),
                 qPrintable(pDb->GetLastError()));
        QCOMPARE(int(list.size()), 3);
        QCOMPARE(list[0].DEVICE_CODE, 3);
        QCOMPARE(list[0].DOOR_CODE, 10);
        QCOMPARE(list[0].CARD_NUMBER, QString("3735928559"));
        QCOMPARE(list[0].OWNER_Name, QString("Name P1"));
        QCOMPARE(list[0].END_DATE.date(), QDate(2030, 12, 31));
        QCOMPARE(list[2].DEVICE_CODE, 20);
        QCOMPARE(list[2].Oper_Type, short(2));

        // Controllers 3 and 12 accept the card; 20 never answers.
        const QString strRecNumber = QString::number(nRecNumber);
        QVERIFY(pDb->SetRightSyncOK(3, "P1", strRecNumber));
        QVERIFY(pDb->SetRightSyncOK(12, "P1", strRecNumber));

        QCOMPARE(pDb->CommitRoleRightChanges(), 1);
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceRights(), QStringList({"P1|3|10|01FF0AFF|0|" + strRecNumber,
                                                 "P1|12|15|02020202|0|" + strRecNumber, "P1|20|8|05FFFFFF|0|99"}));
        QCOMPARE(fx.AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P1'"),
                 QString("01FF0AFF:3:10,02020202:12:15,05FFFFFF:20:8"));
        // The change 20 never took waits for its next download.
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P1|20|12|0505FFFF|2|99|0"}));
        QVERIFY(fx.RoleChanges(pDb).isEmpty());

        // The committed right reads back with its wide record number.
        ACCESSRIGHT committed;
        committed.OWNER_CODE = "P1";
        committed.DEVICE_CODE = 3;
        QCOMPARE(pDb->GetStaffRight(&committed, 0, true), 1);
        QCOMPARE(committed.RIGHT_SOURCE, 2);
        QCOMPARE(committed.RecNumber, nRecNumber);
    }

    void companionRowsRideAlongAndAreDropped()
    {
        RightsFixture fx("rcom_comp");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        for (const char* strOwner : {"A", "B", "C"})
            FIXTURE_OK(fx.AddPerson(strOwner));
        FIXTURE_OK(fx.AddController(5, 2));
        FIXTURE_OK(fx.AddController(9, 2));
        FIXTURE_OK(fx.AddRoleDoors("(0, 5, 2, 0)"));
        // A changes role (the old role 2 has a door on 5) and holds direct rights
        // on 5 and 9; B changes a direct right and holds role 2; C only changes
        // a direct right.
        FIXTURE_OK(fx.AddDeviceRight("A", 5, 4, "FF01FFFF", 11));
        FIXTURE_OK(fx.AddDeviceRight("A", 9, 8, "01FFFFFF", 11));
        FIXTURE_OK(fx.AddRoleRight("B", 2, "3", 12));
        ACCESSRIGHT role;
        role.OWNER_CODE = "A";
        role.DEVICE_CODE = 0;
        role.OLD_ROLE_CODE = "2";
        role.TIME_TEMPLATE_ID = "1";
        role.Oper_Type = 2;
        QVERIFY(pDb->SaveRightChange(role, 1));
        for (const char* strOwner : {"B", "C"}) {
            ACCESSRIGHT right;
            right.OWNER_CODE = strOwner;
            right.DEVICE_CODE = 9;
            right.DOOR_CODE = 4;
            right.TIME_TEMPLATE_ID = "FF02FFFF";
            right.Oper_Type = 1;
            QVERIFY(pDb->SaveRightChange(right, 0));
        }

        std::vector<ACCESSRIGHT> list;
        QVERIFY2(pDb->GetDeviceRightList(&list, QString(), -1, -1, true, QString(), QString()),
                 qPrintable(pDb->GetLastError()));
        // B's role, unchanged, is written to 5 (its door) as well: a row there
        // marks 5's answer.
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"A|5|4|FF01FFFF|4|11|0", "B|5|0|FFFFFFFF|4|-1|0",
                                                     "B|9|4|FF02FFFF|1|-1|0", "C|9|4|FF02FFFF|1|-1|0"}));
        QCOMPARE(fx.RoleChanges(pDb), QStringList({"A|0|2|1|2|-1|0", "B|2|-1|3|4|12|0"}));
        // B's rows carry B's committed role; C has none.
        QCOMPARE(int(list.size()), 4);
        for (int i : {1, 2}) {
            QCOMPARE(list[i].OWNER_CODE, QString("B"));
            QCOMPARE(list[i].ROLE_CODE, QString("2"));
            QCOMPARE(list[i].ROLE_Oper_Type, short(4));
        }
        QCOMPARE(list[3].OWNER_CODE, QString("C"));
        QCOMPARE(list[3].ROLE_CODE, QString(""));
        QCOMPARE(list[3].ROLE_RecNumber, qint64(0));

        QVERIFY(pDb->SetRightSyncOK(5, "A", "11"));
        QCOMPARE(pDb->CommitRoleRightChanges(), 1);
        // The companion changed nothing; the role row was taken as written.
        QCOMPARE(fx.DeviceRights(), QStringList({"A|5|4|FF01FFFF|0|11", "A|9|8|01FFFFFF|0|11"}));
        QCOMPARE(fx.RoleRights(), QStringList({"A|0|1|0|11", "B|2|3|0|12"}));
        // The confirmed companion is gone; B's on 5, not answered, may still
        // be on its way: it stays until the next download makes it anew, and
        // its answer marks nothing. What 9 did not take stays pending.
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"B|5|0|FFFFFFFF|4|-1|0", "B|9|4|FF02FFFF|1|-1|0",
                                                     "C|9|4|FF02FFFF|1|-1|0"}));
        QCOMPARE(fx.Rows("SELECT COUNT(*) FROM `" + pDb->GetDeviceRightChangeTable()
                         + "` WHERE Oper_Type = 4 AND SEND_STAMP IS NOT NULL"),
                 QStringList{"0"});
        QVERIFY(fx.RoleChanges(pDb).isEmpty());
    }

    // A role row is taken as written only for a person whose card record a
    // controller confirmed: a one-person download writes nobody else's pending
    // role grant or withdrawal. A role that reached some of its controllers
    // holds, and the others are marked for the next download.
    void aRoleChangeIsWrittenOnlyWhereItsPersonWasConfirmed()
    {
        RightsFixture fx("rcom_role");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddController(9, 2));
        for (const char* strOwner : {"P1", "P2", "P3"})
            FIXTURE_OK(fx.AddPerson(strOwner));
        FIXTURE_OK(fx.AddRoleDoors("(0, 5, 7, 0), (1, 9, 7, 0)"));
        FIXTURE_OK(fx.AddRoleRight("P3", 7, "2"));
        for (const char* strOwner : {"P1", "P2"}) {
            ACCESSRIGHT grant = Right(strOwner, 7, 0, "3", 1);
            QVERIFY(pDb->SaveRightChange(grant, 1));
        }
        ACCESSRIGHT withdrawal = Right("P3", 7, 0, "2", 3);
        withdrawal.RIGHT_SOURCE = 2;
        QVERIFY(pDb->SaveRightChange(withdrawal, 1));

        // P1 is written to both controllers; nobody else.
        FIXTURE_OK(fx.Download(pDb, {"5/P1", "9/P1"}));
        QCOMPARE(pDb->CommitRoleRightChanges(), 1);
        QCOMPARE(fx.RoleRights(), QStringList({"P1|7|3|0|-1", "P3|7|2|0|-1"}));
        QCOMPARE(fx.RoleChanges(pDb), QStringList({"P2|7|-1|3|1|-1|0", "P3|7|-1|2|3|-1|0"}));
        QVERIFY(fx.RewriteMarks().isEmpty());

        // Controller 9 is down: P2's grant and P3's withdrawal reach 5 only.
        FIXTURE_OK(fx.Download(pDb, {"5/P2", "5/P3"}));
        QCOMPARE(pDb->CommitRoleRightChanges(), 1);
        QCOMPARE(fx.RoleRights(), QStringList({"P1|7|3|0|-1", "P2|7|3|0|-1"}));
        QVERIFY(fx.RoleChanges(pDb).isEmpty());
        QCOMPARE(fx.RewriteMarks(), QStringList({"P2|9", "P3|9"}));
        QCOMPARE(fx.Rows("SELECT OWNER_CODE, ROLE_CODE FROM ACM_OWNER_EXIT ORDER BY OWNER_CODE"),
                 QStringList({"P1|7", "P2|7", "P3|0"}));

        // The next download of changes writes those pairs as the database has
        // them, and their answers clear the marks.
        FIXTURE_OK(fx.Download(pDb, {"9/P2"}));
        // P2's role goes to 5 unchanged too, with a row of its own.
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P2|5|0|FFFFFFFF|4|-1|0", "P2|9|0|FFFFFFFF|4|-1|1",
                                                     "P3|9|0|FFFFFFFF|4|-1|0"}));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.RewriteMarks(), QStringList({"P3|9"}));
        QCOMPARE(fx.RoleRights(), QStringList({"P1|7|3|0|-1", "P2|7|3|0|-1"}));
    }

    // Two clients, each with its own change tables, change one person's right
    // on one controller and both write it; the first commit wins and marks
    // the pair, as the other client may send its confirmed row again before
    // it commits; the second finds the right it was sent against gone and
    // drops its row, and the next download of either writes the winner.
    void aRowSentAgainstAnOutdatedRightIsNotCommitted()
    {
        RightsFixture fx("rcom_two");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddDeviceRight("P", 5, 8, "01FFFFFF", 11));
        const QString strA = QHostAddress(pDb->GetChangeClient().toUInt()).toString();
        const QString strB = "10.0.0.2";
        auto edit = [&](int nMask, const QString& strTemplate) {
            ACCESSRIGHT right = Right("P", 5, 0, QString(), 0);
            QCOMPARE(pDb->GetStaffRight(&right, 0, true), 1);
            right.DOOR_CODE = nMask;
            right.TIME_TEMPLATE_ID = strTemplate;
            right.Oper_Type = 2;
            QVERIFY(pDb->SaveRightChange(right, 0));
        };

        edit(12, "0101FFFF");
        FIXTURE_OK(fx.Download(pDb, {"5/P"}));
        QVERIFY(pDb->UseChangeTablesOf(strB));
        edit(4, "FF02FFFF");
        FIXTURE_OK(fx.Download(pDb, {"5/P"}));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|4|FF02FFFF|0|11"}));
        QCOMPARE(fx.RewriteMarks(), QStringList({"P|5"}));

        QVERIFY(pDb->UseChangeTablesOf(strA));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|4|FF02FFFF|0|11"}));
        QVERIFY(fx.DeviceChanges(pDb).isEmpty());
        QCOMPARE(fx.RewriteMarks(), QStringList({"P|5"}));

        // Either client's next download writes what the database grants.
        QVERIFY(pDb->UseChangeTablesOf(strB));
        FIXTURE_OK(fx.Download(pDb, {"5/P"}));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|5|4|FF02FFFF|4|11|1"}));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QVERIFY(fx.RewriteMarks().isEmpty());
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|4|FF02FFFF|0|11"}));
    }

    // A full download that read the rights before a commit took a
    // confirmation of its controller writes, at its end, what the commit
    // replaced: it marks every person it wrote and every one the controller
    // grants now. One that no commit overtook marks nothing.
    void aFullDownloadOvertakenByACommitMarksItsController()
    {
        RightsFixture fx("rcom_full");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddController(6, 4));
        for (const char* pPerson : {"P", "Q", "R"})
            FIXTURE_OK(fx.AddPerson(pPerson));
        FIXTURE_OK(fx.AddDeviceRight("Q", 5, 8, "01FFFFFF", 12));
        FIXTURE_OK(fx.AddDeviceRight("R", 6, 8, "01FFFFFF", 13));

        QHash<int, qint64> before;
        QVERIFY(pDb->ReadRightCommits(&before));
        QVERIFY2(pDb->NoteFullRightWrite(5, before.value(5), {"Q"}), qPrintable(pDb->GetLastError()));
        QVERIFY(fx.RewriteMarks().isEmpty());

        // The full download of controller 5 has read Q; P is granted there
        // and Q revoked, both confirmed and committed before it ends.
        ACCESSRIGHT grant = Right("P", 5, 8, "02FFFFFF", 1);
        QVERIFY(pDb->SaveRightChange(grant, 0));
        ACCESSRIGHT revoke = Right("Q", 5, 8, "01FFFFFF", 3);
        QVERIFY(pDb->SaveRightChange(revoke, 0));
        FIXTURE_OK(fx.Download(pDb, {"5/P", "5/Q"}));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|8|02FFFFFF|0|-1", "R|6|8|01FFFFFF|0|13"}));

        QVERIFY2(pDb->NoteFullRightWrite(5, before.value(5), {"Q"}), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.RewriteMarks(), QStringList({"P|5", "Q|5"}));
        // Controller 6 took no confirmation meanwhile.
        QVERIFY2(pDb->NoteFullRightWrite(6, before.value(6), {"R"}), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.RewriteMarks(), QStringList({"P|5", "Q|5"}));
    }

    // A grant read, sent and confirmed while a full download of its
    // controller writes may be written over by that download's card pass
    // after its answer. The note at the download's end is refused, so the
    // count does not move after the grant's read: the commit takes the
    // grant into the database all the same, but marks its pair (it took it
    // as written, and the controller kept the committed right). The count
    // stays open until the end of a full download is noted; the download
    // after that writes the pair, and its answer settles it.
    void aConfirmationWhileAFullDownloadWritesIsRewritten()
    {
        RightsFixture fx("rcom_fullopen");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddDeviceRight("P", 5, 8, "01FFFFFF", 12));
        const QString strCount = "SELECT RIGHT_FULL_WRITES FROM acm_dev_control WHERE DEVICE_CODE = 5";
        QVERIFY2(pDb->NoteFullRightWrite(5, -1, {"P"}, {}, true), qPrintable(pDb->GetLastError()));

        QVERIFY(pDb->SaveRightChange(Right("P", 5, 4, "02FFFFFF", 2), 0));
        FIXTURE_OK(fx.Download(pDb, {"5/P"}, "12"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|4|02FFFFFF|0|12"}));
        QCOMPARE(fx.RewriteMarks(), QStringList({"P|5"}));

        // A full download ends as noted: the count is closed.
        QVERIFY2(pDb->NoteFullRightWrite(5, -1, {"P"}, {}, true), qPrintable(pDb->GetLastError()));
        QVERIFY2(pDb->NoteFullRightWrite(5, -1, {"P"}), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.AdminValue(strCount), QString("4"));
        FIXTURE_OK(fx.Download(pDb, {"5/P"}, "12"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QVERIFY(fx.RewriteMarks().isEmpty());
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|4|02FFFFFF|0|12"}));
    }

    // A download whose client is gone (the lock its connection held is
    // free) is ended by the next start of a client from what it noted: the
    // count of full writes closed, the marks of a full download a commit
    // overtook made, the card it wrote for a person deleted since queued.
    // One whose client still runs (its lock held) stays.
    void aStartEndsTheDownloadsOfClientsThatAreGone()
    {
        RightsFixture fx("rcom_gone");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddPerson("P", "1001"));
        FIXTURE_OK(fx.AddPerson("R", "3003"));
        FIXTURE_OK(fx.AddDeviceRight("R", 5, 8, "01FFFFFF"));
        FIXTURE_OK(fx.AdminExec("DO GET_LOCK('orvo-rights-running', 0)"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_RIGHT_DOWNLOAD (DOWNLOAD_ID, DEVICE_CODE, FULL_WRITE, COMMITS_BASE, "
                                "CLIENT_LOCK, STARTED) VALUES (101, 5, 1, 0, 'orvo-rights-gone', NOW(6)), "
                                "(102, 5, 0, -1, 'orvo-rights-running', NOW(6))"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_RIGHT_DOWNLOAD_CARD (DOWNLOAD_ID, OWNER_CODE, CARD_NUMBER) VALUES "
                                "(101, 'P', '1001'), (101, 'Q', '2002,2003'), (101, 'S', ''), (102, 'T', '4004')"));
        FIXTURE_OK(fx.AdminExec("UPDATE acm_dev_control SET RIGHT_FULL_WRITES = 7, RIGHT_COMMITS = 1 "
                                "WHERE DEVICE_CODE = 5"));
        pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.AdminValue("SELECT RIGHT_FULL_WRITES FROM acm_dev_control WHERE DEVICE_CODE = 5"), QString("8"));
        QCOMPARE(fx.AdminColumn("SELECT CONCAT_WS('|', DEVICE_CODE, CARD_NUMBER, OWNER_CODE) FROM ACM_CARD_REMOVAL "
                                "ORDER BY CARD_NUMBER"),
                 (QStringList{"5|2002|Q", "5|2003|Q"}));
        // Whom it wrote (or removed) and whom the controller grants; S and Q are gone.
        QCOMPARE(fx.RewriteMarks(), (QStringList{"P|5", "R|5"}));
        QCOMPARE(fx.AdminColumn("SELECT DOWNLOAD_ID FROM ACM_RIGHT_DOWNLOAD"), QStringList{"102"});
        QCOMPARE(fx.AdminColumn("SELECT DOWNLOAD_ID FROM ACM_RIGHT_DOWNLOAD_CARD"), QStringList{"102"});
        FIXTURE_OK(fx.AdminExec("DO RELEASE_LOCK('orvo-rights-running')"));
    }

    // A running download whose connection the server killed (an outage, an
    // idle time-out) is still its client's once the connection is made
    // again: another client's close of the downloads of gone clients leaves
    // it (a full one's count open), and its own end closes it.
    void aDownloadOutlivesItsConnection_data()
    {
        QTest::addColumn<bool>("bFull");
        QTest::newRow("a full download") << true;
        QTest::newRow("a download of changes") << false;
    }
    void aDownloadOutlivesItsConnection()
    {
        QFETCH(bool, bFull);
        RightsFixture fx("rcom_again");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddPerson("P", "1001"));
        const QString strCount = "SELECT RIGHT_FULL_WRITES FROM acm_dev_control WHERE DEVICE_CODE = 5";
        const QString strFullWrites = fx.AdminValue(strCount);
        // The download runs on a thread of its own, as a controller's does.
        OtherClientThread download;
        RightDownloadNote note;
        note.nDeviceCode = 5;
        note.bFull = bFull;
        note.writtenCards.insert("P", "1001");
        if (bFull)
            note.writtenOwners << "P";
        QVERIFY2(download.Run([&] { return qint64(pDb->BeginRightDownload(&note)); }), qPrintable(pDb->GetLastError()));
        const QString strId = QString::number(download.Run([&] { return pDb->ThreadConnectionId(); }));
        FIXTURE_OK(fx.AdminExec("KILL CONNECTION " + strId));
        QTRY_COMPARE_WITH_TIMEOUT(fx.AdminValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + strId),
                                  QString("0"), 10000);
        // Its next statement makes the connection again.
        QVERIFY(download.Run([&] { return pDb->ThreadConnectionId(); }) > 0);

        QVERIFY2(pDb->CloseAbandonedRightDownloads(), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.AdminColumn("SELECT DOWNLOAD_ID FROM ACM_RIGHT_DOWNLOAD"), QStringList{QString::number(note.nDownloadId)});
        const int nOpen = strFullWrites.toInt() + (bFull ? 1 : 0);
        QCOMPARE(fx.AdminValue(strCount).toInt(), nOpen);
        QVERIFY2(download.Run([&] { return qint64(pDb->EndRightDownload(note)); }), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_RIGHT_DOWNLOAD"), QString("0"));
        QCOMPARE(fx.AdminValue(strCount).toInt(), nOpen + (bFull ? 1 : 0));
    }

    // A grant sent to controller 5, then a full download wrote the
    // committed right over it there, and the answer to the grant's sending
    // reached the database only after a later download had read the
    // changes (the right writer gathers answers for a while): a download of
    // another person, or one the controller did not answer. That answer is
    // out of date and takes nothing as written: the next download writes the
    // grant, and its answer commits it.
    void anAnswerFromBeforeAFullDownloadIsOutOfDate_data()
    {
        QTest::addColumn<QString>("later");
        QTest::newRow("a download of another person") << "Q";
        QTest::newRow("a download the controller did not answer") << "";
    }

    void anAnswerFromBeforeAFullDownloadIsOutOfDate()
    {
        QFETCH(QString, later);
        RightsFixture fx("rcom_fullans");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddPerson("Q"));
        FIXTURE_OK(fx.AddDeviceRight("P", 5, 8, "01FFFFFF", 11));
        ACCESSRIGHT grant = Right("P", 5, 0, QString(), 0);
        QCOMPARE(pDb->GetStaffRight(&grant, 0, true), 1);
        grant.DOOR_CODE = 7;
        grant.TIME_TEMPLATE_ID = "FF030301";
        grant.Oper_Type = 2;
        QVERIFY(pDb->SaveRightChange(grant, 0));
        QVERIFY(pDb->SaveRightChange(Right("Q", 5, 8, "02FFFFFF", 1), 0));
        std::vector<ACCESSRIGHT> first;
        QVERIFY(pDb->GetDeviceRightList(&first, QString(), -1, -1, true, QString(), QString()));
        const auto sentTo = [](const std::vector<ACCESSRIGHT>& rows, const QString& strOwner) {
            for (const ACCESSRIGHT& row : rows) {
                if (row.OWNER_CODE == strOwner && row.DEVICE_CODE == 5)
                    return QString("%1:%2:%3").arg(row.DOOR_CODE).arg(row.TIME_TEMPLATE_ID).arg(row.SEND_STAMP);
            }
            return QString();
        };
        const QString strFirst = sentTo(first, "P");
        QVERIFY2(strFirst.startsWith("7:FF030301:"), qPrintable(strFirst));
        const qint64 nFirstStamp = strFirst.section(':', 2).toLongLong();
        // The full download of controller 5 wrote P's committed right (door 0).
        QHash<int, qint64> commits;
        QVERIFY(pDb->ReadRightCommits(&commits));
        QVERIFY2(pDb->NoteFullRightWrite(5, commits.value(5)), qPrintable(pDb->GetLastError()));
        QVERIFY2(pDb->NoteFullRightWrite(5, commits.value(5), {"P", "Q"}), qPrintable(pDb->GetLastError()));

        std::vector<ACCESSRIGHT> second;
        QVERIFY(pDb->GetDeviceRightList(&second, later, -1, -1, true, QString(), QString()));
        QCOMPARE(sentTo(second, "P").isEmpty(), !later.isEmpty());
        QVERIFY(pDb->SetRightsSyncOK({{5, "P", 11, nFirstStamp}}));
        QCOMPARE(pDb->CommitRightChanges(), 1);

        // Controller 5 holds door 0 for P: the next download writes the grant.
        std::vector<ACCESSRIGHT> next;
        QVERIFY(pDb->GetDeviceRightList(&next, QString(), -1, -1, true, QString(), QString()));
        const QString strNext = sentTo(next, "P");
        QVERIFY2(strNext.startsWith("7:FF030301:"), qPrintable(fx.DeviceChanges(pDb).join(' ') + " / "
                                                              + fx.RewriteMarks().join(' ') + " / " + strNext));
        QVERIFY(pDb->SetRightsSyncOK({{5, "P", 11, strNext.section(':', 2).toLongLong()},
                                      {5, "Q", 12, sentTo(next, "Q").section(':', 2).toLongLong()}}));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|7|FF030301|0|11", "Q|5|8|02FFFFFF|0|12"}));
        QVERIFY(fx.DeviceChanges(pDb).isEmpty());
        QVERIFY(fx.RewriteMarks().isEmpty());
    }

    // A pending row edited while a download has it on the way: the
    // controller's answer is for the row as it was sent, so neither the
    // edited direct right nor the edited role is committed; both wait for the
    // download that sends them. Edited one person at a time or by a batch.
    void anEditOfARowOnItsWayWaitsForTheDownloadThatSendsIt_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::newRow("one person's rights") << false;
        QTest::newRow("batch grant") << true;
    }

    void anEditOfARowOnItsWayWaitsForTheDownloadThatSendsIt()
    {
        QFETCH(bool, batch);
        RightsFixture fx("rcom_onway");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddRoleDoors("(1, 5, 6, 0), (2, 5, 7, 0)"));
        QVERIFY(pDb->SaveRightChange(Right("P", 5, 8, "01FFFFFF", 1), 0));
        QVERIFY(pDb->SaveRightChange(Right("P", 6, 0, "2", 1), 1));
        std::vector<ACCESSRIGHT> sent;
        QVERIFY(pDb->GetDeviceRightList(&sent, QString(), -1, -1, true, QString(), QString()));

        ACCESSRIGHT device = Right("P", 5, 4, "FF02FFFF", 2);
        ACCESSRIGHT role = Right("P", 7, 0, "3", 2);
        if (batch) {
            CDataBase::BatchRows rows{"P", {device}, {role}};
            QStringList refused;
            QCOMPARE(pDb->StoreRightBatch({rows}, [](int) { return true; }, &refused),
                     CDataBase::BatchOutcome::Stored);
        } else {
            device.RIGHT_SOURCE = 1;
            role.RIGHT_SOURCE = 1;
            QVERIFY(pDb->SaveRightChanges({{device, 0}, {role, 1}}));
        }
        QVERIFY(pDb->SetRightSyncOK(5, "P", "11"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList());
        QCOMPARE(fx.RoleRights(), QStringList());
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|5|4|FF02FFFF|2|-1|0"}));
        QCOMPARE(fx.RoleChanges(pDb), QStringList({"P|7|-1|3|2|11|0"}));

        // The next download sends the edit, and its answer commits it.
        FIXTURE_OK(fx.Download(pDb, {"5/P"}, "11"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|4|FF02FFFF|0|11"}));
        QCOMPARE(fx.RoleRights(), QStringList({"P|7|3|0|11"}));
    }

    // A row sent, edited and sent again before the answer to its first
    // sending reached the database (the right writer gathers answers for a
    // while): that answer was for the right as it was and marks nothing,
    // also when the controller does not answer the second sending. The answer
    // naming the second sending commits the edit.
    void anAnswerToAnEarlierSendingMarksNothing()
    {
        RightsFixture fx("rcom_stamp");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddPerson("P"));
        QVERIFY(pDb->SaveRightChange(Right("P", 5, 8, "01FFFFFF", 1), 0));
        std::vector<ACCESSRIGHT> first;
        QVERIFY(pDb->GetDeviceRightList(&first, QString(), -1, -1, true, QString(), QString()));
        QCOMPARE(int(first.size()), 1);
        QVERIFY(first[0].SEND_STAMP >= 0);

        ACCESSRIGHT edit = Right("P", 5, 4, "FF02FFFF", 1);
        edit.RIGHT_SOURCE = 1;
        QVERIFY(pDb->SaveRightChange(edit, 0));
        std::vector<ACCESSRIGHT> second;
        QVERIFY(pDb->GetDeviceRightList(&second, QString(), -1, -1, true, QString(), QString()));
        QCOMPARE(int(second.size()), 1);
        QVERIFY(second[0].SEND_STAMP != first[0].SEND_STAMP);

        QVERIFY(pDb->SetRightsSyncOK({{5, "P", 11, first[0].SEND_STAMP}}));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList());
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|5|4|FF02FFFF|1|-1|0"}));

        std::vector<ACCESSRIGHT> third;
        QVERIFY(pDb->GetDeviceRightList(&third, QString(), -1, -1, true, QString(), QString()));
        QVERIFY(pDb->SetRightsSyncOK({{5, "P", 11, third[0].SEND_STAMP}}));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|4|FF02FFFF|0|11"}));
        QVERIFY(fx.DeviceChanges(pDb).isEmpty());
    }

    // A change saved for a controller another client has deleted (the
    // editor read the right before the delete) can never be written: the
    // commit drops it, confirmed or not, and takes no right for it.
    void aChangeForAControllerThatIsGoneLeavesAtTheCommit_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("never sent") << false;
        QTest::newRow("confirmed before the delete") << true;
    }

    void aChangeForAControllerThatIsGoneLeavesAtTheCommit()
    {
        QFETCH(bool, confirmed);
        RightsFixture fx("rcom_gone");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddController(9, 2));
        FIXTURE_OK(fx.AddPerson("P"));
        QVERIFY(pDb->SaveRightChange(Right("P", 5, 8, "01FFFFFF", 1), 0));
        QVERIFY(pDb->SaveRightChange(Right("P", 9, 8, "01FFFFFF", 1), 0));
        if (confirmed)
            FIXTURE_OK(fx.Download(pDb, {"9/P"}, "11"));
        FIXTURE_OK(fx.AdminExec("DELETE FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = 9"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList());
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|5|8|01FFFFFF|1|-1|0"}));
    }

    // A role edited after a download confirmed its person but before the
    // commit: those confirmations carried the role as it was. The next
    // download sends the edit and its answers commit it; a controller that
    // confirmed only the earlier download is not taken to hold the new role.
    void aRoleEditedAfterItsPersonWasConfirmedGoesOutWithTheNextDownload_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("pending");
        QTest::addColumn<QStringList>("marks");
        QTest::newRow("both controllers answer") << QStringList{"5/P", "9/P"} << QStringList() << QStringList();
        // The direct right on 5 goes out again; 9 holds the role.
        QTest::newRow("only the other controller answers")
            << QStringList{"9/P"} << QStringList{"P|5|4|FF02FFFF|1|-1|0"} << QStringList{"P|5"};
    }

    void aRoleEditedAfterItsPersonWasConfirmedGoesOutWithTheNextDownload()
    {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, pending);
        QFETCH(QStringList, marks);
        RightsFixture fx("rcom_rolelate");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddController(9, 2));
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddRoleDoors("(2, 5, 7, 0), (0, 9, 7, 0)"));
        QVERIFY(pDb->SaveRightChange(Right("P", 5, 4, "FF02FFFF", 1), 0));
        FIXTURE_OK(fx.Download(pDb, {"5/P"}));
        QVERIFY(pDb->SaveRightChange(Right("P", 7, 0, "3", 1), 1));

        FIXTURE_OK(fx.Download(pDb, answers));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.RoleRights(), QStringList({"P|7|3|0|-1"}));
        QVERIFY(fx.RoleChanges(pDb).isEmpty());
        QCOMPARE(fx.DeviceChanges(pDb), pending);
        QCOMPARE(fx.RewriteMarks(), marks);
    }

    // A card changed by one client while another changes the person's right.
    // The card change asks for the person to be written again, never for the
    // right as it was then, so the other client's right is kept and written
    // with the new card. An answer given before the card change (not yet
    // committed) was for the old card: the commit does not take it as that
    // rewrite, and the row goes out again.
    void aCardChangeRewritesThePersonAsCommittedLater_data()
    {
        QTest::addColumn<bool>("answeredBefore");
        QTest::newRow("edit answered after the card change") << false;
        QTest::newRow("edit answered before the card change") << true;
    }

    void aCardChangeRewritesThePersonAsCommittedLater()
    {
        QFETCH(bool, answeredBefore);
        RightsFixture fx("rcom_card");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddPerson("P", "A1"));
        FIXTURE_OK(fx.AddDeviceRight("P", 5, 8, "01FFFFFF", 11));
        const QString strA = QHostAddress(pDb->GetChangeClient().toUInt()).toString();
        const QString strB = "10.0.0.2";

        QVERIFY(pDb->UseChangeTablesOf(strB));
        QVERIFY(pDb->SaveRightChange(Right("P", 5, 4, "FF02FFFF", 2), 0));
        if (answeredBefore)
            FIXTURE_OK(fx.Download(pDb, {"5/P"}, "11"));

        QVERIFY(pDb->UseChangeTablesOf(strA));
        STAFF staff;
        staff.OWNER_CODE = "P";
        QVERIFY(pDb->GetStaff(&staff));
        staff.CARD_NUMBER = "B2";
        QVERIFY2(pDb->ModifyStaff(staff, true, "P", QString()), qPrintable(pDb->GetLastError()));

        QVERIFY(pDb->UseChangeTablesOf(strB));
        if (answeredBefore) {
            QCOMPARE(pDb->CommitRightChanges(), 1);
            QCOMPARE(fx.DeviceRights(), QStringList({"P|5|8|01FFFFFF|0|11"}));
            QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|5|4|FF02FFFF|2|11|0"}));
            QCOMPARE(fx.RewriteMarks(), QStringList({"P|5"}));
        }
        // B's download writes the new card with B's right.
        std::vector<ACCESSRIGHT> sent;
        QVERIFY2(pDb->GetDeviceRightList(&sent, QString(), -1, -1, true, QString(), QString()),
                 qPrintable(pDb->GetLastError()));
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(sent[0].CARD_NUMBER, QString("B2"));
        QCOMPARE(sent[0].DOOR_CODE, 4);
        QVERIFY(pDb->SetRightSyncOK(5, "P", "11"));
        QCOMPARE(pDb->CommitRightChanges(), 1);

        // A's next round keeps B's right.
        QVERIFY(pDb->UseChangeTablesOf(strA));
        FIXTURE_OK(fx.Download(pDb, {"5/P"}, "11"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|4|FF02FFFF|0|11"}));
        for (const QString& strClient : {strA, strB}) {
            QVERIFY(pDb->UseChangeTablesOf(strClient));
            QVERIFY(fx.DeviceChanges(pDb).isEmpty());
        }
        QVERIFY(fx.RewriteMarks().isEmpty());
    }

    // A card changed while the person's rows are out with the old card: one
    // controller confirmed a direct right, another only the person's pending
    // role, and their commit has not come. Answered before the card change or
    // on their way at it, neither answer is taken: both controllers are
    // marked (the role's controller holds the old card through no committed
    // right at all), and the next download writes the new card to both.
    void aCardChangeTakesBackWhatWasSentWithTheOldCard_data()
    {
        QTest::addColumn<bool>("answeredBefore");
        QTest::newRow("answered before the card change") << true;
        QTest::newRow("answers arriving after the card change") << false;
    }

    void aCardChangeTakesBackWhatWasSentWithTheOldCard()
    {
        QFETCH(bool, answeredBefore);
        RightsFixture fx("rcom_cardsent");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddController(5, 4));
        FIXTURE_OK(fx.AddController(9, 2));
        FIXTURE_OK(fx.AddPerson("P", "A1"));
        FIXTURE_OK(fx.AddRoleDoors("(0, 9, 7, 0)"));
        QVERIFY(pDb->SaveRightChange(Right("P", 5, 8, "01FFFFFF", 1), 0));
        QVERIFY(pDb->SaveRightChange(Right("P", 7, 0, "2", 1), 1));
        std::vector<ACCESSRIGHT> sent;
        QVERIFY(pDb->GetDeviceRightList(&sent, QString(), -1, -1, true, QString(), QString()));
        QCOMPARE(int(sent.size()), 2);
        const auto answer = [&] {
            QVERIFY(pDb->SetRightSyncOK(5, "P", "11"));
            QVERIFY(pDb->SetRightSyncOK(9, "P", "11"));
        };
        if (answeredBefore)
            answer();

        STAFF staff;
        staff.OWNER_CODE = "P";
        QVERIFY(pDb->GetStaff(&staff));
        staff.CARD_NUMBER = "B2";
        QVERIFY2(pDb->ModifyStaff(staff, true, "P", QString()), qPrintable(pDb->GetLastError()));
        if (!answeredBefore)
            answer();
        QCOMPARE(fx.RewriteMarks(), QStringList({"P|5", "P|9"}));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList());
        QCOMPARE(fx.RoleRights(), QStringList());

        sent.clear();
        QVERIFY(pDb->GetDeviceRightList(&sent, QString(), -1, -1, true, QString(), QString()));
        QCOMPARE(int(sent.size()), 2);
        for (const ACCESSRIGHT& right : sent)
            QCOMPARE(right.CARD_NUMBER, QString("B2"));
        QVERIFY(pDb->SetRightSyncOK(5, "P", "22"));
        QVERIFY(pDb->SetRightSyncOK(9, "P", "22"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|8|01FFFFFF|0|22"}));
        QCOMPARE(fx.RoleRights(), QStringList({"P|7|2|0|22"}));
        QVERIFY(fx.DeviceChanges(pDb).isEmpty());
        QVERIFY(fx.RewriteMarks().isEmpty());
    }

    // A pair marked for rewriting gets a companion row in a client's download
    // that no controller answers; another client then writes and commits a
    // right of the pair. The first client's next download does not write the
    // right its old companion carried over it.
    void aCompanionNobodyAnsweredIsMadeAnew()
    {
        RightsFixture fx("rcom_compold");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(MarkedRoleHolder(fx));
        const QString strA = QHostAddress(pDb->GetChangeClient().toUInt()).toString();
        const QString strB = "10.0.0.2";

        QVERIFY(pDb->UseChangeTablesOf(strB));
        FIXTURE_OK(fx.Download(pDb, {}));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|5|0|FFFFFFFF|4|-1|0"}));

        QVERIFY(pDb->UseChangeTablesOf(strA));
        QVERIFY(pDb->SaveRightChange(Right("P", 5, 8, "01FFFFFF", 1), 0));
        FIXTURE_OK(fx.Download(pDb, {"5/P"}, "11"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|8|01FFFFFF|0|11"}));

        QVERIFY(pDb->UseChangeTablesOf(strB));
        std::vector<ACCESSRIGHT> sent;
        QVERIFY2(pDb->GetDeviceRightList(&sent, QString(), -1, -1, true, QString(), QString()),
                 qPrintable(pDb->GetLastError()));
        // B's companion went out before A's row, and no answer tells whether
        // the controller took it after A's: B writes the pair once more, as
        // the database has it now.
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(sent[0].DOOR_CODE, 8);
        QCOMPARE(sent[0].TIME_TEMPLATE_ID, QString("01FFFFFF"));
        QVERIFY(pDb->SetRightSyncOK(5, "P", "11"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|8|01FFFFFF|0|11"}));
        QVERIFY(fx.DeviceChanges(pDb).isEmpty());
        QVERIFY(fx.RewriteMarks().isEmpty());
    }

    // A client's commit runs while its download is on its way, before the
    // controller answered a companion of a marked pair; the other client then
    // revokes the person, writes and commits the revoke, and deletes the
    // person. The companion may reach the controller after the revoke: it
    // stays pending for the first client as a removal (the revoke makes every
    // client's rows of the person removals), and the delete queues the
    // person's card there.
    void aCompanionACommitLeftOnItsWayKeepsItsPair()
    {
        RightsFixture fx("rcom_compway");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(MarkedRoleHolder(fx, "1001"));
        const QString strA = QHostAddress(pDb->GetChangeClient().toUInt()).toString();
        const QString strB = "10.0.0.2";

        QVERIFY(pDb->UseChangeTablesOf(strB));
        FIXTURE_OK(fx.Download(pDb, {}));
        QCOMPARE(pDb->CommitRightChanges(), 1);

        QVERIFY(pDb->UseChangeTablesOf(strA));
        QVERIFY(pDb->DeleteStaffRight("P"));
        FIXTURE_OK(fx.Download(pDb, {"5/P"}));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.RoleRights(), QStringList());
        QVERIFY(pDb->UseChangeTablesOf(strB));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|5|0|FFFFFFFF|3|-1|0"}));
        QVERIFY(pDb->UseChangeTablesOf(strA));
        QVERIFY2(pDb->DeleteStaff("P"), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.Rows("SELECT DEVICE_CODE, CARD_NUMBER, OWNER_CODE FROM ACM_CARD_REMOVAL"),
                 QStringList({"5|1001|P"}));
    }

    // A client's download writes a companion of a marked pair, its answer
    // still on its way, and the controller goes out of service (it stays
    // reachable); that client's next download makes no companion for it
    // then. The other client's grant of the pair, written before the
    // companion, is answered and committed: the companion may have gone over
    // it, so the pair stays marked, and the first download after the
    // controller is back writes it as the database has it.
    void aCompanionOfAControllerOutOfServiceKeepsItsPair()
    {
        RightsFixture fx("rcom_compout");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        for (const QString& strError :
             {fx.AddController(5, 4), fx.AddPerson("P", "1001"),
              fx.AdminExec("INSERT INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) VALUES ('P', 5)")})
            FIXTURE_OK(strError);
        const QString strA = QHostAddress(pDb->GetChangeClient().toUInt()).toString();
        const QString strB = "10.0.0.2";

        QVERIFY(pDb->UseChangeTablesOf(strB));
        QVERIFY(pDb->SaveRightChange(Right("P", 5, 8, "01FFFFFF", 1), 0));
        FIXTURE_OK(fx.Download(pDb, {}));

        QVERIFY(pDb->UseChangeTablesOf(strA));
        FIXTURE_OK(fx.Download(pDb, {}));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|5|0|FFFFFFFF|4|-1|0"}));
        FIXTURE_OK(fx.AdminExec("UPDATE acm_dev_control SET ENABLE = 0 WHERE DEVICE_CODE = 5"));
        FIXTURE_OK(fx.Download(pDb, {}));

        QVERIFY(pDb->UseChangeTablesOf(strB));
        QVERIFY(pDb->SetRightSyncOK(5, "P", "11"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|5|8|01FFFFFF|0|11"}));
        QCOMPARE(fx.RewriteMarks(), QStringList({"P|5"}));

        FIXTURE_OK(fx.AdminExec("UPDATE acm_dev_control SET ENABLE = 1 WHERE DEVICE_CODE = 5"));
        QVERIFY(pDb->UseChangeTablesOf(strA));
        std::vector<ACCESSRIGHT> sent;
        QVERIFY2(pDb->GetDeviceRightList(&sent, QString(), -1, -1, true, QString(), QString()),
                 qPrintable(pDb->GetLastError()));
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(sent[0].DEVICE_CODE, 5);
        QCOMPARE(sent[0].DOOR_CODE, 8);
    }

    // A client's download sends a row again before its commit, and the
    // commit runs while that sending is on its way: the answer to the first
    // sending came before the second was read, or reached the database only
    // after it. Either way the second sending may reach the controller after
    // the other client's revoke of the person: the row stays pending (a
    // removal once the revoke is made; a companion without its stamp), the
    // answer to the second sending marks nothing, and the delete queues the
    // person's card there.
    void aRowSentAgainWhileItsCommitRunsKeepsItsPair_data()
    {
        QTest::addColumn<bool>("companion");
        QTest::addColumn<bool>("answeredBefore");
        QTest::newRow("companion, first answer stored before the second sending") << true << true;
        QTest::newRow("grant, first answer stored before the second sending") << false << true;
        QTest::newRow("grant, first answer stored after the second sending") << false << false;
    }

    void aRowSentAgainWhileItsCommitRunsKeepsItsPair()
    {
        QFETCH(bool, companion);
        QFETCH(bool, answeredBefore);
        RightsFixture fx("rcom_sentagain");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        if (companion) {
            FIXTURE_OK(MarkedRoleHolder(fx, "1001"));
        } else {
            FIXTURE_OK(fx.AddController(5, 4));
            FIXTURE_OK(fx.AddPerson("P", "1001"));
            QVERIFY(pDb->SaveRightChange(Right("P", 5, 8, "01FFFFFF", 1), 0));
        }
        const QString strA = QHostAddress(pDb->GetChangeClient().toUInt()).toString();
        const QString strB = "10.0.0.2";
        const QString strPending = "SELECT OWNER_CODE, DEVICE_CODE, Oper_Type, SyncOK FROM `"
                                   + pDb->GetDeviceRightChangeTable() + "`";
        const QString strOper = companion ? "4" : "1";

        std::vector<ACCESSRIGHT> first, second;
        QVERIFY(pDb->GetDeviceRightList(&first, QString(), -1, -1, true, QString(), QString()));
        QCOMPARE(int(first.size()), 1);
        const auto answerFirst = [&] { return pDb->SetRightsSyncOK({{5, "P", 4097, first[0].SEND_STAMP}}); };
        if (answeredBefore)
            QVERIFY(answerFirst());
        QVERIFY(pDb->GetDeviceRightList(&second, QString(), -1, -1, true, QString(), QString()));
        QCOMPARE(int(second.size()), 1);
        if (!answeredBefore)
            QVERIFY(answerFirst());
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.Rows(strPending), QStringList({"P|5|" + strOper + "|0"}));
        QCOMPARE(fx.DeviceRights(), QStringList());

        QVERIFY(pDb->UseChangeTablesOf(strB));
        QVERIFY(pDb->DeleteStaffRight("P"));
        FIXTURE_OK(fx.Download(pDb, {"5/P"}));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.RoleRights(), QStringList());
        // The second sending wrote the card after the revoke.
        QVERIFY(pDb->UseChangeTablesOf(strA));
        QVERIFY(pDb->SetRightsSyncOK({{5, "P", 4097, second[0].SEND_STAMP}}));
        QCOMPARE(fx.Rows(strPending), QStringList({"P|5|3|0"}));
        QVERIFY2(pDb->DeleteStaff("P"), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.Rows("SELECT DEVICE_CODE, CARD_NUMBER, OWNER_CODE FROM ACM_CARD_REMOVAL"),
                 QStringList({"5|1001|P"}));
    }

    void whatSurvivesACommit()
    {
        RightsFixture fx("rcom_keep");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        for (const char* strOwner : {"D", "E", "F", "G"})
            FIXTURE_OK(fx.AddPerson(strOwner));
        FIXTURE_OK(fx.AddController(3, 4));
        FIXTURE_OK(fx.AddController(12, 4));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_owner SET OWNER_ACCESS_RIGHT_STATE = 1"));
        // D: a written deletion whose mask differs from the committed one; the
        // last right D holds. E: a written addition over an existing right.
        // F: nothing written. G: a role change not taken as written.
        FIXTURE_OK(fx.AddDeviceRight("D", 3, 15, "01010101", 5));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '01010101:3:15' WHERE OWNER_CODE = 'D'"));
        FIXTURE_OK(fx.AddDeviceRight("E", 12, 8, "01FFFFFF", 6));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_ACCESS_DEVICE_RIGHT SET Oper_Type = 2 WHERE OWNER_CODE = 'E'"));
        FIXTURE_OK(fx.AddDeviceRight("F", 3, 8, "07FFFFFF", 7));
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '07FFFFFF:3:8' WHERE OWNER_CODE = 'F'"));
        FIXTURE_OK(fx.AddRoleRight("G", 4, "2", -1));
        // G's roles have doors on controller 3, which never answered for G.
        FIXTURE_OK(fx.AddRoleDoors("(0, 3, 4, 0), (1, 3, 9, 0)"));
        const QString D = "`" + pDb->GetDeviceRightChangeTable() + "`";
        const QString R = "`" + pDb->GetRoleRightChangeTable() + "`";
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + D + " VALUES ('D', 8, 3, 'FFFFFFFF', 3, 5, 1), "
                                "('E', 12, 12, '0102FFFF', 1, 6, 1), ('F', 12, 3, '09FFFFFF', 2, 7, 0)"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + R + " VALUES ('G', 9, 4, '5', 2, 57, 0)"));

        // A batch with a controller error commits alone.
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"E|12|12|0102FFFF|2|6", "F|3|8|07FFFFFF|0|7"}));
        QCOMPARE(fx.Rows("SELECT OWNER_CODE, DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT ORDER BY OWNER_CODE"),
                 QStringList({"D|", "E|0102FFFF:12:12", "F|07FFFFFF:3:8", "G|"}));
        QCOMPARE(fx.Rows("SELECT OWNER_CODE, OWNER_ACCESS_RIGHT_STATE FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"D|2", "E|1", "F|1", "G|1"}));
        // Only the record number of the unwritten role change passes on; what
        // no controller accepted stays pending for the next download.
        QCOMPARE(fx.RoleRights(), QStringList({"G|4|2|0|57"}));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"F|3|12|09FFFFFF|2|7|0"}));
        QCOMPARE(fx.RoleChanges(pDb), QStringList({"G|9|4|5|2|57|0"}));
        // The controller that was offline takes F's change at its next download.
        FIXTURE_OK(fx.AdminExec("UPDATE " + D + " SET SyncOK = 1 WHERE OWNER_CODE = 'F'"));
        FIXTURE_OK(fx.AdminExec("DELETE FROM " + R));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"E|12|12|0102FFFF|2|6", "F|3|12|09FFFFFF|0|7"}));
        QVERIFY(fx.DeviceChanges(pDb).isEmpty());

        // A withdrawn role that controller 3 took.
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_OWNER_EXIT SET ROLE_CODE = 4, ROLE_TIME_ID = '2' WHERE OWNER_CODE = 'G'"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + R + " VALUES ('G', 4, -1, '2', 3, 57, 0)"));
        FIXTURE_OK(fx.Download(pDb, {"3/G"}));
        QCOMPARE(pDb->CommitRoleRightChanges(), 1);
        QVERIFY(fx.RoleRights().isEmpty());
        QCOMPARE(fx.AdminValue("SELECT CONCAT(ROLE_CODE, '/', ROLE_TIME_ID) FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'G'"),
                 QString("0/"));
    }

    void aFailingCommitReportsEveryErrorAndStoresNothing()
    {
        RightsFixture fx("rcom_fail");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddController(3, 4));
        FIXTURE_OK(fx.AddRoleRight("P", 2, "1", 40));
        const QString D = "`" + pDb->GetDeviceRightChangeTable() + "`";
        const QString R = "`" + pDb->GetRoleRightChangeTable() + "`";
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + D + " VALUES ('P', 8, 3, '01FFFFFF', 1, 41, 1)"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + R + " VALUES ('P', 2, -1, '1', 2, 41, 0)"));
        const QStringList pendingDevice = fx.DeviceChanges(pDb);
        const QStringList pendingRole = fx.RoleChanges(pDb);

        // The summary table goes missing: the second statement fails first, the
        // summary rebuilds after the merges fail too.
        FIXTURE_OK(fx.AdminExec("RENAME TABLE ACM_OWNER_EXIT TO ACM_OWNER_EXIT_AWAY"));
        QCOMPARE(pDb->CommitRightChanges(), 0);
        const QString strError = pDb->GetLastError();
        QVERIFY2(strError.count("acm_owner_exit", Qt::CaseInsensitive) >= 3, qPrintable(strError));
        // Nothing of the commit stayed: the accepted row waits for the next one.
        FIXTURE_OK(fx.AdminExec("RENAME TABLE ACM_OWNER_EXIT_AWAY TO ACM_OWNER_EXIT"));
        QVERIFY(fx.DeviceRights().isEmpty());
        QCOMPARE(fx.RoleRights(), QStringList({"P|2|1|0|40"}));
        QCOMPARE(fx.DeviceChanges(pDb), pendingDevice);
        QCOMPARE(fx.RoleChanges(pDb), pendingRole);

        // The connection is not left in a transaction: the next commit stores it all.
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceRights(), QStringList({"P|3|8|01FFFFFF|0|41"}));
        QCOMPARE(fx.RoleRights(), QStringList({"P|2|1|0|41"}));
        QCOMPARE(fx.AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P'"),
                 QString("01FFFFFF:3:8"));
        QVERIFY(fx.DeviceChanges(pDb).isEmpty());
    }

    void aStartSettlesWhatARunLeftBehind()
    {
        RightsFixture fx("rcom_start");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddController(3, 1));
        FIXTURE_OK(fx.AddController(4, 1));
        const QString D = "`" + pDb->GetDeviceRightChangeTable() + "`";
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + D + " VALUES ('P', 8, 3, '01FFFFFF', 1, 41, 1), "
                                "('P', 8, 4, '01FFFFFF', 1, -1, 0)"));
        pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceRights(), QStringList({"P|3|8|01FFFFFF|0|41"}));
        // Controller 4 never took its row: it waits for the next download.
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|4|8|01FFFFFF|1|-1|0"}));
        FIXTURE_OK(fx.AdminExec("DELETE FROM " + D));

        // A commit that cannot store one row stores none and keeps the client
        // from starting; the rows wait for the next start.
        FIXTURE_OK(fx.AddPerson("BAD"));
        FIXTURE_OK(fx.AdminExec("CREATE TRIGGER refuse_bad BEFORE INSERT ON ACM_ACCESS_DEVICE_RIGHT FOR EACH ROW "
                                "BEGIN IF NEW.OWNER_CODE = 'BAD' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                "'refused by the test'; END IF; END"));
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + D + " VALUES ('BAD', 8, 4, '01FFFFFF', 1, 42, 1), "
                                "('P', 8, 4, '02FFFFFF', 1, 43, 1)"));
        pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().contains("refused by the test"), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceRights(), QStringList({"P|3|8|01FFFFFF|0|41"}));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"BAD|4|8|01FFFFFF|1|42|1", "P|4|8|02FFFFFF|1|43|1"}));

        FIXTURE_OK(fx.AdminExec("DROP TRIGGER refuse_bad"));
        pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceRights(), QStringList({"BAD|4|8|01FFFFFF|0|42", "P|3|8|01FFFFFF|0|41", "P|4|8|02FFFFFF|0|43"}));
    }

    void aConnectionLostMidCommitStopsIt()
    {
        RightsFixture fx("rcom_lost");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddController(3, 4));
        const QString D = "`" + pDb->GetDeviceRightChangeTable() + "`";
        FIXTURE_OK(fx.AdminExec("INSERT INTO " + D + " VALUES ('P', 8, 3, '01FFFFFF', 1, 41, 1)"));
        // The merge of the accepted row takes a while; the connection is killed
        // meanwhile, and the server rolls the transaction back with it. Neither
        // that statement nor the rest of the commit may run on the reopened
        // connection: there they would empty the change tables on their own.
        FIXTURE_OK(fx.AdminExec("CREATE TRIGGER slow_merge BEFORE INSERT ON ACM_ACCESS_DEVICE_RIGHT FOR EACH ROW "
                                "BEGIN DO SLEEP(2); END"));
        const QString strConnection = pDb->QueryFirstValue("SELECT CONNECTION_ID()", 0);
        QVERIFY(!strConnection.isEmpty());
        std::thread killer = fx.KillConnectionLater(strConnection, 800);
        const int nResult = pDb->CommitRightChanges();
        killer.join();
        QCOMPARE(nResult, 0);
        QVERIFY2(pDb->GetLastError().contains("connection to the database was lost"), qPrintable(pDb->GetLastError()));
        QCOMPARE(fx.DeviceChanges(pDb), QStringList({"P|3|8|01FFFFFF|1|41|1"}));

        // The next commit stores it.
        FIXTURE_OK(fx.AdminExec("DROP TRIGGER slow_merge"));
        QCOMPARE(pDb->CommitRightChanges(), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|3|8|01FFFFFF|0|41"}));
        QCOMPARE(fx.AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P'"),
                 QString("01FFFFFF:3:8"));
        QVERIFY(fx.DeviceChanges(pDb).isEmpty());
    }

    // A commit whose merge loses to a deadlock stored nothing of that run; it
    // runs again whole and stores the accepted row once.
    void aCommitThatLostToADeadlockRunsAgain()
    {
        RightsFixture fx("rcom_deadlock");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("P"));
        FIXTURE_OK(fx.AddController(3, 4));
        FIXTURE_OK(fx.AdminExec("INSERT INTO `" + pDb->GetDeviceRightChangeTable()
                                + "` VALUES ('P', 8, 3, '01FFFFFF', 1, 41, 1)"));
        pDb->ArmStatementFault(4, CDataBase::StatementFault::Deadlock);
        const int nResult = pDb->CommitRightChanges();
        pDb->DisarmStatementFault();
        QCOMPARE(nResult, 1);
        QCOMPARE(pDb->GetLastError(), QString());
        QCOMPARE(fx.DeviceRights(), QStringList({"P|3|8|01FFFFFF|0|41"}));
        QVERIFY(fx.DeviceChanges(pDb).isEmpty());
    }

    void rightsReadBackFromAController()
    {
        RightsFixture fx("rcom_back");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("P"));
        ACCESSRIGHT right;
        right.OWNER_CODE = "P";
        right.DEVICE_CODE = 12;
        right.DOOR_CODE = 8;
        right.TIME_TEMPLATE_ID = "01FFFFFF";
        right.RecNumber = 77;
        QCOMPARE(pDb->SaveDeviceRight(right, 1), 1);
        right.DEVICE_CODE = 4;
        QCOMPARE(pDb->SaveDeviceRight(right, 1), 1);
        QCOMPARE(fx.AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P'"),
                 QString("01FFFFFF:4:8,01FFFFFF:12:8"));
        QCOMPARE(fx.AdminValue("SELECT OWNER_ACCESS_RIGHT_STATE FROM ACM_owner WHERE OWNER_CODE = 'P'"), QString("1"));

        // The update takes mask, time groups and record number and keeps Oper_Type.
        FIXTURE_OK(fx.AdminExec("UPDATE ACM_ACCESS_DEVICE_RIGHT SET Oper_Type = 2 WHERE DEVICE_CODE = 4"));
        right.DOOR_CODE = 4;
        right.TIME_TEMPLATE_ID = "FF03FFFF";
        right.RecNumber = 78;
        QCOMPARE(pDb->SaveDeviceRight(right, 2), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|4|4|FF03FFFF|2|78", "P|12|8|01FFFFFF|0|77"}));
        QCOMPARE(fx.AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P'"),
                 QString("FF03FFFF:4:4,01FFFFFF:12:8"));

        // An insert asked for by a caller whose cache is behind (the row exists)
        // stores the right the controller reported, as the update does.
        right = Right("P", 12, 2, "FFFF05FF", 0);
        right.RecNumber = 79;
        QCOMPARE(pDb->SaveDeviceRight(right, 1), 1);
        QCOMPARE(fx.DeviceRights(), QStringList({"P|4|4|FF03FFFF|2|78", "P|12|2|FFFF05FF|0|79"}));
        QCOMPARE(fx.AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P'"),
                 QString("FF03FFFF:4:4,FFFF05FF:12:2"));
    }

    void summaryOfManyControllersIsWhole()
    {
        RightsFixture fx("rcom_many");
        REQUIRE_TEST_DB(fx.server);
        START_CLEAN(fx, pDb);
        FIXTURE_OK(fx.AddPerson("P"));
        QStringList rows;
        for (int nDevice = 1; nDevice < 300; ++nDevice)
            rows << QString("('P', %1, 15, '01020304', 0, -1)").arg(nDevice);
        FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DEVICE_CODE, DOOR_CODE, "
                                "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES " + rows.join(',')));
        QCOMPARE(pDb->SaveDeviceRight(Right("P", 300, 8, "01FFFFFF", 0), 1), 1);
        const QString strSummary = fx.AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P'");
        QCOMPARE(strSummary.split(',').size(), 300);
        QVERIFY(strSummary.endsWith("01FFFFFF:300:8"));
    }
};

QTEST_GUILESS_MAIN(TestRightCommit)
#include "tst_right_commit.moc"
