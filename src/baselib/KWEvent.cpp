/*
 * Builds a waitable event from a mutex, a condition variable and three flags. Create, Set, Reset
 * and Close change the flags under the mutex, and Wait sleeps until the event is signalled or
 * closed. The signal is a flag and not a count: a Set with nobody waiting is kept for the next
 * Wait, but two such Sets release an automatic event only once.
 */
#include "KWEvent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace KW_LOOM_KIT {

struct CKWEvent::CState
{
    std::mutex mutex;
    std::condition_variable cond;
    bool bCreated = false;
    bool bManualReset = false;
    bool bSignalled = false;
};

CKWEvent::CKWEvent() : m_pState(new CState) {}

CKWEvent::~CKWEvent()
{
    Close();
}

int CKWEvent::Create(int nInitialState, int nManualReset)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->bCreated = true;
    m_pState->bManualReset = nManualReset != 0;
    m_pState->bSignalled = nInitialState != 0;
    return 1;
}

int CKWEvent::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->bCreated = false;
        m_pState->bSignalled = false;
    }
    m_pState->cond.notify_all();
    return 1;
}

int CKWEvent::Set()
{
    bool bManual = false;
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        if (!m_pState->bCreated)
            return 0;
        m_pState->bSignalled = true;
        // Copied under the lock because the choice of notify below is made after its release.
        bManual = m_pState->bManualReset;
    }
    if (bManual)
        m_pState->cond.notify_all();
    else
        m_pState->cond.notify_one();
    return 1;
}

int CKWEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->bCreated)
        return 0;
    m_pState->bSignalled = false;
    return 1;
}

int CKWEvent::Wait(int nMilliseconds)
{
    std::unique_lock<std::mutex> lock(m_pState->mutex);
    if (!m_pState->bCreated)
        return KW_WAIT_FAILED;
    // Tested again at each wake-up, so a spurious one does not end the wait.
    const auto ready = [this] { return m_pState->bSignalled || !m_pState->bCreated; };
    if (nMilliseconds < 0)
        m_pState->cond.wait(lock, ready);
    else if (!m_pState->cond.wait_for(lock, std::chrono::milliseconds(nMilliseconds), ready))
        return KW_WAIT_TIMEOUT;
    if (!m_pState->bCreated)
        return KW_WAIT_FAILED;
    // The first waiter through takes the signal while it still holds the mutex, so the others
    // sleep on.
    if (!m_pState->bManualReset)
        m_pState->bSignalled = false;
    return KW_WAIT_OBJECT_0;
}

}  // namespace KW_LOOM_KIT
