// The program entry: prepares the process, makes sure only one client runs,
// opens the database (asking for the server when it cannot be opened), runs the
// main window and takes the shared services down in reverse order.

#include "CDataBase.h"
#include "CORVOMessageBox.h"
#include "CReadCardPassWord.h"
#include "CSystemHint.h"
#include "ClientProcess.h"
#include "ExceptionDump.h"
#include "IniConfigHelp.h"
#include "OrvoClient.h"
#include "ProcessHeap.h"
#include "Prompts.h"
#include "QServerConfigdlg.h"
#include "ReaderNotifier.h"
#include "SingleInstance.h"
#include "SqlSpool.h"
#include "StopSignals.h"
#include "TaskTrace.h"
#include "WorkerLoop.h"

#include <QApplication>
#include <QDebug>
#include <QDir>

namespace {

// How long the exit waits for the customer's database to take the queued card
// events, and for the worker loop's last job to end.
constexpr int kCardEventDrainMs = 5000;
constexpr int kWorkerStopMs = 5000;

}  // namespace

int main(int argc, char* argv[])
{
    ProcessHeap::LimitArenas();
    // The web views of the pages share one graphics context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
                                     + QDir::separator() + QStringLiteral("plugins"));
    CExceptionDump::GetInstance()->Install("orvoClient.dmp");
    Quillmoor::SetTaskTraceEnabled(0);
    Quillmoor::SetTaskLogLevel(0);

    SingleInstance instance(SingleInstance::MachineLockFile());
    if (!instance.Acquire())
        return 0;

    // kill, a shutdown or Ctrl+C end the client as closing its window does:
    // controllers logged out, StartApp cleared, so the watchdog lets it go.
    // Before the window exists (the server settings, the window's own set-up)
    // the request is kept: the dialog's loop ends and no window follows.
    OrvoClient* pWindow = nullptr;
    bool bStopRequested = false;
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, [&pWindow, &bStopRequested](int nSignal) {
        qInfo() << "stop signal" << nSignal << "received: ending";
        bStopRequested = true;
        if (pWindow)
            pWindow->CloseOnStopSignal();
        else
            ClientProcess::Standard()->Quit();
    });

    std::shared_ptr<Quillmoor::CKWThreadEx_Qt> worker = Quillmoor::StartWorkerLoop();

    // What the database, the SQL spool and the card readers must tell the
    // operator goes to the message box; a report from another thread arrives
    // queued.
    const auto showAlarm = [](const QString& strTitle, const QString& strText) {
        Prompts::Standard()->ShowMessage(nullptr, strTitle, strText, MESSAGEBOX_ALARM);
    };
    QObject::connect(ReaderNotifier::instance(), &ReaderNotifier::informationBox, &app,
                     [](const QString& strTitle, const QString& strText) {
                         Prompts::Standard()->ShowMessage(nullptr, strTitle, strText, MESSAGEBOX_OK);
                     });
    CDataBase* pDb = CDataBase::GetInstance();
    QObject::connect(pDb, &CDataBase::ShowMessageSignal, &app, showAlarm);
    QObject::connect(SqlSpoolNotifier::instance(), &SqlSpoolNotifier::openFailed, &app, showAlarm);
    const QString strDbError = pDb->GetLastError();

    CORVOMessageBox::GetInstance(MESSAGEBOX_ALARM);
    QServerConfigdlg* pServerDlg = QServerConfigdlg::GetInstance();
    if ((strDbError.isEmpty() || pServerDlg->ExecConfig(strDbError)) && !bStopRequested) {
        // Hidden until the start-up after its page's load has finished.
        OrvoClient window;
        pWindow = &window;
        // app.exec() would forget a request that came while the window was made.
        if (!bStopRequested)
            app.exec();
        pWindow = nullptr;
    }
    if (bStopRequested)
        IniConfigHelp().SetStartApp(false);

    QServerConfigdlg::DestroyInstance();
    CReadCardPassWord::DestroyInstance();
    CORVOMessageBox::DestroyInstances();
    // Its page must go while the application object still exists.
    CSystemHint::DestroyInstance();
    // The card events for the customer's database that are still queued get a
    // moment to go; what is left stays spooled for the next start.
    pDb->FinishCardEventHandOff(kCardEventDrainMs);
    // Jobs of the worker call into the database object: the worker goes first.
    // A job that a customer's driver holds beyond its time-outs keeps the
    // object; the process ends around it.
    if (Quillmoor::StopWorkerLoop(worker, kWorkerStopMs) == 0)
        CDataBase::ReleaseInstance();
    return 0;
}
