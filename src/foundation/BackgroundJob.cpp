#include "BackgroundJob.h"

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob()
{
    Stop();
}

bool BackgroundJob::Start(std::function<void()> work)
{
    if (m_thread.joinable())
        return false;
    m_bFinished = false;
    m_thread = std::thread([this, work = std::move(work)] {
        work();
        m_bFinished = true;
        emit FinishedSignal();
    });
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
}
