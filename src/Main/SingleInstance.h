#pragma once

#include <QString>

// Only one client runs on a machine, whoever starts it and from whichever
// installation folder: the clients of one machine share the change tables
// named after its address, so a second one would mix its pending edits with
// the first one's (and drop them at its start). The first client holds a lock
// on a file of the machine; a client that finds it held tries again every
// 100 ms and gives up after 80 tries (so a client started by a logout gets
// through once the old one has ended). The lock is the system's (flock): it
// goes with its process however that ends, so a client that crashed or was
// killed never holds up the next one.
class SingleInstance
{
public:
    // /run/lock/orvoClientV1.1.0012.lock, or the same name in the system's
    // temporary folder where /run/lock cannot be written. ORVO_INSTANCE_LOCK
    // names another file (tests that run clients side by side).
    static QString MachineLockFile();

    explicit SingleInstance(const QString& strLockFile);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True once this process holds the lock; it keeps it until destroyed.
    // The file then names this process.
    bool Acquire(int nAttempts = 80, int nIntervalMs = 100);

private:
    bool TryLock();

    QString m_strFile;
    int m_nFd = -1;
    bool m_bWritable = false;
    bool m_bHeld = false;
};
