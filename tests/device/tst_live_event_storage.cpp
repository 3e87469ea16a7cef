// End to end: swipes and alarms raised at emulated controllers travel through
// the controller manager and the event recorder into ACM_RECORD and
// ACM_ALARMLOG, each stored once.

#include "DbTestFixture.h"
#include "EmulatorDevices.h"
#include "RecorderFeed.h"

#include <QtTest>

// Runs one emulator with two controllers, registered as codes 31 and 32, and compares what the
// recorder counts with what SQL finds in the tables. The setup builds the chain from the database
// end forward: fixture, recorder, emulator, manager, then listening. Both tests share that chain
// and its rows, so the first can expect absolute counts while the second measures against a
// baseline.
class TestLiveEventStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Has to stay ahead of the flood: Qt Test runs the slots in declaration order, and the totals
    // expected here assume empty tables and a stored counter at zero.
    void swipesAndAlarmsAreStoredOnce();
    void floodFromTwoControllers();

private:
    QString Value(const QString& strSql) { return m_pFixture->AdminValue(strSql); }

    std::unique_ptr<DbTestFixture> m_pFixture;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
    std::unique_ptr<EventRecorder> m_pRecorder;
    // Not owned here; the singleton goes through ReleaseInstance().
    DeviceOperManager* m_pManager = nullptr;
};

void TestLiveEventStorage::initTestCase()
{
    m_pFixture = std::make_unique<DbTestFixture>("live_storage");
    REQUIRE_TEST_DB(m_pFixture->server);
    CDataBase* pDb = m_pFixture->Start();
    QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
    m_pRecorder = std::make_unique<EventRecorder>(pDb);
    m_pRecorder->Start();

    m_pEmulator = std::make_unique<EmulatorProcess>(QList<int>{4, 2});
    QVERIFY(m_pEmulator->IsReady());
    m_pManager = DeviceOperManager::Instance();
    // Connected before a controller is told to listen, so that no early event misses the recorder.
    FeedRecorder(m_pManager, m_pRecorder.get());
    // The spy must exist before the first task is dispatched, or a quick success report would go
    // uncounted.
    QSignalSpy messages(m_pManager, &DeviceOperManager::OpereMessageSignal);
    for (int i = 0; i < 2; ++i) {
        // Door counts repeat the emulator's list {4, 2}: index 0 becomes code 31 with 4 doors,
        // index 1 code 32 with 2.
        DEVICE device = EmulatedDevice(*m_pEmulator, i, 31 + i, i == 0 ? 4 : 2);
        device.doors[0].READERS_ATTENDANCE = "10";
        m_pManager->AddDevice(&device);
        m_pManager->DispatchTaskToDevice(MakeTask(OPER_TASK_START_LISTEN), 31 + i);
    }
    // Recounts all messages at each poll; a success of another task, such as a login, does not
    // count.
    auto listening = [&] {
        int n = 0;
        for (const QVariantList& args : messages)
            n += args.at(3).value<DEVICE_OPER_TASK_TYPE>() == OPER_TASK_START_LISTEN
                 && args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>() == OPER_MSG_SUCCESS;
        return n == 2;
    };
    QVERIFY(QTest::qWaitFor(listening, 20000));
}

void TestLiveEventStorage::cleanupTestCase()
{
    // The manager goes first because its feed holds a plain pointer to the recorder; the recorder
    // in turn goes before the fixture whose database it was given.
    DeviceOperManager::ReleaseInstance();
    m_pEmulator.reset();
    m_pRecorder.reset();
    m_pFixture.reset();
}

void TestLiveEventStorage::swipesAndAlarmsAreStoredOnce()
{
    EmulatorProcess& emulator = *m_pEmulator;
    emulator.Command(EmulatorCommand("swipe", 0, {{"card", "A1B2C3"}, {"door", 0}, {"reader", 1}}));
    emulator.Command(EmulatorCommand("swipe", 1, {{"card", "D4E5F6"}, {"door", 1}, {"reader", 2}}));
    // The same message twice in a row is one event.
    const QJsonObject duress{{"channel", 1}, {"time", QJsonArray{2024, 2, 1, 9, 30, 0}}, {"cardNumber", "BEEF"}};
    emulator.Command(EmulatorCommand("alarm", 0, {{"code", 12672}, {"fields", duress}}));
    emulator.Command(EmulatorCommand("alarm", 0, {{"code", 12672}, {"fields", duress}}));
    emulator.Command(EmulatorCommand("alarm", 1, {{"code", 12664}, {"fields", QJsonObject{{"channel", 0}}}}));
    // A door state is shown, not stored.
    emulator.Command(EmulatorCommand("door", 0, {{"door", 2}, {"action", "open"}}));

    // Two swipes, one duress alarm for the repeated pair and one alarm from the second controller
    // make 4.
    QTRY_COMPARE_WITH_TIMEOUT(m_pRecorder->GetCounts().nStored, qint64(4), 20000);
    QCOMPARE(Value("SELECT COUNT(*) FROM ACM_RECORD"), QString("2"));
    QCOMPARE(Value("SELECT COUNT(*) FROM ACM_ALARMLOG"), QString("2"));
    QCOMPARE(Value("SELECT CONCAT(DEVICE_CODE,'/',CHANNEL_SEQ,'/',UNIT_SEQ,'/',CHANNEL_NAME,'/',OPEN_TYPE) FROM "
                   "ACM_RECORD WHERE CARD_NUMBER = 'A1B2C3'"),
             QString("31/0/1/D31-0/2"));
    QCOMPARE(Value("SELECT CONCAT(DEVICE_CODE,'/',CHANNEL_SEQ,'/',UNIT_SEQ) FROM ACM_RECORD WHERE CARD_NUMBER = "
                   "'D4E5F6'"),
             QString("32/1/2"));
    // The entry reader of door 0 counts for attendance.
    QCOMPARE(Value("SELECT COUNT(*) FROM ACM_ATTENDANCE_RECORD WHERE CARD_NUMBER = 'A1B2C3'"), QString("1"));
    // The duress card number is expected in ALARM_PICTURE, and the controller's address as the
    // device name.
    QCOMPARE(Value("SELECT CONCAT(DEVICE_CODE,'/',ALARM_TYPE,'/',ALARM_PICTURE,'/',DEVICE_NAME) FROM ACM_ALARMLOG "
                   "WHERE ALARM_TYPE = '3'"),
             QString("31/3/BEEF/") + emulator.Address(0));
    QCOMPARE(Value("SELECT DEVICE_CODE FROM ACM_ALARMLOG WHERE ALARM_TYPE = '5'"), QString("32"));
}

void TestLiveEventStorage::floodFromTwoControllers()
{
    // The earlier test left rows behind, so only the growth is checked.
    const qint64 nBefore = m_pRecorder->GetCounts().nStored;
    const QString strRecords = Value("SELECT COUNT(*) FROM ACM_RECORD");
    const QString strAlarms = Value("SELECT COUNT(*) FROM ACM_ALARMLOG");
    QVERIFY(m_pEmulator->Command({{"cmd", "flood"}, {"kind", "mixed"}, {"count", 400}, {"rate", 0}})
                .value("ok")
                .toBool());
    // 400 events from each of two controllers give 800, expected as 400 swipes and 400 alarms.
    // Waiting on the counter first keeps the table counts from being read too early.
    QTRY_COMPARE_WITH_TIMEOUT(m_pRecorder->GetCounts().nStored, nBefore + 800, 20000);
    QCOMPARE(Value("SELECT COUNT(*) FROM ACM_RECORD").toInt(), strRecords.toInt() + 400);
    QCOMPARE(Value("SELECT COUNT(*) FROM ACM_ALARMLOG").toInt(), strAlarms.toInt() + 400);
    QCOMPARE(m_pRecorder->GetCounts().nRefused, qint64(0));
}

QTEST_GUILESS_MAIN(TestLiveEventStorage)
#include "tst_live_event_storage.moc"
