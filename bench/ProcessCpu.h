#pragma once

// Processor time of processes and of this process's threads, for benchmarks
// that run on a shared machine: the wall time of a run depends on what else
// runs, the processor time each part took much less.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

namespace ProcessCpu {

// Time on the processor of a task in milliseconds, as the scheduler counts
// it (/proc/.../schedstat, in nanoseconds; the tick counts of the stat file
// are too coarse for a hundred short-lived threads); -1 when it cannot be read.
inline qint64 TaskMs(const QString& strTaskDir)
{
    QFile stat(strTaskDir + "/schedstat");
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    bool bOk = false;
    const qint64 nNs = stat.readAll().split(' ').value(0).toLongLong(&bOk);
    return bOk ? nNs / 1000000 : -1;
}

// The live threads of a process (self: this one), summed per thread name.
inline QMap<QString, qint64> ThreadsMsByName(const QString& strProcess = QStringLiteral("self"))
{
    QMap<QString, qint64> byName;
    const QDir tasks("/proc/" + strProcess + "/task");
    for (const QString& strTid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(strTid + "/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString strName = QString::fromUtf8(comm.readAll().trimmed());
        const qint64 nMs = TaskMs(tasks.filePath(strTid));
        if (nMs >= 0)
            byName[strName] += nMs;
    }
    return byName;
}

// A process by its id: its live threads together; -1 when it cannot be read.
inline qint64 ProcessMs(qint64 nPid)
{
    if (nPid <= 0)
        return -1;
    qint64 nMs = 0;
    for (qint64 nThreadMs : ThreadsMsByName(QString::number(nPid)))
        nMs += nThreadMs;
    return nMs;
}

// The id in a server's pid file, 0 when there is none.
inline qint64 PidFromFile(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

}  // namespace ProcessCpu
