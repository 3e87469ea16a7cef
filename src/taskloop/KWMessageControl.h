#pragma once

#include <memory>

namespace Quillmoor {

// Decides on which thread and when the tasks of a message loop run. The loop
// owns its control; the control only knows the loop weakly.
class CKWMessageControl
{
public:
    // What a control asks of its loop.
    class CDelegate
    {
    public:
        virtual int RunNormalTask() = 0;
        virtual int RunReservedTask() = 0;
        virtual int RunLowTask() = 0;
        virtual bool AreQueuesEmpty() = 0;

    protected:
        virtual ~CDelegate();
    };

    explicit CKWMessageControl(std::weak_ptr<CDelegate> pLoop);
    virtual ~CKWMessageControl();

    CKWMessageControl(const CKWMessageControl&) = delete;
    CKWMessageControl& operator=(const CKWMessageControl&) = delete;

    virtual int Run() = 0;
    // A task was posted (any thread).
    virtual void Notify() = 0;
    virtual void Stop() = 0;
    virtual void Wake();

protected:
    std::weak_ptr<CDelegate> m_pLoop;
};

}  // namespace Quillmoor
