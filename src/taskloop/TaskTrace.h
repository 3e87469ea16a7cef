#pragma once

#include <atomic>

namespace Quillmoor {

// Process-wide trace settings of the task library, written by main before any
// task exists. With TaskTraceEnabled 0 (the default) no trace line is written.
extern std::atomic<int> TaskTraceEnabled;
extern std::atomic<int> TaskTraceLevel;

void SetTaskLogLevel(int nLevel);
void SetTaskTraceEnabled(int nEnabled);

// True when a line for a task of nTaskLevel may be written at all.
bool TaskTraceAllows(int nTaskLevel);

// Writes one finished trace line (with its line end) to the debug output.
void WriteTaskTraceLine(const char* line);

// Counter of high resolution and its ticks per second.
long long GetPerfCounter();
double GetPerfFrequency();

}  // namespace Quillmoor
