/*
 * Maps ids to message loops so that a task can be posted without holding a pointer to its loop.
 * One lock guards the creation of the single registry, another its map. Lookups hand out shared
 * pointers, so a loop stays alive while a caller uses it, even if another thread takes it off the
 * registry meanwhile.
 */
#include "KWMessageLoopManager.h"

#include "KWMessageLoop.h"
#include "KWSystem.h"

#include <QDebug>

#include <mutex>

namespace Quillmoor {

using KW_LOOM_KIT::CKWAutoMutexLock;

namespace {

std::mutex g_instanceLock;
std::shared_ptr<CKWMessageLoopManager> g_pInstance;

}  // namespace

CKWMessageLoopManager::CKWMessageLoopManager() = default;
CKWMessageLoopManager::~CKWMessageLoopManager() = default;

std::shared_ptr<CKWMessageLoopManager> CKWMessageLoopManager::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_pInstance)
        g_pInstance = std::make_shared<CKWMessageLoopManager>();
    return g_pInstance;
}

std::shared_ptr<CKWMessageLoop> CKWMessageLoopManager::GetLoop(int nId)
{
    CKWAutoMutexLock lock(m_mutex);
    const auto it = m_loops.find(nId);
    return it == m_loops.end() ? std::shared_ptr<CKWMessageLoop>() : it->second;
}

void CKWMessageLoopManager::SetLoop(const std::shared_ptr<CKWMessageLoop>& pLoop, int nId)
{
    // Declared before the lock so that it is destroyed after it: dropping the last reference runs
    // the loop's destructor, which releases queued tasks and must not do so under the registry's
    // mutex.
    std::shared_ptr<CKWMessageLoop> pOld;
    CKWAutoMutexLock lock(m_mutex);
    const auto it = m_loops.find(nId);
    if (it != m_loops.end()) {
        pOld = std::move(it->second);
        m_loops.erase(it);
    }
    if (pLoop)
        m_loops[nId] = pLoop;
    lock.Unlock();
    // pOld goes here, outside the lock.
}

std::shared_ptr<CKWMessageLoop> CKWMessageLoopManager::RemoveLoop(int nId)
{
    CKWAutoMutexLock lock(m_mutex);
    const auto it = m_loops.find(nId);
    if (it == m_loops.end())
        return nullptr;
    std::shared_ptr<CKWMessageLoop> pLoop = std::move(it->second);
    m_loops.erase(it);
    return pLoop;
}

void CKWMessageLoopManager::WalkLoops()
{
    std::shared_ptr<CKWMessageLoopManager> pManager;
    {
        std::lock_guard<std::mutex> lock(g_instanceLock);
        // Copied instead of calling Instance, which would create the registry; the copy also keeps
        // it alive once the instance lock is released.
        pManager = g_pInstance;
    }
    if (!pManager)
        return;
    CKWAutoMutexLock lock(pManager->m_mutex);
    for (const auto& entry : pManager->m_loops)
        (void)entry;
}

bool CKWMessageLoopManager::IsLoopThread(int nId)
{
    const std::shared_ptr<CKWMessageLoop> pLoop = GetLoop(nId);
    // Id 0 means that no thread id has been set, so such a loop matches no thread.
    return pLoop && pLoop->GetThreadId() != 0
        && pLoop->GetThreadId() == KW_LOOM_KIT::CKWSystem::GetCurrentThreadId();
}

bool PostTaskToLoop(int nLoopId, const CKWTaskPtr& task)
{
    const std::shared_ptr<CKWMessageLoop> pLoop = CKWMessageLoopManager::Instance()->GetLoop(nLoopId);
    if (!pLoop) {
        qWarning("No message loop %d is running; task %s dropped", nLoopId,
                 task ? task->GetTaskName().c_str() : "(none)");
        return false;
    }
    // The map's lock is already released here, so the post takes the queue's and the control's
    // locks without it.
    return pLoop->PostTask(task);
}

}  // namespace Quillmoor
