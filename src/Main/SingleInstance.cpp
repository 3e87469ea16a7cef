#include "SingleInstance.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kLockName = "orvoClientV1.1.0012.lock";

}  // namespace

QString SingleInstance::MachineLockFile()
{
    const QString strOverride = qEnvironmentVariable("ORVO_INSTANCE_LOCK");
    if (!strOverride.isEmpty())
        return strOverride;
    // The system's folder for such locks: every user may write there, and it
    // is emptied at boot.
    const QString strRunLock = QStringLiteral("/run/lock");
    if (::access(QFile::encodeName(strRunLock).constData(), W_OK | X_OK) == 0)
        return strRunLock + QLatin1Char('/') + QLatin1String(kLockName);
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(kLockName);
}

SingleInstance::SingleInstance(const QString& strLockFile) : m_strFile(strLockFile) {}

SingleInstance::~SingleInstance()
{
    if (m_nFd < 0)
        return;
    // The file stays (removing it would let a client that opened it before
    // lock a file nobody else sees); it just no longer names anyone.
    if (m_bHeld && m_bWritable && ::ftruncate(m_nFd, 0) != 0)
        qWarning() << "the single-instance lock file cannot be emptied, error" << errno;
    ::close(m_nFd);
}

bool SingleInstance::TryLock()
{
    if (m_nFd < 0) {
        const QByteArray path = QFile::encodeName(m_strFile);
        m_nFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        m_bWritable = m_nFd >= 0;
        // Made by a client of another user: a lock needs no write access.
        if (m_nFd < 0 && errno == EACCES)
            m_nFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (m_nFd < 0) {
            qWarning().noquote() << "the single-instance lock" << m_strFile << "cannot be opened:"
                                 << std::strerror(errno);
            return false;
        }
        // Readable by every user, whatever the umask: the clients of other
        // users must be able to open it to wait for the lock.
        struct stat st {};
        if (m_bWritable && ::fstat(m_nFd, &st) == 0 && st.st_uid == ::geteuid())
            ::fchmod(m_nFd, 0644);
    }
    if (::flock(m_nFd, LOCK_EX | LOCK_NB) != 0)
        return false;
    m_bHeld = true;
    if (m_bWritable) {
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(m_nFd, 0) != 0 || ::pwrite(m_nFd, pid.constData(), size_t(pid.size()), 0) != pid.size())
            qWarning() << "the single-instance lock file cannot name this process, error" << errno;
    }
    return true;
}

bool SingleInstance::Acquire(int nAttempts, int nIntervalMs)
{
    for (int n = 0; n < nAttempts; ++n) {
        if (n > 0)
            QThread::msleep(static_cast<unsigned long>(nIntervalMs));
        if (TryLock())
            return true;
    }
    return false;
}
