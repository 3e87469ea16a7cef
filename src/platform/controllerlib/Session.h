#pragma once

// One connection to one controller: the login's TCP connection. A reader
// thread takes every frame off the socket; answers wake the caller that waits
// for them, pushed frames (live messages) go to the push handler while the
// owner lets them through, and a connection that drops without the caller
// closing it is reported once.

#include <QJsonObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace controllerlib {

class Session
{
public:
    // Connects within timeoutMs; null with *error set on failure.
    static std::shared_ptr<Session> Open(const std::string& ip, int port, int timeoutMs, unsigned* error);
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends the request with a fresh id and waits up to waitMs for its answer.
    // False with *error set when the answer is a refusal, late, or the
    // connection is gone.
    bool Call(QJsonObject request, int waitMs, QJsonObject* reply, unsigned* error);

    // Handlers run on the reader thread; set them before Start.
    void SetPushHandler(std::function<void(const QJsonObject&)> handler) { m_onPush = std::move(handler); }
    void SetDropHandler(std::function<void()> handler) { m_onDrop = std::move(handler); }
    // False when no reader thread could be started.
    bool Start();
    // Pushed frames reach the push handler only while this is open; closed at
    // first. Whatever the peer pushes while it is closed (before its login
    // succeeded, before listening) is dropped.
    void SetPushesOpen(bool open) { m_pushesOpen = open; }

    // Closes on the caller's behalf: no drop is reported.
    void Close();
    bool IsAlive() const { return !m_dead.load(); }

    const std::string& Ip() const { return m_ip; }
    int Port() const { return m_port; }

private:
    Session(int fd, std::string ip, int port);
    void ReaderLoop();
    void MarkDead();

    int m_fd;
    std::string m_ip;
    int m_port;
    std::function<void(const QJsonObject&)> m_onPush;
    std::function<void()> m_onDrop;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<qint64, QJsonObject> m_replies;
    std::set<qint64> m_waiting;
    qint64 m_nextId = 1;
    std::atomic<bool> m_dead{false};
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_dropReported{false};
    std::atomic<bool> m_badFrame{false};
    std::atomic<bool> m_pushesOpen{false};

    std::mutex m_sendMutex;
    std::thread m_reader;
};

}  // namespace controllerlib
