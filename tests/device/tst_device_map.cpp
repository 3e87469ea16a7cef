// A controller object's device map, built from a controller record, and the
// refusal of an address or account the library's buffers cannot hold.

#include "DeviceMapKeys.h"
#include "DeviceTestSupport.h"
#include "TempAppDir.h"

#include <QSignalSpy>
#include <QtTest>

class TestDeviceMap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void newObjectHoldsTheSixKeys();
    void rewriteByDoorIndexAndCode();
    void disabledReaderTakesNoNumber();
    void removedDoorKeepsItsKeys();
    void tooLongAccountIsRefused_data();
    void tooLongAccountIsRefused();

private:
    TempAppDir m_appDir;
};

void TestDeviceMap::initTestCase()
{
    RegisterDeviceMetaTypes();
}

void TestDeviceMap::newObjectHoldsTheSixKeys()
{
    DeviceOper oper;
    const QMap<QString, QString> map = oper.GetDeviceMap();
    QCOMPARE(map.keys(), (QStringList{"deviceID", "deviceName", "door1ID", "door2ID", "door3ID", "door4ID"}));
    for (const QString& value : map)
        QVERIFY(value.isEmpty());
}

// Doors of codes 2, 0 and 1 at door indexes 1, 2 and 0: door keys go by index,
// readers and attendance flags by code, role keys by code.
void TestDeviceMap::rewriteByDoorIndexAndCode()
{
    DEVICE device = MakeDevice(7, "127.0.0.9", 0);
    for (const auto& [code, index] : {std::pair{2, 1}, std::pair{0, 2}, std::pair{1, 0}}) {
        DEVICE_DOOR door;
        door.DOOR_CODE = code;
        door.DOOR_INDEX = index;
        door.DOOR_NAME = QString("door%1").arg(code);
        door.IN_READER_NAME = QString("in%1").arg(code);
        door.OUT_READER_NAME = QString("out%1").arg(code);
        door.READERS_ATTENDANCE = QString("%1%1").arg(code);
        door.ROLE_IDS = QString("r%1").arg(code);
        door.IN_READER_TYPE = short(-1);
        device.doors.push_back(door);
    }
    DeviceOper oper;
    QVERIFY(oper.SetDeviceInfo(&device));
    const QMap<QString, QString> map = oper.GetDeviceMap();
    QCOMPARE(map.value("deviceID"), QString("7"));
    QCOMPARE(map.value("door1ID"), QString("1"));
    QCOMPARE(map.value("door2ID"), QString("2"));
    QCOMPARE(map.value("door3ID"), QString("0"));
    QCOMPARE(map.value("door2NAME"), QString("door2"));
    QCOMPARE(map.value("door1INTYPE"), QString("65535"));
    QCOMPARE(map.value("door1HOLDINTERVAL"), QString("200"));
    QCOMPARE(map.value("DOORISATTATTDANCE"), QString("001122"));
    for (int n = 1; n <= 6; ++n)
        QCOMPARE(map.value(QString("READE_NAME%1").arg(n)),
                 QString("%1%2").arg(n % 2 ? "in" : "out").arg((n - 1) / 2));
    QCOMPARE(map.value("doorNAMEROLECODES2"), QString("r2,"));
    QCOMPARE(device.doors[0].DOOR_CODE, 0);
    QCOMPARE(device.doors[2].DOOR_CODE, 2);
    QCOMPARE(oper.GetDeviceID(), 7);
}

void TestDeviceMap::disabledReaderTakesNoNumber()
{
    DEVICE device = MakeDevice(3, "127.0.0.9", 2);
    device.doors[0].IN_READER_ENABLE = 0;
    device.doors[1].DOOR_INDEX = -1;
    DeviceOper oper;
    oper.SetDeviceInfo(&device);
    const QMap<QString, QString> map = oper.GetDeviceMap();
    QCOMPARE(map.value("READE_NAME1"), QString("Out0"));
    QCOMPARE(map.value("READE_NAME2"), QString("In1"));
    QCOMPARE(map.value("READE_NAME3"), QString("Out1"));
    QVERIFY(!map.contains("READE_NAME4"));
    // The door no longer on the controller adds readers and roles, no door keys.
    QCOMPARE(map.value("door2ID"), QString());
    QVERIFY(!map.contains("door2NAME"));
    QVERIFY(map.contains("doorNAMEROLECODES1"));
}

void TestDeviceMap::removedDoorKeepsItsKeys()
{
    DEVICE device = MakeDevice(3, "127.0.0.9", 2);
    DeviceOper oper;
    oper.SetDeviceInfo(&device);
    device.doors.pop_back();
    device.doors[0].DOOR_NAME = "renamed";
    oper.UpdateDeviceMap(&device);
    QCOMPARE(oper.GetDeviceMapValue("door1NAME"), QString("renamed"));
    QCOMPARE(oper.GetDeviceMapValue("door2NAME"), QString("D3-1"));
}

// An address, user or password that does not fit is refused and named, never
// cut: a cut password would be tried against the controller, a cut address
// could be another controller.
void TestDeviceMap::tooLongAccountIsRefused_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("all at their limits") << "127.100.100.100" << QString(21, 'u') << QString(43, 'p') << true;
    QTest::newRow("address of 20") << "127.0.0.1.1.1.1.1.12" << "admin" << "pw" << false;
    QTest::newRow("user of 22") << "127.0.0.9" << QString(22, 'u') << "pw" << false;
    QTest::newRow("password of 44") << "127.0.0.9" << "admin" << QString(44, 'p') << false;
    QTest::newRow("password not Latin-1") << "127.0.0.9" << "admin" << QString::fromUtf8("\xe5\xaf\x86\xe7\xa0\x81") << false;
}

void TestDeviceMap::tooLongAccountIsRefused()
{
    QFETCH(QString, ip);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    DEVICE device = MakeDevice(3, ip, 1, password, 1);
    device.DEVICE_LOGIN_USER = user;
    DeviceOper oper;
    QCOMPARE(oper.SetDeviceInfo(&device), accepted);
    QCOMPARE(oper.GetDeviceIP(), ip);
    if (accepted)
        return;
    QSignalSpy messages(&oper, &DeviceOper::OpereMessageSignal);
    QCOMPARE(oper.LoginDevice(true), 0L);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>(), OPER_MSG_FAILED);
    QVERIFY(messages.at(0).at(2).toString().startsWith("LoginDevice error! "));
    QVERIFY(messages.at(0).at(2).toString().contains("characters"));
    QCOMPARE(messages.at(0).at(3).value<DEVICE_OPER_TASK_TYPE>(), OPER_TASK_LOGIN);
}

QTEST_GUILESS_MAIN(TestDeviceMap)
#include "tst_device_map.moc"
