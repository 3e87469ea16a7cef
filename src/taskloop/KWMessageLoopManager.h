#pragma once

#include "KWMutex.h"
#include "KWTask.h"

#include <map>
#include <memory>

namespace Quillmoor {

class CKWMessageLoop;

// The process-wide registry of message loops by id (MESSAGE_LOOP_ID), so that
// any code can post a task by id.
class CKWMessageLoopManager
{
public:
    static std::shared_ptr<CKWMessageLoopManager> Instance();

    // The loop under nId, or an empty pointer when none is registered.
    std::shared_ptr<CKWMessageLoop> GetLoop(int nId);
    // Replaces whatever was registered under nId; an empty loop only removes it.
    void SetLoop(const std::shared_ptr<CKWMessageLoop>& pLoop, int nId);
    // Takes the loop off the registry, so that later posts by id are refused; returns it.
    std::shared_ptr<CKWMessageLoop> RemoveLoop(int nId);
    // Visits every entry under the lock; does nothing before the registry exists.
    static void WalkLoops();
    // True when the calling thread runs the loop under nId.
    bool IsLoopThread(int nId);

    CKWMessageLoopManager();
    ~CKWMessageLoopManager();
    CKWMessageLoopManager(const CKWMessageLoopManager&) = delete;
    CKWMessageLoopManager& operator=(const CKWMessageLoopManager&) = delete;

private:
    std::map<int, std::shared_ptr<CKWMessageLoop>> m_loops;
    KW_LOOM_KIT::CKWMutex m_mutex;
};

// Posts task to the loop registered under nLoopId. False, with a warning, when no
// loop is registered there (or the loop refuses the task). A post site reads:
//     CKWTaskPtr task = MakeMemberTask(&CDataBase::Task_X, this, arg);
//     SetTaskInfo(task, ML_WORKER, __FILE__, __LINE__, "&CDataBase::Task_X", "CDataBase::X", 1);
//     PostTaskToLoop(ML_WORKER, task);
bool PostTaskToLoop(int nLoopId, const CKWTaskPtr& task);

}  // namespace Quillmoor
