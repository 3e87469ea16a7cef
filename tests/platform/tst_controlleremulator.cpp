// The emulator's own surface: its configuration file, the control port and
// the command-line client, and how its controllers treat a peer that sends
// bad frames.

#include "ControllerLib.h"
#include "EmulatorProcess.h"
#include "FrameCodec.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace controllerlib;

// Each test starts an emulator process of its own and reaches it in two ways: through the control
// port, with Command and Dump, and as a client would, by logging in to a controller's address with
// the library. Often one way makes a change and the other confirms it. Controllers and doors are
// counted from 0. The process is stopped when the local EmulatorProcess is destroyed, so no state
// passes from one test to the next.
class TestControllerEmulator : public QObject
{
    Q_OBJECT

private slots:
    void configFile();
    void refusesBadSettings_data();
    void refusesBadSettings();
    void commandLineClient();
    void carriesAThousandControllers();
    void controlPortRefusesBadCommands();
    void putCardReplacesByCardNumber();
    void restartTakesNewAddress_data();
    void restartTakesNewAddress();
    void badFrameDropsOnlyThatConnection_data();
    void badFrameDropsOnlyThatConnection();
};

namespace {

// The file is closed when f goes out of scope, so its content is on disk before the path is handed
// to a child process. The caller's directory must live until the emulator has read it.
QString WriteConfig(const QTemporaryDir& dir, const QJsonObject& config)
{
    const QString path = dir.filePath(QStringLiteral("emulator.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(config).toJson());
    return path;
}

// Gives a handle above 0, which the caller must log out, or 0 when the login is refused. The error
// code is dropped. The port is the one EmulatorProcess passes by default, and configurations
// written here rely on it too.
LoginHandle LoginAs(const QString& ip, const char* user, const char* password, LoginDeviceInfo* info = nullptr)
{
    LoginDeviceInfo local{};
    int error = 0;
    return Login(ip.toLatin1().constData(), 37777, user, password, 0, nullptr, info ? info : &local, &error);
}

}  // namespace

void TestControllerEmulator::configFile()
{
    QTemporaryDir dir;
    // The addresses are picked here because the constructor that takes plain arguments does not
    // pass on a base. The object's own base comes from a further UniqueBase call, so emu.Address()
    // would not name these controllers.
    const QString base = EmulatorProcess::UniqueBase();
    const QString second = QHostAddress(QHostAddress(base).toIPv4Address() + 1).toString();
    const QString path = WriteConfig(dir, QJsonObject{
        {"controllers", QJsonArray{QJsonObject{{"address", base}, {"doors", 1}, {"password", "first-pw"}},
                                   QJsonObject{{"address", second}, {"doors", 2}, {"user", "op"},
                                               {"password", "second-pw"}, {"serialNumber", "SN-2"}}}}});
    EmulatorProcess emu(QStringList{QStringLiteral("--config"), path});
    QVERIFY2(emu.IsReady(), qPrintable(emu.ErrorText()));

    LoginDeviceInfo info{};
    LoginHandle h = LoginAs(base, "admin", "first-pw", &info);
    QVERIFY(h > 0);
    QCOMPARE(int(info.doorCount), 1);
    Logout(h);
    // The password is right but the user is not: this controller was given "op". The first one
    // names no user and accepts "admin".
    QCOMPARE(LoginAs(second, "admin", "second-pw"), 0L);
    h = LoginAs(second, "op", "second-pw", &info);
    QVERIFY(h > 0);
    QCOMPARE(int(info.doorCount), 2);
    QCOMPARE(QByteArray(info.serialNumber), QByteArray("SN-2"));
    Logout(h);
    QCOMPARE(emu.Dump(1).value("user").toString(), QStringLiteral("op"));
    // The dump never shows the account password.
    QVERIFY(!QJsonDocument(emu.Dump(1)).toJson().contains("second-pw"));
}

// Each row pairs a configuration with a piece of the message expected on stderr. The pieces are
// short, so the wording around them may change.
void TestControllerEmulator::refusesBadSettings_data()
{
    QTest::addColumn<QJsonObject>("config");
    QTest::addColumn<QString>("error");
    QTest::newRow("address off loopback")
        << QJsonObject{{"controllers", QJsonArray{QJsonObject{{"address", "10.1.2.3"}}}}} << "loopback";
    QTest::newRow("three doors") << QJsonObject{{"count", 1}, {"doors", 3}, {"baseAddress", "127.0.0.250"}}
                                 << "1, 2 or 4 doors";
    QTest::newRow("no controllers") << QJsonObject{{"count", 0}} << "count";
    QTest::newRow("too many") << QJsonObject{{"count", 4001}} << "count";
    QTest::newRow("running off loopback")
        << QJsonObject{{"count", 200}, {"baseAddress", "127.255.255.100"}} << "loopback";
}

void TestControllerEmulator::refusesBadSettings()
{
    QFETCH(QJsonObject, config);
    QFETCH(QString, error);
    QTemporaryDir dir;
    EmulatorProcess emu(QStringList{QStringLiteral("--config"), WriteConfig(dir, config)});
    QVERIFY(!emu.IsReady());
    // The emulator must end by itself with this code. Start has by now read stderr into its error
    // text, and ErrorText puts that in front of whatever is left, so the reason is still there to
    // compare.
    QCOMPARE(emu.ExitCode(), 2);
    const QString text = emu.ErrorText();
    QVERIFY2(text.contains(error), qPrintable(text));
}

// The same program serves as the client when it is given --send: it passes one command to the
// control port of a running emulator and tells the outcome by its exit code, 0 when accepted and 1
// when refused.
void TestControllerEmulator::commandLineClient()
{
    EmulatorProcess emu(QList<int>{2, 4});
    QVERIFY(emu.IsReady());
    QProcess client;
    client.start(QCoreApplication::applicationDirPath() + QStringLiteral("/controller-emulator"),
                 {QStringLiteral("--control-port"), QString::number(emu.ControlPort()), QStringLiteral("--send"),
                  QStringLiteral("{\"cmd\":\"door\",\"controller\":1,\"door\":3,\"action\":\"open\"}")});
    QVERIFY(client.waitForFinished(20000));
    QCOMPARE(client.exitCode(), 0);
    QVERIFY(client.readAllStandardOutput().contains("\"ok\":true"));
    // Door 3 is the fourth and last door of controller 1. Reading it through a separate dump shows
    // that the command changed the emulator and was not merely answered.
    QCOMPARE(emu.Dump(1).value("doorStates").toArray().at(3).toInt(), 1);

    client.start(QCoreApplication::applicationDirPath() + QStringLiteral("/controller-emulator"),
                 {QStringLiteral("--control-port"), QString::number(emu.ControlPort()), QStringLiteral("--send"),
                  QStringLiteral("{\"cmd\":\"door\",\"controller\":0,\"door\":3,\"action\":\"open\"}")});
    QVERIFY(client.waitForFinished(20000));
    QCOMPARE(client.exitCode(), 1);  // controller 0 has two doors
}

void TestControllerEmulator::carriesAThousandControllers()
{
    EmulatorProcess emu(QList<int>(1000, 1));
    QVERIFY2(emu.IsReady(), qPrintable(emu.ErrorText()));
    // The last one lives past the first address block and takes a login.
    QCOMPARE(emu.Dump(999).value("address").toString(), emu.Address(999));
    const LoginHandle h = LoginAs(emu.Address(999), "admin", emu.Password().constData());
    QVERIFY(h > 0);
    Logout(h);
}

void TestControllerEmulator::controlPortRefusesBadCommands()
{
    EmulatorProcess emu(QList<int>{1});
    QVERIFY(emu.IsReady());
    QCOMPARE(emu.Command(QJsonObject{{"cmd", "fly"}, {"controller", 0}}).value("ok").toBool(), false);
    // One controller is running, so only index 0 exists.
    QCOMPARE(emu.Command(QJsonObject{{"cmd", "swipe"}, {"controller", 7}}).value("error").toString(),
             QStringLiteral("no such controller"));
    QCOMPARE(emu.Command(QJsonObject{{"cmd", "alarm"}, {"controller", 0}, {"code", 1}}).value("ok").toBool(), false);
    QCOMPARE(emu.Command(QJsonObject{{"cmd", "door"}, {"controller", 0}, {"door", 0}, {"action", "spin"}})
                 .value("ok").toBool(), false);

    // A plain socket, because Command always sends well-formed JSON and opens a new connection
    // each time. Neither would allow bad text followed by a good command on the same connection.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, emu.ControlPort());
    QVERIFY(raw.waitForConnected(3000));
    raw.write("this is not json\n");
    QVERIFY(raw.waitForReadyRead(3000));
    QVERIFY(raw.readLine().contains("\"ok\":false"));
    // The same connection still takes good commands.
    raw.write("{\"cmd\":\"list\"}\n");
    QVERIFY(raw.waitForReadyRead(3000));
    QVERIFY(raw.readLine().contains("\"ok\":true"));
}

void TestControllerEmulator::putCardReplacesByCardNumber()
{
    EmulatorProcess emu(QList<int>{4});
    QVERIFY(emu.IsReady());
    // A card without a number has nothing to be stored or found under, so it is refused.
    QVERIFY(!emu.Command(QJsonObject{{"cmd", "putCard"}, {"controller", 0}, {"card", QJsonObject()}}).value("ok").toBool());
    // A card stored under another record number is replaced, not doubled.
    QVERIFY(emu.Command(QJsonObject{{"cmd", "putCard"}, {"controller", 0},
                                    {"card", QJsonObject{{"cardNumber", "00A1"}, {"recordNumber", 7}, {"doors", QJsonArray{0, 1}},
                                                         {"schedules", QJsonArray{255, 255}}}}})
                .value("ok").toBool());
    // Three things differ from the first call: the controller is named by its address instead of
    // its index, the card number is in lower case, and no record number is given. It must still
    // hit the stored card.
    QVERIFY(emu.Command(QJsonObject{{"cmd", "putCard"}, {"controller", emu.Address(0)},
                                    {"card", QJsonObject{{"cardNumber", "00a1"}, {"doors", QJsonArray{2}}, {"schedules", QJsonArray{255}}}}})
                .value("ok").toBool());
    const QJsonArray cards = emu.Dump(0).value("cards").toArray();
    QCOMPARE(cards.size(), 1);
    const QJsonObject card = cards.at(0).toObject();
    // With none given, the record number comes from the card number read as hexadecimal: "00a1" is
    // 161. The 7 of the replaced card is gone.
    QCOMPARE(card.value("recordNumber").toInt(), 0xA1);
    QCOMPARE(card.value("doorCount").toInt(), 1);
    QCOMPARE(card.value("status").toInt(), 0);
    // Door 2 belongs to the new card and door 0 only to the old one. Granting the first and
    // refusing the second shows that the door lists were not merged.
    QCOMPARE(emu.Command(QJsonObject{{"cmd", "swipe"}, {"controller", 0}, {"card", "00a1"}, {"door", 2}})
                 .value("result").toObject().value("granted").toBool(), true);
    QCOMPARE(emu.Command(QJsonObject{{"cmd", "swipe"}, {"controller", 0}, {"card", "00a1"}, {"door", 0}})
                 .value("result").toObject().value("granted").toBool(), false);
}

void TestControllerEmulator::restartTakesNewAddress_data()
{
    QTest::addColumn<bool>("loopback");
    QTest::newRow("loopback address") << true;
    QTest::newRow("address off loopback") << false;
}

void TestControllerEmulator::restartTakesNewAddress()
{
    QFETCH(bool, loopback);
    EmulatorProcess emu(QList<int>{2});
    QVERIFY(emu.IsReady());
    // Only indexes 0 and 1 are running, so index 5 is an unused address in the same range. The
    // other address is one the emulator must not move to.
    const QString moved = loopback ? emu.Address(5) : QStringLiteral("10.9.8.7");
    LoginHandle h = LoginAs(emu.Address(0), "admin", emu.Password().constData());
    QVERIFY(h > 0);
    int error = 0;
    const QByteArray text = "{\"ipAddress\":\"" + moved.toLatin1() + "\"}";
    // The length includes the terminating zero, hence the + 1. The setting is accepted in both
    // cases: whether the address is usable shows only after the restart.
    QVERIFY(SetConfig(h, "Network", -1, text.constData(), int(text.size()) + 1, &error, nullptr, 1000));
    QVERIFY(ControlDevice(h, CONTROL_REBOOT, nullptr, 3000));
    Logout(h);

    // Off loopback the controller has to come back where it was, so the old address is the one to
    // try.
    const QString expected = loopback ? moved : emu.Address(0);
    // Tried until one login takes: each try is a login of its own, so the
    // check must not be evaluated again once it has held.
    QVERIFY(QTest::qWaitFor([&] { return (h = LoginAs(expected, "admin", emu.Password().constData())) > 0; }, 20000));
    Logout(h);
    // After a real move the old address must no longer take a login, while the control port still
    // knows the controller by the same index.
    if (loopback) {
        QCOMPARE(LoginAs(emu.Address(0), "admin", emu.Password().constData()), 0L);
        QCOMPARE(emu.Dump(0).value("address").toString(), moved);
    }
}

// A frame is a four-byte length, highest byte first, followed by that many bytes of JSON. The
// first row announces 2147483647 bytes and sends none. The others have a correct length, 3 and 2,
// so only their content is wrong: broken JSON, and an array where an object is needed. The sizes
// are given explicitly because the zero bytes would otherwise end the strings early.
void TestControllerEmulator::badFrameDropsOnlyThatConnection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("oversized") << QByteArray("\x7f\xff\xff\xff", 4);
    QTest::newRow("malformed") << QByteArray("\x00\x00\x00\x03{x}", 7);
    QTest::newRow("not an object") << QByteArray("\x00\x00\x00\x02[]", 6);
}

void TestControllerEmulator::badFrameDropsOnlyThatConnection()
{
    QFETCH(QByteArray, bytes);
    EmulatorProcess emu(QList<int>{2});
    QVERIFY(emu.IsReady());
    const LoginHandle h = LoginAs(emu.Address(0), "admin", emu.Password().constData());
    QVERIFY(h > 0);

    QTcpSocket raw;
    raw.connectToHost(QHostAddress(emu.Address(0)), 37777);
    QVERIFY(raw.waitForConnected(3000));
    raw.write(bytes);
    // waitForDisconnected returns false when the socket is already closed, so a controller that
    // drops the connection very quickly is accepted through the state check.
    QVERIFY(raw.waitForDisconnected(3000) || raw.state() == QAbstractSocket::UnconnectedState);

    DeviceTime t{};
    // The login made before the bad bytes goes to the same controller. An answer on it shows that
    // neither the controller nor its other connection was taken down.
    QVERIFY(GetDeviceTime(h, &t, 1000));
    Logout(h);
}

// No window is needed, but an application object is: EmulatorProcess asks it for the program's
// directory and process id.
QTEST_GUILESS_MAIN(TestControllerEmulator)
#include "tst_controlleremulator.moc"
