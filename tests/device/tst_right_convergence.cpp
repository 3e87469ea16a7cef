// Two clients on one database, each with its own change tables, edit the
// rights of the same persons and download and commit them in interleaved
// order against the emulated controllers; one more download (and its commit)
// by either client then leaves every controller holding exactly what the
// database grants.

#include "ControllerGrants.h"
#include "EmulatorDevices.h"
#include "RightsFixture.h"
#include "TwoClients.h"

#include <QSignalSpy>
#include <QtTest>

#include <utility>

using namespace ControllerGrants;

class TestRightConvergence : public QObject
{
    Q_OBJECT

    std::unique_ptr<RightsFixture> m_fx;
    CDataBase* m_pDb = nullptr;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
    std::vector<DEVICE> m_devices;
    QMap<QString, QString> m_clients;  // "A", "B", "C" -> the address naming the client's change tables
    // Answers of a download not yet handed to the database ("A download-unanswered", then "A answers").
    QList<QVariantList> m_unanswered;

    void Use(const QString& strClient) { QVERIFY(m_pDb->UseChangeTablesOf(m_clients.value(strClient))); }

    // An editor's change of one person's right on one controller, as the
    // right dialogs make it: the current right read, the new one saved.
    void Grant(const QString& strOwner, int nDevice, int nMask, const QString& strTemplate)
    {
        ACCESSRIGHT right;
        right.OWNER_CODE = strOwner;
        right.DEVICE_CODE = nDevice;
        QCOMPARE(m_pDb->GetStaffRight(&right, 0, true), 1);
        right.Oper_Type = nMask == 0 ? 3 : right.TIME_TEMPLATE_ID.isEmpty() ? 1 : 2;
        right.DOOR_CODE = nMask == 0 ? right.DOOR_CODE : nMask;
        right.TIME_TEMPLATE_ID = nMask == 0 ? right.TIME_TEMPLATE_ID : strTemplate;
        QVERIFY2(m_pDb->SaveRightChange(right, 0), qPrintable(m_pDb->GetLastError()));
    }

    void Role(const QString& strOwner, int nRole, const QString& strTimeGroup)
    {
        ACCESSRIGHT right;
        right.OWNER_CODE = strOwner;
        QCOMPARE(m_pDb->GetStaffRight(&right, 1, true), 1);
        // Role 0 takes the person's role away.
        right.Oper_Type = nRole == 0 ? 3 : right.TIME_TEMPLATE_ID.isEmpty() ? 1 : 2;
        if (nRole != 0) {
            right.OLD_ROLE_CODE = right.TIME_TEMPLATE_ID.isEmpty() ? QString() : QString::number(right.DEVICE_CODE);
            right.DEVICE_CODE = nRole;
            right.TIME_TEMPLATE_ID = strTimeGroup;
        }
        QVERIFY2(m_pDb->SaveRightChange(right, 1), qPrintable(m_pDb->GetLastError()));
    }

    // The role editor's OK: "+2/1" gives role 7 door 1 of controller 2, "-1/2" takes door 2 of controller 1.
    void RoleDoors(int nRole, const QStringList& changes)
    {
        ACCESS_ROLE role;
        role.ROLE_CODE = nRole;
        role.ROLE_NAME = "Night";
        std::vector<DEVICE_DOOR> added, removed;
        RoleDoorChanges(changes, &added, &removed);
        QCOMPARE(m_pDb->ModifyRoleDoors(role, added, removed), 1);
    }

    // A person's cards changed as the person dialog stores them: "card P1 X1".
    void Card(const QString& strOwner, const QString& strCards)
    {
        STAFF staff;
        staff.OWNER_CODE = strOwner;
        QVERIFY(m_pDb->GetStaff(&staff));
        staff.CARD_NUMBER = strCards;
        QVERIFY2(m_pDb->ModifyStaff(staff, true, strOwner, QString()), qPrintable(m_pDb->GetLastError()));
    }

    // A controller put out of service ("off 2"), which no download then
    // writes, and back in service ("on 2").
    void Service(int nController, bool bInService)
    {
        FIXTURE_OK(m_fx->AdminExec(QString("UPDATE ACM_DEV_CONTROL SET ENABLE = %1 WHERE DEVICE_CODE = %2")
                                       .arg(bInService ? 1 : 0)
                                       .arg(nController)));
        QVERIFY(m_pEmulator->Command(EmulatorCommand("refuse", nController - 1, {{"on", !bInService}}))
                    .value("ok")
                    .toBool());
    }

    // A download of changes (of one person's when strPerson is given) to
    // every controller that answers, with each controller's answers marked
    // as the main window marks them.
    void Download(int nFlag = 1, const QString& strPerson = QString(), bool bAnswerLater = false)
    {
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
        QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
        pManager->ClearDeviceFilter();
        if (strPerson.isEmpty())
            pManager->AddTaskDownloadRight(nFlag);
        else
            pManager->QueueDownloadPersonRight(strPerson);
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toInt() == progress.last().at(2).toInt(),
                                 20000);
        if (bAnswerLater) {
            m_unanswered = messages;
            return;
        }
        for (const QVariantList& args : messages) {
            const auto type = args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>();
            const QStringList parts = args.at(2).toString().split('/');
            if (nFlag != 0 && (type == OPER_MSG_CARD_WRITTEN || type == OPER_MSG_CARD_REMOVED))
                QVERIFY(m_pDb->SetRightSyncOK(parts[0].toInt(), parts[1], parts[2]));
        }
    }

    // The answers kept back by "download-unanswered", handed over as the
    // window's right writer does: each names the sending it answers.
    void Answers()
    {
        std::vector<CDataBase::RightConfirmation> confirmations;
        for (const QVariantList& args : std::exchange(m_unanswered, {})) {
            const auto type = args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>();
            const QStringList parts = args.at(2).toString().split('/');
            if (type == OPER_MSG_CARD_WRITTEN || type == OPER_MSG_CARD_REMOVED)
                confirmations.push_back({parts[0].toInt(), parts[1], parts[2].toLongLong(),
                                         parts.value(4).isEmpty() ? -1 : parts.value(4).toLongLong()});
        }
        QVERIFY2(m_pDb->SetRightsSyncOK(confirmations), qPrintable(m_pDb->GetLastError()));
    }

    void Step(const QString& strStep)
    {
        const QStringList words = strStep.split(' ');
        const QString strWhat = words.value(1);
        if (words[0] == "down" || words[0] == "up") {
            QVERIFY(m_pEmulator->Command(EmulatorCommand("refuse", words[1].toInt() - 1, {{"on", words[0] == "down"}}))
                        .value("ok")
                        .toBool());
            return;
        }
        if (words[0] == "off" || words[0] == "on") {
            Service(words[1].toInt(), words[0] == "on");
            return;
        }
        Use(words[0]);
        if (strWhat == "grant")
            Grant(words[2], words[3].toInt(), words[4].toInt(), words.value(5));
        else if (strWhat == "role")
            Role(words[2], words[3].toInt(), words[4]);
        else if (strWhat == "doors")
            RoleDoors(words[2].toInt(), words.mid(3));
        else if (strWhat == "droprole")
            QCOMPARE(m_pDb->DeleteRole(words[2]), 1);
        else if (strWhat == "download")
            Download();
        else if (strWhat == "download-person")
            Download(1, words[2]);
        else if (strWhat == "download-unanswered")
            Download(1, QString(), true);
        else if (strWhat == "answers")
            Answers();
        else if (strWhat == "revoke")
            // The window's delete of a person, or its removal of a person's
            // rights: every right marked for removal, in every client's tables.
            QVERIFY2(m_pDb->DeleteStaffRight(words[2]), qPrintable(m_pDb->GetLastError()));
        else if (strWhat == "nobody") {
            // No controller holds a card that no person holds.
            for (int n = 0; n < 2; ++n)
                QCOMPARE(CardsOfNobody(*m_fx, *m_pEmulator, n), QStringList());
        }
        else if (strWhat == "full")
            Download(0);
        else if (strWhat == "commit")
            QCOMPARE(m_pDb->CommitRightChanges(), 1);
        else if (strWhat == "card")
            Card(words[2], words[3]);
        else if (strWhat == "delete")
            QVERIFY2(m_pDb->DeleteDevice(words[2]), qPrintable(m_pDb->GetLastError()));
        else
            QFAIL(qPrintable("no such step: " + strStep));
    }

    // The steps in order; false once one has failed.
    bool RunSteps(const QStringList& steps)
    {
        for (const QString& strStep : steps) {
            Step(strStep);
            if (QTest::currentTestFailed())
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        RegisterDeviceMetaTypes();
        QString strError;
        // Both clients' change tables exist from here on.
        m_pDb = TwoClients::Start("conv", &m_fx, &m_clients, strError);
        QVERIFY2(m_pDb || strError.isEmpty(), qPrintable(strError));
        // A third client for the orders where neither of the two edits.
        if (m_pDb) {
            m_clients.insert("C", "10.0.0.3");
            QVERIFY2(m_pDb->UseChangeTablesOf(m_clients.value("C")), qPrintable(m_pDb->GetLastError()));
        }
    }

    void cleanupTestCase()
    {
        DeviceOperManager::ReleaseInstance();
        m_pEmulator.reset();
        m_fx.reset();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_fx->server);
        FIXTURE_OK(TwoClients::ClearSite(*m_fx, m_pDb, m_clients));
        Use("A");
        // Controller 1 with four doors, 2 with two; P1, P2 and P3 with cards;
        // role 7 on door 2 of controller 1 and door 0 of controller 2, held by P3.
        FIXTURE_OK(m_fx->AddController(1, 4));
        FIXTURE_OK(m_fx->AddController(2, 2));
        FIXTURE_OK(m_fx->AddPerson("P1", "A1"));
        FIXTURE_OK(m_fx->AddPerson("P2", "B2"));
        FIXTURE_OK(m_fx->AddPerson("P3", "C3"));
        FIXTURE_OK(m_fx->AddDeviceRight("P1", 1, 8, "01FFFFFF"));
        FIXTURE_OK(m_fx->AddDeviceRight("P2", 2, 4, "FF03FFFF"));
        FIXTURE_OK(m_fx->AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (7, 'Night')"));
        FIXTURE_OK(m_fx->AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                                   "VALUES (2, 1, 7, 0), (0, 2, 7, 0)"));
        FIXTURE_OK(m_fx->AddRoleRight("P3", 7, "2"));

        DeviceOperManager::ReleaseInstance();
        m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>{4, 2});
        QVERIFY(m_pEmulator->IsReady());
        m_devices = {EmulatedDevice(*m_pEmulator, 0, 1, 4), EmulatedDevice(*m_pEmulator, 1, 2, 2)};
        for (DEVICE& device : m_devices)
            DeviceOperManager::Instance()->AddDevice(&device);
        // The controllers hold what the database grants.
        Download(0);
        QCOMPARE(HeldCards(*m_pEmulator, 0), QStringList({"A1:0:0", "C3:2:1"}));
        QCOMPARE(HeldCards(*m_pEmulator, 1), QStringList({"B2:1:2", "C3:0:1"}));
    }

    void cleanup()
    {
        DeviceOperManager::ReleaseInstance();
        m_pEmulator.reset();
    }

    void oneMoreDownloadByEitherConverges_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("last");  // the client of the one more download
        const QList<QPair<const char*, QStringList>> interleavings = {
            {"both write, the later writer commits first",
             {"A grant P1 1 12 0101FFFF", "B grant P1 1 4 FF02FFFF", "A download", "B download", "B commit",
              "A commit"}},
            {"both write, the earlier writer commits first",
             {"A grant P1 1 12 0101FFFF", "B grant P1 1 4 FF02FFFF", "A download", "B download", "A commit",
              "B commit"}},
            {"a revocation against a grant",
             {"A grant P1 1 0", "B grant P1 1 15 01010101", "B download", "A download", "A commit", "B commit"}},
            {"a role switch against a direct change",
             {"A role P1 7 4", "B grant P1 2 8 02FFFFFF", "A download", "B download", "B commit", "A commit"}},
            {"a role reaches one controller, the other down",
             {"down 2", "A role P2 7 3", "A download", "A commit", "up 2", "B grant P2 1 2 FFFF05FF", "B download",
              "B commit"}},
            // A role's doors changed, or the role deleted, between the download
            // of a grant of that role and its commit: the card records were
            // written from the old door list.
            {"a role door removed between a role grant's download and its commit",
             {"A role P1 7 4", "A download", "A doors 7 -1/2", "A commit"}},
            {"a role door added between a role grant's download and its commit",
             {"A role P2 7 3", "A download", "A doors 7 +1/1", "A commit"}},
            {"a role deleted by the other client between a role grant's download and its commit",
             {"A role P1 7 4", "A download", "B doors 7 -1/2 -2/0", "B download", "B commit", "B droprole 7",
              "A commit"}},
            // The other client's download writes the role unchanged to every
            // controller of it, also where the person has no row of its own.
            {"a role taken away while the other client's download wrote it unchanged",
             {"A role P3 0 2", "B doors 7 +1/3", "B download", "A download", "A commit", "B download", "B commit"}},
            {"a full download by the other client between a write and its commit",
             {"A grant P1 1 12 0101FFFF", "A download", "B full", "A commit"}},
            // The other client's download left a companion on a controller
            // it did not reach, carrying the direct right committed then.
            {"a companion made before the other client's commit, sent after it",
             {"B grant P3 1 15 02020203", "down 2", "B download", "up 2", "A grant P3 2 4 FF02FFFF", "A download",
              "A commit"}},
            {"a card changed after a download confirmed the person, before its commit",
             {"A grant P3 1 1 FFFFFF01", "A download", "A card P3 X3", "A commit", "A download", "A commit"}},
            {"role doors changed while their controller is down",
             {"down 1", "down 2", "A doors 7 -1/2 +2/1", "A download", "A commit", "B grant P3 1 1 FFFFFF01",
              "B download", "B commit", "up 1", "up 2"}},
            // A1 goes from P1 to P3 while P1's download, which removes the
            // dropped card, is still to come.
            {"a dropped card reissued by the other client",
             {"A card P1 X1", "B card P3 A1", "B download", "A download", "B commit", "A commit"}},
            {"a dropped card reissued by the other client, committed first",
             {"A card P1 X1", "B card P3 A1", "B download", "B commit", "A download", "A commit"}},
            {"a dropped card reissued, both still pending",
             {"A card P1 X1", "B card P3 A1", "A download", "B download", "A commit", "B commit"}},
            // P3's committed record is still that of D4 when P1, who took
            // the card from it in another form, drops it with its right:
            // the record holds P1's card, nobody holds it any more, and the
            // download of P1 removes it.
            {"a card dropped whose record another person's commit still names",
             {"A card P3 D4", "A download", "A commit", "B card P3 N1", "B card P1 000000D4", "B download",
              "A card P1 F2", "A grant P1 1 0", "A download-person P1", "A nobody", "B commit", "A commit"}},
            // B's card records of P3, with the role's doors, reach the
            // controllers after A's, which take the role away: the commit of
            // A leaves B's written rows to be weighed, and B's next download
            // sends them again.
            {"a card change written after the other client's role revoke, then sent again",
             {"A role P3 0 2", "B card P3 X3", "A download", "B download", "A commit"}},
            {"a role reaches a controller out of service",
             {"off 2", "A role P2 7 3", "A download", "A commit", "B grant P1 1 4 FF02FFFF", "B download",
              "B commit", "on 2"}},
            {"role doors changed while their controller is out of service",
             {"off 2", "A doors 7 -2/0 +2/1", "A download", "A commit", "B grant P2 2 2 FFFF05FF", "B download",
              "B commit", "on 2"}},
        };
        for (const auto& interleaving : interleavings) {
            for (const char* pLast : {"A", "B"})
                QTest::addRow("%s, then %s", interleaving.first, pLast) << interleaving.second << QString(pLast);
        }
    }

    void oneMoreDownloadByEitherConverges()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, last);
        if (!RunSteps(steps))
            return;
        for (int nController : {1, 2})
            Step(QString("on %1").arg(nController));
        Step(last + " download");
        Step(last + " commit");

        for (int n = 0; n < 2; ++n) {
            const QStringList granted = GrantedCards(*m_fx, n + 1);
            QVERIFY(!granted.isEmpty());
            QCOMPARE(HeldCards(*m_pEmulator, n), granted);
        }
    }

    // A person's revoke whose download failed (a delete that kept the
    // person) turned every client's pending rows of the person into
    // removals. An edit of the same right made after it, by whichever
    // client, holds: no removal the revoke left behind takes it away.
    void aLaterEditOutlivesAFailedRevoke_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("key");       // "P1,1" a direct right, "P3" a role
        QTest::addColumn<QString>("expected");  // what the database commits for it, "" for none
        // A edits P1 on controller 1 while it is down; B's delete of P1 fails there.
        const QStringList revoked = {"down 1", "A grant P1 1 12 0101FFFF", "A download", "A commit", "B revoke P1",
                                     "B download-person P1", "B commit", "up 1"};
        QTest::newRow("granted again by the revoking client, committed")
            << revoked + QStringList{"B grant P1 1 4 FF02FFFF", "B download", "B commit", "A download", "A commit"}
            << "P1,1" << "4:FF02FFFF";
        QTest::newRow("granted again by the revoking client, still pending")
            << revoked + QStringList{"B grant P1 1 4 FF02FFFF", "A download", "A commit"} << "P1,1" << "4:FF02FFFF";
        QTest::newRow("granted again by the client whose edit was revoked")
            << revoked + QStringList{"A grant P1 1 4 FF02FFFF", "A download", "A commit", "B download", "B commit"}
            << "P1,1" << "4:FF02FFFF";
        QTest::newRow("granted again by a third client")
            << revoked + QStringList{"C grant P1 1 4 FF02FFFF", "C download", "C commit", "A download", "A commit",
                                     "B download", "B commit"}
            << "P1,1" << "4:FF02FFFF";
        // A's stale removal reached the controller before B's grant did; its
        // answer comes after B's edit.
        QTest::newRow("the removal sent, answered after the later grant")
            << revoked + QStringList{"A download-unanswered", "B grant P1 1 4 FF02FFFF", "B download", "A answers",
                                     "A commit", "B commit"}
            << "P1,1" << "4:FF02FFFF";
        // Granted again as it was before the revoke.
        QTest::newRow("the removal sent and answered, the later grant committed first")
            << revoked + QStringList{"A download-unanswered", "A answers", "B grant P1 1 8 01FFFFFF", "B download",
                                     "B commit", "A commit"}
            << "P1,1" << "8:01FFFFFF";
        // The delete tried again after the grant: the revoke is the later edit.
        QTest::newRow("the delete retried after the later grant")
            << revoked + QStringList{"B grant P1 1 4 FF02FFFF", "B download", "B commit", "B revoke P1",
                                     "B download-person P1", "B commit", "A download", "A commit"}
            << "P1,1" << "";
        // The same for a role: A switches P3's role while both controllers are down.
        QTest::newRow("a role given again by the revoking client")
            << QStringList{"down 1", "down 2", "A role P3 7 4", "A download", "A commit", "B revoke P3",
                           "B download-person P3", "B commit", "up 1", "up 2", "B role P3 7 3", "B download",
                           "B commit", "A download", "A commit"}
            << "P3" << "7:3";
    }

    void aLaterEditOutlivesAFailedRevoke()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        if (!RunSteps(steps))
            return;
        // Whatever is still pending anywhere goes out and is committed.
        for (const QString& strClient : m_clients.keys()) {
            Step(strClient + " download");
            Step(strClient + " commit");
        }
        const QString strCommitted =
            key.contains(',')
                ? m_fx->Rows(QString("SELECT CONCAT(DOOR_CODE, ':', TIME_TEMPLATE_ID) FROM ACM_ACCESS_DEVICE_RIGHT "
                                     "WHERE OWNER_CODE = '%1' AND DEVICE_CODE = %2")
                                 .arg(key.section(',', 0, 0), key.section(',', 1)))
                      .value(0)
                : m_fx->Rows(QString("SELECT CONCAT(ROLE_CODE, ':', TIME_TEMPLATE_ID) FROM ACM_ACCESS_ROLE_RIGHT "
                                     "WHERE OWNER_CODE = '%1'")
                                 .arg(key))
                      .value(0);
        QCOMPARE(strCommitted, expected);
        for (int n = 0; n < 2; ++n)
            QCOMPARE(HeldCards(*m_pEmulator, n), GrantedCards(*m_fx, n + 1));
    }

    // A controller one client deletes while the other's right to it is on
    // its way: nothing of it is committed, no summary names the controller,
    // and a controller registered later under its number is granted nothing
    // it was never given.
    void aDeletedControllerKeepsNoRight_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("deleted after its answers, before the commit")
            << QStringList{"A grant P1 2 8 01FFFFFF", "A role P1 7 4", "A download", "B delete 2", "A commit"};
        QTest::newRow("deleted before the download")
            << QStringList{"A grant P1 2 8 01FFFFFF", "B delete 2", "A download", "A commit"};
        QTest::newRow("deleted between two downloads")
            << QStringList{"A grant P1 2 8 01FFFFFF", "A download", "A commit", "A grant P1 2 4 01FFFFFF",
                           "A download", "B delete 2", "A commit", "A download", "A commit"};
    }

    void aDeletedControllerKeepsNoRight()
    {
        QFETCH(QStringList, steps);
        if (!RunSteps(steps))
            return;
        QCOMPARE(m_fx->Rows("SELECT OWNER_CODE FROM ACM_ACCESS_DEVICE_RIGHT WHERE DEVICE_CODE = 2"), QStringList());
        QCOMPARE(m_fx->Rows("SELECT OWNER_CODE FROM ACM_OWNER_EXIT WHERE DOOR_RIGHT_DOOR LIKE '%:2:%'"), QStringList());
        for (const QString& strClient : m_clients.keys()) {
            Use(strClient);
            QCOMPARE(m_fx->Rows("SELECT OWNER_CODE FROM `" + m_pDb->GetDeviceRightChangeTable()
                                + "` WHERE DEVICE_CODE = 2"),
                     QStringList());
        }
        // A new controller under the old number: what the database grants
        // there, it was given.
        FIXTURE_OK(m_fx->AddController(2, 2));
        QCOMPARE(GrantedCards(*m_fx, 2), QStringList());
        QCOMPARE(HeldCards(*m_pEmulator, 0), GrantedCards(*m_fx, 1));
    }
};

QTEST_GUILESS_MAIN(TestRightConvergence)
#include "tst_right_convergence.moc"
