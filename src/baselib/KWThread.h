#pragma once

#include <memory>

namespace KW_LOOM_KIT {

// The start routine of a thread: its result is the thread's exit code.
using KW_THREAD_START_ROUTINE = unsigned (*)(void* pParam);

// The running thread of a CKWThread, shared between the thread object, the
// thread itself and whoever keeps it as a handle (a message loop waits on it at
// its end). When the last holder lets go of a thread that nobody joined, the
// thread is detached, so it may outlive every holder.
class CKWThreadState
{
public:
    ~CKWThreadState();
    CKWThreadState(const CKWThreadState&) = delete;
    CKWThreadState& operator=(const CKWThreadState&) = delete;

    // KW_WAIT_OBJECT_0 once the thread has ended (it is then joined),
    // KW_WAIT_TIMEOUT when the time ran out, KW_WAIT_FAILED when the calling
    // thread is this thread (it cannot wait for itself to end).
    int Wait(int nMilliseconds);
    bool IsCurrentThread() const;
    unsigned GetThreadId() const;
    unsigned GetExitCode() const;

private:
    friend class CKWThread;
    friend class CKWThreadStart;
    struct CData;
    explicit CKWThreadState(unsigned nThreadId);
    std::unique_ptr<CData> m_pData;
};

using KW_THREAD_HANDLE = std::shared_ptr<CKWThreadState>;

// One thread. The destructor neither waits for nor stops it.
class CKWThread
{
public:
    CKWThread();
    virtual ~CKWThread();

    CKWThread(const CKWThread&) = delete;
    CKWThread& operator=(const CKWThread&) = delete;

    // Starts pRoutine(pParam) on a new thread (stack size 0 = the default).
    // Returns 1 on success and at once, starting nothing, when a thread was already
    // created; 0 when the thread could not be created. Creation flags are not used.
    int Create(unsigned nStackSize, KW_THREAD_START_ROUTINE pRoutine, void* pParam,
               unsigned nCreationFlags, unsigned* pThreadIdOut);
    // A thread here ends only by returning from its routine: always 0.
    int Terminate(int nExitCode);
    // KW_WAIT_FAILED without a thread; KW_WAIT_TIMEOUT as it comes; 0 once the
    // thread ended, after which the object holds no thread.
    int Wait(int nMilliseconds);
    bool IsRunning() const;
    KW_THREAD_HANDLE GetState() const;

private:
    KW_THREAD_HANDLE m_pState;
};

}  // namespace KW_LOOM_KIT
