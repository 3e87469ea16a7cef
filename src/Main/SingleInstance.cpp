#include "SingleInstance.h"

#include <QThread>

SingleInstance::SingleInstance(const QString& strLockFile) : m_lock(strLockFile)
{
    // Never by age: a client may run for months. A lock whose process is gone
    // is stale at once.
    m_lock.setStaleLockTime(0);
}

bool SingleInstance::Acquire(int nAttempts, int nIntervalMs)
{
    for (int n = 0; n < nAttempts; ++n) {
        if (n > 0)
            QThread::msleep(static_cast<unsigned long>(nIntervalMs));
        if (m_lock.tryLock(0))
            return true;
    }
    return false;
}
