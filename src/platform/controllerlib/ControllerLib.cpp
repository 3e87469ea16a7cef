/*
 * Implements the library's calls to controllers: each builds a JSON request, sends it on the
 * session found under the login handle and copies the answer into the caller's record. Login opens
 * the session and registers it, Logout and Cleanup take it out again. Pushed messages and dropped
 * connections go the other way, from the session's handlers through DeliverMessage and DeliverDrop
 * to the callback thread. Settings and callbacks sit in one locked structure, logins in a
 * registry, and the last error is kept per thread.
 */
#include "ControllerLib.h"

#include "CallbackThread.h"
#include "HandleRegistry.h"
#include "LibraryState.h"
#include "ProtocolCrypto.h"
#include "RecordLayout.h"
#include "Session.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace controllerlib {

namespace {

// Kept per thread, so a caller must ask for the error on the thread that made the failed call, and
// calls on other threads cannot overwrite it.
thread_local unsigned int t_lastError = ERR_NONE;

// The settings and callbacks, read on every call and push; the logins keep a
// lock of their own (Logins()).
struct Library
{
    // Guards every field below. It is held only while values are copied in or out, never while a
    // callback runs, so a callback may itself set callbacks or parameters without a deadlock.
    std::mutex mutex;
    NetworkParams params{};
    DisconnectCallback disconnectCallback = nullptr;
    void* disconnectUser = nullptr;
    MessageCallback messageCallback = nullptr;
    void* messageUser = nullptr;
};

Library& Lib()
{
    static Library lib;
    return lib;
}

HandleRegistry<LoginHandle, Session>& Logins()
{
    static HandleRegistry<LoginHandle, Session> logins;
    return logins;
}

int ParamOr(int index, int fallback)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    // Zero and negative entries count as not set. The structure starts zeroed, so every caller
    // gets its fallback until SetNetworkParams is called.
    const int v = lib.params.values[index];
    return v > 0 ? v : fallback;
}

// A callback of the library as it is set now, with its user pointer.
template <typename Callback>
std::pair<Callback, void*> CurrentCallback(Callback Library::*callback, void* Library::*user)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    // Both are copied under one lock, so that a callback is not paired with the user pointer of
    // another one set at the same time.
    return {lib.*callback, lib.*user};
}

// A live message: the record of its command code, built from the pushed
// fields, handed to the message callback on the callback thread. The callback
// is looked up there too: a hundred readers took the library's lock for it at
// every message.
//
// The record waits for the callback thread without its trailing zeros (a
// swipe's fills a third of it) and is made whole again in the callback
// thread's one buffer, which the callback reads before it returns: a whole
// kilobyte per message was most of the memory a flood holds while the
// callback thread is behind, and fresh memory costs the readers a page fault
// every few messages.
void DeliverMessage(LoginHandle handle, const std::string& ip, int port, const QJsonObject& frame)
{
    const int code = frame.value(QStringLiteral("code")).toInt();
    const RecordLayout* layout = MessageLayout(code);
    // A code without a layout is dropped here, and so is a frame whose fields do not fit its
    // layout; neither sets an error, as no caller is waiting.
    if (!layout)
        return;
    thread_local QByteArray scratch;
    scratch.fill('\0', kMessageRecordSize);
    if (!JsonToRecord(*layout, frame.value(QStringLiteral("fields")).toObject(), scratch.data()))
        return;
    // A record whose last nonzero byte is at offset 99 travels as 100 bytes, and one of zeros
    // alone as none. The fill in the callback job puts the missing zeros back.
    qsizetype used = kMessageRecordSize;
    while (used > 0 && scratch.at(used - 1) == '\0')
        --used;
    const QByteArray record(scratch.constData(), used);
    // A captured fingerprint follows the record; offset 72 points at it.
    const QByteArray fingerprint = HexBytes(frame.value(QStringLiteral("fingerprint")).toString());
    // Everything is captured by value, the address text included, because the job runs after this
    // function has returned and the reader has moved on to other frames.
    CallbackThread::Instance().Post([=]() {
        const auto [callback, user] = CurrentCallback(&Library::messageCallback, &Library::messageUser);
        if (!callback)
            return;
        thread_local QByteArray buffer;
        // Also brings the buffer back to the plain record size after a message that had a
        // fingerprint appended.
        buffer.fill('\0', kMessageRecordSize);
        std::memcpy(buffer.data(), record.constData(), size_t(record.size()));
        buffer.append(fingerprint);
        // Taken only after the append, which may move the buffer to new memory.
        char* data = buffer.data();
        if (code == 12685) {
            // The receiver reads packet length times packet count bytes at the
            // pointer: keep the two counts within the bytes that came.
            int32_t packetLength;
            int32_t packetCount;
            std::memcpy(&packetLength, data + 64, 4);
            std::memcpy(&packetCount, data + 68, 4);
            if (packetLength <= 0 || packetCount <= 0 || fingerprint.isEmpty()) {
                packetLength = 0;
                packetCount = 0;
            } else {
                // With a length of 512, a count of 4 and 1200 bytes received, the count becomes 2,
                // as only whole packets are reported.
                packetCount = std::min<int32_t>(packetCount, int32_t(fingerprint.size() / packetLength));
            }
            std::memcpy(data + 64, &packetLength, 4);
            std::memcpy(data + 68, &packetCount, 4);
            // The pointer leads into this thread's buffer, just behind the record. It holds only
            // until the callback returns, because the next message overwrites the buffer; a
            // receiver that needs the packets longer must copy them.
            const char* packets = packetCount > 0 ? data + kMessageRecordSize : nullptr;
            std::memcpy(data + 72, &packets, sizeof(packets));
        }
        // The size covers the record and the appended fingerprint together.
        callback(code, handle, data, int(buffer.size()), ip.c_str(), port, user);
    });
}

// Reads the callback when the connection drops, not when the job runs as a message does. A drop
// queued before Cleanup clears the callbacks is therefore still reported, while a queued message
// is not.
void DeliverDrop(LoginHandle handle, const std::string& ip, int port)
{
    const std::pair<DisconnectCallback, void*> target =
        CurrentCallback(&Library::disconnectCallback, &Library::disconnectUser);
    const DisconnectCallback callback = target.first;
    void* const user = target.second;
    if (callback)
        CallbackThread::Instance().Post([=] { callback(handle, ip.c_str(), port, user); });
}

}  // namespace

// ---------------------------------------------------------------------------

std::shared_ptr<Session> LoginSession(LoginHandle handle)
{
    // The shared pointer keeps the session object alive for the caller, even when another thread
    // logs the handle out in the meantime.
    return Logins().Find(handle);
}

// One request on a login's connection; sets the last error.
bool Request(LoginHandle handle, QJsonObject request, int wait, QJsonObject* reply)
{
    const std::shared_ptr<Session> session = Logins().Find(handle);
    if (!session) {
        SetError(ERR_NOT_LOGGED_IN);
        return false;
    }
    unsigned error = ERR_NONE;
    // The reply may be null for requests whose answer carries nothing of interest. A wait of zero
    // or less becomes the default wait.
    if (!session->Call(std::move(request), EffectiveWait(wait), reply, &error)) {
        SetError(error);
        return false;
    }
    SetError(ERR_NONE);
    return true;
}

// The wait for a controller's answer to a logout.
constexpr int kLogoutWaitMs = 1000;

// Starts a request; the callers add their own fields beside "op".
QJsonObject Op(const char* op)
{
    return QJsonObject{{QStringLiteral("op"), QString::fromLatin1(op)}};
}

// The order of the six numbers is the one TimeFromJson reads back, so the two must change
// together.
QJsonArray TimeToJson(const DeviceTime& t)
{
    return QJsonArray{t.year, t.month, t.day, t.hour, t.minute, t.second};
}

bool TimeFromJson(const QJsonValue& v, DeviceTime* t)
{
    const QJsonArray a = v.toArray();
    // A value that is no array reads as an empty one and fails here too, before anything has been
    // written to the caller's time.
    if (a.size() != 6)
        return false;
    int32_t* f[6] = {&t->year, &t->month, &t->day, &t->hour, &t->minute, &t->second};
    for (int i = 0; i < 6; ++i)
        *f[i] = a.at(i).toInt();
    return true;
}

// The size is that of the whole field and must be at least 1, as one byte is kept for the
// terminator: a 16-byte field takes 15 characters and longer text is cut. Clearing the field first
// supplies the terminator and removes what an earlier answer left behind.
void CopyText(char* dest, size_t size, const QString& text)
{
    const QByteArray bytes = text.toLatin1().left(qsizetype(size) - 1);
    std::memset(dest, 0, size);
    std::memcpy(dest, bytes.constData(), size_t(bytes.size()));
}

void SetError(unsigned int code) { t_lastError = code; }

int DefaultWait() { return ParamOr(4, 3000); }

// Callers with no wait of their own pass 0 and get the default, 3000 ms unless the parameters set
// another.
int EffectiveWait(int wait) { return wait > 0 ? wait : DefaultWait(); }

QString HexText(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

// Characters that are not hex digits are skipped by fromHex, so malformed text gives fewer bytes
// and not an error; callers have to go by the length they get.
QByteArray HexBytes(const QString& text) { return QByteArray::fromHex(text.toLatin1()); }

unsigned int GetLastError() { return t_lastError; }

// Replaces all parameters at once; null leaves them as they are. Since they are read afresh at
// each use, running sessions follow the new default wait from their next request on.
void SetNetworkParams(const NetworkParams* params)
{
    if (!params)
        return;
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.params = *params;
}

// May be called again to replace the disconnect callback; the message callback and the network
// parameters stay untouched.
bool Init(DisconnectCallback callback, void* user)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.disconnectCallback = callback;
    lib.disconnectUser = user;
    return true;
}

// Shuts down in order from the sources to the callback thread. The callbacks are cleared before
// the sessions close, so a drop noticed during closing finds nobody to report to. The callback
// thread goes last because any later Post would start it again; its Stop still runs the queued
// jobs, where messages find no callback and end at once.
void Cleanup()
{
    StopAllSearches();
    StopAllUpgrades();
    ForgetQueries(0);
    auto logins = Logins().TakeAll();
    {
        Library& lib = Lib();
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.disconnectCallback = nullptr;
        lib.messageCallback = nullptr;
    }
    for (auto& entry : logins)
        entry.second->Close();
    logins.clear();
    CallbackThread::Instance().Stop();
}

// Opens a connection, asks for a challenge and answers it with a proof made from the password,
// which itself is not put into the request. The session enters the registry only after both calls
// succeed; on every earlier return the local pointer lets go of it. Failure returns 0, with the
// code in the last error and, if given, in the caller's error variable.
LoginHandle Login(const char* ip, int port, const char* user, const char* password, int, void*,
                  LoginDeviceInfo* info, int* error)
{
    auto fail = [&](unsigned code) {
        SetError(code);
        if (error)
            *error = int(code);
        return LoginHandle(0);
    };
    if (!ip || !user || !password)
        return fail(ERR_BAD_ARGUMENT);

    // The login wait bounds the whole login, the connection and both round
    // trips together, not each of them.
    const int loginWait = ParamOr(0, 5000);
    const int attemptWait = ParamOr(1, 3000);
    const int attempts = ParamOr(2, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(loginWait);
    const auto remaining = [deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Never negative, so a deadline that has passed gives a wait of 0.
        return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    };
    std::shared_ptr<Session> session;
    // What is reported if opening fails without giving a code of its own.
    unsigned code = ERR_CONNECT;
    for (int i = 0; i < attempts && !session; ++i) {
        if (remaining() <= 0) {
            code = ERR_TIMEOUT;
            break;
        }
        // With a login wait of 5000, an attempt wait of 3000 and two attempts, a first attempt
        // that uses its full 3000 leaves the second about 2000.
        session = Session::Open(ip, port, std::min(attemptWait, remaining()), &code);
    }
    if (!session)
        return fail(code);

    // The handlers below report under the handle, so it is drawn before the
    // login; a failed login spends its number.
    const LoginHandle handle = Logins().Reserve();
    const std::string ipText(ip);
    // Both handlers are installed before Start. They hold copies and not the session, since a
    // session that owned a shared pointer to itself would never be freed.
    session->SetPushHandler([handle, ipText, port](const QJsonObject& frame) {
        if (frame.value(QStringLiteral("push")).toString() == QLatin1String("message"))
            DeliverMessage(handle, ipText, port, frame);
    });
    // Only a connection that was logged in is reported when it drops.
    auto loggedIn = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared because the handler outlives this call, and atomic because the handler
    // may run on another thread than the login.
    session->SetDropHandler([handle, ipText, port, loggedIn] {
        if (loggedIn->load())
            DeliverDrop(handle, ipText, port);
    });
    if (!session->Start())
        return fail(ERR_BUSY);

    QJsonObject reply;
    if (!session->Call(Op("challenge"), remaining(), &reply, &code))
        return fail(code);
    const QByteArray challenge = HexBytes(reply.value(QStringLiteral("challenge")).toString());
    QJsonObject login = Op("login");
    login.insert(QStringLiteral("user"), QString::fromLatin1(user));
    login.insert(QStringLiteral("proof"), HexText(LoginProof(password, challenge, user)));
    // Read once, so that the value checked is the value passed on.
    const int loginLeft = remaining();
    if (loginLeft <= 0)
        return fail(ERR_TIMEOUT);
    if (!session->Call(login, loginLeft, &reply, &code))
        return fail(code);
    loggedIn->store(true);

    // Written only now, so a failed login leaves the caller's structure as it was.
    if (info) {
        std::memset(info, 0, sizeof(*info));
        CopyText(info->serialNumber, sizeof(info->serialNumber), reply.value(QStringLiteral("serialNumber")).toString());
        info->doorCount = uint8_t(reply.value(QStringLiteral("doorCount")).toInt());
        info->deviceType = uint8_t(reply.value(QStringLiteral("deviceType")).toInt());
    }
    // From here on other calls find the handle; before this they are refused as not logged in.
    Logins().Put(handle, session);
    if (error)
        *error = 0;
    SetError(ERR_NONE);
    return handle;
}

bool Logout(LoginHandle handle)
{
    // Taken out first, so that new requests on the handle are refused at once and a second logout
    // reports that there is no login.
    const std::shared_ptr<Session> session = Logins().Take(handle);
    ForgetQueries(handle);
    if (!session) {
        SetError(ERR_NOT_LOGGED_IN);
        return false;
    }
    // The controller is told, so that it can tell a logout from a connection
    // that dropped; a controller that does not answer in time is left all the same.
    if (session->IsAlive()) {
        QJsonObject reply;
        unsigned error = 0;
        // Sent on the session directly, since Request would no longer find the handle. The outcome
        // is ignored, and the logout counts as done either way.
        session->Call(Op("logout"), kLogoutWaitMs, &reply, &error);
    }
    session->Close();
    SetError(ERR_NONE);
    return true;
}

// Also applies to messages already queued, because each one looks the callback up when it is
// delivered. A null callback discards them.
void SetMessageCallback(MessageCallback callback, void* user)
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.messageCallback = callback;
    lib.messageUser = user;
}

bool StartListen(LoginHandle handle)
{
    const std::shared_ptr<Session> session = Logins().Find(handle);
    if (!session) {
        SetError(ERR_NOT_LOGGED_IN);
        return false;
    }
    // Opened before the request goes out: the controller may push its first
    // message right behind the answer, before this call has returned.
    session->SetPushesOpen(true);
    QJsonObject request = Op("listen");
    request.insert(QStringLiteral("on"), true);
    if (!Request(handle, request, 0, nullptr)) {
        // Closes the session held since the start of the call, even if the handle was logged out
        // while the request was under way.
        session->SetPushesOpen(false);
        return false;
    }
    return true;
}

bool StopListen(LoginHandle handle)
{
    // Nothing is delivered once the caller stops listening, whatever the
    // controller answers.
    if (const std::shared_ptr<Session> session = Logins().Find(handle))
        session->SetPushesOpen(false);
    // An unknown handle falls through to Request, which refuses it and sets the error. When the
    // request fails, pushes stay closed all the same.
    QJsonObject request = Op("listen");
    request.insert(QStringLiteral("on"), false);
    return Request(handle, request, 0, nullptr);
}

bool GetDeviceTime(LoginHandle handle, DeviceTime* time, int wait)
{
    if (!time) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    QJsonObject reply;
    if (!Request(handle, Op("getTime"), wait, &reply))
        return false;
    // Request has already cleared the last error by now, so an answer without a usable time has to
    // set it again.
    if (!TimeFromJson(reply.value(QStringLiteral("time")), time)) {
        SetError(ERR_PROTOCOL);
        return false;
    }
    return true;
}

bool SetDeviceTime(LoginHandle handle, const DeviceTime* time)
{
    if (!time) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    QJsonObject request = Op("setTime");
    // The fields go out as given, without a range check on this side.
    request.insert(QStringLiteral("time"), TimeToJson(*time));
    return Request(handle, request, 0, nullptr);
}

// The record is both input and output: the type decides which structure it must be, what is read
// from it and what the answer fills in. The size is checked before the structure is touched, and
// the returned size is written only on success and only if asked for.
bool QueryDeviceState(LoginHandle handle, int type, char* record, int size, int* returned, int wait)
{
    if (!record) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    QJsonObject reply;
    switch (type) {
    case QUERY_DOOR_STATE: {
        if (size < int(sizeof(DoorStateQuery))) {
            SetError(ERR_BAD_ARGUMENT);
            return false;
        }
        auto* q = reinterpret_cast<DoorStateQuery*>(record);
        QJsonObject request = Op("doorState");
        // The caller sets the door; the answer fills only the state, which reads 0 when the
        // controller leaves it out.
        request.insert(QStringLiteral("door"), q->door);
        if (!Request(handle, request, wait, &reply))
            return false;
        q->state = reply.value(QStringLiteral("state")).toInt();
        if (returned)
            *returned = int(sizeof(DoorStateQuery));
        return true;
    }
    case QUERY_SYSTEM_INFO: {
        if (size < int(sizeof(SystemInfo))) {
            SetError(ERR_BAD_ARGUMENT);
            return false;
        }
        if (!Request(handle, Op("systemInfo"), wait, &reply))
            return false;
        auto* info = reinterpret_cast<SystemInfo*>(record);
        CopyText(info->serialNumber, sizeof(info->serialNumber), reply.value(QStringLiteral("serialNumber")).toString());
        CopyText(info->softwareVersion, sizeof(info->softwareVersion),
                 reply.value(QStringLiteral("softwareVersion")).toString());
        const QJsonArray date = reply.value(QStringLiteral("buildDate")).toArray();
        // Packs year, month and day into one number: 2024, 3, 15 gives 0x07E8030F. A part missing
        // from the answer counts as 0.
        info->buildDate = (uint32_t(date.at(0).toInt()) << 16) | (uint32_t(date.at(1).toInt() & 0xff) << 8)
                          | uint32_t(date.at(2).toInt() & 0xff);
        if (returned)
            *returned = int(sizeof(SystemInfo));
        return true;
    }
    case QUERY_CARD_RECORD:
    case QUERY_CARD_RECORD_WITH_FINGERPRINT: {
        // The block's pointer ends at offset 16, which is all a caller must pass.
        if (size < kRecordBlockQuerySize) {
            SetError(ERR_BAD_ARGUMENT);
            return false;
        }
        auto* block = reinterpret_cast<RecordBlock*>(record);
        // Only the start of the block is covered by the size check, so nothing behind its data
        // pointer may be read here.
        if (block->type != RECORD_TYPE_CARD || !block->data) {
            SetError(ERR_BAD_ARGUMENT);
            return false;
        }
        auto* card = static_cast<CardRecord*>(block->data);
        // Settled before the request, because the answer is later written into this same card
        // record.
        const bool wantPrints = type == QUERY_CARD_RECORD_WITH_FINGERPRINT && card->fingerprintWanted;
        QJsonObject request = Op("recordRead");
        request.insert(QStringLiteral("type"), RECORD_TYPE_CARD);
        request.insert(QStringLiteral("recordNumber"), card->recordNumber);
        if (!Request(handle, request, wait, &reply))
            return false;
        if (!JsonToRecord(*RecordTypeLayout(RECORD_TYPE_CARD), reply.value(QStringLiteral("record")).toObject(), card)) {
            SetError(ERR_PROTOCOL);
            return false;
        }
        if (wantPrints) {
            const QByteArray prints = HexBytes(reply.value(QStringLiteral("fingerprints")).toString());
            const int packet = reply.value(QStringLiteral("fingerprintPacketLength")).toInt();
            // Counts whole packets, then limits them to the caller's buffer. With 1500 bytes in
            // packets of 512 there are 2; a buffer of 600 bytes takes 1, and 512 bytes are copied.
            int count = packet > 0 ? int(prints.size() / packet) : 0;
            if (card->readBuffer && packet > 0)
                count = std::min(count, card->readBufferSize / packet);
            else
                count = 0;
            if (count > 0)
                std::memcpy(card->readBuffer, prints.constData(), size_t(count * packet));
            // Set even when no packet was copied, so a caller without a buffer still learns the
            // packet length.
            card->readPacketLength = packet;
            card->readPacketCount = count;
        }
        // Reports the size the caller passed in, not that of the card record.
        if (returned)
            *returned = size;
        return true;
    }
    default:
        SetError(ERR_UNSUPPORTED);
        return false;
    }
}

namespace {

// Checks a caller's record against the layout of its type and adds it to the request. It sets the
// last error itself, so its callers just return. Prints are added for card records only, and only
// for the commands that ask for them.
bool RecordJson(const RecordBlock* block, bool withPrints, QJsonObject* request)
{
    const RecordLayout* layout = RecordTypeLayout(block->type);
    if (!layout) {
        SetError(ERR_UNSUPPORTED);
        return false;
    }
    // The layout reads up to its full size, so a shorter record is refused before conversion.
    if (!block->data || block->length < layout->size) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    request->insert(QStringLiteral("type"), block->type);
    request->insert(QStringLiteral("record"), RecordToJson(*layout, block->data));
    if (withPrints && block->type == RECORD_TYPE_CARD) {
        const auto* card = static_cast<const CardRecord*>(block->data);
        const int bytes = card->fingerprintCount * card->fingerprintPacketLength;
        if (card->fingerprintCount > 0 && (!card->fingerprintData || bytes <= 0 || bytes > 64 * 1024)) {
            SetError(ERR_BAD_ARGUMENT);
            return false;
        }
        if (bytes > 0) {
            request->insert(QStringLiteral("fingerprints"),
                            HexText(QByteArray(reinterpret_cast<const char*>(card->fingerprintData), bytes)));
            request->insert(QStringLiteral("fingerprintPacketLength"), card->fingerprintPacketLength);
        }
    }
    return true;
}

}  // namespace

// Returns 1 or 0. The meaning of param depends on the command, and nothing here can check its
// type, so a caller must pass exactly the structure that the command's case casts to. Reboot and
// restore ignore it.
int ControlDevice(LoginHandle handle, int command, void* param, int wait)
{
    auto bad = [] {
        SetError(ERR_BAD_ARGUMENT);
        return 0;
    };
    QJsonObject reply;
    switch (command) {
    case CONTROL_REBOOT:
        return Request(handle, Op("reboot"), wait, nullptr) ? 1 : 0;
    case CONTROL_RESTORE_DEFAULTS:
        return Request(handle, Op("restoreDefaults"), wait, nullptr) ? 1 : 0;
    case CONTROL_OPEN_DOOR:
    case CONTROL_CLOSE_DOOR: {
        if (!param)
            return bad();
        QJsonObject request = Op("door");
        request.insert(QStringLiteral("door"), static_cast<DoorControlParam*>(param)->door);
        request.insert(QStringLiteral("action"), command == CONTROL_OPEN_DOOR ? QStringLiteral("open")
                                                                              : QStringLiteral("close"));
        return Request(handle, request, wait, nullptr) ? 1 : 0;
    }
    case CONTROL_RECORD_INSERT:
    case CONTROL_RECORD_INSERT_WITH_FINGERPRINT: {
        if (!param)
            return bad();
        auto* block = static_cast<InsertBlock*>(param);
        QJsonObject request = Op("recordInsert");
        if (!RecordJson(&block->record, command == CONTROL_RECORD_INSERT_WITH_FINGERPRINT, &request))
            return 0;
        if (!Request(handle, request, wait, &reply))
            return 0;
        // The number the controller gave the new record; it is written only after success and is
        // what later updates and removals name.
        block->result.recordNumber = reply.value(QStringLiteral("recordNumber")).toInt();
        return 1;
    }
    case CONTROL_RECORD_UPDATE:
    case CONTROL_RECORD_UPDATE_WITH_FINGERPRINT: {
        if (!param)
            return bad();
        QJsonObject request = Op("recordUpdate");
        if (!RecordJson(static_cast<RecordBlock*>(param), command == CONTROL_RECORD_UPDATE_WITH_FINGERPRINT,
                        &request))
            return 0;
        return Request(handle, request, wait, nullptr) ? 1 : 0;
    }
    case CONTROL_RECORD_REMOVE: {
        auto* block = static_cast<RecordBlock*>(param);
        // A removal needs only the record number, which is the first four bytes of the data, so
        // any block that holds at least those will do.
        if (!block || !block->data || block->length < 4)
            return bad();
        int32_t number;
        std::memcpy(&number, block->data, 4);
        QJsonObject request = Op("recordRemove");
        request.insert(QStringLiteral("type"), block->type);
        request.insert(QStringLiteral("recordNumber"), number);
        return Request(handle, request, wait, nullptr) ? 1 : 0;
    }
    case CONTROL_RECORD_CLEAR: {
        auto* block = static_cast<RecordBlock*>(param);
        if (!block)
            return bad();
        QJsonObject request = Op("recordClear");
        // Only the type is used; the block's data pointer may be null.
        request.insert(QStringLiteral("type"), block->type);
        return Request(handle, request, wait, nullptr) ? 1 : 0;
    }
    case CONTROL_COLLECT_FINGERPRINT: {
        auto* block = static_cast<FingerprintCollectBlock*>(param);
        if (!block)
            return bad();
        QJsonObject request = Op("collectFingerprint");
        request.insert(QStringLiteral("reader"), block->reader);
        // The name may fill its whole array without a terminator, so the length is bounded by the
        // array.
        request.insert(QStringLiteral("user"),
                       QString::fromLatin1(block->user, qsizetype(strnlen(block->user, sizeof(block->user)))));
        return Request(handle, request, wait, nullptr) ? 1 : 0;
    }
    default:
        SetError(ERR_UNSUPPORTED);
        return 0;
    }
}

// Changes a password in two round trips, each with the full wait, so a wait of 3000 can add up to
// about 6000. The user name and the old password come from the old record; the new record supplies
// only the new password.
bool AccountOperate(LoginHandle handle, int operation, void* newRecord, void* oldRecord, void*, int wait)
{
    if (operation != ACCOUNT_CHANGE_PASSWORD) {
        SetError(ERR_UNSUPPORTED);
        return false;
    }
    if (!newRecord || !oldRecord) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    const auto* fresh = static_cast<const AccountRecord*>(newRecord);
    const auto* old = static_cast<const AccountRecord*>(oldRecord);
    const QByteArray user(old->userName, qsizetype(strnlen(old->userName, sizeof(old->userName))));
    const QByteArray oldPassword(old->password, qsizetype(strnlen(old->password, sizeof(old->password))));
    const QByteArray newPassword(fresh->password, qsizetype(strnlen(fresh->password, sizeof(fresh->password))));
    QJsonObject reply;
    if (!Request(handle, Op("challenge"), wait, &reply))
        return false;
    // The proof and the sealed password both use this one challenge and the old password, so they
    // belong together in the same request.
    const QByteArray challenge = HexBytes(reply.value(QStringLiteral("challenge")).toString());
    QJsonObject request = Op("changePassword");
    request.insert(QStringLiteral("user"), QString::fromLatin1(user));
    request.insert(QStringLiteral("proof"), HexText(LoginProof(oldPassword, challenge, user)));
    request.insert(QStringLiteral("sealed"), HexText(SealSecret(oldPassword, challenge, newPassword)));
    return Request(handle, request, wait, nullptr);
}

}  // namespace controllerlib
