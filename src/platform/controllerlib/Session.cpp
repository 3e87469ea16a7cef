/*
 * Runs one TCP connection on which many callers can have requests open at once. Call numbers its
 * request, sends it and sleeps; a single reader thread receives the frames, files each answer
 * under its id and wakes the callers. m_mutex guards the waiting ids and replies, while
 * m_sendMutex keeps frames from mixing on the wire. Start must follow Open, or no answer is ever
 * read, and the push and drop handlers belong in place before it, since the reader uses them
 * without a lock.
 */
#include "Session.h"

#include "CallbackThread.h"
#include "ControllerLib.h"
#include "FrameCodec.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace controllerlib {

namespace {

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed connection
// into an error return where SIGPIPE could end the process.
bool SendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

}  // namespace

std::shared_ptr<Session> Session::Open(const std::string& ip, int port, int timeoutMs, unsigned* error)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
        *error = ERR_BAD_ARGUMENT;
        return nullptr;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = ERR_CONNECT;
        return nullptr;
    }
    // The socket is non-blocking, so connect returns at once and poll can enforce timeoutMs.
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    if (rc < 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = ::poll(&p, 1, timeoutMs);
        int soError = 0;
        socklen_t len = sizeof(soError);
        // A failed connect also makes the socket writable, so only SO_ERROR tells the outcome. A
        // poll result of 0 means the time ran out.
        if (rc == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0)
            rc = 0;
        else {
            *error = rc == 0 ? ERR_TIMEOUT : ERR_CONNECT;
            ::close(fd);
            return nullptr;
        }
    } else if (rc < 0) {
        *error = ERR_CONNECT;
        ::close(fd);
        return nullptr;
    }
    // Blocking from here on: the reader thread waits in recv, callers in send.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Sends small requests at once without waiting to merge them with later data.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return std::shared_ptr<Session>(new Session(fd, ip, port));
}

Session::Session(int fd, std::string ip, int port) : m_fd(fd), m_ip(std::move(ip)), m_port(port) {}

Session::~Session()
{
    Close();
}

bool Session::Start()
{
    return StartThread(&m_reader, [this] { ReaderLoop(); });
}

void Session::Close()
{
    // Set before the shutdown, so the reader doesn't report this deliberate end as a drop. The
    // shutdown then wakes it from recv; joining before the descriptor is closed keeps it from
    // reading a reused number.
    m_closing = true;
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    JoinThread(m_reader);
    MarkDead();
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void Session::MarkDead()
{
    {
        // Changing the flag under the lock keeps a caller that has just tested it from going to
        // sleep past the notification.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dead = true;
    }
    m_cv.notify_all();
}

bool Session::Call(QJsonObject request, int waitMs, QJsonObject* reply, unsigned* error)
{
    qint64 id;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_dead) {
            *error = m_badFrame ? ERR_PROTOCOL : ERR_DISCONNECTED;
            return false;
        }
        id = m_nextId++;
        // Registered before sending, because the reader discards answers whose id isn't waiting.
        m_waiting.insert(id);
    }
    request.insert(QStringLiteral("id"), id);
    bool sent;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        sent = m_fd >= 0 && SendAll(m_fd, EncodeFrame(request));
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!sent) {
        m_waiting.erase(id);
        *error = ERR_DISCONNECTED;
        return false;
    }
    // The time starts after sending, so a slow send isn't counted in waitMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    m_cv.wait_until(lock, deadline, [&] { return m_dead.load() || m_replies.count(id) > 0; });
    m_waiting.erase(id);
    // Looked up before m_dead is considered, so an answer that arrived just before the connection
    // ended is still delivered.
    const auto it = m_replies.find(id);
    if (it == m_replies.end()) {
        *error = !m_dead ? ERR_TIMEOUT : m_badFrame ? ERR_PROTOCOL : ERR_DISCONNECTED;
        return false;
    }
    const QJsonObject answer = it->second;
    m_replies.erase(it);
    lock.unlock();
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        const int code = answer.value(QStringLiteral("error")).toInt(ERR_REFUSED);
        *error = code > 0 ? unsigned(code) : unsigned(ERR_REFUSED);
        return false;
    }
    if (reply)
        *reply = answer;
    return true;
}

void Session::ReaderLoop()
{
    NameThisThread("OrvoReader");
    FrameDecoder decoder;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        decoder.Append(buffer, n);
        // The live messages of this read go to the callback thread together.
        CallbackThread::Batch batch;
        QJsonObject frame;
        QString text;
        FrameDecoder::Result result;
        while ((result = decoder.Next(&frame, &text)) == FrameDecoder::Result::Frame) {
            if (frame.contains(QStringLiteral("id"))) {
                const qint64 id = qint64(frame.value(QStringLiteral("id")).toDouble());
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // An answer nobody waits for any more came too late: drop it.
                    if (m_waiting.count(id))
                        m_replies[id] = frame;
                }
                // All callers share one condition variable, so each must wake to check for its own
                // id.
                m_cv.notify_all();
            } else if (frame.contains(QStringLiteral("push")) && m_pushesOpen.load() && m_onPush) {
                // Runs on the reader thread: a Call made from the handler would wait for an answer
                // that this thread can't read meanwhile.
                m_onPush(frame);
            }
        }
        // A peer that sends a bad frame is out of step: nothing it sends
        // later can be trusted, so the connection ends here.
        if (result == FrameDecoder::Result::Error) {
            // Set before MarkDead, so callers woken by it see ERR_PROTOCOL.
            m_badFrame = true;
            break;
        }
    }
    MarkDead();
    if (!m_closing && !m_dropReported.exchange(true) && m_onDrop)
        m_onDrop();
}

}  // namespace controllerlib
