#pragma once

#include <QString>

// The InnoDB buffer pool of the client's private server. The server keeps the
// door-record tables' hot pages there; MariaDB's own default (128 MB) makes
// stores and queries read from disk once those tables pass a few million rows.
namespace BufferPool {

// Megabytes for Config.ini DataBase/BufferPoolMB: a whole number above 0 is
// taken as it is; an empty or any other value gives the default, a quarter of
// the machine's memory (nPhysicalMB), at most 4096 and at least 128.
qint64 SizeMB(const QString& strSetting, qint64 nPhysicalMB);

// The machine's physical memory in megabytes (0 when it cannot be read).
qint64 PhysicalMB();

}  // namespace BufferPool
