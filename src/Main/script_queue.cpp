// OrvoClient: calling the page at once or through the script queue, and the
// three-minute status refresh.

#include "OrvoClient.h"

#include "PageHost.h"
#include "ScriptQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

namespace {

// Long lists of page updates (door icons, results of many controllers) must
// not freeze the window: a tick runs this many queued calls at the most, then
// lets the event loop run once.
constexpr int kCallsPerTick = 12;

}  // namespace

void OrvoClient::ExcuteScript(const QString& strFunction, const QVariantList& args)
{
    if (strFunction.isEmpty())
        return;
    m_pWebView->callPage(strFunction, args);
}

void OrvoClient::AppendExcuteScriptToBuff(const QString& strFunction, const QVariantList& args)
{
    if (strFunction.trimmed().isEmpty())
        return;
    m_pListScript->append({strFunction, args});
}

void OrvoClient::AppendExcuteScriptToBuffFirst(const QString& strFunction, const QVariantList& args)
{
    if (strFunction.trimmed().isEmpty())
        return;
    m_pListScript->prepend({strFunction, args});
}

void OrvoClient::OnProcessMsgTimerDo()
{
    // Closed until the start-up has finished, while a controller operation runs
    // or its hint waits for an answer, and while a tick or a page's message box
    // is open further up the stack.
    if (m_nStatusTimerId == 0 || IsDeviceOperating() != 0 || m_bScriptBusy)
        return;
    m_bScriptBusy = true;
    for (int n = 0; n < kCallsPerTick && !m_pListScript->isEmpty(); ++n) {
        const ScriptQueue::Call call = m_pListScript->takeFirst();
        ExcuteScript(call.strFunction, call.args);
        if (m_nStatusTimerId == 0)
            break;
    }
    QueryOrvoClientProtectIsRunning();
    QThread::msleep(2);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_bScriptBusy = false;
}

void OrvoClient::timerEvent(QTimerEvent* pEvent)
{
    if (pEvent->timerId() != m_nStatusTimerId || m_nStatusTimerId == 0) {
        QMainWindow::timerEvent(pEvent);
        return;
    }
    if (IsDeviceOperating() == 0)
        ExcuteScript(QStringLiteral("CheckController"));
}
