/*
 * Runs jobs one at a time on a thread that lives as long as the object. m_bBusy spans a job from
 * its handover to its end, and one condition variable serves both the callers and the lane, hence
 * notify_all.
 */
#include "StatementLane.h"

#include <pthread.h>

StatementLane::StatementLane(const char* szName) : m_szName(szName), m_thread([this] { Run(); }) {}

StatementLane::~StatementLane()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StatementLane::Begin(std::function<void()> job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_bBusy; });
    m_job = std::move(job);
    m_bBusy = true;
    lock.unlock();
    m_wake.notify_all();
}

void StatementLane::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_bBusy; });
}

void StatementLane::Run()
{
    pthread_setname_np(pthread_self(), m_szName);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || m_bBusy; });
        // Stop ends the loop only when no job is pending, so one already begun still runs.
        if (!m_bBusy)
            return;
        {
            // The inner scope destroys the job and its captures before m_bBusy is cleared, so
            // nothing of it outlives Wait.
            const std::function<void()> job = std::move(m_job);
            lock.unlock();
            job();
        }
        lock.lock();
        m_bBusy = false;
        m_wake.notify_all();
    }
}
