#include "WebEngineHost.h"

#include "PageEndpoint.h"
#include "PageNavigation.h"

#include <QDateTime>
#include <QDebug>
#include <QTimer>
#include <QFile>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

const char kEndpointName[] = "orvoHost";

// The channel's client script ships inside the web channel library; the host puts
// it into every document before the page's own scripts run.
QWebEngineScript ChannelClientScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QWebEngineScript script;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "web channel client script missing";
        return script;
    }
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(QString::fromUtf8(file.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

}  // namespace

WebEngineHost::WebEngineHost(QWidget* pParentWidget)
    : PageHost(pParentWidget),
      m_pView(new QWebEngineView(pParentWidget)),
      m_pChannel(new QWebChannel(this)),
      m_pEndpoint(new PageEndpoint(this))
{
    auto* pPage = new OwnPagesOnly(m_pView);
    m_pView->setPage(pPage);
    m_pView->setContextMenuPolicy(Qt::NoContextMenu);
    // Frameless windows draw their own rounded card; what the page leaves
    // transparent shows the desktop.
    pPage->setBackgroundColor(Qt::transparent);
    pPage->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    pPage->scripts().insert(ChannelClientScript());

    m_pChannel->registerObject(kEndpointName, m_pEndpoint);
    pPage->setWebChannel(m_pChannel);

    connect(pPage, &QWebEnginePage::loadingChanged, this, &WebEngineHost::onLoadingChanged);
    connect(pPage, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int nExitCode) {
                onRendererEnded(int(status), nExitCode);
            });
    connect(m_pEndpoint, &PageEndpoint::channelUp, this, &WebEngineHost::onChannelUp);
}

WebEngineHost::~WebEngineHost()
{
    // The view's page uses the channel: the view goes first.
    delete m_pView;
}

QWidget* WebEngineHost::widget() const
{
    return m_pView;
}

QWebEngineView* WebEngineHost::view() const
{
    return m_pView;
}

void WebEngineHost::setBridge(QObject* pBridge, const QString& strObjectName)
{
    if (strObjectName == QLatin1String(kEndpointName)) {
        qWarning() << "bridge name" << strObjectName << "is taken by the host";
        return;
    }
    m_pChannel->registerObject(strObjectName, pBridge);
}

bool WebEngineHost::load(const QString& strPage)
{
    const QUrl url = PageUrl(strPage);
    markLoading();
    m_bLoadFinished = false;
    m_bChannelUp = false;
    if (!IsOwnPage(url) || !m_pView) {
        qWarning() << "not one of our pages:" << strPage;
        markFailed();
        return false;
    }
    m_url = url;
    m_pView->load(url);
    return true;
}

void WebEngineHost::onRendererEnded(int nStatus, int nExitCode)
{
    if (nStatus == QWebEnginePage::NormalTerminationStatus || !m_pView || m_url.isEmpty())
        return;
    constexpr int kMaxRestarts = 3;
    constexpr qint64 kRestartWindowMs = 10 * 60 * 1000;
    const qint64 nNow = QDateTime::currentMSecsSinceEpoch();
    m_rendererEnds.append(nNow);
    while (!m_rendererEnds.isEmpty() && nNow - m_rendererEnds.first() > kRestartWindowMs)
        m_rendererEnds.removeFirst();
    qWarning().noquote() << "the renderer of" << m_url.toDisplayString() << "ended (status" << nStatus
                         << ", exit code" << nExitCode << ")";
    if (m_rendererEnds.size() > kMaxRestarts) {
        qWarning() << "the renderer ended" << m_rendererEnds.size() << "times within ten minutes: the page is given up";
        m_bLoadFinished = false;
        markFailed();
        return;
    }
    // Loaded again once the engine has taken the old renderer down.
    QTimer::singleShot(0, this, [this] {
        if (m_pView)
            load(m_url.toString());
    });
}

void WebEngineHost::clearCaches()
{
    if (m_pView)
        m_pView->page()->profile()->clearHttpCache();
}

void WebEngineHost::deliver(const Message& message)
{
    emit m_pEndpoint->deliver(message.kind == Kind::Call ? QStringLiteral("call")
                                                         : QStringLiteral("signal"),
                              message.strName, message.args);
}

void WebEngineHost::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    // A navigation the page was refused (a web link sent to the browser, a file
    // outside our pages) also starts and stops a load, while the page that is
    // shown stays and keeps working: only loads of our own pages count.
    if (!IsOwnPage(info.url()))
        return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // Also a reload started by the page itself: hold everything until the
        // new document is up.
        if (isReady() || hasFailed())
            markLoading();
        m_bLoadFinished = false;
        m_bChannelUp = false;
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_bLoadFinished = true;
        if (m_bChannelUp && !isReady())
            markReady();
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        qWarning() << "page failed to load:" << info.url().toDisplayString() << info.errorString();
        m_bLoadFinished = false;
        markFailed();
        break;
    }
}

void WebEngineHost::onChannelUp()
{
    // A page that came up after its load time-out is taken all the same, in
    // whichever order its load and its channel finish: it works, and what was
    // sent while it counted as failed is dropped as for any failed page.
    m_bChannelUp = true;
    if (m_bLoadFinished && !isReady())
        markReady();
}
