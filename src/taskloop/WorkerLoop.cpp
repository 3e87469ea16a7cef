/*
 * Ties the worker thread to its registration as ML_WORKER: the loop is registered only once its
 * thread runs, and unregistered before it is told to quit.
 */
#include "WorkerLoop.h"

#include "KWMessageLoop.h"
#include "KWMessageLoopManager.h"
#include "KWThreadEx.h"
#include "MessageLoopId.h"

namespace Quillmoor {

std::shared_ptr<CKWThreadEx_Qt> StartWorkerLoop()
{
    std::shared_ptr<CKWThreadEx_Qt> worker = CKWThreadEx_Qt::Create(CKWMessageLoop::LOOP_TYPE_THREAD, 0);
    if (worker->Start() != 0)
        return nullptr;
    CKWMessageLoopManager::Instance()->SetLoop(worker->GetMessageLoop(), ML_WORKER);
    return worker;
}

int StopWorkerLoop(std::shared_ptr<CKWThreadEx_Qt>& worker, int nWaitMs)
{
    if (!worker)
        return 0;
    const auto pManager = CKWMessageLoopManager::Instance();
    // Another loop registered under this id meanwhile stays in place.
    if (pManager->GetLoop(ML_WORKER) == worker->GetMessageLoop())
        pManager->RemoveLoop(ML_WORKER);
    const int nResult = worker->Stop(nWaitMs);
    // Drops the caller's share whatever Stop returned; a thread still running holds its own.
    worker.reset();
    return nResult;
}

}  // namespace Quillmoor
