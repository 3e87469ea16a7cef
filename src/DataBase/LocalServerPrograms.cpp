/*
 * Looks up program files by name and holds the start wait, both of which can be replaced at run
 * time. The folder list is guarded by a mutex and the wait is atomic, so threads may read and set
 * them at once.
 */
#include "LocalServerPrograms.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <atomic>

namespace {

// A server on a slow disk takes a few seconds to open its tables.
constexpr int kDefaultStartWaitMs = 30000;

QMutex s_dirsLock;
QStringList s_searchDirs;
std::atomic<int> s_nStartWaitMs{0};

}  // namespace

namespace LocalServerPrograms {

QString Find(const QStringList& names)
{
    QStringList testDirs;
    {
        QMutexLocker lock(&s_dirsLock);
        // Copied so that the lock is not held during the disk search.
        testDirs = s_searchDirs;
    }
    const QStringList systemDirs = {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"};
    // An earlier name wins wherever it lies: every folder is tried before the next name.
    for (const QString& strName : names) {
        QString strPath;
        if (!testDirs.isEmpty()) {
            strPath = QStandardPaths::findExecutable(strName, testDirs);
        } else {
            strPath = QStandardPaths::findExecutable(strName);
            if (strPath.isEmpty())
                strPath = QStandardPaths::findExecutable(strName, systemDirs);
        }
        if (!strPath.isEmpty())
            return strPath;
    }
    return QString();
}

void SetSearchDirs(const QStringList& dirs)
{
    QMutexLocker lock(&s_dirsLock);
    s_searchDirs = dirs;
}

int StartWaitMs()
{
    const int nMs = s_nStartWaitMs.load();
    // Zero and negative values both give the default.
    return nMs > 0 ? nMs : kDefaultStartWaitMs;
}

void SetStartWaitMs(int nMs)
{
    s_nStartWaitMs = nMs;
}

}  // namespace LocalServerPrograms
