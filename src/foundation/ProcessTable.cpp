#include "ProcessTable.h"

#include <QDir>
#include <QFileInfo>

#include <limits.h>
#include <unistd.h>

namespace ProcessTable {

namespace {

// The link /proc/<pid>/exe as the kernel writes it; "" when it cannot be read.
QString ExecutableOf(qint64 nPid)
{
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(nPid).toLocal8Bit();
    char target[PATH_MAX];
    const ssize_t nLength = ::readlink(link.constData(), target, sizeof target);
    if (nLength <= 0 || nLength >= static_cast<ssize_t>(sizeof target))
        return QString();
    return QString::fromLocal8Bit(target, static_cast<int>(nLength));
}

}  // namespace

QList<qint64> ProcessesRunning(const QString& strExecutable)
{
    QList<qint64> pids;
    const QString strWanted = QFileInfo(strExecutable).canonicalFilePath();
    if (strWanted.isEmpty())
        return pids;
    // An executable replaced while it runs (a new build) reads as
    // "<path> (deleted)"; the process still runs that program.
    const QString strReplaced = strWanted + QStringLiteral(" (deleted)");
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& strEntry : entries) {
        bool bNumber = false;
        const qint64 nPid = strEntry.toLongLong(&bNumber);
        if (!bNumber)
            continue;
        const QString strTarget = ExecutableOf(nPid);
        if (strTarget == strWanted || strTarget == strReplaced)
            pids << nPid;
    }
    return pids;
}

}  // namespace ProcessTable
