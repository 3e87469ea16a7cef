/*
 * Runs a message loop on a thread of its own. Start hands the new thread a share of the object and
 * blocks on an event; ThreadProc stores the thread id in the loop, sets that event and stays in
 * Run until the loop ends. Stop only forwards to the loop's Quit.
 */
#include "KWThreadEx.h"

#include "KWMessageLoop.h"
#include "KWSystem.h"

#include <QDebug>

namespace Quillmoor {

using namespace KW_LOOM_KIT;

CKWThreadEx::CDelegate::~CDelegate() = default;

CKWThreadEx_Qt::CKWThreadEx_Qt(int nLoopType, int nReserved)
    : m_pHandle(std::make_shared<CThreadHandle>()), m_pData(std::make_shared<CKWThreadData>()),
      m_pLoop(CKWMessageLoop::Create(nLoopType))
{
    m_pData->nLoopType = nLoopType;
    m_pData->nReserved = nReserved;
}

CKWThreadEx_Qt::~CKWThreadEx_Qt() = default;

std::shared_ptr<CKWThreadEx_Qt> CKWThreadEx_Qt::Create(int nLoopType, int nReserved)
{
    return std::shared_ptr<CKWThreadEx_Qt>(new CKWThreadEx_Qt(nLoopType, nReserved));
}

int CKWThreadEx_Qt::Start()
{
    if (m_thread.IsRunning())
        return 0;
    m_pData->started.Create(1, 1);
    m_pData->started.Reset();

    // The new thread takes over this heap copy and frees it; when creation fails it still belongs
    // to Start. shared_from_this needs an owning shared pointer, which Create supplies.
    auto* pSelf = new std::shared_ptr<CKWThreadEx_Qt>(shared_from_this());
    if (!m_thread.Create(0, &CKWThreadEx_Qt::ThreadStartRoutine, pSelf, 0, nullptr)) {
        // No thread will ever set the started event: do not wait for it.
        delete pSelf;
        m_pData->started.Close();
        qWarning("The worker thread could not be created");
        return -1;
    }
    m_pHandle->m_hThread = m_thread.GetState();
    m_pData->started.Wait(KW_INFINITE);
    m_pData->started.Close();
    m_pLoop->SetThreadHandle(m_pHandle->m_hThread);
    return 0;
}

int CKWThreadEx_Qt::Stop(int nWaitMs)
{
    return m_pLoop->Quit(nWaitMs);
}

std::shared_ptr<CKWMessageLoop> CKWThreadEx_Qt::GetMessageLoop() const
{
    return m_pLoop;
}

int CKWThreadEx_Qt::ThreadProc()
{
    // The id is in place before Start returns, so the loop knows its thread at once.
    m_pLoop->SetThreadId(CKWSystem::GetCurrentThreadId());
    m_pData->started.Set();
    return m_pLoop->Run();
}

unsigned CKWThreadEx_Qt::ThreadStartRoutine(void* pParam)
{
    std::shared_ptr<CKWThreadEx_Qt> pSelf;
    {
        std::unique_ptr<std::shared_ptr<CKWThreadEx_Qt>> pHeld(static_cast<std::shared_ptr<CKWThreadEx_Qt>*>(pParam));
        // Copied before pHeld frees the heap share, so the object stays owned throughout.
        pSelf = *pHeld;
    }
    const int nResult = pSelf->ThreadProc();
    // If this is the last share, the destructor runs here, on the worker thread itself.
    pSelf.reset();
    return static_cast<unsigned>(nResult);
}

}  // namespace Quillmoor
