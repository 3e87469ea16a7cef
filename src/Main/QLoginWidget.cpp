#include "QLoginWidget.h"

#include "CDataBase.h"
#include "Language.h"
#include "PageBridge.h"
#include "Prompts.h"

#include <QPointer>

#include <vector>

namespace {

const char* const kTimeFormat = "yyyy-MM-dd hh:mm:ss";

PageDialog::Frame LoginFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("Index_login.html");
    frame.dialogSize = QSize(710, 442);
    frame.viewSize = QSize(710, 442);
    frame.strObjectName = QStringLiteral("QtLoginDlgObject");
    frame.flags = Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint
                  | Qt::WindowCloseButtonHint;
    return frame;
}

class LoginBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit LoginBridge(QLoginWidget* pDialog) : PageBridge(pDialog), m_pLogin(pDialog) {}

public slots:
    void OnBtnLogin(QString strUser, QString strPsw)
    {
        DeferPageCall(this, [this, strUser, strPsw] {
            if (m_pLogin)
                m_pLogin->OnBtnLogin(strUser, strPsw);
        });
    }
    void Close()
    {
        DeferPageCall(this, [this] {
            if (m_pLogin)
                m_pLogin->Close();
        });
    }

private:
    QPointer<QLoginWidget> m_pLogin;
};

std::vector<SYS_USER_INFO> AllOperators()
{
    std::vector<SYS_USER_INFO> users;
    if (CDataBase* pDb = CDataBase::GetInstance())
        pDb->GetAllSysUser(&users);
    return users;
}

}  // namespace

QLoginWidget::QLoginWidget(QWidget* pParent, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, LoginFrame(), pHost), m_pPrompts(pPrompts ? pPrompts : Prompts::Standard())
{
    setBridge(new LoginBridge(this));
}

bool QLoginWidget::CheckUser(QString strUser, QString strPassword)
{
    // A failed read finds nobody: the login is refused like a wrong password.
    for (const SYS_USER_INFO& user : AllOperators()) {
        if (user.USER_ID == strUser && CDataBase::VerifySysUserPassword(user.USER_PWD, strPassword)) {
            TakeOperator(user);
            return true;
        }
    }
    return false;
}

bool QLoginWidget::LoginWithoutPassword(const QString& strUser)
{
    for (const SYS_USER_INFO& user : AllOperators()) {
        if (user.USER_ID == strUser) {
            TakeOperator(user);
            return true;
        }
    }
    return false;
}

void QLoginWidget::TakeOperator(const SYS_USER_INFO& user)
{
    m_currentUser = user;
    m_currentUser.USER_LOGINTIME = QDateTime::currentDateTime();
    // Only the login time is stored, on the account as it is stored now; a
    // failed write does not stop the login.
    if (CDataBase* pDb = CDataBase::GetInstance())
        pDb->StoreSysUserLoginTime(m_currentUser.USER_ID, m_currentUser.USER_LOGINTIME);
}

SYS_USER_INFO QLoginWidget::GetCurrentUser()
{
    if (m_currentUser.USER_LOGINTIME.toString(kTimeFormat).isEmpty())
        m_currentUser.USER_LOGINTIME = QDateTime::currentDateTime();
    return m_currentUser;
}

QLoginWidget::PasswordChange QLoginWidget::ChangePassword(const QString& strOldPwd, const QString& strNewPwd,
                                                          QString* pWhy)
{
    pWhy->clear();
    CDataBase* pDb = CDataBase::GetInstance();
    if (!CDataBase::VerifySysUserPassword(m_currentUser.USER_PWD, strOldPwd))
        return PasswordChange::OldPasswordWrong;
    bool bOvertaken = false;
    QString strStored;
    if (!pDb->ChangeSysUserPassword(m_currentUser.USER_ID, m_currentUser.USER_PWD, strNewPwd, &strStored,
                                    &bOvertaken)) {
        *pWhy = pDb->GetLastError();
        if (!bOvertaken)
            return PasswordChange::Failed;
        // The account as another operator left it (a reset password, another
        // type) is this operator's from now on: the lock asks for the
        // password stored now.
        ReloadCurrentUser();
        return PasswordChange::ChangedElsewhere;
    }
    // The database stores the new password as a hash, which the operator
    // takes, so the lock asks for the new password; and the account as
    // stored, when it can be read.
    m_currentUser.USER_PWD = strStored;
    ReloadCurrentUser();
    return PasswordChange::Changed;
}

void QLoginWidget::ReloadCurrentUser()
{
    SYS_USER_INFO stored;
    if (CDataBase::GetInstance()->ReadSysUser(m_currentUser.USER_ID, &stored) != CDataBase::RowRead::Read)
        return;
    // The login time is this run's.
    stored.USER_LOGINTIME = m_currentUser.USER_LOGINTIME;
    m_currentUser = stored;
}

void QLoginWidget::OnBtnLogin(QString strUser, QString strPsw)
{
    if (CheckUser(strUser, strPsw)) {
        accept();
        return;
    }
    hide();
    m_pPrompts->ShowMessage(this, QString::fromUtf8(TranslateText("error")),
                            QString::fromUtf8(TranslateText("Username or password is error.")), 0);
    done(LoginRefused);
}

void QLoginWidget::Close()
{
    reject();
}

#include "QLoginWidget.moc"
