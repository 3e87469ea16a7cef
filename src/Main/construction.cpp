// OrvoClient: building the window and taking it down.

#include "OrvoClient.h"

#include "BackgroundJob.h"

#include "AppPaths.h"
#include "CDevOpenMode.h"
#include "CORVOMessageBox.h"
#include "CSystemHint.h"
#include "ClientProcess.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "OperationChain.h"
#include "OrvoClientBridge.h"
#include "PageHost.h"
#include "Prompts.h"
#include "QLockdlg.h"
#include "QLoginWidget.h"
#include "ScriptQueue.h"
#include "DeviceMetaTypes.h"
#include "EffectSoundPlayer.h"
#include "EventRecorder.h"
#include "RightSyncWriter.h"
#include "WebEngineHost.h"

#include <QApplication>
#include <QIcon>
#include <QProcess>
#include <QTimer>

namespace {

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

}  // namespace

OrvoClient::OrvoClient(QWidget* pParent, Qt::WindowFlags flags, const OrvoClientSetup& setup)
    : QMainWindow(pParent, flags),
      m_makePageHost(setup.makePageHost),
      m_pPrompts(setup.pPrompts ? setup.pPrompts : Prompts::Standard()),
      m_pProcess(setup.pProcess ? setup.pProcess : ClientProcess::Standard()),
      m_arguments(setup.arguments ? *setup.arguments : QCoreApplication::arguments())
{
    if (setup.pAlarmSound) {
        m_pAlarmSound = setup.pAlarmSound;
    } else {
        m_pOwnAlarmSound = std::make_unique<EffectSoundPlayer>();
        m_pAlarmSound = m_pOwnAlarmSound.get();
    }
    // Nothing here lets events run, and the page's load reaches the start-up
    // only as the last step: the start-up finds every member as set here.
    resize(1026, 790);
    hide();
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(Tr("ProductName"));
    const QIcon icon(AppPaths::BesideExecutable(QStringLiteral("WebPage/Skin/OrvoClient.png")));
    setWindowIcon(icon);
    setWindowIconText(Tr("ProductName"));
    QApplication::setWindowIcon(icon);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The page draws the window's rounded card; what it leaves transparent
    // shows the desktop.
    setAttribute(Qt::WA_TranslucentBackground);

    m_pWebView = m_makePageHost ? m_makePageHost() : new WebEngineHost(this);
    m_pWebView->setParent(this);
    if (QWidget* pView = m_pWebView->widget()) {
        setCentralWidget(pView);
        pView->resize(1026, 790);
    }
    m_pBridge = new OrvoClientBridge(this);
    m_pWebView->setBridge(m_pBridge, QStringLiteral("QtObject"));
    m_pWebView->clearCaches();

    m_pLoginDlg = new QLoginWidget(this, m_pPrompts, MakePageHost());
    m_pLockDlg = new QLockdlg(this, MakePageHost());
    m_pLockDlg->hide();
    RegisterDeviceMetaTypes();
    m_pSystemHint = CSystemHint::GetInstance();
    m_pOperations = std::make_unique<OperationChain>();
    m_pListOperID = std::make_unique<QList<QString>>();
    m_pMapDoorGroup = std::make_unique<QMap<QString, int>>();
    m_pMapDoorGroup->insert(Tr("one two"), 1);
    m_pMapDoorGroup->insert(Tr("two two"), 2);
    m_pMapDoorGroup->insert(Tr("four one"), 3);
    AttachDeviceManager();

    m_pListScript = std::make_unique<ScriptQueue>();
    m_pScriptTimer = new QTimer(this);
    m_pScriptTimer->setObjectName(QStringLiteral("scriptQueueTimer"));
    connect(m_pScriptTimer, &QTimer::timeout, this, &OrvoClient::OnProcessMsgTimerDo);
    m_pScriptTimer->start(kScriptTickMs);

    // Queued: what the window sent while the page was loading reaches the page
    // before the start-up's own calls.
    connect(m_pWebView, &PageHost::loaded, this, &OrvoClient::OnLoadFinished, Qt::QueuedConnection);
    m_pWebView->load(QStringLiteral("Index.html"));
}

OrvoClient::~OrvoClient()
{
    if (m_nStatusTimerId != 0) {
        killTimer(m_nStatusTimerId);
        m_nStatusTimerId = 0;
    }
    if (m_pSystemHint)
        disconnect(m_pSystemHint, nullptr, this, nullptr);
    disconnect(m_dbResultConnection);

    // The operations of several steps end where they stand: no further step
    // runs, a step's thread stops at its next item and is waited for.
    m_pOperations->StopAll();
    m_queuedRightOperations.clear();
    // A running import or attendance build stops at its next row or person;
    // what it stored stays whole.
    m_pJob.reset();
    // A controller delete under way is waited for: its transaction ends
    // committed, and the deletes still waiting are not started.
    m_pDeleteJob.reset();
    m_deviceDeletes.clear();

    // Queued page calls are never run.
    m_pListScript->clear();
    m_pScriptTimer->stop();

    // A door dialog still logged in to its controller logs out while the
    // controller library is there.
    delete m_pDevOpenModeDlg;
    m_pDevOpenModeDlg = nullptr;

    // Every polling thread stops and every controller is logged out; then no
    // event or confirmation comes any more, the confirmations are stored and
    // what the recorder holds is stored (or spooled).
    ReleaseDeviceManager();
    StopRightWriter();
    StopEventRecorder();

    // Ends the watchdog only when this client started it, and not when the
    // watchdog is to start the client again.
    if (m_pProtectProcess && m_bEndForRestart) {
        (void)m_pProtectProcess.release();  // left running: a QProcess ends its process when deleted
    } else if (m_pProtectProcess) {
        m_pProtectProcess->close();
        m_pProtectProcess.reset();
    }
    delete m_pLockDlg;
    m_pLockDlg = nullptr;
    delete m_pLoginDlg;
    m_pLoginDlg = nullptr;

    CORVOMessageBox::DestroyInstances();
    if (!m_bEndForRestart)
        IniConfigHelp().SetStartApp(false);
}

PageHost* OrvoClient::MakePageHost() const
{
    return m_makePageHost ? m_makePageHost() : nullptr;
}
