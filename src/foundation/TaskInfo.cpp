/*
 * Copies the caller's details into a task through its setters and then triggers its post trace.
 */
#include "TaskInfo.h"

#include "KWTask.h"
#include "TaskTrace.h"

void SetTaskInfo(std::shared_ptr<Quillmoor::CKWTask>& task, int nLoopId, const std::string& strFile,
                 int nLine, const std::string& strTaskName, const std::string& strCallerName,
                 int nLogLevel)
{
    if (Quillmoor::TaskTraceEnabled.load() == 0 || !task)
        return;
    task->SetLoopId(nLoopId);
    task->SetFile(strFile);
    task->SetLine(nLine);
    task->SetTaskName(strTaskName);
    task->SetCallerName(strCallerName);
    task->SetLogLevel(nLogLevel);
    // Comes last, so that all six fields are set when it runs.
    task->TracePost();
}
