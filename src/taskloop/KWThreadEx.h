#pragma once

#include "KWEvent.h"
#include "KWThread.h"

#include <memory>

namespace Quillmoor {

class CKWMessageLoop;

class CKWThreadEx
{
public:
    // The body of a thread.
    class CDelegate
    {
    public:
        virtual int ThreadProc() = 0;
        virtual ~CDelegate();
    };
};

// The handle of a started thread.
class CThreadHandle
{
public:
    bool IsEmpty() const { return !m_hThread; }
    bool operator==(const KW_LOOM_KIT::KW_THREAD_HANDLE& hOther) const { return m_hThread == hOther; }

    KW_LOOM_KIT::KW_THREAD_HANDLE m_hThread;
};

// A thread of its own that runs one message loop. Always held by a shared
// pointer; the thread keeps its own share until its body has finished.
class CKWThreadEx_Qt : public CKWThreadEx::CDelegate,
                       public std::enable_shared_from_this<CKWThreadEx_Qt>
{
public:
    struct CKWThreadData
    {
        KW_LOOM_KIT::CKWEvent started;
        int nLoopType = 1;
        int nReserved = 0;
    };

    // nLoopType as CKWMessageLoop::Create; nReserved is kept and not read.
    static std::shared_ptr<CKWThreadEx_Qt> Create(int nLoopType, int nReserved);
    ~CKWThreadEx_Qt() override;

    // Starts the thread and returns 0 once its body runs (at once, when it runs
    // already); -1 when no thread could be created.
    int Start();
    // Ends the loop after the task it is running and waits for the thread; the
    // tasks still queued are dropped unrun. The return of CKWMessageLoop::Quit.
    int Stop(int nWaitMs = KW_LOOM_KIT::KW_INFINITE);
    std::shared_ptr<CKWMessageLoop> GetMessageLoop() const;

    int ThreadProc() override;

private:
    CKWThreadEx_Qt(int nLoopType, int nReserved);
    static unsigned ThreadStartRoutine(void* pParam);

    std::shared_ptr<CThreadHandle> m_pHandle;
    std::shared_ptr<CKWThreadData> m_pData;
    std::shared_ptr<CKWMessageLoop> m_pLoop;
    KW_LOOM_KIT::CKWThread m_thread;
};

}  // namespace Quillmoor
