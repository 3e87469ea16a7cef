// The size rule of the private server's InnoDB buffer pool.

#include "BufferPool.h"

#include <algorithm>

#include <unistd.h>

namespace {

constexpr qint64 kMaxDefaultMB = 4096;
// MariaDB's own default, kept where a quarter of the machine would be less.
constexpr qint64 kMinDefaultMB = 128;

}  // namespace

qint64 BufferPool::SizeMB(const QString& strSetting, qint64 nPhysicalMB)
{
    bool bNumber = false;
    const qint64 nSetting = strSetting.trimmed().toLongLong(&bNumber);
    if (bNumber && nSetting > 0)
        return nSetting;
    return std::clamp(nPhysicalMB / 4, kMinDefaultMB, kMaxDefaultMB);
}

qint64 BufferPool::PhysicalMB()
{
    const long nPages = sysconf(_SC_PHYS_PAGES);
    const long nPageSize = sysconf(_SC_PAGE_SIZE);
    if (nPages <= 0 || nPageSize <= 0)
        return 0;
    return qint64(nPages) * nPageSize / (1024 * 1024);
}
