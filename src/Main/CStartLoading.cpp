/*
 * Drives the loading page from the thread that does the loading. The caller reports each step
 * through SetProgress, which passes the number to the page's script and runs the event loop
 * briefly; calls from the page come back through LoadingBridge.
 */
#include "CStartLoading.h"

#include "PageBridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

namespace {

// Each step leaves the event loop this long, so that the bar is drawn between
// the loading steps, which run on this thread.
constexpr int kRepaintMs = 30;

PageDialog::Frame LoadingFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("Startloading.html");
    frame.dialogSize = QSize(709, 440);
    frame.viewSize = QSize(709, 440);
    frame.flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint
                  | Qt::WindowCloseButtonHint;
    return frame;
}

class LoadingBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit LoadingBridge(CStartLoading* pDialog) : PageBridge(pDialog), m_pLoading(pDialog) {}

public slots:
    void OnBtnClickOK()
    {
        DeferPageCall(this, [this] {
            if (m_pLoading)
                m_pLoading->OnBtnClickOK();
        });
    }
    void OnClickNext(QString str)
    {
        // The call runs later, so str is captured by value and the QPointer is checked then, as
        // the dialog may be gone.
        DeferPageCall(this, [this, str] {
            if (m_pLoading)
                m_pLoading->OnClickNext(str);
        });
    }

private:
    QPointer<CStartLoading> m_pLoading;
};

}  // namespace

CStartLoading::CStartLoading(QWidget* pParent, PageHost* pHost) : PageDialog(pParent, LoadingFrame(), pHost)
{
    setBridge(new LoadingBridge(this));
}

void CStartLoading::SetProgress(int nProgress)
{
    nProgress = qMax(0, nProgress);
    ExcuteScript(QStringLiteral("InsertProGrade"), {nProgress});
    QElapsedTimer clock;
    clock.start();
    // processEvents returns once nothing is pending, hence the loop until the time is up. Other
    // slots can run inside SetProgress meanwhile.
    while (clock.elapsed() < kRepaintMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, kRepaintMs);
    if (nProgress < 100)
        return;
    if (QWidget* pMain = parentWidget())
        pMain->show();
    close();
    // Puts the bar back to 0 for another showing of the same dialog.
    ExcuteScript(QStringLiteral("InsertProGrade"), {0});
}

void CStartLoading::OnBtnClickOK()
{
    close();
}

void CStartLoading::OnClickNext(QString) {}

#include "CStartLoading.moc"
