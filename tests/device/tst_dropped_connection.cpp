// A controller that dropped its connection while idle (a restart, a network
// break), then each kind of task through the manager against the emulator:
// the task logs the controller in again before its first call and does its
// work, the login reports what a first login reports, listening goes on, and
// the library's late report of the drop leaves the new login alone, however
// late the controller's thread hears of it. A
// controller that refuses the login fails the task as before.

#include "DbTestFixture.h"
#include "EmulatorDevices.h"
#include "RightRows.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

enum class Kind
{
    DoorSettings,
    DoorOpen,
    DoorClose,
    Clock,
    DeviceInfo,
    TimeGroups,
    Holidays,
    DoorGroups,
    RepeatEnter,
    DoorLock,
    DoorRecords,
    DeviceLog,
    CardsDrawnBack,
    Rights,
};

bool IsFailure(int nType)
{
    return nType == OPER_MSG_NOT_LOGIN || nType == OPER_MSG_FAILED || nType == OPER_MSG_HOLIDAY_FAILED
           || nType == OPER_MSG_TIME_GROUP_FAILED || nType == OPER_MSG_COMBO_CARD_FAILED;
}

}  // namespace

Q_DECLARE_METATYPE(Kind)

class TestDroppedConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void taskAfterTheIdleConnectionWasDropped_data();
    void taskAfterTheIdleConnectionWasDropped();
    void controllerThatRefusesTheLoginFailsTheTask();

private:
    // Logged in and listening, waited for.
    bool Listening();
    // Hands the row's task to controller 1 (code 1).
    void Queue(Kind kind);
    // Waits until controller 1 has run every queued task and its reports have come.
    bool TasksRun();
    // "<type> <text>" of the messages of task nTask.
    QStringList Messages(int nTask) const;
    QStringList FailureTexts(int nTask) const;

    std::unique_ptr<DbTestFixture> m_pFixture;
    CDataBase* m_pDb = nullptr;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
    DeviceOperManager* m_pManager = nullptr;
    std::unique_ptr<QSignalSpy> m_pMessages;
    std::unique_ptr<QSignalSpy> m_pProgress;
};

void TestDroppedConnection::initTestCase()
{
    RegisterDeviceMetaTypes();
    m_pFixture = std::make_unique<DbTestFixture>("dropped_connection");
    if (m_pFixture->server.available()) {
        m_pDb = m_pFixture->Start();
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
    }
    m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>{4});
    QVERIFY(m_pEmulator->IsReady());
    m_pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(*m_pEmulator, 0, 1, 4);
    m_pManager->AddDevice(&device);
    m_pMessages = std::make_unique<QSignalSpy>(m_pManager, &DeviceOperManager::OpereMessageSignal);
    m_pProgress = std::make_unique<QSignalSpy>(m_pManager, &DeviceOperManager::DeviceProcessSignal);
}

void TestDroppedConnection::init()
{
    m_pManager->ClearDeviceFilter();
    QVERIFY(Listening());
    QVERIFY(TasksRun());
    m_pMessages->clear();
    m_pProgress->clear();
}

void TestDroppedConnection::cleanupTestCase()
{
    m_pMessages.reset();
    m_pProgress.reset();
    DeviceOperManager::ReleaseInstance();
    m_pEmulator.reset();
    m_pFixture.reset();
}

bool TestDroppedConnection::Listening()
{
    m_pEmulator->Command(EmulatorCommand("refuse", 0, {{"on", false}}));
    DeviceOper* pDevice = m_pManager->FindDevice(1);
    const int nBefore = CountMessages(*m_pMessages, OPER_MSG_SUCCESS, OPER_TASK_START_LISTEN);
    m_pManager->AddTaskStartListen(QString(), 1);
    return QTest::qWaitFor(
        [&] {
            return pDevice->IsLogin()
                   && CountMessages(*m_pMessages, OPER_MSG_SUCCESS, OPER_TASK_START_LISTEN) > nBefore;
        },
        20000);
}

bool TestDroppedConnection::TasksRun()
{
    DeviceOper* pDevice = m_pManager->FindDevice(1);
    if (!QTest::qWaitFor([&] { return pDevice->GetTaskCount() == 0; }, 20000))
        return false;
    // Every report left the controller before its task left the list.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return true;
}

void TestDroppedConnection::Queue(Kind kind)
{
    switch (kind) {
    case Kind::DoorSettings:
        m_pManager->AddTaskSetDoorCfg("0", 1);
        break;
    case Kind::DoorOpen:
        m_pManager->AddTaskControlDoor("0", 0, 1);
        break;
    case Kind::DoorClose:
        m_pManager->AddTaskControlDoor("1", 1, 1);
        break;
    case Kind::Clock:
        m_pManager->AddTaskSyncTimeToDevice(1);
        break;
    case Kind::DeviceInfo:
        m_pManager->AddTaskGetDeviceInfo(1);
        break;
    case Kind::TimeGroups: {
        TIME_GROUP group;
        group.GROUP_NUMBNER = 5;
        group.GROUP_NAME = "Office";
        for (int nDay = 1; nDay <= 7; ++nDay) {
            TIME_GROUP_DAY day;
            day.TIME_TEMP_ID = 5;
            day.WEEEK_INDEX = nDay;
            day.DAY_ENABLE = 1;
            day.TIME_START1 = "08:00";
            day.TIME_END1 = "17:00";
            group.days.push_back(day);
        }
        QVERIFY2(m_pDb->AddTimeGroup(group), qPrintable(m_pDb->GetLastError()));
        m_pManager->AddTaskDownloadTimeGroup();
        break;
    }
    case Kind::Holidays: {
        HOLIDAY holiday;
        holiday.HOLIDAY_NUMBNER = 3;
        holiday.HOLIDAY_NAME = "May days";
        holiday.START_DATE = QDate(2016, 5, 1);
        holiday.END_DATE = QDate(2016, 5, 3);
        QVERIFY2(m_pDb->AddHoliday(holiday), qPrintable(m_pDb->GetLastError()));
        m_pManager->AddTaskDownloadHoliday();
        break;
    }
    case Kind::DoorGroups: {
        COMBOCARD_GROUP group;
        group.DEVICENO = 1;
        group.DOORNO = 0;
        group.GROUP_ID = "0|1";
        group.VALIDGROUPCOUNT = 1;
        group.SMALLGROUP1_VALIDPERSONCOUNT = 1;
        COMBOCARD_PERSON person;
        person.CARDID = "C1";
        person.OPENTYPE = 2;
        group.SMALLGROUP_PERSONS[0].push_back(person);
        // Written as stored: the group on door 0 of controller 1.
        for (const char* pSql : {"DELETE FROM ACM_COMBOCARD_GROUP", "DELETE FROM ACM_COMBOCARD_PERSON",
                                 "DELETE FROM ACM_DEV_CONTROL", "DELETE FROM ACM_DEV_DOOR",
                                 "INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, ENABLE) VALUES (1, '127.0.0.1', 1)",
                                 "INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, DOOR_INDEX, ENABLE) "
                                 "VALUES (1, 0, 'Door', 0, 1)"})
            QCOMPARE(m_pFixture->AdminExec(QString::fromLatin1(pSql)), QString());
        QVERIFY2(m_pDb->AddMuchCardOpenDoor(group), qPrintable(m_pDb->GetLastError()));
        m_pManager->AddTaskDownloadComboCardGroup(group);
        break;
    }
    case Kind::RepeatEnter:
        m_pManager->AddTaskSetRepeatEnter("1", "2", 1);
        break;
    case Kind::DoorLock:
        m_pManager->AddTaskSetDoorLock("23", "", 1, 1);
        break;
    case Kind::DoorRecords:
        m_pManager->AddTaskGetDoorRecordFromDevice(1);
        break;
    case Kind::DeviceLog:
        m_pManager->AddTaskGetDeviceLogFromDevice(1);
        break;
    case Kind::CardsDrawnBack:
        m_pManager->AddTaskGetCardRight();
        break;
    case Kind::Rights:
        m_pManager->AddTaskDownloadRightVector(RightRows({"P1 mask=8 tt=01FFFFFF card=51"}));
        break;
    }
}

QStringList TestDroppedConnection::Messages(int nTask) const
{
    QStringList texts;
    for (const QVariantList& args : *m_pMessages) {
        if (int(args.at(3).value<DEVICE_OPER_TASK_TYPE>()) == nTask)
            texts << QString("%1 %2").arg(int(args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>())).arg(args.at(2).toString());
    }
    return texts;
}

QStringList TestDroppedConnection::FailureTexts(int nTask) const
{
    QStringList texts;
    for (const QVariantList& args : *m_pMessages) {
        const int nType = int(args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>());
        if (int(args.at(3).value<DEVICE_OPER_TASK_TYPE>()) == nTask && IsFailure(nType))
            texts << QString("%1 %2").arg(nType).arg(args.at(2).toString());
    }
    for (const QVariantList& args : *m_pProgress) {
        if (!args.at(3).toString().isEmpty() && args.at(3).toString() != "norun")
            texts << args.at(3).toString();
    }
    return texts;
}

void TestDroppedConnection::taskAfterTheIdleConnectionWasDropped_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("task");
    QTest::addColumn<int>("done");  // the message that says the work was done
    QTest::addColumn<bool>("database");

    QTest::newRow("door settings") << Kind::DoorSettings << int(OPER_TASK_SET_DOOR_CFG) << int(OPER_MSG_SUCCESS) << false;
    QTest::newRow("door open") << Kind::DoorOpen << int(OPER_TASK_CONTROL_DOOR) << int(OPER_MSG_SUCCESS) << false;
    QTest::newRow("door closed") << Kind::DoorClose << int(OPER_TASK_CONTROL_DOOR) << int(OPER_MSG_SUCCESS) << false;
    QTest::newRow("clock") << Kind::Clock << int(OPER_TASK_SYNC_TIME) << int(OPER_MSG_SUCCESS) << false;
    QTest::newRow("device information") << Kind::DeviceInfo << int(OPER_TASK_GET_DEVICE_INFO) << int(OPER_MSG_SUCCESS)
                                        << false;
    QTest::newRow("time groups") << Kind::TimeGroups << int(OPER_TASK_DOWNLOAD_TIME_GROUP)
                                 << int(OPER_MSG_TIME_GROUP_OK) << true;
    QTest::newRow("holidays") << Kind::Holidays << int(OPER_TASK_DOWNLOAD_HOLIDAY) << int(OPER_MSG_HOLIDAY_OK) << true;
    QTest::newRow("door groups") << Kind::DoorGroups << int(OPER_TASK_DOWNLOAD_COMBO_CARD)
                                 << int(OPER_MSG_COMBO_CARD_OK) << false;
    QTest::newRow("repeat-enter route") << Kind::RepeatEnter << int(OPER_TASK_SET_REPEAT_ENTER)
                                        << int(OPER_MSG_SUCCESS) << false;
    QTest::newRow("door interlock") << Kind::DoorLock << int(OPER_TASK_SET_DOOR_LOCK) << int(OPER_MSG_SUCCESS) << false;
    QTest::newRow("door records") << Kind::DoorRecords << int(OPER_TASK_GET_DOOR_RECORD) << int(OPER_MSG_SUCCESS)
                                  << false;
    QTest::newRow("device log") << Kind::DeviceLog << int(OPER_TASK_GET_DEVICE_LOG) << int(OPER_MSG_SUCCESS) << false;
    QTest::newRow("cards drawn back") << Kind::CardsDrawnBack << int(OPER_TASK_GET_CARD_RIGHT)
                                      << int(OPER_MSG_SUCCESS) << false;
    QTest::newRow("rights") << Kind::Rights << int(OPER_TASK_DOWNLOAD_CHANGED_RIGHT) << int(OPER_MSG_CARD_WRITTEN)
                            << false;
}

void TestDroppedConnection::taskAfterTheIdleConnectionWasDropped()
{
    QFETCH(Kind, kind);
    QFETCH(int, task);
    QFETCH(int, done);
    QFETCH(bool, database);
    if (database)
        REQUIRE_TEST_DB(m_pFixture->server);

    DeviceOper* pDevice = m_pManager->FindDevice(1);
    const QString ip = m_pEmulator->Address(0);
    const long lOldHandle = pDevice->GetLoginHandle();
    EventLog events(m_pManager);
    // Dropped with nothing to do; the task is queued before the window has
    // heard of the drop.
    QVERIFY(m_pEmulator->Command(EmulatorCommand("drop", 0)).value("ok").toBool());
    Queue(kind);
    QVERIFY(TasksRun());

    QVERIFY2(FailureTexts(task).isEmpty(), qPrintable(FailureTexts(task).join('|')));
    QVERIFY2(Messages(task).filter(QRegularExpression(QString("^%1 ").arg(done))).size() >= 1,
             qPrintable(Messages(task).join('|')));

    // Logged in again as at a first login: the stages carry the new handle
    // and the doors' states.
    const long lNewHandle = pDevice->GetLoginHandle();
    QVERIFY(lNewHandle > 0);
    QVERIFY(lNewHandle != lOldHandle);
    const QStringList stages = Messages(OPER_TASK_LOGIN);
    QVERIFY2(stages.filter(QRegularExpression(QString("^%1 [01]{4}!\\d+=%2#[-\\d,]+$").arg(int(OPER_MSG_REPEAT_ENTER_CFG)).arg(lNewHandle)))
                     .size()
                 == 1,
             qPrintable(stages.join('|')));
    QCOMPARE(stages.filter(QRegularExpression(QString("^%1 0=\\d;1=\\d;2=\\d;3=\\d;$").arg(int(OPER_MSG_DOOR_STATUS))))
                 .size(),
             1);

    // Listening went on: a swipe arrives. The library's report of the drop
    // came before it, and a task after that runs on the same login.
    // Not the door of the last row: a swipe at the door of the last one within
    // its second would be taken for that one delivered again.
    m_pEmulator->Command(EmulatorCommand("swipe", 0, {{"card", "CAFE01"}, {"door", int(kind) % 2}, {"reader", 1}}));
    QTRY_COMPARE_WITH_TIMEOUT(events.Count(ip, 0), 1, 20000);
    // The report may also have been taken while the old login was still held
    // and reach the controller's thread only after the new login: it is about
    // a login that is gone and leaves the new one alone.
    pDevice->RequestLogout(true, lOldHandle);
    m_pManager->AddTaskGetDeviceInfo(1);
    QVERIFY(TasksRun());
    QCOMPARE(pDevice->GetLoginHandle(), lNewHandle);
    QCOMPARE(CountMessages(*m_pMessages, OPER_MSG_FAILED, OPER_TASK_LOGIN), 0);

    if (kind == Kind::TimeGroups)
        QVERIFY(m_pDb->SetTimeGroupSyncOK(5));
    if (kind == Kind::Holidays)
        QVERIFY(m_pDb->SetHolidaySyncOK(3));
}

// The controller stays away after the drop: the login fails and says so, and
// the task is not done, as on any controller that cannot be reached.
void TestDroppedConnection::controllerThatRefusesTheLoginFailsTheTask()
{
    DeviceOper* pDevice = m_pManager->FindDevice(1);
    QVERIFY(m_pEmulator->Command(EmulatorCommand("refuse", 0, {{"on", true}})).value("ok").toBool());
    m_pManager->AddTaskControlDoor("0", 0, 1);
    QVERIFY(TasksRun());
    QVERIFY(!pDevice->IsLogin());
    QVERIFY(CountMessages(*m_pMessages, OPER_MSG_FAILED, OPER_TASK_LOGIN) >= 1);
    QCOMPARE(CountMessages(*m_pMessages, OPER_MSG_SUCCESS, OPER_TASK_CONTROL_DOOR), 0);
}

QTEST_GUILESS_MAIN(TestDroppedConnection)
#include "tst_dropped_connection.moc"
