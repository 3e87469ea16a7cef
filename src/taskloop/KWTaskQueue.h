#pragma once

#include "KWMutex.h"
#include "KWTask.h"

#include <deque>

namespace Quillmoor {

// Tasks posted from any thread and run one at a time by the one thread that
// executes the queue. That thread takes the whole pending list in one swap, so a
// posting thread is held up only for an append.
class CKWTaskQueue
{
public:
    CKWTaskQueue();
    virtual ~CKWTaskQueue();

    CKWTaskQueue(const CKWTaskQueue&) = delete;
    CKWTaskQueue& operator=(const CKWTaskQueue&) = delete;

    // Any thread. An empty pointer is ignored.
    void Push(const CKWTaskPtr& task);
    // The executing thread only: runs the next task; 1 when one ran, 0 when none was there.
    virtual int ExecuteOne();
    // True when nothing is pending (the batch being worked through is not counted).
    bool IsEmpty();
    // Drops every task unrun.
    void Clear();

private:
    std::deque<CKWTaskPtr> m_pending;
    std::deque<CKWTaskPtr> m_working;
    KW_LOOM_KIT::CKWMutex m_mutex;
};

}  // namespace Quillmoor
