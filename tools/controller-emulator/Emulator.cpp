/*
 * Runs a set of emulated controllers over real sockets: for every controller a TCP server for the
 * protocol and a UDP socket for search, plus one shared broadcast socket and a local control port
 * that takes JSON commands. Bytes arriving on a connection are decoded into frames, handed to that
 * connection's controller, and the answer goes out at once, after a delay, or when a command
 * releases it. Pushes take a shorter path, from the controller's signal straight to its listening
 * connections. Control commands act on the same per-controller state, so a test can hold answers,
 * refuse connections or flood events while clients are connected. All of it runs from event loop
 * callbacks, driven by socket signals and timers.
 */
#include "Emulator.h"

#include "ControllerLib.h"
#include "ControllerRecords.h"
#include "FrameCodec.h"
#include "ProtocolCrypto.h"
#include "RecordLayout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMap>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <memory>
#include <utility>

using namespace controllerlib;

// One client connection. It is created when the server hands over the socket and deleted in the
// socket's disconnected handler, so a pointer to it is stale after any call that aborts the
// socket.
struct Emulator::Link
{
    QPointer<QTcpSocket> socket;
    FrameDecoder decoder;
    ConnectionState state;
    Unit* unit = nullptr;
};

// One controller with its sockets, its connections and the answers it is keeping back. The
// QObjects are children of the Emulator; the links and the unit itself are freed by the Emulator's
// destructor.
struct Emulator::Unit
{
    EmulatedController* controller = nullptr;
    QTcpServer* server = nullptr;
    QUdpSocket* search = nullptr;
    QList<Link*> links;
    // Set by the "refuse" command. While it is set the TCP server stays closed, and a restart does
    // not move the controller to a new address either.
    bool refusing = false;
    int delayMs = 0;
    // Answers waiting out that delay, by the number their timer sends.
    struct Held
    {
        // The client may hang up while its answer waits; the pointer then turns null and SendFrame
        // drops the answer.
        QPointer<QTcpSocket> target;
        QJsonObject reply;
        bool restart = false;  // the answer to a reboot
    };
    // Keys only grow, so walking the map yields the answers in the order they were produced, and a
    // timer whose number is gone knows its answer has been sent.
    QMap<quint64, Held> held;
    quint64 nextHeld = 0;
    // The requests "hold" keeps the answers of: an op, and the configuration
    // name and channel it must carry when given; count answers still to keep.
    struct Hold
    {
        QString op;
        QString name;
        // A negative channel matches requests of any channel, just as an empty name matches any
        // name.
        int channel = -1;
        int count = 1;
    };
    QList<Hold> holds;
    // The connections with an answer kept by a hold: later answers on them
    // wait behind it until "release", so that answers keep their order.
    QList<QPointer<QTcpSocket>> holding;
    // The challenge last handed out over UDP. It belongs to the controller, not to a client,
    // because datagrams have no connection to keep it in; a newer challenge replaces it.
    QByteArray searchChallenge;
};

// A flood in progress: every chosen controller pushes count events, rate per
// second each (0: as fast as the connections take them).
struct Emulator::Flood
{
    QList<Unit*> units;
    QString kind;
    int count = 0;
    int rate = 0;
    // Every alarmEvery-th event of the whole flood is an alarm, the others
    // swipes (0: the kind decides).
    int alarmEvery = 0;
    // Counts events across all controllers, and only when alarmEvery is used. With two controllers
    // and alarmEvery 3, the events go A, B, A, B, A, B and the third (A) and the sixth (B) are
    // alarms.
    qint64 total = 0;
    int sent = 0;  // per controller
    QElapsedTimer clock;
    QTimer timer;
};

namespace {

// Events per controller and timer tick of a flood without a rate.
constexpr int kFloodChunk = 50;
// Also the step at which a flood with a rate catches up, so at high rates several events go out in
// one tick.
constexpr int kFloodTickMs = 5;

QJsonObject Answer(bool ok, const QString& error = QString())
{
    QJsonObject o{{QStringLiteral("ok"), ok}};
    if (!error.isEmpty())
        o.insert(QStringLiteral("error"), error);
    return o;
}

// A null or no longer connected socket drops the frame silently, so callers can pass on the target
// of an answer that waited without checking it.
void SendFrame(QTcpSocket* socket, const QJsonObject& frame)
{
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->write(EncodeFrame(frame));
}

}  // namespace

Emulator::Emulator(QObject* parent) : QObject(parent) {}

// Controllers, servers and sockets are children of this object and are destroyed by QObject after
// this body; only the plain structs need deleting here.
Emulator::~Emulator()
{
    for (Unit* unit : m_units) {
        qDeleteAll(unit->links);
        delete unit;
    }
}

// When Start was given port 0 the system picks a free one, and this reports the port actually in
// use. It is 0 until the control server exists.
quint16 Emulator::ControlPort() const
{
    return m_control ? m_control->serverPort() : 0;
}

// Brings up all controllers first, then the broadcast socket, and the control port last, so a
// control client that can connect finds every controller listening. The first failure ends it with
// false and a text in error, which must not be null.
bool Emulator::Start(const QVector<ControllerSettings>& controllers, quint16 controlPort, quint16 searchPort,
                     QString* error)
{
    m_searchPort = searchPort;
    for (const ControllerSettings& settings : controllers) {
        auto* unit = new Unit;
        // Appended before anything can fail, so that the destructor frees this unit even when
        // Start gives up on it.
        m_units.append(unit);
        unit->controller = new EmulatedController(settings, this);
        unit->server = new QTcpServer(this);
        connect(unit->server, &QTcpServer::newConnection, this, [this, unit] { OnConnection(unit); });
        // Pushes bypass the delay and the holds: they go out at once, even ahead of answers still
        // waiting on the same connection. A connection gets them only once it is both logged in
        // and listening.
        connect(unit->controller, &EmulatedController::Message, this, [unit](const QJsonObject& frame) {
            for (Link* link : unit->links) {
                if (link->state.loggedIn && link->state.listening)
                    SendFrame(link->socket, frame);
            }
        });
        if (!Listen(unit)) {
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(settings.address)
                         .arg(settings.port)
                         .arg(unit->server->errorString());
            return false;
        }
        if (!BindSearch(unit)) {
            *error = QStringLiteral("cannot bind the search port on %1").arg(settings.address);
            return false;
        }
    }
    // Broadcast probes arrive on the loopback broadcast address, shared with
    // every other emulator on this machine.
    m_broadcast = new QUdpSocket(this);
    if (!m_broadcast->bind(QHostAddress(QStringLiteral("127.255.255.255")), searchPort,
                           QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = QStringLiteral("cannot bind the loopback broadcast search port");
        return false;
    }
    connect(m_broadcast, &QUdpSocket::readyRead, this, [this] { OnSearchDatagram(m_broadcast); });

    m_control = new QTcpServer(this);
    connect(m_control, &QTcpServer::newConnection, this, &Emulator::OnControlConnection);
    if (!m_control->listen(QHostAddress::LocalHost, controlPort)) {
        *error = QStringLiteral("cannot listen on the control port: %1").arg(m_control->errorString());
        return false;
    }
    return true;
}

// Replaces the controller's search socket with one bound to its current address. All controllers
// use the same search port and differ by address alone. The handler reads unit->search when it
// runs, so it follows the replacement.
bool Emulator::BindSearch(Unit* unit)
{
    delete unit->search;
    unit->search = new QUdpSocket(this);
    connect(unit->search, &QUdpSocket::readyRead, this, [this, unit] { OnSearchDatagram(unit->search); });
    return unit->search->bind(QHostAddress(unit->controller->Settings().address), m_searchPort,
                              QUdpSocket::ShareAddress);
}

// Cuts all connections of the controller and, if its network settings name another usable address,
// moves both its TCP and its search socket there. The port stays the same. If either socket cannot
// be opened on the new address, both go back to the old one.
void Emulator::Restart(Unit* unit)
{
    Drop(unit);
    // A controller comes back on the address its network settings name, as
    // long as that is a loopback address this machine can give it.
    const QString wanted = unit->controller->Config(QStringLiteral("Network"), -1).value(QStringLiteral("ipAddress")).toString();
    const QString current = unit->controller->Settings().address;
    const QHostAddress address(wanted);
    // An empty or malformed ipAddress gives a null QHostAddress, so the controller simply stays
    // where it is and its server keeps listening.
    if (wanted == current || address.isNull() || !address.isLoopback() || unit->refusing)
        return;
    unit->server->close();
    // Listen and BindSearch read the address from the settings, so it must be set before they are
    // called, and set back before the fallback below.
    unit->controller->SetAddress(wanted);
    if (Listen(unit) && BindSearch(unit)) {
        std::printf("controller %s moved to %s\n", qPrintable(current), qPrintable(wanted));
        std::fflush(stdout);
        return;
    }
    // Listening may have worked and only the search socket failed; the server must be closed
    // before it can listen on the old address again.
    unit->server->close();
    unit->controller->SetAddress(current);
    Listen(unit);
    BindSearch(unit);
}

bool Emulator::Listen(Unit* unit)
{
    const ControllerSettings& s = unit->controller->Settings();
    return unit->server->listen(QHostAddress(s.address), quint16(s.port));
}

// One signal may stand for several waiting connections, hence the loop.
void Emulator::OnConnection(Unit* unit)
{
    while (QTcpSocket* socket = unit->server->nextPendingConnection()) {
        auto* link = new Link;
        link->socket = socket;
        link->unit = unit;
        unit->links.append(link);
        connect(socket, &QTcpSocket::readyRead, this, [this, link] { OnFrames(link); });
        // Runs synchronously from within abort(), so a caller that aborts a socket must not touch
        // its link afterwards. The socket itself is only deleted later, since it is still emitting
        // this signal.
        connect(socket, &QTcpSocket::disconnected, this, [unit, link, socket] {
            unit->links.removeOne(link);
            delete link;
            socket->deleteLater();
        });
    }
}

// Decodes whatever has arrived and answers each complete frame; a partial frame stays in the
// decoder until more bytes come. Every request is handled as soon as it is read, so holding or
// delaying affects only the moment the answer leaves: the controller's state has already changed
// by then.
void Emulator::OnFrames(Link* link)
{
    QTcpSocket* socket = link->socket;
    if (!socket)
        return;
    link->decoder.Append(socket->readAll());
    QJsonObject frame;
    QString error;
    FrameDecoder::Result result;
    while ((result = link->decoder.Next(&frame, &error)) == FrameDecoder::Result::Frame) {
        Unit* unit = link->unit;
        QJsonObject reply = unit->controller->Handle(frame, &link->state);
        // The answer carries the id of its request, so a client can match the two even when the
        // answer comes late.
        reply.insert(QStringLiteral("id"), frame.value(QStringLiteral("id")));
        // The restart flag lives in the controller and not in the connection, so it is taken right
        // after Handle, before another request could be answered. It then travels with the answer,
        // because the restart has to wait for that answer to go out.
        const bool restart = unit->controller->TakeRestart();
        // TakeHold comes first so that a matching hold is counted down even on a connection that
        // is already waiting behind an earlier hold.
        if (TakeHold(unit, frame) || unit->holding.contains(socket)) {
            if (!unit->holding.contains(socket))
                unit->holding.append(socket);
            unit->held.insert(unit->nextHeld++, {socket, reply, restart});
        } else if (unit->delayMs > 0) {
            // The timer carries only this number and not the answer, so that "release" can send
            // the answer earlier and leave the timer with nothing to do.
            const quint64 number = unit->nextHeld++;
            unit->held.insert(number, {socket, reply, restart});
            QTimer::singleShot(unit->delayMs, this, [this, unit, number] {
                // Sent already when a release came first.
                if (unit->held.contains(number)) {
                    const Unit::Held held = unit->held.take(number);
                    SendAnswer(unit, held.target, held.reply, held.restart);
                }
            });
        } else {
            SendAnswer(unit, socket, reply, restart);
            // This link went with the restart: nothing after the reboot is read.
            if (restart)
                return;
        }
    }
    if (result == FrameDecoder::Result::Error) {
        // A peer out of step cannot be answered any more.
        socket->abort();
    }
}

// Tells whether a hold matches the request, and uses up one of its count. The first match in the
// list wins, so a request spends at most one hold. A hold with count 2 keeps two answers: the
// first match leaves it at 1, the second brings it to 0 and removes it.
bool Emulator::TakeHold(Unit* unit, const QJsonObject& request)
{
    const QString op = request.value(QStringLiteral("op")).toString();
    for (qsizetype i = 0; i < unit->holds.size(); ++i) {
        Unit::Hold& hold = unit->holds[i];
        if (hold.op != op
            || (!hold.name.isEmpty() && request.value(QStringLiteral("name")).toString() != hold.name)
            || (hold.channel >= 0 && request.value(QStringLiteral("channel")).toInt(-1) != hold.channel))
            continue;
        if (--hold.count <= 0)
            unit->holds.removeAt(i);
        return true;
    }
    return false;
}

// A controller restarts as soon as it has answered the reboot, not some time
// later: a client that got the answer and calls again (a login to see whether
// the controller is back, the next change) always meets the restarted
// controller, and a restart never cuts into a later call of its own accord.
void Emulator::SendAnswer(Unit* unit, QTcpSocket* socket, const QJsonObject& reply, bool restart)
{
    SendFrame(socket, reply);
    if (!restart)
        return;
    // Out to the client before the connection closes.
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->flush();
    Restart(unit);
}

// Works on a copy of the list, because each abort() runs the disconnected handler, which removes
// the link from unit->links and deletes it.
void Emulator::Drop(Unit* unit)
{
    const QList<Link*> links = unit->links;
    for (Link* link : links) {
        if (link->socket)
            link->socket->abort();
    }
}

// Answers search probes and the two-step network change: "challenge" hands out random bytes,
// "setNetwork" must prove the password over them. A broadcast probe is offered to every
// controller, a unicast one only to the controller addressed. Anything that does not decode, or
// has an unknown op, gets no answer.
void Emulator::OnSearchDatagram(QUdpSocket* socket)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram(65536);
        // A new decoder for each datagram: a frame has to fit in one datagram, and a broken one
        // leaves nothing behind to disturb the next.
        FrameDecoder decoder;
        decoder.Append(datagram.data());
        QJsonObject request;
        if (decoder.Next(&request, nullptr) != FrameDecoder::Result::Frame)
            continue;
        const QString op = request.value(QStringLiteral("op")).toString();
        const bool broadcast = socket == m_broadcast;
        for (Unit* unit : m_units) {
            // A unicast probe is for the controller whose socket received it.
            if (!broadcast && unit->search != socket)
                continue;
            const ControllerSettings& s = unit->controller->Settings();
            QJsonObject answer;
            if (op == QLatin1String("search")) {
                const int doors = s.doorCount;
                // Any door count other than 4 or 2 is reported as the one-door model.
                const char* model = doors == 4 ? kModelFourDoor : doors == 2 ? kModelTwoDoor : kModelOneDoor[0];
                const QJsonObject network = unit->controller->Config(QStringLiteral("Network"), -1);
                // The answer names the login user but never the password.
                answer = QJsonObject{{QStringLiteral("push"), QStringLiteral("found")},
                                     {QStringLiteral("device"),
                                      QJsonObject{{QStringLiteral("ip"), s.address},
                                                  {QStringLiteral("port"), s.port},
                                                  {QStringLiteral("subnetMask"), network.value(QStringLiteral("subnetMask"))},
                                                  {QStringLiteral("gateway"), network.value(QStringLiteral("gateway"))},
                                                  {QStringLiteral("mac"), s.mac},
                                                  {QStringLiteral("deviceType"), QString::fromLatin1(kDeviceTypeNames[0])},
                                                  {QStringLiteral("softwareVersion"), unit->controller->SoftwareVersion()},
                                                  {QStringLiteral("model"), QString::fromLatin1(model)},
                                                  {QStringLiteral("loginUser"), s.user}}}};
            } else if (request.value(QStringLiteral("mac")).toString() != s.mac) {
                // Past "search" a request names its controller by MAC, so a broadcast reaches
                // exactly the one meant and the others stay silent.
                continue;
            } else if (op == QLatin1String("challenge")) {
                unit->searchChallenge = RandomBytes(16);
                answer = QJsonObject{{QStringLiteral("ok"), true},
                                     {QStringLiteral("challenge"), QString::fromLatin1(unit->searchChallenge.toHex())}};
            } else if (op == QLatin1String("setNetwork")) {
                const QByteArray challenge = unit->searchChallenge;
                // Cleared before the proof is checked, so a challenge serves one attempt whatever
                // the outcome; another try has to ask for a new one.
                unit->searchChallenge.clear();
                // The same proof as a login, over the challenge just handed out.
                if (!unit->controller->CheckProof(
                        challenge, request.value(QStringLiteral("user")).toString().toLatin1(),
                        QByteArray::fromHex(request.value(QStringLiteral("proof")).toString().toLatin1()))) {
                    answer = QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), int(ERR_BAD_PASSWORD)}};
                } else {
                    // This changes the settings only. The controller keeps answering on its
                    // present address until a restart moves it.
                    unit->controller->SetNetwork(request.value(QStringLiteral("ipAddress")).toString(),
                                                 request.value(QStringLiteral("subnetMask")).toString(),
                                                 request.value(QStringLiteral("gateway")).toString());
                    answer = QJsonObject{{QStringLiteral("ok"), true}};
                }
            } else {
                continue;
            }
            // Sent from the controller's own socket even if the probe came in by broadcast, so the
            // sender address the client sees is the controller's.
            unit->search->writeDatagram(EncodeFrame(answer), datagram.senderAddress(), quint16(datagram.senderPort()));
        }
    }
}

// The control protocol is one JSON object per line in each direction, answered in order. An
// unfinished line waits in the socket for its end, and empty lines get no answer.
void Emulator::OnControlConnection()
{
    while (QTcpSocket* socket = m_control->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine().trimmed();
                if (line.isEmpty())
                    continue;
                const QJsonDocument doc = QJsonDocument::fromJson(line);
                const QJsonObject answer =
                    doc.isObject() ? Command(doc.object()) : Answer(false, QStringLiteral("not a JSON object"));
                socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
            }
        });
    }
}

// Checks the command, then starts a flood that runs on its own timer; the answer returns before
// the first event is pushed. "controllers" takes precedence over "controller", and with neither
// every controller takes part. Several floods may run side by side, each with its own state.
QJsonObject Emulator::StartFlood(const QJsonObject& command)
{
    auto flood = std::make_unique<Flood>();
    flood->kind = command.value(QStringLiteral("kind")).toString(QStringLiteral("swipes"));
    if (flood->kind != QLatin1String("swipes") && flood->kind != QLatin1String("alarms")
        && flood->kind != QLatin1String("mixed"))
        return Answer(false, QStringLiteral("kind must be swipes, alarms or mixed"));
    flood->count = std::max(0, command.value(QStringLiteral("count")).toInt());
    flood->rate = std::max(0, command.value(QStringLiteral("rate")).toInt());
    flood->alarmEvery = std::max(0, command.value(QStringLiteral("alarmEvery")).toInt());
    if (command.contains(QStringLiteral("controllers"))) {
        for (const QJsonValue& which : command.value(QStringLiteral("controllers")).toArray()) {
            Unit* unit = FindUnit(which);
            if (!unit)
                return Answer(false, QStringLiteral("no such controller"));
            // A controller listed twice is kept twice: it gets double the events, and the total in
            // the answer counts them so.
            flood->units.append(unit);
        }
    } else if (command.contains(QStringLiteral("controller"))) {
        Unit* unit = FindUnit(command.value(QStringLiteral("controller")));
        if (!unit)
            return Answer(false, QStringLiteral("no such controller"));
        flood->units.append(unit);
    } else {
        flood->units = QList<Unit*>(m_units.begin(), m_units.end());
    }
    QJsonObject a = Answer(true);
    // The total over all controllers: count 100 on three of them gives 300. Widened before
    // multiplying so that large floods do not overflow an int.
    a.insert(QStringLiteral("events"), qint64(flood->count) * flood->units.size());
    // From here on the flood owns itself until RunFlood deletes it; up to this point every early
    // return frees it.
    Flood* running = flood.release();
    running->clock.start();
    running->timer.setInterval(kFloodTickMs);
    connect(&running->timer, &QTimer::timeout, this, [this, running] { RunFlood(running); });
    running->timer.start();
    return a;
}

// One timer tick: works out how many events each controller should have had by now and pushes the
// difference, taking the controllers in turn so that they advance together.
void Emulator::RunFlood(Flood* flood)
{
    int target = flood->count;
    // Taken from the time elapsed since the start, so a late tick catches up instead of lowering
    // the rate. At rate 100, after 250 ms the target is 250 * 100 / 1000 + 1 = 26; the 1 makes the
    // first event due immediately.
    if (flood->rate > 0)
        target = int(std::min<qint64>(flood->count, flood->clock.elapsed() * flood->rate / 1000 + 1));
    else
        target = std::min(flood->count, flood->sent + kFloodChunk);
    for (; flood->sent < target; ++flood->sent) {
        for (Unit* unit : flood->units) {
            if (flood->alarmEvery > 0)
                unit->controller->FloodEvent(++flood->total % flood->alarmEvery == 0 ? QStringLiteral("alarms")
                                                                                      : QStringLiteral("swipes"));
            else
                unit->controller->FloodEvent(flood->kind);
        }
    }
    if (flood->sent >= flood->count) {
        // Stopped first so that no further tick can reach the flood before the deferred deletion.
        // A count of 0 ends here on the first tick.
        flood->timer.stop();
        // Not from within its own timer's signal.
        QTimer::singleShot(0, this, [flood] { delete flood; });
    }
}

// Finds a controller by its index in start order or by its current address, which changes when a
// restart moves it. A command that names none is accepted only when there is exactly one
// controller; an unknown address gives null even then.
Emulator::Unit* Emulator::FindUnit(const QJsonValue& which)
{
    if (which.isDouble()) {
        const int index = which.toInt(-1);
        return index >= 0 && index < m_units.size() ? m_units[index] : nullptr;
    }
    for (Unit* unit : m_units) {
        if (unit->controller->Settings().address == which.toString())
            return unit;
    }
    return m_units.size() == 1 && which.isUndefined() ? m_units[0] : nullptr;
}

// Carries out one control command and returns its answer. "flood", "quit" and "list" come first
// because they do not need a single controller; everything after them acts on the one FindUnit
// returns.
QJsonObject Emulator::Command(const QJsonObject& command)
{
    const QString cmd = command.value(QStringLiteral("cmd")).toString();
    if (cmd == QLatin1String("flood"))
        return StartFlood(command);
    if (cmd == QLatin1String("quit")) {
        // Left to the event loop, so that the caller can still write this answer to the control
        // socket before the program quits.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return Answer(true);
    }
    if (cmd == QLatin1String("list")) {
        QJsonArray list;
        for (Unit* unit : m_units)
            list.append(unit->controller->Settings().address);
        QJsonObject a = Answer(true);
        a.insert(QStringLiteral("controllers"), list);
        return a;
    }
    Unit* unit = FindUnit(command.value(QStringLiteral("controller")));
    if (!unit)
        return Answer(false, QStringLiteral("no such controller"));
    EmulatedController* c = unit->controller;
    if (cmd == QLatin1String("swipe")) {
        QJsonObject a = Answer(true);
        a.insert(QStringLiteral("result"), c->Swipe(command.value(QStringLiteral("card")).toString(),
                                                    command.value(QStringLiteral("door")).toInt(),
                                                    command.value(QStringLiteral("reader")).toInt(1)));
        return a;
    }
    if (cmd == QLatin1String("door")) {
        const QString action = command.value(QStringLiteral("action")).toString();
        if (action != QLatin1String("open") && action != QLatin1String("close"))
            return Answer(false, QStringLiteral("action must be open or close"));
        return c->SetDoor(command.value(QStringLiteral("door")).toInt(-1), action == QLatin1String("open"))
                   ? Answer(true)
                   : Answer(false, QStringLiteral("no such door"));
    }
    if (cmd == QLatin1String("alarm")) {
        const int code = command.value(QStringLiteral("code")).toInt();
        // Only codes with a known message layout are raised; any other is refused here, before it
        // reaches the controller.
        if (!MessageLayout(code))
            return Answer(false, QStringLiteral("unknown message code"));
        c->RaiseAlarm(code, command.value(QStringLiteral("fields")).toObject(),
                      command.value(QStringLiteral("fingerprint")).toString());
        return Answer(true);
    }
    if (cmd == QLatin1String("drop")) {
        Drop(unit);
        return Answer(true);
    }
    if (cmd == QLatin1String("refuse")) {
        // Closing the server stops new connections and Drop ends the existing ones; the search
        // socket stays open, so the controller can still be found. Turning it off listens again on
        // the address in the settings, and a server that is already listening is left alone.
        unit->refusing = command.value(QStringLiteral("on")).toBool(true);
        if (unit->refusing) {
            unit->server->close();
            Drop(unit);
        } else if (!unit->server->isListening() && !Listen(unit)) {
            return Answer(false, unit->server->errorString());
        }
        return Answer(true);
    }
    if (cmd == QLatin1String("slow")) {
        // Applies to answers produced from now on; those already waiting keep the timer they
        // started with.
        unit->delayMs = std::clamp(command.value(QStringLiteral("ms")).toInt(), 0, 60000);
        return Answer(true);
    }
    if (cmd == QLatin1String("delayed")) {
        QJsonObject a = Answer(true);
        // Counts every waiting answer, whether a delay or a hold keeps it, so a test can poll this
        // until the call it wants to catch has arrived.
        a.insert(QStringLiteral("count"), int(unit->held.size()));
        return a;
    }
    // The answers held by "slow" go out now, in the order they were held: a
    // test holds a call for as long as it looks, then lets it end.
    if (cmd == QLatin1String("release")) {
        // Later answers on these connections flow normally again. Holds whose count is not used up
        // stay in force and can catch further requests.
        unit->holding.clear();
        // The map is emptied before anything is sent, so the timers of these answers find nothing
        // to send a second time.
        const QMap<quint64, Unit::Held> held = std::exchange(unit->held, {});
        for (const Unit::Held& h : held)
            SendAnswer(unit, h.target, h.reply, h.restart);
        QJsonObject a = Answer(true);
        a.insert(QStringLiteral("count"), int(held.size()));
        return a;
    }
    // The answers to the next requests of these ops (with this configuration
    // name and channel, when given) are kept until "release": a test holds
    // one call of a client while it acts, then lets it end.
    if (cmd == QLatin1String("hold")) {
        const QJsonArray ops = command.value(QStringLiteral("ops")).toArray();
        // An empty list cancels the pending holds but does not send the answers already kept; that
        // takes a "release".
        if (ops.isEmpty())
            unit->holds.clear();
        // Each op becomes a hold with its own count: two ops with count 3 can keep up to six
        // answers.
        for (const QJsonValue& op : ops)
            unit->holds.append({op.toString(), command.value(QStringLiteral("name")).toString(),
                                command.value(QStringLiteral("channel")).toInt(-1),
                                std::max(1, command.value(QStringLiteral("count")).toInt(1))});
        return Answer(true);
    }
    if (cmd == QLatin1String("fill")) {
        c->Fill(command.value(QStringLiteral("kind")).toString(QStringLiteral("records")),
                command.value(QStringLiteral("count")).toInt(), command.value(QStringLiteral("spacingMinutes")).toInt(1),
                command.value(QStringLiteral("fields")).toObject());
        return Answer(true);
    }
    if (cmd == QLatin1String("forgetWrites")) {
        c->ForgetWrites();
        return Answer(true);
    }
    if (cmd == QLatin1String("putCard")) {
        return c->PutCard(command.value(QStringLiteral("card")).toObject())
                   ? Answer(true)
                   : Answer(false, QStringLiteral("card needs a cardNumber"));
    }
    if (cmd == QLatin1String("upgradeResult")) {
        c->SetUpgradeFails(command.value(QStringLiteral("fail")).toBool());
        return Answer(true);
    }
    if (cmd == QLatin1String("failOps")) {
        QStringList ops;
        for (const QJsonValue& op : command.value(QStringLiteral("ops")).toArray())
            ops << op.toString();
        // "after" lets that many matching requests succeed before the refusals begin, and an empty
        // list of ops ends them.
        c->SetFailingOps(ops, command.value(QStringLiteral("error")).toInt(int(ERR_REFUSED)),
                         command.value(QStringLiteral("after")).toInt(0));
        return Answer(true);
    }
    if (cmd == QLatin1String("dump")) {
        QJsonObject a = Answer(true);
        a.insert(QStringLiteral("state"), c->Dump());
        return a;
    }
    return Answer(false, QStringLiteral("unknown command"));
}
