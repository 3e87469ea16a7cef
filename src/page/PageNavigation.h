#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

// Where our pages may go. They show only our own pages from the WebPage folder
// beside the executable; a web link the operator opens goes to the desktop's
// browser, never into the window.

// The URL of a page of the WebPage folder ("SystemAlarm.html"). A file URL is
// taken as it is; an empty URL comes back for anything else.
QUrl PageUrl(const QString& strPage);

// True for a file URL inside the WebPage folder.
bool IsOwnPage(const QUrl& url);

// Hands an http or https URL to the desktop's browser; refuses every other scheme.
bool OpenExternalUrl(const QUrl& url);

// A web page that follows those rules for every navigation and new window.
class OwnPagesOnly : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit OwnPagesOnly(QObject* pParent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool bMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& strMessage,
                                  int nLine, const QString& strSource) override;
};
