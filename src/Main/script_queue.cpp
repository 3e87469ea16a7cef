// OrvoClient: calling the page at once or through the script queue, and the
// three-minute status refresh.

#include "OrvoClient.h"

#include "PageHost.h"
#include "ScriptQueue.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTimerEvent>

namespace {

// How long one tick may hold the window with page calls. A call to the page
// costs from a few microseconds to a millisecond and more (its arguments
// serialised for the page's channel), so a count of calls a tick either
// froze the window under a backlog (a start with a thousand controllers
// queues some six thousand) or left it waiting minutes: the tick sends until
// this much is spent, and a backlog goes on at the next turn of the event
// loop rather than at the next regular tick.
constexpr int kTickBudgetMs = 5;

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
    if (m_nStatusTimerId == 0)
        return;
    if (m_bScriptBusy) {
        // A message box may stay open for long: its modal loop is not to spin
        // on a backlog's ticks.
        SetScriptTickInterval(kScriptTickMs);
        return;
    }
    // While a controller operation runs or its hint waits for an answer the
    // other calls wait (at the regular pace: nothing of them goes meanwhile);
    // the monitoring list is no part of the operation, and the operator
    // watches the doors meanwhile.
    if (IsDeviceOperating() != 0) {
        SendWaitingLines();
        SetScriptTickInterval(kScriptTickMs);
        return;
    }
    const bool bRegularTick = m_pScriptTimer->interval() == kScriptTickMs;
    QScopedValueRollback<bool> busy(m_bScriptBusy, true);
    QElapsedTimer spent;
    spent.start();
    // The monitoring lines never wait behind other calls (a start-up with many
    // controllers queues thousands): every line waiting goes first, as one call.
    SendWaitingLines();
    while (!m_pListScript->isEmpty() && !spent.hasExpired(kTickBudgetMs)) {
        const ScriptQueue::Call call = m_pListScript->takeFirst();
        ExcuteScript(call.strFunction, call.args);
        if (m_nStatusTimerId == 0)
            return;
    }
    SetScriptTickInterval(m_pListScript->isEmpty() ? kScriptTickMs : 0);
    // The watchdog is looked for at the regular pace, not on every turn of a
    // backlog.
    if (bRegularTick)
        QueryOrvoClientProtectIsRunning();
}

void OrvoClient::SetScriptTickInterval(int nMs)
{
    // A timer stopped (by the window's end or a test that makes the ticks
    // itself) stays stopped.
    if (m_pScriptTimer->interval() != nMs)
        m_pScriptTimer->setInterval(nMs);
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
