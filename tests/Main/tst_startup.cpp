// The start-up after the main page has loaded, against the test server: what
// the page receives and in which order, the login (page, automatic start, no
// start), the caches, the watchdog, and that it all happens once.

#include "CRoleManage.h"
#include "CStartLoading.h"
#include "ClientHarness.h"
#include "ControllerGrants.h"
#include "DeviceOper.h"
#include "DeviceOperManager.h"
#include "EmulatorProcess.h"
#include "SharedDbFixture.h"
#include "StartupCacheRead.h"
#include "Language.h"
#include "ProcessTable.h"
#include "QLoginWidget.h"

#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

namespace {

int LanguagePairCount()
{
    LangPairIterator it;
    GetLangPairsBegin(it);
    std::string name, value;
    int n = 0;
    while (GetNextLangPair(name, value, it))
        ++n;
    return n;
}

}  // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<ClientHarness> m_harness;

    ClientHarness& harness() { return *m_harness; }

    // Controller 7 at 127.0.0.8 with its one door "Lobby".
    static bool AddLobbyController()
    {
        DEVICE device;
        device.DEVICE_CODE = 7;
        device.DEVICE_IP = "127.0.0.8";
        DEVICE_DOOR door;
        door.DEVICE_CODE = 7;
        door.DOOR_NAME = "Lobby";
        device.doors.push_back(door);
        return CDataBase::GetInstance()->AddDevice(device);
    }

private slots:
    void initTestCase() { m_db.Start("startup"); }
    void cleanupTestCase()
    {
        m_db.Release();
        DestroyPageSingletons();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear({"ACM_DEV_CONTROL", "ACM_DEV_DOOR", "ACM_owner", "ACM_OWNER_EXIT"}), QString());
        SetOperatorPassword("admin", "");
        m_harness = std::make_unique<ClientHarness>();
    }

    void cleanup() { m_harness.reset(); }

    // The caches are read on a job of their own, with its own connection: the
    // window's thread only takes the lists over.
    void theCachesAreReadOffTheWindowsThread()
    {
        QVERIFY(AddLobbyController());
        for (const QString& strCode : {QString("P-1"), QString("P-2")}) {
            STAFF person;
            person.OWNER_CODE = strCode;
            person.OWNER_Name = "Name " + strCode;
            person.START_DATE = QDate(2026, 1, 1);
            person.END_DATE = QDate(2030, 1, 1);
            QVERIFY(CDataBase::GetInstance()->AddStaff(person));
        }
        StartupCacheRead read;
        QList<QThread*> threads;
        QList<int> progress;
        connect(
            &read, &BackgroundJob::ProgressSignal, &read,
            [&](int nDone, int) {
                threads << QThread::currentThread();
                progress << nDone;
            },
            Qt::DirectConnection);
        QSignalSpy finished(&read, &BackgroundJob::FinishedSignal);
        read.Start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QVERIFY(!threads.isEmpty());
        QVERIFY(!threads.contains(QThread::currentThread()));
        QCOMPARE(progress, (QList<int>{10, 40, 42, 45, 48}));
        QCOMPARE(read.devices.size(), size_t(1));
        QCOMPARE(read.devices[0].doors.size(), size_t(1));
        QCOMPARE(read.devices[0].doors[0].DOOR_NAME, QString("Lobby"));
        QStringList codes;
        for (const STAFF& person : read.persons)
            codes << person.OWNER_CODE;
        codes.sort();
        QCOMPARE(codes, QStringList({"P-1", "P-2"}));
        std::vector<TIME_GROUP> groups;
        QVERIFY(CDataBase::GetInstance()->GetAllTimeGroup(&groups));
        QCOMPARE(read.timeGroups.size(), groups.size());
    }

    void automaticStartLoadsEverythingInOrder()
    {
        m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
        QVERIFY(AddLobbyController());
        STAFF person;
        person.OWNER_CODE = "P-1";
        person.OWNER_Name = "Ann";
        person.START_DATE = QDate(2026, 1, 1);
        person.END_DATE = QDate(2030, 1, 1);
        QVERIFY(CDataBase::GetInstance()->AddStaff(person));

        harness().Build({"verko", "autostart"});
        // Sent while the page loads: reaches the page before the start-up's calls.
        harness().client->ExcuteScript("sentDuringLoad");
        harness().client->AppendExcuteScriptToBuff("queuedDuringLoad");
        QVERIFY(harness().LoadPage());
        QVERIFY(harness().Started());
        QCOMPARE(harness().prompts.nExecs, 0);

        // The right list is read on a thread of its own and drawn when the
        // read is back, wherever that falls in this order.
        QTRY_VERIFY_WITH_TIMEOUT(!harness().client->IsRightRefreshRunning(), 20000);
        const QStringList rightList =
            harness().page()->receivedText().filter(QRegularExpression("^(ReInitStaffRightList|SetListTotalNum\\(7,)"));
        QCOMPARE(rightList, (QStringList{"ReInitStaffRightList()", "SetListTotalNum(7, 0)"}));
        // The page's row count follows the window's size, and the queue runs on
        // its own ticks: neither is part of this order.
        const QStringList calls = harness().page()->receivedText().filter(
            QRegularExpression("^(?!GetnRecordsOnePage|queuedDuringLoad|ReInitStaffRightList|SetListTotalNum\\(7,)"));
        const int nPairs = LanguagePairCount();
        QVERIFY(nPairs > 50);
        QCOMPARE(calls.value(0), QString("sentDuringLoad()"));
        QCOMPARE(calls.value(1), QString("addLangPair(SyncDataBase_SyncType, 0)"));
        QCOMPARE(calls.value(2), QString("addLangPair(Sys_cardReaderType, %1)")
                                     .arg(CDataBase::GetInstance()->GetCheckCardType()));
        QCOMPARE(calls.mid(3, nPairs).filter(QRegularExpression("^addLangPair\\(")).size(), nPairs);
        QCOMPARE(calls.value(3 + nPairs), QString("resetIndexPageUIText()"));
        // No customer's card-change table: the page hides its button.
        QCOMPARE(calls.value(4 + nPairs), QString("showSyncCards(false)"));

        const QString strToday = QDate::currentDate().toString("yyyy-MM-dd");
        // The device list's first page and total and the door icons of the
        // loaded controller (offline until its login), then the lists of the
        // caches: areas, persons, rights, groups; then the page's fields.
        QCOMPARE(calls.mid(5 + nPairs, 6),
                 (QStringList{"AddDevToList(7, , 1, 127.0.0.8, , )", "SetListTotalNumNoPageIndex(5, 1, 1)",
                              "OnClearAllCheck(5)", "SetListTotalNum(5, 1)", "AddOrUpdatedoorIconEx(70!Lobby!6=)",
                              "SelectAllDoor()"}));
        const int nListsEnd = calls.indexOf("bDisplaylargeguilddlg(1)");
        QVERIFY(nListsEnd > 11 + nPairs);
        const QStringList lists = calls.mid(11 + nPairs, nListsEnd - 11 - nPairs);
        QCOMPARE(lists.first(), QString("InitArea()"));
        QCOMPARE(lists.filter(QRegularExpression("^AddStaffToList\\(P-1, Ann, ")).size(), 1);
        QVERIFY(lists.indexOf("SetListTotalNum(6, 1)") > lists.indexOf(QRegularExpression("^AddStaffToList")));
        QCOMPARE(lists.last(), QString("SetListTotalNum(9, 0)"));

        const QStringList tail = calls.mid(nListsEnd);
        QCOMPARE(tail.size(), 10);
        QCOMPARE(tail[0], QString("bDisplaylargeguilddlg(1)"));
        QCOMPARE(tail[1], QString("DisplayUIStatus(0)"));
        QCOMPARE(tail[2], QString("resetInPutValue(AlarmRecordStartTime, %1 00:00:00)").arg(strToday));
        QVERIFY(QRegularExpression(QString("^resetInPutValue\\(AlarmRecordEndTime, %1 \\d\\d:\\d\\d:\\d\\d\\)$")
                                       .arg(strToday))
                    .match(tail[3])
                    .hasMatch());
        QCOMPARE(tail[4], QString("resetInPutValue(DoorRecordStartTime, %1 00:00:00)").arg(strToday));
        QVERIFY(tail[5].startsWith(QString("resetInPutValue(DoorRecordEndTime, %1 ").arg(strToday)));
        QCOMPARE(tail[6], QString("resetInPutValue(AttendanceRecordStartTime, %1)").arg(strToday));
        QCOMPARE(tail[7], QString("resetInPutValue(AttendanceRecordEndTime, %1)").arg(strToday));
        QCOMPARE(tail[8], QString("GetSysUserInfo()"));
        QCOMPARE(tail[9], QString("CheckController()"));

        // The loading page showed the window and is gone.
        QVERIFY(harness().client->isVisible());
        QVERIFY(harness().client->findChildren<CStartLoading*>().isEmpty());
        QCOMPARE(OrvoClientTestAccess::Devices(*harness().client).size(), size_t(1));
        QCOMPARE(OrvoClientTestAccess::Devices(*harness().client)[0].doors[0].DOOR_NAME, QString("Lobby"));
        QCOMPARE(OrvoClientTestAccess::Persons(*harness().client).size(), size_t(1));
        QCOMPARE(m_db->ConfigValue("Config.ini", "SystemSet/StartApp"), QString("1"));
        QVERIFY(!ProcessTable::ProcessesRunning(harness().process.strWatchdog).isEmpty());

        // What was queued waits for the start-up, then runs on a tick.
        QTRY_VERIFY_WITH_TIMEOUT(harness().page()->receivedText().contains("queuedDuringLoad()"), 20000);

        QVERIFY(harness().page()->playPageCall("GetUserInfo"));
        QVERIFY(harness().page()->receivedText().last().startsWith("GetUserInfo(admin, Manager, " + strToday));
    }

    // The controllers are registered and their logins queued a slice at a
    // time, and the login results are taken in turns: however many there
    // are, each controller is registered once in cache order, logs in once
    // and listens, and the page shows each door online.
    void everyControllerIsRegisteredAndLoggedInOnce_data()
    {
        QTest::addColumn<QList<int>>("doors");  // per emulated controller
        QTest::newRow("two") << QList<int>{4, 1};
        QList<int> many;
        for (int n = 0; n < 60; ++n)
            many << (n % 2 == 0 ? 4 : 1);
        QTest::newRow("sixty") << many;
    }

    void everyControllerIsRegisteredAndLoggedInOnce()
    {
        QFETCH(QList<int>, doors);
        EmulatorProcess emulator(doors);
        QVERIFY2(emulator.IsReady(), qPrintable(emulator.ErrorText()));
        const int nCount = int(doors.size());
        int nDoors = 0;
        for (int n = 0; n < nCount; ++n) {
            DEVICE device;
            device.DEVICE_CODE = 30 + nCount - n;  // the cache is in code order: the last one first
            device.DEVICE_IP = emulator.Address(n);
            device.DEVICE_PORT = emulator.Port();
            device.DEVICE_Type = doors[n] == 4 ? 3 : 1;
            device.DEVICE_LOGIN_PWD = QString::fromLatin1(emulator.Password());
            for (int nDoor = 0; nDoor < doors[n]; ++nDoor) {
                DEVICE_DOOR door;
                door.DEVICE_CODE = device.DEVICE_CODE;
                door.DOOR_CODE = nDoor;
                door.DOOR_INDEX = nDoor;
                door.DOOR_NAME = QString("Door %1-%2").arg(device.DEVICE_CODE).arg(nDoor);
                door.ENABLE = 1;
                device.doors.push_back(door);
                ++nDoors;
            }
            QVERIFY2(CDataBase::GetInstance()->AddDevice(device), qPrintable(CDataBase::GetInstance()->GetLastError()));
        }
        m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
        harness().Build({"verko", "autostart"});
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        QCOMPARE(pManager->GetDeviceCount(), 0);
        QVERIFY(harness().LoadPage());

        QCOMPARE(pManager->GetDeviceCount(), nCount);
        for (int n = 0; n < nCount; ++n)
            QCOMPARE(pManager->GetDevice(n)->GetDeviceID(), 31 + n);
        QList<int> logins;
        for (int n = 0; n < pManager->GetTaskCount(); ++n)
            if (pManager->GetTask(n).nTaskType == OPER_TASK_LOGIN)
                logins << pManager->GetTaskDoorMap(n).firstKey();
        QList<int> inCacheOrder;
        for (int n = 0; n < nCount; ++n)
            inCacheOrder << 31 + n;
        QCOMPARE(logins, inCacheOrder);
        // Once logged in, each controller listens to its doors.
        const auto listening = [this] {
            for (const DEVICE& device : OrvoClientTestAccess::Devices(*harness().client))
                for (const DEVICE_DOOR& door : device.doors)
                    if (!(door.DOOR_STATE & 0x10))
                        return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listening(), 20000);
        for (int n = 0; n < nCount; ++n)
            QVERIFY(pManager->GetDevice(n)->IsLogin());
        QCOMPARE(OrvoClientTestAccess::LoginResultsHeld(*harness().client), 0);
        // Every door was shown online once, and the operator was told of each login once.
        QTRY_COMPARE_WITH_TIMEOUT(harness().CallsOf("UpdatedoorIcon").join(' ').count(QLatin1String("!Door ")), nDoors,
                                  20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            harness().CallsOf("OnAddCheckDoorInfoToList").filter(TranslateToQString("Logining is successful.")).size(),
            nCount, 20000);
    }

    // A list the start-up could not read (or read without some of its rows'
    // parts) is told once, and what rests on it reads it again first: a
    // download or an upload the controllers, a role's delete the roles with
    // their doors, a multi-card group's switch (the ticked groups' too) the
    // groups. While it still cannot be read, that operation refuses, says
    // why and changes nothing; nothing acts on the empty or partial list as
    // if it were the database.
    void aListTheStartUpCouldNotReadIsReadAgainFirst_data()
    {
        QTest::addColumn<QString>("statement");  // a part of the start-up's statement refused
        QTest::addColumn<QString>("told");       // what the operator is told at the start
        // "download", "upload" (of the time groups), "role delete", "group switch" or "ticked switch"
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("readAgain");     // the list can be read again by then
        const QString strControllers = "A.ROW_VERSION AS dROW_VERSION";
        const QString strRoleDoors = "ACM_ACCESS_ROLE_DOOR LEFT JOIN ACM_DEV_DOOR";
        const QString strGroups = "FROM ACM_COMBOCARD_GROUP LEFT JOIN ACM_DEV_CONTROL";
        for (const bool bAgain : {true, false}) {
            const QString strHow = bAgain ? ", read again" : ", still unreadable";
            QTest::newRow(qPrintable("controllers" + strHow))
                << strControllers << "The controllers could not be read:" << "download" << bAgain;
            QTest::newRow(qPrintable("controllers, a time-group upload" + strHow))
                << strControllers << "The controllers could not be read:" << "upload" << bAgain;
            QTest::newRow(qPrintable("a role without its doors" + strHow))
                << strRoleDoors << "The roles could not be read:" << "role delete" << bAgain;
            QTest::newRow(qPrintable("multi-card groups" + strHow))
                << strGroups << "The multi-card groups could not be read:" << "group switch" << bAgain;
            QTest::newRow(qPrintable("multi-card groups, the ticked ones switched" + strHow))
                << strGroups << "The multi-card groups could not be read:" << "ticked switch" << bAgain;
        }
    }

    void aListTheStartUpCouldNotReadIsReadAgainFirst()
    {
        QFETCH(QString, statement);
        QFETCH(QString, told);
        QFETCH(QString, operation);
        QFETCH(bool, readAgain);
        QVERIFY(m_db.Clear({"ACM_ACCESS_ROLE", "ACM_ACCESS_ROLE_DOOR", "ACM_ACCESS_ROLE_RIGHT", "ACM_ACCESS_DEVICE_RIGHT",
                            "ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON", "ACM_OWNER_CARD", "ACM_CARD_REMOVAL"})
                    .isEmpty());
        CDataBase* pDb = CDataBase::GetInstance();
        for (const QString& strTable : {pDb->GetDeviceRightChangeTable(), pDb->GetRoleRightChangeTable()})
            QCOMPARE(m_db->AdminExec("DELETE FROM `" + strTable + "`"), QString());
        // Controller 7 at the emulator; P1 (card 1001) holds role 5, door 0
        // there; a multi-card group on door 1, switched off, with P1 its member.
        EmulatorProcess emulator(QList<int>{4});
        QVERIFY2(emulator.IsReady(), qPrintable(emulator.ErrorText()));
        DEVICE device;
        device.DEVICE_CODE = 7;
        device.DEVICE_IP = emulator.Address(0);
        device.DEVICE_PORT = emulator.Port();
        device.DEVICE_Type = 3;
        device.DEVICE_LOGIN_PWD = QString::fromLatin1(emulator.Password());
        for (int nDoor = 0; nDoor < 4; ++nDoor) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = 7;
            door.DOOR_CODE = door.DOOR_INDEX = nDoor;
            door.DOOR_NAME = QString("Door %1").arg(nDoor);
            door.ENABLE = 1;
            device.doors.push_back(door);
        }
        QVERIFY2(pDb->AddDevice(device), qPrintable(pDb->GetLastError()));
        STAFF person;
        person.OWNER_CODE = "P1";
        person.OWNER_Name = "Ann";
        person.CARD_NUMBER = "1001";
        person.START_DATE = QDate(2026, 1, 1);
        person.END_DATE = QDate(2036, 1, 1);
        QVERIFY2(pDb->AddStaff(person), qPrintable(pDb->GetLastError()));
        for (const char* pSql :
             {"INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (5, 'Staff')",
              "INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) VALUES (0, 7, 5, 0)",
              "INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES "
              "('P1', 5, '1', 0, -1)",
              "UPDATE ACM_OWNER_EXIT SET ROLE_CODE = 5, ROLE_TIME_ID = '1' WHERE OWNER_CODE = 'P1'",
              "UPDATE ACM_DEV_DOOR SET ROLE_IDS = '5' WHERE DEVICE_CODE = 7 AND DOOR_CODE = 0",
              "INSERT INTO ACM_COMBOCARD_GROUP (GROUP_ID, DOORNO, DEVICENO, ENABLE, VALIDPERSONCOUNT, GROUPCOUNT, "
              "VALIDGROUPCOUNT, SMALLGROUP1_VALIDPERSONCOUNT) VALUES ('1|7', 1, 7, 0, 1, 1, 1, 1)",
              "INSERT INTO ACM_COMBOCARD_PERSON (GROUP_ID, SMALLGROUPNO, CARDID, OPENTYPE) VALUES ('1|7', 1, '1001', 1)",
              "UPDATE ACM_TIME_GROUP SET GROUP_NAME = IF(GROUP_NUMBNER = 2, 'Night', ''), Oper_Type = "
              "IF(GROUP_NUMBNER = 2, '2', '0')",
              "DELETE FROM ACM_SCHEDULE_DEVICE_SYNC"})
            QCOMPARE(m_db->AdminExec(pSql), QString());
        const QString strMembers = "SELECT GROUP_CONCAT(CONCAT(SMALLGROUPNO, ':', CARDID)) FROM ACM_COMBOCARD_PERSON";
        QCOMPARE(m_db->AdminValue(strMembers), QString("1:1001"));

        m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
        pDb->SetStatementHoldElsewhere(statement, [] { return CDataBase::StatementFault::Refusal; });
        harness().Build({"verko", "autostart"});
        const bool bStarted = harness().LoadPage();
        pDb->SetStatementHoldElsewhere(QString(), {});
        QVERIFY(bStarted && harness().Started());
        OrvoClient& client = *harness().client;
        FakePrompts& prompts = harness().prompts;
        QCOMPARE(prompts.texts().filter(TranslateToQString(told.toStdString())).size(), 1);
        const auto settled = [&client] {
            return OrvoClientTestAccess::DevOperState(client) == 0 && OrvoClientTestAccess::OperationsInFlight(client) == 0
                   && DeviceOperManager::Instance()->IsIdle();
        };
        if (operation == "role delete") {
            // The controller holds what the database grants before the delete.
            client.StartDownloadAllRights();
            QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
            QCOMPARE(ControllerGrants::HeldCards(emulator, 0), QStringList{"1001:0:0"});
        }
        const QStringList grantsBefore = ControllerGrants::HeldCards(emulator, 0);
        const int nBoxes = int(prompts.boxes.size());
        const int nResults = int(prompts.hintResults.size());
        if (!readAgain)
            pDb->ArmStatementFault(1, CDataBase::StatementFault::Refusal, 1000, statement);
        if (operation == "download") {
            client.StartDownloadAllRights();
        } else if (operation == "upload") {
            client.ClearOperDevices();
            client.StartUploadTimeGroups();
        } else if (operation == "role delete") {
            client.OnBtnClickRoleManager();
            CRoleManage* pRoles = client.findChild<CRoleManage*>();
            QVERIFY(pRoles);
            pRoles->OnDeleteRole("5");
        } else if (operation == "group switch") {
            client.OnModifyMuchCardOpenDoorStatus("1|7", 1);
        } else {
            const int nSwitchTickedOn = 206;
            OrvoClientTestAccess::OperIds(client) = {"1|7"};
            client.OnStartOper(nSwitchTickedOn);
        }
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        pDb->DisarmStatementFault();
        // What the operation told: its error boxes, and its hint's results
        // but a success's (empty, or "ok").
        QStringList toldNow;
        for (const FakePrompts::Box& box : prompts.boxes.mid(nBoxes))
            if (box.nType == 0)
                toldNow << box.strText;
        for (const QString& strResult : prompts.hintResults.mid(nResults)) {
            const QString strText = QString(strResult).remove(" (last)").trimmed();
            if (!strText.isEmpty() && strText != "ok")
                toldNow << strText;
        }
        const QString strRole = m_db->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE");
        const QString strEnabled = m_db->AdminValue("SELECT ENABLE FROM ACM_COMBOCARD_GROUP");
        // The door group on door 1 of the controller: its members' cards.
        QStringList groupCards;
        const QJsonObject doorGroup =
            emulator.Dump(0).value("configs").toObject().value("OpenDoorGroup").toObject().value("1").toObject();
        for (int g = 0; g < doorGroup.value("groupCount").toInt(); ++g) {
            const QJsonObject group = doorGroup.value("groups").toArray().at(g).toObject();
            for (int m = 0; m < group.value("listed").toInt(); ++m)
                groupCards << ControllerGrants::CardKey(
                    group.value("members").toArray().at(m).toObject().value("cardNumber").toString());
        }
        if (readAgain) {
            QVERIFY2(toldNow.isEmpty(), qPrintable(toldNow.join('\n')));
            QCOMPARE(strRole, QString(operation == "role delete" ? "0" : "1"));
            const bool bSwitch = operation.endsWith("switch");
            QCOMPARE(strEnabled, QString(bSwitch ? "1" : "0"));
            if (bSwitch) {
                QCOMPARE(groupCards, QStringList{"00001001"});
            } else if (operation == "upload") {
                DbTestFixture& fx = *m_db.operator->();
                QCOMPARE(ControllerGrants::HeldSchedules(emulator, 0), ControllerGrants::GrantedSchedules(fx));
            } else {
                DbTestFixture& fx = *m_db.operator->();
                QCOMPARE(ControllerGrants::HeldCards(emulator, 0), ControllerGrants::GrantedCards(fx, 7));
            }
        } else {
            QVERIFY2(toldNow.size() == 1 && toldNow.first().contains(TranslateToQString(told.toStdString())),
                     qPrintable(toldNow.join('\n')));
            QCOMPARE(strRole, QString("1"));
            QCOMPARE(strEnabled, QString("0"));
            QCOMPARE(groupCards, QStringList());
            QCOMPARE(ControllerGrants::HeldCards(emulator, 0), grantsBefore);
            QCOMPARE(ControllerGrants::HeldSchedules(emulator, 0), QStringList());
        }
        QCOMPARE(m_db->AdminValue(strMembers), QString("1:1001"));
    }

    void aReloadOfThePageStartsNothing()
    {
        m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
        harness().Build({"verko", "autostart"});
        QVERIFY(harness().LoadPage());
        harness().page()->clearReceived();
        const int nExecs = harness().prompts.nExecs;
        const int nDevices = DeviceOperManager::Instance()->GetDeviceCount();
        harness().page()->load("Index.html");
        harness().page()->finishLoad(true);
        // The load's report reaches the window as a queued call: a call queued
        // after it runs once the window has had its chance to start again.
        bool bDelivered = false;
        QMetaObject::invokeMethod(qApp, [&bDelivered] { bDelivered = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(bDelivered, 20000);
        // A page loaded again is blank: it gets its texts and lists again, once,
        // but the client does not start a second time (no login, no controllers
        // registered again).
        QCOMPARE(harness().CallsOf("resetIndexPageUIText").size(), 1);
        QCOMPARE(harness().prompts.nExecs, nExecs);
        QCOMPARE(DeviceOperManager::Instance()->GetDeviceCount(), nDevices);
    }

    void theLoginPageComesBackUntilTheLoginWorks()
    {
        SetOperatorPassword("admin", "Desk-42");
        int nAttempt = 0;
        harness().prompts.onExec = [&nAttempt](QDialog* pDialog) {
            auto* pLogin = qobject_cast<QLoginWidget*>(pDialog);
            pLogin->OnBtnLogin("admin", ++nAttempt == 1 ? "desk-42" : "Desk-42");
            return pLogin->result();
        };
        harness().Build();
        QVERIFY(harness().LoadPage());
        QCOMPARE(harness().prompts.nExecs, 2);
        QCOMPARE(harness().prompts.boxes.size(), 1);
        QCOMPARE(harness().prompts.boxes[0].strTitle, QString("error"));
        QCOMPARE(harness().prompts.boxes[0].strText, QString("Username or password is error."));
        QVERIFY(harness().Started());
        QCOMPARE(OrvoClientTestAccess::Login(*harness().client)->GetCurrentUser().USER_ID, QString("admin"));
    }

    void whoStartsWithoutTheLoginPage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("autoStartUser");
        QTest::addColumn<int>("loginPages");
        QTest::addColumn<bool>("started");
        QTest::newRow("named operator") << QStringList{"verko", "autostart"} << "admin" << 0 << true;
        QTest::newRow("no operator named") << QStringList{"verko", "autostart"} << "" << 1 << false;
        QTest::newRow("operator unknown") << QStringList{"verko", "autostart"} << "nobody" << 1 << false;
        QTest::newRow("id differs in case") << QStringList{"verko", "autostart"} << "Admin" << 1 << false;
        QTest::newRow("login page, closed") << QStringList{} << "admin" << 1 << false;
        QTest::newRow("other arguments") << QStringList{"a", "b"} << "admin" << 0 << false;
    }

    void whoStartsWithoutTheLoginPage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, autoStartUser);
        QFETCH(int, loginPages);
        QFETCH(bool, started);
        m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", autoStartUser);
        harness().Build(arguments);
        QVERIFY(harness().LoadPage());
        QCOMPARE(harness().prompts.nExecs, loginPages);
        QCOMPARE(harness().Started(), started);
        if (started)
            return;
        // Nothing is shown and nothing is loaded: the program ends instead of
        // holding the single-instance lock without a window.
        QCOMPARE(harness().process.nQuits, 1);
        QVERIFY(!harness().client->isVisible());
        QVERIFY(harness().CallsOf("GetSysUserInfo").isEmpty());
        QVERIFY(OrvoClientTestAccess::Persons(*harness().client).empty());
        QVERIFY(ProcessTable::ProcessesRunning(harness().process.strWatchdog).isEmpty());
        QVERIFY(harness().client->findChildren<CStartLoading*>().isEmpty());
    }

    // A stop during the caches' read ends the start-up there: the read's
    // thread is stopped and waited for before its lists could be taken (it
    // still filled them), nothing of it is taken, and no controller is
    // logged in. The program's loop runs here (a stop's Quit ends it and
    // every loop inside it): the last test of the program, as the loop's end
    // lets go of what the program's end would.
    void aStopDuringTheCacheReadEndsTheStartUp()
    {
        m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
        QVERIFY(AddLobbyController());
        harness().process.bExitLoops = true;
        harness().Build({"verko", "autostart"});
        // The read's thread waits, its controllers read and its persons not
        // yet, until it is asked to stop.
        QSemaphore reached;
        connect(
            harness().client.get(), &OrvoClient::CacheReadStartingSignal, this,
            [&reached](BackgroundJob* pJob) {
                connect(
                    pJob, &BackgroundJob::ProgressSignal, pJob,
                    [&reached, pJob](int nDone, int) {
                        if (nDone != 10)
                            return;
                        reached.release();
                        const QDeadlineTimer bound(20000);
                        while (!pJob->IsCancelled() && !bound.hasExpired())
                            QThread::yieldCurrentThread();
                    },
                    Qt::DirectConnection);
            },
            Qt::DirectConnection);
        const int nTasks = DeviceOperManager::Instance()->GetTaskCount();
        bool bStopped = false;
        QTimer signal;
        connect(&signal, &QTimer::timeout, harness().client.get(), [&] {
            if (bStopped || !reached.tryAcquire())
                return;
            bStopped = true;
            harness().client->CloseOnStopSignal();
        });
        signal.start(0);
        QTimer::singleShot(0, harness().client.get(), [this] { harness().page()->finishLoad(true); });
        QTimer::singleShot(20000, harness().client.get(), [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(bStopped);
        QVERIFY(!harness().Started());
        QVERIFY(OrvoClientTestAccess::Devices(*harness().client).empty());
        QCOMPARE(DeviceOperManager::Instance()->GetTaskCount(), nTasks);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
