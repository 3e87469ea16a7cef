// Rights edited through the window's own dialogs on their pages, written by
// the window's downloads and committed at their end, against emulated
// controllers and the test server: after each sequence of edits, with the
// controllers all up and one more download, every controller holds exactly
// the cards, doors and schedules the database grants. One row per sequence.

#include "COrvoTimeGroup.h"
#include "ControllerGrants.h"
#include "DeviceOperManager.h"
#include "MonitoringHarness.h"
#include "PageDialog.h"

#include <QtTest>

using namespace ControllerGrants;

class TestRightsEndToEnd : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<MonitoringHarness> m_h;
    // The operator answers the progress hint while a dialog waits for a download.
    QTimer m_hintAnswer;

    MonitoringHarness& h() { return *m_h; }
    OrvoClient& client() { return m_h->client(); }

    int Batches() { return h().window.prompts.hintResults.filter(" (last)").size(); }

    // Waits until the batches the step started have ended and the window is idle.
    bool AwaitBatches(int nBefore)
    {
        return QTest::qWaitFor(
            [&] { return Batches() > nBefore && OrvoClientTestAccess::DevOperState(client()) == 0; }, 20000);
    }

    // The fake page of the window's dialog of that page, once the window has
    // opened it (the window runs a page's call after the call has returned;
    // some of the window's hosts go with their dialogs, so the dialogs are
    // asked, not the list of hosts).
    FakePageHost* Page(const QString& strPage)
    {
        FakePageHost* pFound = nullptr;
        QTest::qWaitFor(
            [&] {
                for (PageDialog* pDialog : client().findChildren<PageDialog*>()) {
                    auto* pHost = qobject_cast<FakePageHost*>(pDialog->host());
                    if (pHost && pHost->loadedPage() == strPage && pDialog->isVisible())
                        pFound = pHost;
                }
                return pFound != nullptr;
            },
            20000);
        return pFound;
    }

    // "<controller index>/<door>" as the dialogs' door id.
    QString DoorId(const QString& strIndexDoor)
    {
        return QString("%1/%2").arg(h().Code(strIndexDoor.section('/', 0, 0).toInt())).arg(strIndexDoor.section('/', 1));
    }

    // One person's rights: "staff P1 +0/1 -1/0 time 3 role 7" (role -1 leaves it, 0 removes it).
    void Staff(const QStringList& words)
    {
        const int nBefore = Batches();
        QVERIFY(h().page()->playPageCall("OnRightStaff", {words[1]}));
        FakePageHost* pPage = Page("AddStaffRight.html");
        QVERIFY(pPage);
        QString strTime = "0";
        int nRole = -1;
        for (int i = 2; i < words.size(); ++i) {
            if (words[i].startsWith('+'))
                QVERIFY(pPage->playPageCall("OnAddStaffDoorRight", {DoorId(words[i].mid(1)), 0}));
            else if (words[i].startsWith('-'))
                QVERIFY(pPage->playPageCall("OnDelStaffDoorRight", {DoorId(words[i].mid(1)), 0}));
            else if (words[i] == "time")
                strTime = words[++i];
            else if (words[i] == "role")
                nRole = words[++i].toInt();
        }
        QVERIFY(pPage->playPageCall("OnBtnClickOK", {strTime, nRole}));
        QVERIFY(AwaitBatches(nBefore));
    }

    // The role editor on an existing role: "role 7 +1/1 -0/2".
    void RoleDoors(const QStringList& words)
    {
        QVERIFY(h().page()->playPageCall("OnBtnClickRoleManager"));
        FakePageHost* pList = Page("RoleManage.html");
        QVERIFY(pList);
        QVERIFY(pList->playPageCall("OnUpdateRole", {words[1]}));
        FakePageHost* pEditor = Page("AddRole.html");
        QVERIFY(pEditor);
        for (const QString& strMove : words.mid(2))
            QVERIFY(pEditor->playPageCall(strMove.startsWith('+') ? "OnAddStaffDoorRight" : "OnDelStaffDoorRight",
                                          {DoorId(strMove.mid(1))}));
        // The editor waits for its download itself.
        QVERIFY(pEditor->playPageCall("OnBtnClickOK", {"Night"}));
        QVERIFY(QTest::qWaitFor([&] { return OrvoClientTestAccess::DevOperState(client()) == 0; }, 20000));
    }

    // The role list's delete, confirmed: "delete 7".
    void DeleteRole(const QStringList& words)
    {
        QVERIFY(h().page()->playPageCall("OnBtnClickRoleManager"));
        h().window.prompts.answers = {1};
        FakePageHost* pList = Page("RoleManage.html");
        QVERIFY(pList);
        QVERIFY(pList->playPageCall("OnDeleteRole", {words[1]}));
        QVERIFY(QTest::qWaitFor([&] { return OrvoClientTestAccess::DevOperState(client()) == 0; }, 20000));
    }

    // A new time group from the editor, every day in use with four sections: "group Early".
    void TimeGroup(const QStringList& words)
    {
        const int nBefore = Batches();
        QVERIFY(h().page()->playPageCall("OnAddTimeGroup"));
        QVariantList form;
        for (int i = 0; i < COrvoTimeGroup::kFormItems; ++i)
            form << QString("00");
        form[1] = words[1];
        form[2] = QString("0");
        form[3] = QString();
        for (int nDay = 0; nDay < 7; ++nDay) {
            const int nItem = COrvoTimeGroup::kHeaderItems + nDay * COrvoTimeGroup::kItemsPerDay;
            form[nItem] = QString("1");
            for (int nSection = 0; nSection < 4; ++nSection) {
                form[nItem + 1 + 4 * nSection] = QString::number(8 + 2 * nSection);
                form[nItem + 3 + 4 * nSection] = QString::number(9 + 2 * nSection);
                form[nItem + 4 + 4 * nSection] = QString("30");
            }
        }
        FakePageHost* pEditor = Page("OrvoTimeGroup.html");
        QVERIFY(pEditor);
        QVERIFY(pEditor->playPageCall("OnBtnClickOK", {QVariant(form)}));
        QVERIFY(AwaitBatches(nBefore));
    }

    // A person's cards changed as the person dialog stores them (the
    // database, then the window's cache) and the person written: "card P1
    // 11,22". The dialog's form takes one card; a list comes the same way
    // from imports and the customer's change records.
    void Card(const QStringList& words)
    {
        const int nBefore = Batches();
        STAFF staff;
        for (const STAFF& cached : OrvoClientTestAccess::Persons(client()))
            if (cached.OWNER_CODE == words[1])
                staff = cached;
        QCOMPARE(staff.OWNER_CODE, words[1]);
        staff.CARD_NUMBER = words[2];
        CDataBase* pDb = CDataBase::GetInstance();
        QVERIFY2(pDb->ModifyStaff(staff, true, staff.OWNER_CODE, QString()), qPrintable(pDb->GetLastError()));
        QVERIFY(client().ModifyStaffRecord(staff, staff.OWNER_CODE));
        client().StartDownloadStaff(staff.OWNER_CODE);
        QVERIFY(AwaitBatches(nBefore));
    }

    // A person's rights revoked while the controllers still run a time-group
    // upload, whose end comes while the revoke's rows are being read (the
    // read waits for the table of rewrite marks, which the test holds): the
    // revoke's download ends only once the controllers took the revoke, and
    // its commit stores it. "revoke P1 during an upload", "revoke P1 before
    // an upload".
    void RevokeDuringUpload(const QStringList& words)
    {
        const int nBefore = Batches();
        QCOMPARE(m_db->AdminExec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = 'Early', Oper_Type = '1' "
                                 "WHERE GROUP_NUMBNER = 5"),
                 QString());
        bool bUploadEnded = false;
        QMetaObject::Connection ends = connect(
            DeviceOperManager::Instance(), &DeviceOperManager::DeviceProcessSignal, this,
            [&](QString strIP, int nDone, int nTotal, QString) { bUploadEnded |= !strIP.isEmpty() && nDone == nTotal; });
        QCOMPARE(m_db->AdminExec("LOCK TABLES ACM_ACCESS_RIGHT_REWRITE WRITE"), QString());
        const auto release = [&] {
            m_db->AdminExec("UNLOCK TABLES");
            disconnect(ends);
        };
        auto unlock = qScopeGuard(release);
        // The upload asked for first, or while the revoke's rows wait to be read.
        const bool bUploadFirst = words.contains("during");
        if (bUploadFirst) {
            client().ClearOperDevices();
            client().StartUploadTimeGroups();
        }
        client().OnDeleteRightStaff(words[1], true);
        if (!bUploadFirst) {
            client().ClearOperDevices();
            client().StartUploadTimeGroups();
        }
        QVERIFY(QTest::qWaitFor([&] { return bUploadEnded; }, 20000));
        unlock.dismiss();
        release();
        QVERIFY(AwaitBatches(nBefore));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE = '" + words[1] + "'"),
                 QString("0"));
        for (int n = 0; n < 3; ++n)
            QCOMPARE(HeldCards(h().emulator, n), GrantedCards(*m_db.operator->(), h().Code(n)));
    }

    bool Listening(int nIndex)
    {
        for (const DEVICE_DOOR& door : OrvoClientTestAccess::Devices(client()).at(size_t(nIndex)).doors)
            if (!(door.DOOR_STATE & 0x10))
                return false;
        return true;
    }

    // A controller that comes back is logged in again the way the main page
    // asks for it, for its offline doors.
    void Up(int nIndex)
    {
        QVERIFY(h().Command("refuse", nIndex, {{"on", false}}).value("ok").toBool());
        QElapsedTimer asked;
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (!asked.isValid() || asked.elapsed() > 2000) {
                    h().page()->playPageCall("RefreshLoginDev", {QString("%1=").arg(h().Code(nIndex) * 10)});
                    asked.start();
                }
                return Listening(nIndex);
            },
            20000));
    }

    void Step(const QString& strStep)
    {
        const QStringList words = strStep.split(' ');
        if (words[0] == "down")
            QVERIFY(h().Command("refuse", words[1].toInt(), {{"on", true}}).value("ok").toBool());
        else if (words[0] == "up")
            Up(words[1].toInt());
        else if (words[0] == "staff")
            Staff(words);
        else if (words[0] == "role")
            RoleDoors(words);
        else if (words[0] == "delete")
            DeleteRole(words);
        else if (words[0] == "group")
            TimeGroup(words);
        else if (words[0] == "card")
            Card(words);
        else if (words[0] == "revoke")
            RevokeDuringUpload(words);
        else
            QFAIL(qPrintable("no such step: " + strStep));
    }

    void Seed()
    {
        // P1 holds door 0 of the first controller at time group 1, P9 (card
        // 1234) its door 1; P3 the role "Night" (door 2 of the first
        // controller, door 0 of the second) at time group 2; P2 nothing. The
        // role "Day" has the third controller's door.
        const QString A = QString::number(h().Code(0)), B = QString::number(h().Code(1));
        const QString C = QString::number(h().Code(2));
        for (const QString& strSql : {
                 QString("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, START_DATE, END_DATE, "
                         "PASSWORD, STATUS) VALUES ('P1', 'One', 'A1', '0', '2026-01-01', '2030-12-31', '', 1), "
                         "('P2', 'Two', 'B2', '0', '2026-01-01', '2030-12-31', '', 1), "
                         "('P3', 'Three', 'C3', '0', '2026-01-01', '2030-12-31', '', 1), "
                         "('P9', 'Nine', '1234', '0', '2026-01-01', '2030-12-31', '', 1)"),
                 "INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) VALUES "
                 "('P1', 0, '', '01FFFFFF:" + A + ":8'), ('P2', 0, '', ''), ('P3', 7, '2', ''), "
                 "('P9', 0, '', 'FF01FFFF:" + A + ":4')",
                 "INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, Oper_Type, "
                 "RecNumber) VALUES ('P1', " + A + ", 8, '01FFFFFF', 0, -1), ('P9', " + A + ", 4, 'FF01FFFF', 0, -1)",
                 QString("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (7, 'Night'), (9, 'Day')"),
                 "INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) VALUES (2, " + A
                     + ", 7, 0), (0, " + B + ", 7, 0), (0, " + C + ", 9, 0)",
                 QString("INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, "
                         "RecNumber) VALUES ('P3', 7, '2', 0, -1)"),
                 // The time groups the steps give rights at, stored and not
                 // yet written to the controllers.
                 QString("INSERT INTO ACM_TIME_GROUP (GROUP_NUMBNER, GROUP_NAME, Oper_Type) VALUES (1, 'G1', 1), "
                         "(2, 'G2', 1), (3, 'G3', 1), (4, 'G4', 1), (5, 'G5', 1), (6, 'G6', 1) "
                         "ON DUPLICATE KEY UPDATE GROUP_NAME = VALUES(GROUP_NAME), Oper_Type = 1")})
            QCOMPARE(m_db->AdminExec(strSql), QString());
    }

private slots:
    void initTestCase()
    {
        if (m_db.Start("rights_e2e"))
            m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
        connect(&m_hintAnswer, &QTimer::timeout, this, [this] {
            if (m_h && m_h->window.client)
                OrvoClientTestAccess::ProcessOK(client());
        });
        m_hintAnswer.start(20);
    }

    void cleanupTestCase()
    {
        m_hintAnswer.stop();
        m_h.reset();
        m_db.Release();
        DestroyPageSingletons();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear(MONITORING_TABLES), QString());
        QCOMPARE(m_db.Clear({"ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT", "ACM_ACCESS_ROLE",
                             "ACM_ACCESS_ROLE_DOOR", "ACM_ACCESS_RIGHT_REWRITE", "ACM_SCHEDULE_DEVICE_SYNC"}),
                 QString());
        const CDataBase* pDb = CDataBase::GetInstance();
        for (const QString& strTable : {pDb->GetDeviceRightChangeTable(), pDb->GetRoleRightChangeTable()})
            QCOMPARE(m_db->AdminExec("DELETE FROM `" + strTable + "`"), QString());
        QCOMPARE(m_db->AdminExec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = '', Oper_Type = '0'"), QString());
        m_h = std::make_unique<MonitoringHarness>(QList<int>{4, 2, 1});
        Seed();
        QString strError;
        QVERIFY2(h().Start(&strError), qPrintable(strError));
        // The controllers start out holding what the database grants.
        const int nBefore = Batches();
        client().StartDownloadAllRights();
        QVERIFY(AwaitBatches(nBefore));
        QCOMPARE(HeldCards(h().emulator, 0), QStringList({"1234:1:0", "A1:0:0", "C3:2:1"}));
        QCOMPARE(HeldCards(h().emulator, 1), QStringList({"C3:0:1"}));
        QCOMPARE(HeldCards(h().emulator, 2), QStringList());
    }

    void cleanup() { m_h.reset(); }

    void everyControllerHoldsWhatTheDatabaseGrants_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("role grant") << QStringList{"staff P2 role 7 time 3"};
        QTest::newRow("role grant, one controller down")
            << QStringList{"down 1", "staff P2 role 7 time 3", "up 1"};
        QTest::newRow("role change") << QStringList{"role 7 +1/1 -0/2"};
        QTest::newRow("role change, its controller down") << QStringList{"down 0", "role 7 -0/2 +0/3"};
        QTest::newRow("role delete") << QStringList{"delete 7"};
        // The delete is refused (a controller of the role was not written):
        // the role keeps its doors, and the controller written already gets
        // them back.
        QTest::newRow("role delete, one controller down") << QStringList{"down 1", "delete 7", "up 1"};
        QTest::newRow("role door withdrawn, one controller down, then added back")
            << QStringList{"down 1", "role 7 -1/0", "role 7 +1/0", "up 1"};
        // "Night" is listed before "Day": the controller of the role left is written too.
        QTest::newRow("person role switch")
            << QStringList{"staff P2 role 9 time 6", "staff P2 role 7 time 3", "staff P3 role 0",
                           "staff P1 role 7 time 5"};
        QTest::newRow("door removal over a pending row")
            << QStringList{"down 0", "staff P1 -0/0 +0/1 time 3", "staff P1 -0/0", "up 0"};
        QTest::newRow("time group, one controller offline") << QStringList{"down 1", "group Early", "up 1"};
        // The upload's end is not the end of the revoke's download.
        QTest::newRow("revoke while a time-group upload ends") << QStringList{"revoke P1 during an upload"};
        QTest::newRow("time-group upload while a revoke is read") << QStringList{"revoke P1 before an upload"};
        // P9 moves to another card and its card goes to P1, both written by
        // one download: P9's old record is now P1's card and stays.
        QTest::newRow("card reissue") << QStringList{"down 0", "card P9 5678", "card P1 1234", "up 0"};
        QTest::newRow("card reissue, downloads one by one") << QStringList{"card P9 5678", "card P1 1234"};
        QTest::newRow("card list shortened") << QStringList{"card P1 11,22", "card P1 11"};
        QTest::newRow("card list shortened, its controller down")
            << QStringList{"card P1 11,22", "down 0", "card P1 11", "up 0"};
        // Card 00000000 is record 0, which is also the number of a record never written.
        QTest::newRow("card 00000000 revoked")
            << QStringList{"staff P2 +1/1 time 3", "card P2 00000000", "staff P2 -1/1"};
    }

    void everyControllerHoldsWhatTheDatabaseGrants()
    {
        QFETCH(QStringList, steps);
        for (const QString& strStep : steps) {
            Step(strStep);
            if (QTest::currentTestFailed())
                return;
        }
        // Every controller up; one more download of the rights and of the time groups.
        for (int n = 0; n < 3; ++n) {
            if (!Listening(n))
                Up(n);
        }
        int nBefore = Batches();
        client().ClearOperDevices();
        client().StartDownloadRights();
        QVERIFY(AwaitBatches(nBefore));
        nBefore = Batches();
        client().ClearOperDevices();
        client().StartUploadTimeGroups();
        QVERIFY(AwaitBatches(nBefore));

        for (int n = 0; n < 3; ++n) {
            QCOMPARE(HeldCards(h().emulator, n), GrantedCards(*m_db.operator->(), h().Code(n)));
            QCOMPARE(HeldSchedules(h().emulator, n), GrantedSchedules(*m_db.operator->()));
        }
    }
};

QTEST_MAIN(TestRightsEndToEnd)
#include "tst_rights_end_to_end.moc"
