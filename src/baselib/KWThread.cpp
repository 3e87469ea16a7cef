/*
 * Runs a routine on a POSIX thread and lets others wait for its end through shared state. Create
 * hands a heap-allocated start block to CKWThreadStart::Run, which calls the routine, stores the
 * exit code and wakes the waiters. The end is announced by a flag and a condition variable because
 * pthread_join has no time limit; the join follows only once the flag is set. Whoever drops the
 * last share of the state detaches a thread that was not joined.
 */
#include "KWThread.h"

#include "KWEvent.h"
#include "KWSystem.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace KW_LOOM_KIT {

struct CKWThreadState::CData
{
    pthread_t thread {};
    bool bStarted = false;
    unsigned nThreadId = 0;
    std::mutex mutex;
    std::condition_variable cond;
    bool bEnded = false;
    bool bJoined = false;
    unsigned nExitCode = 0;
};

namespace {

struct CStartBlock
{
    KW_THREAD_HANDLE pState;
    KW_THREAD_START_ROUTINE pRoutine;
    void* pParam;
};

}  // namespace

// Runs on the new thread; it keeps a share of the state until it has told
// every waiter that the thread is done.
class CKWThreadStart
{
public:
    static void* Run(void* pArg)
    {
        // Run owns the block from here and frees it after the routine returns; its own copy of the
        // handle keeps the state alive beyond that.
        std::unique_ptr<CStartBlock> pBlock(static_cast<CStartBlock*>(pArg));
        KW_THREAD_HANDLE pState = pBlock->pState;
        // Must precede the routine, because IsCurrentThread compares this number when the routine
        // waits on its own thread.
        CKWSystem::SetCurrentThreadId(pState->GetThreadId());
        const unsigned nExitCode = pBlock->pRoutine(pBlock->pParam);
        pBlock.reset();
        {
            // The exit code and the flag change together under the mutex, so a waiter that sees
            // the end also sees the code.
            std::lock_guard<std::mutex> lock(pState->m_pData->mutex);
            pState->m_pData->nExitCode = nExitCode;
            pState->m_pData->bEnded = true;
        }
        pState->m_pData->cond.notify_all();
        return nullptr;
    }
};

CKWThreadState::CKWThreadState(unsigned nThreadId) : m_pData(new CData)
{
    m_pData->nThreadId = nThreadId;
}

CKWThreadState::~CKWThreadState()
{
    // bStarted stays false when pthread_create failed, and then there is no thread to detach.
    if (m_pData->bStarted && !m_pData->bJoined)
        pthread_detach(m_pData->thread);
}

int CKWThreadState::Wait(int nMilliseconds)
{
    // bEnded is set only after the routine returns, so a thread waiting here for itself would
    // block for good.
    if (IsCurrentThread())
        return KW_WAIT_FAILED;
    std::unique_lock<std::mutex> lock(m_pData->mutex);
    const auto ended = [this] { return m_pData->bEnded; };
    if (nMilliseconds < 0)
        m_pData->cond.wait(lock, ended);
    else if (!m_pData->cond.wait_for(lock, std::chrono::milliseconds(nMilliseconds), ended))
        return KW_WAIT_TIMEOUT;
    // A thread may be joined only once, while several holders may wait; the mutex lets the first
    // one join. Holding it during the join is harmless because Run no longer needs it once bEnded
    // is visible.
    if (!m_pData->bJoined) {
        pthread_join(m_pData->thread, nullptr);
        m_pData->bJoined = true;
    }
    return KW_WAIT_OBJECT_0;
}

bool CKWThreadState::IsCurrentThread() const
{
    return CKWSystem::GetCurrentThreadId() == m_pData->nThreadId;
}

unsigned CKWThreadState::GetThreadId() const
{
    return m_pData->nThreadId;
}

unsigned CKWThreadState::GetExitCode() const
{
    std::lock_guard<std::mutex> lock(m_pData->mutex);
    // Reads 0 until the thread has ended.
    return m_pData->nExitCode;
}

CKWThread::CKWThread() = default;
CKWThread::~CKWThread() = default;

int CKWThread::Create(unsigned nStackSize, KW_THREAD_START_ROUTINE pRoutine, void* pParam,
                      unsigned nCreationFlags, unsigned* pThreadIdOut)
{
    if (m_pState)
        return 1;
    if (!pRoutine)
        return 0;

    KW_THREAD_HANDLE pState(new CKWThreadState(CKWSystem::NewThreadId()));
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return 0;
    if (nStackSize != 0 && pthread_attr_setstacksize(&attr, nStackSize) != 0) {
        pthread_attr_destroy(&attr);
        return 0;
    }
    // The block carries its own share of the state, so the new thread does not depend on the
    // CKWThread object.
    auto* pBlock = new CStartBlock {pState, pRoutine, pParam};
    const int nError = pthread_create(&pState->m_pData->thread, &attr, &CKWThreadStart::Run, pBlock);
    pthread_attr_destroy(&attr);
    if (nError != 0) {
        // No thread took over the block, so it is freed here.
        delete pBlock;
        return 0;
    }
    pState->m_pData->bStarted = true;
    m_pState = pState;
    if (pThreadIdOut)
        *pThreadIdOut = pState->GetThreadId();
    return 1;
}

int CKWThread::Terminate(int nExitCode)
{
    return 0;
}

int CKWThread::Wait(int nMilliseconds)
{
    if (!m_pState)
        return KW_WAIT_FAILED;
    const int nResult = m_pState->Wait(nMilliseconds);
    // Dropping the state lets Create start another thread; after a timeout it is kept, so Wait can
    // be repeated.
    if (nResult == KW_WAIT_OBJECT_0)
        m_pState.reset();
    return nResult;
}

bool CKWThread::IsRunning() const
{
    // Stays true after the routine has returned, until a Wait on this object sees the end.
    return static_cast<bool>(m_pState);
}

KW_THREAD_HANDLE CKWThread::GetState() const
{
    return m_pState;
}

}  // namespace KW_LOOM_KIT
