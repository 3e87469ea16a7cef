#pragma once

#include "PageDialog.h"

#include <QStringList>

class PageHost;
class Prompts;
class QKeyEvent;

// The card-password prompt: when a card turns out to carry another card
// password than the one in use, the operator types the one it was issued with,
// helped by the history of every card password the settings ever held (newest
// first). One prompt for the process, run modally; dialogs reach it through
// Prompts::AskCardPassword.
class CReadCardPassWord : public PageDialog
{
    Q_OBJECT

public:
    static CReadCardPassWord* GetInstance();
    static void DestroyInstance();

    explicit CReadCardPassWord(QWidget* pParent = nullptr, Prompts* pPrompts = nullptr, PageHost* pHost = nullptr);

    // Shows the history and runs the prompt; true with *pOut set when the
    // operator gave a password, else false with *pOut empty.
    bool AskPassword(QString* pOut);
    QString Password() const { return m_strPassword; }

public slots:
    // The page's OK: an empty password is refused with a box.
    void SetPassword(QString strPwd);
    // Fills the history on the page: each row's time and number, never its
    // password, which stays here. Always true.
    bool InitData();
    // The page's choice of a history row: the prompt ends with that row's
    // password, as SetPassword with it.
    void UseHistoryPassword(int nRow);
    // The operator asked to see one row's password: only that row's is sent
    // to the page.
    void RevealHistoryPassword(int nRow);
    // The close button and Escape: the prompt ends without a password.
    void OnBtnClickClose() override;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    Prompts* m_pPrompts = nullptr;
    QString m_strPassword;
    // The passwords of the history rows, in the page's row order.
    QStringList m_history;
};
