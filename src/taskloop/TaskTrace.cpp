/*
 * Keeps two atomic settings that gate trace lines, prints lines through qDebug and supplies a
 * steady clock. WriteTaskTraceLine does not consult the gate; that is left to its caller.
 */
#include "TaskTrace.h"

#include <QDebug>
#include <QString>

#include <chrono>

namespace Quillmoor {

std::atomic<int> TaskTraceEnabled {0};
std::atomic<int> TaskTraceLevel {1};

void SetTaskLogLevel(int nLevel)
{
    TaskTraceLevel = nLevel;
}

void SetTaskTraceEnabled(int nEnabled)
{
    TaskTraceEnabled = nEnabled;
}

bool TaskTraceAllows(int nTaskLevel)
{
    // At level 2, tasks of levels 1 and 2 pass and 3 does not.
    return TaskTraceEnabled.load() != 0 && TaskTraceLevel.load() >= nTaskLevel;
}

void WriteTaskTraceLine(const char* line)
{
    QString strLine = QString::fromUtf8(line);
    // qDebug ends the line itself; keeping this one would leave a blank line.
    if (strLine.endsWith('\n'))
        strLine.chop(1);
    qDebug().noquote() << strLine;
}

long long GetPerfCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double GetPerfFrequency()
{
    // Matches the nanosecond counter: 1,500,000 ticks / 1e9 = 0.0015 s.
    return 1e9;
}

}  // namespace Quillmoor
