// The results of controller tasks in the main window, with emulated
// controllers and the test server: the login stages in the cache and on the
// page, door control, listening, the writes a controller confirms in the
// database, and the summary of an operation on several controllers.

#include "DeviceOper.h"
#include "DeviceOperManager.h"
#include "EmulatorDevices.h"
#include "Language.h"
#include "MonitoringHarness.h"
#include "JobWatch.h"
#include "RightSyncWriter.h"
#include "ScheduleSyncStore.h"

#include "CManualAdd.h"

#include <QSignalSpy>

#include <QtTest>

class TestTaskResults : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<MonitoringHarness> m_h;

    MonitoringHarness& h() { return *m_h; }
    OrvoClient& client() { return m_h->client(); }

    void Result(int nIndex, int nType, const QString& strMessage, int nTask)
    {
        OrvoClientTestAccess::DeviceResult(client(), h().Ip(nIndex), nType, strMessage, nTask);
    }

    bool StartWith(const QList<int>& doors, bool bKeepCalls = false)
    {
        return MonitoringHarness::StartInto(&m_h, doors, bKeepCalls);
    }

private slots:
    void initTestCase()
    {
        if (m_db.Start("taskresults"))
            m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
    }

    void cleanupTestCase()
    {
        m_h.reset();
        m_db.Release();
        DestroyPageSingletons();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear(MONITORING_TABLES), QString());
    }

    void cleanup() { m_h.reset(); }

    // The cards stored at two controllers drawn back one controller after the
    // other: one person per card (the card both hold gives one person with a
    // right on each), then the download of what the reading changed. An id of
    // no registered controller between them is passed over.
    // A batch grant through the window: stored on its own thread, the rows read
    // off the window's thread, written to the controller, committed.
    void aBatchGrantReachesTheController()
    {
        QVERIFY(StartWith({4}));
        CDataBase* pDb = CDataBase::GetInstance();
        QCOMPARE(m_db->AdminExec("DELETE FROM ACM_ACCESS_DEVICE_RIGHT"), QString());
        QCOMPARE(m_db->AdminExec("DELETE FROM `" + pDb->GetDeviceRightChangeTable() + "`"), QString());
        for (const QString& strCode : {QString("P1"), QString("P2")}) {
            STAFF person;
            person.OWNER_CODE = strCode;
            person.OWNER_Name = "Name " + strCode;
            person.CARD_NUMBER = "00A" + strCode.right(1);
            person.START_DATE = QDate(2026, 1, 1);
            person.END_DATE = QDate(2036, 1, 1);
            QVERIFY2(pDb->AddStaff(person), qPrintable(pDb->GetLastError()));
        }
        CAddRightNew* pDialog = OrvoClientTestAccess::OpenAddRightDialog(client());
        QVERIFY(pDialog);
        const QString strCode = QString::number(h().Code(0));
        pDialog->OnOKClick({"2", "P1", "P2"}, {"2", strCode, "0", strCode, "2"}, "", 0);
        QTRY_VERIFY_WITH_TIMEOUT(!pDialog->IsBatchRunning() && OrvoClientTestAccess::DevOperState(client()) == 0,
                                 20000);

        QStringList cards;
        for (const QJsonValue& value : h().emulator.Dump(0).value("cards").toArray()) {
            const QJsonObject card = value.toObject();
            QStringList doors;
            for (int i = 0; i < card.value("doorCount").toInt(); ++i)
                doors << QString::number(card.value("doors").toArray().at(i).toInt());
            cards << card.value("cardNumber").toString() + ":" + doors.join(",");
        }
        cards.sort();
        QCOMPARE(cards, QStringList({"00A1:0,2", "00A2:0,2"}));
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', DOOR_CODE, ':', TIME_TEMPLATE_ID) FROM "
                                   "ACM_ACCESS_DEVICE_RIGHT ORDER BY OWNER_CODE"),
                 QStringList({"P1:10:00FF00FF", "P2:10:00FF00FF"}));
    }

    // A drawing keeps its own list of controllers: the ticks the page sends
    // meanwhile, and an export that empties them, leave it alone.
    void aDrawingKeepsItsControllersWhileThePageTicks()
    {
        QVERIFY(StartWith({1, 1}));
        h().Command("fill", 0, {{"kind", "cards"}, {"count", 1}});
        h().Command("fill", 1, {{"kind", "cards"}, {"count", 1}});
        h().window.prompts.answers = {1};
        OrvoClientTestAccess::OperIds(client()) = {QString::number(h().Code(0)), QString::number(h().Code(1))};
        client().OnBtnClickDrawRight();
        client().OnSetOperID("P7");
        client().ClearOperIDs();
        QTRY_VERIFY_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()) == 0, 20000);
        QMap<QString, QString> rights;
        for (const STAFF& person : OrvoClientTestAccess::Persons(client()))
            rights[person.OWNER_CODE.toUpper()] += person.DOOR_RIGHT_DOOR;
        QString strAll;
        for (const QString& strRights : rights)
            strAll += strRights;
        QVERIFY2(strAll.contains(QString(":%1:").arg(h().Code(1))), qPrintable(strAll));
    }

    void drawingRightsBackFromTwoControllers()
    {
        QVERIFY(StartWith({1, 1}));
        h().Command("fill", 0, {{"kind", "cards"}, {"count", 2}});
        h().Command("fill", 1, {{"kind", "cards"}, {"count", 1}});
        h().window.prompts.answers = {1};
        OrvoClientTestAccess::OperIds(client()) = {QString::number(h().Code(0)), "99", QString::number(h().Code(1))};
        client().OnBtnClickDrawRight();
        QTRY_VERIFY_WITH_TIMEOUT(OrvoClientTestAccess::OperIds(client()).isEmpty()
                                     && OrvoClientTestAccess::DevOperState(client()) == 0,
                                 20000);

        QMap<QString, QString> rights;
        for (const STAFF& person : OrvoClientTestAccess::Persons(client()))
            rights[person.OWNER_CODE.toUpper()] = person.DOOR_RIGHT_DOOR;
        QCOMPARE(rights.keys(), (QStringList{"10000000", "10000001"}));
        const QString strFirst = QString(":%1:").arg(h().Code(0));
        const QString strSecond = QString(":%1:").arg(h().Code(1));
        QVERIFY2(rights["10000000"].contains(strFirst) && rights["10000000"].contains(strSecond),
                 qPrintable(rights["10000000"]));
        QVERIFY2(rights["10000001"].contains(strFirst) && !rights["10000001"].contains(strSecond),
                 qPrintable(rights["10000001"]));
        QVERIFY(!h().Calls("AddStaffToList").isEmpty());
    }

    // 300 cards drawn from a slow controller. Its password edited in the
    // controller dialog meanwhile is refused, said once, and the drawing takes
    // every card; a card the controller will not give ends the read, and the
    // drawing is told failed with the controller's address and how far it came.
    void aDrawingIsWholeOrToldFailed_data()
    {
        QTest::addColumn<bool>("bEdit");
        QTest::addColumn<int>("nStored");
        QTest::newRow("the password edited while it runs") << true << 300;
        QTest::newRow("the 41st card refused by the controller") << false << 40;
    }
    void aDrawingIsWholeOrToldFailed()
    {
        QFETCH(bool, bEdit);
        QFETCH(int, nStored);
        QVERIFY(StartWith({2}));
        QVERIFY(h().Command("fill", 0, {{"kind", "cards"}, {"count", 300}}).value("ok").toBool());
        if (bEdit)
            h().Command("slow", 0, {{"ms", 10}});
        else
            h().Command("failOps", 0, {{"ops", QJsonArray{"recordRead"}}, {"after", 40}});
        FakePrompts& prompts = h().window.prompts;
        prompts.answers = {1};
        prompts.hintResults.clear();
        QSignalSpy drawn(OrvoClientTestAccess::Manager(client()), &DeviceOperManager::GetCardRightSignal);
        OrvoClientTestAccess::OperIds(client()) = {QString::number(h().Code(0))};
        client().OnBtnClickDrawRight();

        const DEVICE before = client().GetDeviceByID(h().Code(0));
        const QString strStoredQuery = QString("SELECT CONCAT(DEVICE_LOGIN_PWD, '|', COALESCE(DEVICE_Memo, '')) FROM "
                                               "ACM_DEV_CONTROL WHERE DEVICE_CODE = %1")
                                           .arg(h().Code(0));
        const QString strStoredBefore = m_db->AdminValue(strStoredQuery);
        if (bEdit) {
            QTRY_VERIFY_WITH_TIMEOUT(drawn.size() >= 20, 20000);
            const int nBoxes = int(prompts.boxes.size());
            CManualAdd* pAdd = OrvoClientTestAccess::ManualAdd(client());
            pAdd->OpenModifyDevice(before);
            pAdd->OnClickNext({{"selected", Tr("two two")}, {"ControllerSNEdit", QString::number(before.DEVICE_CODE)},
                               {"DevSNEdit", before.DEVICE_SN}, {"DevIPEdit", before.DEVICE_IP},
                               {"DevPortEdit", QString::number(before.DEVICE_PORT)},
                               {"DevUserEdit", before.DEVICE_LOGIN_USER}, {"DevPWDEdit", "another-pw"},
                               {"RemarksEdit", "edited"}});
            QVERIFY(!pAdd->SaveDevice("2", {1, "D11-0", 0, 5, "", 1, "D11-1", 0, 5, ""}, QVariantList(12, 0), 1,
                                      false));
            QCOMPARE(prompts.texts().mid(nBoxes),
                     QStringList{Tr("The controller's cards are being drawn: its address, port, user and password "
                                    "can be changed when the drawing has ended.")});
            pAdd->close();
            QVERIFY(drawn.size() < 300);
            h().Command("slow", 0, {{"ms", 0}});
            h().Command("release", 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()) == 0 && !client().IsJobRunning()
                                     && OrvoClientTestAccess::OperationsInFlight(client()) == 0,
                                 60000);
        h().Command("failOps", 0, {{"ops", QJsonArray()}});

        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner"), QString::number(nStored));
        // Nothing of the refused edit is stored or cached.
        QCOMPARE(m_db->AdminValue(strStoredQuery), strStoredBefore);
        QCOMPARE(client().GetDeviceByID(h().Code(0)).DEVICE_LOGIN_PWD, before.DEVICE_LOGIN_PWD);
        const QStringList failures = prompts.hintResults.filter(Tr("Drawing cards is failure:"));
        if (nStored == 300) {
            QVERIFY2(failures.isEmpty(), qPrintable(failures.join(" / ")));
            return;
        }
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().startsWith(h().Ip(0) + "/")
                     && failures.first().contains(QString(" 40 / 300 %1").arg(Tr("entries read."))),
                 qPrintable(failures.first()));
    }

    void whatALoginReports()
    {
        m_h = std::make_unique<MonitoringHarness>(QList<int>{2, 4});
        // The first controller checks repeated entry at its second door on a
        // route, and pairs its doors in an interlock.
        EmulatorProcess& emulator = h().emulator;
        QVERIFY(emulator.IsReady());
        QVERIFY(SetControllerConfig(emulator, 0, "AccessControl", 1, {{"repeatEnterAlarm", 1}}));
        QVERIFY(SetControllerConfig(emulator, 0, "AccessControl", 0, {{"holdTime", 4500}}));
        QVERIFY(SetControllerConfig(
            emulator, 0, "OpenDoorRoute", 0,
            {{"routeCount", 1}, {"routes", QJsonArray{QJsonObject{{"doorCount", 2}, {"doors", QJsonArray{"3", "4", "", ""}}}}}}));
        QVERIFY(SetControllerConfig(
            emulator, 0, "AccessControlGeneral", -1,
            {{"interlockEnable", 1}, {"interlockGroupCount", 1},
             {"interlockGroups", QJsonArray{QJsonObject{{"doorCount", 2}, {"doors", QJsonArray{1, 0}}}}}}));
        QString strError;
        QVERIFY2(h().Start(&strError, true), qPrintable(strError));

        const DEVICE& first = OrvoClientTestAccess::Devices(client())[0];
        QVERIFY(first.LOGIN_ID > 0);
        QCOMPARE(first.doors[0].REPEAT_ENTER, 0);
        QCOMPARE(first.doors[1].REPEAT_ENTER, 1);
        // Stored as well: a write of the doors' configuration sends what is stored.
        QCOMPARE(m_db->AdminColumn("SELECT REPEAT_ENTER FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 11 ORDER BY DOOR_CODE"),
                 QStringList({"0", "1"}));
        QCOMPARE(first.doors[0].DOOR_LOCK, 1);
        QCOMPARE(first.doors[1].DOOR_LOCK, 1);
        QVERIFY(first.SOFTWARE_VERSION.startsWith("V2.1.0"));
        // Closed doors, listened to.
        QCOMPARE(first.doors[0].DOOR_STATE, 0x1F);
        QCOMPARE(h().Door(1, 3).DOOR_STATE, 0x1F);

        const QString ip = h().Ip(0);
        QCOMPARE(h().Calls("AddQianhuiDateFirst"), QStringList{QString("AddQianhuiDateFirst(11, %1, 4, 2, 1)").arg(ip)});
        QCOMPARE(h().Calls("AddDoorLoackDateFirst"),
                 QStringList{QString("AddDoorLoackDateFirst(D11-0!D11-1!, 11, %1, 2, 1, 1)").arg(ip)});
        QVERIFY(h().Calls("UpdatedoorIcon").contains("UpdatedoorIcon(110!D11-0=111!D11-1=, 1)"));
        QVERIFY(h().Calls("changeDoorSatatusIcon2").contains("changeDoorSatatusIcon2(1, 123, 2)"));
        QVERIFY(h().Calls("changeRealmonitorText").filter("Starting listen").isEmpty());
        QCOMPARE(h().Calls("changeRealmonitorText").filter(ip + ", 1,").size(), 1);
        QCOMPARE(h().Calls("OnAddCheckDoorInfoToList").filter(Tr("Logining is successful.")).size(), 2);

        // The door configuration read at login is what the door information shows.
        h().page()->clearReceived();
        client().GetControlAndDoorInfo("110");
        client().GetControlAndDoorInfo("118");
        const QStringList shown = h().window.CallsOf("displayControlInfoRightCornor");
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(QString("displayControlInfoRightCornor(%1, 0, 0, 4500, V2.1.0").arg(ip)),
                 qPrintable(shown[0]));
    }

    void failedAndRepeatedLogins()
    {
        QVERIFY(StartWith({2}));
        // A controller whose doors were online goes offline.
        Result(0, OPER_MSG_FAILED, "LoginDevice error!", OPER_TASK_LOGIN);
        QCOMPARE(h().Door(0, 0).DOOR_STATE, 1);
        QCOMPARE(h().Calls("UpdatedoorIcon"), QStringList{"UpdatedoorIcon(110!D11-0=111!D11-1=, 0)"});
        QCOMPARE(h().Calls("OnAddCheckDoorInfoToList").size(), 1);
        // Again: no door changes, nothing shown.
        h().page()->clearReceived();
        Result(0, OPER_MSG_FAILED, "LoginDevice error!", OPER_TASK_LOGIN);
        QVERIFY(h().page()->receivedText().isEmpty());

        // A login of doors online already (state 3) starts no listening.
        for (DEVICE_DOOR& door : OrvoClientTestAccess::DeviceCache(client())[0].doors)
            door.DOOR_STATE = 3;
        const int nTasks = DeviceOperManager::Instance()->GetTaskCount();
        Result(0, OPER_MSG_REPEAT_ENTER_CFG, "00!0=77", OPER_TASK_LOGIN);
        QCOMPARE(DeviceOperManager::Instance()->GetTaskCount(), nTasks);
        QCOMPARE(OrvoClientTestAccess::Devices(client())[0].LOGIN_ID, 77);
        QVERIFY(h().Calls("UpdatedoorIcon").isEmpty());
        QVERIFY(h().Calls("AddQianhuiDateFirst").isEmpty());
        QCOMPARE(h().Calls("OnAddCheckDoorInfoToList").filter(Tr("Logining is successful.")).size(), 1);

        // Pairs of doors a controller does not have mark nothing; a state
        // report without "=" changes nothing.
        Result(0, OPER_MSG_DOOR_LOCK_CFG, "23", OPER_TASK_LOGIN);
        QCOMPARE(h().Door(0, 0).DOOR_LOCK, 0);
        QCOMPARE(h().Calls("AddDoorLoackDateFirst"),
                 QStringList{QString("AddDoorLoackDateFirst(, 11, %1, 2, 2, 1)").arg(h().Ip(0))});
        Result(0, OPER_MSG_DOOR_STATUS, "0-1;", OPER_TASK_LOGIN);
        QCOMPARE(h().Door(0, 0).DOOR_STATE, 3);
    }

    // A door's reading taken before a write of that door was queued is no
    // news: the write sends what is stored, and the reading is left, at login
    // (door by door) and in a door record read back; so is one taken while a
    // write of the door waited. A door no write touched takes its reading,
    // and a reading taken after the write stands.
    void aReadingOlderThanAQueuedWriteIsLeft()
    {
        QVERIFY(StartWith({2}));
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        DeviceOper* pOper = nullptr;
        for (int i = 0; i < pManager->GetDeviceCount(); ++i)
            if (pManager->GetDevice(i)->GetDeviceID() == 11)
                pOper = pManager->GetDevice(i);
        QVERIFY(pOper);
        QTRY_COMPARE_WITH_TIMEOUT(pOper->GetTaskCount(), 0, 20000);
        const qint64 nBefore = pOper->DoorReadingStamp(1);
        QVERIFY(nBefore >= 0);
        pManager->AddTaskSetDoorCfg("1", 11);
        QTRY_COMPARE_WITH_TIMEOUT(pOper->GetTaskCount(), 0, 20000);
        const auto stored = [this](const char* pColumn) {
            return m_db->AdminColumn(
                QString("SELECT %1 FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 11 ORDER BY DOOR_CODE").arg(pColumn));
        };
        QCOMPARE(stored("REPEAT_ENTER"), QStringList({"0", "0"}));

        Result(0, OPER_MSG_REPEAT_ENTER_CFG, QString("11!0=77#%1,%1").arg(nBefore), OPER_TASK_LOGIN);
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::LoginResultsHeld(client()), 0, 20000);
        QCOMPARE(OrvoClientTestAccess::Devices(client())[0].LOGIN_ID, 77);
        QCOMPARE(stored("REPEAT_ENTER"), QStringList({"1", "0"}));
        QCOMPARE(h().Door(0, 0).REPEAT_ENTER, 1);
        QCOMPARE(h().Door(0, 1).REPEAT_ENTER, 0);

        CFG_ACCESS_EVENT_INFO info{};
        info.door_state = 1;
        info.repeat_enter_alarm = 1;
        info.hold_time = 4321;
        for (const qint64 nStale : {nBefore, DeviceOper::kDoorReadingStale}) {
            client().OpereDoorcfgMessageSlot(h().Ip(0) + "1", info, nStale);
            QCOMPARE(stored("OPEN_MODE"), QStringList({"0", "0"}));
            QCOMPARE(stored("REPEAT_ENTER"), QStringList({"1", "0"}));
            QCOMPARE(h().Door(0, 1).OPEN_MODE, 0);
            QCOMPARE(h().Door(0, 1).REPEAT_ENTER, 0);
            QCOMPARE(h().Door(0, 1).CFG_VALUE1, 4321);
        }
        client().OpereDoorcfgMessageSlot(h().Ip(0) + "1", info, pOper->DoorReadingStamp(1));
        QCOMPARE(stored("OPEN_MODE"), QStringList({"0", "1"}));
        QCOMPARE(stored("REPEAT_ENTER"), QStringList({"1", "1"}));
        QCOMPARE(h().Door(0, 1).REPEAT_ENTER, 1);
    }

    // Login results that come all at once wait in turn and are taken on later
    // turns of the event loop, in the order they came: the last login of each
    // controller is the one it keeps.
    void loginResultsInAFloodAreTakenInTheirOrder()
    {
        QVERIFY(StartWith({2, 1}));
        h().page()->clearReceived();
        constexpr int kRounds = 50;
        for (int n = 1; n <= kRounds; ++n) {
            client().OpereMessageSlot(h().Ip(0), OPER_MSG_FAILED, "LoginDevice error!", OPER_TASK_LOGIN);
            client().OpereMessageSlot(h().Ip(0), OPER_MSG_REPEAT_ENTER_CFG, QString("00!0=%1").arg(n),
                                      OPER_TASK_LOGIN);
            client().OpereMessageSlot(h().Ip(1), OPER_MSG_REPEAT_ENTER_CFG, QString("0!0=%1").arg(1000 + n),
                                      OPER_TASK_LOGIN);
        }
        // None is taken within the turn that brought them.
        QCOMPARE(OrvoClientTestAccess::LoginResultsHeld(client()), 3 * kRounds);
        QCOMPARE(h().Door(0, 0).DOOR_STATE & 0x13, 0x13);
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::LoginResultsHeld(client()), 0, 20000);

        QCOMPARE(OrvoClientTestAccess::Devices(client())[0].LOGIN_ID, kRounds);
        QCOMPARE(OrvoClientTestAccess::Devices(client())[1].LOGIN_ID, 1000 + kRounds);
        QCOMPARE(h().Door(0, 0).DOOR_STATE & 0x3, 0x3);
        QCOMPARE(h().Door(0, 1).DOOR_STATE & 0x3, 0x3);
        QCOMPARE(h().Door(1, 0).DOOR_STATE & 0x3, 0x3);
        // Every failure took the doors offline after the login before it.
        QCOMPARE(h().Calls("OnAddCheckDoorInfoToList").filter(Tr(" logining is failure.")).size(), kRounds);
        QCOMPARE(h().Calls("OnAddCheckDoorInfoToList").filter(Tr("Logining is successful.")).size(), 2 * kRounds);
    }

    // What else a controller reports comes after its login results still
    // waiting: a door state read at login never overwrites the listening that
    // the login started. Another controller's results keep waiting.
    void aControllersOtherReportsFollowItsLoginResults()
    {
        QVERIFY(StartWith({2, 1}));
        client().OpereMessageSlot(h().Ip(1), OPER_MSG_REPEAT_ENTER_CFG, "0!0=78", OPER_TASK_LOGIN);
        client().OpereMessageSlot(h().Ip(0), OPER_MSG_DOOR_STATUS, "0=2;1=1;", OPER_TASK_LOGIN);
        client().OpereMessageSlot(h().Ip(0), OPER_MSG_SUCCESS, QString(), OPER_TASK_START_LISTEN);
        QCOMPARE(h().Door(0, 0).DOOR_STATE, 0x1F);
        QCOMPARE(h().Door(0, 1).DOOR_STATE, 0x17);
        QCOMPARE(OrvoClientTestAccess::LoginResultsHeld(client()), 1);
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::LoginResultsHeld(client()), 0, 20000);
        QCOMPARE(OrvoClientTestAccess::Devices(client())[1].LOGIN_ID, 78);
        QCOMPARE(h().Door(0, 0).DOOR_STATE, 0x1F);
    }

    // A controller that went away is tried again by the client itself: once it
    // answers, its doors are online and monitored again, with no status
    // refresh asking for it.
    void aControllerThatComesBackIsOnlineAgain()
    {
        QVERIFY(StartWith({2, 1}));
        h().Command("refuse", 0, {{"on", true}});
        h().Command("drop", 0);
        QTRY_COMPARE_WITH_TIMEOUT(h().Door(0, 0).DOOR_STATE, 1, 20000);
        h().page()->clearReceived();

        h().Command("refuse", 0, {{"on", false}});
        QTRY_COMPARE_WITH_TIMEOUT(h().Door(0, 0).DOOR_STATE & 0x13, 0x13, 20000);
        QCOMPARE(h().Door(0, 1).DOOR_STATE & 0x13, 0x13);
        QVERIFY(h().Calls("UpdatedoorIcon").contains("UpdatedoorIcon(110!D11-0=111!D11-1=, 1)"));
        QCOMPARE(h().Calls("OnAddCheckDoorInfoToList").filter(Tr("Logining is successful.")).size(), 1);
    }

    void doorControl_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("dumpKey");   // "doorStates" or the configured door state
        QTest::addColumn<int>("dumpValue");
        QTest::addColumn<int>("codeSent");
        QTest::addColumn<int>("doorState");
        QTest::addColumn<int>("openMode");
        QTest::addColumn<QString>("allDoorStatus");
        QTest::newRow("open") << 1 << "doorStates" << 1 << 1 << 0x17 << 0 << "as before";
        QTest::newRow("close") << 2 << "doorStates" << 2 << 2 << 0x1F << 0 << "as before";
        QTest::newRow("always open") << 13 << "doorState" << 2 << 1 << 0x17 << 2 << "1";
        QTest::newRow("always closed") << 14 << "doorState" << 1 << 2 << 0x1F << 1 << "2";
        QTest::newRow("normal") << 15 << "doorState" << 0 << 3 << 0x1F << 0 << "0";
    }

    void doorControl()
    {
        QFETCH(int, button);
        QFETCH(QString, dumpKey);
        QFETCH(int, dumpValue);
        QFETCH(int, codeSent);
        QFETCH(int, doorState);
        QFETCH(int, openMode);
        QFETCH(QString, allDoorStatus);
        QVERIFY(StartWith({2}));
        m_db->SetConfigValue("Config.ini", "SystemSet/AllDoorStatus", "as before");
        client().OperationSelDevID("110=111=", button, false);
        QVERIFY(h().WaitForCall("changeDoorIcon", QString("changeDoorIcon(3, 111, %1,").arg(codeSent)));
        const QJsonObject dump = h().emulator.Dump(0);
        for (int d = 0; d < 2; ++d) {
            const int nGot = dumpKey == "doorStates" ? dump.value("doorStates").toArray().at(d).toInt()
                                                     : DoorConfigInDump(h().emulator, 0, d).value("doorState").toInt();
            QCOMPARE(nGot, dumpValue);
            QCOMPARE(h().Door(0, d).DOOR_STATE, doorState);
            QCOMPARE(h().Door(0, d).OPEN_MODE, openMode);
            QCOMPARE(m_db->AdminValue(QString("SELECT OPEN_MODE FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 11 AND "
                                              "DOOR_CODE = %1").arg(d)),
                     QString::number(openMode));
        }
        QCOMPARE(m_db->ConfigValue("Config.ini", "SystemSet/AllDoorStatus"), allDoorStatus);
    }

    void doorControlFailures()
    {
        QVERIFY(StartWith({2}));
        const QString ip = h().Ip(0);
        OrvoClientTestAccess::DeviceResult(client(), ip + "11", OPER_MSG_FAILED, QString(), OPER_TASK_CONTROL_DOOR);
        OrvoClientTestAccess::DeviceResult(client(), ip + "02", OPER_MSG_FAILED, QString(), OPER_TASK_CONTROL_DOOR);
        OrvoClientTestAccess::DeviceResult(client(), "10.9.9.9" + QString("06"), OPER_MSG_SUCCESS, QString(),
                                           OPER_TASK_CONTROL_DOOR);
        OrvoClientTestAccess::DeviceResult(client(), ip, OPER_MSG_NOT_LOGIN, QString(), OPER_TASK_CONTROL_DOOR);
        const QStringList calls = h().Calls("changeDoorIcon");
        QCOMPARE(calls.size(), 3);
        QVERIFY2(calls[0].startsWith("changeDoorIcon(4, 111, 1,") && calls[0].endsWith(
                     QString("%1, %2%1%3%4%5)").arg(ip, Tr("Opening "), Tr(" No."), "2", Tr(" door is failure!"))),
                 qPrintable(calls[0]));
        QVERIFY2(calls[1].startsWith("changeDoorIcon(4, 110, 2,") && calls[1].contains(Tr("Closing ") + ip + Tr(" No.") + "1"),
                 qPrintable(calls[1]));
        // An address no controller has: the id is -1 followed by the door digit.
        QVERIFY2(calls[2].startsWith("changeDoorIcon(3, -10, 6,"), qPrintable(calls[2]));
        QCOMPARE(h().Calls("OnAddCheckDoorInfoToList").filter(ip + Tr(" logining is failure!")).size(), 1);
        QCOMPARE(OrvoClientTestAccess::OperResult(client()), ip + "//");
    }

    void listeningResults()
    {
        QVERIFY(StartWith({2, 2, 2}));
        // Three controllers stop listening; the notice says "listening" until the last answer.
        client().OperationSelDevID("110=120=130=", 3, false);
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::WaitListenCount(client()), 0, 20000);
        QCOMPARE(h().Door(0, 0).DOOR_STATE & 0x10, 0);
        QCOMPARE(h().Door(2, 1).DOOR_STATE & 0x10, 0);
        const QStringList notices = h().Calls("UpdateRealmonitorText");
        // Waiting notices collapse in the queue to the latest: the last stop.
        QCOMPARE(notices.last(), QString("UpdateRealmonitorText(0)"));
        QCOMPARE(h().Calls("changeRealmonitorText").filter(Tr("Stoping listen is successful!")).size(), 3);

        // A start that fails leaves the doors unmonitored.
        Result(0, OPER_MSG_FAILED, QString(), OPER_TASK_START_LISTEN);
        QCOMPARE(h().Door(0, 0).DOOR_STATE & 0x10, 0);
        client().OperationSelDevID("110=", 3, true);
        QTRY_VERIFY_WITH_TIMEOUT(h().Door(0, 0).DOOR_STATE & 0x10, 20000);
        QCOMPARE(h().Calls("UpdateRealmonitorText").last(), QString("UpdateRealmonitorText(1)"));
    }

    // A full download's end says what it did to make its controller equal to
    // the database: a line of the download's summary when it removed or wrote
    // again any card, none otherwise.
    void aFullDownloadsEndTellsTheCardsItSettled()
    {
        QVERIFY(StartWith({4}));
        Result(0, OPER_MSG_SUCCESS, "11/0/0/0/0", OPER_TASK_DOWNLOAD_ALL_RIGHT);
        QVERIFY(OrvoClientTestAccess::OperResult(client()).isEmpty());
        Result(0, OPER_MSG_SUCCESS, "11/0/0/3/2", OPER_TASK_DOWNLOAD_ALL_RIGHT);
        const QString strSettled =
            h().Ip(0) + ": " + Tr("Cards no right backs removed: %1; cards written again as granted: %2.").arg(3).arg(2)
            + "\r\n";
        QCOMPARE(OrvoClientTestAccess::OperResult(client()), strSettled);
        // An end that failed or was cut short tells what it did before.
        Result(0, OPER_MSG_FAILED, "11/1/-1/1/0", OPER_TASK_DOWNLOAD_ALL_RIGHT);
        QCOMPARE(OrvoClientTestAccess::OperResult(client()),
                 strSettled + h().Ip(0) + ": "
                     + Tr("Cards no right backs removed: %1; cards written again as granted: %2.").arg(1).arg(0)
                     + "\r\n");
        // A download of changes that failed adds nothing of the kind.
        Result(0, OPER_MSG_FAILED, "11/1/-1/", OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
        QCOMPARE(OrvoClientTestAccess::OperResult(client()).count("\r\n"), 2);
    }

    // A multi-card group a controller did not take whole (its members could
    // not be read, or some found no room in its door group) is a line of the
    // upload's summary, naming what was left out; one written whole is none.
    void aDoorGroupNotWrittenWholeIsTold()
    {
        QVERIFY(StartWith({4}));
        Result(0, OPER_MSG_COMBO_CARD_OK, "11/3|11/3|11/ok", OPER_TASK_DOWNLOAD_COMBO_CARD);
        Result(0, OPER_MSG_SUCCESS, QString(), OPER_TASK_DOWNLOAD_COMBO_CARD);
        QVERIFY(OrvoClientTestAccess::OperResult(client()).isEmpty());
        const QString strLeftOut = "11/3|11/-1/Small group 1 left out (a controller's door group holds 64 members): "
                                   "P65 00000C65;";
        Result(0, OPER_MSG_COMBO_CARD_FAILED, strLeftOut, OPER_TASK_DOWNLOAD_COMBO_CARD);
        QCOMPARE(OrvoClientTestAccess::OperResult(client()), h().Ip(0) + "/" + strLeftOut + "\r\n");
    }

    void writesConfirmedByAController()
    {
        QVERIFY(StartWith({2}));
        CDataBase* pDb = CDataBase::GetInstance();
        const QString D = "`" + pDb->GetDeviceRightChangeTable() + "`";
        QCOMPARE(m_db->AdminExec("DELETE FROM " + D), QString());
        // Rows as a download of changes sent them, against no committed right.
        QCOMPARE(m_db->AdminExec("INSERT INTO " + D + " (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                                 "Oper_Type, RecNumber, SyncOK, BASE_RIGHT, SEND_STAMP) VALUES "
                                 "('P001', 8, 11, '01FFFFFF', 1, -1, 0, '', NULL), "
                                 "('P002', 8, 11, 'FFFFFFFF', 3, 40, 0, '', NULL), "
                                 "('P003', 8, 11, '01FFFFFF', 1, -1, 0, '', 77)"),
                 QString());

        Result(0, OPER_MSG_CARD_WRITTEN, "11/P001/35/ok", OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
        // A download of all rights writes the committed ones: it confirms no pending row.
        Result(0, OPER_MSG_CARD_REMOVED, "11/P002/-1/ok", OPER_TASK_DOWNLOAD_ALL_RIGHT);
        // The marks are stored by the right writer, on its own thread.
        RightSyncWriter* pWriter = OrvoClientTestAccess::RightWriter(client());
        QVERIFY(pWriter);
        QTRY_COMPARE_WITH_TIMEOUT(pWriter->GetCounts().nWritten, qint64(1), 20000);
        QCOMPARE(pWriter->GetCounts().nQueued, qint64(0));
        QCOMPARE(m_db->AdminValue("SELECT SyncOK FROM " + D + " WHERE OWNER_CODE = 'P002'"), QString("0"));
        Result(0, OPER_MSG_CARD_REMOVED, "11/P002/-1/ok", OPER_TASK_DOWNLOAD_PERSON_RIGHT);
        QTRY_COMPARE_WITH_TIMEOUT(pWriter->GetCounts().nWritten, qint64(2), 20000);
        Result(0, OPER_MSG_SUCCESS, QString(), OPER_TASK_DOWNLOAD_ALL_RIGHT);
        QCOMPARE(m_db->AdminValue("SELECT CONCAT(SyncOK, '/', RecNumber) FROM " + D + " WHERE OWNER_CODE = 'P001'"),
                 QString("1/35"));
        QCOMPARE(m_db->AdminValue("SELECT CONCAT(SyncOK, '/', RecNumber) FROM " + D + " WHERE OWNER_CODE = 'P002'"),
                 QString("1/40"));
        QVERIFY(OrvoClientTestAccess::OperResult(client()).isEmpty());

        // An answer names the download that sent its row: one to an earlier
        // sending (76) marks nothing, one to the last (77) marks it.
        Result(0, OPER_MSG_CARD_WRITTEN, "11/P003/36/ok/76", OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
        QTRY_COMPARE_WITH_TIMEOUT(pWriter->GetCounts().nWritten, qint64(3), 20000);
        QCOMPARE(m_db->AdminValue("SELECT SyncOK FROM " + D + " WHERE OWNER_CODE = 'P003'"), QString("0"));
        Result(0, OPER_MSG_CARD_WRITTEN, "11/P003/36/ok/77", OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
        QTRY_COMPARE_WITH_TIMEOUT(pWriter->GetCounts().nWritten, qint64(4), 20000);
        QCOMPARE(m_db->AdminValue("SELECT CONCAT(SyncOK, '/', RecNumber) FROM " + D + " WHERE OWNER_CODE = 'P003'"),
                 QString("1/36"));

        QCOMPARE(h().Calls("OnAddCheckDoorInfoToList").filter(Tr("Uploading  right by all is sucessful.")).size(), 1);
    }

    // An upload of time groups to two controllers: each is offered only the
    // slots it has not written; their reports wait until the batch has ended
    // and are then stored by a job off the window's thread, so a slot is
    // settled only once every controller reported it, and the hint ends with
    // the store. A slot stored anew meanwhile does not take an old report.
    void writtenSlotsAreStoredOffTheWindowsThread()
    {
        QVERIFY(StartWith({1, 1}));
        QCOMPARE(m_db->AdminExec("DELETE FROM ACM_SCHEDULE_DEVICE_SYNC"), QString());
        QCOMPARE(m_db->AdminExec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = 'Shift', Oper_Type = '1' WHERE "
                                 "GROUP_NUMBNER IN (5, 6)"),
                 QString());
        // Controller 0 wrote slot 5 at an earlier upload.
        QCOMPARE(m_db->AdminExec(QString("INSERT INTO ACM_SCHEDULE_DEVICE_SYNC (KIND, SLOT_NUMBER, DEVICE_CODE) "
                                         "VALUES (1, 5, %1)")
                                     .arg(h().Code(0))),
                 QString());
        const auto slotStates = [this] {
            return m_db->AdminColumn("SELECT CONCAT(GROUP_NUMBNER, ':', Oper_Type) FROM ACM_TIME_GROUP WHERE "
                                     "GROUP_NUMBNER IN (5, 6) ORDER BY GROUP_NUMBNER");
        };
        {
            JobWatch watch(client(), 0);
            client().ClearOperDevices();
            client().StartUploadTimeGroups();
            QTRY_VERIFY_WITH_TIMEOUT(watch.Held(), 20000);
            // Every controller has reported; nothing is stored before the job stores it.
            QCOMPARE(watch.Progress(), (QList<QPair<int, int>>{{0, 3}}));
            QCOMPARE(slotStates(), QStringList({"5:1", "6:1"}));
            watch.Release();
            QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
            QVERIFY(watch.RanOffTheGuiThread());
        }
        QCOMPARE(slotStates(), QStringList({"5:0", "6:0"}));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_SCHEDULE_DEVICE_SYNC"), QString("0"));
        QVERIFY2(h().window.prompts.hintResults.endsWith(" (last)"), qPrintable(h().window.prompts.hintResults.join('|')));

        // A report of slot 6 as it was, still waiting when the slot is stored
        // anew, does not count for the new one.
        QCOMPARE(m_db->AdminExec("UPDATE ACM_TIME_GROUP SET Oper_Type = '2' WHERE GROUP_NUMBNER = 6"), QString());
        Result(0, OPER_MSG_TIME_GROUP_OK, QString("%1/6/6/ok").arg(h().Code(0)), OPER_TASK_DOWNLOAD_TIME_GROUP);
        TIME_GROUP group;
        group.GROUP_NUMBNER = 6;
        group.GROUP_NAME = "Shift";
        OrvoClientTestAccess::TimeGroups(client()).push_back(group);
        client().ModifyTimeGroupRecord(group);
        Result(0, OPER_MSG_TIME_GROUP_OK, QString("%1/6/6/ok").arg(h().Code(1)), OPER_TASK_DOWNLOAD_TIME_GROUP);
        Result(0, OPER_MSG_SUCCESS, QString(), OPER_TASK_DOWNLOAD_TIME_GROUP);
        OrvoClientTestAccess::DeviceProcess(client(), h().Ip(0), 1, 1, QString());
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
        QCOMPARE(m_db->AdminColumn("SELECT DEVICE_CODE FROM ACM_SCHEDULE_DEVICE_SYNC WHERE SLOT_NUMBER = 6"),
                 QStringList({QString::number(h().Code(1))}));
        QCOMPARE(slotStates(), QStringList({"5:0", "6:2"}));
    }

    // The store of the reports refused by the database: said once, the slots
    // stay pending, and the next upload settles them.
    void aRefusedStoreOfWrittenSlotsIsToldOnce()
    {
        QVERIFY(StartWith({1}));
        QCOMPARE(m_db->AdminExec("DELETE FROM ACM_SCHEDULE_DEVICE_SYNC"), QString());
        QCOMPARE(m_db->AdminExec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = 'Shift', Oper_Type = '1' WHERE "
                                 "GROUP_NUMBNER = 5"),
                 QString());
        const QString strRefused =
            Tr("Written time groups and holidays not stored; the controllers get them again at the next upload:");
        const auto told = [&] {
            int nTold = h().window.prompts.hintResults.filter(strRefused).size();
            for (const auto& box : h().window.prompts.boxes)
                nTold += box.strText.contains(strRefused) ? 1 : 0;
            return nTold;
        };
        {
            JobWatch watch(client(), 0);
            client().ClearOperDevices();
            client().StartUploadTimeGroups();
            QTRY_VERIFY_WITH_TIMEOUT(watch.Held(), 20000);
            QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_SCHEDULE_DEVICE_SYNC TO ACM_SCHEDULE_DEVICE_SYNC_AWAY"),
                     QString());
            watch.Release();
            QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
            QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_SCHEDULE_DEVICE_SYNC_AWAY TO ACM_SCHEDULE_DEVICE_SYNC"),
                     QString());
        }
        QCOMPARE(told(), 1);
        QCOMPARE(m_db->AdminValue("SELECT Oper_Type FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = 5"), QString("1"));

        client().ClearOperDevices();
        client().StartUploadTimeGroups();
        QTRY_COMPARE_WITH_TIMEOUT(m_db->AdminValue("SELECT Oper_Type FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = 5"),
                                  QString("0"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
        QCOMPARE(told(), 1);
    }

    // A cancel between parts keeps the parts stored whole and stores nothing
    // of the rest.
    void aCancelledStoreKeepsWholeParts()
    {
        QVERIFY(StartWith({1}));
        QCOMPARE(m_db->AdminExec("DELETE FROM ACM_SCHEDULE_DEVICE_SYNC"), QString());
        QCOMPARE(m_db->AdminExec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = 'Shift', Oper_Type = '1' WHERE "
                                 "GROUP_NUMBNER IN (5, 6, 7)"),
                 QString());
        // Reports of controllers 1000 to 1399; controller 11 reports nothing, so no slot settles.
        std::vector<SCHEDULE_WRITE> writes;
        for (int nSlot = 5; nSlot <= 7; ++nSlot)
            for (int nDevice = 1000; nDevice < 1400; ++nDevice)
                writes.push_back({false, nSlot, nDevice});
        ScheduleSyncStore store(writes);
        QVERIFY(int(writes.size()) > 2 * ScheduleSyncStore::kWritesPerPart);
        connect(
            &store, &BackgroundJob::ProgressSignal, &store,
            [&store](int nDone, int) {
                if (nDone >= ScheduleSyncStore::kWritesPerPart)
                    store.Cancel();
            },
            Qt::DirectConnection);
        QSignalSpy finished(&store, &BackgroundJob::FinishedSignal);
        store.Start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(store.GetOutcome(), ScheduleSyncStore::Outcome::Cancelled);
        QCOMPARE(store.Stored(), ScheduleSyncStore::kWritesPerPart);
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_SCHEDULE_DEVICE_SYNC"),
                 QString::number(ScheduleSyncStore::kWritesPerPart));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER IN (5, 6, 7) AND "
                                  "Oper_Type = '1'"),
                 QString("3"));
    }

    // The end of a right download keeps pending what no controller took: a
    // batch that reached its controller, one that reached none ("norun"), one
    // with a controller error.
    void aRightDownloadKeepsWhatNoControllerTook()
    {
        QVERIFY(StartWith({2, 2}));
        CDataBase* pDb = CDataBase::GetInstance();
        const QString D = "`" + pDb->GetDeviceRightChangeTable() + "`";
        const auto pending = [&] { return m_db->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', DEVICE_CODE) FROM " + D
                                                            + " ORDER BY OWNER_CODE, DEVICE_CODE"); };
        const auto committed = [&] {
            return m_db->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', DEVICE_CODE) FROM ACM_ACCESS_DEVICE_RIGHT "
                                     "ORDER BY OWNER_CODE, DEVICE_CODE");
        };
        QCOMPARE(m_db->AdminExec("DELETE FROM " + D), QString());
        QCOMPARE(m_db->AdminExec("DELETE FROM ACM_ACCESS_DEVICE_RIGHT"), QString());
        // Controller 11 confirmed P001's card; controller 12 is out of reach.
        QCOMPARE(m_db->AdminExec("INSERT INTO " + D + " VALUES ('P001', 8, 11, '01FFFFFF', 1, 35, 1), "
                                 "('P001', 8, 12, '01FFFFFF', 1, -1, 0)"),
                 QString());

        client().SetOperDevices({{h().Code(0), "01"}});
        client().StartDownloadRights();
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 20000);
        QVERIFY(!OrvoClientTestAccess::DownloadError(client()));
        QCOMPARE(committed(), QStringList({"P001:11"}));
        QCOMPARE(pending(), QStringList({"P001:12"}));

        // No controller reached: the batch ends inside the call, as a success,
        // its commit follows on the right writer's thread, and the change waits.
        client().SetOperDevices({{99, "0"}});
        client().StartDownloadRights();
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 20000);
        QCOMPARE(pending(), QStringList({"P001:12"}));

        // A controller reports an error: only confirmed rows are committed.
        QCOMPARE(m_db->AdminExec("INSERT INTO " + D + " VALUES ('P002', 8, 11, '02FFFFFF', 1, 36, 1)"), QString());
        OrvoClientTestAccess::SetDevOperState(client(), 1);
        client().DeviceProcessSlot(h().Ip(1), 1, 3, "not logged in");
        QVERIFY(OrvoClientTestAccess::DownloadError(client()));
        client().DeviceProcessSlot(h().Ip(0), 3, 3, QString());
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::DevOperState(client()), 0, 20000);
        QCOMPARE(committed(), QStringList({"P001:11", "P002:11"}));
        QCOMPARE(pending(), QStringList({"P001:12"}));

        // The controller is deleted: its pending change goes with it.
        client().OnDeleteDev(QString::number(h().Code(1)));
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsDeviceDeleting(h().Code(1)), 20000);
        QVERIFY(pending().isEmpty());
    }

    void drawsClockAndDoorConfigurationOnTheList()
    {
        QVERIFY(StartWith({2}));
        OrvoClientTestAccess::QueueFirst(client(), "first");
        Result(0, OPER_MSG_SUCCESS, QString(), OPER_TASK_GET_DEVICE_LOG);
        Result(0, 7, QString(), OPER_TASK_GET_DOOR_RECORD);
        Result(0, OPER_MSG_SUCCESS, "2026-05-01 08:00:00", OPER_TASK_SYNC_TIME);
        Result(0, OPER_MSG_FAILED, "D11-1 ", OPER_TASK_SET_DOOR_CFG);
        Result(0, OPER_MSG_SUCCESS, "7+12+V9.9", OPER_TASK_GET_DEVICE_INFO);
        const QStringList lines = h().Calls("OnAddCheckDoorInfoToList");
        // The draws' lines go in front of what waits.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].contains(", , 0, 0, , )"));
        QVERIFY(lines[1].contains(Tr("Drawing alarm records is sucessful.")));
        QVERIFY(lines[2].contains("2026-05-01 08:00:00"));
        QVERIFY(lines[3].contains("D11-1 " + Tr("Uploading door config is failure.")));
        QCOMPARE(h().Calls("changeTotalDoorIcon"), QStringList{"changeTotalDoorIcon(11, 01)"});
        const DEVICE& device = OrvoClientTestAccess::Devices(client())[0];
        QCOMPARE(device.INFO_COUNT1, 7);
        QCOMPARE(device.INFO_COUNT2, 12);
        QCOMPARE(device.SOFTWARE_VERSION, QString("V9.9"));
    }

    // The door panel follows the controller: pointing at a door asks the
    // controller again (cards were written since its login), its answer
    // redraws the panel, and a reading that failed keeps the counts it had.
    void theDoorPanelShowsTheCardsHeldNow()
    {
        QVERIFY(StartWith({2}));
        h().Command("fill", 0, {{"kind", "cards"}, {"count", 3}});
        client().GetControlAndDoorInfo("110");
        const QString strShown = QString("displayControlInfoRightCornor(%1, 0, 3, ").arg(h().Ip(0));
        QTRY_VERIFY_WITH_TIMEOUT(!h().window.CallsOf("displayControlInfoRightCornor").filter(strShown).isEmpty(),
                                 20000);
        Result(0, OPER_MSG_FAILED, "Please login first!", OPER_TASK_GET_DEVICE_INFO);
        QCOMPARE(OrvoClientTestAccess::Devices(client())[0].INFO_COUNT2, 3);
        QVERIFY(OrvoClientTestAccess::Devices(client())[0].SOFTWARE_VERSION.startsWith("V2.1.0"));
    }

    void anOperationOnSeveralControllersEndsInOneBox_data()
    {
        QTest::addColumn<int>("task");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("all written") << int(OPER_TASK_SET_REPEAT_ENTER) << 1 << QList<int>{3, 3, 3} << "info"
                                     << Tr("Repeating enter is successful.");
        QTest::newRow("all removed") << int(OPER_TASK_SET_DOOR_LOCK) << 2 << QList<int>{3, 3, 3} << "info"
                                     << Tr("delete") + Tr("Successful!");
        QTest::newRow("one not reached") << int(OPER_TASK_SET_REPEAT_ENTER) << 1 << QList<int>{3, 2, 3} << "error"
                                         << "1 " + Tr("Connecting of controler is failure.");
        QTest::newRow("one refused") << int(OPER_TASK_SET_DOOR_LOCK) << 1 << QList<int>{4, 3, 3} << "error"
                                     << "0 " + Tr("Locking doors is failure.");
    }

    void anOperationOnSeveralControllersEndsInOneBox()
    {
        QFETCH(int, task);
        QFETCH(int, operation);
        QFETCH(QList<int>, answers);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QVERIFY(StartWith({2, 2, 2}));
        client().SetOperDeviceCount(3, operation);
        for (int n = 0; n < answers.size(); ++n) {
            QVERIFY(h().window.prompts.boxes.isEmpty());
            Result(n, answers[n], QString(), task);
        }
        QCOMPARE(h().window.prompts.boxes.size(), 1);
        QCOMPARE(h().window.prompts.boxes[0].strTitle, Tr(title.toLatin1().constData()));
        const QString strExpected = text.at(0).isDigit() ? h().Ip(text.left(1).toInt()) + text.mid(1) : text;
        QCOMPARE(h().window.prompts.boxes[0].strText, strExpected);
        QVERIFY(OrvoClientTestAccess::OperResult(client()).isEmpty());
    }
};

QTEST_MAIN(TestTaskResults)
#include "tst_task_results.moc"
