#include "CORVOMessageBox.h"

#include "CSystemHint.h"
#include "Language.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "PlainMessageBox.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <array>
#include <memory>

namespace {

constexpr int kTypeCount = 4;

// The pooled boxes, one per type, from the first GetInstance to DestroyInstances.
std::array<CORVOMessageBox*, kTypeCount> g_pool{};

QString PageOfType(int type)
{
    switch (type) {
    case MESSAGEBOX_ALARM:
        return QStringLiteral("SystemAlarm.html");
    case MESSAGEBOX_QUERY:
        return QStringLiteral("SystemQuery.html");
    case MESSAGEBOX_QUERY3BTN:
        return QStringLiteral("SystemQuery3Btn.html");
    default:
        return QStringLiteral("SystemOK.html");
    }
}

int PoolSlot(int type)
{
    return (type >= 0 && type < kTypeCount) ? type : MESSAGEBOX_OK;
}

PageDialog::Frame BoxFrame(int type)
{
    PageDialog::Frame frame;
    frame.strPage = PageOfType(type);
    frame.dialogSize = QSize(437, 298);
    frame.viewSize = QSize(437, 298);
    // A message must not hide behind the window that raised it.
    frame.flags = Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                  | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::Dialog;
    return frame;
}

// A page line cannot break the box's layout: line ends become blanks.
QString OneLine(QString text)
{
    return text.replace('\r', ' ').replace('\n', ' ');
}

// The labels of the three-button page in the current language.
void LabelThreeButtons(CORVOMessageBox* pBox)
{
    pBox->SetButtonTexts(QString::fromUtf8(TranslateText("All")),
                         QString::fromUtf8(TranslateText("selected")),
                         QString::fromUtf8(TranslateText("Cancel")));
}

// The answers the box's page may give.
class MessageBoxBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit MessageBoxBridge(CORVOMessageBox* pBox) : PageBridge(pBox), m_pBox(pBox) {}

public slots:
    void OnBtnClickOK()
    {
        if (m_pBox)
            m_pBox->OnBtnClickOK();
    }
    void BtnClickAllOK()
    {
        if (m_pBox)
            m_pBox->BtnClickAllOK();
    }
    void OnClickNext(QString str)
    {
        if (m_pBox)
            m_pBox->OnClickNext(str);
    }

private:
    QPointer<CORVOMessageBox> m_pBox;
};

}  // namespace

CORVOMessageBox::CORVOMessageBox(QWidget* parent, int type)
    : PageDialog(parent, BoxFrame(type)),
      m_pShownIds(new QList<int>),
      m_nType(type),
      m_pAnswerTimer(new QTimer(this))
{
    setBridge(new MessageBoxBridge(this));
    m_pAnswerTimer->setSingleShot(true);
    connect(m_pAnswerTimer, &QTimer::timeout, this, &CORVOMessageBox::OnProcessMsgTimerDo);
}

CORVOMessageBox::~CORVOMessageBox()
{
    // A question that goes unanswered (its parent went) frees its id.
    ReleaseId(m_nType, m_nMessageId);
    delete m_pPlainBox.data();
    delete m_pShownIds;
    m_pAnswerTimer->stop();
}

CORVOMessageBox* CORVOMessageBox::GetInstance(int type)
{
    if (!g_pool[MESSAGEBOX_QUERY]) {
        for (int nType : {MESSAGEBOX_QUERY3BTN, MESSAGEBOX_QUERY, MESSAGEBOX_ALARM, MESSAGEBOX_OK})
            g_pool[nType] = new CORVOMessageBox(nullptr, nType);
    }
    // The pages come up with the event loop; ShowMessage waits for them, so
    // nothing here has to spin.
    if (type == MESSAGEBOX_QUERY3BTN)
        LabelThreeButtons(g_pool[MESSAGEBOX_QUERY3BTN]);
    return g_pool[PoolSlot(type)];
}

void CORVOMessageBox::DestroyInstances()
{
    for (int nType : {MESSAGEBOX_QUERY, MESSAGEBOX_ALARM, MESSAGEBOX_OK, MESSAGEBOX_QUERY3BTN}) {
        delete g_pool[nType];
        g_pool[nType] = nullptr;
    }
}

int CORVOMessageBox::ShowMessage(QWidget* parent, QString title, QString text, int type,
                                 bool hideParent, int timeoutSeconds, int timeoutAnswer)
{
    CORVOMessageBox* pBox = GetInstance(type);
    if (!pBox->IsRunning())
        return pBox->Run(parent, title, text, hideParent, timeoutSeconds, timeoutAnswer);

    // The pooled box is answering another caller's question: this one gets a box
    // of its own instead of taking over that box and its answer.
    std::unique_ptr<CORVOMessageBox> pOwn(new CORVOMessageBox(nullptr, type));
    if (type == MESSAGEBOX_QUERY3BTN)
        LabelThreeButtons(pOwn.get());
    return pOwn->Run(parent, title, text, hideParent, timeoutSeconds, timeoutAnswer);
}

bool CORVOMessageBox::ClaimId(int type, int messageId)
{
    if (messageId == 0)
        return true;
    QList<int>* pIds = GetInstance(type)->m_pShownIds;
    if (pIds->contains(messageId))
        return false;
    pIds->append(messageId);
    return true;
}

void CORVOMessageBox::ReleaseId(int type, int messageId)
{
    // The pool may have been rebuilt, or taken down, while the box was open.
    if (messageId != 0 && g_pool[PoolSlot(type)])
        g_pool[PoolSlot(type)]->m_pShownIds->removeAll(messageId);
}

int CORVOMessageBox::ShowMessageWithId(QWidget* parent, QString title, QString text, int type,
                                       bool hideParent, int timeoutSeconds, int timeoutAnswer,
                                       int messageId)
{
    if (!ClaimId(type, messageId))
        return MESSAGEBOX_RESULT_CANCEL;
    // The box is the parent's child: when the parent goes while it is open, the
    // box goes too, and only the pointer learns of it.
    const QPointer<CORVOMessageBox> pBox(new CORVOMessageBox(parent, type));
    const int nResult = pBox->Run(parent, title, text, hideParent, timeoutSeconds, timeoutAnswer);
    delete pBox.data();
    ReleaseId(type, messageId);
    return nResult;
}

void CORVOMessageBox::AskWithId(QWidget* parent, QString title, QString text, int type,
                                int timeoutSeconds, int timeoutAnswer, int messageId,
                                std::function<void(int)> onAnswer)
{
    if (!ClaimId(type, messageId)) {
        onAnswer(MESSAGEBOX_RESULT_CANCEL);
        return;
    }
    // The parent's child, as a box of ShowMessageWithId; it does not hold the
    // other windows, so the operator can answer the boxes in any order.
    auto* pBox = new CORVOMessageBox(parent, type);
    pBox->setModal(false);
    pBox->m_nMessageId = messageId;
    pBox->m_onAnswer = std::move(onAnswer);
    pBox->m_bRunning = true;
    connect(pBox, &QDialog::finished, pBox, &CORVOMessageBox::QuestionFinished);
    connect(pBox->host(), &PageHost::loaded, pBox,
            [pBox, title, text](bool bPageUp) { pBox->ShowQuestion(bPageUp, title, text); });
    if (type == MESSAGEBOX_QUERY3BTN)
        LabelThreeButtons(pBox);
    // Held by the page host until the page is up.
    pBox->SetTitleText(title, text);
    // The time counts from the question, not from the moment it shows.
    pBox->StartTimeout(timeoutSeconds, timeoutAnswer);
}

void CORVOMessageBox::ShowQuestion(bool bPageUp, const QString& title, const QString& text)
{
    if (!m_bRunning || isVisible() || m_pPlainBox)
        return;
    if (!bPageUp) {
        qWarning().noquote() << "message box page not available, asking without it:" << title;
        // The box's own timer still answers for an operator who does not.
        m_pPlainBox = AskWithoutPageLater(title, text, m_nType, [this](int nAnswer) { done(nAnswer); });
        return;
    }
    // Boxes open at once lie over each other a step apart, so each can be seen.
    int nOpen = 0;
    for (QWidget* pWindow : QApplication::topLevelWidgets()) {
        const auto* pOther = qobject_cast<const CORVOMessageBox*>(pWindow);
        nOpen += pOther && pOther != this && pOther->m_onAnswer && pOther->isVisible() ? 1 : 0;
    }
    const QRect area = parentWidget() ? parentWidget()->frameGeometry() : screen()->availableGeometry();
    constexpr int kStep = 24;
    move(area.center() - QPoint(width() / 2, height() / 2) + QPoint(kStep, kStep) * (nOpen % 8));
    show();
    raise();
}

void CORVOMessageBox::QuestionFinished(int nResult)
{
    if (!m_onAnswer)
        return;
    const std::function<void(int)> onAnswer = std::move(m_onAnswer);
    m_onAnswer = nullptr;
    m_bRunning = false;
    ReleaseId(m_nType, m_nMessageId);
    m_nMessageId = 0;
    // The plain box may be the one answering, inside its own signal.
    if (m_pPlainBox)
        m_pPlainBox->deleteLater();
    deleteLater();
    onAnswer(nResult);
}

int CORVOMessageBox::Run(QWidget* parent, const QString& title, const QString& text,
                         bool hideParent, int timeoutSeconds, int timeoutAnswer)
{
    // The parent may go while the box is open (the nested loop runs its owner's
    // slots): it is only touched again while it still exists.
    const QPointer<QWidget> pParent(parent);
    // A pooled box lives for the whole run: a page that failed once is loaded
    // again for this message, and when it still cannot come up the message is
    // asked in a plain box, so that no error goes unseen and no question is
    // answered without the operator.
    const bool bPage = WaitForPage() || RetryPage();
    if (bPage)
        SetTitleText(title, text);
    else
        qWarning().noquote() << "message box page not available, asking without it:" << title;

    const bool bHide = hideParent && pParent;
    if (bHide) {
        CSystemHint* pHint = CSystemHint::GetInstance();
        if (pHint->isVisible())
            pHint->hide();
        pParent->hide();
    }
    // A box of ShowMessageWithId is the parent's child and goes with it.
    const QPointer<CORVOMessageBox> pSelf(this);
    m_bRunning = true;
    int nResult = MESSAGEBOX_RESULT_CANCEL;
    if (bPage) {
        if (timeoutSeconds > 0)
            StartTimeout(timeoutSeconds, timeoutAnswer);
        nResult = exec();
    } else {
        nResult = AskWithoutPage(title, text, m_nType, timeoutSeconds, timeoutAnswer);
    }
    if (!pSelf)
        return nResult;
    m_bRunning = false;
    if (bHide && pParent)
        pParent->show();
    return nResult;
}

void CORVOMessageBox::SetTitleText(QString title, QString text)
{
    emit ClearInfo();
    ExcuteScript(QStringLiteral("SetTitleName"), {OneLine(title), OneLine(text).trimmed()});
}

void CORVOMessageBox::SetButtonTexts(QString first, QString second, QString third)
{
    ExcuteScript(QStringLiteral("SetShowBtn"), {OneLine(first), OneLine(second), OneLine(third)});
}

void CORVOMessageBox::StartTimeout(int seconds, int answer)
{
    if (seconds <= 0)
        return;
    m_bAnswered = false;
    m_nTimeoutAnswer = answer;
    m_pAnswerTimer->start(seconds * 1000);
}

void CORVOMessageBox::OnBtnClickClose()
{
    emit Cancel();
    m_bAnswered = true;
    done(MESSAGEBOX_RESULT_CANCEL);
}

void CORVOMessageBox::OnClickNext(QString) {}

void CORVOMessageBox::OnBtnClickOK()
{
    emit OK();
    m_bAnswered = true;
    done(MESSAGEBOX_RESULT_OK);
}

void CORVOMessageBox::BtnClickAllOK()
{
    emit OK();
    m_bAnswered = true;
    done(MESSAGEBOX_RESULT_ALL);
}

void CORVOMessageBox::OnProcessMsgTimerDo()
{
    if (m_bAnswered)
        return;
    if (m_nTimeoutAnswer == MESSAGEBOX_RESULT_OK)
        OnBtnClickOK();
    else if (m_nTimeoutAnswer == MESSAGEBOX_RESULT_ALL)
        BtnClickAllOK();
    else
        OnBtnClickClose();
}

void CORVOMessageBox::keyPressEvent(QKeyEvent* pEvent)
{
    switch (pEvent->key()) {
    case Qt::Key_Escape:
        return;  // a box is answered, never dismissed
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_nType == MESSAGEBOX_ALARM || m_nType == MESSAGEBOX_QUERY)
            OnBtnClickOK();
        return;
    default:
        PageDialog::keyPressEvent(pEvent);
    }
}

void CORVOMessageBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(10, 10, 300, 300), Qt::black);
}

#include "CORVOMessageBox.moc"
