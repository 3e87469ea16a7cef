#pragma once

#include "KWMessageControl.h"
#include "KWTaskQueue.h"

#include "KWEvent.h"
#include "KWMutex.h"
#include "KWThread.h"

#include <atomic>
#include <memory>

namespace Quillmoor {

// Two task queues (normal and low priority) and the control that runs them.
// Always held by a shared pointer.
class CKWMessageLoop : public CKWMessageControl::CDelegate
{
public:
    // Control types of Create.
    enum
    {
        LOOP_TYPE_QT = 0,       // tasks run on the creating (GUI) thread's event loop
        LOOP_TYPE_THREAD = 1,   // Run blocks the calling thread and runs the tasks there
    };

    // Type 0 or 1; another type gives a loop without control, which refuses posts.
    static std::shared_ptr<CKWMessageLoop> Create(int nType);
    ~CKWMessageLoop() override;

    // Any thread. False, and the task is not kept, for an empty task, a loop
    // without control, or a loop that has quit.
    bool PostTask(const CKWTaskPtr& task);
    bool PostLowTask(const CKWTaskPtr& task);

    // Runs the loop on the calling thread until it is stopped; -1 without control.
    int Run();
    // Stops the loop after the task it is running; when it runs on a thread of its
    // own, waits for that thread to end and then drops the tasks still queued.
    // Returns the wait result (0 when the thread ended), -1 when called on the
    // loop's own thread (which cannot wait for itself; it ends after this task).
    // nWaitMs bounds the wait (KW_INFINITE: none); a thread still running then
    // keeps its queued tasks.
    int Quit(int nWaitMs = KW_LOOM_KIT::KW_INFINITE);

    void SetThreadId(unsigned nId);
    unsigned GetThreadId() const;
    void SetThreadHandle(const KW_LOOM_KIT::KW_THREAD_HANDLE& hThread);
    std::shared_ptr<CKWMessageControl> GetControl() const;

    int RunNormalTask() override;
    int RunReservedTask() override;
    int RunLowTask() override;
    bool AreQueuesEmpty() override;

private:
    CKWMessageLoop();
    bool Post(CKWTaskQueue& queue, const CKWTaskPtr& task);

    CKWTaskQueue m_normal;
    CKWTaskQueue m_low;
    std::shared_ptr<CKWMessageControl> m_pControl;
    std::atomic<unsigned> m_nThreadId;
    KW_LOOM_KIT::KW_THREAD_HANDLE m_hThread;
    KW_LOOM_KIT::CKWMutex m_handleMutex;
    std::atomic<bool> m_bQuit;
};

}  // namespace Quillmoor
