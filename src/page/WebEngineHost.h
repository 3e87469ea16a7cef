#pragma once

#include "PageHost.h"

#include <QList>
#include <QPointer>
#include <QUrl>

class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEngineView;
class PageEndpoint;

// The real page host: a web view with a web channel. Two objects are published:
// the window's bridge (its page-facing slots only) and the host's own endpoint,
// which carries page calls and row signals to the page on one signal and hears
// the page say that its channel is up.
//
// The page runs in a renderer process of the web engine. When that process
// ends (a crash, killed, out of memory), the host loads its page again and
// reports loaded() as for any load, so that its window sends the page's
// content again; a renderer that keeps ending (more than three times in ten
// minutes) leaves the page failed (loaded(false)).
class WebEngineHost : public PageHost
{
    Q_OBJECT

public:
    // The view is created as a child of pParentWidget and goes with the host.
    explicit WebEngineHost(QWidget* pParentWidget);
    ~WebEngineHost() override;

    QWidget* widget() const override;
    QWebEngineView* view() const;

    void setBridge(QObject* pBridge, const QString& strObjectName) override;
    bool load(const QString& strPage) override;
    void clearCaches() override;

protected:
    void deliver(const Message& message) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onChannelUp();
    void onRendererEnded(int nStatus, int nExitCode);

    QPointer<QWebEngineView> m_pView;
    QWebChannel* m_pChannel = nullptr;
    PageEndpoint* m_pEndpoint = nullptr;
    bool m_bLoadFinished = false;
    bool m_bChannelUp = false;
    QUrl m_url;
    QList<qint64> m_rendererEnds;  // when the renderer ended, ms since the epoch
};
