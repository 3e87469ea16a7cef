// The add-task members of the controller manager: which task each one makes
// (type and parameters), to which controllers it goes, and what the right and
// group members read from the database into the right and group lists. The
// controllers' polling threads are held, so what each one received stays in
// its list for the test to read.

#include "DeviceTaskData.h"
#include "RightDownloadJob.h"
#include "DeviceTestSupport.h"
#include "RightsFixture.h"

#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

#include <functional>

namespace {

// Gives each right as "code@controller", so person A on controller 2 becomes "A@2". The list is
// sorted so that comparisons don't depend on the order the rows were read in. Duplicates stay, so
// a right listed twice fails a comparison.
QStringList Owners(const std::vector<ACCESSRIGHT>& rights)
{
    QStringList owners;
    for (const ACCESSRIGHT& right : rights)
        owners << right.OWNER_CODE + "@" + QString::number(right.DEVICE_CODE);
    owners.sort();
    return owners;
}

// "<type> <p1>|<p2>|<p3> [<doors>]" of each task a controller holds.
QStringList Tasks(DeviceOper* pDevice)
{
    QStringList tasks;
    // The type is filled in first and the four texts together in a second call, so a "%" sequence
    // inside a parameter is not taken for a placeholder. Empty parameters keep their separators:
    // type 28 with "23", nothing and "1" reads "28 23||1 []".
    for (const DEVICE_TASK& task : pDevice->GetTasks())
        tasks << QString("%1 %2|%3|%4 [%5]")
                     .arg(task.nTaskType)
                     .arg(task.strParam1, task.strParam2, task.strParam3, task.strDoors);
    return tasks;
}

// Registers four-door controllers under the codes given. The address comes from the position in
// the list, not from the code: with {2, 7, 9}, controller 9 has NowhereAddress(2).
void RegisterHeld(DeviceOperManager* pManager, const QList<int>& codes)
{
    for (int i = 0; i < codes.size(); ++i) {
        DEVICE device = MakeDevice(codes[i], NowhereAddress(i), 4);
        pManager->AddDevice(&device);
    }
    // The stop is requested before a case adds its first task, because a polling thread still at
    // work could take a task out of the list the case is about to read.
    for (int i = 0; i < pManager->GetThreadCount(); ++i)
        pManager->GetThreadAt(i)->RequestStop();
}

}  // namespace

class TestAddTasks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void members_data();
    void members();
    void controlDoorMapGoesStraightToTheControllersNamed();
    void doorAccessControlByDeviceItems();
    void directMembersLeaveARunningBatchAlone();
    void rightMembersReadTheirRows();
    void aControllerWhoseServiceChangesDuringTheReadIsNotWritten_data();
    void aControllerWhoseServiceChangesDuringTheReadIsNotWritten();
    void groupMembersFillTheGroupList();
    void scheduleUploadsGiveEachControllerWhatItLacks_data();
    void scheduleUploadsGiveEachControllerWhatItLacks();

private:
    // The fixture serves the whole run, so rows stored by one case are still there for the next;
    // the database cases clear or settle what would disturb others.
    std::unique_ptr<RightsFixture> m_pFixture;
    // Stays null when there is no test database server. A case that reads the database has to
    // check for that first.
    CDataBase* m_pDb = nullptr;
    DeviceOperManager* m_pManager = nullptr;
};

void TestAddTasks::initTestCase()
{
    RegisterDeviceMetaTypes();
    m_pFixture = std::make_unique<RightsFixture>("addtasks");
    // Returning here without a failure lets the cases that need no database run on a machine
    // without the server.
    if (!m_pFixture->server.available())
        return;
    QString strError;
    m_pDb = m_pFixture->StartClean(strError);
    QVERIFY2(m_pDb, qPrintable(strError));
}

void TestAddTasks::init()
{
    // QtTest calls init() and cleanup() around every test function and every data row, so each row
    // takes the instance anew. The exact task counts compared below depend on that.
    m_pManager = DeviceOperManager::Instance();
}

void TestAddTasks::cleanup()
{
    DeviceOperManager::ReleaseInstance();
    m_pManager = nullptr;
}

// One member each: its task (type, parameters, door string) and the
// controllers (of 1, 2 and 3) that receive it; "sel" members go to the
// selection, here every controller with all doors.
void TestAddTasks::members_data()
{
    // The name is the key into the map of calls in members(); a row added here needs an entry
    // there too.
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("task");
    QTest::addColumn<QList<int>>("receivers");

    const QList<int> all{1, 2, 3};
    QTest::newRow("device info, one") << "GetDeviceInfo" << "1 || []" << QList<int>{2};
    QTest::newRow("device info, selected") << "GetDeviceInfoAll" << "1 || [0123]" << all;
    QTest::newRow("clock, one") << "SyncTimeToDevice" << "2 || []" << QList<int>{3};
    QTest::newRow("clock, selected") << "SyncTime" << "2 || [0123]" << all;
    // The call behind this row passes 5, which is expected in none of the three parameters.
    QTest::newRow("type 3") << "Type3" << "3 || [0123]" << all;
    QTest::newRow("upgrade") << "Upgrade" << "4 /fw/x.bin|| [0123]" << all;
    QTest::newRow("type 5") << "Type5" << "5 || [0123]" << all;
    QTest::newRow("type 6") << "Type6" << "6 || [0123]" << all;
    QTest::newRow("type 11") << "Type11" << "11 a|b|c [0123]" << all;
    QTest::newRow("type 12") << "Type12" << "12 || [0123]" << all;
    QTest::newRow("password") << "ModifyPassword" << "13 old-pw|| [0123]" << all;
    QTest::newRow("start listening") << "StartListen" << "14 t|| []" << QList<int>{2};
    QTest::newRow("stop listening") << "StopListen" << "15 t|| []" << QList<int>{2};
    // The call is ("01", 2, 3): the first two arguments become parameters 1 and 2, and the last
    // names the controller. An empty door string marks a task sent to one controller rather than
    // to the selection.
    QTest::newRow("door control") << "ControlDoor" << "16 01|2| []" << QList<int>{3};
    QTest::newRow("type 18") << "Type18" << "18 || [0123]" << all;
    QTest::newRow("type 18, one") << "Type18ToDevice" << "18 x|| []" << QList<int>{1};
    QTest::newRow("logs") << "GetDeviceLog" << "19 || [0123]" << all;
    QTest::newRow("logs, one") << "GetDeviceLogFromDevice" << "19 || []" << QList<int>{2};
    QTest::newRow("records") << "GetDoorRecord" << "22 || [0123]" << all;
    QTest::newRow("records, one") << "GetDoorRecordFromDevice" << "22 || []" << QList<int>{2};
    // Here the controller comes first in the call (2, 1, 5), so 1 and 5 are left as the
    // parameters.
    QTest::newRow("fingerprint") << "CollectFingerprint" << "23 1|5| []" << QList<int>{2};
    // These three rows share type 25 and differ in how they are addressed: one controller with its
    // own text, the selection with a text, and the selection with none.
    QTest::newRow("door settings, one") << "SetDoorCfg" << "25 01F|| []" << QList<int>{1};
    QTest::newRow("door settings, doors") << "SetDoorCfgDoors" << "25 0|| [0123]" << all;
    QTest::newRow("door settings, all") << "SetDoorCfgAll" << "25 || [0123]" << all;
    QTest::newRow("login") << "Login" << "26 || []" << QList<int>{3};
    QTest::newRow("login, selected") << "LoginAll" << "26 || [0123]" << all;
    QTest::newRow("repeat enter") << "SetRepeatEnter" << "27 1|2| []" << QList<int>{1};
    QTest::newRow("door lock") << "SetDoorLock" << "28 23||1 []" << QList<int>{2};
    // No receivers, so the task text is not compared. The row relies on no time group being
    // pending in the database when it runs; the manager must still count one task.
    QTest::newRow("time groups") << "DownloadTimeGroup" << "" << QList<int>();
    QTest::newRow("access mode") << "SetDoorAccessMode" << "32 || [0123]" << all;
    // The call is (1, "01"), and the parameters come out the other way round. A text without "|"
    // goes to the selection; doorAccessControlByDeviceItems() covers the form that names
    // controllers.
    QTest::newRow("access control, selected") << "SetDoorAccessControl" << "33 01|1| [0123]" << all;
    QTest::newRow("type 34") << "Type34" << "34 || [0123]" << all;
    QTest::newRow("card read-back") << "GetCardRight" << "36 || [0123]" << all;
    QTest::newRow("clear cards") << "ClearCard" << "37 || []" << QList<int>{1};
}

void TestAddTasks::members()
{
    QFETCH(QString, member);
    QFETCH(QString, task);
    QFETCH(QList<int>, receivers);

    DeviceOperManager* m = m_pManager;
    // Building the map runs none of the members; the one call the row names is made further down,
    // after the controllers are registered.
    const QMap<QString, std::function<void()>> calls{
        {"GetDeviceInfo", [m] { m->AddTaskGetDeviceInfo(2); }},
        {"GetDeviceInfoAll", [m] { m->AddTaskGetDeviceInfoAll(); }},
        {"SyncTimeToDevice", [m] { m->AddTaskSyncTimeToDevice(3); }},
        {"SyncTime", [m] { m->AddTaskSyncTime(); }},
        {"Type3", [m] { m->AddTaskType3(5); }},
        {"Upgrade", [m] { m->AddTaskUpgrade("/fw/x.bin"); }},
        {"Type5", [m] { m->AddTaskType5(); }},
        {"Type6", [m] { m->AddTaskType6(); }},
        {"Type11", [m] { m->AddTaskType11("a", "b", "c"); }},
        {"Type12", [m] { m->AddTaskType12(); }},
        {"ModifyPassword", [m] { m->AddTaskModifyPassword("old-pw"); }},
        {"StartListen", [m] { m->AddTaskStartListen("t", 2); }},
        {"StopListen", [m] { m->AddTaskStopListen("t", 2); }},
        {"ControlDoor", [m] { m->AddTaskControlDoor("01", 2, 3); }},
        {"Type18", [m] { m->AddTaskType18(QString()); }},
        {"Type18ToDevice", [m] { m->AddTaskType18ToDevice("x", 1); }},
        {"GetDeviceLog", [m] { m->AddTaskGetDeviceLog(); }},
        {"GetDeviceLogFromDevice", [m] { m->AddTaskGetDeviceLogFromDevice(2); }},
        {"GetDoorRecord", [m] { m->AddTaskGetDoorRecord(); }},
        {"GetDoorRecordFromDevice", [m] { m->AddTaskGetDoorRecordFromDevice(2); }},
        {"CollectFingerprint", [m] { m->AddTaskCollectFingerprint(2, 1, 5); }},
        {"SetDoorCfg", [m] { m->AddTaskSetDoorCfg("01F", 1); }},
        {"SetDoorCfgDoors", [m] { m->AddTaskSetDoorCfgDoors("0"); }},
        {"SetDoorCfgAll", [m] { m->AddTaskSetDoorCfgAll(); }},
        {"Login", [m] { m->AddTaskLogin(3); }},
        {"LoginAll", [m] { m->AddTaskLoginAll(); }},
        {"SetRepeatEnter", [m] { m->AddTaskSetRepeatEnter("1", "2", 1); }},
        {"SetDoorLock", [m] { m->AddTaskSetDoorLock("23", QString(), 1, 2); }},
        {"DownloadTimeGroup", [m] { m->AddTaskDownloadTimeGroup(); }},
        {"SetDoorAccessMode", [m] { m->AddTaskSetDoorAccessMode(); }},
        {"SetDoorAccessControl", [m] { m->AddTaskSetDoorAccessControl(1, "01"); }},
        {"Type34", [m] { m->AddTaskType34(); }},
        {"GetCardRight", [m] { m->AddTaskGetCardRight(); }},
        {"ClearCard", [m] { m->AddTaskClearCard(1); }},
    };
    // Looking up a missing key in the const map would give an empty std::function, and calling
    // that throws. This check turns a mistyped name into an ordinary failure.
    QVERIFY(calls.contains(member));
    if (member == "DownloadTimeGroup" && !m_pDb)
        QSKIP("the time-group download reads the test database");
    RegisterHeldControllers(m_pManager, 3);
    calls[member]();
    // The manager counts one task however many controllers receive it: "SyncTime" reaches three
    // and still counts as 1.
    QCOMPARE(m_pManager->GetTaskCount(), 1);
    for (int nId = 1; nId <= 3; ++nId) {
        const QStringList held = Tasks(m_pManager->FindDevice(nId));
        // Controllers that are not receivers must hold nothing at all. For "ControlDoor" that
        // means empty lists on 1 and 2 and exactly "16 01|2| []" on 3.
        QCOMPARE(held, receivers.contains(nId) ? QStringList{task} : QStringList());
    }
}

void TestAddTasks::controlDoorMapGoesStraightToTheControllersNamed()
{
    RegisterHeldControllers(m_pManager, 3);
    // The filter and the door map play no part.
    m_pManager->SetOneDeviceDoors("2", "0");
    // The map gives each controller its door value, which becomes parameter 1 as text. Controller
    // 8 is not registered, so its entry makes no task.
    m_pManager->AddTaskControlDoorMap({{1, 3}, {3, 12}, {8, 1}}, 1);
    QCOMPARE(Tasks(m_pManager->FindDevice(1)), QStringList{"16 3|1| []"});
    QVERIFY(Tasks(m_pManager->FindDevice(2)).isEmpty());
    QCOMPARE(Tasks(m_pManager->FindDevice(3)), QStringList{"16 12|1| []"});
    // One task for each registered controller named, unlike a selection member, which counts one
    // for all its receivers.
    QCOMPARE(m_pManager->GetTaskCount(), 2);
}

void TestAddTasks::doorAccessControlByDeviceItems()
{
    RegisterHeldControllers(m_pManager, 5);
    // Items are "doors|controller", separated by commas. Both items for controller 3 join into one
    // task, "0" and "12" giving "012", while 4 gets "1". Controllers 1, 2 and 5 appear in no item
    // and receive nothing.
    m_pManager->AddTaskSetDoorAccessControl(1, "0|3,12|3,1|4");
    for (int nId : {1, 2, 5})
        QVERIFY(Tasks(m_pManager->FindDevice(nId)).isEmpty());
    QCOMPARE(Tasks(m_pManager->FindDevice(3)), QStringList{"33 012|1| []"});
    QCOMPARE(Tasks(m_pManager->FindDevice(4)), QStringList{"33 1|1| []"});
}

// Door control and door access are no progress tasks: a running batch keeps
// waiting for its controllers and counts on as it was.
void TestAddTasks::directMembersLeaveARunningBatchAlone()
{
    RegisterHeldControllers(m_pManager, 4);
    // The door map narrows the selection to controllers 1 and 2, so the clock batch waits for two
    // controllers while 3 and 4 stay free for the direct tasks.
    m_pManager->SetDeviceDoorMap({{1, "0123"}, {2, "0123"}});
    m_pManager->AddTaskSyncTime();
    // Controller 1 reports step 1 of 1, which finishes its part and leaves the batch waiting for
    // controller 2. The spy is created after this, so it doesn't see this report.
    m_pManager->DeviceProcessSlot(NowhereAddress(0), 1, 1, QString());
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    m_pManager->AddTaskControlDoorMap({{3, 1}, {4, 1}}, 0);
    m_pManager->AddTaskSetDoorAccessControl(0, "0|3,1|4");
    // Controllers 3 and 4 have been given direct tasks by now; had those joined the batch, their
    // addresses would be listed here as well.
    QCOMPARE(m_pManager->GetPendingList(), QStringList{NowhereAddress(1)});
    QVERIFY(!m_pManager->IsIdle());
    m_pManager->DeviceProcessSlot(NowhereAddress(1), 1, 1, QString());
    QCOMPARE(progress.count(), 1);
    // The last report brings the batch to 4 of 4 and the manager to idle. Direct tasks counted
    // into the batch would change these numbers or keep it waiting.
    QCOMPARE(progress.at(0), (QVariantList{NowhereAddress(1), 4, 4, QString()}));
    QVERIFY(m_pManager->IsIdle());
}

void TestAddTasks::rightMembersReadTheirRows()
{
    REQUIRE_TEST_DB(m_pFixture->server);
    RightsFixture& fx = *m_pFixture;
    for (const char* szOwner : {"A", "B", "C"})
        FIXTURE_OK(fx.AddPerson(szOwner));
    // The doubled quote is SQL escaping; the stored code is O'Hara. It shows that a code
    // containing a quote survives the queries that look persons up by name.
    FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, START_DATE, "
                            "END_DATE, PASSWORD, STATUS) VALUES ('O''Hara', 'Name', '10F', '0', '2026-01-01', "
                            "'2030-12-31', '', 1)"));
    FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) "
                            "VALUES ('O''Hara', 0, '', '')"));
    for (int nCode : {2, 7, 9})
        FIXTURE_OK(fx.AddController(nCode, 4));
    // C gets a right on controller 9 that is already written, under record number 5. The download
    // of all rights further down looks for that number.
    FIXTURE_OK(fx.AddDeviceRight("C", 9, 8, "01FFFFFF", 5));
    const struct { const char* szOwner; int nDevice; } edits[] = {{"A", 2}, {"B", 7}, {"C", 9}, {"O'Hara", 2}};
    for (const auto& edit : edits) {
        ACCESSRIGHT right;
        right.OWNER_CODE = edit.szOwner;
        right.DEVICE_CODE = edit.nDevice;
        // The row is read first and then altered, so the change is saved on top of the fields the
        // database filled in rather than on a blank record.
        QCOMPARE(m_pDb->GetStaffRight(&right, 0, true), 1);
        right.DOOR_CODE = 4;
        right.TIME_TEMPLATE_ID = "FF01FFFF";
        // Both conditions must hold for operation type 2, so it can apply to C on controller 9
        // alone; every other edit is saved as type 1.
        right.Oper_Type = right.RIGHT_SOURCE == 2 && edit.nDevice == 9 ? 2 : 1;
        QVERIFY2(m_pDb->SaveRightChange(right, 0), qPrintable(m_pDb->GetLastError()));
    }
    RegisterHeld(m_pManager, {2, 7, 9});
    // Held controllers pile up their tasks, so the last one belongs to the latest download that
    // reached this controller. A controller passed over still shows its older rows, which is why
    // controller 9 is checked for an empty task list instead.
    auto rowsOf = [this](int nId) {
        const QList<DEVICE_TASK> tasks = m_pManager->FindDevice(nId)->GetTasks();
        return tasks.isEmpty() || !tasks.last().pData ? QStringList() : Owners(tasks.last().pData->Rights());
    };

    // Changed rights of the controllers in the door map: 2 and 7.
    m_pManager->SetDeviceDoorMap({{2, "0123"}, {7, "0123"}});
    const int nChanged = 1;
    // C has a changed right on controller 9 too, but 9 is not in the door map, so neither the
    // manager's list nor controller 9 may receive it.
    m_pManager->AddTaskDownloadRight(nChanged);
    QCOMPARE(Owners(m_pManager->GetRightList()), (QStringList{"A@2", "B@7", "O'Hara@2"}));
    QCOMPARE(m_pManager->GetTask(0).nTaskType, int(OPER_TASK_DOWNLOAD_CHANGED_RIGHT));
    QCOMPARE(rowsOf(2), (QStringList{"A@2", "O'Hara@2"}));
    QCOMPARE(rowsOf(7), QStringList{"B@7"});
    QVERIFY(m_pManager->FindDevice(9)->GetTasks().isEmpty());

    // The persons named, quotes and all; every controller takes its own rows.
    m_pManager->ClearDeviceFilter();
    m_pManager->AddTaskDownloadPersonsRight({"O'Hara", "B"});
    QCOMPARE(Owners(m_pManager->GetRightList()), (QStringList{"B@7", "O'Hara@2"}));

    m_pManager->AddTaskDownloadPersonRight("C");
    QCOMPARE(Owners(m_pManager->GetRightList()), QStringList{"C@9"});
    // Exactly one task is expected, which also proves that the download for O'Hara and B just
    // before sent nothing to controller 9, although no filter held it back.
    QCOMPARE(Tasks(m_pManager->FindDevice(9)), QStringList{"7 C|| [0123]"});

    // Every committed right of controller 9, to that controller alone.
    const int nAll = 0;
    m_pManager->AddTaskDownloadDeviceRight(nAll, 9);
    QCOMPARE(Owners(m_pManager->GetRightList()), QStringList{"C@9"});
    QCOMPARE(m_pManager->FindDevice(9)->GetTasks().last().nTaskType, int(OPER_TASK_DOWNLOAD_ALL_RIGHT));
    QCOMPARE(m_pManager->FindDevice(9)->GetTasks().last().pData->Rights().front().RecNumber, qint64(5));

    // An empty vector queues nothing; rights collected one by one go out as a list.
    const int nTasks = m_pManager->GetTaskCount();
    m_pManager->AddTaskDownloadRightVector({});
    QCOMPARE(m_pManager->GetTaskCount(), nTasks);
    // The list is cleared first, since a right left from the previous call would go out again. Z
    // and Y are not stored as persons: these rows come from the manager's list, not from the
    // database.
    auto sendOne = [this](const QString& strOwner) {
        m_pManager->ClearRightList();
        ACCESSRIGHT one;
        one.OWNER_CODE = strOwner;
        one.DEVICE_CODE = 7;
        m_pManager->AddRightToList(one);
        m_pManager->AddTaskDownloadRightList();
    };
    sendOne("Z");
    QCOMPARE(rowsOf(7), QStringList{"Z@7"});

    // A copy prepared on its own leaves nothing behind that the next dispatch reads.
    DEVICE_TASK lone;
    lone.nTaskType = OPER_TASK_DOWNLOAD_CHANGED_RIGHT;
    // The task is prepared outside the queue and takes controller 7's rows from the current right
    // list, still Z. If they were kept for later, the next dispatch would send Z@7 instead of Y@7.
    QVERIFY(m_pManager->PrepareTask(&lone, m_pManager->FindDevice(7), QString()));
    QCOMPARE(Owners(lone.pData->Rights()), QStringList{"Z@7"});
    sendOne("Y");
    QCOMPARE(rowsOf(7), QStringList{"Y@7"});
}

// A download job's rows are prepared for the controllers in service at its
// read; a controller put out of service or back while the rows are read is
// written by this download neither way. Taken out, it would get the role of
// a person with no row to confirm it (the rows were prepared without it);
// put back, its rows are prepared but nothing sends them now, so they stay
// pending and the next download writes them.
void TestAddTasks::aControllerWhoseServiceChangesDuringTheReadIsNotWritten_data()
{
    QTest::addColumn<bool>("bInServiceBefore");
    QTest::newRow("taken out of service during the read") << true;
    QTest::newRow("put back in service during the read") << false;
}

void TestAddTasks::aControllerWhoseServiceChangesDuringTheReadIsNotWritten()
{
    REQUIRE_TEST_DB(m_pFixture->server);
    QFETCH(bool, bInServiceBefore);
    RightsFixture& fx = *m_pFixture;
    // Earlier cases leave controllers and pending changes behind. Any of them could add rows to
    // the download, and the exact controller lists compared below would no longer hold.
    for (const char* pTable : {"ACM_ACCESS_ROLE", "ACM_ACCESS_ROLE_DOOR", "ACM_ACCESS_ROLE_RIGHT", "ACM_DEV_CONTROL"})
        FIXTURE_OK(fx.AdminExec(QString("DELETE FROM %1").arg(pTable)));
    FIXTURE_OK(fx.AdminExec("DELETE FROM `" + m_pDb->GetDeviceRightChangeTable() + "`"));
    FIXTURE_OK(fx.AdminExec("DELETE FROM `" + m_pDb->GetRoleRightChangeTable() + "`"));
    FIXTURE_OK(fx.AdminExec("DELETE FROM ACM_owner WHERE OWNER_CODE = 'R1'"));
    FIXTURE_OK(fx.AdminExec("DELETE FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'R1'"));
    FIXTURE_OK(fx.AddPerson("R1", "71"));
    FIXTURE_OK(fx.AddController(2, 4));
    FIXTURE_OK(fx.AddController(7, 4, bInServiceBefore));
    // R1 is given role 4, with a door on each controller.
    FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (4, 'Gate')"));
    FIXTURE_OK(fx.AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                            "VALUES (0, 2, 4, 0), (1, 7, 4, 0)"));
    // A pending change gives R1 role 4 in place of no role. The role has door 0 on controller 2
    // and door 1 on controller 7, so the same change concerns both controllers.
    FIXTURE_OK(fx.AdminExec("INSERT INTO `" + m_pDb->GetRoleRightChangeTable()
                            + "` (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
                              "VALUES ('R1', 4, -1, '1', 1, -1)"));

    // The job of a download of changes to 2 and 7, whose read finds 7's
    // service switched just before it reads.
    const auto download = [&](bool bSwitch) {
        const RightDownloadJob::ReadRows read = [&, bSwitch](CDataBase* pDb, std::vector<ACCESSRIGHT>* pRows) {
            if (bSwitch)
                QMetaObject::invokeMethod(
                    this,
                    [&] {
                        FIXTURE_OK(fx.AdminExec(QString("UPDATE ACM_DEV_CONTROL SET ENABLE = %1 WHERE DEVICE_CODE = 7")
                                                    .arg(bInServiceBefore ? 0 : 1)));
                    },
                    Qt::BlockingQueuedConnection);
            // Both reads use the same row list. The role rights are read only if the direct rights
            // succeeded, and a failure of either makes the whole read fail.
            return pDb->GetDeviceRightList(pRows, QString(), -1, -1, true, QString(), QString())
                   && pDb->GetRoleRightList(pRows, QString(), -1, QString(), QString(), -1, QString(), true) == 1;
        };
        RightTarget two, seven;
        two.nDeviceId = 2;
        seven.nDeviceId = 7;
        RightDownloadJob job(read, {}, true, {two, seven});
        // The spy is connected before the start so that a quick job cannot finish unnoticed.
        QSignalSpy finished(&job, &BackgroundJob::FinishedSignal);
        job.Start();
        // The macro returns from its function on failure, which a lambda returning a list can't
        // do, hence the inner one without a result. Its waiting also runs the event loop that the
        // reader's blocking call depends on.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000); }();
        const PreparedRights prepared = job.TakeResult();
        QList<int> written = prepared.byDevice.keys();
        // Sorted so that the comparison doesn't depend on the order of the keys.
        std::sort(written.begin(), written.end());
        return written;
    };
    // The same result is expected in both directions: controller 2 is written, and 7 is left out
    // because its service differs from what it was when the job began.
    QCOMPARE(download(true), QList<int>{2});
    if (bInServiceBefore)
        return;
    // Back in service, 7 has its row prepared and pending: the next download writes it.
    QVERIFY2(fx.DeviceChanges(m_pDb).join(' ').contains("R1|7|"), qPrintable(fx.DeviceChanges(m_pDb).join(' ')));
    // No switch this time, and 7 is still in service from the first run. Controller 2 appears
    // again because the case only prepares rows and never reports them as written.
    QCOMPARE(download(false), (QList<int>{2, 7}));
}

void TestAddTasks::groupMembersFillTheGroupList()
{
    REQUIRE_TEST_DB(m_pFixture->server);
    RegisterHeldControllers(m_pManager, 3);
    // A listed group goes as the database holds it: each is stored, on door
    // 0 of its controller.
    RightsFixture& fx = *m_pFixture;
    for (const char* pTable : {"ACM_COMBOCARD_GROUP", "ACM_COMBOCARD_PERSON", "ACM_DEV_CONTROL", "ACM_DEV_DOOR"})
        FIXTURE_OK(fx.AdminExec(QString("DELETE FROM %1").arg(pTable)));
    // Runs on a failed check too, since those return early. Without it the controllers, doors and
    // groups stored here would remain for the schedule case.
    const auto cleared = qScopeGuard([&fx] {
        for (const char* pTable : {"ACM_COMBOCARD_GROUP", "ACM_DEV_CONTROL", "ACM_DEV_DOOR"})
            fx.AdminExec(QString("DELETE FROM %1").arg(pTable));
    });
    std::vector<COMBOCARD_GROUP> groups(3);
    for (int i = 0; i < 3; ++i) {
        groups[size_t(i)].DEVICENO = i + 1;
        groups[size_t(i)].GROUP_ID = QString("0|%1").arg(i + 1);
        // The one argument fills both places marked %1, so controller 2 gets code 2 and address
        // 127.0.0.2.
        FIXTURE_OK(fx.AdminExec(QString("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, ENABLE) VALUES (%1, "
                                        "'127.0.0.%1', 1)")
                                    .arg(i + 1)));
        FIXTURE_OK(fx.AdminExec(QString("INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, DOOR_INDEX, "
                                        "ENABLE) VALUES (%1, 0, 'Door', 0, 1)")
                                    .arg(i + 1)));
        QVERIFY(m_pDb->AddMuchCardOpenDoor(groups[size_t(i)]));
    }
    m_pManager->AddTaskDownloadComboCardList(groups);
    QCOMPARE(int(m_pManager->GetGroupList().size()), 3);
    // Each controller keeps its own group.
    QCOMPARE(m_pManager->FindDevice(2)->GetTasks().last().pData->vecGroups.front().GROUP_ID, QString("0|2"));
    m_pManager->AddTaskDownloadComboCardGroup(groups[1]);
    // Each download replaces the group list: one group now, not four. The task's first parameter
    // is the controller's code.
    QCOMPARE(int(m_pManager->GetGroupList().size()), 1);
    QCOMPARE(Tasks(m_pManager->FindDevice(2)).last(), QString("31 2|| [0123]"));
    // Every group of each controller from the database; none there, the task goes all the same.
    FIXTURE_OK(fx.AdminExec("DELETE FROM ACM_COMBOCARD_GROUP"));
    m_pManager->AddTaskDownloadComboCard();
    QCOMPARE(Tasks(m_pManager->FindDevice(1)).last(), QString("31 1|| [0123]"));
    QVERIFY(m_pManager->FindDevice(1)->GetTasks().last().pData->vecGroups.empty());
}

// An upload of time groups or holidays gives each controller the pending slots
// it has not written: all of them to those that wrote none (one copy shared
// by them), the rest to one that wrote some, no task to one that wrote all.
void TestAddTasks::scheduleUploadsGiveEachControllerWhatItLacks_data()
{
    QTest::addColumn<bool>("holidays");
    QTest::newRow("time groups") << false;
    QTest::newRow("holidays") << true;
}

void TestAddTasks::scheduleUploadsGiveEachControllerWhatItLacks()
{
    REQUIRE_TEST_DB(m_pFixture->server);
    QFETCH(bool, holidays);
    // A slot is pending until every stored controller wrote it.
    for (int nCode = 1; nCode <= 4; ++nCode)
        if (m_pFixture->AdminValue(QString("SELECT COUNT(*) FROM ACM_DEV_CONTROL WHERE DEVICE_CODE = %1").arg(nCode))
            == "0")
            QCOMPARE(m_pFixture->AddController(nCode, 4), QString());
    for (const int nSlot : {5, 6}) {
        if (holidays) {
            HOLIDAY holiday;
            holiday.HOLIDAY_NUMBNER = nSlot;
            holiday.HOLIDAY_NAME = QString("Fair %1").arg(nSlot);
            holiday.START_DATE = QDate(2026, 5, nSlot);
            holiday.END_DATE = holiday.START_DATE;
            QVERIFY2(m_pDb->AddHoliday(holiday), qPrintable(m_pDb->GetLastError()));
        } else {
            TIME_GROUP group;
            group.GROUP_NUMBNER = nSlot;
            group.GROUP_NAME = QString("Shift %1").arg(nSlot);
            QVERIFY2(m_pDb->AddTimeGroup(group), qPrintable(m_pDb->GetLastError()));
        }
    }
    // The stores the controllers were given: the slots' current ones.
    QHash<int, qint64> versions;
    if (holidays) {
        std::vector<HOLIDAY> pending;
        QVERIFY(m_pDb->GetChangedHoliday(&pending));
        for (const HOLIDAY& holiday : pending)
            versions.insert(holiday.HOLIDAY_NUMBNER, holiday.nSyncVersion);
    } else {
        std::vector<TIME_GROUP> pending;
        QVERIFY(m_pDb->GetChangedTimeGroup(&pending));
        for (const TIME_GROUP& group : pending)
            versions.insert(group.GROUP_NUMBNER, group.nSyncVersion);
    }
    // Exactly slots 5 and 6 may be pending. One left over from elsewhere would be handed to the
    // controllers too and spoil the lists compared below.
    QCOMPARE(versions.keys().size(), 2);
    // Controller 2 wrote slot 5, controller 3 both.
    QVERIFY(m_pDb->SetSchedulesSyncOK({{holidays, 5, 2, versions.value(5)},
                                       {holidays, 5, 3, versions.value(5)},
                                       {holidays, 6, 3, versions.value(6)}}));

    RegisterHeldControllers(m_pManager, 4);
    if (holidays)
        m_pManager->AddTaskDownloadHoliday();
    else
        m_pManager->AddTaskDownloadTimeGroup();
    QHash<int, QList<int>> given;
    QHash<int, const DeviceTaskData*> data;
    for (int nId = 1; nId <= 4; ++nId) {
        const QList<DEVICE_TASK> tasks = m_pManager->FindDevice(nId)->GetTasks();
        QVERIFY(tasks.size() <= 1);
        if (tasks.isEmpty())
            continue;
        QVERIFY(tasks.first().pData);
        // The address is kept for comparison alone and is not followed after the local task list
        // goes.
        data.insert(nId, tasks.first().pData.get());
        if (holidays)
            for (const HOLIDAY& holiday : tasks.first().pData->vecHolidays)
                given[nId] << holiday.HOLIDAY_NUMBNER;
        else
            for (const TIME_GROUP& group : tasks.first().pData->vecTimeGroups)
                given[nId] << group.GROUP_NUMBNER;
    }
    // Controllers 1 and 4 wrote nothing and get both slots, 2 lacks just 6, and 3 has everything
    // and so no task. The equal addresses show that 1 and 4 share one copy of the data.
    QCOMPARE(given.value(1), (QList<int>{5, 6}));
    QCOMPARE(given.value(2), QList<int>{6});
    QVERIFY(!given.contains(3));
    QCOMPARE(given.value(4), (QList<int>{5, 6}));
    QCOMPARE(data.value(1), data.value(4));

    // Settled again, so that no other case finds them pending.
    QCOMPARE(m_pFixture->AdminExec(QString("UPDATE %1 SET Oper_Type = '0' WHERE %2 IN (5, 6)")
                                       .arg(holidays ? "ACM_HOLIDAY" : "ACM_TIME_GROUP",
                                            holidays ? "HOLIDAY_NUMBNER" : "GROUP_NUMBNER")),
             QString());
}

// The tests need an event loop for signals and queued calls but no windows, so a core application
// is enough. The moc output is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAddTasks)
#include "tst_add_tasks.moc"
