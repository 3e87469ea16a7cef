// controller-emulator: plays any number of door controllers, each on its own
// loopback address at the controller port. See docs/controller-protocol.md.
//
//   controller-emulator [--config FILE] [--count N] [--doors N[,N...]]
//                       [--base-address 127.0.0.2] [--port 37777] [--user U]
//                       [--password P] [--control-port P] [--search-port P]
//   controller-emulator --control-port P --send '{"cmd":"dump","controller":0}'
//
// When it listens it prints one line "ready {"controlPort":N}" on stdout.

#include "Emulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <cstdio>

namespace {

// Lowest in the order of sources for the search port: ORVO_CONTROLLER_SEARCH_PORT replaces it, the
// config file replaces that, and --search-port wins over all of them.
constexpr int kDefaultSearchPort = 37810;
// The factory account of an emulated controller when neither the file nor the
// command line gives one; the client's own default for a new controller.
constexpr const char* kFactoryPassword = "580247";

// Returns 2 so that callers can write "return Fail(...)" and have it become the exit code. Client
// mode keeps 1 for a command that was answered but not with "ok": true.
int Fail(const QString& text)
{
    std::fprintf(stderr, "controller-emulator: %s\n", qPrintable(text));
    return 2;
}

// Client mode: hands one command to a running emulator and prints its answer.
int SendCommand(quint16 port, const QByteArray& command)
{
    // The blocking waitFor calls do the socket work here, because client mode returns before
    // app.exec() ever runs an event loop.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return Fail(QStringLiteral("no emulator on control port %1").arg(port));
    // Parsing and rewriting as compact JSON takes out line breaks between tokens, so the whole
    // command is one line and the newline marks its end.
    socket.write(QJsonDocument::fromJson(command).toJson(QJsonDocument::Compact) + '\n');
    // An answer may arrive in pieces, so reading waits for a full line. The 10 seconds start again
    // with each piece: they limit silence, not the total time.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(10000))
            return Fail(QStringLiteral("no answer"));
    }
    const QByteArray answer = socket.readLine();
    std::fputs(answer.constData(), stdout);
    // A missing "ok", or one that is not a boolean, reads as false and gives exit code 1.
    return QJsonDocument::fromJson(answer).object().value(QStringLiteral("ok")).toBool() ? 0 : 1;
}

constexpr int kMaxControllers = 4000;

QString AddressAfter(const QString& base, int offset)
{
    return QHostAddress(QHostAddress(base).toIPv4Address() + quint32(offset)).toString();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Emulates door controllers on loopback addresses."));
    parser.addHelpOption();
    const QCommandLineOption configOption(QStringLiteral("config"), QStringLiteral("JSON file of controllers."), QStringLiteral("file"));
    const QCommandLineOption countOption(QStringLiteral("count"), QStringLiteral("Number of controllers."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption doorsOption(QStringLiteral("doors"), QStringLiteral("Door count, or one per controller separated by commas."), QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption baseOption(QStringLiteral("base-address"), QStringLiteral("Address of the first controller."), QStringLiteral("ip"), QStringLiteral("127.0.0.2"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Controller port."), QStringLiteral("port"), QStringLiteral("37777"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Account user."), QStringLiteral("user"), QStringLiteral("admin"));
    const QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("Account password."), QStringLiteral("password"));
    const QCommandLineOption controlOption(QStringLiteral("control-port"), QStringLiteral("Control port on 127.0.0.1 (0 = any free port)."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption searchOption(QStringLiteral("search-port"), QStringLiteral("UDP search port."), QStringLiteral("port"));
    const QCommandLineOption sendOption(QStringLiteral("send"), QStringLiteral("Send one control command to a running emulator."), QStringLiteral("json"));
    parser.addOptions({configOption, countOption, doorsOption, baseOption, portOption, userOption, passwordOption,
                       controlOption, searchOption, sendOption});
    parser.process(app);

    // Client mode takes the port from the command line alone, since the config file is not read
    // yet. The server reads the setting again further down, with the file included.
    const quint16 controlPort = quint16(parser.value(controlOption).toUInt());
    if (parser.isSet(sendOption))
        return SendCommand(controlPort, parser.value(sendOption).toUtf8());

    // Stays empty without --config, so each lookup below falls through to the option or its
    // default.
    QJsonObject file;
    if (parser.isSet(configOption)) {
        QFile f(parser.value(configOption));
        if (!f.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("cannot read %1").arg(f.fileName()));
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        if (!doc.isObject())
            return Fail(QStringLiteral("%1 is not a JSON object").arg(f.fileName()));
        file = doc.object();
    }
    // The command line wins over the file, and the file over the option's built-in default. With
    // "count": 10 in the file, --count 3 gives 3, no --count gives 10, and without the file entry
    // it is 1.
    auto setting = [&](const QCommandLineOption& option, const char* key) {
        if (parser.isSet(option) || !file.contains(QLatin1String(key)))
            return parser.value(option);
        const QJsonValue v = file.value(QLatin1String(key));
        // Numbers become text so that callers parse one form: 37777 and "37777" in the file mean
        // the same.
        return v.isDouble() ? QString::number(v.toInt()) : v.toString();
    };

    int searchPort = kDefaultSearchPort;
    if (const QByteArray env = qgetenv("ORVO_CONTROLLER_SEARCH_PORT"); !env.isEmpty())
        searchPort = env.toInt();
    // The search option has no default, so calling setting() without this check would turn empty
    // text into 0 and lose the value chosen above.
    if (parser.isSet(searchOption) || file.contains(QStringLiteral("searchPort")))
        searchPort = setting(searchOption, "searchPort").toInt();

    const int count = setting(countOption, "count").toInt();
    const QString base = setting(baseOption, "baseAddress");
    const int port = setting(portOption, "port").toInt();
    QString password = setting(passwordOption, "password");
    if (password.isEmpty())
        password = QString::fromLatin1(kFactoryPassword);
    QStringList doorCounts;
    // An array needs its own branch because setting() would turn it into empty text.
    if (file.value(QStringLiteral("doors")).isArray() && !parser.isSet(doorsOption)) {
        for (const QJsonValue& v : file.value(QStringLiteral("doors")).toArray())
            doorCounts.append(QString::number(v.toInt()));
    } else {
        doorCounts = setting(doorsOption, "doors").split(QLatin1Char(','));
    }

    QVector<ControllerSettings> controllers;
    const QJsonArray listed = file.value(QStringLiteral("controllers")).toArray();
    // A non-empty "controllers" list decides the total by its length; count is then ignored.
    const int total = listed.isEmpty() ? count : int(listed.size());
    // Consecutive loopback addresses: 1,000 controllers from 127.0.0.2 run
    // through 127.0.3.233; every one of them must stay on loopback (below).
    if (total < 1 || total > kMaxControllers)
        return Fail(QStringLiteral("the controller count must be 1 to %1").arg(kMaxControllers));
    if (QHostAddress(base).isNull() || !QHostAddress(base).isLoopback())
        return Fail(QStringLiteral("controllers live on loopback addresses only"));
    for (int i = 0; i < total; ++i) {
        const QJsonObject entry = listed.isEmpty() ? QJsonObject() : listed.at(i).toObject();
        ControllerSettings s;
        s.address = entry.value(QStringLiteral("address")).toString(AddressAfter(base, i));
        s.port = entry.value(QStringLiteral("port")).toInt(port);
        // Controllers beyond the end of the door list reuse its last value: "1,2,4" with five
        // controllers gives 1, 2, 4, 4, 4. An empty array yields 0, which the door check below
        // rejects unless the entry has its own "doors".
        s.doorCount = entry.value(QStringLiteral("doors")).toInt(doorCounts.value(std::min(i, int(doorCounts.size()) - 1)).toInt());
        s.user = entry.value(QStringLiteral("user")).toString(setting(userOption, "user"));
        s.password = entry.value(QStringLiteral("password")).toString(password);
        const quint32 ip = QHostAddress(s.address).toIPv4Address();
        s.serialNumber = entry.value(QStringLiteral("serialNumber")).toString(QStringLiteral("EMU%1").arg(ip, 8, 16, QLatin1Char('0')).toUpper());
        s.mac = entry.value(QStringLiteral("mac")).toString(
            QStringLiteral("02:00:%1:%2:%3:%4").arg((ip >> 24) & 0xff, 2, 16, QLatin1Char('0')).arg((ip >> 16) & 0xff, 2, 16, QLatin1Char('0'))
                .arg((ip >> 8) & 0xff, 2, 16, QLatin1Char('0')).arg(ip & 0xff, 2, 16, QLatin1Char('0')));
        // Checked per controller, because an entry can name its own address and counting up from
        // the base can leave the loopback range.
        if (!QHostAddress(s.address).isLoopback())
            return Fail(QStringLiteral("%1 is not a loopback address").arg(s.address));
        if (s.doorCount != 1 && s.doorCount != 2 && s.doorCount != 4)
            return Fail(QStringLiteral("a controller has 1, 2 or 4 doors"));
        controllers.append(s);
    }

    Emulator emulator;
    QString error;
    const quint16 wantedControl = quint16(setting(controlOption, "controlPort").toUInt());
    if (!emulator.Start(controllers, wantedControl, quint16(searchPort), &error))
        return Fail(error);
    // Printed only after Start succeeds, with the port asked back from the emulator, since a
    // wanted port of 0 means any free one. The flush matters when stdout is a pipe: the line would
    // otherwise sit in the buffer while a waiting parent process sees nothing.
    std::printf("ready {\"controlPort\":%u}\n", unsigned(emulator.ControlPort()));
    std::fflush(stdout);
    return app.exec();
}
