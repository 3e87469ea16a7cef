/*
 * Wraps a recursive mutex and a scope guard that enters it on construction and leaves it on
 * destruction.
 */
#include "KWMutex.h"

namespace KW_LOOM_KIT {

CKWMutex::CKWMutex() = default;
CKWMutex::~CKWMutex() = default;

void CKWMutex::Lock()
{
    m_mutex.lock();
}

void CKWMutex::Unlock()
{
    m_mutex.unlock();
}

int CKWMutex::TryLock()
{
    return m_mutex.try_lock() ? 1 : 0;
}

CKWAutoMutexLock::CKWAutoMutexLock(CKWMutex& mutex) : m_pMutex(&mutex), m_nLocked(0)
{
    Lock();
}

CKWAutoMutexLock::~CKWAutoMutexLock()
{
    Unlock();
}

void CKWAutoMutexLock::Lock()
{
    // A repeated Lock on one guard does not enter the mutex again, so a single Unlock always
    // balances it.
    if (m_nLocked)
        return;
    m_pMutex->Lock();
    m_nLocked = 1;
}

void CKWAutoMutexLock::Unlock()
{
    if (!m_nLocked)
        return;
    m_pMutex->Unlock();
    m_nLocked = 0;
}

}  // namespace KW_LOOM_KIT
