#pragma once

#include "PageHost.h"

#include <QPointer>

class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEngineView;
class PageEndpoint;

// The real page host: a web view with a web channel. Two objects are published:
// the window's bridge (its page-facing slots only) and the host's own endpoint,
// which carries page calls and row signals to the page on one signal and hears
// the page say that its channel is up.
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

    QPointer<QWebEngineView> m_pView;
    QWebChannel* m_pChannel = nullptr;
    PageEndpoint* m_pEndpoint = nullptr;
    bool m_bLoadFinished = false;
    bool m_bChannelUp = false;
};
