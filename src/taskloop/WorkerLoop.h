#pragma once

#include <memory>

namespace Quillmoor {

class CKWThreadEx_Qt;

// The worker thread of the program: a thread of its own running the loop
// registered as ML_WORKER, where the database object's background jobs go.
//
// Start-up: after the crash handler and before the database object.
// Null when the thread could not be started; nothing is registered then, so
// posts to ML_WORKER are refused rather than queued for nobody.
std::shared_ptr<CKWThreadEx_Qt> StartWorkerLoop();

// Shutdown: before the database object is destroyed, since queued and running
// jobs call into it. Unregisters the loop (later posts are refused), lets the
// running job finish, waits for the thread and drops the jobs still queued.
// Resets worker. Returns 0 when the thread ended. nWaitMs bounds the wait for a
// job that does not return (a driver that ignores its time-outs): the thread is
// then left to end with the process, and what the job uses must stay.
int StopWorkerLoop(std::shared_ptr<CKWThreadEx_Qt>& worker, int nWaitMs = -1);

}  // namespace Quillmoor
