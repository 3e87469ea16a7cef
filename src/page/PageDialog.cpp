/*
 * Runs a dialog whose content is a web page shown by a PageHost. Loading starts from the event
 * loop or from WaitForPage, whichever comes first, and m_bBridgePublished keeps the second from
 * loading again. The bridge is handed to the host before the load; when the page is up,
 * OnLoadFinished sends the language texts and runs the dialog's own steps.
 */
#include "PageDialog.h"

#include "Language.h"
#include "PageBridge.h"
#include "PageLanguage.h"
#include "WebEngineHost.h"

#include <QResizeEvent>

PageDialog::PageDialog(QWidget* pParent, const Frame& frame, PageHost* pHost)
    : QDialog(pParent), m_frame(frame)
{
    // The dialog is not visible yet, so Qt holds the resize event back until it is shown;
    // resizeEvent needs m_pHost, which is set further down.
    resize(frame.dialogSize);
    hide();
    setWindowFlags(frame.flags);
    setWindowTitle(QString::fromUtf8(TranslateText("ProductName")));
    setModal(true);

    m_pHost = pHost ? pHost : new WebEngineHost(this);
    m_pHost->setParent(this);
    connect(m_pHost, &PageHost::loaded, this, &PageDialog::OnLoadFinished);
    if (QWidget* pView = m_pHost->widget())
        pView->resize(frame.viewSize.isValid() ? frame.viewSize : frame.dialogSize);
    setAttribute(Qt::WA_TranslucentBackground);

    // Queued so that a derived constructor can finish first and put its own bridge in place with
    // setBridge.
    QMetaObject::invokeMethod(this, &PageDialog::LoadPage, Qt::QueuedConnection);
}

PageDialog::~PageDialog() = default;

QWidget* PageDialog::GetWebView() const
{
    return m_pHost->widget();
}

bool PageDialog::WaitForPage()
{
    if (!m_bBridgePublished)
        LoadPage();
    m_pHost->waitUntilReady();
    return m_bPageLoaded;
}

bool PageDialog::RetryPage()
{
    if (m_bPageLoaded)
        return true;
    if (!m_bBridgePublished)
        return WaitForPage();
    // The files may have been put right meanwhile: read them again.
    m_pHost->clearCaches();
    // The bridge is already with the host, so only the page is loaded again.
    m_pHost->load(m_frame.strPage);
    m_pHost->waitUntilReady();
    return m_bPageLoaded;
}

void PageDialog::ExcuteScript(const QString& strFunction, const QVariantList& args)
{
    m_pHost->callPage(strFunction, args);
}

// Takes effect only before the load, because the bridge is handed to the host once.
void PageDialog::setBridge(PageBridge* pBridge)
{
    if (m_pBridge && m_pBridge != pBridge)
        delete m_pBridge;
    m_pBridge = pBridge;
}

void PageDialog::LoadPage()
{
    if (m_bBridgePublished)
        return;
    OnSriptCleared();
    m_pHost->load(m_frame.strPage);
}

void PageDialog::OnSriptCleared()
{
    if (m_bBridgePublished)
        return;
    if (!m_pBridge)
        m_pBridge = new PageBridge(this);
    m_pHost->setBridge(m_pBridge, m_frame.strObjectName);
    m_bBridgePublished = true;
}

void PageDialog::OnLoadFinished(bool ok)
{
    if (!ok) {
        m_bPageLoaded = false;
        return;
    }
    PushLangPairs(m_pHost);
    ExcuteScript(QStringLiteral("resetEditUserPageUIText"));
    // Set before the steps run, so code called from them already sees the page as loaded.
    m_bPageLoaded = true;
    OnPageLoadedSteps();
}

void PageDialog::OnTitleLBDown(QString x, QString y)
{
    m_drag.Press(this, x, y);
}

void PageDialog::OnTitleLBMove(QString x, QString y)
{
    m_drag.Move(this, x, y);
}

void PageDialog::OnTitleLBUp(QString, QString)
{
    m_drag.Release();
}

void PageDialog::OnBtnClickClose()
{
    close();
}

void PageDialog::resizeEvent(QResizeEvent* pEvent)
{
    if (QWidget* pView = m_pHost->widget())
        pView->resize(pEvent->size());
    QDialog::resizeEvent(pEvent);
}

void PageDialog::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    if (QWidget* pView = m_pHost->widget())
        pView->setFocus(Qt::ActiveWindowFocusReason);
}
