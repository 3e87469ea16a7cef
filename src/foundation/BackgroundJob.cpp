/*
 * Runs one piece of work on its own thread or a pool's; Ending wraps it so that m_bFinished is set
 * before FinishedSignal goes out.
 */
#include "BackgroundJob.h"

#include <QThreadPool>

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob()
{
    Stop();
}

std::function<void()> BackgroundJob::Ending(std::function<void()> work)
{
    m_bFinished = false;
    return [this, work = std::move(work)] {
        work();
        m_bFinished = true;
        emit FinishedSignal();
    };
}

bool BackgroundJob::Start(std::function<void()> work)
{
    // A thread whose work has returned stays joinable until joined, so a finished job refuses a
    // second start too.
    if (m_thread.joinable() || m_pooled.valid())
        return false;
    m_thread = std::thread(Ending(std::move(work)));
    return true;
}

bool BackgroundJob::Start(std::function<void()> work, QThreadPool* pPool)
{
    if (m_thread.joinable() || m_pooled.valid())
        return false;
    // The lambda given to the pool must be copyable and a packaged_task can only be moved, hence
    // the shared pointer.
    auto pTask = std::make_shared<std::packaged_task<void()>>(Ending(std::move(work)));
    m_pooled = pTask->get_future();
    pPool->start([pTask] { (*pTask)(); });
    return true;
}

bool BackgroundJob::Progress(int nDone, int nTotal)
{
    emit ProgressSignal(nDone, nTotal);
    return !m_bCancel;
}

void BackgroundJob::Stop()
{
    Cancel();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    if (m_pooled.valid())
        m_pooled.wait();
}
