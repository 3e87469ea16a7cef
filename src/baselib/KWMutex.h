#pragma once

#include <mutex>

namespace KW_LOOM_KIT {

// A mutex that the owning thread may enter again (each Lock needs its Unlock).
class CKWMutex
{
public:
    CKWMutex();
    virtual ~CKWMutex();

    CKWMutex(const CKWMutex&) = delete;
    CKWMutex& operator=(const CKWMutex&) = delete;

    void Lock();
    void Unlock();
    // Non-zero when entered, 0 when another thread owns the mutex.
    int TryLock();

private:
    std::recursive_mutex m_mutex;
};

// Holds a CKWMutex for its lifetime; Unlock leaves it early and the destructor
// then leaves it no second time.
class CKWAutoMutexLock
{
public:
    explicit CKWAutoMutexLock(CKWMutex& mutex);
    virtual ~CKWAutoMutexLock();

    CKWAutoMutexLock(const CKWAutoMutexLock&) = delete;
    CKWAutoMutexLock& operator=(const CKWAutoMutexLock&) = delete;

    void Lock();
    void Unlock();

private:
    CKWMutex* m_pMutex;
    int m_nLocked;
};

}  // namespace KW_LOOM_KIT
