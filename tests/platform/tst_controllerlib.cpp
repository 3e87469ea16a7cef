// The controller library against the controller emulator, over loopback.

#include "ControllerLib.h"
#include "EmulatorProcess.h"
#include "FrameCodec.h"

#include <QJsonArray>
#include <QMutex>
#include <QSet>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <atomic>
#include <functional>
#include <thread>

using namespace controllerlib;

namespace {

// One message as OnMessage stored it. The buffer is a copy, so a test can look at it long after
// the callback has returned.
struct Received
{
    int code;
    LoginHandle handle;
    QByteArray buffer;
    // Filled for code 12685 alone; with the other codes it stays empty.
    QByteArray fingerprint;
    QString ip;
    // True when the callback ran on the thread that runs the tests. The tests that look at it
    // require false, since messages have to come from a thread of the library.
    bool onCallerThread;
};

// One call of OnProgress. While the file goes out, sent is a byte count; the closing call has
// total 0 and carries the result in sent, -1 for success and -2 for failure, as
// upgradeWithProgress expects.
struct Progress
{
    int total;
    int sent;
};

// Guards the four containers below, which library callbacks fill while the test thread reads them.
// It is not recursive: code that holds it must not call MessagesOf, init or AwaitDroppedLogin,
// which lock it themselves.
QMutex g_mutex;
QList<Received> g_messages;
QList<QPair<LoginHandle, QString>> g_disconnects;
QList<Progress> g_progress;
// One string per device, "ip|mac|deviceType". Being a set, it counts a device once however often
// the same answer is reported.
QSet<QString> g_found;
// Set in initTestCase before the callbacks are registered and not changed afterwards, so OnMessage
// reads it without relying on the mutex.
QThread* g_testThread = nullptr;

// Copies the message under the lock and returns at once; the checks are made later on the test
// thread, where a failed QCOMPARE can end the test function.
int OnMessage(int code, LoginHandle handle, const char* buffer, int length, const char* ip, int, void*)
{
    QMutexLocker lock(&g_mutex);
    // At most the first 1024 bytes are kept. The offsets the tests read, up to 624, lie inside
    // that; a check further back would need a larger limit.
    Received r{code, handle, QByteArray(buffer, std::min(length, 1024)), QByteArray(), QString::fromLatin1(ip),
               QThread::currentThread() == g_testThread};
    // This message holds a pointer at offset 72 to data outside its own buffer, so copying the
    // buffer is not enough. The bytes are copied here, during the callback: packet length at 64
    // times packet count at 68, for example 256 * 1 = 256 bytes. The pointer value that stays in
    // r.buffer must not be followed later.
    if (code == 12685) {
        int32_t packet, count;
        std::memcpy(&packet, buffer + 64, 4);
        std::memcpy(&count, buffer + 68, 4);
        const char* data;
        std::memcpy(&data, buffer + 72, sizeof(data));
        if (data)
            r.fingerprint = QByteArray(data, packet * count);
    }
    g_messages.append(r);
    return 0;
}

// Records which login was lost and its address. Tests count these entries, so a second report for
// the same login shows up as a wrong size.
void OnDisconnect(LoginHandle handle, const char* ip, int, void*)
{
    QMutexLocker lock(&g_mutex);
    g_disconnects.append({handle, QString::fromLatin1(ip)});
}

// The login and upgrade handles are dropped, so the list tells a story only while a single upgrade
// runs at a time.
void OnProgress(LoginHandle, UpgradeHandle, int total, int sent, void*)
{
    QMutexLocker lock(&g_mutex);
    g_progress.append({total, sent});
}

void OnFound(const SearchedDevice* device, void*)
{
    QMutexLocker lock(&g_mutex);
    // The address comes first and is closed by '|', which lets the search test match it as a
    // prefix; the type comes last and is matched as a suffix.
    g_found.insert(QString::fromLatin1(device->ip) + QLatin1Char('|') + QString::fromLatin1(device->mac) + QLatin1Char('|')
                   + QString::fromLatin1(device->deviceType));
}

// Reads a 32-bit integer in the machine's own byte order. The copy through memcpy allows an offset
// that is not aligned. There is no range check: offset + 4 must not exceed the size of b.
int32_t IntAt(const QByteArray& b, int offset)
{
    int32_t v;
    std::memcpy(&v, b.constData() + offset, 4);
    return v;
}

// Reads up to the first zero byte after offset. QByteArray keeps a zero behind its data, so a text
// that fills the buffer to its end still stops there.
QString TextAt(const QByteArray& b, int offset) { return QString::fromLatin1(b.constData() + offset); }

// Messages of one code received so far.
QList<Received> MessagesOf(int code)
{
    // The caller gets a copy and can walk through it without the lock while further messages
    // arrive. Two calls in a row may therefore return lists of different length.
    QMutexLocker lock(&g_mutex);
    QList<Received> out;
    for (const Received& r : g_messages) {
        if (r.code == code)
            out.append(r);
    }
    return out;
}

// Builds a card whose record number is its card number read as hexadecimal: "00C0FFEE" gives
// 0xC0FFEE. Tests use that number later to query or remove the card. A text that is not
// hexadecimal, or is beyond 32 bits, would give 0.
CardRecord MakeCard(const char* number, std::initializer_list<int> doors, int status = 0)
{
    CardRecord card{};
    card.size = sizeof(CardRecord);
    // The record was zeroed and one byte is held back, so the text stays terminated even when the
    // number is cut.
    std::strncpy(card.cardNumber, number, sizeof(card.cardNumber) - 1);
    card.recordNumber = int32_t(QByteArray(number).toUInt(nullptr, 16));
    card.emStatus = status;
    // Doors and time sections are parallel lists: entry i of one belongs to entry i of the other.
    // Doors {0, 2} give two doors, 0 and 2, and two sections, both 255. The list must fit both
    // arrays, as nothing here limits it.
    for (int d : doors) {
        card.sznDoors[card.nDoorNum++] = d;
        card.sznTimeSectionNo[card.nTimeSectionNum++] = 255;
    }
    return card;
}

// Wraps a record into the block that ControlDevice takes and waits up to 500 ms. The block only
// points at the caller's record. The length is passed on as given, which lets cardRecords hand in
// one that is too short.
int Update(LoginHandle h, int type, void* record, int length, int command = CONTROL_RECORD_UPDATE)
{
    RecordBlock block{int32_t(sizeof(RecordBlock)), type, record, length, 0};
    return ControlDevice(h, command, &block, 500);
}

// Here the block's record is just the 4-byte record number. It points at this function's own
// parameter, which lives until ControlDevice has returned.
int Remove(LoginHandle h, int type, int32_t number)
{
    RecordBlock block{int32_t(sizeof(RecordBlock)), type, &number, 4, 0};
    return ControlDevice(h, CONTROL_RECORD_REMOVE, &block, 500);
}

// Returns -1 when the call fails, so a comparison with 0 cannot mistake a failed query for an
// empty store.
int Count(LoginHandle h, int type)
{
    RecordCountIn in{};
    in.size = sizeof(in);
    in.type = type;
    CountOut out{8, -1};
    return GetRecordCount(h, &in, &out, 500) ? out.count : -1;
}

// The library's waits of this test: the given login wait, one connect attempt
// of 1000 ms, calls without a wait of their own 2000 ms.
void SetLoginWait(int nLoginMs)
{
    // The whole set is sent on each call and the slots not assigned here go out as zero, so a
    // value set elsewhere would not survive a change of the login wait.
    NetworkParams params{};
    params.values[0] = nLoginMs;
    params.values[1] = 1000;
    params.values[2] = 1;
    params.values[4] = 2000;
    SetNetworkParams(&params);
}

// A peer at a controller address that is no controller of ours, for faults on
// demand: it accepts one connection on a loopback port and runs a script on it.
class FakePeer
{
public:
    // The socket is bound and listening before the constructor returns, so a test can connect
    // straight away: the backlog keeps the connection until the thread reaches accept. The port in
    // addr is zero, which makes the system choose a free one, and getsockname then reads it back
    // for Port().
    explicit FakePeer(std::function<void(FakePeer&)> script)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(addr);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(m_listener, 1);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        // The script is copied into the thread, but the thread also uses this object, which
        // therefore has to stay where it is until the destructor has joined.
        m_thread = std::thread([this, script] {
            m_fd = ::accept(m_listener, nullptr, nullptr);
            if (m_fd >= 0)
                script(*this);
        });
    }
    ~FakePeer()
    {
        // A test that failed half-way must not leave the script waiting.
        ::shutdown(m_listener, SHUT_RDWR);
        // Shutting the connection down makes a blocked recv return, so Read gives an empty object
        // and the script can run to its end.
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        // The join comes before the descriptors are closed. Otherwise the script could still use a
        // descriptor number that the system had already given to something else.
        m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        ::close(m_listener);
    }

    int Port() const { return m_port; }

    // The next request; an empty object when the connection ended.
    QJsonObject Read()
    {
        // Asks the decoder first and goes to the socket when no whole frame is ready. The decoder
        // is a member, so bytes of a following request that came in the same recv are kept for the
        // next call.
        QJsonObject frame;
        QString error;
        char buffer[4096];
        while (m_decoder.Next(&frame, &error) != FrameDecoder::Result::Frame) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return QJsonObject();
            m_decoder.Append(buffer, n);
        }
        return frame;
    }
    void Send(const QJsonObject& frame)
    {
        // MSG_NOSIGNAL matters when the library has already closed its side: without it the write
        // would raise SIGPIPE and end the whole test program. The result is ignored, because the
        // script then finds out at its next Read.
        const QByteArray bytes = EncodeFrame(frame);
        ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }
    void Answer(const QJsonObject& request, QJsonObject fields = {})
    {
        // The answer repeats the id of its request. Both id and ok are inserted after the caller's
        // fields and so replace entries of the same name.
        fields.insert("id", request.value("id"));
        fields.insert("ok", true);
        Send(fields);
    }
    // A door-state message marked by its channel.
    void Push(int channel)
    {
        // The frame has no id, as it answers no request. The channel is the mark a test looks for,
        // at offset 4 of the message that arrives.
        Send({{"push", "message"}, {"code", 12677}, {"fields", QJsonObject{{"channel", channel}, {"state", 1}}}});
    }

private:
    int m_listener = -1;
    // Written by the peer's thread after accept and read by the destructor on the test thread,
    // hence atomic; -1 means that no connection was accepted.
    std::atomic<int> m_fd{-1};
    int m_port = 0;
    FrameDecoder m_decoder;
    std::thread m_thread;
};

// A thread making a call the test holds: a failed check still waits for the
// call, which ends within its wait.
struct JoinedAtEnd
{
    // A QVERIFY that fails returns from the test function, and destroying a std::thread that is
    // still joinable ends the program. Declare this after the thread and after everything the
    // thread captures by reference: it is then destroyed first, and the join happens while those
    // variables still exist.
    std::thread& thread;
    ~JoinedAtEnd()
    {
        if (thread.joinable())
            thread.join();
    }
};

}  // namespace

// Drives the library from the test thread and checks its results, its callbacks and the state the
// emulator dumps. Qt Test runs the slots in the order they are declared, and one emulator serves
// nearly all of them. Cards, logs and settings therefore carry over from one test to the next, and
// some counts below depend on what ran earlier; mind that when adding or moving a test.
class TestControllerLib : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this before each test function and again before each data row.
    void init();

    void login_data();
    void login();
    void listenReceivesSwipe();
    void floodArrivesWholeAndInOrder();
    void callbackAfterStopListenIsSilent();
    void swipeDecisions_data();
    void swipeDecisions();
    void rebootDropsAndRestoreDefaults();
    void alarmMessages_data();
    void alarmMessages();
    void fingerprintCollection();
    void doorOpenAndClose();
    void cardRecords();
    void cardWithFingerprints();
    void passwordAndHolidayRecords();
    void findAcrossThousandCards();
    void accessRecordsNewestFirst();
    void logQuery();
    void timeGetAndSet();
    void deviceInfoQueries();
    void configRoundTrip_data();
    void configRoundTrip();
    void configRefusals();
    void networkChange();
    void passwordChange();
    void upgradeWithProgress_data();
    void upgradeWithProgress();
    void searchFindsThreeControllers();
    void disconnectCallbackOnce();
    void slowAnswerHonoursWait();
    void heldAnswersGoOutOnRelease();
    void aHoldKeepsTheAnswerOfTheRequestItNames();
    void loginWaitBoundsTheWholeLogin();
    void pushesBeforeLoginAndListeningAreDropped();
    void refusedConnection();
    void badFramesFromPeer_data();
    void badFramesFromPeer();

private:
    LoginHandle LoginTo(int index, const QByteArray& password = QByteArray());
    // Logs in to controller index, has the emulator drop it and waits for its
    // disconnect: a mark after which nothing earlier can still come.
    LoginHandle AwaitDroppedLogin(int index);
    QJsonObject Cmd(const char* cmd, int controller, QJsonObject extra = {});

    // Owned by the test: created in initTestCase and deleted in cleanupTestCase.
    EmulatorProcess* m_emu = nullptr;
};

// Logs in as admin; an empty password stands for the emulator's own. The error and the device
// information are discarded, so a caller that expects a failure checks the handle and then
// GetLastError.
LoginHandle TestControllerLib::LoginTo(int index, const QByteArray& password)
{
    LoginDeviceInfo info{};
    int error = -1;
    const QByteArray pw = password.isEmpty() ? m_emu->Password() : password;
    return Login(m_emu->AddressBytes(index).constData(), m_emu->Port(), "admin", pw.constData(), 0, nullptr, &info, &error);
}

// Sends one command to the emulator, beside the library's connections, and returns the reply. The
// cmd and controller entries are inserted last and replace any of the same name in extra.
QJsonObject TestControllerLib::Cmd(const char* cmd, int controller, QJsonObject extra)
{
    extra.insert(QStringLiteral("cmd"), QString::fromLatin1(cmd));
    extra.insert(QStringLiteral("controller"), controller);
    return m_emu->Command(extra);
}

void TestControllerLib::initTestCase()
{
    g_testThread = QThread::currentThread();
    // Controller 0: four doors; 1: two doors; 2: one door.
    m_emu = new EmulatorProcess({4, 2, 1});
    // When the emulator did not start, the function returns here, before the library is
    // initialised.
    QVERIFY2(m_emu->IsReady(), qPrintable(m_emu->ErrorText()));
    SetLoginWait(3000);
    Init(&OnDisconnect, nullptr);
    SetMessageCallback(&OnMessage, nullptr);
}

void TestControllerLib::cleanupTestCase()
{
    // The library lets go of its connections before the emulator at their other end is deleted.
    Cleanup();
    delete m_emu;
}

void TestControllerLib::init()
{
    // Callbacks from an earlier test may still arrive, so the lists are cleared under the lock.
    // This empties what the callbacks recorded and leaves the emulator's state alone.
    QMutexLocker lock(&g_mutex);
    g_messages.clear();
    g_disconnects.clear();
    g_progress.clear();
    g_found.clear();
}

void TestControllerLib::login_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("error");
    // An empty password and port 0 are placeholders that login() replaces with the emulator's
    // values. An unknown user expects the same error as a wrong password.
    QTest::newRow("right password") << QByteArray("admin") << QByteArray() << 0 << true << int(ERR_NONE);
    QTest::newRow("wrong password") << QByteArray("admin") << QByteArray("nope") << 0 << false << int(ERR_BAD_PASSWORD);
    QTest::newRow("wrong user") << QByteArray("root") << QByteArray() << 0 << false << int(ERR_BAD_PASSWORD);
    QTest::newRow("nobody listening") << QByteArray("admin") << QByteArray() << 1 << false << int(ERR_CONNECT);
}

void TestControllerLib::login()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(int, port);
    QFETCH(bool, succeeds);
    QFETCH(int, error);
    LoginDeviceInfo info{};
    int loginError = -1;
    const QByteArray pw = password.isEmpty() ? m_emu->Password() : password;
    const LoginHandle h = Login(m_emu->AddressBytes(0).constData(), port ? port : m_emu->Port(), user.constData(),
                                pw.constData(), 0, nullptr, &info, &loginError);
    QCOMPARE(h > 0, succeeds);
    QCOMPARE(loginError, error);
    if (!succeeds) {
        // The same error has to come by both ways, through the last argument of Login and through
        // GetLastError.
        QCOMPARE(int(GetLastError()), error);
        return;
    }
    QCOMPARE(int(info.doorCount), 4);
    QVERIFY(Logout(h));
    // A handle is good for one logout: the second is refused, and the error says that it is no
    // longer logged in.
    QVERIFY(!Logout(h));
    QCOMPARE(int(GetLastError()), int(ERR_NOT_LOGGED_IN));
}

void TestControllerLib::listenReceivesSwipe()
{
    const LoginHandle h = LoginTo(0);
    QVERIFY(h > 0);
    // Rights on doors 0 and 2 only, so that door 1 can serve below as the refused one.
    CardRecord card = MakeCard("1A2B3C4D", {0, 2});
    QVERIFY(Update(h, RECORD_TYPE_CARD, &card, sizeof(card)));
    QVERIFY(StartListen(h));

    QVERIFY(Cmd("swipe", 0, {{"card", "1A2B3C4D"}, {"door", 2}, {"reader", 3}}).value("ok").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(MessagesOf(12673).size(), 1, 20000);
    Received r = MessagesOf(12673).first();
    QVERIFY(!r.onCallerThread);
    QCOMPARE(r.handle, h);
    QCOMPARE(r.ip, m_emu->Address(0));
    // The message carries back what the swipe was given: door 2 at offset 4, the card number at
    // 176 and the reader as text at 272. The 1 at 164 says granted, and the 0 at 624 that there is
    // no error.
    QCOMPARE(IntAt(r.buffer, 4), 2);
    QCOMPARE(IntAt(r.buffer, 164), 1);
    QCOMPARE(IntAt(r.buffer, 624), 0);
    QCOMPARE(TextAt(r.buffer, 176), QStringLiteral("1A2B3C4D"));
    QCOMPARE(TextAt(r.buffer, 272), QStringLiteral("3"));
    QVERIFY(IntAt(r.buffer, 136) >= 2024);  // year of the event time

    // A door the card has no right on: refused, and the refusal is stored too.
    QVERIFY(Cmd("swipe", 0, {{"card", "1A2B3C4D"}, {"door", 1}}).value("ok").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(MessagesOf(12673).size(), 2, 20000);
    r = MessagesOf(12673).at(1);
    // For the refusal 164 turns to 0, and 624 holds 3, the code that swipeDecisions expects for a
    // door without a right.
    QCOMPARE(IntAt(r.buffer, 164), 0);
    QCOMPARE(IntAt(r.buffer, 624), 3);
    // Counts every access record on controller 0, so no earlier test may swipe there. The flood,
    // which does, comes after this one.
    QCOMPARE(m_emu->Dump(0).value("accessRecords").toArray().size(), 2);
    QVERIFY(StopListen(h));
    Logout(h);
}

// Two controllers push as fast as the connections take it: many messages come
// in one read and reach the callback together; none is lost, none repeated,
// and each controller's come in the order it sent them.
void TestControllerLib::floodArrivesWholeAndInOrder()
{
    constexpr int kEach = 400;
    const LoginHandle first = LoginTo(0);
    const LoginHandle second = LoginTo(1);
    QVERIFY(first > 0 && second > 0);
    QVERIFY(StartListen(first));
    QVERIFY(StartListen(second));
    QVERIFY(Cmd("flood", 0, {{"kind", "swipes"}, {"count", kEach}, {"rate", 0}, {"controllers", QJsonArray{0, 1}}})
                .value("ok")
                .toBool());
    // Waits for the total of both logins, 2 * 400 = 800. The split by handle follows only when
    // everything has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(MessagesOf(12673).size(), 2 * kEach, 20000);
    for (const LoginHandle h : {first, second}) {
        QList<quint32> cards;
        for (const Received& r : MessagesOf(12673)) {
            QVERIFY(!r.onCallerThread);
            // The two streams may interleave, so order is judged per login. Card numbers are read
            // as hexadecimal.
            if (r.handle == h)
                cards << TextAt(r.buffer, 176).toUInt(nullptr, 16);
        }
        QCOMPARE(cards.size(), kEach);
        // Each number must be exactly one above the one before. Together with the count of 400,
        // this catches a lost, a repeated and a swapped message alike.
        for (int i = 1; i < cards.size(); ++i)
            QCOMPARE(cards[i], cards[i - 1] + 1);
    }
    QVERIFY(StopListen(first));
    QVERIFY(StopListen(second));
    Logout(first);
    Logout(second);
}

void TestControllerLib::callbackAfterStopListenIsSilent()
{
    const LoginHandle h = LoginTo(1);
    QVERIFY(h > 0);
    QVERIFY(StartListen(h));
    QVERIFY(StopListen(h));
    QVERIFY(Cmd("door", 1, {{"door", 0}, {"action", "open"}}).value("ok").toBool());
    // A second, listening login proves the message went out.
    const LoginHandle other = LoginTo(1);
    // This login starts listening after the door was opened, so only the closing can reach it. If
    // the stopped login were still served, more than one message would be recorded, or the first
    // would carry its handle.
    QVERIFY(StartListen(other));
    QVERIFY(Cmd("door", 1, {{"door", 0}, {"action", "close"}}).value("ok").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(MessagesOf(12677).size(), 1, 20000);
    QCOMPARE(MessagesOf(12677).first().handle, other);
    Logout(other);
    Logout(h);
}

void TestControllerLib::swipeDecisions_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("startDays");  // validity start from today; 99 = none
    QTest::addColumn<int>("endDays");
    QTest::addColumn<int>("schedule");
    QTest::addColumn<int>("door");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<int>("errorCode");
    // Schedules 5, 6 and 7 are written by swipeDecisions before the swipe, while 255 is used
    // without setting one up. Days count from today, so the rows do not age.
    QTest::newRow("any time") << 0 << 99 << 99 << 255 << 0 << true << 0;
    QTest::newRow("blocked") << 1 << 99 << 99 << 255 << 0 << false << 1;
    QTest::newRow("expired") << 0 << -5 << -1 << 255 << 0 << false << 2;
    QTest::newRow("not yet valid") << 0 << 1 << 5 << 255 << 0 << false << 2;
    // Start and end are both today at 00:00:00 and the swipe is still granted, so the end date
    // counts as a whole day.
    QTest::newRow("valid today only") << 0 << 0 << 0 << 255 << 0 << true << 0;
    QTest::newRow("open schedule") << 0 << 99 << 99 << 5 << 0 << true << 0;
    QTest::newRow("closed schedule") << 0 << 99 << 99 << 6 << 0 << false << 4;
    QTest::newRow("disabled schedule") << 0 << 99 << 99 << 7 << 0 << false << 4;
    // Controller 0 has four doors, so door 3 exists. The refusal comes from the card, whose only
    // right is on door 0.
    QTest::newRow("door without right") << 0 << 99 << 99 << 255 << 3 << false << 3;
}

void TestControllerLib::swipeDecisions()
{
    QFETCH(int, status);
    QFETCH(int, startDays);
    QFETCH(int, endDays);
    QFETCH(int, schedule);
    QFETCH(int, door);
    QFETCH(bool, granted);
    QFETCH(int, errorCode);
    const LoginHandle h = LoginTo(0);
    // Schedule 5 is open all week, schedule 6 is enabled with no open section, 7 is disabled.
    TimeScheduleConfig open{};
    open.enabled = 1;
    // Fills the first section of each day, from 0:00:00 to 23:59:59; the other sections stay zero.
    for (auto& day : open.days)
        day[0] = TimeScheduleSection{1, 0, 0, 0, 23, 59, 59};
    TimeScheduleConfig closed{};
    closed.enabled = 1;
    // Copied from the open schedule, so the two differ in the enabled flag alone and the refusal
    // can have no other cause.
    TimeScheduleConfig disabled = open;
    disabled.enabled = 0;
    char text[40960];
    int error = 0;
    const TimeScheduleConfig* configs[] = {&open, &closed, &disabled};
    // The index gives the channel: open goes to 5, closed to 6 and disabled to 7, the numbers used
    // in the data rows.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(PackConfig("AccessTimeSchedule", configs[i], sizeof(TimeScheduleConfig), text, sizeof(text)));
        QVERIFY(SetConfig(h, "AccessTimeSchedule", 5 + i, text, sizeof(text), &error, nullptr, 1000));
    }

    CardRecord card = MakeCard("5A5A0001", {0});
    card.emStatus = status;
    card.sznTimeSectionNo[0] = schedule;
    // The day is taken in UTC. Near midnight the local date can be a day off, which would move the
    // rows that start or end today.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    // With 99 both times stay zero, which the rows without a validity period expect to mean no
    // limit.
    if (startDays != 99) {
        const QDate s = today.addDays(startDays);
        const QDate e = today.addDays(endDays);
        card.stuValidStartTime = DeviceTime{s.year(), s.month(), s.day(), 0, 0, 0};
        card.stuValidEndTime = DeviceTime{e.year(), e.month(), e.day(), 0, 0, 0};
    }
    QVERIFY(Update(h, RECORD_TYPE_CARD, &card, sizeof(card)));
    // The card was stored as "5A5A0001" and is swiped in lower case, so this also needs the lookup
    // to ignore case.
    const QJsonObject result =
        Cmd("swipe", 0, {{"card", "5a5a0001"}, {"door", door}}).value("result").toObject();
    QCOMPARE(result.value("granted").toBool(), granted);
    QCOMPARE(result.value("errorCode").toInt(), errorCode);
    // Removed after each row, which also prepares the swipe of an unknown card that follows.
    QVERIFY(Remove(h, RECORD_TYPE_CARD, card.recordNumber));

    // A card the controller does not hold is refused without an error code.
    const QJsonObject unknown = Cmd("swipe", 0, {{"card", "5A5A0001"}, {"door", 0}}).value("result").toObject();
    QVERIFY(!unknown.value("granted").toBool());
    QVERIFY(!unknown.value("known").toBool());
    Logout(h);
}

void TestControllerLib::rebootDropsAndRestoreDefaults()
{
    const LoginHandle h = LoginTo(2);
    char text[40960];
    int error = 0;
    // Sets a value that differs from the default, so that the 3 read back further down proves the
    // restore had an effect.
    QVERIFY(SetConfig(h, "AccessControl", 0, "{\"openMethod\":12}", 17, &error, nullptr, 1000));
    QVERIFY(ControlDevice(h, CONTROL_RESTORE_DEFAULTS, nullptr, 3000));
    QVERIFY(GetConfig(h, "AccessControl", 0, text, sizeof(text), &error, 500));
    DoorAccessConfig door{};
    int returned = 0;
    QVERIFY(ParseConfig("AccessControl", text, &door, sizeof(door), &returned));
    QCOMPARE(door.open_method, 3);

    QVERIFY(ControlDevice(h, CONTROL_REBOOT, nullptr, 3000));
    // The controller restarted as it answered: nothing more is answered on the
    // login it had, and a call made at once is not cut by a restart later.
    QVERIFY(!GetConfig(h, "AccessControl", 0, text, sizeof(text), &error, 3000));
    QCOMPARE(GetLastError(), ERR_DISCONNECTED);
    QTRY_COMPARE_WITH_TIMEOUT(
        [] {
            // The expression is evaluated afresh on each try and holds the lock just for the read,
            // so OnDisconnect can add its entry between two tries.
            QMutexLocker lock(&g_mutex);
            return g_disconnects.size();
        }(),
        1, 3000);
    Logout(h);
    const LoginHandle again = LoginTo(2);
    QVERIFY(again > 0);
    Logout(again);
}

void TestControllerLib::alarmMessages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    // Each row names one integer to check: its byte offset in the message buffer and the value
    // expected there. In this row channel 1 is looked for at offset 4.
    QTest::newRow("door not closed") << 12663 << QJsonObject{{"channel", 1}, {"action", 0}} << 4 << 1;
    QTest::newRow("break in") << 12664 << QJsonObject{{"channel", 3}} << 4 << 3;
    QTest::newRow("repeat enter") << 12665 << QJsonObject{{"channel", 2}} << 4 << 2;
    QTest::newRow("duress") << 12672 << QJsonObject{{"channel", 0}, {"cardNumber", "00AB"}} << 4 << 0;
    QTest::newRow("door status") << 12677 << QJsonObject{{"channel", 1}, {"state", 2}} << 32 << 2;
    QTest::newRow("remote open") << 12684 << QJsonObject{{"channel", 1}} << 4 << 1;
    QTest::newRow("chassis") << 12659 << QJsonObject{{"action", 1}} << 4 << 1;
    // The same code as the row above, but a different place: there the action is read at offset 4,
    // here the channel at 32.
    QTest::newRow("reader chassis") << 12659 << QJsonObject{{"channel", 2}, {"reader", "3"}} << 32 << 2;
    QTest::newRow("8500") << 8500 << QJsonObject{{"time", QJsonArray{2024, 1, 2, 3, 4, 5}}} << 12 << 2024;
    QTest::newRow("alarm input") << 8565 << QJsonObject{{"input", 1}, {"state", 1}, {"alarmState", 7}} << 36 << 7;
    QTest::newRow("12712") << 12712 << QJsonObject{} << 4 << 0;
    QTest::newRow("12288") << 12288 << QJsonObject{{"status", 0}} << 4 << 0;
}

void TestControllerLib::alarmMessages()
{
    QFETCH(int, code);
    QFETCH(QJsonObject, fields);
    QFETCH(int, offset);
    QFETCH(int, value);
    const LoginHandle h = LoginTo(0);
    QVERIFY(StartListen(h));
    QVERIFY(Cmd("alarm", 0, {{"code", code}, {"fields", fields}}).value("ok").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(MessagesOf(code).size(), 1, 20000);
    // The emulator is given named fields and the library lays them out in a binary buffer, so this
    // checks the position as well as the value.
    QCOMPARE(IntAt(MessagesOf(code).first().buffer, offset), value);
    Logout(h);
}

void TestControllerLib::fingerprintCollection()
{
    const LoginHandle h = LoginTo(0);
    QVERIFY(StartListen(h));
    FingerprintCollectBlock block{};
    block.size = sizeof(block);
    block.reader = 2;
    std::strcpy(block.user, "17");
    // The call only starts the collection; the fingerprint comes later as message 12685.
    QVERIFY(ControlDevice(h, CONTROL_COLLECT_FINGERPRINT, &block, 500));
    QTRY_COMPARE_WITH_TIMEOUT(MessagesOf(12685).size(), 1, 20000);
    const Received r = MessagesOf(12685).first();
    // The reader was passed as the number 2 and comes back as text at offset 32.
    QCOMPARE(TextAt(r.buffer, 32), QStringLiteral("2"));
    QCOMPARE(r.fingerprint.size(), IntAt(r.buffer, 64) * IntAt(r.buffer, 68));
    // This is the size OnMessage copied through the pointer, so it shows that the pointer and both
    // counts fit together.
    QCOMPARE(r.fingerprint.size(), 256);

    // Counts that promise more bytes than came are cut to what came.
    QVERIFY(Cmd("alarm", 0, {{"code", 12685},
                             {"fields", QJsonObject{{"packetLength", 256}, {"packetCount", 3}}},
                             {"fingerprint", QString(512, QLatin1Char('A'))}}).value("ok").toBool());
    // No fingerprint is given at all, though two packets are announced: the count delivered has to
    // be 0.
    QVERIFY(Cmd("alarm", 0, {{"code", 12685}, {"fields", QJsonObject{{"packetLength", 256}, {"packetCount", 2}}}})
                .value("ok").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(MessagesOf(12685).size(), 3, 20000);
    // 512 hexadecimal digits make 256 bytes, each 0xAA. Three packets of 256 were promised, 768
    // bytes in all, but only 256 / 256 = 1 came, so the count at offset 68 is 1.
    QCOMPARE(IntAt(MessagesOf(12685).at(1).buffer, 68), 1);
    QCOMPARE(MessagesOf(12685).at(1).fingerprint, QByteArray(256, char(0xAA)));
    QCOMPARE(IntAt(MessagesOf(12685).at(2).buffer, 68), 0);
    QVERIFY(MessagesOf(12685).at(2).fingerprint.isEmpty());
    Logout(h);
}

void TestControllerLib::doorOpenAndClose()
{
    const LoginHandle h = LoginTo(0);
    QVERIFY(StartListen(h));
    // Door 3 is the last of controller 0's four doors, as numbering starts at 0.
    DoorControlParam door{12, 3, 0};
    QCOMPARE(ControlDevice(h, CONTROL_OPEN_DOOR, &door, 3000), 1);
    DoorStateQuery state{12, 3, 0};
    int returned = 0;
    QVERIFY(QueryDeviceState(h, QUERY_DOOR_STATE, reinterpret_cast<char*>(&state), sizeof(state), &returned, 3000));
    // Opening gives state 1 and closing gives 2. The door message uses the same numbers, at offset
    // 32.
    QCOMPARE(state.state, 1);
    QTRY_COMPARE_WITH_TIMEOUT(MessagesOf(12677).size(), 1, 20000);
    QCOMPARE(IntAt(MessagesOf(12677).first().buffer, 32), 1);

    QCOMPARE(ControlDevice(h, CONTROL_CLOSE_DOOR, &door, 3000), 1);
    QVERIFY(QueryDeviceState(h, QUERY_DOOR_STATE, reinterpret_cast<char*>(&state), sizeof(state), &returned, 3000));
    QCOMPARE(state.state, 2);

    // A door the controller does not have: the controller's answer decides.
    DoorControlParam missing{12, 7, 0};
    QCOMPARE(ControlDevice(h, CONTROL_OPEN_DOOR, &missing, 3000), 0);
    QCOMPARE(int(GetLastError()), int(ERR_REFUSED));
    Logout(h);
    // After the logout even the door that exists is refused, this time because of the handle and
    // not by the controller.
    QCOMPARE(ControlDevice(h, CONTROL_OPEN_DOOR, &door, 3000), 0);
    QCOMPARE(int(GetLastError()), int(ERR_NOT_LOGGED_IN));
}

void TestControllerLib::cardRecords()
{
    const LoginHandle h = LoginTo(1);
    QVERIFY(h > 0);
    // Clearing needs just the type, so the record pointer is null and its length 0. The test
    // starts this way because earlier tests may have left cards on this controller.
    RecordBlock clear{int32_t(sizeof(RecordBlock)), RECORD_TYPE_CARD, nullptr, 0, 0};
    QVERIFY(ControlDevice(h, CONTROL_RECORD_CLEAR, &clear, 500));
    QCOMPARE(Count(h, RECORD_TYPE_CARD), 0);

    // Update of a missing record inserts it.
    CardRecord card = MakeCard("00C0FFEE", {0, 1});
    QVERIFY(Update(h, RECORD_TYPE_CARD, &card, sizeof(card)));
    QCOMPARE(Count(h, RECORD_TYPE_CARD), 1);
    // Same record number with changed content: the count has to stay 1, which shows that the
    // record was replaced and not added.
    card.emStatus = 1;
    std::strcpy(card.szPsw, "4321");
    QVERIFY(Update(h, RECORD_TYPE_CARD, &card, sizeof(card)));
    QCOMPARE(Count(h, RECORD_TYPE_CARD), 1);

    // Read back with the state query.
    CardRecord read{};
    // The caller sets the size and the number of the wanted record, and the library fills in the
    // rest. The data comes back through the pointer in the block, so the buffer handed to
    // QueryDeviceState is the block and not the card.
    read.size = sizeof(read);
    read.recordNumber = 0xC0FFEE;
    RecordBlock block{int32_t(sizeof(RecordBlock)), RECORD_TYPE_CARD, &read, int32_t(sizeof(read)), 0};
    int returned = 0;
    QVERIFY(QueryDeviceState(h, QUERY_CARD_RECORD, reinterpret_cast<char*>(&block), sizeof(block), &returned, 500));
    QCOMPARE(QByteArray(read.cardNumber), QByteArray("00C0FFEE"));
    QCOMPARE(read.emStatus, 1);
    QCOMPARE(QByteArray(read.szPsw), QByteArray("4321"));
    QCOMPARE(read.nDoorNum, 2);
    QCOMPARE(read.sznDoors[1], 1);
    QCOMPARE(read.sznTimeSectionNo[1], 255);

    // Insert: the controller assigns a number when none is given, and refuses a taken one.
    InsertBlock insert{};
    insert.size = sizeof(insert);
    CardRecord fresh = MakeCard("0000BEEF", {0});
    // -1 asks the controller to choose the number, which is returned in insert.result.
    fresh.recordNumber = -1;
    insert.record = RecordBlock{int32_t(sizeof(RecordBlock)), RECORD_TYPE_CARD, &fresh, int32_t(sizeof(fresh)), 0};
    insert.result.size = 8;
    QVERIFY(ControlDevice(h, CONTROL_RECORD_INSERT, &insert, 500));
    QVERIFY(insert.result.recordNumber > 0);
    // The insert block points at fresh, so this changes what the next insert sends. 0xC0FFEE is
    // already in use: the insert fails and the count stays at 2.
    fresh.recordNumber = 0xC0FFEE;
    QCOMPARE(ControlDevice(h, CONTROL_RECORD_INSERT, &insert, 500), 0);
    QCOMPARE(Count(h, RECORD_TYPE_CARD), 2);

    QVERIFY(Remove(h, RECORD_TYPE_CARD, 0xC0FFEE));
    // The first removal took the record away, so the second has to say that there is none; the
    // query that follows fails in the same way.
    QCOMPARE(Remove(h, RECORD_TYPE_CARD, 0xC0FFEE), 0);
    QCOMPARE(int(GetLastError()), int(ERR_NO_SUCH_RECORD));
    QCOMPARE(QueryDeviceState(h, QUERY_CARD_RECORD, reinterpret_cast<char*>(&block), sizeof(block), &returned, 500), false);
    QCOMPARE(int(GetLastError()), int(ERR_NO_SUCH_RECORD));

    QVERIFY(ControlDevice(h, CONTROL_RECORD_CLEAR, &clear, 500));
    QCOMPARE(Count(h, RECORD_TYPE_CARD), 0);

    // A block shorter than the record is refused before anything is sent.
    QCOMPARE(Update(h, RECORD_TYPE_CARD, &card, 100), 0);
    QCOMPARE(int(GetLastError()), int(ERR_BAD_ARGUMENT));
    Logout(h);
}

void TestControllerLib::cardWithFingerprints()
{
    const LoginHandle h = LoginTo(1);
    QByteArray prints(512, '\0');
    // Neighbouring bytes differ by 7, so data that came back shifted or cut would not compare
    // equal.
    for (int i = 0; i < prints.size(); ++i)
        prints[i] = char(i * 7);
    CardRecord card = MakeCard("0000F00D", {1});
    card.fingerprintBlock = 16;
    // Two packets of 256 bytes describe exactly the 512 bytes of prints. The card only points at
    // them, so prints has to live until the update has returned.
    card.fingerprintPacketLength = 256;
    card.fingerprintCount = 2;
    card.fingerprintData = reinterpret_cast<const uint8_t*>(prints.constData());
    QVERIFY(Update(h, RECORD_TYPE_CARD, &card, sizeof(card), CONTROL_RECORD_UPDATE_WITH_FINGERPRINT));

    QByteArray back(10240, '\0');
    CardRecord read{};
    read.size = sizeof(read);
    read.recordNumber = 0xF00D;
    // The read has to ask for the fingerprints and bring its own buffer. The library reports in
    // readPacketLength and readPacketCount how much it put there.
    read.fingerprintWanted = 1;
    read.readBuffer = reinterpret_cast<uint8_t*>(back.data());
    read.readBufferSize = back.size();
    RecordBlock block{int32_t(sizeof(RecordBlock)), RECORD_TYPE_CARD, &read, int32_t(sizeof(read)), 0};
    int returned = 0;
    QVERIFY(QueryDeviceState(h, QUERY_CARD_RECORD_WITH_FINGERPRINT, reinterpret_cast<char*>(&block), 16, &returned, 500));
    QCOMPARE(read.readPacketLength, 256);
    QCOMPARE(read.readPacketCount, 2);
    QCOMPARE(back.left(512), prints);

    // A buffer with room for one packet gets one.
    read.readBufferSize = 300;
    QVERIFY(QueryDeviceState(h, QUERY_CARD_RECORD_WITH_FINGERPRINT, reinterpret_cast<char*>(&block), 16, &returned, 500));
    QCOMPARE(read.readPacketCount, 1);
    Logout(h);
}

void TestControllerLib::passwordAndHolidayRecords()
{
    const LoginHandle h = LoginTo(1);
    PasswordRecord pw{};
    pw.size = sizeof(pw);
    pw.recordNumber = 0x1234;
    // 4660 is 0x1234 in decimal, the record number as text.
    std::strcpy(pw.recordText, "4660");
    std::strcpy(pw.password, "9876");
    pw.doorCount = 1;
    QVERIFY(Update(h, RECORD_TYPE_PASSWORD, &pw, sizeof(pw)));
    // Expects no other password on controller 1, so a test that leaves one behind there must not
    // run earlier.
    QCOMPARE(Count(h, RECORD_TYPE_PASSWORD), 1);
    QVERIFY(Remove(h, RECORD_TYPE_PASSWORD, 0x1234));
    QCOMPARE(Remove(h, RECORD_TYPE_PASSWORD, 0x1234), 0);

    HolidayRecord holiday{};
    holiday.size = sizeof(holiday);
    holiday.recordNumber = 4;
    holiday.doorCount = 2;
    holiday.doors[1] = 1;
    holiday.start = DeviceTime{2016, 5, 1, 0, 0, 0};
    holiday.end = DeviceTime{2016, 5, 3, 23, 59, 58};
    holiday.enabled = 1;
    QVERIFY(Update(h, RECORD_TYPE_HOLIDAY, &holiday, sizeof(holiday)));
    // Read from the emulator's own state and not through the library, so the end time is checked
    // as it was stored, down to the second.
    const QJsonArray stored = m_emu->Dump(1).value("holidays").toArray();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().toObject().value("end").toArray(), (QJsonArray{2016, 5, 3, 23, 59, 58}));
    Logout(h);
}

void TestControllerLib::findAcrossThousandCards()
{
    QVERIFY(Cmd("fill", 2, {{"kind", "cards"}, {"count", 1000}}).value("ok").toBool());
    const LoginHandle h = LoginTo(2);
    FindStartIn in{int32_t(sizeof(FindStartIn)), RECORD_TYPE_CARD, nullptr};
    FindStartOut out{8, 0};
    QVERIFY(FindRecordsStart(h, &in, &out, 500));
    FindCountIn countIn{8, out.findHandle};
    CountOut count{8, 0};
    QVERIFY(GetFindCount(&countIn, &count, 500));
    QCOMPARE(count.count, 1000);

    std::vector<CardRecord> batch(10);
    QSet<int> numbers;
    for (;;) {
        for (CardRecord& c : batch) {
            // Each record is reset before the next call and given its size again, so values left
            // from the previous batch cannot pass for new ones.
            c = CardRecord{};
            c.size = sizeof(CardRecord);
        }
        FindNextIn next{12, out.findHandle, 10};
        FindNextOut result{int32_t(sizeof(FindNextOut)), 0, batch.data(), 10, 0};
        const int n = FindRecordsNext(&next, &result, 500);
        QVERIFY(n >= 0);
        // A result of 0 ends the walk, while a failure is negative and was caught above. With 1000
        // cards in full batches of 10, that is 100 calls with data and one more that returns 0.
        if (n == 0)
            break;
        QCOMPARE(result.returned, n);
        for (int i = 0; i < n; ++i) {
            QCOMPARE(batch[i].recordNumber, int32_t(QByteArray(batch[i].cardNumber).toUInt(nullptr, 16)));
            // A set, so a card delivered twice counts once and the size would then differ from the
            // number of cards read.
            numbers.insert(batch[i].recordNumber);
        }
    }
    QCOMPARE(numbers.size(), 1000);
    QVERIFY(FindRecordsClose(out.findHandle));
    FindNextIn stale{12, out.findHandle, 10};
    FindNextOut staleOut{int32_t(sizeof(FindNextOut)), 0, batch.data(), 10, 0};
    // A closed search returns -1, which differs from the 0 that marks the end of the records.
    QCOMPARE(FindRecordsNext(&stale, &staleOut, 500), -1);
    Logout(h);
}

void TestControllerLib::accessRecordsNewestFirst()
{
    // One record per hour going back from now: the newest has to be less than two minutes old, and
    // each of the following ones older than the one before.
    QVERIFY(Cmd("fill", 2, {{"kind", "records"}, {"count", 25}, {"spacingMinutes", 60}}).value("ok").toBool());
    const LoginHandle h = LoginTo(2);
    FindStartIn in{int32_t(sizeof(FindStartIn)), RECORD_TYPE_ACCESS, nullptr};
    FindStartOut out{8, 0};
    QVERIFY(FindRecordsStart(h, &in, &out, 500));
    std::vector<AccessRecord> batch(10);
    QList<QDateTime> times;
    int n;
    do {
        for (AccessRecord& r : batch) {
            r = AccessRecord{};
            r.size = sizeof(AccessRecord);
        }
        FindNextIn next{12, out.findHandle, 10};
        FindNextOut result{int32_t(sizeof(FindNextOut)), 0, batch.data(), 10, 0};
        // With 25 records the calls return 10, 10, 5 and then 0, which ends the loop.
        n = FindRecordsNext(&next, &result, 500);
        QVERIFY(n >= 0);
        for (int i = 0; i < n; ++i) {
            const DeviceTime& t = batch[i].time;
            times.append(QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC));
            QCOMPARE(QByteArray(batch[i].reader), QByteArray("1"));
        }
    } while (n > 0);
    QCOMPARE(times.size(), 25);
    // Strictly newer: two equal times fail as well, so a record returned twice is noticed.
    for (int i = 1; i < times.size(); ++i)
        QVERIFY(times[i - 1] > times[i]);
    // Stored times are UTC.
    QVERIFY(qAbs(times.first().secsTo(QDateTime::currentDateTimeUtc())) < 120);
    FindRecordsClose(out.findHandle);

    RecordCountIn countIn{};
    countIn.size = sizeof(countIn);
    countIn.type = RECORD_TYPE_ACCESS;
    CountOut count{8, 0};
    QVERIFY(GetRecordCount(h, &countIn, &count, 500));
    // The count is asked for without a search and covers all access records on controller 2, so
    // earlier tests must not have made any there.
    QCOMPARE(count.count, 25);
    Logout(h);
}

void TestControllerLib::logQuery()
{
    // The order of the two alarms matters: the log is read newest first, so the second alarm is
    // entry 0 and this one is entry 1.
    QVERIFY(Cmd("alarm", 1, {{"code", 12672}, {"fields", QJsonObject{{"channel", 1}, {"cardNumber", "00ABCDEF"}}}})
                .value("ok").toBool());
    QVERIFY(Cmd("alarm", 1, {{"code", 12659}, {"fields", QJsonObject{{"channel", 3}, {"reader", "4"}}}}).value("ok").toBool());
    const LoginHandle h = LoginTo(1);
    LogStartIn in{4};
    LogStartOut out{4};
    const LogQueryHandle q = StartLogQuery(h, &in, &out, 500);
    QVERIFY(q != 0);
    std::vector<LogEntry> entries(10);
    // The caller states the size of each entry and the room for its detail text before the query.
    for (LogEntry& e : entries) {
        e.size = sizeof(LogEntry);
        e.detailCapacity = 1028;
    }
    LogNextIn next{8, 10};
    LogNextOut result{int32_t(sizeof(LogNextOut)), 10, entries.data(), 0, 0};
    QVERIFY(QueryNextLog(q, &next, &result, 500));
    // At least two, because earlier tests have used controller 1 and may have left entries of
    // their own.
    QVERIFY(result.returned >= 2);

    // Newest first; the detail text holds the words at the positions the client reads.
    const QString reader = QString::fromLatin1(entries[0].detail);
    const int type = reader.indexOf("AlarmType");
    const int channel = reader.indexOf("Channel");
    // The positions are fixed distances from the words. The value starts 14 characters after the
    // start of "AlarmType", five behind its nine letters, and ends 7 before "Channel". One more or
    // one fewer blank in the detail text would break this.
    QCOMPARE(reader.mid(type + 14, channel - 7 - (type + 14)), QStringLiteral("ReaderChassisIntruded"));
    // The channel is a single digit 11 characters after the start of "Channel", which is four
    // behind its seven letters.
    QCOMPARE(reader.mid(channel + 11, 1), QStringLiteral("3"));

    const QString duress = QString::fromLatin1(entries[1].detail);
    const int cardId = duress.indexOf("CardId");
    QCOMPARE(duress.mid(duress.indexOf("AlarmType") + 14, duress.indexOf("Channel") - 7 - (duress.indexOf("AlarmType") + 14)),
             QStringLiteral("Duress"));
    QCOMPARE(duress.mid(cardId + 11, duress.indexOf(',', cardId) - (cardId + 11)), QStringLiteral("00ABCDEF"));

    // Logs are in the controller's local time.
    const DeviceTime& t = entries[0].time;
    const QJsonArray local = m_emu->Dump(1).value("clockLocal").toArray();
    QCOMPARE(t.year, local.at(0).toInt());
    QVERIFY(StopLogQuery(q));
    QVERIFY(!QueryNextLog(q, &next, &result, 500));
    Logout(h);
}

void TestControllerLib::timeGetAndSet()
{
    const LoginHandle h = LoginTo(1);
    const DeviceTime wanted{2024, 3, 7, 9, 5, 0};
    QVERIFY(SetDeviceTime(h, &wanted));
    DeviceTime got{};
    QVERIFY(GetDeviceTime(h, &got, 3000));
    const QDateTime a(QDate(2024, 3, 7), QTime(9, 5, 0), Qt::UTC);
    const QDateTime b(QDate(got.year, got.month, got.day), QTime(got.hour, got.minute, got.second), Qt::UTC);
    // The clock runs on between setting and reading, hence the margin of 2 seconds.
    QVERIFY2(qAbs(a.secsTo(b)) <= 2, qPrintable(b.toString()));

    // With the NTP zone at +8:00 (index 13) the local clock runs 8 hours ahead of UTC.
    char buffer[4096] = {};
    int error = 0;
    // The length 16 is the 15 characters of the text and its closing zero. In
    // rebootDropsAndRestoreDefaults the 17 leaves the zero out; both ways are accepted.
    QVERIFY(SetConfig(h, "NTP", -1, "{\"timeZone\":13}", 16, &error, nullptr, 5000));
    QVERIFY(SetDeviceTime(h, &wanted));
    const QJsonObject state = m_emu->Dump(1);
    const QJsonArray utc = state.value("clockUtc").toArray();
    // The device time is local: 9 o'clock at +8:00 is 9 - 8 = 1 o'clock UTC.
    QCOMPARE(utc.at(3).toInt(), 1);
    QVERIFY(GetConfig(h, "NTP", -1, buffer, sizeof(buffer), &error, 5000));
    // Back to zone 0, so that later tests on this controller do not meet a shifted clock.
    QVERIFY(SetConfig(h, "NTP", -1, "{\"timeZone\":0}", 15, &error, nullptr, 5000));
    Logout(h);
    QVERIFY(!GetDeviceTime(h, &got, 3000));
}

void TestControllerLib::deviceInfoQueries()
{
    const LoginHandle h = LoginTo(0);
    SystemInfo info{};
    int returned = 0;
    QVERIFY(QueryDeviceState(h, QUERY_SYSTEM_INFO, reinterpret_cast<char*>(&info), sizeof(info), &returned, 500));
    QCOMPARE(returned, int(sizeof(SystemInfo)));
    QVERIFY(QByteArray(info.softwareVersion).startsWith("V"));
    // The date is packed into one number, with the year above bit 16, then the month and the day
    // in one byte each: (2015 << 16) | (9 << 8) | 16.
    QCOMPARE(info.buildDate >> 16, 2015u);
    QCOMPARE((info.buildDate >> 8) & 0xff, 9u);
    QCOMPARE(info.buildDate & 0xff, 16u);
    // 100 bytes are too few for a SystemInfo, so the call has to fail and not fill a part of it.
    QVERIFY(!QueryDeviceState(h, QUERY_SYSTEM_INFO, reinterpret_cast<char*>(&info), 100, &returned, 500));

    char caps[128] = {};
    QVERIFY(QueryCapabilities(h, "accessControlManager.getCaps", -1, caps, sizeof(caps), &returned, 800));
    int doors = 0;
    int size = 0;
    // For this name ParseConfig fills a plain integer, so the target size is 4. The 4 in size
    // counts bytes written, and the 4 in doors is controller 0's door count.
    QVERIFY(ParseConfig("accessControlManager.getCaps", caps, &doors, 4, &size));
    QCOMPARE(size, 4);
    QCOMPARE(doors, 4);
    QVERIFY(!QueryDeviceState(h, 9999, reinterpret_cast<char*>(&info), sizeof(info), &returned, 500));
    QCOMPARE(int(GetLastError()), int(ERR_UNSUPPORTED));
    Logout(h);
}

void TestControllerLib::configRoundTrip_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    // Size is the length of the binary record and offset the byte position of the integer to
    // change. Channel -1 is used for settings that belong to no door or index.
    QTest::newRow("AccessControl open method") << QByteArray("AccessControl") << 2 << 1052 << 164 << 12;
    QTest::newRow("AccessControl repeat enter") << QByteArray("AccessControl") << 0 << 1052 << 188 << 1;
    // A nested offset, written as base plus index times stride: 200 + 112 * 3 + 28 * 2 + 24 = 616.
    // Indexes start at 0, so this is the fourth block of 112 bytes and the third of 28 within it.
    QTest::newRow("AccessControl section method") << QByteArray("AccessControl") << 1 << 1052 << 200 + 112 * 3 + 28 * 2 + 24 << 12;
    QTest::newRow("AccessControl auto remote") << QByteArray("AccessControl") << 3 << 1052 << 1028 << 7;
    QTest::newRow("AccessControlGeneral") << QByteArray("AccessControlGeneral") << -1 << 1784 << 1628 + 4 << 3;
    QTest::newRow("OpenDoorRoute count") << QByteArray("OpenDoorRoute") << 0 << 2116 << 0 << 2;
    // 672 + 84 + 16 = 772, inside the 788 bytes of the record: index 6 of the blocks of 112 bytes,
    // then index 3 of the blocks of 28.
    QTest::newRow("AccessTimeSchedule") << QByteArray("AccessTimeSchedule") << 4 << 788 << 112 * 6 + 28 * 3 + 16 << 30;
    QTest::newRow("OpenDoorGroup") << QByteArray("OpenDoorGroup") << 1 << 9252 << 44 + 2312 * 2 + 36 * 5 << 1;
    QTest::newRow("NTP") << QByteArray("NTP") << -1 << 400 << 268 << 9;
    QTest::newRow("Network valid") << QByteArray("Network") << -1 << 45828 << 384 << 1;
}

void TestControllerLib::configRoundTrip()
{
    QFETCH(QByteArray, name);
    QFETCH(int, channel);
    QFETCH(int, size);
    QFETCH(int, offset);
    QFETCH(int, value);
    const LoginHandle h = LoginTo(0);
    QByteArray buffer(40960, '\0');
    QByteArray record(size, '\0');
    int error = -1;
    int returned = 0;
    QVERIFY(GetConfig(h, name.constData(), channel, buffer.data(), buffer.size(), &error, 500));
    QCOMPARE(error, 0);
    QVERIFY(ParseConfig(name.constData(), buffer.constData(), record.data(), size, &returned));
    QCOMPARE(returned, size);
    const QByteArray before = record;

    // QByteArray shares its data between copies until one is written to. The non-const data()
    // gives record its own copy first, so before keeps the old content.
    std::memcpy(record.data() + offset, &value, 4);
    // Cleared before each reuse, so the tail of an earlier, longer text cannot be taken for part
    // of the new one.
    buffer.fill('\0');
    QVERIFY(PackConfig(name.constData(), record.constData(), size, buffer.data(), buffer.size()));
    int restart = -1;
    QVERIFY(SetConfig(h, name.constData(), channel, buffer.constData(), buffer.size(), &error, &restart, 1000));

    QByteArray again(size, '\0');
    buffer.fill('\0');
    QVERIFY(GetConfig(h, name.constData(), channel, buffer.data(), buffer.size(), &error, 500));
    QVERIFY(ParseConfig(name.constData(), buffer.constData(), again.data(), size, &returned));
    int32_t read;
    std::memcpy(&read, again.constData() + offset, 4);
    QCOMPARE(read, value);
    // Every other field the record carries came back as it was.
    again.replace(offset, 4, before.mid(offset, 4));
    QCOMPARE(again, before);

    // Restore the controller's setting for the other tests.
    buffer.fill('\0');
    QVERIFY(PackConfig(name.constData(), before.constData(), size, buffer.data(), buffer.size()));
    QVERIFY(SetConfig(h, name.constData(), channel, buffer.constData(), buffer.size(), &error, &restart, 1000));
    Logout(h);
}

void TestControllerLib::configRefusals()
{
    const LoginHandle h = LoginTo(1);  // two doors
    char buffer[40960];
    int error = 0;
    // Two doors have channels 0 and 1, so 2 is the first one outside.
    QVERIFY(!GetConfig(h, "AccessControl", 2, buffer, sizeof(buffer), &error, 500));
    QCOMPARE(error, int(ERR_BAD_ARGUMENT));
    QVERIFY(!GetConfig(h, "NoSuchThing", -1, buffer, sizeof(buffer), &error, 500));
    QCOMPARE(error, int(ERR_UNSUPPORTED));
    // A valid name and channel, but 16 bytes cannot hold the text: the call fails and does not
    // deliver a cut one.
    QVERIFY(!GetConfig(h, "AccessControl", 0, buffer, 16, &error, 500));
    QCOMPARE(error, int(ERR_BUFFER_TOO_SMALL));
    QVERIFY(!SetConfig(h, "AccessControl", 0, "{not json", 9, &error, nullptr, 500));
    QCOMPARE(error, int(ERR_CONFIG));
    Logout(h);
}

void TestControllerLib::networkChange()
{
    const LoginHandle h = LoginTo(2);
    QByteArray buffer(40960, '\0');
    QByteArray record(sizeof(NetworkConfig), '\0');
    // The byte array has the size of the structure and is filled through this pointer, which stays
    // good as long as record is not resized or copied and then written to.
    auto* network = reinterpret_cast<NetworkConfig*>(record.data());
    int error = 0;
    int returned = 0;
    // The 0 means that the call brings no wait of its own, so the 2000 ms from SetLoginWait apply.
    QVERIFY(GetConfig(h, "Network", -1, buffer.data(), buffer.size(), &error, 0));
    QVERIFY(ParseConfig("Network", buffer.constData(), network, record.size(), &returned));
    QCOMPARE(QByteArray(network->ipAddress), m_emu->AddressBytes(2));
    QVERIFY(network->subnetMask[0] && network->gateway[0]);

    network->interfaceValid = 1;
    std::strcpy(network->ipAddress, "127.0.9.9");
    std::strcpy(network->subnetMask, "255.255.0.0");
    std::strcpy(network->gateway, "127.0.9.1");
    buffer.fill('\0');
    QVERIFY(PackConfig("Network", network, record.size(), buffer.data(), buffer.size()));
    int restart = 0;
    QVERIFY(SetConfig(h, "Network", -1, buffer.constData(), buffer.size(), &error, &restart, 1000));
    // Unlike the other calls, this one looks at the restart flag: a change of address has to
    // report that the controller needs a restart.
    QCOMPARE(restart, 1);
    // The dump files settings by name and then by channel, with the channel as text, hence "-1".
    // The emulator still answers at its first address, which later tests use for their logins.
    const QJsonObject stored = m_emu->Dump(2).value("configs").toObject().value("Network").toObject().value("-1").toObject();
    QCOMPARE(stored.value("ipAddress").toString(), QStringLiteral("127.0.9.9"));
    QCOMPARE(stored.value("subnetMask").toString(), QStringLiteral("255.255.0.0"));
    QCOMPARE(stored.value("gateway").toString(), QStringLiteral("127.0.9.1"));
    Logout(h);
}

void TestControllerLib::passwordChange()
{
    // Uses an emulator of its own, so the password that the other tests log in with is not
    // touched.
    EmulatorProcess emu({2}, QStringLiteral("old-pass"));
    QVERIFY(emu.IsReady());
    int error = 0;
    LoginDeviceInfo info{};
    const LoginHandle h = Login(emu.AddressBytes(0).constData(), emu.Port(), "admin", "old-pass", 0, nullptr, &info, &error);
    QVERIFY(h > 0);
    AccountRecord fresh{};
    AccountRecord old{};
    fresh.size = old.size = sizeof(AccountRecord);
    std::strcpy(fresh.userName, "admin");
    std::strcpy(old.userName, "admin");
    std::strcpy(fresh.password, "new-pass");
    std::strcpy(old.password, "wrong");
    // With a wrong old password the change is refused and nothing changes: the same request with
    // the right one works just after.
    QVERIFY(!AccountOperate(h, ACCOUNT_CHANGE_PASSWORD, &fresh, &old, nullptr, 3000));
    QCOMPARE(int(GetLastError()), int(ERR_BAD_PASSWORD));
    std::strcpy(old.password, "old-pass");
    QVERIFY(AccountOperate(h, ACCOUNT_CHANGE_PASSWORD, &fresh, &old, nullptr, 3000));
    Logout(h);
    // Fails because the handle was logged out, although the passwords in it are those that worked
    // a moment ago.
    QVERIFY(!AccountOperate(h, ACCOUNT_CHANGE_PASSWORD, &fresh, &old, nullptr, 3000));

    QCOMPARE(Login(emu.AddressBytes(0).constData(), emu.Port(), "admin", "old-pass", 0, nullptr, &info, &error), 0L);
    const LoginHandle again = Login(emu.AddressBytes(0).constData(), emu.Port(), "admin", "new-pass", 0, nullptr, &info, &error);
    QVERIFY(again > 0);
    Logout(again);
}

void TestControllerLib::upgradeWithProgress_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("passes") << false;
    QTest::newRow("fails") << true;
}

void TestControllerLib::upgradeWithProgress()
{
    QFETCH(bool, fails);
    QTemporaryFile firmware;
    QVERIFY(firmware.open());
    firmware.write(QByteArray(200 * 1024, 'F'));
    firmware.close();
    QVERIFY(Cmd("upgradeResult", 0, {{"fail", fails}}).value("ok").toBool());

    const LoginHandle h = LoginTo(0);
    // An empty file name is refused at the start: no handle, and an error about the file.
    QCOMPARE(StartUpgrade(h, 0, "", &OnProgress, nullptr), 0L);
    QCOMPARE(int(GetLastError()), int(ERR_UPGRADE_FILE));
    const UpgradeHandle u = StartUpgrade(h, 0, firmware.fileName().toLocal8Bit().constData(), &OnProgress, nullptr);
    QVERIFY(u != 0);
    QVERIFY(SendUpgrade(u));
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            QMutexLocker lock(&g_mutex);
            // Total 0 marks the closing call. The progress reports before it carry the real size,
            // so the wait cannot end on one of them.
            return !g_progress.isEmpty() && g_progress.last().total == 0;
        }(),
        10000);
    QMutexLocker lock(&g_mutex);
    QCOMPARE(g_progress.last().sent, fails ? -2 : -1);
    // At least three progress reports and the closing one. The last but one has to reach 200 *
    // 1024 = 204800 bytes in the failing row too, as the failure comes after everything was sent.
    QVERIFY(g_progress.size() >= 4);
    QCOMPARE(g_progress.at(g_progress.size() - 2).sent, 200 * 1024);
    // Leaves out the last entry, whose -1 or -2 is a result and not a byte count.
    for (int i = 1; i < g_progress.size() - 1; ++i)
        QVERIFY(g_progress[i].sent > g_progress[i - 1].sent);
    // Released before the library is called again: OnProgress takes the same mutex, and a call
    // that had to wait for that callback would never return.
    lock.unlock();
    QVERIFY(StopUpgrade(u));
    QVERIFY(!StopUpgrade(u));
    if (!fails)
        QVERIFY(m_emu->Dump(0).value("upgrades").toInt() > 0);
    // The emulator keeps the chosen result, so it is set back to success for what follows.
    Cmd("upgradeResult", 0, {{"fail", false}});
    Logout(h);
}

void TestControllerLib::searchFindsThreeControllers()
{
    // Set before StartSearch, so that the search asks at the emulator's port.
    qputenv("ORVO_CONTROLLER_SEARCH_PORT", QByteArray::number(m_emu->SearchPort()));
    const SearchHandle s = StartSearch(&OnFound, nullptr, 0);
    QVERIFY(s != 0);
    auto ours = [this] {
        QMutexLocker lock(&g_mutex);
        int n = 0;
        for (const QString& f : g_found) {
            // The '|' belongs to the prefix: without it an address ending in .1 would also match
            // one ending in .10.
            for (int i = 0; i < 3; ++i)
                n += f.startsWith(m_emu->Address(i) + QLatin1Char('|')) ? 1 : 0;
        }
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(ours(), 3, 20000);
    QVERIFY(StopSearch(s));
    QVERIFY(!StopSearch(s));
    {
        // Locked in a block of its own, because the init() call below takes the same mutex.
        QMutexLocker lock(&g_mutex);
        for (const QString& f : g_found)
            QVERIFY(f.endsWith(QLatin1String(kDeviceTypeNames[0])));
    }

    // The address-list search and the LAN search see the same controllers.
    init();
    SearchAddressList list{};
    list.size = sizeof(list);
    list.count = 2;
    std::strcpy(list.addresses[0], m_emu->AddressBytes(1).constData());
    std::strcpy(list.addresses[1], m_emu->AddressBytes(2).constData());
    // Only controllers 1 and 2 are on the list, so two entries are expected, in a set that was
    // just emptied.
    QVERIFY(SearchByAddressList(&list, &OnFound, nullptr, 500));
    QTRY_COMPARE_WITH_TIMEOUT(ours(), 2, 20000);

    QByteArray lan(31201, '\0');
    int returned = 0;
    QVERIFY(SearchLan(lan.data(), lan.size(), &returned, 500));
    // The amount returned is in bytes, so it is compared with the size of three entries.
    QVERIFY(returned >= 3 * int(sizeof(LanSearchEntry)));

    // A found controller takes new network settings when the password proves right.
    SearchedDevice device{};
    device.size = sizeof(device);
    std::strcpy(device.ip, "127.0.8.8");
    std::strcpy(device.subnetMask, "255.255.255.0");
    std::strcpy(device.gateway, "127.0.8.1");
    // The ip field holds the new address, so the controller to change is named by its MAC address.
    const QByteArray mac = m_emu->Dump(1).value("mac").toString().toLatin1();
    std::strcpy(device.mac, mac.constData());
    std::strcpy(device.loginUser, "admin");
    std::strcpy(device.loginPassword, "bad");
    QVERIFY(!SetFoundDeviceNetwork(&device, 1000));
    std::strcpy(device.loginPassword, m_emu->Password().constData());
    QVERIFY(SetFoundDeviceNetwork(&device, 1000));
    const QJsonObject network = m_emu->Dump(1).value("configs").toObject().value("Network").toObject().value("-1").toObject();
    QCOMPARE(network.value("ipAddress").toString(), QStringLiteral("127.0.8.8"));
}

void TestControllerLib::disconnectCallbackOnce()
{
    const LoginHandle h = LoginTo(1);
    const LoginHandle other = LoginTo(2);
    QVERIFY(h > 0 && other > 0);
    QVERIFY(Cmd("drop", 1).value("ok").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(
        [] {
            QMutexLocker lock(&g_mutex);
            return g_disconnects.size();
        }(),
        1, 3000);
    {
        QMutexLocker lock(&g_mutex);
        QCOMPARE(g_disconnects.first().first, h);
        QCOMPARE(g_disconnects.first().second, m_emu->Address(1));
    }
    DeviceTime t{};
    // The login is lost but its handle still exists: calls report a lost connection, not a missing
    // login, and the Logout below still succeeds.
    QVERIFY(!GetDeviceTime(h, &t, 500));
    QCOMPARE(int(GetLastError()), int(ERR_DISCONNECTED));
    QVERIFY(GetDeviceTime(other, &t, 500));
    QVERIFY(Logout(h));
    // A logout of our own is no disconnect.
    QVERIFY(Logout(other));
    // Nothing more came for those: the next disconnect is the one caused now.
    const LoginHandle next = AwaitDroppedLogin(2);
    QMutexLocker lock(&g_mutex);
    // One for the dropped login and one for the login dropped just now. A repeated report, or one
    // for the logout of the other login, would make it more.
    QCOMPARE(g_disconnects.size(), 2);
    QCOMPARE(g_disconnects.last().first, next);
}

LoginHandle TestControllerLib::AwaitDroppedLogin(int index)
{
    const LoginHandle h = LoginTo(index);
    // Each failure, be it the login, the command or the wait, returns 0, so one check of the
    // handle covers them all.
    if (h <= 0 || !Cmd("drop", index).value("ok").toBool())
        return 0;
    const auto arrived = [h] {
        // Locked for each look and not for the whole wait, or OnDisconnect could never add the
        // entry that is awaited.
        QMutexLocker lock(&g_mutex);
        return std::any_of(g_disconnects.cbegin(), g_disconnects.cend(),
                           [h](const auto& disconnect) { return disconnect.first == h; });
    };
    return QTest::qWaitFor(arrived, 20000) ? h : 0;
}

void TestControllerLib::slowAnswerHonoursWait()
{
    const LoginHandle h = LoginTo(0);
    QVERIFY(Cmd("slow", 0, {{"ms", 700}}).value("ok").toBool());
    DeviceTime t{};
    // The answer takes 700 ms and the call waits 200, so it times out while the connection stays
    // up.
    QVERIFY(!GetDeviceTime(h, &t, 200));
    QCOMPARE(int(GetLastError()), int(ERR_TIMEOUT));
    // The late answer to the first call is not taken for the second.
    QVERIFY(GetDeviceTime(h, &t, 3000));
    QVERIFY(t.year >= 2024);
    // The delay belongs to the controller and not to the login, so it has to be taken back for the
    // next tests.
    QVERIFY(Cmd("slow", 0, {{"ms", 0}}).value("ok").toBool());
    Logout(h);
}

// The emulator holds a call's answer for as long as the test looks, then
// lets it go at once: the call ends with the answer, not with its wait.
void TestControllerLib::heldAnswersGoOutOnRelease()
{
    const LoginHandle h = LoginTo(0);
    // A delay of 60 s is longer than the 20 s the call waits, so the answer can arrive in time
    // only through the release.
    QVERIFY(Cmd("slow", 0, {{"ms", 60000}}).value("ok").toBool());
    // Stored last in the thread. Once the test has seen it true, the plain variables bRead and t
    // are complete and can be read.
    std::atomic<bool> bDone{false};
    bool bRead = false;
    DeviceTime t{};
    std::thread call([&] {
        bRead = GetDeviceTime(h, &t, 20000);
        bDone = true;
    });
    const JoinedAtEnd joined{call};
    // A count of 1 shows that the request has reached the emulator and its answer is being held;
    // only then does it mean something that the call is not done.
    QTRY_COMPARE_WITH_TIMEOUT(Cmd("delayed", 0).value("count").toInt(), 1, 20000);
    QVERIFY(!bDone);
    // Ends the delay for later requests but does not free the answer already held, as the release
    // that follows still counts 1.
    QVERIFY(Cmd("slow", 0, {{"ms", 0}}).value("ok").toBool());
    QCOMPARE(Cmd("release", 0).value("count").toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(bDone, 20000);
    QVERIFY(bRead);
    QVERIFY(t.year >= 2024);
    QCOMPARE(Cmd("delayed", 0).value("count").toInt(), 0);
    Logout(h);
}

// A hold keeps the answer to the next request it names (op, configuration
// name and channel) until release, with every answer after it on the same
// connection; other requests before it are answered at once, and a request
// after the release is not held again.
void TestControllerLib::aHoldKeepsTheAnswerOfTheRequestItNames()
{
    const LoginHandle h = LoginTo(0);
    QVERIFY(Cmd("hold", 0, {{"ops", QJsonArray{"getConfig"}}, {"name", "AccessControl"}, {"channel", 1}})
                .value("ok")
                .toBool());
    char text[4096] = {};
    int error = 0;
    // Channel 0 is not the channel named in the hold, so it is answered at once and nothing is
    // held.
    QVERIFY(GetConfig(h, "AccessControl", 0, text, sizeof(text), &error, 3000));
    QCOMPARE(Cmd("delayed", 0).value("count").toInt(), 0);
    std::atomic<bool> bDone{false};
    bool bHeldRead = false;
    bool bLaterRead = false;
    DeviceTime t{};
    std::thread call([&] {
        char held[4096] = {};
        int nError = 0;
        bHeldRead = GetConfig(h, "AccessControl", 1, held, sizeof(held), &nError, 20000);
        // Sent only after the held call has returned, so it shows that the same connection goes on
        // working after the release.
        bLaterRead = GetDeviceTime(h, &t, 20000);
        bDone = true;
    });
    const JoinedAtEnd joined{call};
    QTRY_COMPARE_WITH_TIMEOUT(Cmd("delayed", 0).value("count").toInt(), 1, 20000);
    QVERIFY(!bDone);
    QCOMPARE(Cmd("release", 0).value("count").toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(bDone, 20000);
    QVERIFY(bHeldRead);
    QVERIFY(bLaterRead);
    // The very request that was held before: this time it is answered directly, as a hold serves
    // once.
    QVERIFY(GetConfig(h, "AccessControl", 1, text, sizeof(text), &error, 3000));
    QCOMPARE(Cmd("delayed", 0).value("count").toInt(), 0);
    Logout(h);
}

// Each answer comes within the login wait, both together do not: the login
// fails with a time-out instead of taking twice its wait.
void TestControllerLib::loginWaitBoundsTheWholeLogin()
{
    QVERIFY(Cmd("slow", 0, {{"ms", 700}}).value("ok").toBool());
    // A login takes two answers. At 700 ms each stays within the 1000, but together they take
    // 1400.
    SetLoginWait(1000);
    const LoginHandle h = LoginTo(0);
    // The usual wait and the delay are put back before the checks, since a failed check returns
    // and would leave both to the next tests. GetLastError is read after these calls and still has
    // to show the time-out of the login.
    SetLoginWait(3000);
    QVERIFY(Cmd("slow", 0, {{"ms", 0}}).value("ok").toBool());
    QCOMPARE(h, 0L);
    QCOMPARE(int(GetLastError()), int(ERR_TIMEOUT));

    // The same answers within a wait that holds both: logged in.
    QVERIFY(Cmd("slow", 0, {{"ms", 300}}).value("ok").toBool());
    // Two answers of 300 ms make 600, well within the 3000 now set.
    const LoginHandle slow = LoginTo(0);
    QVERIFY(Cmd("slow", 0, {{"ms", 0}}).value("ok").toBool());
    QVERIFY(slow > 0);
    Logout(slow);
}

// A peer that pushes before it answers the login, and after it, before
// listening is on: none of it may reach the message callback. Only what it
// pushes once listening is on does.
void TestControllerLib::pushesBeforeLoginAndListeningAreDropped()
{
    FakePeer peer([](FakePeer& p) {
        // A login is two exchanges, a challenge and the login itself. Each push carries its own
        // number, so a message that slips through tells at which stage it did.
        const QJsonObject challenge = p.Read();
        p.Push(1);
        p.Answer(challenge, {{"challenge", QString(32, QLatin1Char('A'))}});
        const QJsonObject login = p.Read();
        p.Push(2);
        p.Answer(login, {{"serialNumber", "FAKE"}, {"doorCount", 1}});
        // Logged in, not listening: a request of the caller is answered after a push.
        const QJsonObject time = p.Read();
        p.Push(3);
        p.Answer(time, {{"time", QJsonArray{2025, 1, 2, 3, 4, 5}}});
        const QJsonObject listen = p.Read();
        p.Answer(listen);
        // Follows the answer directly, so listening has to be in force by the time the library
        // goes on to the next frame.
        p.Push(4);
        p.Read();  // until the caller closes
    });
    LoginDeviceInfo info{};
    int loginError = -1;
    const LoginHandle h = Login("127.0.0.1", peer.Port(), "admin", "x", 0, nullptr, &info, &loginError);
    QVERIFY(h > 0);
    DeviceTime t{};
    QVERIFY(GetDeviceTime(h, &t, 2000));
    QVERIFY(StartListen(h));
    QTRY_COMPARE_WITH_TIMEOUT(MessagesOf(12677).size(), 1, 20000);
    // Messages arrive in order: the earlier pushes would have come first.
    const Received r = MessagesOf(12677).first();
    // Channel 4 is the mark of the push sent after listening was on; 1, 2 or 3 here would be one
    // that should have been dropped.
    QCOMPARE(IntAt(r.buffer, 4), 4);
    QCOMPARE(r.handle, h);
    QVERIFY(Logout(h));
}

void TestControllerLib::refusedConnection()
{
    QVERIFY(Cmd("refuse", 2, {{"on", true}}).value("ok").toBool());
    QCOMPARE(LoginTo(2), 0L);
    QCOMPARE(int(GetLastError()), int(ERR_CONNECT));
    // Taken back before the login below, which shows that a refusal leaves no lasting mark on the
    // address.
    QVERIFY(Cmd("refuse", 2, {{"on", false}}).value("ok").toBool());
    const LoginHandle h = LoginTo(2);
    QVERIFY(h > 0);
    Logout(h);
}

void TestControllerLib::badFramesFromPeer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("error");
    // A frame starts with its length in four bytes, highest first: here 0x7fffffff, far more than
    // a frame may have. Sizes are given explicitly because the other rows contain zero bytes, at
    // which a plain string would end.
    QTest::newRow("oversized") << QByteArray("\x7f\xff\xff\xff", 4) << int(ERR_PROTOCOL);
    QTest::newRow("malformed") << QByteArray("\x00\x00\x00\x05{id:1", 9) << int(ERR_PROTOCOL);
    QTest::newRow("not an object") << QByteArray("\x00\x00\x00\x02[]", 6) << int(ERR_PROTOCOL);
    // Announces 0x40 = 64 bytes but only 6 follow before the close. The frame is incomplete and
    // not wrong, so the error is a lost connection.
    QTest::newRow("truncated") << QByteArray("\x00\x00\x00\x40{\"id\":1", 10) << int(ERR_DISCONNECTED);
}

// A peer that is no controller of ours: it answers the first request with the
// given bytes and closes. Only a fake can send such bytes on demand.
void TestControllerLib::badFramesFromPeer()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, error);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0);
    QVERIFY(::listen(listener, 1) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) == 0);
    std::thread peer([listener, answer] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        char request[512];
        ::recv(fd, request, sizeof(request), 0);
        ::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        // Gives the library time to read the bytes before the close reaches it.
        QThread::msleep(100);
        ::close(fd);
    });
    LoginDeviceInfo info{};
    int loginError = 0;
    const LoginHandle h = Login("127.0.0.1", ntohs(addr.sin_port), "admin", "x", 0, nullptr, &info, &loginError);
    // Joined before the first check, because a failed check would return with the thread still
    // joinable, and that ends the program.
    peer.join();
    ::close(listener);
    QCOMPARE(h, 0L);
    QCOMPARE(loginError, error);
    // A login that never succeeded reports no disconnect: the first one is
    // the one caused now.
    const LoginHandle next = AwaitDroppedLogin(1);
    QVERIFY(next > 0);
    QMutexLocker lock(&g_mutex);
    QCOMPARE(g_disconnects.size(), 1);
    QCOMPARE(g_disconnects.first().first, next);
}

// Supplies main with an application object without a GUI, enough for the waits that process
// events. The moc file is included below because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestControllerLib)
#include "tst_controllerlib.moc"
