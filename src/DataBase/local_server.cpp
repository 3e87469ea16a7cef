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
#include "LocalServerPrograms.h"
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
#include <QTcpServer>
#include <QThread>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {

const char* const kSetupConnection = "orvo_local_server_setup";
// How long setting up a new data folder may take.
constexpr int kInstallWaitMs = 120000;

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

// The last nLines lines of a program's output, on one line.
QString LastLines(const QByteArray& output, int nLines)
{
    QStringList lines;
    for (const QByteArray& line : output.split('\n')) {
        const QString strLine = QString::fromLocal8Bit(line).trimmed();
        if (!strLine.isEmpty())
            lines << strLine;
    }
    return lines.mid(qMax(0, int(lines.size()) - nLines)).join(' ').right(600);
}

// The first line among a server's or its set-up program's words that says it
// is an error: the cause (the last one only says "Aborting", and the set-up
// program ends with advice and addresses); "" when none does.
QString FirstError(const QList<QByteArray>& lines)
{
    QString strAborting;
    for (const QByteArray& rawLine : lines) {
        const QByteArray line = rawLine.trimmed();
        if (!line.contains("[ERROR]") && !line.startsWith("ERROR") && !line.startsWith("Fatal error"))
            continue;
        const QString strLine = QString::fromLocal8Bit(line).right(600);
        if (!line.endsWith("Aborting"))
            return strLine;
        if (strAborting.isEmpty())
            strAborting = strLine;
    }
    return strAborting;
}

// What the server's last start wrote into its log as its first error, ""
// when there is none.
QString LastLogError(const QString& strLog)
{
    QFile file(strLog);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Only the end: a log grows over the server's life.
    file.seek(qMax<qint64>(0, file.size() - 65536));
    QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].contains("] Starting MariaDB") || lines[i].contains(" starting as process ")) {
            lines = lines.mid(i + 1);
            break;
        }
    }
    return FirstError(lines);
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

int CDataBase::RecordedPrivateServer()
{
    return m_nServerChoice >= 0 ? m_nServerChoice : IniConfigHelp().GetPrivateServer();
}

bool CDataBase::UsesPrivateServer(const QString& strHost)
{
    if (IniConfigHelp().GetConnectType() == 3 || !IsThisMachine(strHost))
        return false;
    const int nSetting = RecordedPrivateServer();
    if (nSetting >= 0)
        return nSetting == 1;
    if (QFileInfo(ServerDir() + "/data").isDir()) {
        m_nServerChoice = 1;
        return true;
    }
    // An empty host names no server: the client library would take the
    // system's standard socket, where a distribution's server may answer (and
    // as root let the client in). A new installation is not that server's. The
    // choice is kept once its own server runs and its database is there:
    // should that fail, the operator may still name a server of this machine
    // in the settings.
    return strHost.trimmed().isEmpty() && IniConfigHelp().IsFirstRun();
}

bool CDataBase::PrivateServerChosen(bool bConfiguredServerAnswers)
{
    const int nSetting = RecordedPrivateServer();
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
    m_nServerChoice = bPrivate ? 1 : 0;
    return bPrivate;
}

void CDataBase::RecordServerChoice()
{
    IniConfigHelp ini;
    if (m_nServerChoice >= 0 && ini.GetPrivateServer() != m_nServerChoice)
        ini.SetPrivateServer(m_nServerChoice == 1);
    if (m_nPortToRecord > 0 && ini.GetPort() != m_nPortToRecord)
        ini.SetPort(m_nPortToRecord);
    m_nServerChoice = -1;
    m_nPortToRecord = 0;
}

int CDataBase::ServerPort() const
{
    return m_nServerPort;
}

bool CDataBase::UseRunningLocalServer(QSqlDatabase& db)
{
    // The client's own server, started by an earlier run, is used as it is: no
    // start and no wait, also for a call that starts no server.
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

void CDataBase::TakeLocalServerPort(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec("SELECT @@port") || !query.next())
        return;
    const int nListening = query.value(0).toInt();
    if (nListening <= 0 || nListening == m_nServerPort)
        return;
    m_nServerPort = nListening;
    m_nPortToRecord = nListening;
}

// Each way the start can fail leaves its cause in the last error, for the
// server settings to show: the operator has no other place to read it.
void CDataBase::StartMySqlService()
{
    if (LocalServerRunning()) {
        m_strLocalSocket = SocketPath();
        if (!CreateLocalServerAccount())
            qDebug() << "StartMySqlService: the account of Config.ini could not be set up";
        return;
    }

    const auto fail = [this](const QString& strCause) {
        LastError() = strCause;
        qDebug().noquote() << "StartMySqlService:" << strCause;
    };
    const QString strServer = LocalServerPrograms::Find({"mariadbd", "mysqld"});
    if (strServer.isEmpty()) {
        fail(TranslateToQString("The client's own database server cannot start: its program (mariadbd) is not "
                                "on this machine. Install the package mariadb-server."));
        QThread::msleep(3000);
        return;
    }

    const QString strDir = ServerDir();
    const QString strData = strDir + "/data";
    if (!QDir().mkpath(strDir) || !QFile::setPermissions(strDir, QFile::ReadOwner | QFile::WriteOwner
                                                                      | QFile::ExeOwner)) {
        const QFileInfo dir(strDir);
        fail((dir.exists() && !dir.isDir()
                  ? TranslateToQString("The folder of the client's own database server cannot be made: %1 is a "
                                       "file.")
                  : TranslateToQString("The folder of the client's own database server, %1, cannot be made or "
                                       "written by this user."))
                 .arg(QDir::toNativeSeparators(strDir)));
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
            fail(TranslateToQString("The port %1 of the client's own database server (Config.ini, "
                                    "DataBase/Port) is taken by another program; end that program or "
                                    "set a free port there.")
                     .arg(nPort));
            return;
        }
        nPort = AnyFreePort();
    }

    const bool bRoot = geteuid() == 0;
    if (bNewFolder) {
        const QString strInstall = LocalServerPrograms::Find({"mariadb-install-db", "mysql_install_db"});
        if (strInstall.isEmpty()) {
            fail(TranslateToQString("The client's own database server cannot be set up: its set-up program "
                                    "(mariadb-install-db) is not on this machine. Install the package "
                                    "mariadb-server."));
            QThread::msleep(3000);
            return;
        }
        const bool bHadData = QFileInfo::exists(strData);
        QStringList args = {"--no-defaults", "--datadir=" + strData, "--skip-test-db",
                            "--lower-case-table-names=1", "--auth-root-authentication-method=socket"};
        if (bRoot)
            args << "--user=root";
        else
            args << "--auth-root-socket-user=" + OsUserName();
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(strInstall, args);
        const bool bEnded = install.waitForFinished(kInstallWaitMs);
        if (!bEnded || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) {
            QString strHow;
            if (install.error() == QProcess::FailedToStart)
                strHow = TranslateToQString("could not be run: %1").arg(install.errorString());
            else if (!bEnded)
                strHow = TranslateToQString("did not end within %1 s").arg(kInstallWaitMs / 1000);
            else if (install.exitStatus() != QProcess::NormalExit)
                strHow = TranslateToQString("ended abnormally");
            else
                strHow = TranslateToQString("ended with code %1").arg(install.exitCode());
            const QByteArray output = install.readAll();
            QString strSaid = FirstError(output.split('\n'));
            if (strSaid.isEmpty())
                strSaid = LastLines(output, 3);
            install.kill();
            install.waitForFinished(3000);
            // A data folder it made and left half done would count as the
            // private server's at the next start: it goes, so that the next
            // start begins again from nothing.
            if (!bHadData)
                QDir(strData).removeRecursively();
            fail(TranslateToQString("Setting up the client's own database server failed: %1 %2.")
                     .arg(strInstall, strHow)
                 + (strSaid.isEmpty() ? QString() : " " + strSaid));
            return;
        }
    }

    // Temporary tables in a folder of its own: their file names hold the server's
    // process id, which another server over the same /tmp may have as well.
    const QString strTmp = strDir + "/tmp";
    QDir().mkpath(strTmp);
    const QString strLog = strDir + "/error.log";
    QStringList args = {"--no-defaults",
                        "--datadir=" + strData,
                        "--tmpdir=" + strTmp,
                        "--socket=" + SocketPath(),
                        "--port=" + QString::number(nPort),
                        "--bind-address=127.0.0.1",
                        "--lower-case-table-names=1",
                        "--pid-file=" + PidPath(),
                        "--log-error=" + strLog,
                        "--skip-name-resolve",
                        "--innodb-buffer-pool-size="
                            + QString::number(BufferPool::SizeMB(IniConfigHelp().GetBufferPoolMB(),
                                                                 BufferPool::PhysicalMB()))
                            + "M"};
    if (bRoot)
        args << "--user=root";
    qint64 nPid = 0;
    if (!QProcess::startDetached(strServer, args, strDir, &nPid)) {
        fail(TranslateToQString("The client's own database server (%1) could not be run.").arg(strServer));
        return;
    }

    // The server's own words, where it wrote any: the log is named only when
    // it is there to be read.
    const auto logSays = [&strLog]() {
        if (!QFile::exists(strLog))
            return QString();
        const QString strError = LastLogError(strLog);
        return strError.isEmpty()
                   ? TranslateToQString("Its log is %1.").arg(QDir::toNativeSeparators(strLog))
                   : TranslateToQString("Its log (%1) says: %2").arg(QDir::toNativeSeparators(strLog), strError);
    };
    const int nWaitMs = LocalServerPrograms::StartWaitMs();
    bool bAccepts = false;
    for (int nWaited = 0; !bAccepts && nWaited < nWaitMs; nWaited += 200) {
        if (!ProcessAlive(nPid)) {
            fail((TranslateToQString("The client's own database server stopped right after its start.") + " "
                  + logSays())
                     .trimmed());
            return;
        }
        bAccepts = SocketAccepts();
        if (!bAccepts)
            QThread::msleep(200);
    }
    if (!bAccepts && !SocketAccepts()) {
        kill(static_cast<pid_t>(nPid), SIGTERM);
        fail((TranslateToQString("The client's own database server did not accept connections within %1 s and "
                                 "was stopped.")
                  .arg((nWaitMs + 999) / 1000)
              + " " + logSays())
                 .trimmed());
        return;
    }

    m_strLocalSocket = SocketPath();
    if (RecordedPrivateServer() < 0)
        m_nServerChoice = 1;
    if (nPort != m_nServerPort || bNewFolder) {
        m_nServerPort = nPort;
        m_nPortToRecord = nPort;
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
