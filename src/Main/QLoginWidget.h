#pragma once

#include "AccountRecords.h"
#include "PageDialog.h"

class PageHost;
class Prompts;

// The login page: the operator logs in with a user id and password of the
// operator table. The dialog keeps the operator who logged in for the rest of
// the run. exec() gives 1 after a login, 4 after a refused one, 0 when closed.
class QLoginWidget : public PageDialog
{
    Q_OBJECT

public:
    enum { LoginRefused = 4 };

    // pPrompts and pHost replace the standard prompts and the web page (tests).
    QLoginWidget(QWidget* pParent, Prompts* pPrompts = nullptr, PageHost* pHost = nullptr);

    // The first operator whose user id equals strUser exactly and whose stored
    // password hash accepts strPassword becomes the current operator; its login
    // time is stored.
    bool CheckUser(QString strUser, QString strPassword);
    // The automatic start: the operator strUser (exact id) becomes the current
    // one without a password. False when there is no such operator.
    bool LoginWithoutPassword(const QString& strUser);
    // A copy of the current operator; empty before any login.
    SYS_USER_INFO GetCurrentUser();
    // The password change of the current operator: strOldPwd checked against
    // the password read at the login, then the new one stored only while the
    // stored password is still that one. Refused (*pWhy says why, the
    // other-operator text when another operator changed or reset the
    // password or deleted the account: the current operator is then the
    // account as stored now).
    enum class PasswordChange
    {
        Changed,
        OldPasswordWrong,
        ChangedElsewhere,
        Failed,
    };
    PasswordChange ChangePassword(const QString& strOldPwd, const QString& strNewPwd, QString* pWhy);

public slots:
    void OnBtnLogin(QString strUser, QString strPsw);
    void Close();

private:
    // Makes user the current operator and stores its login time.
    void TakeOperator(const SYS_USER_INFO& user);
    // The current operator's account read again, its login time kept.
    void ReloadCurrentUser();

    Prompts* m_pPrompts = nullptr;
    SYS_USER_INFO m_currentUser;
};
