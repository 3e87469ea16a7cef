/*
 * Plays a door controller in memory: it answers a client's JSON requests through Handle and sends
 * pushes of its own through the Message signal. Apart from challenge and login, a request must
 * pass the login check and the planned-failure check before it is answered in Handle or in the
 * record, search or upgrade handler. Challenge, login and open searches belong to one
 * ConnectionState, while configs, records, logs, clock and upgrade progress are shared by all
 * connections. Swipe, SetDoor, Fill and PutCard work on that same shared state. The clock is the
 * machine's UTC plus m_clockDelta, and the NTP config's zone turns it into local time.
 */
#include "EmulatedController.h"

#include "ControllerLib.h"
#include "ControllerRecords.h"
#include "ProtocolCrypto.h"

#include <QRandomGenerator>
#include <QTimer>

using namespace controllerlib;

namespace {

// The open method of a card opening, as the client numbers open methods
// (1 password, 2 card, ...).
constexpr int kOpenByCard = 2;

// Also the upper end of the loop in ResetConfigs, so it must not fall below kRouteChannels or the
// door count, or the channels above it would get no default config.
constexpr int kScheduleChannels = 128;
constexpr int kRouteChannels = 16;
// Limits each record table when a request adds a new number, and limits the count of a single
// Fill.
constexpr int kMaxRecords = 100000;
// Flood events are dated from this many days back, one second apart.
constexpr int kFloodDaysBack = 30;
// The alarms a flood raises in turn: break-in, repeat enter, door not closed, duress.
constexpr int kFloodAlarmCodes[] = {12664, 12665, 12663, 12672};

QJsonObject Ok()
{
    return QJsonObject{{QStringLiteral("ok"), true}};
}

// The code is converted to int because QJsonValue has no unsigned constructor and the call would
// be ambiguous.
QJsonObject Refuse(unsigned code)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), int(code)}};
}

// The reverse of TimeArray. An array that does not hold six numbers' places, or an impossible date
// such as all zeros, gives an invalid QDateTime, which callers must test for. The UTC label only
// stops conversions; whether the value is local or UTC is the caller's knowledge.
QDateTime FromArray(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    if (a.size() != 6)
        return QDateTime();
    return QDateTime(QDate(a[0].toInt(), a[1].toInt(), a[2].toInt()), QTime(a[3].toInt(), a[4].toInt(), a[5].toInt()),
                     Qt::UTC);
}

// An absent value or an empty array also counts as all zero, because the loop then has nothing to
// look at. CardAdmits reads that as no limit on that side.
bool AllZero(const QJsonValue& v)
{
    for (const QJsonValue& x : v.toArray()) {
        if (x.toInt() != 0)
            return false;
    }
    return true;
}

// The detail text of a log entry, in the layout the client reads by position:
// the alarm word 14 characters after "AlarmType" and ending 7 before "Channel",
// the channel digit 11 after "Channel", the card 11 after "CardId" up to ",".
QString LogDetail(const QString& word, int channel, const QString& cardNumber)
{
    // The blanks are part of the format. "AlarmType" is 9 letters and five characters follow
    // before the word, which makes 14; "CardId" is 6 letters and needs the two blanks after its
    // colon to make 11. Tidying the spacing would shift what the client reads.
    QString text = QStringLiteral("{ \"AlarmType\" : \"%1\",    \"Channel\" : %2").arg(word).arg(channel);
    if (!cardNumber.isEmpty())
        text += QStringLiteral(", \"CardId\" :  %1, \"Source\" : \"card\"").arg(cardNumber);
    return text + QStringLiteral(" }");
}

// Reads the card number as hexadecimal, so "0000001F" becomes record 31. Text that is empty, not
// hexadecimal or longer than 32 bits gives 0.
int CardRecordNumber(const QString& cardNumber)
{
    bool ok = false;
    const uint v = cardNumber.toUInt(&ok, 16);
    return ok ? int(v) : 0;
}

}  // namespace

// The array carries no zone. Pushes and access records are given ControllerUtc, while getTime and
// log entries are given ControllerLocal, so a new caller has to pick the right one.
QJsonArray TimeArray(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    return QJsonArray{d.year(), d.month(), d.day(), c.hour(), c.minute(), c.second()};
}

// All doors start in state 2, which SetDoor uses for closed. m_settings has to be filled before
// ResetConfigs runs, because the defaults are built from its door count, serial number and
// addresses.
EmulatedController::EmulatedController(const ControllerSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_doorStates(settings.doorCount, 2)
{
    ResetConfigs();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Fixed once from the machine's clock, so a later setTime does not move flood times. Midnight
    // 30 days back plus one second per event gives every flood event its own time.
    m_floodBase = QDateTime(now.date().addDays(-kFloodDaysBack), QTime(0, 0), Qt::UTC);
}

// The timeZone field is an index into kNtpZoneOffsets, not a number of hours. An index outside the
// table counts as no offset. It is read anew on each call, so a write to the NTP config shifts
// local time at once and leaves UTC alone.
int EmulatedController::ZoneOffsetSeconds() const
{
    const int zone = m_configs.value(QStringLiteral("NTP")).value(-1).value(QStringLiteral("timeZone")).toInt();
    return zone >= 0 && zone < int(std::size(kNtpZoneOffsets)) ? kNtpZoneOffsets[zone] : 0;
}

// Only the difference to the machine's clock is stored, so the emulated clock keeps running after
// setTime.
QDateTime EmulatedController::ControllerUtc() const
{
    return QDateTime::currentDateTimeUtc().addSecs(m_clockDelta);
}

QDateTime EmulatedController::ControllerLocal() const
{
    // Wall-clock time in the controller's zone, carried in a UTC QDateTime so
    // that no conversion of this machine's zone slips in.
    return ControllerUtc().addSecs(ZoneOffsetSeconds());
}

// Throws away every config write and builds the defaults again. A config name has to be known in
// three places: this list, ValidChannel and DefaultConfig. If it is missing from the list, or has
// no valid channel, Handle answers ERR_UNSUPPORTED for it.
void EmulatedController::ResetConfigs()
{
    m_configs.clear();
    const QStringList names = {QStringLiteral("AccessControl"),      QStringLiteral("AccessControlGeneral"),
                               QStringLiteral("OpenDoorRoute"),      QStringLiteral("AccessTimeSchedule"),
                               QStringLiteral("OpenDoorGroup"),      QStringLiteral("NTP"),
                               QStringLiteral("Network")};
    for (const QString& name : names) {
        // Starts at -1 because that is the channel of configs that exist once per controller;
        // ValidChannel drops the numbers a config does not have.
        for (int channel = -1; channel < kScheduleChannels; ++channel) {
            if (ValidChannel(name, channel))
                m_configs[name][channel] = DefaultConfig(name, channel);
        }
    }
}

// Decides both which defaults exist and which channels a request may name. With 4 doors,
// AccessControl has channels 0 to 3 and OpenDoorRoute -1 to 15. Handle relies on it before it
// indexes m_configs, because indexing an absent channel would create an empty config.
bool EmulatedController::ValidChannel(const QString& name, int channel) const
{
    if (name == QLatin1String("AccessControl") || name == QLatin1String("OpenDoorGroup"))
        return channel >= 0 && channel < m_settings.doorCount;
    if (name == QLatin1String("AccessTimeSchedule"))
        return channel >= 0 && channel < kScheduleChannels;
    if (name == QLatin1String("OpenDoorRoute"))
        return channel >= -1 && channel < kRouteChannels;
    if (name == QLatin1String("AccessControlGeneral") || name == QLatin1String("NTP")
        || name == QLatin1String("Network"))
        return channel == -1;
    return false;
}

// Expects a pair that ValidChannel accepts and does not check the channel itself. An unknown name
// gives an empty object.
QJsonObject EmulatedController::DefaultConfig(const QString& name, int channel) const
{
    if (name == QLatin1String("AccessControl")) {
        // Builds seven days of four sections each, with open method 0 throughout.
        QJsonArray days;
        for (int d = 0; d < 7; ++d) {
            QJsonArray sections;
            for (int s = 0; s < 4; ++s)
                sections.append(QJsonObject{{QStringLiteral("openMethod"), 0}});
            days.append(QJsonObject{{QStringLiteral("sections"), sections}});
        }
        // Channels count from 0 and door names from 1, so channel 0 is "Door1".
        return QJsonObject{{QStringLiteral("doorName"), QStringLiteral("Door%1").arg(channel + 1)},
                           {QStringLiteral("doorState"), 0},
                           {QStringLiteral("routeFlag"), 0},
                           {QStringLiteral("remoteCheckCapable"), 1},
                           {QStringLiteral("autoRemoteCapable"), 1},
                           {QStringLiteral("openMethod"), 3},
                           {QStringLiteral("holdTime"), 3000},
                           {QStringLiteral("closeTimeout"), 30},
                           {QStringLiteral("alwaysOpenIndex"), 255},
                           {QStringLiteral("holidayIndex"), 255},
                           {QStringLiteral("breakInAlarm"), 1},
                           {QStringLiteral("repeatEnterAlarm"), 0},
                           {QStringLiteral("notClosedAlarm"), 1},
                           {QStringLiteral("duressAlarm"), 1},
                           {QStringLiteral("timeSections"), days},
                           {QStringLiteral("doorSensor"), 1},
                           {QStringLiteral("firstCardEnable"), 0},
                           {QStringLiteral("firstCardStatus"), 0},
                           {QStringLiteral("firstCardIndex"), 255},
                           {QStringLiteral("remoteCheck"), 1},
                           {QStringLiteral("autoRemoteEnable"), 0},
                           {QStringLiteral("autoRemoteIndex"), 255}};
    }
    if (name == QLatin1String("AccessControlGeneral"))
        return QJsonObject{{QStringLiteral("interlockPresent"), 1},
                           {QStringLiteral("interlockEnable"), 0},
                           {QStringLiteral("interlockGroupCount"), 0}};
    if (name == QLatin1String("OpenDoorRoute"))
        return QJsonObject{{QStringLiteral("routeCount"), 0}};
    // A schedule starts switched off and without days. A card tied to it is refused with error 4
    // until a setConfig enables it and supplies sections.
    if (name == QLatin1String("AccessTimeSchedule"))
        return QJsonObject{{QStringLiteral("enabled"), 0}};
    if (name == QLatin1String("OpenDoorGroup"))
        return QJsonObject{{QStringLiteral("groupCount"), 0}};
    if (name == QLatin1String("NTP"))
        return QJsonObject{{QStringLiteral("enable"), 0},
                           {QStringLiteral("server"), QString()},
                           {QStringLiteral("port"), 123},
                           {QStringLiteral("timeZone"), 0},
                           {QStringLiteral("updatePeriod"), 10}};
    // Taken from the settings, so a reset also puts back the starting address. ForgetWrites
    // therefore has to save this config around ResetConfigs.
    if (name == QLatin1String("Network"))
        return QJsonObject{{QStringLiteral("hostName"), QStringLiteral("controller-%1").arg(m_settings.serialNumber)},
                           {QStringLiteral("interfaceValid"), 1},
                           {QStringLiteral("interfaceName"), QStringLiteral("eth0")},
                           {QStringLiteral("ipAddress"), m_settings.address},
                           {QStringLiteral("subnetMask"), QStringLiteral("255.0.0.0")},
                           {QStringLiteral("gateway"), QStringLiteral("127.0.0.1")},
                           {QStringLiteral("mac"), m_settings.mac}};
    return QJsonObject();
}

// Returns a pointer into this object, or null for a type without a table. Access records are kept
// in a list instead of a map, so they also give null here and callers have to handle
// RECORD_TYPE_ACCESS themselves.
QMap<int, QJsonObject>* EmulatedController::RecordsOf(int type)
{
    switch (type) {
    case RECORD_TYPE_CARD: return &m_cards;
    case RECORD_TYPE_PASSWORD: return &m_passwords;
    case RECORD_TYPE_HOLIDAY: return &m_holidays;
    default: return nullptr;
    }
}

// The order of the checks matters. Challenge and login come first because they must work before a
// login; planned failures come next; exact names are then tested before the prefixes they share.
QJsonObject EmulatedController::Handle(const QJsonObject& request, ConnectionState* connection)
{
    const QString op = request.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("challenge")) {
        // A new challenge replaces the one before it, so a proof made for the earlier one no
        // longer fits.
        connection->challenge = RandomBytes(16);
        QJsonObject reply = Ok();
        reply.insert(QStringLiteral("challenge"), QString::fromLatin1(connection->challenge.toHex()));
        return reply;
    }
    if (op == QLatin1String("login"))
        return Login(request, connection);
    if (!connection->loggedIn)
        return Refuse(ERR_NOT_LOGGED_IN);
    // With m_nFailAfter at 2, the first two listed requests go through and each later one fails.
    // The counter is shared by all listed operations, not kept for each. Challenge and login are
    // answered above and cannot be made to fail here.
    if (m_failingOps.contains(op)) {
        if (m_nFailAfter <= 0)
            return Refuse(unsigned(m_failError));
        --m_nFailAfter;
    }

    // Must stay above the test for the "log" prefix, or a logout would be taken for a log search.
    // It also ends listening, but leaves open searches in the connection.
    if (op == QLatin1String("logout")) {
        connection->loggedIn = false;
        connection->listening = false;
        ++m_logoutCount;
        return Ok();
    }
    if (op == QLatin1String("listen")) {
        connection->listening = request.value(QStringLiteral("on")).toBool();
        return Ok();
    }
    if (op == QLatin1String("getTime")) {
        QJsonObject reply = Ok();
        reply.insert(QStringLiteral("time"), TimeArray(ControllerLocal()));
        return reply;
    }
    if (op == QLatin1String("setTime")) {
        const QDateTime local = FromArray(request.value(QStringLiteral("time")));
        if (!local.isValid())
            return Refuse(ERR_BAD_ARGUMENT);
        // The client sends local time, so the zone offset is taken off before comparing with the
        // machine. With an offset of 3600, a sent 13:00:00 is 12:00:00 UTC; if the machine reads
        // 12:00:30, the delta becomes -30.
        m_clockDelta = QDateTime::currentDateTimeUtc().secsTo(local.addSecs(-ZoneOffsetSeconds()));
        return Ok();
    }
    if (op == QLatin1String("doorState")) {
        // The default of -1 makes a request without a door fail the range check instead of reading
        // door 0.
        const int door = request.value(QStringLiteral("door")).toInt(-1);
        if (door < 0 || door >= m_settings.doorCount)
            return Refuse(ERR_BAD_ARGUMENT);
        QJsonObject reply = Ok();
        reply.insert(QStringLiteral("state"), m_doorStates[door]);
        return reply;
    }
    if (op == QLatin1String("systemInfo")) {
        QJsonObject reply = Ok();
        reply.insert(QStringLiteral("serialNumber"), m_settings.serialNumber);
        reply.insert(QStringLiteral("softwareVersion"), m_softwareVersion);
        reply.insert(QStringLiteral("buildDate"), QJsonArray{2015, 9, 16});
        return reply;
    }
    if (op == QLatin1String("reboot")) {
        // Only marks the restart as due and replies; nothing is reset at this point.
        m_bRestartDue = true;
        return Ok();
    }
    // Puts back the configs alone. Cards, passwords, holidays, access records and logs stay as
    // they are.
    if (op == QLatin1String("restoreDefaults")) {
        ResetConfigs();
        return Ok();
    }
    if (op == QLatin1String("door")) {
        const QString action = request.value(QStringLiteral("action")).toString();
        if (action != QLatin1String("open") && action != QLatin1String("close"))
            return Refuse(ERR_BAD_ARGUMENT);
        return SetDoor(request.value(QStringLiteral("door")).toInt(-1), action == QLatin1String("open"))
                   ? Ok()
                   : Refuse(ERR_REFUSED);
    }
    if (op == QLatin1String("getConfig") || op == QLatin1String("setConfig")) {
        const QString name = request.value(QStringLiteral("name")).toString();
        // The default is -2 because -1 is a real channel for some configs; a request without a
        // channel must not pass as one for channel -1.
        const int channel = request.value(QStringLiteral("channel")).toInt(-2);
        if (!m_configs.contains(name))
            return Refuse(ERR_UNSUPPORTED);
        if (!ValidChannel(name, channel))
            return Refuse(ERR_BAD_ARGUMENT);
        if (op == QLatin1String("getConfig")) {
            QJsonObject reply = Ok();
            // Both keys exist here: ResetConfigs filled every channel that ValidChannel accepts,
            // so the indexing adds nothing.
            reply.insert(QStringLiteral("config"), m_configs[name][channel]);
            return reply;
        }
        const QJsonObject incoming = request.value(QStringLiteral("config")).toObject();
        // A write changes the fields it carries; the rest stay as they were.
        auto merge = [&](int ch) {
            // The reference reaches into m_configs, so each insert changes the stored config
            // directly. Keys are not checked, and unknown ones are stored and read back like the
            // rest.
            QJsonObject& stored = m_configs[name][ch];
            for (auto it = incoming.begin(); it != incoming.end(); ++it)
                stored.insert(it.key(), it.value());
        };
        merge(channel);
        // Each route channel carries the whole route table; channel -1 reads it back.
        if (name == QLatin1String("OpenDoorRoute") && channel >= 0)
            merge(-1);
        // Only a network write asks for a restart. It changes the Network config, while
        // m_settings.address keeps its value.
        QJsonObject reply = Ok();
        reply.insert(QStringLiteral("restart"), name == QLatin1String("Network"));
        return reply;
    }
    if (op == QLatin1String("caps")) {
        if (request.value(QStringLiteral("name")).toString() != QLatin1String("accessControlManager.getCaps"))
            return Refuse(ERR_UNSUPPORTED);
        QJsonObject reply = Ok();
        reply.insert(QStringLiteral("caps"), QJsonObject{{QStringLiteral("doorCount"), m_settings.doorCount}});
        return reply;
    }
    // The three prefix tests hand on whole families of operations; each handler refuses names it
    // does not know with ERR_UNSUPPORTED.
    if (op.startsWith(QLatin1String("record")))
        return RecordRequest(op, request);
    if (op.startsWith(QLatin1String("find")) || op.startsWith(QLatin1String("log")))
        return FindRequest(op, request, connection);
    if (op.startsWith(QLatin1String("upgrade")))
        return UpgradeRequest(op, request);
    if (op == QLatin1String("changePassword"))
        return ChangePassword(request, connection);
    if (op == QLatin1String("collectFingerprint")) {
        const int reader = request.value(QStringLiteral("reader")).toInt();
        // The reply goes out first and the print follows 200 ms later as a push with code 12685.
        // Passing this object as the context cancels the timer if the controller is destroyed in
        // between.
        QTimer::singleShot(200, this, [this, reader] {
            QByteArray print(256, '\0');
            // Fills the 256 bytes as 64 four-byte values. The size must stay a multiple of 4, or
            // the last bytes would remain zero, and it has to match packetLength below.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(print.data()), print.size() / 4);
            RaiseAlarm(12685,
                       QJsonObject{{QStringLiteral("reader"), QString::number(reader)},
                                   {QStringLiteral("packetLength"), 256},
                                   {QStringLiteral("packetCount"), 1}},
                       QString::fromLatin1(print.toHex().toUpper()));
        });
        return Ok();
    }
    return Refuse(ERR_UNSUPPORTED);
}

// Replaces any earlier plan and restarts its counter; an empty list ends the failures.
void EmulatedController::SetFailingOps(const QStringList& ops, int error, int nAfter)
{
    m_failingOps = ops;
    m_failError = error;
    m_nFailAfter = nAfter;
}

// An empty challenge fails before any comparison. That refuses a client that never asked for one,
// or whose challenge was already used up by Login or ChangePassword.
bool EmulatedController::CheckProof(const QByteArray& challenge, const QByteArray& user, const QByteArray& proof) const
{
    return !challenge.isEmpty() && user == m_settings.user.toLatin1()
           && SameBytes(proof, LoginProof(m_settings.password.toLatin1(), challenge, user));
}

// Changes the stored config only, as a network write by a client would, so getConfig shows the new
// address while Dump's address field still shows the one in m_settings.
void EmulatedController::SetNetwork(const QString& ip, const QString& mask, const QString& gateway)
{
    QJsonObject& network = m_configs[QStringLiteral("Network")][-1];
    network.insert(QStringLiteral("ipAddress"), ip);
    network.insert(QStringLiteral("subnetMask"), mask);
    network.insert(QStringLiteral("gateway"), gateway);
}

// The challenge is copied out and cleared before the check, so a failed attempt uses it up too and
// the client has to ask for another. A failed login on a connection that is already logged in does
// not log it out.
QJsonObject EmulatedController::Login(const QJsonObject& request, ConnectionState* connection)
{
    const QByteArray challenge = connection->challenge;
    connection->challenge.clear();  // one proof per challenge
    const QByteArray user = request.value(QStringLiteral("user")).toString().toLatin1();
    const QByteArray proof = QByteArray::fromHex(request.value(QStringLiteral("proof")).toString().toLatin1());
    if (!CheckProof(challenge, user, proof))
        return Refuse(ERR_BAD_PASSWORD);
    connection->loggedIn = true;
    ++m_loginCount;
    QJsonObject reply = Ok();
    reply.insert(QStringLiteral("serialNumber"), m_settings.serialNumber);
    reply.insert(QStringLiteral("doorCount"), m_settings.doorCount);
    // Four doors are reported as type 3; other counts are reported as they are, so 1 gives 1 and 2
    // gives 2.
    reply.insert(QStringLiteral("deviceType"), m_settings.doorCount == 4 ? 3 : m_settings.doorCount);
    return reply;
}

// Needs a fresh challenge even though the connection is logged in, because Login used up the last
// one. The same challenge serves for the proof and for opening the sealed new password.
// Connections that are logged in stay so; the new password counts from the next proof on.
QJsonObject EmulatedController::ChangePassword(const QJsonObject& request, ConnectionState* connection)
{
    const QByteArray challenge = connection->challenge;
    connection->challenge.clear();
    const QByteArray user = request.value(QStringLiteral("user")).toString().toLatin1();
    const QByteArray oldPassword = m_settings.password.toLatin1();
    const QByteArray proof = QByteArray::fromHex(request.value(QStringLiteral("proof")).toString().toLatin1());
    if (!CheckProof(challenge, user, proof))
        return Refuse(ERR_BAD_PASSWORD);
    QByteArray fresh;
    // The old password is the key, so m_settings must not change before this call. A text that
    // cannot be opened, is empty or is longer than 127 bytes leaves the old password in force.
    if (!OpenSecret(oldPassword, challenge,
                    QByteArray::fromHex(request.value(QStringLiteral("sealed")).toString().toLatin1()), &fresh)
        || fresh.isEmpty() || fresh.size() > 127)
        return Refuse(ERR_BAD_ARGUMENT);
    m_settings.password = QString::fromLatin1(fresh);
    return Ok();
}

// Handles counting and clearing first, then reading and removing, and falls through to insert and
// update. Access records can only be counted and cleared here; other operations on them meet the
// null table and are refused.
QJsonObject EmulatedController::RecordRequest(const QString& op, const QJsonObject& request)
{
    const int type = request.value(QStringLiteral("type")).toInt();
    if (op == QLatin1String("recordCount")) {
        QJsonObject reply = Ok();
        reply.insert(QStringLiteral("count"),
                     type == RECORD_TYPE_ACCESS ? int(m_accessRecords.size()) : RecordsOf(type) ? int(RecordsOf(type)->size()) : 0);
        // A type that has neither a table nor the access list is refused, and the zero count built
        // above is not sent.
        return RecordsOf(type) || type == RECORD_TYPE_ACCESS ? reply : Refuse(ERR_UNSUPPORTED);
    }
    if (type == RECORD_TYPE_ACCESS && op == QLatin1String("recordClear")) {
        m_accessRecords.clear();
        return Ok();
    }
    QMap<int, QJsonObject>* records = RecordsOf(type);
    if (!records)
        return Refuse(ERR_UNSUPPORTED);
    if (op == QLatin1String("recordClear")) {
        records->clear();
        return Ok();
    }
    if (op == QLatin1String("recordRemove") || op == QLatin1String("recordRead")) {
        // A request without a number looks for -1, and a number that is not in the table is
        // answered with ERR_NO_SUCH_RECORD.
        const int number = request.value(QStringLiteral("recordNumber")).toInt(-1);
        if (!records->contains(number))
            return Refuse(ERR_NO_SUCH_RECORD);
        if (op == QLatin1String("recordRemove")) {
            records->remove(number);
            return Ok();
        }
        // Works on a copy, because take() removes the fields it returns. The prints then travel
        // beside the record, as they did when it was written. For a record without prints, take()
        // gives an undefined value and the insert leaves the key out of the reply.
        QJsonObject stored = records->value(number);
        QJsonObject reply = Ok();
        reply.insert(QStringLiteral("fingerprints"), stored.take(QStringLiteral("fingerprints")));
        reply.insert(QStringLiteral("fingerprintPacketLength"), stored.take(QStringLiteral("fingerprintPacketLength")));
        reply.insert(QStringLiteral("record"), stored);
        return reply;
    }
    QJsonObject record = request.value(QStringLiteral("record")).toObject();
    if (record.isEmpty())
        return Refuse(ERR_BAD_ARGUMENT);
    // Prints arrive beside the record but are stored inside it, so removing or replacing the
    // record takes them along. recordRead and findStart separate them again.
    if (request.contains(QStringLiteral("fingerprints"))) {
        record.insert(QStringLiteral("fingerprints"), request.value(QStringLiteral("fingerprints")));
        record.insert(QStringLiteral("fingerprintPacketLength"), request.value(QStringLiteral("fingerprintPacketLength")));
    }
    int number = record.value(QStringLiteral("recordNumber")).toInt(-1);
    if (op == QLatin1String("recordInsert")) {
        // The map is sorted by number, so the last key is the highest: numbers 1, 2 and 7 give 8,
        // and an empty table gives 1.
        if (number <= 0)
            number = records->isEmpty() ? 1 : records->lastKey() + 1;
        // An insert never overwrites a record; replacing one takes recordUpdate.
        if (records->contains(number))
            return Refuse(ERR_REFUSED);
    } else if (op != QLatin1String("recordUpdate")) {
        return Refuse(ERR_UNSUPPORTED);
    } else if (!record.contains(QStringLiteral("recordNumber"))) {
        return Refuse(ERR_BAD_ARGUMENT);
    }
    // An update of a record the controller does not hold yet inserts it.
    if (!records->contains(number) && records->size() >= kMaxRecords)
        return Refuse(ERR_BUSY);
    // Writes the number back, so that a record numbered here carries its own key when it is read.
    // The record then replaces the stored one whole, unlike setConfig, which merges fields.
    record.insert(QStringLiteral("recordNumber"), number);
    (*records)[number] = record;
    QJsonObject reply = Ok();
    reply.insert(QStringLiteral("recordNumber"), number);
    return reply;
}

// A search copies its results at the start and keeps a position in them, so records added or
// removed later do not shift what findNext returns. Log queries and record searches have separate
// tables but draw their ids from one counter, so an id is good for its own kind only.
QJsonObject EmulatedController::FindRequest(const QString& op, const QJsonObject& request, ConnectionState* connection)
{
    const bool isLog = op.startsWith(QLatin1String("log"));
    QMap<int, ConnectionState::Find>& table = isLog ? connection->logQueries : connection->finds;
    const int id = request.value(isLog ? QStringLiteral("query") : QStringLiteral("find")).toInt(-1);

    if (op == QLatin1String("findStart") || op == QLatin1String("logStart")) {
        ConnectionState::Find find;
        find.type = request.value(QStringLiteral("type")).toInt();
        if (isLog) {
            find.records = m_logs;
            // Entries are appended oldest first, so turning the copy round puts the newest first.
            std::reverse(find.records.begin(), find.records.end());
        } else if (find.type == RECORD_TYPE_ACCESS) {
            // The newest stored record comes first.
            find.records = m_accessRecords;
            std::reverse(find.records.begin(), find.records.end());
        } else if (QMap<int, QJsonObject>* records = RecordsOf(find.type)) {
            // Loops over copies, so removing the prints here leaves the stored records whole. The
            // order is that of the record numbers; prints have to be fetched with recordRead.
            for (QJsonObject record : *records) {
                record.remove(QStringLiteral("fingerprints"));
                record.remove(QStringLiteral("fingerprintPacketLength"));
                find.records.append(record);
            }
        } else {
            return Refuse(ERR_UNSUPPORTED);
        }
        const int newId = connection->nextId++;
        table.insert(newId, find);
        QJsonObject reply = Ok();
        reply.insert(isLog ? QStringLiteral("query") : QStringLiteral("find"), newId);
        return reply;
    }
    // Everything below needs an open search, so an id that is missing, unknown or already closed
    // ends here.
    if (!table.contains(id))
        return Refuse(ERR_BAD_ARGUMENT);
    // Must be a reference: findNext moves the position, and a copy would return the same page each
    // time.
    ConnectionState::Find& find = table[id];
    if (op == QLatin1String("findCount")) {
        QJsonObject reply = Ok();
        reply.insert(QStringLiteral("count"), int(find.records.size()));
        return reply;
    }
    if (op == QLatin1String("findNext") || op == QLatin1String("logNext")) {
        // Without a count, a page holds 10 entries, and no page exceeds 100. Reading 250 records
        // at 100 a call gives 100, 100 and 50, and after that an empty array with an ok reply.
        const int count = std::clamp(request.value(QStringLiteral("count")).toInt(10), 0, 100);
        QJsonArray out;
        for (int i = 0; i < count && find.position < find.records.size(); ++i)
            out.append(find.records.at(find.position++));
        QJsonObject reply = Ok();
        reply.insert(isLog ? QStringLiteral("entries") : QStringLiteral("records"), out);
        return reply;
    }
    if (op == QLatin1String("findClose") || op == QLatin1String("logStop")) {
        // A search that is never closed keeps its copy in the connection's table.
        table.remove(id);
        return Ok();
    }
    return Refuse(ERR_UNSUPPORTED);
}

// Runs through start, data and finish, with m_upgradeSize at -1 whenever no upgrade is open. This
// state belongs to the controller, not to a connection, so a second start gets ERR_BUSY whoever
// sends it. Only the number of bytes is kept, not the data.
QJsonObject EmulatedController::UpgradeRequest(const QString& op, const QJsonObject& request)
{
    if (op == QLatin1String("upgradeStart")) {
        if (m_upgradeSize >= 0)
            return Refuse(ERR_BUSY);
        // Read as a double because toInt falls back to 0 for values beyond the int range; a size
        // that is absent also gives 0 and is refused.
        const qint64 size = qint64(request.value(QStringLiteral("size")).toDouble());
        if (size <= 0)
            return Refuse(ERR_BAD_ARGUMENT);
        m_upgradeSize = size;
        m_upgradeReceived = 0;
        return Ok();
    }
    if (op == QLatin1String("upgradeAbort")) {
        // Accepted even when no upgrade is open, so a client may abort without knowing the state.
        m_upgradeSize = -1;
        return Ok();
    }
    if (m_upgradeSize < 0)
        return Refuse(ERR_REFUSED);
    if (op == QLatin1String("upgradeData")) {
        const QByteArray data = QByteArray::fromBase64(request.value(QStringLiteral("data")).toString().toLatin1());
        // Pieces must follow each other exactly. For a size of 1000, offset 0 with 600 bytes and
        // then offset 600 with 400 are fine; 500 bytes at 600 would make 1100. A gap, repeat,
        // empty piece or overrun closes the upgrade, and the client has to begin again with
        // upgradeStart.
        if (qint64(request.value(QStringLiteral("offset")).toDouble()) != m_upgradeReceived || data.isEmpty()
            || m_upgradeReceived + data.size() > m_upgradeSize) {
            m_upgradeSize = -1;
            return Refuse(ERR_REFUSED);
        }
        m_upgradeReceived += data.size();
        return Ok();
    }
    if (op == QLatin1String("upgradeFinish")) {
        // Has to be worked out before the next line, which closes the upgrade whatever the result.
        // Failure, too, leaves the controller ready for a new start.
        const bool complete = m_upgradeReceived == m_upgradeSize;
        m_upgradeSize = -1;
        if (!complete || m_upgradeFails)
            return Refuse(ERR_REFUSED);
        ++m_upgradeCount;
        // The first successful upgrade gives "V2.1.1", and systemInfo reports it from then on.
        m_softwareVersion = QStringLiteral("V2.1.%1").arg(m_upgradeCount);
        return Ok();
    }
    return Refuse(ERR_UNSUPPORTED);
}

// Tests status, validity dates, door and schedule in that order, and the first reason found is the
// one reported. The caller must pass an error code of 0, because the final "no right" code is set
// only if it is still 0; on success it is left alone.
bool EmulatedController::CardAdmits(const QJsonObject& card, int door, int* errorCode) const
{
    const QDateTime now = ControllerLocal();
    if (card.value(QStringLiteral("status")).toInt() != 0) {
        *errorCode = 1;  // blocked
        return false;
    }
    const QJsonValue start = card.value(QStringLiteral("validStart"));
    const QJsonValue end = card.value(QStringLiteral("validEnd"));
    // Compares dates in the controller's zone and ignores the time of day, so the last day is
    // valid to its end. A side that is all zero or not a real date sets no limit.
    if ((!AllZero(start) && FromArray(start).isValid() && now.date() < FromArray(start).date())
        || (!AllZero(end) && FromArray(end).isValid() && now.date() > FromArray(end).date())) {
        *errorCode = 2;  // outside its validity
        return false;
    }
    const QJsonArray doors = card.value(QStringLiteral("doors")).toArray();
    const QJsonArray schedules = card.value(QStringLiteral("schedules")).toArray();
    // The stated count may be larger than the list, so the smaller of the two is used. Doors
    // listed beyond the stated count give no right.
    const int count = std::min(card.value(QStringLiteral("doorCount")).toInt(), int(doors.size()));
    for (int i = 0; i < count; ++i) {
        // The first entry for the door decides: each path after this line returns, so a second
        // entry for the same door is not looked at.
        if (doors.at(i).toInt() != door)
            continue;
        // Schedules pair with doors by position. A door without a partner gets 255, which means
        // admission at any time.
        const int schedule = i < schedules.size() ? schedules.at(i).toInt() : 255;
        if (schedule == 255)
            return true;
        const QJsonObject config = m_configs.value(QStringLiteral("AccessTimeSchedule")).value(schedule);
        if (config.value(QStringLiteral("enabled")).toInt() != 1) {
            *errorCode = 4;  // its schedule is switched off
            return false;
        }
        // Qt numbers Monday 1 to Sunday 7, so the remainder leaves 1 to 6 as they are and turns
        // Sunday into 0.
        const int day = now.date().dayOfWeek() % 7;  // 0 = Sunday
        const QJsonArray sections =
            config.value(QStringLiteral("days")).toArray().at(day).toObject().value(QStringLiteral("sections")).toArray();
        // Times are compared as seconds of the day: a section from 08:30:00 begins at 30600. Both
        // ends belong to the section, so one ending at 23:59:59 covers up to 86399. A section
        // whose end lies before its start can never match.
        const int secondOfDay = now.time().msecsSinceStartOfDay() / 1000;
        for (const QJsonValue& v : sections) {
            const QJsonObject s = v.toObject();
            const int from = s.value(QStringLiteral("beginHour")).toInt() * 3600
                             + s.value(QStringLiteral("beginMinute")).toInt() * 60
                             + s.value(QStringLiteral("beginSecond")).toInt();
            const int to = s.value(QStringLiteral("endHour")).toInt() * 3600 + s.value(QStringLiteral("endMinute")).toInt() * 60
                           + s.value(QStringLiteral("endSecond")).toInt();
            if (s.value(QStringLiteral("enabled")).toInt() == 1 && from <= secondOfDay && secondOfDay <= to)
                return true;
        }
        *errorCode = 4;  // outside its time schedule
        return false;
    }
    if (*errorCode == 0)
        *errorCode = 3;  // no right on this door
    return false;
}

// Looks the card up without regard to case, pushes a 12673 event and stores an access record,
// whether admitted or not. An unknown card is refused with error code 0, so the "known" field is
// what tells it apart. The door state is not changed; that takes SetDoor.
QJsonObject EmulatedController::Swipe(const QString& cardNumber, int door, int reader)
{
    int errorCode = 0;
    bool granted = false;
    int cardType = 0;
    bool known = false;
    for (const QJsonObject& card : m_cards) {
        if (card.value(QStringLiteral("cardNumber")).toString().compare(cardNumber, Qt::CaseInsensitive) == 0) {
            known = true;
            cardType = card.value(QStringLiteral("type")).toInt();
            granted = CardAdmits(card, door, &errorCode);
            break;
        }
    }
    // Taken once, so that the push and the stored record carry the same time and can be matched.
    const QDateTime utc = ControllerUtc();
    const int openMethod = kOpenByCard;
    // Odd readers report inOut 1 and even ones 2, so reader 3 counts like reader 1.
    RaiseAlarm(12673, QJsonObject{{QStringLiteral("channel"), door},
                                  {QStringLiteral("time"), TimeArray(utc)},
                                  {QStringLiteral("inOut"), reader % 2 == 1 ? 1 : 2},
                                  {QStringLiteral("status"), granted ? 1 : 0},
                                  {QStringLiteral("cardType"), cardType},
                                  {QStringLiteral("openMethod"), openMethod},
                                  {QStringLiteral("cardNumber"), cardNumber},
                                  {QStringLiteral("reader"), QString::number(reader)},
                                  {QStringLiteral("errorCode"), known ? errorCode : 0}});
    const QJsonObject record{{QStringLiteral("recordNumber"), m_nextAccessRecord++},
                             {QStringLiteral("cardNumber"), cardNumber},
                             {QStringLiteral("extraText"), QString()},
                             {QStringLiteral("time"), TimeArray(utc)},
                             {QStringLiteral("status"), granted ? 1 : 0},
                             {QStringLiteral("openMethod"), openMethod},
                             {QStringLiteral("door"), door},
                             {QStringLiteral("reader"), QString::number(reader)}};
    // Appended at the end, as searches rely on the list running from oldest to newest.
    m_accessRecords.append(record);
    return QJsonObject{{QStringLiteral("granted"), granted}, {QStringLiteral("errorCode"), errorCode},
                       {QStringLiteral("known"), known}};
}

// State 1 is open and 2 is closed, in m_doorStates as well as in the push. The push goes out even
// if the door was already in that state. A door out of range changes nothing and gives false.
bool EmulatedController::SetDoor(int door, bool open)
{
    if (door < 0 || door >= m_settings.doorCount)
        return false;
    m_doorStates[door] = open ? 1 : 2;
    RaiseAlarm(12677, QJsonObject{{QStringLiteral("channel"), door}, {QStringLiteral("state"), open ? 1 : 2}});
    return true;
}

// Log entries carry the controller's local time, while the push for the same alarm carries UTC, so
// the two differ by the zone offset.
void EmulatedController::AddLog(const QString& word, int channel, const QString& cardNumber)
{
    m_logs.append(QJsonObject{{QStringLiteral("time"), TimeArray(ControllerLocal())},
                              {QStringLiteral("operatorName"), QStringLiteral("system")},
                              {QStringLiteral("detail"), LogDetail(word, channel, cardNumber)}});
}

// The fields come in by value, so the added time does not reach the caller. The log entry is
// written before the signal goes out, so a receiver that reads the log at once finds it there.
void EmulatedController::RaiseAlarm(int code, QJsonObject fields, const QString& fingerprintHex)
{
    // A time given by the caller is kept in the push, but the log entry is still stamped with the
    // present time.
    if (!fields.contains(QStringLiteral("time")))
        fields.insert(QStringLiteral("time"), TimeArray(ControllerUtc()));
    const int channel = fields.value(QStringLiteral("channel")).toInt();
    // Alarms also go into the controller's log, as the controller words them.
    switch (code) {
    case 12663:
        // An absent action reads as 0, so the alarm is logged unless its action says otherwise.
        if (fields.value(QStringLiteral("action")).toInt() == 0)
            AddLog(QStringLiteral("DoorNotClose"), channel, QString());
        break;
    case 12664: AddLog(QStringLiteral("BreakIn"), channel, QString()); break;
    case 12665: AddLog(QStringLiteral("Repeatenter"), channel, QString()); break;
    case 12672: AddLog(QStringLiteral("Duress"), channel, fields.value(QStringLiteral("cardNumber")).toString()); break;
    case 12659: {
        const bool reader = !fields.value(QStringLiteral("reader")).toString().isEmpty();
        const bool end = fields.value(QStringLiteral("action")).toInt() == 1;
        // Puts the word together from two choices: a reader with action 1 gives
        // "ReaderChassisIntrudedEnd", and no reader with action 0 gives "ChassisIntruded".
        AddLog(QString(reader ? "ReaderChassisIntruded" : "ChassisIntruded") + (end ? "End" : ""), channel, QString());
        break;
    }
    case 8565:
        // This alarm names an input instead of a channel, and the input number takes the channel's
        // place in the log text.
        AddLog(QStringLiteral("AlarmLocal"), fields.value(QStringLiteral("input")).toInt(), QString());
        break;
    default:
        break;
    }
    QJsonObject frame{{QStringLiteral("push"), QStringLiteral("message")},
                      {QStringLiteral("code"), code},
                      {QStringLiteral("fields"), fields}};
    if (!fingerprintHex.isEmpty())
        frame.insert(QStringLiteral("fingerprint"), fingerprintHex);
    emit Message(frame);
}

// Derives the whole event from one running number, so successive events differ in time and the
// sequence continues across calls, whatever kind is asked for.
void EmulatedController::FloodEvent(const QString& kind)
{
    const qint64 n = m_floodSequence++;
    const int doors = std::max(1, m_settings.doorCount);
    // Goes through all doors with reader 1, then again with reader 2. With 4 doors, event 5 is at
    // door 1 and reader 1 + (5 / 4) % 2 = 2. The lower limit of one door above keeps these
    // divisions from dividing by zero.
    const int door = int(n % doors);
    const int reader = 1 + int((n / doors) % 2);
    // Event 5 gets card F0000005. Fill numbers its cards from 10000000, so small runs of the two
    // do not meet.
    const QString card = QStringLiteral("%1").arg(0xF0000000u + quint32(n), 8, 16, QLatin1Char('0')).toUpper();
    const QJsonArray time = TimeArray(m_floodBase.addSecs(n));
    // In a mixed flood, even events are swipes and odd ones alarms. A kind that is neither
    // "swipes" nor "mixed" gives alarms only.
    const bool swipe = kind == QLatin1String("swipes") || (kind == QLatin1String("mixed") && n % 2 == 0);
    QJsonObject fields{{QStringLiteral("channel"), door}, {QStringLiteral("time"), time}};
    int code = 12673;
    if (swipe) {
        fields.insert(QStringLiteral("inOut"), reader);
        fields.insert(QStringLiteral("status"), 1);
        fields.insert(QStringLiteral("cardType"), 0);
        fields.insert(QStringLiteral("openMethod"), kOpenByCard);
        fields.insert(QStringLiteral("cardNumber"), card);
        fields.insert(QStringLiteral("reader"), QString::number(reader));
        fields.insert(QStringLiteral("errorCode"), 0);
    } else {
        // In a mixed flood only odd numbers get here, so n is halved first: 1, 3, 5 and 7 give 0,
        // 1, 2 and 3. Without the halving, only the codes at places 1 and 3 would ever be raised.
        code = kFloodAlarmCodes[(n / (kind == QLatin1String("mixed") ? 2 : 1)) % std::size(kFloodAlarmCodes)];
        if (code == 12663)
            fields.insert(QStringLiteral("action"), 0);
        if (code == 12672)
            fields.insert(QStringLiteral("cardNumber"), card);
    }
    // Pushed only: a flood is live traffic, it fills neither the stored
    // records nor the log.
    emit Message(QJsonObject{{QStringLiteral("push"), QStringLiteral("message")},
                             {QStringLiteral("code"), code},
                             {QStringLiteral("fields"), fields}});
}

// Adds stored data without pushing anything. A kind other than "cards" or "logs" adds access
// records. Cards get the same numbers on each call and so replace those of an earlier fill, while
// logs and access records pile up.
void EmulatedController::Fill(const QString& kind, int count, int spacingMinutes, const QJsonObject& fields)
{
    // Takes the entry by value and lays the caller's fields over it last, so they win over the
    // defaults. A recordNumber given this way changes the card's content, not the key it is stored
    // under.
    auto withFields = [&fields](QJsonObject entry) {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            entry.insert(it.key(), it.value());
        return entry;
    };
    count = std::clamp(count, 0, kMaxRecords);
    if (kind == QLatin1String("cards")) {
        for (int i = 0; i < count; ++i) {
            // Card 10 becomes "1000000A", and its record number is the same value read as
            // hexadecimal.
            const QString number = QStringLiteral("%1").arg(0x10000000 + i, 8, 16, QLatin1Char('0')).toUpper();
            const int recordNumber = CardRecordNumber(number);
            QJsonArray doors;
            QJsonArray schedules;
            for (int d = 0; d < m_settings.doorCount; ++d) {
                doors.append(d);
                // 255 leaves the card without a time limit, so a filled card opens every door at
                // any time unless the given fields say otherwise.
                schedules.append(255);
            }
            m_cards[recordNumber] = withFields(QJsonObject{{QStringLiteral("recordNumber"), recordNumber},
                                                {QStringLiteral("cardNumber"), number},
                                                {QStringLiteral("status"), 0},
                                                {QStringLiteral("type"), 0},
                                                {QStringLiteral("doorCount"), m_settings.doorCount},
                                                {QStringLiteral("doors"), doors},
                                                {QStringLiteral("scheduleCount"), m_settings.doorCount},
                                                {QStringLiteral("schedules"), schedules}});
        }
        return;
    }
    // Stored entries reach back from now, oldest first, spacingMinutes apart.
    const bool logs = kind == QLatin1String("logs");
    // Counts down so that the oldest entry is appended first, the order the searches rely on.
    // Three entries 10 minutes apart lie 20, 10 and 0 minutes back.
    for (int i = count - 1; i >= 0; --i) {
        // Widened before multiplying: 99999 entries a day apart reach back 8639913600 seconds,
        // which does not fit in 32 bits.
        const qint64 back = qint64(i) * spacingMinutes * 60;
        if (logs) {
            m_logs.append(withFields(QJsonObject{
                {QStringLiteral("time"), TimeArray(ControllerLocal().addSecs(-back))},
                {QStringLiteral("operatorName"), QStringLiteral("system")},
                {QStringLiteral("detail"), LogDetail(QStringLiteral("BreakIn"), i % m_settings.doorCount, QString())}}));
        } else {
            m_accessRecords.append(withFields(QJsonObject{{QStringLiteral("recordNumber"), m_nextAccessRecord++},
                                               {QStringLiteral("cardNumber"), QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper()},
                                               {QStringLiteral("extraText"), QString()},
                                               {QStringLiteral("time"), TimeArray(ControllerUtc().addSecs(-back))},
                                               {QStringLiteral("status"), 1},
                                               {QStringLiteral("openMethod"), kOpenByCard},
                                               {QStringLiteral("door"), i % m_settings.doorCount},
                                               {QStringLiteral("reader"), QStringLiteral("1")}}));
        }
    }
}

// Drops records and config writes but keeps the Network config, which has to be copied before
// ResetConfigs clears it. Access records, logs, the clock offset and a changed password also stay.
void EmulatedController::ForgetWrites()
{
    m_cards.clear();
    m_passwords.clear();
    m_holidays.clear();
    const QMap<int, QJsonObject> network = m_configs.value(QStringLiteral("Network"));
    ResetConfigs();
    m_configs[QStringLiteral("Network")] = network;
}

// Stores one card from partial fields, replacing any card with the same number. Without a card
// number it changes nothing and returns false.
bool EmulatedController::PutCard(const QJsonObject& fields)
{
    const QString number = fields.value(QStringLiteral("cardNumber")).toString();
    if (number.isEmpty())
        return false;
    // Searches by card number, since an earlier copy may be stored under a different record
    // number. Going on from the iterator that erase returns is needed because the erased one is no
    // longer valid.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (it->value(QStringLiteral("cardNumber")).toString().compare(number, Qt::CaseInsensitive) == 0)
            it = m_cards.erase(it);
        else
            ++it;
    }
    // These defaults admit the card nowhere, as its door list is empty, so the caller has to name
    // doors for it to open any.
    QJsonObject card{{QStringLiteral("recordNumber"), CardRecordNumber(number)},
                     {QStringLiteral("cardNumber"), number},
                     {QStringLiteral("status"), 0},
                     {QStringLiteral("type"), 0},
                     {QStringLiteral("password"), QString()},
                     {QStringLiteral("doorCount"), 0},
                     {QStringLiteral("doors"), QJsonArray()},
                     {QStringLiteral("scheduleCount"), 0},
                     {QStringLiteral("schedules"), QJsonArray()},
                     {QStringLiteral("useTimes"), 0},
                     {QStringLiteral("isValid"), 1},
                     {QStringLiteral("firstEnter"), 0}};
    // Laid over the defaults before the counts are worked out, so the counts below see the
    // caller's lists.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        card.insert(it.key(), it.value());
    // Counts follow the lists unless they were given.
    if (!fields.contains(QStringLiteral("doorCount")))
        card.insert(QStringLiteral("doorCount"), card.value(QStringLiteral("doors")).toArray().size());
    if (!fields.contains(QStringLiteral("scheduleCount")))
        card.insert(QStringLiteral("scheduleCount"), card.value(QStringLiteral("schedules")).toArray().size());
    // The key is read after the fields are laid over, so a recordNumber from the caller decides
    // the place. A different card already stored there is replaced.
    m_cards[card.value(QStringLiteral("recordNumber")).toInt()] = card;
    return true;
}

// Gives the present state as one JSON object and changes nothing. Cards appear as stored, with any
// fingerprints still inside, unlike in search results.
QJsonObject EmulatedController::Dump() const
{
    auto values = [](const QMap<int, QJsonObject>& m) {
        QJsonArray a;
        for (const QJsonObject& o : m)
            a.append(o);
        return a;
    };
    auto list = [](const QVector<QJsonObject>& v) {
        QJsonArray a;
        for (const QJsonObject& o : v)
            a.append(o);
        return a;
    };
    QJsonObject configs;
    for (auto it = m_configs.begin(); it != m_configs.end(); ++it) {
        QJsonObject channels;
        // JSON keys are text, so channel numbers are written as strings, with "-1" for the configs
        // that exist once per controller.
        for (auto c = it.value().begin(); c != it.value().end(); ++c)
            channels.insert(QString::number(c.key()), c.value());
        configs.insert(it.key(), channels);
    }
    QJsonArray doors;
    for (int s : m_doorStates)
        doors.append(s);
    // The account password is not part of the dump: a dump may end up in a log.
    return QJsonObject{{QStringLiteral("address"), m_settings.address},
                       {QStringLiteral("port"), m_settings.port},
                       {QStringLiteral("doorCount"), m_settings.doorCount},
                       {QStringLiteral("user"), m_settings.user},
                       {QStringLiteral("serialNumber"), m_settings.serialNumber},
                       {QStringLiteral("mac"), m_settings.mac},
                       {QStringLiteral("softwareVersion"), m_softwareVersion},
                       {QStringLiteral("clockLocal"), TimeArray(ControllerLocal())},
                       {QStringLiteral("clockUtc"), TimeArray(ControllerUtc())},
                       {QStringLiteral("configs"), configs},
                       {QStringLiteral("cards"), values(m_cards)},
                       {QStringLiteral("passwords"), values(m_passwords)},
                       {QStringLiteral("holidays"), values(m_holidays)},
                       {QStringLiteral("accessRecords"), list(m_accessRecords)},
                       {QStringLiteral("logs"), list(m_logs)},
                       {QStringLiteral("doorStates"), doors},
                       {QStringLiteral("upgrades"), m_upgradeCount},
                       {QStringLiteral("logins"), m_loginCount},
                       {QStringLiteral("logouts"), m_logoutCount}};
}
