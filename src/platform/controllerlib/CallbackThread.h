#pragma once

// The library's callback thread: disconnects and live messages are handed to
// it, so a caller's callback never runs inside one of the caller's own calls
// and never on a connection's reader thread (a slow callback must not stall
// the answers other calls wait for).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace controllerlib {

// Waits for a library thread to end. A thread that ends itself (a callback
// that stops its own search or upgrade) is detached instead of joined.
void JoinThread(std::thread& thread);
// Starts a library thread; false when the system has no thread to give (the
// library reports that as a failed call rather than letting it escape).
bool StartThread(std::thread* thread, std::function<void()> body);
// Names the calling thread as tools (top, perf, /proc) show it, at most 15
// characters; otherwise it carries the name of the thread that started it.
void NameThisThread(const char* name);

class CallbackThread
{
public:
    static CallbackThread& Instance();

    void Post(std::function<void()> job);
    // Runs what is queued, then ends the thread; a later Post starts it again.
    void Stop();

    // While one lives on a thread, that thread's posts wait in it and are
    // queued together, in their order, when it ends: a reader posts the
    // messages of one read under one lock, not a hundred readers one lock
    // each per message.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        friend class CallbackThread;
        std::vector<std::function<void()>> m_jobs;
        Batch* m_outer;
    };

private:
    CallbackThread() = default;
    ~CallbackThread();
    void Run();
    void PostAll(std::vector<std::function<void()>>& jobs);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    std::thread m_thread;
    bool m_stopping = false;
};

}  // namespace controllerlib
