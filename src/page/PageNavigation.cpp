#include "PageNavigation.h"

#include "AppPaths.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace {

QString PageFolder()
{
    return QDir::cleanPath(AppPaths::BesideExecutable("WebPage"));
}

// Receives the first navigation of a window that a page tried to open
// (target="_blank", window.open) and sends web links to the browser instead.
class NewWindowCatcher : public QWebEnginePage
{
public:
    explicit NewWindowCatcher(QObject* pParent) : QWebEnginePage(pParent) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        OpenExternalUrl(url);
        deleteLater();
        return false;
    }
};

}  // namespace

QUrl PageUrl(const QString& strPage)
{
    const QUrl url(strPage);
    if (url.isLocalFile())
        return url;
    if (strPage.isEmpty() || !url.scheme().isEmpty())
        return QUrl();
    return QUrl::fromLocalFile(PageFolder() + "/" + strPage);
}

bool IsOwnPage(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    // Compare resolved paths so that "../" or a link cannot lead out of the folder.
    const QString strFolder = QFileInfo(PageFolder()).canonicalFilePath();
    const QString strFile = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !strFolder.isEmpty() && !strFile.isEmpty() && strFile.startsWith(strFolder + "/");
}

bool OpenExternalUrl(const QUrl& url)
{
    const QString strScheme = url.scheme().toLower();
    if (strScheme != "http" && strScheme != "https") {
        qWarning() << "not opening" << url.toDisplayString() << "in the browser: not a web link";
        return false;
    }
    return QDesktopServices::openUrl(url);
}

OwnPagesOnly::OwnPagesOnly(QObject* pParent) : QWebEnginePage(pParent) {}

bool OwnPagesOnly::acceptNavigationRequest(const QUrl& url, NavigationType type, bool bMainFrame)
{
    if (IsOwnPage(url))
        return true;
    if (type == NavigationTypeLinkClicked)
        OpenExternalUrl(url);
    else
        qWarning() << "page navigation refused:" << url.toDisplayString();
    return false;
}

QWebEnginePage* OwnPagesOnly::createWindow(WebWindowType)
{
    return new NewWindowCatcher(this);
}

void OwnPagesOnly::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                            const QString& strMessage, int nLine,
                                            const QString& strSource)
{
    // Script errors of a page go to the debug output like the rest of our diagnostics.
    if (level == ErrorMessageLevel)
        qWarning().noquote() << "page:" << strSource << nLine << strMessage;
    else
        qDebug().noquote() << "page:" << strSource << nLine << strMessage;
}
