// Built into a test copy of the client only (OrvoClientImportHook), never into
// OrvoClient: the import's notice and its file chooser answer themselves with
// the file named by ORVO_TEST_IMPORT_FILE, so that a process test can run an
// import in a client that is another process (the chosen file is said on the
// error output); a question asked before any chooser (a drawing's) is
// answered as the notice is. Without that variable
// the copy is the client as built.

#include "CORVOMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

class ChooserAnswer : public QObject
{
public:
    ChooserAnswer(const QString& strFile, QObject* pParent) : QObject(pParent), m_strFile(strFile) {}

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() != QEvent::Show || m_bAnswered)
            return false;
        // Answered from the dialog's own loop, once it runs.
        if (auto* pChooser = qobject_cast<QFileDialog*>(pWatched)) {
            m_bAnswered = true;
            const QPointer<QFileDialog> pOpen(pChooser);
            QTimer::singleShot(0, pChooser, [pOpen, strFile = m_strFile] {
                if (!pOpen)
                    return;
                pOpen->selectFile(strFile);
                // The test times the import from here, not from the start.
                std::fprintf(stderr, "import file chosen\n");
                std::fflush(stderr);
                QMetaObject::invokeMethod(pOpen.data(), "accept");
            });
        } else if (auto* pBox = qobject_cast<CORVOMessageBox*>(pWatched)) {
            // The notice before the chooser.
            QMetaObject::invokeMethod(pBox, &CORVOMessageBox::OnBtnClickOK, Qt::QueuedConnection);
        } else if (auto* pPlain = qobject_cast<QMessageBox*>(pWatched)) {
            // The notice in a plain box: its page did not come up in time on
            // a loaded machine.
            if (QAbstractButton* pOk = pPlain->button(QMessageBox::Ok))
                QMetaObject::invokeMethod(pOk, &QAbstractButton::click, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QString m_strFile;
    bool m_bAnswered = false;
};

void InstallChooserAnswer()
{
    const QString strFile = qEnvironmentVariable("ORVO_TEST_IMPORT_FILE");
    if (!strFile.isEmpty())
        qApp->installEventFilter(new ChooserAnswer(strFile, qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallChooserAnswer)
