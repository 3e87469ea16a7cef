#include "BackgroundJob.h"

#include <QEventLoop>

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

void BackgroundJob::RunAndWait(std::function<void()> work)
{
    QEventLoop loop;
    // Queued: an end that comes before exec() still quits it.
    connect(this, &BackgroundJob::FinishedSignal, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    if (!Start(std::move(work)))
        return;
    loop.exec();
    Stop();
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
