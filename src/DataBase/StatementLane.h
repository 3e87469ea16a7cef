#pragma once

// A thread of its own for statements that may run beside the calling thread's:
// CDataBase gives every thread its own connection, so what runs here goes to
// the server on a second connection and the server works on both at once. One
// job at a time, in the order they are begun; the caller waits for each before
// it relies on its outcome.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class StatementLane
{
public:
    // szName: the thread's name as the system shows it (at most 15 characters).
    explicit StatementLane(const char* szName);
    // Lets the job in hand end, then ends the thread (and with it its connection).
    ~StatementLane();

    StatementLane(const StatementLane&) = delete;
    StatementLane& operator=(const StatementLane&) = delete;

    // Runs the job on the lane's thread; a job begun before ends first.
    void Begin(std::function<void()> job);
    // Returns once the last job begun has ended.
    void Wait();

private:
    void Run();

    const char* m_szName;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_job;
    bool m_bBusy = false;
    bool m_bStop = false;
    std::thread m_thread;
};
