#pragma once

#include "TitleBarDrag.h"

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariantList>

class PageBridge;
class PageHost;

// The frame of every page dialog: a frameless modal dialog that shows one page of
// the WebPage folder and nothing else, publishes its bridge to the page, sends the
// language pairs and "resetEditUserPageUIText()" after every load, and lets the
// page drag it by its title bar and close it.
//
// The page is loaded when the event loop first runs after construction, so a
// derived constructor can still install its own bridge with setBridge().
class PageDialog : public QDialog
{
    Q_OBJECT

public:
    struct Frame
    {
        QString strPage;                  // file in the WebPage folder
        QSize dialogSize;
        QSize viewSize;                   // the first resize makes it the dialog's size
        QString strObjectName = QStringLiteral("QtObject");
        Qt::WindowFlags flags = DefaultFlags();

        static Qt::WindowFlags DefaultFlags()
        {
            return Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint | Qt::Tool;
        }
    };

    // pHost replaces the web engine host (tests pass a fake); the dialog owns it.
    PageDialog(QWidget* pParent, const Frame& frame, PageHost* pHost = nullptr);
    ~PageDialog() override;

    PageHost* host() const { return m_pHost; }
    // The widget that shows the page (null with a host that shows nothing).
    QWidget* GetWebView() const;
    // True once the page has come up and received its language pairs.
    bool IsPageLoaded() const { return m_bPageLoaded; }
    // Waits with the event loop until the page is up or has failed (bounded by the
    // host's load time-out). Returns IsPageLoaded().
    bool WaitForPage();
    // Loads the page again when it failed or never came up, and waits as
    // WaitForPage. A page that is up is left as it is.
    bool RetryPage();

    // Calls a page function; the call waits until the page is up.
    void ExcuteScript(const QString& strFunction, const QVariantList& args = {});

public slots:
    // Publishes the bridge to the page; runs once, before the first load.
    virtual void OnSriptCleared();
    virtual void OnLoadFinished(bool ok);
    virtual void OnTitleLBDown(QString x, QString y);
    virtual void OnTitleLBMove(QString x, QString y);
    virtual void OnTitleLBUp(QString x, QString y);
    virtual void OnBtnClickClose();

protected:
    // Installs a bridge with the dialog's own page-facing slots in place of the
    // frame's; call from the constructor. The dialog owns it.
    void setBridge(PageBridge* pBridge);
    // The dialog's extra steps after the language pairs and the reset.
    virtual void OnPageLoadedSteps() {}

    void resizeEvent(QResizeEvent* pEvent) override;
    // The page takes the keyboard whenever the dialog shows.
    void showEvent(QShowEvent* pEvent) override;

private slots:
    void LoadPage();

private:
    Frame m_frame;
    PageHost* m_pHost = nullptr;
    QPointer<PageBridge> m_pBridge;
    bool m_bBridgePublished = false;
    bool m_bPageLoaded = false;
    TitleBarDrag m_drag;
};
