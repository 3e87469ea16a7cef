#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Quillmoor {

// Where and why a task was posted; filled only while tracing is on.
class CTaskBase
{
public:
    CTaskBase();
    virtual ~CTaskBase();

    void SetFile(std::string strFile);
    std::string GetFile() const;
    void SetLine(int nLine);
    int GetLine() const;
    void SetTaskName(std::string strName);
    std::string GetTaskName() const;
    void SetCallerName(std::string strName);
    std::string GetCallerName() const;
    void SetLoopId(int nLoopId);
    int GetLoopId() const;
    const char* GetLoopName() const;
    void SetLogLevel(int nLevel);
    int GetLogLevel() const;
    long long GetCreateTime() const;

private:
    std::string m_strFile;
    int m_nLine;
    std::string m_strTaskName;
    std::string m_strCallerName;
    int m_nLoopId;
    long long m_nCreated;
    int m_nLogLevel;
};

// One call to run once on the thread of a message loop.
class CKWTask : public CTaskBase
{
public:
    ~CKWTask() override;

    // Runs the task; returns 1.
    virtual int Execute() = 0;

    // The trace line of the post (written by SetTaskInfo once the fields are set).
    void TracePost() const;

protected:
    // Runs call, keeping any exception inside the task (a throwing task must not
    // end the thread that runs the loop), then writes the cost lines.
    void RunAndTrace(const std::function<void()>& call);
};

using CKWTaskPtr = std::shared_ptr<CKWTask>;

}  // namespace Quillmoor
