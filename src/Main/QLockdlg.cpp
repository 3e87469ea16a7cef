/*
 * Builds the lock dialog and bars its ways out while it is locked. A password typed on the page
 * goes through LockBridge to GetLockPwd, which leaves the verdict to the parent window. Until
 * m_bUnlocked is set, done and closeEvent refuse to close, so unlocking must come before closing.
 */
#include "QLockdlg.h"

#include "OrvoClient.h"
#include "PageBridge.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {

PageDialog::Frame LockFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("Lockdlg.html");
    frame.dialogSize = QSize(382, 242);
    frame.viewSize = QSize(382, 242);
    frame.strObjectName = QStringLiteral("QtLockDlgObject");
    frame.flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                  | Qt::WindowCloseButtonHint;
    return frame;
}

class LockBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit LockBridge(QLockdlg* pDialog) : PageBridge(pDialog), m_pLock(pDialog) {}

public slots:
    void GetLockPwd(QString strPwd)
    {
        DeferPageCall(this, [this, strPwd] {
            if (m_pLock)
                m_pLock->GetLockPwd(strPwd);
        });
    }

private:
    QPointer<QLockdlg> m_pLock;
};

}  // namespace

QLockdlg::QLockdlg(QWidget* pParent, PageHost* pHost) : PageDialog(pParent, LockFrame(), pHost)
{
    setBridge(new LockBridge(this));
}

void QLockdlg::GetLockPwd(QString strPwd)
{
    // With a parent of another type the cast gives null and no check runs.
    if (auto* pMain = qobject_cast<OrvoClient*>(parentWidget()))
        pMain->IsLockDlg(strPwd);
}

void QLockdlg::done(int nResult)
{
    // Every way out of a dialog (close button, window system, reject) ends here.
    if (m_bUnlocked)
        PageDialog::done(nResult);
}

// Qt delivers a close event already accepted, so merely returning would let the window close.
void QLockdlg::closeEvent(QCloseEvent* pEvent)
{
    if (m_bUnlocked)
        PageDialog::closeEvent(pEvent);
    else
        pEvent->ignore();
}

void QLockdlg::keyPressEvent(QKeyEvent* pEvent)
{
    // QDialog's handler would turn Escape into reject().
    if (pEvent->key() == Qt::Key_Escape)
        return;
    PageDialog::keyPressEvent(pEvent);
}

#include "QLockdlg.moc"
