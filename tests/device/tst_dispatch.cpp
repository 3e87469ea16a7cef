// The controller manager's registry, dispatch and progress batch, without
// controllers to talk to: the controllers' polling threads are held, so that
// what dispatch queued stays readable, and the reports of a batch are fed to
// DeviceProcessSlot by the test the way the controllers would send them.

#include "DeviceTestSupport.h"
#include "Language.h"
#include "TempAppDir.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

DEVICE_TASK OnlyTask(DeviceOper* pDevice)
{
    const QList<DEVICE_TASK> tasks = pDevice->GetTasks();
    return tasks.size() == 1 ? tasks.first() : DEVICE_TASK();
}

// The ends of batches a spy on the manager's progress signal saw: a final
// report of a controller (an address, the total reached).
int BatchEnds(const QSignalSpy& progress)
{
    int nEnds = 0;
    for (const QVariantList& report : progress)
        nEnds += report.at(0).toString().isEmpty() || report.at(1).toInt() != report.at(2).toInt() ? 0 : 1;
    return nEnds;
}

}  // namespace

class TestDispatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void taskIdsWrap();
    void selection_data();
    void selection();
    void doorMapSetters();
    void taskListBounds();
    void identicalTasksMergeOthersQueue_data();
    void identicalTasksMergeOthersQueue();
    void passwordOfPasswordChangeIsWiped();
    void registryKeepsOneObjectPerCode();
    void removeWithoutDeleteReportsOffline();
    void poolOf81ThenSharedInTurn();

    void batchOfThree();
    void oneFinalPerControllerPerBatch();
    void otherTasksLeaveTheBatchAlone();
    void progressTaskJoinsRunningBatch();
    void joinedTaskHoldsTheBatchUntilItEnds();
    void addressEditedWhileATaskRuns_data();
    void addressEditedWhileATaskRuns();
    void nextBatchStartedFromFinalReport();
    void batchReachingNobodyIsNorun();
    void notLoggedInEndsOrStepsTheBatch();
    void disconnectDuringBatchWaitsForItsEnd();
    void removalEndsTheRemovedControllersPart();
    void awaitedLoginsAreNoBatch();
    void oneLoginTaskPerController_data();
    void oneLoginTaskPerController();

private:
    DeviceOperManager* m_pManager = nullptr;
    std::unique_ptr<TempAppDir> m_pAppDir;
};

void TestDispatch::init()
{
    m_pAppDir = std::make_unique<TempAppDir>();
    m_pManager = DeviceOperManager::Instance();
}

void TestDispatch::cleanup()
{
    DeviceOperManager::ReleaseInstance();
    m_pManager = nullptr;
    m_pAppDir.reset();
}

void TestDispatch::taskIdsWrap()
{
    DeviceOperManager::SetLastTaskId(2147483645u);
    QCOMPARE(DeviceOperManager::NextTaskId(), 2147483646);
    QCOMPARE(DeviceOperManager::NextTaskId(), 0);
    QCOMPARE(DeviceOperManager::NextTaskId(), 1);
}

// Which of the controllers 1 to 5 and 11 get a task, with which door string.
void TestDispatch::selection_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QVariantMap>("doorMap");
    QTest::addColumn<QStringList>("expected");  // "<code>:<doors>" in registration order

    QTest::newRow("no selection: every controller, all doors")
        << QString() << QVariantMap() << QStringList{"1:0123", "2:0123", "3:0123", "4:0123", "5:0123", "11:0123"};
    QTest::newRow("door map: only listed controllers, -1 excludes")
        << QString() << QVariantMap{{"3", "01"}, {"5", "-1"}} << QStringList{"3:01"};
    QTest::newRow("filter on 11 only") << "11," << QVariantMap() << QStringList{"11:0123"};
    QTest::newRow("filter and door map together")
        << "2,3," << QVariantMap{{"1", "0"}, {"2", "2"}, {"3", "13"}} << QStringList{"2:2", "3:13"};
}

void TestDispatch::selection()
{
    QFETCH(QString, filter);
    QFETCH(QVariantMap, doorMap);
    QFETCH(QStringList, expected);

    for (int code : {1, 2, 3, 4, 5, 11}) {
        DEVICE device = MakeDevice(code, NowhereAddress(code), 4);
        m_pManager->AddDevice(&device);
    }
    RegisterHeldControllers(m_pManager, 0);
    for (const QString& id : filter.split(',', Qt::SkipEmptyParts))
        m_pManager->AddDeviceFilterId(id.toInt());
    QMap<int, QString> map;
    for (auto it = doorMap.cbegin(); it != doorMap.cend(); ++it)
        map.insert(it.key().toInt(), it.value().toString());
    m_pManager->SetDeviceDoorMap(map);

    m_pManager->DispatchTask(MakeTask(OPER_TASK_CONTROL_DOOR, "0", "0"));

    QStringList got;
    for (int i = 0; i < m_pManager->GetDeviceCount(); ++i) {
        DeviceOper* pDevice = m_pManager->GetDevice(i);
        for (const DEVICE_TASK& task : pDevice->GetTasks())
            got << QString("%1:%2").arg(pDevice->GetDeviceID()).arg(task.strDoors);
    }
    QCOMPARE(got, expected);
    QCOMPARE(m_pManager->GetTaskCount(), 1);
}

void TestDispatch::doorMapSetters()
{
    m_pManager->SetDeviceDoorsFromList({{4, 0}, {4, 2}, {4, 0}, {7, 1}});
    QCOMPARE(m_pManager->GetDeviceIdList(), QString("4,7"));
    RegisterHeldControllers(m_pManager, 7);
    m_pManager->DispatchTask(MakeTask(OPER_TASK_SET_DOOR_CFG));
    QCOMPARE(OnlyTask(m_pManager->FindDevice(4)).strDoors, QString("02"));
    QCOMPARE(OnlyTask(m_pManager->FindDevice(7)).strDoors, QString("1"));

    m_pManager->SetDeviceDoorIndexes({{2, {0, 2}}, {9, {3}}});
    QCOMPARE(m_pManager->GetDeviceIdList(), QString("2,9"));
    m_pManager->SetOneDeviceDoors("12x", "01");
    QCOMPARE(m_pManager->GetDeviceIdList(), QString("0"));
    m_pManager->AddDeviceDoors(6, "3");
    QCOMPARE(m_pManager->GetDeviceIdList(), QString("0,6"));
    m_pManager->ClearDeviceFilter();
    QCOMPARE(m_pManager->GetDeviceIdList(), QString());
}

void TestDispatch::taskListBounds()
{
    for (int i = 0; i < 2001; ++i)
        m_pManager->DispatchTask(MakeTask(OPER_TASK_UNHANDLED_3));
    QCOMPARE(m_pManager->GetTaskCount(), 2001);
    m_pManager->DispatchTask(MakeTask(OPER_TASK_UNHANDLED_3));
    QCOMPARE(m_pManager->GetTaskCount(), 2001);
    m_pManager->DispatchTaskToDevice(MakeTask(OPER_TASK_UNHANDLED_3), 1);
    QCOMPARE(m_pManager->GetTaskCount(), 1001);
}

// A second request is only left out when it would do exactly what the queued
// one does.
void TestDispatch::identicalTasksMergeOthersQueue_data()
{
    QTest::addColumn<QList<QStringList>>("pushed");  // type, param 1, param 2, doors
    QTest::addColumn<int>("queued");

    using Tasks = QList<QStringList>;
    QTest::newRow("the same open twice") << Tasks{{"16", "0", "0", "0123"}, {"16", "0", "0", "0123"}} << 1;
    QTest::newRow("close after open") << Tasks{{"16", "0", "0", "0123"}, {"16", "1", "1", "0123"}} << 2;
    QTest::newRow("another door string") << Tasks{{"16", "0", "0", "0123"}, {"16", "0", "0", "01"}} << 2;
    QTest::newRow("another type between")
        << Tasks{{"16", "0", "0", "0123"}, {"26", "", "", ""}, {"16", "1", "1", "0123"}} << 3;
    QTest::newRow("downloads carry their own data") << Tasks{{"7", "A", "", "0123"}, {"7", "A", "", "0123"}} << 2;
}

void TestDispatch::identicalTasksMergeOthersQueue()
{
    QFETCH(QList<QStringList>, pushed);
    QFETCH(int, queued);

    DeviceOper oper;
    for (const QStringList& t : pushed) {
        DEVICE_TASK task = MakeTask(t[0].toInt(), t[1], t[2]);
        task.strDoors = t[3];
        oper.PushTask(task);
    }
    QCOMPARE(oper.GetTaskCount(), queued);
}

void TestDispatch::passwordOfPasswordChangeIsWiped()
{
    RegisterHeldControllers(m_pManager, 2);
    QSignalSpy ended(m_pManager->GetDevice(0), &DeviceOper::TaskEndSignal);
    m_pManager->DispatchTask(MakeTask(OPER_TASK_MODIFY_PASSWORD, "old-secret"));

    QCOMPARE(m_pManager->GetTask(m_pManager->GetTaskCount() - 1).strParam1, QString());
    DeviceOper* pDevice = m_pManager->GetDevice(0);
    QCOMPARE(OnlyTask(pDevice).strParam1, QString("old-secret"));

    pDevice->RequestStop(false);
    pDevice->HandleRequests();
    QCOMPARE(pDevice->GetTaskCount(), 0);
    QCOMPARE(ended.count(), 1);
}

void TestDispatch::registryKeepsOneObjectPerCode()
{
    DEVICE first = MakeDevice(5, NowhereAddress(1), 2);
    DEVICE second = MakeDevice(5, NowhereAddress(2), 4);
    second.DEVICE_Memo = "renamed";
    m_pManager->AddDevice(&first);
    m_pManager->AddDevice(&second);
    QCOMPARE(m_pManager->GetDeviceCount(), 1);
    QCOMPARE(m_pManager->GetDevice(0)->GetDeviceIP(), NowhereAddress(2));
    QCOMPARE(m_pManager->GetDevice(0)->GetDeviceMapValue("deviceName"), QString("renamed"));

    m_pManager->RemoveDevice(NowhereAddress(2), true, false);
    QCOMPARE(m_pManager->GetDeviceCount(), 0);
}

void TestDispatch::removeWithoutDeleteReportsOffline()
{
    RegisterHeldControllers(m_pManager, 2);
    QSignalSpy events(m_pManager, &DeviceOperManager::ListenMessageSignal);
    m_pManager->RemoveDevice(NowhereAddress(1), false, false);
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).at(0).toString(), NowhereAddress(1));
    QCOMPARE(events.at(0).at(1).value<ACCESS_CARDEVENT>().ALARM_TYPE, 16);
    QCOMPARE(m_pManager->GetDeviceCount(), 2);
    m_pManager->RemoveDevice(NowhereAddress(9), false, false);
    QCOMPARE(events.count(), 1);
}

void TestDispatch::poolOf81ThenSharedInTurn()
{
    RegisterHeldControllers(m_pManager, 85);
    QCOMPARE(m_pManager->GetThreadCount(), 81);
    QCOMPARE(m_pManager->GetDevice(80)->GetThread(), m_pManager->GetThreadAt(80));
    QCOMPARE(m_pManager->GetDevice(81)->GetThread(), m_pManager->GetThreadAt(0));
    QCOMPARE(m_pManager->GetDevice(82)->GetThread(), m_pManager->GetThreadAt(1));
    QCOMPARE(m_pManager->GetDevice(84)->GetThread(), m_pManager->GetThreadAt(3));
    QCOMPARE(m_pManager->GetThreadAt(0)->GetDevices().size(), 2);
}

// --- The progress batch ------------------------------------------------------------

void TestDispatch::batchOfThree()
{
    RegisterHeldControllers(m_pManager, 3);
    const QString a = NowhereAddress(0), b = NowhereAddress(1), c = NowhereAddress(2);
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    AddRightRows(m_pManager, {1, 2, 3});
    m_pManager->DispatchTask(MakeTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT));
    QCOMPARE(progress.takeFirst(), (QVariantList{QString(), 0, 1, QString()}));
    QVERIFY(!m_pManager->IsIdle());

    m_pManager->DeviceProcessSlot(a, 1, 1, QString());
    m_pManager->DeviceProcessSlot(b, 1, 1, QString());
    m_pManager->DeviceProcessSlot(c, 1, 1, QString());
    QCOMPARE(progress.count(), 3);
    QCOMPARE(progress.at(0), (QVariantList{a, 1, 3, QString()}));
    QCOMPARE(progress.at(1), (QVariantList{b, 2, 4, QString()}));
    QCOMPARE(progress.at(2), (QVariantList{c, 5, 5, QString()}));
    QVERIFY(m_pManager->IsIdle());
}

// A right download ends with the download's own final report and then the
// executor's: the batch still ends once.
void TestDispatch::oneFinalPerControllerPerBatch()
{
    RegisterHeldControllers(m_pManager, 2);
    const QString a = NowhereAddress(0), b = NowhereAddress(1);
    AddRightRows(m_pManager, {1, 2});
    m_pManager->DispatchTask(MakeTask(OPER_TASK_DOWNLOAD_ALL_RIGHT));
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    for (const QString& ip : {a, b}) {
        m_pManager->DeviceProcessSlot(ip, 6, 6, QString());
        m_pManager->DeviceProcessSlot(ip, 1, 1, QString());
    }
    int nEnds = 0;
    for (const QVariantList& report : progress)
        nEnds += report.at(1).toInt() == report.at(2).toInt() ? 1 : 0;
    QCOMPARE(nEnds, 1);
    QCOMPARE(progress.count(), 2);
}

// A log draw while rights are written must not end the right download early:
// its commit would drop what the other controllers still write.
void TestDispatch::otherTasksLeaveTheBatchAlone()
{
    RegisterHeldControllers(m_pManager, 3);
    const QString a = NowhereAddress(0), b = NowhereAddress(1), c = NowhereAddress(2);
    AddRightRows(m_pManager, {1, 2, 3});
    m_pManager->DispatchTask(MakeTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT));
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    m_pManager->DeviceProcessSlot(a, 1, 1, QString());
    m_pManager->DispatchTask(MakeTask(OPER_TASK_GET_DEVICE_LOG));
    m_pManager->DeviceProcessSlot(b, 1, 1, QString());
    QVERIFY(!m_pManager->IsIdle());
    m_pManager->DeviceProcessSlot(c, 1, 1, QString());
    QCOMPARE(progress.count(), 3);
    QCOMPARE(progress.at(1), (QVariantList{b, 2, 4, QString()}));
    QCOMPARE(progress.at(2), (QVariantList{c, 5, 5, QString()}));
    QVERIFY(m_pManager->IsIdle());
}

void TestDispatch::progressTaskJoinsRunningBatch()
{
    RegisterHeldControllers(m_pManager, 3);
    const QString a = NowhereAddress(0), b = NowhereAddress(1), c = NowhereAddress(2);
    m_pManager->SetDeviceDoorMap({{1, "0123"}, {2, "0123"}});
    AddRightRows(m_pManager, {1, 2, 3});
    m_pManager->DispatchTask(MakeTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT));
    m_pManager->DeviceProcessSlot(a, 1, 1, QString());
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    m_pManager->SetOneDeviceDoors("3", "0123");
    m_pManager->DispatchTask(MakeTask(OPER_TASK_DOWNLOAD_PERSON_RIGHT, "P1"));
    QCOMPARE(m_pManager->GetPendingList(), (QStringList{b, c}));

    m_pManager->DeviceProcessSlot(b, 1, 1, QString());
    m_pManager->DeviceProcessSlot(c, 1, 1, QString());
    // The opening report of the joining task, then the two controllers counted on.
    QCOMPARE(progress.count(), 3);
    QCOMPARE(progress.at(1), (QVariantList{b, 2, 4, QString()}));
    QCOMPARE(progress.at(2), (QVariantList{c, 5, 5, QString()}));
}

// A progress task that joins a running batch on a controller the batch still
// awaits (a time-group upload pressed during a right download) holds that
// controller's part until its own end: the end of the controller's first
// task is a step, and the batch ends once, after the last task of all. It
// used to end at the first task's end, with the second one still queued.
void TestDispatch::joinedTaskHoldsTheBatchUntilItEnds()
{
    RegisterHeldControllers(m_pManager, 2);
    const QString a = NowhereAddress(0), b = NowhereAddress(1);
    AddRightRows(m_pManager, {1, 2});
    m_pManager->DispatchTask(MakeTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT));
    m_pManager->DispatchTask(MakeTask(OPER_TASK_SYNC_TIME));
    QCOMPARE(m_pManager->GetDevice(0)->GetTasks().size(), 2);
    QCOMPARE(m_pManager->GetPendingList(), (QStringList{a, b}));
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    const auto ends = [&] { return BatchEnds(progress); };
    // Each controller as it runs its two tasks: a download's own end and the
    // executor's, the task's end, then the next task's end.
    const auto runFirst = [&](int nIndex, const QString& strIP) {
        m_pManager->DeviceProcessSlot(strIP, 4, 4, QString());
        m_pManager->DeviceProcessSlot(strIP, 1, 1, QString());
        emit m_pManager->GetDevice(nIndex)->TaskEndSignal(strIP, OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
    };
    runFirst(0, a);
    runFirst(1, b);
    QCoreApplication::processEvents();
    QCOMPARE(ends(), 0);
    QVERIFY(!m_pManager->IsIdle());
    QCOMPARE(m_pManager->GetPendingList(), (QStringList{a, b}));

    m_pManager->DeviceProcessSlot(a, 1, 1, QString());
    QCOMPARE(ends(), 0);
    m_pManager->DeviceProcessSlot(b, 1, 1, QString());
    QCOMPARE(ends(), 1);
    QCOMPARE(progress.last().at(0).toString(), b);
    QVERIFY(m_pManager->IsIdle());
}

// A controller's address edited (the window registers it again) while its
// download runs: the download's reports and its task's end come under the
// new address, or under the old one (read before the edit, or on their way).
// Either way the controller's part of the batch ends, and after the address
// is edited back so does that of the next batch (a task end counted under
// the other address kept it open for good, and the window busy).
void TestDispatch::addressEditedWhileATaskRuns_data()
{
    // Where the download's own reports and where the executor's completion
    // and the task's end come from.
    QTest::addColumn<bool>("bOwnNew");
    QTest::addColumn<bool>("bTaskNew");
    QTest::newRow("all under the new address") << true << true;
    QTest::newRow("its own end under the old address, the task's under the new") << false << true;
    QTest::newRow("all under the old address") << false << false;
}

void TestDispatch::addressEditedWhileATaskRuns()
{
    QFETCH(bool, bOwnNew);
    QFETCH(bool, bTaskNew);
    RegisterHeldControllers(m_pManager, 2);
    const QString a = NowhereAddress(0), b = NowhereAddress(1), moved = NowhereAddress(9);
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    const auto ends = [&] { return BatchEnds(progress); };
    const auto run = [&](const QString& strOwn, const QString& strTask) {
        m_pManager->DeviceProcessSlot(strOwn, 1, 2, QStringLiteral("a card refused"));
        m_pManager->DeviceProcessSlot(strOwn, 2, 2, QString());
        m_pManager->DeviceProcessSlot(strTask, 1, 1, QString());
        emit m_pManager->FindDevice(1)->TaskEndSignal(strTask, OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
        QCoreApplication::processEvents();
    };
    AddRightRows(m_pManager, {1, 2});
    m_pManager->DispatchTask(MakeTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT));
    DEVICE edited = MakeDevice(1, moved, 4);
    m_pManager->AddDevice(&edited);
    run(bOwnNew ? moved : a, bTaskNew ? moved : a);
    m_pManager->DeviceProcessSlot(b, 1, 1, QString());
    QCOMPARE(ends(), 1);
    QVERIFY(m_pManager->IsIdle());
    QCOMPARE(m_pManager->GetPendingList(), QStringList());

    DEVICE back = MakeDevice(1, a, 4);
    m_pManager->AddDevice(&back);
    m_pManager->SetOneDeviceDoors("1", "0123");
    AddRightRows(m_pManager, {1});
    m_pManager->DispatchTask(MakeTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT));
    QCOMPARE(m_pManager->GetPendingList(), QStringList{a});
    run(a, a);
    QCOMPARE(ends(), 2);
    QCOMPARE(progress.last().at(0).toString(), a);
    QVERIFY(m_pManager->IsIdle());
}

// The main window queues the next controller of an upgrade from within the
// report that ended the previous batch: that is a batch of its own, which ends
// with its own final report.
void TestDispatch::nextBatchStartedFromFinalReport()
{
    RegisterHeldControllers(m_pManager, 2);
    const QString a = NowhereAddress(0), b = NowhereAddress(1);
    m_pManager->SetOneDeviceDoors("1", "0123");
    m_pManager->DispatchTask(MakeTask(OPER_TASK_UPGRADE, "/tmp/image.bin"));

    int nEnds = 0;
    connect(m_pManager, &DeviceOperManager::DeviceProcessSignal, this,
            [&](QString, int nProgress, int nTotal, QString) {
                if (nProgress != nTotal || nProgress == 0)
                    return;
                if (++nEnds == 1) {
                    m_pManager->SetOneDeviceDoors("2", "0123");
                    m_pManager->DispatchTask(MakeTask(OPER_TASK_UPGRADE, "/tmp/image.bin"));
                }
            });
    m_pManager->DeviceProcessSlot(a, -1, 100, QString());
    QCOMPARE(nEnds, 1);
    QVERIFY(!m_pManager->IsIdle());
    QCOMPARE(m_pManager->GetPendingList(), QStringList{b});

    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    m_pManager->DeviceProcessSlot(b, 50, 100, QString());
    m_pManager->DeviceProcessSlot(b, -1, 100, QString());
    QCOMPARE(nEnds, 2);
    QCOMPARE(progress.at(0), (QVariantList{b, 1, 100, QString()}));
    QCOMPARE(progress.at(1), (QVariantList{b, 100, 100, QString()}));
    QVERIFY(m_pManager->IsIdle());
}

void TestDispatch::batchReachingNobodyIsNorun()
{
    RegisterHeldControllers(m_pManager, 2);
    m_pManager->SetDeviceDoorMap({{7, "0"}});
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    m_pManager->DispatchTask(MakeTask(OPER_TASK_SYNC_TIME));
    QCOMPARE(progress.count(), 2);
    QCOMPARE(progress.at(0), (QVariantList{QString(), 0, 1, QString()}));
    QCOMPARE(progress.at(1), (QVariantList{QString(), 1, 1, QString("norun")}));
    QVERIFY(m_pManager->IsIdle());
    QCOMPARE(m_pManager->GetTaskCount(), 1);
}

void TestDispatch::notLoggedInEndsOrStepsTheBatch()
{
    RegisterHeldControllers(m_pManager, 2);
    const QString a = NowhereAddress(0), b = NowhereAddress(1);
    AddRightRows(m_pManager, {1, 2});
    m_pManager->DispatchTask(MakeTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT));
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    QSignalSpy messages(m_pManager, &DeviceOperManager::OpereMessageSignal);

    m_pManager->OpereMessageSlot(a, OPER_MSG_NOT_LOGIN, "busy", OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
    m_pManager->OpereMessageSlot(a, OPER_MSG_NOT_LOGIN, "LoginDevice error!", OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
    QCOMPARE(messages.count(), 2);
    QCOMPARE(progress.at(0), (QVariantList{a, 1, 2, QString("busy")}));
    QCOMPARE(progress.at(1), (QVariantList{a, 2, 4, QString("LoginDevice error!")}));
    QCOMPARE(m_pManager->GetPendingList(), QStringList{b});
}

void TestDispatch::disconnectDuringBatchWaitsForItsEnd()
{
    RegisterHeldControllers(m_pManager, 2);
    const QString a = NowhereAddress(0), b = NowhereAddress(1);
    m_pManager->DispatchTask(MakeTask(OPER_TASK_SYNC_TIME));
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    m_pManager->DisconnectSlot(b);
    QCOMPARE(progress.count(), 0);
    m_pManager->DeviceProcessSlot(a, 1, 1, QString());
    m_pManager->DeviceProcessSlot(b, 1, 1, QString());
    QCOMPARE(progress.count(), 2);
    QVERIFY(m_pManager->IsIdle());
    // The deferred disconnect was served at the end: a relogin is asked for,
    // and no further report goes out for it.
    QCOMPARE(progress.count(), 2);
}

// A controller deleted while the batch awaits it ends its part at once: the
// batch never waits for a controller that is gone.
void TestDispatch::removalEndsTheRemovedControllersPart()
{
    RegisterHeldControllers(m_pManager, 2);
    const QString a = NowhereAddress(0), b = NowhereAddress(1);
    m_pManager->DispatchTask(MakeTask(OPER_TASK_SYNC_TIME));
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    m_pManager->RemoveDevice(b, true, false);
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.at(0).at(0).toString(), b);
    QCOMPARE(progress.at(0).at(3).toString(), QString::fromUtf8(TranslateText("device removed!")));
    QCOMPARE(m_pManager->GetPendingList(), QStringList{a});
    m_pManager->DeviceProcessSlot(a, 1, 1, QString());
    QCOMPARE(progress.count(), 2);
    QCOMPARE(progress.at(1).at(1).toInt(), progress.at(1).at(2).toInt());
    QVERIFY(m_pManager->IsIdle());
}

// Login tasks send no final report: the controllers they wait for are no batch,
// and a disconnect while idle is no batch's end.
void TestDispatch::awaitedLoginsAreNoBatch()
{
    RegisterHeldControllers(m_pManager, 2);
    const QString a = NowhereAddress(0);
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    m_pManager->AddTaskLoginDevices({1, 2, 9});
    QCOMPARE(m_pManager->GetPendingList(), (QStringList{a, NowhereAddress(1)}));
    QCOMPARE(m_pManager->GetTaskCount(), 3);
    QCOMPARE(OnlyTask(m_pManager->GetDevice(0)).nTaskType, int(OPER_TASK_LOGIN));

    m_pManager->DisconnectSlot(a);
    QCOMPARE(progress.count(), 0);

    // The login task of controller 1 ran (or was dropped).
    emit m_pManager->GetDevice(0)->TaskEndSignal(a, OPER_TASK_LOGIN);
    QTRY_COMPARE_WITH_TIMEOUT(m_pManager->GetPendingList(), QStringList{NowhereAddress(1)}, 20000);

    // A batch that starts now is not held up by the login still awaited.
    m_pManager->SetOneDeviceDoors("1", "0123");
    m_pManager->DispatchTask(MakeTask(OPER_TASK_SYNC_TIME));
    progress.clear();
    m_pManager->DeviceProcessSlot(a, 1, 1, QString());
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.at(0).at(1).toInt(), progress.at(0).at(2).toInt());
    QVERIFY(m_pManager->IsIdle());
}

// However often the controllers are registered again, each has at most one
// login task: one still awaited is not asked again, so that its one end frees
// it, and the task list keeps only the latest login of each controller.
void TestDispatch::oneLoginTaskPerController_data()
{
    QTest::addColumn<QList<QList<int>>>("asks");  // the ids of each call, in turn
    QTest::addColumn<bool>("endBetween");         // controller 1's login ends after each call

    QTest::newRow("all again while awaited") << QList<QList<int>>{{1, 2, 9}, {1, 2, 9}, {1, 2, 9}} << false;
    QTest::newRow("one twice in one call") << QList<QList<int>>{{1, 1, 2, 9}} << false;
    QTest::newRow("one again after its end") << QList<QList<int>>{{1, 2, 9}, {1}, {1}} << true;
}

void TestDispatch::oneLoginTaskPerController()
{
    QFETCH(QList<QList<int>>, asks);
    QFETCH(bool, endBetween);
    RegisterHeldControllers(m_pManager, 2);
    const QString a = NowhereAddress(0);
    const QString b = NowhereAddress(1);
    for (const QList<int>& ids : asks) {
        m_pManager->AddTaskLoginDevices(std::vector<int>(ids.cbegin(), ids.cend()));
        QCOMPARE(m_pManager->GetPendingList().count(a), 1);
        QCOMPARE(m_pManager->GetPendingList().count(b), 1);
        QCOMPARE(m_pManager->GetDevice(1)->GetTaskCount(), 1);
        if (!endBetween)
            continue;
        // The login task of controller 1 ran.
        emit m_pManager->GetDevice(0)->TaskEndSignal(a, OPER_TASK_LOGIN);
        QTRY_COMPARE_WITH_TIMEOUT(m_pManager->GetPendingList(), QStringList{b}, 20000);
    }
    QCOMPARE(m_pManager->GetTaskCount(), 3);
    QSet<int> loginsKept;
    for (int n = 0; n < m_pManager->GetTaskCount(); ++n) {
        QCOMPARE(m_pManager->GetTask(n).nTaskType, int(OPER_TASK_LOGIN));
        loginsKept << m_pManager->GetTaskDoorMap(n).firstKey();
    }
    QCOMPARE(loginsKept, (QSet<int>{1, 2, 9}));

    if (!endBetween) {
        // The one end of controller 1's login frees it.
        emit m_pManager->GetDevice(0)->TaskEndSignal(a, OPER_TASK_LOGIN);
        QTRY_COMPARE_WITH_TIMEOUT(m_pManager->GetPendingList(), QStringList{b}, 20000);
    }
}

QTEST_GUILESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
