#pragma once

#include <QLockFile>
#include <QString>

// Only one client runs on a machine. The first one holds a lock file beside the
// executable; a client that finds it held tries again every 100 ms and gives up
// after 80 tries (so a client started by a logout gets through once the old one
// has ended). The lock of a process that has died, also of one that crashed or
// was killed, is taken over at once.
class SingleInstance
{
public:
    explicit SingleInstance(const QString& strLockFile);

    // True once this process holds the lock; it keeps it until destroyed.
    bool Acquire(int nAttempts = 80, int nIntervalMs = 100);

private:
    QLockFile m_lock;
};
