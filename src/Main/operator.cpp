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
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb)
        return;
    SYS_USER_INFO user = m_pLoginDlg->GetCurrentUser();
    if (!CDataBase::VerifySysUserPassword(user.USER_PWD, strOldPwd)) {
        OnAlert(Tr("Old password is error."));
        return;
    }
    // The database stores the new password as a hash; the login dialog's
    // operator takes that hash, so the lock asks for the new password.
    user.USER_PWD = strNewPwd;
    if (!pDb->ModifySysUser(user)) {
        OnAlert(Tr("DB OPERATOR error:") + pDb->GetLastError());
        return;
    }
    m_pLoginDlg->SetCurrentUserPassword(pDb->GetSysUserPassword(user.USER_ID));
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
