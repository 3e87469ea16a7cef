#include "KWMessageControlDefault.h"

namespace Quillmoor {

using KW_LOOM_KIT::CKWAutoMutexLock;

CKWMessageControl_Default::CKWMessageControl_Default(std::weak_ptr<CDelegate> pLoop)
    : CKWMessageControl(std::move(pLoop)), m_nRunning(1)
{
    m_wake.Create(1, 1);
}

CKWMessageControl_Default::~CKWMessageControl_Default()
{
    if (m_nRunning.load())
        Stop();
    m_wake.Close();
}

int CKWMessageControl_Default::Run()
{
    // Held for the whole run, so the loop (and this control) outlive it.
    const std::shared_ptr<CDelegate> pLoop = m_pLoop.lock();
    if (!pLoop)
        return 0;
    // Tasks run back to back: a pause after each one only made a queue of
    // card events for the customer's database drain slower than it fills.
    while (m_nRunning.load()) {
        if (pLoop->RunNormalTask() || pLoop->RunLowTask())
            continue;
        {
            // The empty test and the reset happen under the mutex that Notify and
            // Stop take to set the event: a post or a stop either is seen here or
            // sets the event after the reset, so no wake-up is lost.
            CKWAutoMutexLock lock(m_mutex);
            if (!m_nRunning.load())
                break;
            if (!pLoop->AreQueuesEmpty())
                continue;
            m_wake.Reset();
        }
        m_wake.Wait(KW_LOOM_KIT::KW_INFINITE);
    }
    return 0;
}

void CKWMessageControl_Default::Notify()
{
    CKWAutoMutexLock lock(m_mutex);
    m_wake.Set();
}

void CKWMessageControl_Default::Wake()
{
    Notify();
}

void CKWMessageControl_Default::Stop()
{
    CKWAutoMutexLock lock(m_mutex);
    m_nRunning = 0;
    m_wake.Set();
}

}  // namespace Quillmoor
