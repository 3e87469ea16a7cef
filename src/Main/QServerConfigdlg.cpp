#include "QServerConfigdlg.h"

#include "CDataBase.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "PageBridge.h"
#include "Prompts.h"

#include <QKeyEvent>
#include <QPointer>

namespace {

QServerConfigdlg* g_pServerConfigDlg = nullptr;

PageDialog::Frame ServerFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("ServerConfigdlg.html");
    // Taller than the form alone: the reason the database could not be opened
    // takes up to four lines above it.
    frame.dialogSize = QSize(362, 450);
    frame.viewSize = QSize(360, 450);
    frame.strObjectName = QStringLiteral("QtLockDlgObject");
    frame.flags = Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint
                  | Qt::WindowCloseButtonHint;
    return frame;
}

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

// The connection settings of Config.ini (group DataBase).
struct StoredConnection
{
    QString strHost;
    QString strDbName;
    QString strUser;
    QString strPwd;
    int nPort = 0;
};

StoredConnection ReadStoredConnection()
{
    IniConfigHelp ini;
    return {ini.GetHostName(), ini.GetDBName(), ini.GetUserName(), ini.GetPwd(), ini.GetPort()};
}

class ServerConfigBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit ServerConfigBridge(QServerConfigdlg* pDialog) : PageBridge(pDialog), m_pServer(pDialog) {}

public slots:
    void GetServerIP(QString strip)
    {
        DeferPageCall(this, [this, strip] {
            if (m_pServer)
                m_pServer->GetServerIP(strip);
        });
    }
    void SetServerInfo(QString strip, QString strUser, QString strPWD, QString strDBName, QString strPort)
    {
        DeferPageCall(this, [this, strip, strUser, strPWD, strDBName, strPort] {
            if (m_pServer)
                m_pServer->SetServerInfo(strip, strUser, strPWD, strDBName, strPort);
        });
    }

private:
    QPointer<QServerConfigdlg> m_pServer;
};

}  // namespace

QServerConfigdlg* QServerConfigdlg::GetInstance()
{
    if (!g_pServerConfigDlg)
        g_pServerConfigDlg = new QServerConfigdlg;
    return g_pServerConfigDlg;
}

void QServerConfigdlg::DestroyInstance()
{
    delete g_pServerConfigDlg;
    g_pServerConfigDlg = nullptr;
}

QServerConfigdlg::QServerConfigdlg(QWidget* pParent, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, ServerFrame(), pHost), m_pPrompts(pPrompts ? pPrompts : Prompts::Standard())
{
    setBridge(new ServerConfigBridge(this));
}

bool QServerConfigdlg::ExecConfig(const QString& strReason)
{
    m_bAccepted = false;
    const StoredConnection stored = ReadStoredConnection();
    // The page shows the password only in a password field.
    ExcuteScript(QStringLiteral("OnSetIP"),
                 {stored.strHost, stored.strUser, stored.strPwd, stored.strDbName, stored.nPort});
    ExcuteScript(QStringLiteral("OnSetReason"), {strReason});
    return m_pPrompts->ExecDialog(this) == QDialog::Accepted;
}

void QServerConfigdlg::ShowError(const QString& strText)
{
    m_pPrompts->ShowMessage(this, Tr("error"), strText, 0);
}

bool QServerConfigdlg::TryConnection(const QString& strHost, const QString& strDbName, const QString& strUser,
                                     const QString& strPwd, int nPort)
{
    CDataBase* pDb = CDataBase::GetInstance();
    // The installation's own server (an empty host, or any host of this
    // machine once it is chosen) is set up or started when it is not running:
    // it is the one server this dialog may start, and nothing else would.
    const bool bOk = pDb->InitDB(strHost, strDbName, strUser, strPwd, nPort, pDb->UsesPrivateServer(strHost));
    const QString strError = pDb->GetLastError();
    if (bOk && strError.isEmpty())
        return true;
    ExcuteScript(QStringLiteral("OnSetReason"), {strError});
    ShowError(Tr("db connect error!") + strError);
    return false;
}

// An empty host is no missing value: it names the installation's own server
// (Config.ini's HostName is empty for it), which Connect then sets up or starts.

bool QServerConfigdlg::BeginConnect()
{
    if (m_bConnecting || m_bAccepted)
        return false;
    m_bConnecting = true;
    ExcuteScript(QStringLiteral("OnSetBusy"), {true});
    return true;
}

void QServerConfigdlg::EndConnect(bool bConnected)
{
    m_bConnecting = false;
    if (bConnected) {
        m_bAccepted = true;
        accept();
        return;
    }
    ExcuteScript(QStringLiteral("OnSetBusy"), {false});
}

void QServerConfigdlg::GetServerIP(QString strip)
{
    if (!BeginConnect())
        return;
    strip = strip.trimmed();
    const StoredConnection stored = ReadStoredConnection();
    if (!TryConnection(strip, stored.strDbName, stored.strUser, stored.strPwd, stored.nPort)) {
        EndConnect(false);
        return;
    }
    IniConfigHelp ini;
    ini.SetHostName(strip);
    // The private server may listen on another port than the one asked for
    // (set up on a free one, that one being held by another program).
    if (CDataBase::GetInstance()->ServerPort() != stored.nPort)
        ini.SetPort(CDataBase::GetInstance()->ServerPort());
    EndConnect(true);
}

void QServerConfigdlg::SetServerInfo(QString strip, QString strUser, QString strPWD, QString strDBName,
                                     QString strPort)
{
    if (!BeginConnect())
        return;
    strip = strip.trimmed();
    const int nPort = strPort.toInt();
    QString strComplaints;
    if (strUser.isEmpty())
        strComplaints += Tr("Login user can not be null") + ";";
    if (strDBName.isEmpty())
        strComplaints += Tr("DataBase name can not be null") + ";";
    if (strPort.isEmpty() || nPort < 1)
        strComplaints += Tr("Port is not null") + ";";
    if (!strComplaints.isEmpty()) {
        ShowError(strComplaints);
        EndConnect(false);
        return;
    }
    if (!TryConnection(strip, strDBName, strUser, strPWD, nPort)) {
        EndConnect(false);
        return;
    }
    IniConfigHelp ini;
    ini.SetHostName(strip);
    ini.SetUserName(strUser);
    ini.SetPwd(strPWD);
    ini.SetDBName(strDBName);
    // The port the server listens on, which for the private server may not
    // be the one typed.
    ini.SetPort(CDataBase::GetInstance()->ServerPort());
    EndConnect(true);
}

void QServerConfigdlg::OnBtnClickClose()
{
    // A Connect that runs ends by itself: the dialog closes or comes back.
    if (m_bConnecting)
        return;
    reject();
}

void QServerConfigdlg::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Escape) {
        OnBtnClickClose();
        return;
    }
    PageDialog::keyPressEvent(pEvent);
}

#include "QServerConfigdlg.moc"
