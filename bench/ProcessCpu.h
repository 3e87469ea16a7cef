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
// pWaitMs, when given, gets the time the task was ready to run but waited for
// a processor: on a shared machine the part of a task's wall time that other
// work took from it.
inline qint64 TaskMs(const QString& strTaskDir, qint64* pWaitMs = nullptr)
{
    QFile stat(strTaskDir + "/schedstat");
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    bool bOk = false;
    const qint64 nNs = fields.value(0).toLongLong(&bOk);
    if (pWaitMs)
        *pWaitMs = fields.value(1).toLongLong() / 1000000;
    return bOk ? nNs / 1000000 : -1;
}

// The live threads of a process (self: this one): name and milliseconds by
// thread id.
struct Threads
{
    QMap<QString, QString> names;
    QMap<QString, qint64> ms;
    // Ready to run, waiting for a processor.
    QMap<QString, qint64> waitMs;
};

inline Threads ThreadsOf(const QString& strProcess = QStringLiteral("self"))
{
    Threads threads;
    const QDir tasks("/proc/" + strProcess + "/task");
    for (const QString& strTid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(strTid + "/comm"));
        qint64 nWaitMs = 0;
        const qint64 nMs = TaskMs(tasks.filePath(strTid), &nWaitMs);
        if (!comm.open(QIODevice::ReadOnly) || nMs < 0)
            continue;
        threads.names[strTid] = QString::fromUtf8(comm.readAll().trimmed());
        threads.ms[strTid] = nMs;
        threads.waitMs[strTid] = nWaitMs;
    }
    return threads;
}

// What the threads took from the first look to the second, summed per thread
// name. A thread that ended in between is not counted (its time is gone with
// it); one that began in between counts whole. bWait: the time they waited
// for a processor instead.
inline QMap<QString, qint64> MsByNameBetween(const Threads& before, const Threads& after, bool bWait = false)
{
    const QMap<QString, qint64>& was = bWait ? before.waitMs : before.ms;
    const QMap<QString, qint64>& is = bWait ? after.waitMs : after.ms;
    QMap<QString, qint64> byName;
    for (auto it = is.cbegin(); it != is.cend(); ++it)
        byName[after.names.value(it.key())] += it.value() - was.value(it.key(), 0);
    return byName;
}

// The same for a whole process by its id, -1 when it cannot be read.
inline qint64 MsBetween(const Threads& before, const Threads& after, bool bWait = false)
{
    if (after.ms.isEmpty())
        return -1;
    qint64 nMs = 0;
    for (qint64 nThreadMs : MsByNameBetween(before, after, bWait))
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
