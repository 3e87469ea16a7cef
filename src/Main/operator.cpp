// OrvoClient: the operator who logged in, the password change, the logout and
// the screen lock.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "ClientProcess.h"
#include "Language.h"
#include "Prompts.h"
#include "QLockdlg.h"
#include "QLoginWidget.h"

namespace {

const char* const kTimeFormat = "yyyy-MM-dd hh:mm:ss";

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

}  // namespace

void OrvoClient::GetUserInfo()
{
    const SYS_USER_INFO user = m_pLoginDlg->GetCurrentUser();
    const QString strRole = user.USER_TYPE == 0 ? Tr("Manager") : Tr("Operation");
    QString strTime = user.USER_LOGINTIME.toString(kTimeFormat);
    if (strTime.isEmpty())
        strTime = QDateTime::currentDateTime().toString(kTimeFormat);
    ExcuteScript(QStringLiteral("GetUserInfo"), {user.USER_ID, strRole, strTime});
}

void OrvoClient::ModifyPwd(QString strOldPwd, QString strNewPwd)
{
    if (!CDataBase::GetInstance())
        return;
    // Only the password is stored, and only over the one read at the login:
    // another operator's reset or change of the account is not undone. A
    // refusal leaves the page's dialog open with what was typed.
    QString strWhy;
    switch (m_pLoginDlg->ChangePassword(strOldPwd, strNewPwd, &strWhy)) {
    case QLoginWidget::PasswordChange::Changed:
        break;
    case QLoginWidget::PasswordChange::OldPasswordWrong:
        OnAlert(Tr("Old password is error."));
        return;
    case QLoginWidget::PasswordChange::ChangedElsewhere:
        OnAlert(strWhy);
        return;
    case QLoginWidget::PasswordChange::Failed:
        OnAlert(Tr("DB OPERATOR error:") + strWhy);
        return;
    }
    ExcuteScript(QStringLiteral("HideChangePwdDlg"));
    OnOK(Tr("Modify Password  Successful!"));
}

void OrvoClient::OnLogoutOrvo(int)
{
    if (m_pPrompts->ShowMessage(this, Tr("confirm"), Tr("confirm Logout system"), 1) != 1)
        return;
    m_bCanClose = true;
    // The new client waits at the single-instance lock until this one has gone,
    // then shows the login page.
    m_pProcess->StartAgain();
    m_pProcess->Quit();
}

void OrvoClient::ShowLockDlg(int)
{
    m_pLockDlg->SetUnlocked(false);
    m_pPrompts->ExecDialog(m_pLockDlg);
}

void OrvoClient::IsLockDlg(QString strPwd)
{
    if (!m_pLoginDlg)
        return;
    const SYS_USER_INFO user = m_pLoginDlg->GetCurrentUser();
    if (!CDataBase::VerifySysUserPassword(user.USER_PWD, strPwd)) {
        OnAlert(Tr("Password is error."));
        return;
    }
    m_pLockDlg->SetUnlocked(true);
    m_pLockDlg->accept();
}
