#pragma once

#include <memory>

namespace KW_LOOM_KIT {

// Results of the waits of CKWEvent and CKWThread.
constexpr int KW_WAIT_OBJECT_0 = 0;
constexpr int KW_WAIT_TIMEOUT = 258;
constexpr int KW_WAIT_FAILED = -1;
// A wait time that never runs out.
constexpr int KW_INFINITE = -1;

// An event with manual or automatic reset. Nothing works before Create.
class CKWEvent
{
public:
    CKWEvent();
    virtual ~CKWEvent();

    CKWEvent(const CKWEvent&) = delete;
    CKWEvent& operator=(const CKWEvent&) = delete;

    // Returns 1.
    int Create(int nInitialState, int nManualReset);
    // Returns 1. A thread still waiting is released with KW_WAIT_FAILED.
    int Close();
    // 1 on success, 0 when the event was not created.
    int Set();
    int Reset();
    // KW_WAIT_OBJECT_0 when signalled, KW_WAIT_TIMEOUT when the time ran out,
    // KW_WAIT_FAILED when the event is not created. A negative time waits without limit.
    int Wait(int nMilliseconds);

private:
    struct CState;
    std::unique_ptr<CState> m_pState;
};

}  // namespace KW_LOOM_KIT
