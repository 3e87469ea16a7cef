/*
 * Asks the operator for a card password, either typed or picked from the earlier ones. AskPassword
 * refills the history, runs the dialog and hands out the result; meanwhile the page's calls arrive
 * through the bridge. A typed and a picked password both end in SetPassword, which accepts the
 * dialog. The page names an earlier password by its row number, an index into m_history.
 */
#include "CReadCardPassWord.h"

#include "CDataBase.h"
#include "CORVOMessageBox.h"
#include "Language.h"
#include "PageBridge.h"
#include "Prompts.h"

#include <QKeyEvent>
#include <QPointer>

namespace {

CReadCardPassWord* g_pCardPasswordDlg = nullptr;

PageDialog::Frame CardPasswordFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("ReadCardPassWord.html");
    frame.dialogSize = QSize(372, 460);
    frame.viewSize = QSize(372, 460);
    frame.strObjectName = QStringLiteral("QtLockDlgObject");
    frame.flags = Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint
                  | Qt::WindowCloseButtonHint;
    return frame;
}

class CardPasswordBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit CardPasswordBridge(CReadCardPassWord* pDialog) : PageBridge(pDialog), m_pPrompt(pDialog) {}

public slots:
    void SetPassword(QString strPwd)
    {
        DeferPageCall(this, [this, strPwd] {
            if (m_pPrompt)
                m_pPrompt->SetPassword(strPwd);
        });
    }

    void UseHistoryPassword(int nRow)
    {
        DeferPageCall(this, [this, nRow] {
            if (m_pPrompt)
                m_pPrompt->UseHistoryPassword(nRow);
        });
    }
    void RevealHistoryPassword(int nRow)
    {
        DeferPageCall(this, [this, nRow] {
            if (m_pPrompt)
                m_pPrompt->RevealHistoryPassword(nRow);
        });
    }

private:
    QPointer<CReadCardPassWord> m_pPrompt;
};

}  // namespace

CReadCardPassWord* CReadCardPassWord::GetInstance()
{
    if (!g_pCardPasswordDlg)
        g_pCardPasswordDlg = new CReadCardPassWord();
    return g_pCardPasswordDlg;
}

// The pointer is cleared so that a later GetInstance builds a new dialog instead of returning the
// deleted one. Without an instance the call does nothing.
void CReadCardPassWord::DestroyInstance()
{
    delete g_pCardPasswordDlg;
    g_pCardPasswordDlg = nullptr;
}

CReadCardPassWord::CReadCardPassWord(QWidget* pParent, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, CardPasswordFrame(), pHost), m_pPrompts(pPrompts ? pPrompts : Prompts::Standard())
{
    setBridge(new CardPasswordBridge(this));
}

// True with the password in pOut, which must not be null. On cancel pOut is emptied, so the caller
// is not left with an older value.
bool CReadCardPassWord::AskPassword(QString* pOut)
{
    InitData();
    if (m_pPrompts->ExecDialog(this) == QDialog::Accepted) {
        *pOut = m_strPassword;
        return true;
    }
    pOut->clear();
    return false;
}

void CReadCardPassWord::SetPassword(QString strPwd)
{
    if (strPwd.isEmpty()) {
        m_pPrompts->ShowMessage(this, TranslateToQString("error"), TranslateToQString("New Password can't null."),
                                MESSAGEBOX_ALARM);
        return;
    }
    // Set before accept(), because AskPassword reads it as soon as the dialog has ended.
    m_strPassword = strPwd;
    accept();
}

bool CReadCardPassWord::InitData()
{
    // The page's list and m_history are emptied together: the dialog can be asked again, and old
    // rows would put the row numbers out of step.
    ExcuteScript(QStringLiteral("OnClearHistory"));
    m_history.clear();
    QList<STRING_PAIR> history;
    if (CDataBase::GetInstance()->GetCheckCardPasswordHistory(&history) && !history.isEmpty()) {
        ExcuteScript(QStringLiteral("OnShowHistory"));
        // The database gives each row as (password, time of the change). The
        // card keys stay in the program: the page learns when, not what.
        for (const STRING_PAIR& row : history) {
            // The size before the append is the index this row is about to get: 0 for the first, 1
            // for the second. Appending first would shift each number by one.
            ExcuteScript(QStringLiteral("OnAddPasswordHistory"), {row.second, int(m_history.size())});
            m_history << row.first;
        }
        ExcuteScript(QStringLiteral("OnShowHistory"));
    }
    return true;
}

void CReadCardPassWord::UseHistoryPassword(int nRow)
{
    // The row number comes from the page, so one outside the list is ignored.
    if (nRow >= 0 && nRow < m_history.size())
        SetPassword(m_history.at(nRow));
}

void CReadCardPassWord::RevealHistoryPassword(int nRow)
{
    if (nRow >= 0 && nRow < m_history.size())
        ExcuteScript(QStringLiteral("ShowHistoryPassword"), {nRow, m_history.at(nRow)});
}

void CReadCardPassWord::OnBtnClickClose()
{
    // Ends the dialog as not accepted, which makes AskPassword return false.
    reject();
}

void CReadCardPassWord::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Escape) {
        OnBtnClickClose();
        return;
    }
    PageDialog::keyPressEvent(pEvent);
}

#include "CReadCardPassWord.moc"
