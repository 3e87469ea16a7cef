#include "ControllerCalls.h"

#include "BackgroundJob.h"
#include "DeviceOper.h"
#include "DialogMessages.h"
#include "PageDialog.h"

#include <algorithm>

ControllerCalls::ControllerCalls(PageDialog* pDialog) : QObject(pDialog), m_pDialog(pDialog) {}

ControllerCalls::~ControllerCalls()
{
    // Each job's destructor waits for its thread; an abandoned read's login
    // is given up after it.
    m_pStep.reset();
    for (Loose& loose : m_loose) {
        loose.pJob.reset();
        if (loose.bLogOutAfter && loose.pOper && loose.pOper->IsLogin())
            loose.pOper->LogoutDevice();
    }
    m_loose.clear();
}

bool ControllerCalls::Run(std::function<void()> work, std::function<void()> then)
{
    if (m_pStep)
        return false;
    m_pStep = std::make_unique<BackgroundJob>();
    m_then = std::move(then);
    connect(m_pStep.get(), &BackgroundJob::FinishedSignal, this, &ControllerCalls::StepEnded, Qt::QueuedConnection);
    m_pStep->Start(std::move(work));
    if (!m_bPageTold)
        TellPage(true);
    return true;
}

void ControllerCalls::StepEnded()
{
    if (!m_pStep)
        return;
    // Its work has returned: the thread ends at once. The step's values, held
    // by what follows, are let go here on this thread.
    std::unique_ptr<BackgroundJob> pStep = std::move(m_pStep);
    pStep.reset();
    std::function<void()> then = std::move(m_then);
    m_then = nullptr;
    // The page is free again before the outcome is said: a message box that
    // waits for the operator must not find the form still working.
    if (m_bPageTold)
        TellPage(false);
    if (then)
        then();
}

void ControllerCalls::TellPage(bool bRunning)
{
    m_bPageTold = bRunning;
    m_pDialog->ExcuteScript(QStringLiteral("setWorking"), {bRunning});
}

void ControllerCalls::LogOut(std::shared_ptr<DeviceOper> pOper)
{
    if (!pOper)
        return;
    auto pJob = std::make_unique<BackgroundJob>();
    BackgroundJob* pRaw = pJob.get();
    connect(pRaw, &BackgroundJob::FinishedSignal, this, [this, pRaw] { LooseEnded(pRaw); }, Qt::QueuedConnection);
    DeviceOper* pWork = pOper.get();
    pJob->Start([pWork] {
        if (pWork->IsLogin())
            pWork->LogoutDevice();
    });
    m_loose.push_back({std::move(pJob), std::move(pOper), false});
}

void ControllerCalls::Abandon(std::shared_ptr<DeviceOper> pOper)
{
    if (!m_pStep) {
        LogOut(std::move(pOper));
        return;
    }
    BackgroundJob* pRaw = m_pStep.get();
    disconnect(pRaw, &BackgroundJob::FinishedSignal, this, nullptr);
    connect(pRaw, &BackgroundJob::FinishedSignal, this, [this, pRaw] { LooseEnded(pRaw); }, Qt::QueuedConnection);
    m_loose.push_back({std::move(m_pStep), std::move(pOper), true});
    m_then = nullptr;
    if (m_bPageTold)
        TellPage(false);
}

void ControllerCalls::LooseEnded(BackgroundJob* pJob)
{
    const auto it = std::find_if(m_loose.begin(), m_loose.end(),
                                 [pJob](const Loose& loose) { return loose.pJob.get() == pJob; });
    if (it == m_loose.end())
        return;
    // Its work has returned: the thread ends at once.
    Loose loose = std::move(*it);
    m_loose.erase(it);
    loose.pJob.reset();
    if (loose.bLogOutAfter)
        LogOut(std::move(loose.pOper));
}

bool ControllerCalls::RefusedWhileRunning(Prompts* pPrompts, QWidget* pParent) const
{
    if (!m_pStep)
        return false;
    ShowErrorText(pPrompts, pParent, "Another operation is still running. Try again when it has finished.");
    return true;
}
