#pragma once

#include <memory>
#include <string>

namespace Quillmoor {
class CKWTask;
}

// Fills the debug fields of a task before it is posted and writes its post trace
// line. Does nothing while task tracing is off (the default).
void SetTaskInfo(std::shared_ptr<Quillmoor::CKWTask>& task, int nLoopId, const std::string& strFile,
                 int nLine, const std::string& strTaskName, const std::string& strCallerName,
                 int nLogLevel);
