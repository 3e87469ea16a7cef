/*
 * Feeds one progress window from a running batch and gathers the errors of its steps. Status texts
 * go from SetHintText into a queue, and a timer hands them on through SetTitleName2 to the page
 * host, while the page's buttons call back through the bridge object. The queue drains only when
 * the event loop runs, so a batch that holds the GUI thread shows its texts afterwards. Errors
 * bypass the page and end in a CORVOMessageBox.
 */
#include "CSystemHint.h"

#include "CORVOMessageBox.h"
#include "Language.h"
#include "PageBridge.h"
#include "PageHost.h"

#include <QKeyEvent>
#include <QTimer>

namespace {

// Null before the first GetInstance and again after DestroyInstance, so a later GetInstance builds
// a fresh window.
CSystemHint* g_pHint = nullptr;

// One text per tick keeps a fast batch from flooding the page.
constexpr int kDrainIntervalMs = 5;

PageDialog::Frame HintFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("SystemHint.html");
    frame.dialogSize = QSize(437, 298);
    frame.viewSize = QSize(437, 298);
    frame.flags = Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                  | Qt::WindowCloseButtonHint | Qt::Dialog;
    return frame;
}

class HintBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit HintBridge(CSystemHint* pHint) : PageBridge(pHint), m_pHint(pHint) {}

public slots:
    void OnBtnClickOK()
    {
        if (m_pHint)
            m_pHint->OnBtnClickOK();
    }
    void OnClickNext(QString str)
    {
        if (m_pHint)
            m_pHint->OnClickNext(str);
    }

private:
    // Turns null when the hint is destroyed, so a page call that comes late does nothing.
    QPointer<CSystemHint> m_pHint;
};

}  // namespace

CSystemHint* CSystemHint::GetInstance()
{
    if (!g_pHint)
        g_pHint = new CSystemHint;
    return g_pHint;
}

void CSystemHint::DestroyInstance()
{
    delete g_pHint;
    g_pHint = nullptr;
}

CSystemHint::CSystemHint() : PageDialog(nullptr, HintFrame()), m_pDrainTimer(new QTimer(this))
{
    setBridge(new HintBridge(this));
    // The page hears the hint's texts as row signals on the host's ordered path.
    connect(this, &CSystemHint::SetTitleName2, this,
            [this](const QString& strText) { host()->emitRow(QStringLiteral("SetTitleName2"), {strText}); });
    connect(this, &CSystemHint::InsertProgress2, this, [this](const QString& strText, int nValue) {
        host()->emitRow(QStringLiteral("InsertProgress2"), {strText, nValue});
    });
    connect(this, &CSystemHint::ClearInfo, this,
            [this] { host()->emitRow(QStringLiteral("ClearInfo"), {}); });
    m_pDrainTimer->setInterval(kDrainIntervalMs);
    connect(m_pDrainTimer, &QTimer::timeout, this, &CSystemHint::OnProcessMsgTimerDo);
}

CSystemHint::~CSystemHint()
{
    m_pendingTexts.clear();
    m_pDrainTimer->stop();
}

void CSystemHint::SetHintText(QString text)
{
    // A repeat of the last accepted text is dropped: "A", "A", "B" queues only "A" and "B".
    if (text.isEmpty() || text == m_strCurrentText)
        return;
    m_strCurrentText = text;
    if (text != QString::fromUtf8(TranslateText("Finish"))) {
        m_pendingTexts.append(text);
        // Starting an active QTimer begins its interval anew, so quick calls could keep putting
        // off the tick.
        if (!m_pDrainTimer->isActive())
            m_pDrainTimer->start();
        // No events run here: the operation that tells its progress goes on
        // to its end first, and the hint is drawn from the event loop.
        show();
    } else {
        // "Finish" overtakes whatever is still waiting.
        m_pendingTexts.clear();
        // Sent directly, not queued; a timer still running finds the list empty on its next tick
        // and stops itself.
        emit SetTitleName2(text);
        show();
    }
}

void CSystemHint::OnProcessMsgTimerDo()
{
    if (m_pendingTexts.isEmpty()) {
        m_pDrainTimer->stop();
        return;
    }
    emit SetTitleName2(m_pendingTexts.takeFirst());
}

// Steps giving "E1", "E2", "ok" show one box with "E1;E2;" at the "ok". Blank results are not
// collected, and an "ok" with nothing collected returns at once.
void CSystemHint::AddResult(QString result, bool last, QWidget* parent)
{
    const QString strOk = QStringLiteral("ok");
    if (result != strOk) {
        if (!result.trimmed().isEmpty())
            m_results.append(result);
    } else if (m_results.isEmpty()) {
        return;
    }
    // The last step counts as a success here, so an error it has just added is shown too instead
    // of waiting for an "ok" that will not come.
    if (last)
        result = strOk;
    else if (result.trimmed().isEmpty())
        return;
    if (result != strOk || m_results.isEmpty())
        return;

    QString strText;
    for (const QString& strError : std::as_const(m_results))
        strText += strError + ";";
    // Emptied before the box runs: its event loop may deliver further results.
    m_results.clear();
    CORVOMessageBox::ShowMessage(parent, QString::fromUtf8(TranslateText("error")), strText,
                                 MESSAGEBOX_ALARM, true, 0, 0);
}

void CSystemHint::OnBtnClickClose()
{
    emit Cancel();
    emit ClearInfo();
    close();
}

void CSystemHint::OnClickNext(QString) {}

void CSystemHint::OnBtnClickOK()
{
    emit ClearInfo();
    emit OK();
    close();
}

void CSystemHint::keyPressEvent(QKeyEvent* pEvent)
{
    // QDialog closes on Escape by default; the key is swallowed so that the window does not go
    // without OK or Cancel being emitted.
    if (pEvent->key() == Qt::Key_Escape)
        return;
    PageDialog::keyPressEvent(pEvent);
}

#include "CSystemHint.moc"
