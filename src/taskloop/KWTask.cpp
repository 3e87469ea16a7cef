/*
 * Holds what a task knows about its post and writes its trace lines. The creation time is taken in
 * the constructor; TracePost reports the post, RunAndTrace runs the call and reports its costs,
 * and the destructor reports the end. Each line needs the task's log level to be allowed and the
 * global trace level to be high enough: above 0 for post and execution, above 1 for queue time and
 * destruction.
 */
#include "KWTask.h"

#include "MessageLoopId.h"
#include "TaskTrace.h"

#include <QDebug>

#include <cstdio>
#include <exception>

namespace Quillmoor {

namespace {

// The full-width brackets of the trace lines are part of their layout: the
// columns line up in the debug viewer that reads them.
constexpr char kCostFormat[] = "[TaskInfo--%p]--|【%-15.15s】|【%-15.15s】|%13.13s|<%s>.\n";

void WriteCostLine(const CKWTask* pTask, const char* kind, double dMilliseconds)
{
    char cost[32];
    // The cost becomes text first so that number and unit share one right-aligned column: 12.3456
    // gives "12.35 ms", which is padded with five blanks to 13 characters.
    std::snprintf(cost, sizeof(cost), "%-.2f ms", dMilliseconds);
    char line[512];
    std::snprintf(line, sizeof(line), kCostFormat, static_cast<const void*>(pTask),
                  pTask->GetLoopName(), kind, cost, pTask->GetTaskName().c_str());
    WriteTaskTraceLine(line);
}

}  // namespace

// Queue time counts from this moment, so it includes the time between making the task and pushing
// it.
CTaskBase::CTaskBase() : m_nLine(0), m_nLoopId(0), m_nCreated(GetPerfCounter()), m_nLogLevel(1) {}

CTaskBase::~CTaskBase() = default;

void CTaskBase::SetFile(std::string strFile)
{
    m_strFile = std::move(strFile);
}

std::string CTaskBase::GetFile() const
{
    return m_strFile;
}

void CTaskBase::SetLine(int nLine)
{
    m_nLine = nLine;
}

int CTaskBase::GetLine() const
{
    return m_nLine;
}

void CTaskBase::SetTaskName(std::string strName)
{
    m_strTaskName = std::move(strName);
}

std::string CTaskBase::GetTaskName() const
{
    return m_strTaskName;
}

void CTaskBase::SetCallerName(std::string strName)
{
    m_strCallerName = std::move(strName);
}

std::string CTaskBase::GetCallerName() const
{
    return m_strCallerName;
}

void CTaskBase::SetLoopId(int nLoopId)
{
    m_nLoopId = nLoopId;
}

int CTaskBase::GetLoopId() const
{
    return m_nLoopId;
}

const char* CTaskBase::GetLoopName() const
{
    return GetLoopTraceName(m_nLoopId);
}

void CTaskBase::SetLogLevel(int nLevel)
{
    m_nLogLevel = nLevel;
}

int CTaskBase::GetLogLevel() const
{
    return m_nLogLevel;
}

long long CTaskBase::GetCreateTime() const
{
    return m_nCreated;
}

CKWTask::~CKWTask()
{
    // The derived part, with its bound call, is already gone here; the name and loop id live in
    // CTaskBase and can still be read.
    if (!TaskTraceAllows(GetLogLevel()) || TaskTraceLevel.load() <= 1)
        return;
    char line[512];
    std::snprintf(line, sizeof(line),
                  "[TaskInfo--%p]--|【%-15.15s】|【%-15.15s】|             |<%s>.\n",
                  static_cast<const void*>(this), GetLoopName(), "Destroy", GetTaskName().c_str());
    WriteTaskTraceLine(line);
}

void CKWTask::TracePost() const
{
    if (!TaskTraceAllows(GetLogLevel()) || TaskTraceLevel.load() <= 0)
        return;
    char line[256];
    // The 13 blanks fill the column where a cost line has its cost, so the task names line up.
    std::snprintf(line, sizeof(line),
                  "[TaskInfo--%p]--|【%-15.15s】|【%-15.15s】|             |<%s> called by <%s> at file %s, line %d.\n",
                  static_cast<const void*>(this), GetLoopName(), "PostMessage", GetTaskName().c_str(),
                  GetCallerName().c_str(), GetFile().c_str(), GetLine());
    WriteTaskTraceLine(line);
}

void CKWTask::RunAndTrace(const std::function<void()>& call)
{
    const long long nStart = GetPerfCounter();
    try {
        if (call)
            call();
    } catch (const std::exception& e) {
        qWarning("Task %s ended with an exception: %s", GetTaskName().c_str(), e.what());
    } catch (...) {
        qWarning("Task %s ended with an exception", GetTaskName().c_str());
    }
    // Reached after an exception too, so a task that threw still gets its cost lines, with the
    // time up to the throw.
    if (!TaskTraceAllows(GetLogLevel()))
        return;
    const long long nEnd = GetPerfCounter();
    // Held as a double so that the divisions below keep fractions: 25000 ticks at 10000000 per
    // second give 0.0025 s, shown as 2.50 ms, where integer division would give 0.
    const double dFrequency = GetPerfFrequency();
    if (TaskTraceLevel.load() > 1)
        WriteCostLine(this, "Queue Cost", (nStart - GetCreateTime()) / dFrequency * 1000.0);
    if (TaskTraceLevel.load() > 0)
        WriteCostLine(this, "Execute Cost", (nEnd - nStart) / dFrequency * 1000.0);
}

}  // namespace Quillmoor
