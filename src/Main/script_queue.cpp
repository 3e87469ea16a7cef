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
// not freeze the window: a tick runs this many queued calls (the monitoring
// lines waiting count as one; states and a backlog below have more), then lets
// the event loop run once.
constexpr int kCallsPerTick = 12;
// The door and controller states beside them: each is one small call that a
// later state replaces while it waits, and a start with a thousand controllers
// queues some six thousand. At twelve a tick the doors were shown five minutes
// after the last login; this many more a tick show them within seconds.
constexpr int kStatesPerTick = 500;
// A backlog of other calls (a start with a thousand controllers queues a
// notice or two per controller besides the states) drains at as many a tick.
constexpr int kBacklogCalls = 200;
constexpr int kBacklogCallsPerTick = 500;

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

void OrvoClient::AppendEventLine(const QVariantList& line, bool bAlert)
{
    m_pListScript->appendLine(line, bAlert ? ScriptQueue::Line::Alert : ScriptQueue::Line::Swipe);
}

bool OrvoClient::SendWaitingLines()
{
    if (!m_pListScript->hasLines())
        return false;
    const ScriptQueue::Call lines = m_pListScript->takeLines();
    ExcuteScript(lines.strFunction, lines.args);
    return true;
}

void OrvoClient::OnProcessMsgTimerDo()
{
    // Closed until the start-up has finished, and while a tick or a page's
    // message box is open further up the stack.
    if (m_nStatusTimerId == 0 || m_bScriptBusy)
        return;
    // While a controller operation runs or its hint waits for an answer the
    // other calls wait; the monitoring list is no part of the operation, and
    // the operator watches the doors meanwhile.
    if (IsDeviceOperating() != 0) {
        SendWaitingLines();
        return;
    }
    m_bScriptBusy = true;
    // The monitoring lines never wait behind other calls (a start-up with many
    // controllers queues thousands): every line waiting goes first, as one call.
    int n = SendWaitingLines() ? 1 : 0;
    int nStates = 0;
    const int nCalls = m_pListScript->size() > kBacklogCalls ? kBacklogCallsPerTick : kCallsPerTick;
    while (n < nCalls && !m_pListScript->isEmpty()) {
        // A state counts among the tick's calls only once the states' own share is used up.
        if (m_pListScript->firstIsState() && nStates < kStatesPerTick)
            ++nStates;
        else
            ++n;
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
