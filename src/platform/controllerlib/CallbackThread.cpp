/*
 * Runs posted jobs in order on a background thread that a Post starts when there is none and Stop
 * ends. A Batch diverts its own thread's posts through t_batch and hands them over together when
 * it ends. The mutex covers the queue, the thread object and the stopping flag, and is released
 * while jobs run, so a job may post again.
 */
#include "CallbackThread.h"

#include <pthread.h>

#include <system_error>

namespace controllerlib {

bool StartThread(std::thread* thread, std::function<void()> body)
{
    try {
        *thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void NameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

void JoinThread(std::thread& thread)
{
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

CallbackThread& CallbackThread::Instance()
{
    static CallbackThread instance;
    return instance;
}

CallbackThread::~CallbackThread()
{
    Stop();
}

namespace {
thread_local CallbackThread::Batch* t_batch = nullptr;
}

CallbackThread::Batch::Batch() : m_outer(t_batch)
{
    t_batch = this;
}

CallbackThread::Batch::~Batch()
{
    // Batches must end in the reverse order of their making, since each puts back the one it
    // found.
    t_batch = m_outer;
    if (m_jobs.empty())
        return;
    // Inside another batch the jobs join it, behind what it holds already.
    if (m_outer) {
        for (std::function<void()>& job : m_jobs)
            m_outer->m_jobs.push_back(std::move(job));
        return;
    }
    Instance().PostAll(m_jobs);
}

void CallbackThread::Post(std::function<void()> job)
{
    if (t_batch) {
        t_batch->m_jobs.push_back(std::move(job));
        return;
    }
    std::vector<std::function<void()>> jobs;
    jobs.push_back(std::move(job));
    PostAll(jobs);
}

void CallbackThread::PostAll(std::vector<std::function<void()>>& jobs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::function<void()>& job : jobs)
        m_jobs.push_back(std::move(job));
    if (!m_thread.joinable()) {
        m_stopping = false;
        // Without a thread the callback is dropped; nothing else can be done here.
        if (!StartThread(&m_thread, [this] { Run(); })) {
            m_jobs.clear();
            return;
        }
    }
    m_cv.notify_one();
}

void CallbackThread::Stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // Moved out under the lock and joined without it: Run needs the mutex to finish, and a
        // later Post must find no joinable thread here.
        thread = std::move(m_thread);
    }
    m_cv.notify_one();
    JoinThread(thread);
}

void CallbackThread::Run()
{
    NameThisThread("OrvoCallbacks");
    std::unique_lock<std::mutex> lock(m_mutex);
    std::deque<std::function<void()>> jobs;
    for (;;) {
        m_cv.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Empty here means a stop was asked for; jobs still queued at that moment run first.
        if (m_jobs.empty())
            return;
        // All that is queued at once: the readers queue while these run.
        jobs.swap(m_jobs);
        lock.unlock();
        // Emptied completely, so that the next swap leaves m_jobs empty.
        while (!jobs.empty()) {
            jobs.front()();
            jobs.pop_front();
        }
        lock.lock();
    }
}

}  // namespace controllerlib
