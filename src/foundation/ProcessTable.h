#pragma once

#include <QList>
#include <QString>

// The processes of this machine, as /proc lists them. The client and its
// watchdog recognise each other by the executable a process runs: a process
// name would not do, since the kernel keeps only its first 15 characters.
namespace ProcessTable {

// Ids of the processes that run the executable strExecutable (an absolute
// path; links in it are resolved). Processes of other users whose executable
// cannot be read are not listed.
QList<qint64> ProcessesRunning(const QString& strExecutable);

}  // namespace ProcessTable
