/*
 * Runs queued tasks from a zero-interval timer on the thread that made the control. Notify posts a
 * wake event, whose handler starts the timer there; each timeout calls Run, which executes at most
 * one task and stops the timer when neither queue had one.
 */
#include "KWMessageControlQt.h"

#include "KWMessageLoop.h"
#include "KWMessageLoopManager.h"
#include "MessageLoopId.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace Quillmoor {

namespace {
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(9393);
}  // namespace

CKWMessageControl_Qt::MsgQObject::MsgQObject() : m_pTimer(new QTimer(this))
{
    m_pTimer->setInterval(0);
    QObject::connect(m_pTimer, &QTimer::timeout, this, [this] {
        // The control that the timer drives is the one of the ML_MAIN loop.
        const auto pLoop = CKWMessageLoopManager::Instance()->GetLoop(ML_MAIN);
        if (pLoop && pLoop->GetControl())
            pLoop->GetControl()->Run();
        else
            m_pTimer->stop();
    });
}

bool CKWMessageControl_Qt::MsgQObject::event(QEvent* pEvent)
{
    if (pEvent->type() == kWakeEvent) {
        if (!m_pTimer->isActive())
            m_pTimer->start();
        return true;
    }
    return QObject::event(pEvent);
}

CKWMessageControl_Qt::CKWMessageControl_Qt(std::weak_ptr<CDelegate> pLoop)
    : CKWMessageControl(std::move(pLoop)), m_pObject(new MsgQObject)
{
    // The first timeout comes only when the thread is back in its event loop; if no ML_MAIN loop
    // is registered by then, the timer stops until the next wake event.
    m_pObject->Timer()->start();
}

CKWMessageControl_Qt::~CKWMessageControl_Qt()
{
    Stop();
    if (QThread::currentThread() == m_pObject->thread())
        delete m_pObject;
    else
        m_pObject->deleteLater();
}

int CKWMessageControl_Qt::Run()
{
    const auto pLoop = m_pLoop.lock();
    if (!pLoop)
        return 0;
    // A task posted just after this test is not stranded: its wake event is handled after the stop
    // and starts the timer again.
    if (!pLoop->RunNormalTask() && !pLoop->RunLowTask())
        m_pObject->Timer()->stop();
    return 0;
}

void CKWMessageControl_Qt::Notify()
{
    QCoreApplication::postEvent(m_pObject, new QEvent(kWakeEvent));
}

void CKWMessageControl_Qt::Wake()
{
    Notify();
}

void CKWMessageControl_Qt::Stop()
{
    // The timer belongs to the control's thread; from elsewhere it is stopped there.
    QMetaObject::invokeMethod(m_pObject->Timer(), "stop", Qt::AutoConnection);
}

}  // namespace Quillmoor
