// CDataBase: the client's own MariaDB server. A new installation runs a private
// server on a data folder beside the executable, so that it works on a fresh
// machine with nothing set up; Config.ini DataBase/PrivateServer records that
// choice. The server listens on the loopback address and the configured port
// only, and on a socket in its folder; it outlives the client like a system
// service would, and a later start finds it running and leaves it alone.
//
// An installation that uses another server (PrivateServer 0) never gets a
// private one in its place: a system server that is merely stopped would
// otherwise be replaced on its port by an empty database, and the data would
// split in two. Its unreachable server is reported instead.

#include "CDataBase.h"

#include "AppPaths.h"
#include "BufferPool.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "SqlQuote.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocalSocket>
#include <QNetworkInterface>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {

const char* const kSetupConnection = "orvo_local_server_setup";
// How long a started server may take to accept connections.
const int kStartWaitMs = 30000;

QString ServerDir()
{
    return AppPaths::BesideExecutable("LocalDataBase");
}

QString SocketPath()
{
    return ServerDir() + "/mysqld.sock";
}

QString PidPath()
{
    return ServerDir() + "/mysqld.pid";
}

QString FindProgram(const QStringList& names)
{
    const QStringList dirs = {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"};
    for (const QString& strName : names) {
        QString strPath = QStandardPaths::findExecutable(strName);
        if (strPath.isEmpty())
            strPath = QStandardPaths::findExecutable(strName, dirs);
        if (!strPath.isEmpty())
            return strPath;
    }
    return QString();
}

// The system account that may log in to a fresh server through its socket
// without a password: the one that initialised the data folder.
QString OsUserName()
{
    const passwd* pw = getpwuid(geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString("root");
}

qint64 ReadPid()
{
    QFile file(PidPath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

bool ProcessAlive(qint64 nPid)
{
    return nPid > 0 && kill(static_cast<pid_t>(nPid), 0) == 0;
}

// Whether nothing listens on the loopback port: the private server can take it.
bool PortFree(int nPort)
{
    QTcpServer probe;
    return nPort > 0 && nPort < 65536 && probe.listen(QHostAddress::LocalHost, quint16(nPort));
}

int AnyFreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool SocketAccepts()
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    const bool bConnected = socket.waitForConnected(500);
    socket.abort();
    return bConnected;
}

}  // namespace

bool CDataBase::IsThisMachine(const QString& strHost)
{
    if (strHost.isEmpty() || strHost.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(strHost);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    return QNetworkInterface::allAddresses().contains(address);
}

bool CDataBase::LocalServerRunning() const
{
    return ProcessAlive(ReadPid()) && SocketAccepts();
}

void CDataBase::ApplyLocalServer(QSqlDatabase& db) const
{
    // The private server is reached through the socket in its own folder, the
    // one way that cannot end at another server of this machine: a host of
    // "localhost" makes the client library use a socket, any other host would
    // go by TCP to whatever holds the port.
    if (m_strLocalSocket.isEmpty() || !IsThisMachine(db.hostName()))
        return;
    db.setHostName("localhost");
    db.setConnectOptions("UNIX_SOCKET=" + m_strLocalSocket);
}

bool CDataBase::UsesPrivateServer(const QString& strHost)
{
    IniConfigHelp ini;
    if (ini.GetConnectType() == 3 || !IsThisMachine(strHost))
        return false;
    const int nSetting = ini.GetPrivateServer();
    if (nSetting >= 0)
        return nSetting == 1;
    if (QFileInfo(ServerDir() + "/data").isDir()) {
        ini.SetPrivateServer(true);
        return true;
    }
    // An empty host names no server: the client library would take the
    // system's standard socket, where a distribution's server may answer (and
    // as root let the client in). A new installation is not that server's. The
    // choice is written once its own server runs: should that fail, the
    // operator may still name a server of this machine in the settings.
    return strHost.trimmed().isEmpty() && ini.IsFirstRun();
}

bool CDataBase::PrivateServerChosen(bool bConfiguredServerAnswers)
{
    IniConfigHelp ini;
    const int nSetting = ini.GetPrivateServer();
    if (nSetting >= 0)
        return nSetting == 1;
    // Not decided yet (Config.ini of an older version, or a new installation).
    // A data folder of the private server means one is in use; else a server
    // that answers is the one this installation uses, and a first run that
    // finds none is a new installation. An older installation whose server does
    // not answer stays undecided: its server is reported, not replaced.
    bool bPrivate = false;
    if (QFileInfo(ServerDir() + "/data").isDir())
        bPrivate = true;
    else if (bConfiguredServerAnswers)
        bPrivate = false;
    else if (m_bFirstRun)
        bPrivate = true;
    else
        return false;
    ini.SetPrivateServer(bPrivate);
    return bPrivate;
}

bool CDataBase::UseRunningLocalServer(QSqlDatabase& db)
{
    // The client's own server, started by an earlier run, is used as it is: no
    // start and no wait, so the settings dialog (which never starts a server)
    // reaches it too.
    if (m_nConnectType == 3 || !IsThisMachine(db.hostName()) || !LocalServerRunning() || !PrivateServerChosen(false))
        return false;
    m_strLocalSocket = SocketPath();
    db.close();
    ApplyLocalServer(db);
    if (OpenConnection(db))
        return true;
    m_strLocalSocket.clear();
    db.setConnectOptions(QString());
    return false;
}

void CDataBase::StartMySqlService()
{
    if (LocalServerRunning()) {
        m_strLocalSocket = SocketPath();
        if (!CreateLocalServerAccount())
            qDebug() << "StartMySqlService: the account of Config.ini could not be set up";
        return;
    }

    const QString strServer = FindProgram({"mariadbd", "mysqld"});
    const QString strInstall = FindProgram({"mariadb-install-db", "mysql_install_db"});
    if (strServer.isEmpty() || strInstall.isEmpty()) {
        qDebug() << "StartMySqlService: no database server program";
        QThread::msleep(3000);
        return;
    }

    const QString strDir = ServerDir();
    const QString strData = strDir + "/data";
    if (!QDir().mkpath(strDir) || !QFile::setPermissions(strDir, QFile::ReadOwner | QFile::WriteOwner
                                                                      | QFile::ExeOwner)) {
        qDebug() << "StartMySqlService: cannot make" << strDir;
        QThread::msleep(3000);
        return;
    }

    // The port is chosen when the data folder is set up: the configured one
    // where it is free, else one that is, kept in Config.ini from then on. A
    // port taken later is said, never silently changed: other programs of the
    // site may reach the server there.
    const bool bNewFolder = !QFile::exists(strData + "/mysql");
    int nPort = m_nServerPort > 0 ? m_nServerPort : 3306;
    if (!PortFree(nPort)) {
        if (!bNewFolder) {
            LastError() = TranslateToQString("The port %1 of the client's own database server (Config.ini, "
                                             "DataBase/Port) is taken by another program; end that program or "
                                             "set a free port there.")
                              .arg(nPort);
            qDebug().noquote() << "StartMySqlService:" << LastError();
            return;
        }
        nPort = AnyFreePort();
    }

    const bool bRoot = geteuid() == 0;
    if (bNewFolder) {
        QStringList args = {"--no-defaults", "--datadir=" + strData, "--skip-test-db",
                            "--lower-case-table-names=1", "--auth-root-authentication-method=socket"};
        if (bRoot)
            args << "--user=root";
        else
            args << "--auth-root-socket-user=" + OsUserName();
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(strInstall, args);
        if (!install.waitForFinished(120000) || install.exitStatus() != QProcess::NormalExit
            || install.exitCode() != 0) {
            qDebug() << "StartMySqlService: initialising the data folder failed:"
                     << install.readAll().right(2000);
            install.kill();
            install.waitForFinished(3000);
            return;
        }
    }

    // Temporary tables in a folder of its own: their file names hold the server's
    // process id, which another server over the same /tmp may have as well.
    const QString strTmp = strDir + "/tmp";
    QDir().mkpath(strTmp);
    QStringList args = {"--no-defaults",
                        "--datadir=" + strData,
                        "--tmpdir=" + strTmp,
                        "--socket=" + SocketPath(),
                        "--port=" + QString::number(nPort),
                        "--bind-address=127.0.0.1",
                        "--lower-case-table-names=1",
                        "--pid-file=" + PidPath(),
                        "--log-error=" + strDir + "/error.log",
                        "--skip-name-resolve",
                        "--innodb-buffer-pool-size="
                            + QString::number(BufferPool::SizeMB(IniConfigHelp().GetBufferPoolMB(),
                                                                 BufferPool::PhysicalMB()))
                            + "M"};
    if (bRoot)
        args << "--user=root";
    qint64 nPid = 0;
    if (!QProcess::startDetached(strServer, args, strDir, &nPid)) {
        qDebug() << "StartMySqlService: the server did not start";
        return;
    }

    for (int nWaited = 0; nWaited < kStartWaitMs; nWaited += 200) {
        if (!ProcessAlive(nPid)) {
            qDebug() << "StartMySqlService: the server stopped; see" << strDir + "/error.log";
            return;
        }
        if (SocketAccepts())
            break;
        QThread::msleep(200);
    }
    if (!SocketAccepts()) {
        qDebug() << "StartMySqlService: the server did not come up in time";
        kill(static_cast<pid_t>(nPid), SIGTERM);
        return;
    }

    m_strLocalSocket = SocketPath();
    {
        IniConfigHelp ini;
        if (ini.GetPrivateServer() < 0)
            ini.SetPrivateServer(true);
    }
    if (nPort != m_nServerPort || bNewFolder) {
        m_nServerPort = nPort;
        IniConfigHelp().SetPort(nPort);
    }
    if (!CreateLocalServerAccount())
        qDebug() << "StartMySqlService: the account of Config.ini could not be set up";
}

bool CDataBase::CreateLocalServerAccount()
{
    // The system account that initialised the folder logs in through the socket
    // and gives the account of Config.ini its password and every privilege, for
    // the socket ("localhost") and for the loopback address.
    bool bOk = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", kSetupConnection);
        db.setHostName("localhost");
        db.setUserName(OsUserName());
        db.setConnectOptions("UNIX_SOCKET=" + SocketPath());
        if (db.open()) {
            const QString strUser = SqlQuote::Text(m_strServerUser);
            const QString strPwd = SqlQuote::Text(m_strServerPwd);
            QStringList statements;
            statements << "CREATE USER IF NOT EXISTS " + strUser + "@'127.0.0.1'"
                       << "ALTER USER " + strUser + "@'127.0.0.1' IDENTIFIED BY " + strPwd
                       << "GRANT ALL PRIVILEGES ON *.* TO " + strUser + "@'127.0.0.1' WITH GRANT OPTION"
                       << "CREATE USER IF NOT EXISTS " + strUser + "@'localhost'";
            if (m_strServerUser == OsUserName())
                statements << "ALTER USER " + strUser
                                  + "@'localhost' IDENTIFIED VIA unix_socket OR mysql_native_password USING PASSWORD("
                                  + strPwd + ")";
            else
                statements << "ALTER USER " + strUser + "@'localhost' IDENTIFIED BY " + strPwd;
            statements << "GRANT ALL PRIVILEGES ON *.* TO " + strUser + "@'localhost' WITH GRANT OPTION"
                       << "FLUSH PRIVILEGES";
            QSqlQuery query(db);
            bOk = true;
            for (const QString& strSql : statements) {
                if (!query.exec(strSql)) {
                    // The error text may quote the statement, which holds the password.
                    qDebug() << "local server account: error" << query.lastError().nativeErrorCode();
                    bOk = false;
                    break;
                }
            }
            db.close();
        } else {
            qDebug() << "local server account: cannot log in:" << db.lastError().nativeErrorCode();
        }
    }
    QSqlDatabase::removeDatabase(kSetupConnection);
    return bOk;
}
