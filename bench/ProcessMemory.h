#pragma once

// Memory figures of this process, for the benchmarks that print their peak
// beside a goal.

#include <QByteArray>
#include <QFile>

#include <malloc.h>

namespace ProcessMemory {

// A figure of /proc/self/status in kB: "VmHWM:" the peak, "VmRSS:" now;
// -1 when it cannot be read.
inline qint64 Kb(const QByteArray& field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The same in MB, 0 when it cannot be read.
inline double Mb(const QByteArray& field)
{
    const qint64 nKb = Kb(field);
    return nKb < 0 ? 0 : nKb / 1024.0;
}

// Starts the peak (VmHWM) anew from the memory in use now.
inline void ResetPeak()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The C library's heap of every thread (MB): what is allocated now, and what
// it holds from the system. Far apart, the heap keeps freed memory resident.
inline double HeapInUseMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576.0;
}

inline double HeapHeldMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.arena + info.hblkhd) / 1048576.0;
}

}  // namespace ProcessMemory
