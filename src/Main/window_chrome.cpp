// OrvoClient: the frameless window's chrome (drag, close, maximise, minimise,
// resize, keys), the message boxes the page asks for and the small page slots.

#include "OrvoClient.h"

#include "ClientProcess.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "OperationChain.h"
#include "PageHost.h"
#include "PageNavigation.h"
#include "Prompts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QUrl>

namespace {

// The names of the row signals the page listens to.
const QStringList& PageRowSignals()
{
    static const QStringList names = {
        "pushText",           "AddDevToList",         "ChangeDevToList",     "AddDoorNameToOpenDoorlog",
        "AddStaffToList",     "ChangeStaffToList",    "AddStaffRightToList", "ChangeStaffRightToList",
        "AddTimeGroupToList", "ChangeTimeGroupToList", "AddHolidayToList",   "ChangeHolidayToList",
        "AddMuchCardOpenDoorToList", "ChangeMuchCardOpenDoorToList", "ReInitStaffRightList"};
    return names;
}

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

}  // namespace

void OrvoClient::EmitPageRow(const QString& strSignal, const QVariantList& row)
{
    Q_ASSERT_X(PageRowSignals().contains(strSignal), "EmitPageRow", "not a row signal of the main page");
    m_pWebView->emitRow(strSignal, row);
}

// --- Window chrome -------------------------------------------------------------

void OrvoClient::OnTitleLBDown(QString x, QString y)
{
    // A maximised window stays where it is; the window system would restore it.
    if (!isMaximized())
        m_titleDrag.Press(this, x, y);
}

void OrvoClient::OnTitleLBMove(QString x, QString y)
{
    if (!isMaximized())
        m_titleDrag.Move(this, x, y);
}

void OrvoClient::OnTitleLBUp(QString, QString)
{
    m_titleDrag.Release();
}

void OrvoClient::OnBtnClickClose()
{
    if (m_pPrompts->ShowMessage(this, Tr("confirm"), Tr("confirm exit system"), 1) != 1)
        return;
    m_bCanClose = true;
    close();
}

void OrvoClient::CloseOnStopSignal()
{
    // No question: whoever sent the signal has decided. Every operation of
    // several steps ends at the step it stands in, in the order they were
    // started, and no download that waits for its turn starts any more.
    // Quitting also ends a dialog or message box that is open.
    m_pOperations->StopAll();
    m_queuedRightOperations.clear();
    m_bCanClose = true;
    m_pProcess->Quit();
}

void OrvoClient::closeEvent(QCloseEvent* pEvent)
{
    // Only a confirmed close (the close button, the logout) ends the window.
    if (m_bCanClose)
        pEvent->accept();
    else
        pEvent->ignore();
}

void OrvoClient::OnBtnClickMax()
{
    if (isMaximized()) {
        showNormal();
        ExcuteScript(QStringLiteral("showMaximizedWnd"), {0, 1022, 788});
        return;
    }
    showMaximized();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ExcuteScript(QStringLiteral("showMaximizedWnd"), {1, screen.width() - 2, screen.height() - 3});
}

void OrvoClient::OnBtnClickMin()
{
    showMinimized();
}

void OrvoClient::resizeEvent(QResizeEvent* pEvent)
{
    QMainWindow::resizeEvent(pEvent);
    if (QWidget* pView = m_pWebView->widget())
        pView->resize(pEvent->size());
    // The page measures how many rows its lists now hold and reports them
    // through OnSetOnePageCounts.
    ExcuteScript(QStringLiteral("GetnRecordsOnePage"), {0});
}

void OrvoClient::keyPressEvent(QKeyEvent* pEvent)
{
    switch (pEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ExcuteScript(QStringLiteral("SetReturn"));
        return;
    case Qt::Key_A:
        if (pEvent->modifiers() == Qt::ControlModifier)
            ExcuteScript(QStringLiteral("OnCheckAllselect"), {QString()});
        return;
    case Qt::Key_Escape:
        return;
    default:
        QMainWindow::keyPressEvent(pEvent);
    }
}

// --- Message boxes for the page --------------------------------------------------
// The script queue stays shut while a box is open: it would run inside the
// box's modal loop.

void OrvoClient::OnAlert(QString strMsg)
{
    QScopedValueRollback<bool> busy(m_bScriptBusy, true);
    m_pPrompts->ShowMessage(this, Tr("error"), strMsg, 0);
}

void OrvoClient::OnOK(QString strMsg)
{
    QScopedValueRollback<bool> busy(m_bScriptBusy, true);
    m_pPrompts->ShowMessage(this, Tr("info"), strMsg, 2);
}

void OrvoClient::ShowDbError(const QString& strError)
{
    OnAlert(Tr("DB OPERATOR error:") + strError);
}

void OrvoClient::OnConfirm(QString strMsg)
{
    QScopedValueRollback<bool> busy(m_bScriptBusy, true);
    const int nAnswer = m_pPrompts->ShowMessage(this, Tr("confirm"), strMsg, 1) == 1 ? 1 : 0;
    // The page waits for the answer: it cannot read a return value of this call.
    ExcuteScript(QStringLiteral("SetAlertReturn"), {nAnswer});
}

// --- Small page slots ---------------------------------------------------------------

void OrvoClient::OnCallScript()
{
    ExcuteScript(QStringLiteral("callAlarm"));
}

void OrvoClient::OnSeOperShow()
{
    ExcuteScript(QStringLiteral("SeOperShow"));
}

void OrvoClient::SetDisplaylargeguilddlg(QString strValue)
{
    IniConfigHelp().SetDisplayLargeGuildDlg(strValue);
}

void OrvoClient::OnSetOnePageCounts(int nOnePageCount, int)
{
    // A page that is not laid out yet reports 0 rows; the lists divide by it.
    if (nOnePageCount < 1 || nOnePageCount == m_nCountOnePage)
        return;
    const int nFirstShown = (std::max(1, m_nDevPageIdx) - 1) * m_nCountOnePage;
    m_nCountOnePage = nOnePageCount;
    // The window draws the controller list with its rows per page, the page
    // counts its pages with its own: a list drawn before the page measured
    // itself (at start-up, or before a resize) is drawn again, on the page
    // that holds its first row, so that rows and pages agree.
    if (m_nDevPageIdx >= 1) {
        ExcuteScript(QStringLiteral("clearAllDevListItem"));
        GetPageRecords(kDeviceListType, m_nCountOnePage, nFirstShown / m_nCountOnePage + 1);
    }
}

void OrvoClient::OnBtnClickOpenExtendUrl(QString strUrl)
{
    OpenExternalUrl(QUrl(strUrl));
}

void OrvoClient::PowerOff() {}

bool OrvoClient::PowerOn()
{
    return true;
}

void OrvoClient::StartComplexFilter(int, int, int, QString, QString, QString, QString) {}

void OrvoClient::callBack(QString, QString) {}
