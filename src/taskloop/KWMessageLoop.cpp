/*
 * Joins two task queues to the control that decides when they run. A post pushes the task and then
 * notifies the control, which calls back through RunNormalTask and RunLowTask, each running at
 * most one task. Quit first refuses new posts, then stops the control and waits for the thread
 * whose handle was stored, if there is one.
 */
#include "KWMessageLoop.h"

#include "KWMessageControlDefault.h"
#include "KWMessageControlQt.h"

namespace Quillmoor {

using KW_LOOM_KIT::CKWAutoMutexLock;

CKWMessageLoop::CKWMessageLoop() : m_nThreadId(0), m_bQuit(false) {}

CKWMessageLoop::~CKWMessageLoop() = default;

std::shared_ptr<CKWMessageLoop> CKWMessageLoop::Create(int nType)
{
    std::shared_ptr<CKWMessageLoop> pLoop(new CKWMessageLoop);
    // A weak pointer to the loop exists only once a shared pointer owns it, so the control is made
    // here and not in the constructor.
    const std::weak_ptr<CDelegate> pSelf = pLoop;
    if (nType == LOOP_TYPE_QT)
        pLoop->m_pControl = std::make_shared<CKWMessageControl_Qt>(pSelf);
    else if (nType == LOOP_TYPE_THREAD)
        pLoop->m_pControl = std::make_shared<CKWMessageControl_Default>(pSelf);
    return pLoop;
}

bool CKWMessageLoop::Post(CKWTaskQueue& queue, const CKWTaskPtr& task)
{
    if (!task || !m_pControl || m_bQuit.load())
        return false;
    queue.Push(task);
    // The queue's lock is released before the control's lock is taken: the worker
    // takes them the other way round.
    m_pControl->Notify();
    return true;
}

bool CKWMessageLoop::PostTask(const CKWTaskPtr& task)
{
    return Post(m_normal, task);
}

bool CKWMessageLoop::PostLowTask(const CKWTaskPtr& task)
{
    return Post(m_low, task);
}

int CKWMessageLoop::Run()
{
    return m_pControl ? m_pControl->Run() : -1;
}

int CKWMessageLoop::Quit(int nWaitMs)
{
    m_bQuit = true;
    if (m_pControl)
        m_pControl->Stop();
    KW_LOOM_KIT::KW_THREAD_HANDLE hThread;
    {
        CKWAutoMutexLock lock(m_handleMutex);
        hThread = m_hThread;
    }
    if (!hThread)
        return 0;
    const int nResult = hThread->Wait(nWaitMs);
    // Clearing needs the thread to have ended, because ExecuteOne uses its working list without a
    // lock.
    if (nResult == KW_LOOM_KIT::KW_WAIT_OBJECT_0) {
        m_normal.Clear();
        m_low.Clear();
    }
    return nResult;
}

void CKWMessageLoop::SetThreadId(unsigned nId)
{
    m_nThreadId = nId;
}

unsigned CKWMessageLoop::GetThreadId() const
{
    return m_nThreadId.load();
}

void CKWMessageLoop::SetThreadHandle(const KW_LOOM_KIT::KW_THREAD_HANDLE& hThread)
{
    CKWAutoMutexLock lock(m_handleMutex);
    m_hThread = hThread;
}

std::shared_ptr<CKWMessageControl> CKWMessageLoop::GetControl() const
{
    return m_pControl;
}

int CKWMessageLoop::RunNormalTask()
{
    return m_normal.ExecuteOne();
}

int CKWMessageLoop::RunReservedTask()
{
    return 0;
}

int CKWMessageLoop::RunLowTask()
{
    return m_low.ExecuteOne();
}

bool CKWMessageLoop::AreQueuesEmpty()
{
    // IsEmpty sees only the pending list: after three pushes and one ExecuteOne it gives true with
    // two tasks left in the working list. The answer holds only on the loop's thread, after both
    // run calls returned 0.
    return m_normal.IsEmpty() && m_low.IsEmpty();
}

}  // namespace Quillmoor
