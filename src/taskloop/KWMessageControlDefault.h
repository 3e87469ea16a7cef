#pragma once

#include "KWMessageControl.h"

#include "KWEvent.h"
#include "KWMutex.h"

#include <atomic>

namespace Quillmoor {

// Runs its loop on the calling thread (a thread of its own) until stopped:
// one task per pass, normal tasks before low ones, no pause between tasks,
// blocked on the wake event while there is nothing to do.
class CKWMessageControl_Default : public CKWMessageControl
{
public:
    explicit CKWMessageControl_Default(std::weak_ptr<CDelegate> pLoop);
    ~CKWMessageControl_Default() override;

    int Run() override;
    void Notify() override;
    // Ends Run after the task it is running, if any (any thread).
    void Stop() override;
    void Wake() override;

private:
    std::atomic<int> m_nRunning;
    KW_LOOM_KIT::CKWEvent m_wake;
    KW_LOOM_KIT::CKWMutex m_mutex;
};

}  // namespace Quillmoor
