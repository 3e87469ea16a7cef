#include "KWTaskQueue.h"

namespace Quillmoor {

using KW_LOOM_KIT::CKWAutoMutexLock;

CKWTaskQueue::CKWTaskQueue() = default;

CKWTaskQueue::~CKWTaskQueue()
{
    Clear();
}

void CKWTaskQueue::Push(const CKWTaskPtr& task)
{
    if (!task)
        return;
    CKWAutoMutexLock lock(m_mutex);
    m_pending.push_back(task);
}

int CKWTaskQueue::ExecuteOne()
{
    if (m_working.empty()) {
        CKWAutoMutexLock lock(m_mutex);
        if (m_pending.empty())
            return 0;
        m_working.swap(m_pending);
    }
    CKWTaskPtr task = std::move(m_working.front());
    m_working.pop_front();
    // No lock is held here: the task may post further tasks to this queue.
    task->Execute();
    return 1;
}

bool CKWTaskQueue::IsEmpty()
{
    CKWAutoMutexLock lock(m_mutex);
    return m_pending.empty();
}

void CKWTaskQueue::Clear()
{
    std::deque<CKWTaskPtr> pending;
    std::deque<CKWTaskPtr> working;
    {
        CKWAutoMutexLock lock(m_mutex);
        pending.swap(m_pending);
        working.swap(m_working);
    }
    // The tasks are released outside the lock: their bound arguments may be
    // anything, including something that posts on release.
}

}  // namespace Quillmoor
