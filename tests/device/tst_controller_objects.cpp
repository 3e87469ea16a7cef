// Controller objects against the controller emulator: the login and what it
// reports, live messages turned into events, door control and door
// configuration, and the answers when a controller cannot be reached.

#include "EmulatorDevices.h"
#include "TempAppDir.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

struct Message
{
    int nType;
    QString strText;
    int nTask;
};

QList<Message> Messages(const QSignalSpy& spy)
{
    QList<Message> list;
    for (const QVariantList& args : spy)
        list << Message{int(args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>()), args.at(2).toString(),
                        int(args.at(3).value<DEVICE_OPER_TASK_TYPE>())};
    return list;
}

}  // namespace

class TestControllerObjects : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loginStages_data();
    void loginStages();
    void loginWithWorkingHandleReportsNothing();
    void messageCodes_data();
    void messageCodes();
    void doorControlModes();
    void doorConfigurationFromTheDeviceMap();
    void unreachableControllerAnswersNewestFirst();

private:
    // A manager with the emulator's controller 0 registered as code 1, logged
    // in and listening.
    DeviceOperManager* ListeningManager(EmulatorProcess& emulator, int nDoors);

    std::unique_ptr<TempAppDir> m_pAppDir;
};

void TestControllerObjects::init()
{
    m_pAppDir = std::make_unique<TempAppDir>();
    RegisterDeviceMetaTypes();
}

void TestControllerObjects::cleanup()
{
    DeviceOperManager::ReleaseInstance();
    m_pAppDir.reset();
}

DeviceOperManager* TestControllerObjects::ListeningManager(EmulatorProcess& emulator, int nDoors)
{
    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(emulator, 0, 1, nDoors);
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    pManager->DispatchTaskToDevice(MakeTask(OPER_TASK_START_LISTEN), 1);
    auto listening = [&] {
        for (const Message& m : Messages(messages))
            if (m.nTask == OPER_TASK_START_LISTEN && m.nType == OPER_MSG_SUCCESS)
                return true;
        return false;
    };
    if (!QTest::qWaitFor(listening, 20000))
        return nullptr;
    return pManager;
}

// What a fresh login reports, for a controller of 1, 2 and 4 doors, with and
// without repeat-enter checking, routes and an interlock.
void TestControllerObjects::loginStages_data()
{
    QTest::addColumn<int>("doors");
    QTest::addColumn<int>("routeCount");
    QTest::addColumn<QString>("repeat");    // without "=<handle>"
    QTest::addColumn<QString>("doorLock");
    QTest::addColumn<QString>("states");

    QTest::newRow("1 door") << 1 << 0 << "0!0" << "" << "0=2;";
    QTest::newRow("2 doors") << 2 << 0 << "00!0" << "" << "0=2;1=2;";
    QTest::newRow("2 doors, door 1 checks, route 3-4, doors 0-1 interlocked")
        << 2 << 1 << "01!2" << "01" << "0=2;1=2;";
    // A route count beyond the 16 routes the record holds reads those 16.
    QTest::newRow("route count beyond the record") << 2 << 1000 << "01!2" << "01" << "0=2;1=2;";
    QTest::newRow("4 doors") << 4 << 0 << "0000!0" << "" << "0=2;1=2;2=2;3=2;";
}

void TestControllerObjects::loginStages()
{
    QFETCH(int, doors);
    QFETCH(int, routeCount);
    QFETCH(QString, repeat);
    QFETCH(QString, doorLock);
    QFETCH(QString, states);

    EmulatorProcess emulator(QList<int>{doors});
    QVERIFY(emulator.IsReady());
    if (routeCount > 0) {
        QVERIFY(SetControllerConfig(emulator, 0, "AccessControl", 1, {{"repeatEnterAlarm", 1}}));
        QVERIFY(SetControllerConfig(
            emulator, 0, "OpenDoorRoute", 0,
            {{"routeCount", routeCount}, {"routes", QJsonArray{QJsonObject{{"doorCount", 2}, {"doors", QJsonArray{"3", "4", "", ""}}}}}}));
        QVERIFY(SetControllerConfig(
            emulator, 0, "AccessControlGeneral", -1,
            {{"interlockEnable", 1}, {"interlockGroupCount", 1},
             {"interlockGroups", QJsonArray{QJsonObject{{"doorCount", 2}, {"doors", QJsonArray{1, 0}}}}}}));
    }

    DeviceOper oper;
    DEVICE device = EmulatedDevice(emulator, 0, 1, doors);
    QVERIFY(oper.SetDeviceInfo(&device));
    QSignalSpy messages(&oper, &DeviceOper::OpereMessageSignal);
    QSignalSpy configs(&oper, &DeviceOper::OpereDoorCfgMessageSignal);
    const long lHandle = oper.LoginDevice(true);
    QVERIFY(lHandle > 0);

    const QList<Message> got = Messages(messages);
    QCOMPARE(got.size(), 4);
    QCOMPARE(got[0].nType, int(OPER_MSG_REPEAT_ENTER_CFG));
    // Each door read while no write of it was ever queued: stamp 0.
    QStringList stamps;
    for (qsizetype d = 0; d < repeat.section('!', 0, 0).size(); ++d)
        stamps << "0";
    QCOMPARE(got[0].strText, repeat + "=" + QString::number(lHandle) + "#" + stamps.join(','));
    QCOMPARE(oper.GetRepeatEnterText(), got[0].strText);
    QCOMPARE(got[1].nType, int(OPER_MSG_DOOR_LOCK_CFG));
    QCOMPARE(got[1].strText, doorLock);
    QCOMPARE(got[2].nType, int(OPER_MSG_DOOR_STATUS));
    QCOMPARE(got[2].strText, states);
    QCOMPARE(got[3].nType, int(OPER_MSG_SUCCESS));
    QCOMPARE(got[3].nTask, int(OPER_TASK_GET_DEVICE_INFO));
    QVERIFY2(QRegularExpression("^0\\+0\\+V2\\.1\\.0-\\d{4}-\\d{1,2}-\\d{1,2} .*$").match(got[3].strText).hasMatch(),
             qPrintable(got[3].strText));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(got[i].nTask, int(OPER_TASK_LOGIN));

    // One door configuration per door (two for a one-door controller: the
    // second read fails and reports nothing).
    QCOMPARE(configs.count(), doors);
    for (int d = 0; d < doors; ++d)
        QCOMPARE(configs.at(d).at(0).toString(), emulator.Address(0) + QString::number(d));
    oper.LogoutDevice();
    QVERIFY(!oper.IsLogin());
}

void TestControllerObjects::loginWithWorkingHandleReportsNothing()
{
    EmulatorProcess emulator(QList<int>{2});
    QVERIFY(emulator.IsReady());
    DeviceOper oper;
    DEVICE device = EmulatedDevice(emulator, 0, 1, 2);
    oper.SetDeviceInfo(&device);
    const long lHandle = oper.LoginDevice(true);
    QVERIFY(lHandle > 0);
    QSignalSpy messages(&oper, &DeviceOper::OpereMessageSignal);
    QCOMPARE(oper.LoginDevice(true), lHandle);
    QCOMPARE(messages.count(), 0);

    // Logged in but not listening: a stop reports only when asked to.
    oper.StopListen("quiet", false);
    QCOMPARE(messages.count(), 0);
    oper.StopListen("loud", true);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(Messages(messages).first().nTask, int(OPER_TASK_STOP_LISTEN));

    // The controller dropped the login: the next login finds out and logs in anew.
    emulator.Command(EmulatorCommand("drop", 0));
    QTRY_VERIFY_WITH_TIMEOUT(!oper.GetAccessCaps(nullptr), 20000);
    const long lNew = oper.LoginDevice(false);
    QVERIFY(lNew > 0);
    QVERIFY(lNew != lHandle);
}

// The emulator's alarm command pushes each message code; the manager turns it
// into these event fields.
void TestControllerObjects::messageCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("door");
    QTest::addColumn<int>("reader");
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("openType");
    QTest::addColumn<QString>("doorName");

    const QJsonArray t{2024, 3, 1, 10, 0, 0};
    QTest::newRow("card opening") << 12673
                                  << QJsonObject{{"channel", 1}, {"time", t}, {"status", 1}, {"openMethod", 3},
                                                 {"cardNumber", "ABC123"}, {"reader", "2"}}
                                  << 0 << 1 << 2 << "ABC123" << 4 << "D1-1";
    QTest::newRow("door not closed") << 12663 << QJsonObject{{"channel", 2}, {"time", t}, {"action", 0}} << 4 << 2
                                     << 0 << "" << 0 << "D1-2";
    QTest::newRow("break-in") << 12664 << QJsonObject{{"channel", 3}, {"time", t}} << 5 << 3 << 0 << "" << 0
                              << "D1-3";
    QTest::newRow("repeat enter") << 12665 << QJsonObject{{"channel", 0}, {"time", t}} << 6 << 0 << 0 << "" << 0
                                  << "D1-0";
    QTest::newRow("duress") << 12672 << QJsonObject{{"channel", 1}, {"time", t}, {"cardNumber", "D0D0"}} << 3 << 1
                            << 0 << "D0D0" << 0 << "D1-1";
    QTest::newRow("door opened") << 12677 << QJsonObject{{"channel", 2}, {"time", t}, {"state", 1}} << 1 << 2 << 0
                                 << "" << 0 << "D1-2";
    QTest::newRow("door closed") << 12677 << QJsonObject{{"channel", 2}, {"time", t}, {"state", 2}} << 2 << 2 << 0
                                 << "" << 0 << "D1-2";
    QTest::newRow("remote opening") << 12684 << QJsonObject{{"channel", 3}, {"time", t}} << 9 << 3 << 0 << "" << 5
                                    << "D1-3";
    QTest::newRow("chassis intruded") << 12659 << QJsonObject{{"action", 0}, {"time", t}, {"channel", 1}} << 7
                                      << 100 << 0 << "" << 0 << "";
    QTest::newRow("reader chassis ended")
        << 12659 << QJsonObject{{"action", 1}, {"time", t}, {"channel", 1}, {"reader", "3"}} << 19 << 1 << 3 << ""
        << 0 << "D1-1";
    QTest::newRow("8500") << 8500 << QJsonObject{{"time", t}} << 20 << 0 << 1 << "" << 0 << "D1-0";
    QTest::newRow("local alarm start") << 8565
                                       << QJsonObject{{"input", 1}, {"state", 0}, {"time", t}, {"alarmState", 1}}
                                       << 11 << 6 << 6 << "" << 0 << "ALM2";
    QTest::newRow("12712") << 12712 << QJsonObject() << -1 << 0 << 0 << "" << 0 << "D1-0";
    QTest::newRow("status 0") << 12288 << QJsonObject{{"status", 0}} << -1 << 0 << 0 << "" << 0 << "D1-0";
}

void TestControllerObjects::messageCodes()
{
    QFETCH(int, code);
    QFETCH(QJsonObject, fields);
    QFETCH(int, kind);
    QFETCH(int, door);
    QFETCH(int, reader);
    QFETCH(QString, card);
    QFETCH(int, openType);
    QFETCH(QString, doorName);

    EmulatorProcess emulator(QList<int>{4});
    QVERIFY(emulator.IsReady());
    DeviceOperManager* pManager = ListeningManager(emulator, 4);
    QVERIFY(pManager);
    EventLog events(pManager);
    QVERIFY(emulator.Command(EmulatorCommand("alarm", 0, {{"code", code}, {"fields", fields}})).value("ok").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(events.Count(), 1, 20000);

    const ACCESS_CARDEVENT e = events.Events().first().second;
    QCOMPARE(events.Events().first().first, emulator.Address(0));
    QCOMPARE(e.ALARM_TYPE, kind);
    QCOMPARE(e.CHANNEL_SEQ, door);
    QCOMPARE(e.UNIT_SEQ, reader);
    QCOMPARE(e.CARD_NUMBER, card);
    QCOMPARE(e.OPEN_TYPE, openType);
    QCOMPARE(e.CHANNEL_NAME, doorName);
    QCOMPARE(e.DEVICE_CODE, 1);
    if (fields.contains("time"))
        QCOMPARE(e.SWIPE_TIME.toUTC(), QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
}

// Each mode on door 1, in turn, through the door-control task; the code after
// the door digit tells what happened, the emulator what the door is now.
void TestControllerObjects::doorControlModes()
{
    EmulatorProcess emulator(QList<int>{4});
    QVERIFY(emulator.IsReady());
    DeviceOperManager* pManager = ListeningManager(emulator, 4);
    QVERIFY(pManager);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    const QString ip = emulator.Address(0);

    struct Step
    {
        int nMode;
        QString strCode;
        int nDoorState;   // AccessControl doorState after the step, -1 unchanged
        int nOpenState;   // the emulator's door state, -1 unchanged
    };
    const Step steps[] = {{0, "1", -1, 1}, {1, "2", -1, 2}, {2, "6", 2, -1},
                          {4, "4", 0, -1}, {3, "5", 1, -1}, {4, "3", 0, -1}};
    for (const Step& step : steps) {
        messages.clear();
        pManager->DispatchTaskToDevice(MakeTask(OPER_TASK_CONTROL_DOOR, "1", QString::number(step.nMode)), 1);
        auto done = [&] {
            for (const Message& m : Messages(messages))
                if (m.nTask == OPER_TASK_CONTROL_DOOR)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(done(), 20000);
        QVariantList result;
        for (const QVariantList& args : messages)
            if (args.at(3).value<DEVICE_OPER_TASK_TYPE>() == OPER_TASK_CONTROL_DOOR)
                result = args;
        QCOMPARE(result.at(0).toString(), ip + "1" + step.strCode);
        QCOMPARE(result.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>(), OPER_MSG_SUCCESS);
        if (step.nDoorState >= 0)
            QCOMPARE(DoorConfigInDump(emulator, 0, 1).value("doorState").toInt(), step.nDoorState);
        if (step.nOpenState >= 0)
            QCOMPARE(emulator.Dump(0).value("doorStates").toArray().at(1).toInt(), step.nOpenState);
    }

    // A door the controller lacks: opening is refused, a state change cannot
    // read the door's record.
    messages.clear();
    pManager->DispatchTaskToDevice(MakeTask(OPER_TASK_CONTROL_DOOR, "7", "0"), 1);
    pManager->DispatchTaskToDevice(MakeTask(OPER_TASK_CONTROL_DOOR, "7", "2"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 2, 20000);
    QCOMPARE(messages.at(0).at(0).toString(), ip + "71");
    QCOMPARE(messages.at(0).at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>(), OPER_MSG_FAILED);
    QCOMPARE(messages.at(1).at(0).toString(), ip);
    QCOMPARE(messages.at(1).at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>(), OPER_MSG_NOT_LOGIN);
}

// The door-parameter task writes the access state and repeat-enter setting of
// the device map into each door's own record, and reports each record as
// written, as a login reports what it read; "F" (a newly added controller)
// also clears the remote-check fields.
void TestControllerObjects::doorConfigurationFromTheDeviceMap()
{
    EmulatorProcess emulator(QList<int>{4});
    QVERIFY(emulator.IsReady());
    DeviceOperManager* pManager = DeviceOperManager::Instance();
    DEVICE device = EmulatedDevice(emulator, 0, 1, 4);
    // The door at index 0 is door code 3 (and so on): the record read from a
    // door channel must go back to the same channel.
    for (int i = 0; i < 4; ++i)
        device.doors[i].DOOR_CODE = 3 - i;
    device.doors[2].OPEN_MODE = 2;
    device.doors[3].REPEAT_ENTER = 1;
    pManager->AddDevice(&device);
    QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
    QSignalSpy written(pManager, &DeviceOperManager::OpereDoorCfgMessageSignal);

    auto doorMessages = [&] {
        QList<Message> list;
        for (const Message& m : Messages(messages))
            if (m.nTask == OPER_TASK_SET_DOOR_CFG)
                list << m;
        return list;
    };
    DEVICE_TASK task = MakeTask(OPER_TASK_SET_DOOR_CFG, "0123");
    pManager->DispatchTaskToDevice(task, 1);
    QTRY_COMPARE_WITH_TIMEOUT(doorMessages().size(), 4, 20000);
    for (const Message& m : doorMessages())
        QCOMPARE(m.nType, int(OPER_MSG_SUCCESS));
    // Door digit 2 is the door at index 2, whatever its code.
    QCOMPARE(doorMessages().at(2).strText, QString("D1-2"));
    for (int d = 0; d < 4; ++d) {
        const QJsonObject config = DoorConfigInDump(emulator, 0, d);
        QCOMPARE(config.value("doorState").toInt(), d == 2 ? 2 : 0);
        QCOMPARE(config.value("repeatEnterAlarm").toInt(), d == 3 ? 1 : 0);
        QCOMPARE(config.value("remoteCheckCapable").toInt(), 1);
        QCOMPARE(config.value("remoteCheck").toInt(), 1);
    }
    // After the login's four readings (the task logged in first), the four writes.
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 8, 20000);
    for (int d = 0; d < 4; ++d) {
        QCOMPARE(written.at(4 + d).at(0).toString(), emulator.Address(0) + QString::number(d));
        const auto record = written.at(4 + d).at(1).value<CFG_ACCESS_EVENT_INFO>();
        QCOMPARE(record.door_state, d == 2 ? 2 : 0);
        QCOMPARE(record.repeat_enter_alarm, d == 3 ? 1 : 0);
    }

    // Parameter 1 empty: the task's own door string; "F" clears remote checking.
    messages.clear();
    task = MakeTask(OPER_TASK_SET_DOOR_CFG);
    task.strDoors = "0123F";
    pManager->DispatchTaskToDevice(task, 1);
    QTRY_COMPARE_WITH_TIMEOUT(doorMessages().size(), 4, 20000);
    for (int d = 0; d < 4; ++d) {
        const QJsonObject config = DoorConfigInDump(emulator, 0, d);
        QCOMPARE(config.value("remoteCheckCapable").toInt(), 0);
        QCOMPARE(config.value("remoteCheck").toInt(), 0);
        QCOMPARE(config.value("doorState").toInt(), d == 2 ? 2 : 0);
    }
}

// With the controller away every queued task goes, newest first, and those
// whose senders wait for an answer get one.
void TestControllerObjects::unreachableControllerAnswersNewestFirst()
{
    EmulatorProcess emulator(QList<int>{2});
    QVERIFY(emulator.IsReady());
    QVERIFY(emulator.Command(EmulatorCommand("refuse", 0, {{"on", true}})).value("ok").toBool());

    DeviceOper oper;
    DEVICE device = EmulatedDevice(emulator, 0, 1, 2);
    oper.SetDeviceInfo(&device);
    QSignalSpy messages(&oper, &DeviceOper::OpereMessageSignal);
    QSignalSpy progress(&oper, &DeviceOper::DeviceProcessSignal);
    QSignalSpy order(&oper, &DeviceOper::TaskEndSignal);
    oper.PushTask(MakeTask(OPER_TASK_SET_REPEAT_ENTER, "1", "2"));
    oper.PushTask(MakeTask(OPER_TASK_DOWNLOAD_PERSON_RIGHT, "P"));
    oper.PushTask(MakeTask(OPER_TASK_CONTROL_DOOR, "0", "0"));
    QVERIFY(!oper.ExecuteTasks());

    const QList<Message> got = Messages(messages);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].nType, int(OPER_MSG_FAILED));
    QCOMPARE(got[0].nTask, int(OPER_TASK_LOGIN));
    QCOMPARE(got[1].nType, int(OPER_MSG_NOT_LOGIN));
    QCOMPARE(got[1].nTask, int(OPER_TASK_SET_REPEAT_ENTER));
    QCOMPARE(got[1].strText, QString("LoginDevice error!"));
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.at(0), (QVariantList{emulator.Address(0), 1, 1, QString("LoginDevice error!")}));
    QCOMPARE(order.count(), 3);
    QCOMPARE(order.at(0).at(1).toInt(), int(OPER_TASK_CONTROL_DOOR));
    QCOMPARE(order.at(2).at(1).toInt(), int(OPER_TASK_SET_REPEAT_ENTER));
    QCOMPARE(oper.GetTaskCount(), 0);
}

QTEST_GUILESS_MAIN(TestControllerObjects)
#include "tst_controller_objects.moc"
