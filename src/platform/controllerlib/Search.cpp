// Controller search over UDP. A probe goes to the loopback broadcast address
// (or to each address of a list) at the search port; every controller that
// hears it answers with a datagram of its own, framed like the TCP frames.
// Probes go only to loopback addresses: this installation talks to no other
// network.

#include "ControllerLib.h"

#include "CallbackThread.h"
#include "FrameCodec.h"
#include "HandleRegistry.h"
#include "LibraryState.h"
#include "ProtocolCrypto.h"

#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace controllerlib {

namespace {

constexpr int kDefaultSearchPort = 37810;
constexpr const char* kLoopbackBroadcast = "127.255.255.255";

// Owns one datagram socket for the length of a search or request. The constructor can't report
// failure, so callers ask IsOpen before relying on it.
class UdpSocket
{
public:
    UdpSocket()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        // Without SO_BROADCAST the kernel refuses to send to a broadcast address.
        int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
        // The port stays 0, so the kernel picks a free one and several searches can run side by
        // side. Controllers answer to that port.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~UdpSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time, perhaps after its number had been
    // given to something else.
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    bool Send(const char* ip, const QJsonObject& object)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(SearchPort()));
        if (::inet_pton(AF_INET, ip, &to.sin_addr) != 1 || (ntohl(to.sin_addr.s_addr) >> 24) != 127)
            return false;
        const QByteArray frame = EncodeFrame(object);
        return ::sendto(m_fd, frame.constData(), size_t(frame.size()), 0, reinterpret_cast<sockaddr*>(&to),
                        sizeof(to)) == frame.size();
    }

    // One datagram within timeoutMs; false on time-out or a malformed datagram.
    bool Receive(int timeoutMs, QJsonObject* object)
    {
        // A negative time-out would make poll wait without limit, hence the floor of 0, which only
        // looks at what has already arrived.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, std::max(timeoutMs, 0)) != 1)
            return false;
        // Larger than the biggest UDP payload over IPv4, 65507 bytes, so no datagram is cut short.
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        // A fresh decoder for each datagram keeps the bytes of a broken one from running into the
        // next.
        FrameDecoder decoder;
        decoder.Append(buffer, n);
        return decoder.Next(object, nullptr) == FrameDecoder::Result::Frame && !decoder.HasPartialFrame();
    }

private:
    int m_fd = -1;
};

// A key that is missing or isn't a string gives an empty text, so an incomplete answer still fills
// the record.
void CopyField(char* dest, size_t size, const QJsonObject& o, const char* key)
{
    CopyText(dest, size, o.value(QLatin1String(key)).toString());
}

// Accepts only an answer whose push is "found" and whose device names an ip. The record is cleared
// before it is filled, so members not copied here, loginPassword among them, are zero.
bool DeviceFromAnswer(const QJsonObject& answer, SearchedDevice* device)
{
    if (answer.value(QStringLiteral("push")).toString() != QLatin1String("found"))
        return false;
    const QJsonObject o = answer.value(QStringLiteral("device")).toObject();
    std::memset(device, 0, sizeof(*device));
    device->size = int32_t(sizeof(SearchedDevice));
    CopyField(device->ip, sizeof(device->ip), o, "ip");
    device->port = o.value(QStringLiteral("port")).toInt();
    CopyField(device->subnetMask, sizeof(device->subnetMask), o, "subnetMask");
    CopyField(device->gateway, sizeof(device->gateway), o, "gateway");
    CopyField(device->mac, sizeof(device->mac), o, "mac");
    CopyField(device->deviceType, sizeof(device->deviceType), o, "deviceType");
    CopyField(device->softwareVersion, sizeof(device->softwareVersion), o, "softwareVersion");
    CopyField(device->model, sizeof(device->model), o, "model");
    CopyField(device->loginUser, sizeof(device->loginUser), o, "loginUser");
    return device->ip[0] != '\0';
}

QJsonObject Probe()
{
    return QJsonObject{{QStringLiteral("op"), QStringLiteral("search")}};
}

// Held by both the registry and the running thread through shared_ptr, so it outlives whichever
// lets go first. The callback and user are set before the thread starts and not changed
// afterwards; stop is atomic because another thread sets it.
struct SearchJob
{
    SearchCallback callback = nullptr;
    void* user = nullptr;
    std::atomic<bool> stop{false};
    std::thread thread;
};

HandleRegistry<SearchHandle, SearchJob>& Searches()
{
    static HandleRegistry<SearchHandle, SearchJob> searches;
    return searches;
}

// Body of a search thread. It probes once a second until stopped and doesn't filter repeats, so a
// controller that keeps answering is reported again and again. The callback runs on this thread,
// and its device pointer is valid only during the call.
void RunSearch(const std::shared_ptr<SearchJob>& job)
{
    UdpSocket socket;
    if (!socket.IsOpen())
        return;
    // Starting at the present moment makes the first pass send a probe at once.
    auto nextProbe = std::chrono::steady_clock::now();
    while (!job->stop) {
        if (std::chrono::steady_clock::now() >= nextProbe) {
            socket.Send(kLoopbackBroadcast, Probe());
            nextProbe = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        QJsonObject answer;
        SearchedDevice device;
        // The 100 ms limit is what lets the loop notice stop soon. stop is tested again after the
        // wait, so an answer that arrives once it is set is not reported.
        if (socket.Receive(100, &answer) && DeviceFromAnswer(answer, &device) && job->callback && !job->stop)
            job->callback(&device, job->user);
    }
}

}  // namespace

int SearchPort()
{
    // Tests run several emulators at once; each pair of test and emulator
    // agrees on a port of its own through this variable.
    const char* text = std::getenv("ORVO_CONTROLLER_SEARCH_PORT");
    // atoi gives 0 for text that isn't a number, which falls back to the default just as an unset
    // variable does: "40000" is used, "abc" and "70000" give 37810.
    const int port = text ? std::atoi(text) : 0;
    return port > 0 && port < 65536 ? port : kDefaultSearchPort;
}

SearchHandle StartSearch(SearchCallback callback, void* user, int)
{
    auto job = std::make_shared<SearchJob>();
    job->callback = callback;
    job->user = user;
    // Registered before the thread starts; if the start fails, the entry is taken out again and
    // the caller gets 0.
    const SearchHandle handle = Searches().Add(job);
    if (!StartThread(&job->thread, [job] { RunSearch(job); })) {
        Searches().Take(handle);
        SetError(ERR_BUSY);
        return 0;
    }
    SetError(ERR_NONE);
    return handle;
}

// Taking the job out of the registry ends the handle, so a second stop with it fails with
// ERR_BAD_ARGUMENT.
bool StopSearch(SearchHandle search)
{
    const std::shared_ptr<SearchJob> job = Searches().Take(search);
    if (!job) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    // The flag must be set before the join, or the join would wait for a loop that has no reason
    // to end.
    job->stop = true;
    JoinThread(job->thread);
    SetError(ERR_NONE);
    return true;
}

// Each search is joined before the next one is told to stop, so the waits add up.
void StopAllSearches()
{
    for (auto& entry : Searches().TakeAll()) {
        entry.second->stop = true;
        JoinThread(entry.second->thread);
    }
}

// Waits out the full time even when answers come early, and returns true even when none come; only
// bad arguments or a socket that can't be opened make it fail.
bool SearchByAddressList(const SearchAddressList* list, SearchCallback callback, void* user, int wait)
{
    if (!list || list->count < 0 || list->count > 256) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    UdpSocket socket;
    if (!socket.IsOpen()) {
        SetError(ERR_CONNECT);
        return false;
    }
    for (int i = 0; i < list->count; ++i) {
        // One byte longer than the 64 copied, so the text ends in a zero even if the list entry
        // fills its field.
        char ip[65] = {};
        std::memcpy(ip, list->addresses[i], 64);
        // The result is ignored: an address that Send refuses is passed over and the others are
        // still probed.
        socket.Send(ip, Probe());
    }
    // One deadline covers all answers. With 1000 ms in total and an answer after 300, the next
    // Receive gets about 700, so steady traffic can't prolong the search.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EffectiveWait(wait));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        QJsonObject answer;
        SearchedDevice device;
        // Answers reach the caller on the callback thread, never inside this call.
        if (socket.Receive(int(left.count()), &answer) && DeviceFromAnswer(answer, &device) && callback)
            CallbackThread::Instance().Post([callback, user, device] { callback(&device, user); });
    }
    SetError(ERR_NONE);
    return true;
}

bool SearchLan(char* buffer, int size, int* returned, int wait)
{
    // Whole entries only: room for two and a half counts as 2. The cast to int keeps the division
    // signed, so a negative size ends up refused and not as a huge capacity.
    const int capacity = buffer ? size / int(sizeof(LanSearchEntry)) : 0;
    if (capacity <= 0) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    UdpSocket socket;
    if (!socket.IsOpen() || !socket.Send(kLoopbackBroadcast, Probe())) {
        SetError(ERR_CONNECT);
        return false;
    }
    std::memset(buffer, 0, size_t(size));
    int found = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EffectiveWait(wait));
    // Ends early once the buffer is full; otherwise it runs to the deadline, passing over anything
    // that isn't a usable answer.
    while (found < capacity) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        QJsonObject answer;
        SearchedDevice device;
        if (!socket.Receive(int(left.count()), &answer) || !DeviceFromAnswer(answer, &device))
            continue;
        auto* entry = reinterpret_cast<LanSearchEntry*>(buffer) + found++;
        const QJsonObject o = answer.value(QStringLiteral("device")).toObject();
        CopyField(entry->ip, sizeof(entry->ip), o, "ip");
        entry->port = device.port;
        CopyField(entry->subnetMask, sizeof(entry->subnetMask), o, "subnetMask");
        CopyField(entry->gateway, sizeof(entry->gateway), o, "gateway");
        CopyField(entry->mac, sizeof(entry->mac), o, "mac");
    }
    if (returned)
        *returned = found * int(sizeof(LanSearchEntry));
    SetError(found > 0 ? ERR_NONE : ERR_TIMEOUT);
    return found > 0;
}

// Takes two exchanges: the first fetches a challenge, the second sends the new settings with a
// proof computed over it. The ip, subnetMask and gateway in the record are the values to set.
bool SetFoundDeviceNetwork(const SearchedDevice* device, int wait)
{
    if (!device || !device->ip[0]) {
        SetError(ERR_BAD_ARGUMENT);
        return false;
    }
    UdpSocket socket;
    const QString mac = QString::fromLatin1(device->mac, qsizetype(strnlen(device->mac, sizeof(device->mac))));
    // Bounds the scan by the field's size, so a field without a terminator is taken whole.
    auto text = [](const char* p, size_t n) { return QByteArray(p, qsizetype(strnlen(p, n))); };
    QJsonObject challengeRequest{{QStringLiteral("op"), QStringLiteral("challenge")}, {QStringLiteral("mac"), mac}};
    QJsonObject answer;
    // The record may already carry the new address, so the request goes to
    // every controller and only the one with this MAC answers.
    if (!socket.IsOpen() || !socket.Send(kLoopbackBroadcast, challengeRequest)
        || !socket.Receive(EffectiveWait(wait), &answer)) {
        SetError(ERR_TIMEOUT);
        return false;
    }
    const QByteArray challenge = QByteArray::fromHex(answer.value(QStringLiteral("challenge")).toString().toLatin1());
    const QByteArray user = text(device->loginUser, sizeof(device->loginUser));
    const QByteArray password = text(device->loginPassword, sizeof(device->loginPassword));
    QJsonObject request{{QStringLiteral("op"), QStringLiteral("setNetwork")},
                        {QStringLiteral("mac"), mac},
                        {QStringLiteral("user"), QString::fromLatin1(user)},
                        {QStringLiteral("proof"), HexText(LoginProof(password, challenge, user))},
                        {QStringLiteral("ipAddress"), QString::fromLatin1(text(device->ip, sizeof(device->ip)))},
                        {QStringLiteral("subnetMask"),
                         QString::fromLatin1(text(device->subnetMask, sizeof(device->subnetMask)))},
                        {QStringLiteral("gateway"), QString::fromLatin1(text(device->gateway, sizeof(device->gateway)))}};
    if (!socket.Send(kLoopbackBroadcast, request)
        || !socket.Receive(EffectiveWait(wait), &answer)) {
        SetError(ERR_TIMEOUT);
        return false;
    }
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        // A refusal that carries no error number is reported as ERR_REFUSED.
        SetError(unsigned(answer.value(QStringLiteral("error")).toInt(ERR_REFUSED)));
        return false;
    }
    SetError(ERR_NONE);
    return true;
}

}  // namespace controllerlib
