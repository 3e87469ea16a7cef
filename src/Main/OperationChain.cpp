#include "OperationChain.h"

#include "BackgroundJob.h"

#include <algorithm>

struct OperationChain::Running
{
    std::vector<Step> steps;
    size_t nNext = 0;
    std::function<void(End)> onEnd;
    bool bInStep = false;
    // The step under way called Next before it returned.
    bool bAdvance = false;
    // A continuation was handed out and not called yet.
    bool bWaiting = false;
    bool bCancelled = false;
    bool bEnded = false;
};

OperationChain::Operation::Operation(OperationChain* pChain, std::weak_ptr<Running> pRunning)
    : m_pChain(pChain), m_pRunning(std::move(pRunning))
{
}

void OperationChain::Operation::Next()
{
    const std::shared_ptr<Running> pRunning = m_pRunning.lock();
    if (!pRunning || pRunning->bEnded)
        return;
    if (pRunning->bInStep) {
        pRunning->bAdvance = true;
        return;
    }
    m_pChain->Resume(pRunning);
}

std::function<void()> OperationChain::Operation::Later()
{
    if (const std::shared_ptr<Running> pRunning = m_pRunning.lock())
        pRunning->bWaiting = true;
    return [pChain = m_pChain, pWeak = m_pRunning] {
        const std::shared_ptr<Running> pRunning = pWeak.lock();
        if (!pRunning || pRunning->bEnded || !pRunning->bWaiting)
            return;
        pRunning->bWaiting = false;
        pChain->Resume(pRunning);
    };
}

void OperationChain::Operation::Finish()
{
    const std::shared_ptr<Running> pRunning = m_pRunning.lock();
    if (pRunning && !pRunning->bEnded)
        m_pChain->EndOperation(pRunning, End::Done, true);
}

bool OperationChain::Operation::IsCancelled() const
{
    const std::shared_ptr<Running> pRunning = m_pRunning.lock();
    return pRunning && pRunning->bCancelled;
}

void OperationChain::Operation::RunOnThread(std::function<void(BackgroundJob&)> work)
{
    if (m_pChain->m_bStopped)
        return;
    auto pJob = std::make_unique<BackgroundJob>();
    BackgroundJob* pRaw = pJob.get();
    m_pChain->m_jobs.push_back(std::move(pJob));
    const std::function<void()> next = Later();
    connect(
        pRaw, &BackgroundJob::FinishedSignal, m_pChain,
        [pChain = m_pChain, pRaw, next] {
            // The thread has emitted its last signal: it ends at once.
            pChain->Forget(pRaw);
            next();
        },
        Qt::QueuedConnection);
    pRaw->Start([pRaw, work = std::move(work)] { work(*pRaw); });
}

OperationChain::OperationChain(QObject* pParent) : QObject(pParent) {}

OperationChain::~OperationChain()
{
    StopAll();
    // Each job's destructor asks its thread to stop and waits for it.
    m_jobs.clear();
}

void OperationChain::Start(std::vector<Step> steps, std::function<void(End)> onEnd)
{
    auto pRunning = std::make_shared<Running>();
    pRunning->steps = std::move(steps);
    pRunning->onEnd = std::move(onEnd);
    if (m_bStopped) {
        pRunning->bEnded = true;
        return;
    }
    m_running.push_back(pRunning);
    Drive(pRunning);
}

void OperationChain::Drive(const std::shared_ptr<Running>& pRunning)
{
    // Steps that end at once run one after the other here; a step that waits
    // returns without Next and is driven on by its continuation.
    while (!pRunning->bEnded) {
        if (pRunning->bCancelled) {
            EndOperation(pRunning, End::Cancelled, true);
            return;
        }
        if (pRunning->nNext >= pRunning->steps.size()) {
            EndOperation(pRunning, End::Done, true);
            return;
        }
        const Step step = pRunning->steps[pRunning->nNext++];
        pRunning->bAdvance = false;
        pRunning->bInStep = true;
        Operation operation(this, pRunning);
        step(operation);
        pRunning->bInStep = false;
        if (!pRunning->bAdvance)
            return;
    }
}

void OperationChain::Resume(const std::shared_ptr<Running>& pRunning)
{
    // From the event loop: whoever ended the wait (the end of a download, of
    // a thread) finishes its own work first.
    QMetaObject::invokeMethod(
        this,
        [this, pWeak = std::weak_ptr<Running>(pRunning)] {
            if (const std::shared_ptr<Running> pNow = pWeak.lock())
                Drive(pNow);
        },
        Qt::QueuedConnection);
}

void OperationChain::EndOperation(std::shared_ptr<Running> pRunning, End end, bool bTell)
{
    // Held by value: the list's own entry goes below.
    pRunning->bEnded = true;
    m_running.remove(pRunning);
    std::function<void(End)> onEnd = std::move(pRunning->onEnd);
    pRunning->steps.clear();
    if (bTell && onEnd)
        onEnd(end);
}

void OperationChain::CancelAll()
{
    for (const std::shared_ptr<Running>& pRunning : m_running)
        pRunning->bCancelled = true;
}

void OperationChain::StopAll()
{
    m_bStopped = true;
    while (!m_running.empty())
        EndOperation(m_running.front(), End::Cancelled, false);
    for (const std::unique_ptr<BackgroundJob>& pJob : m_jobs)
        pJob->Cancel();
}

void OperationChain::Forget(BackgroundJob* pJob)
{
    const auto it = std::find_if(m_jobs.begin(), m_jobs.end(),
                                 [pJob](const std::unique_ptr<BackgroundJob>& p) { return p.get() == pJob; });
    if (it != m_jobs.end())
        m_jobs.erase(it);
}
