#pragma once

// A client database of its own for one test executable: a temporary application
// folder holding the schema script, the language file and a Config.ini that
// points at the test server, and a database name that no other test uses, so
// the database tests can run in parallel. An admin connection of the fixture
// sees the database the way the server does.

#include "CDataBase.h"
#include "IniConfigHelp.h"
#include "TempAppDir.h"
#include "TestDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <thread>

class DbTestFixture
{
public:
    // strName: a short name of the test; the database is orvo_t_<name>_<pid>.
    explicit DbTestFixture(const QString& strName)
        : m_strDbName(QString("orvo_t_%1_%2").arg(strName).arg(QCoreApplication::applicationPid())),
          m_strAdminConnection("fixture_admin_" + strName)
    {
        CopyFromApplicationDir("initDataBase.sql");
        CopyFromApplicationDir("Lang_1.xml");
        WriteConfig(m_strDbName);
    }

    // The database strDbName that another process of the test made and
    // drops: this one works in it as a second client.
    DbTestFixture(const QString& strName, const QString& strDbName)
        : m_strDbName(strDbName), m_strAdminConnection("fixture_admin_" + strName), m_bOwnsDatabase(false)
    {
        CopyFromApplicationDir("initDataBase.sql");
        CopyFromApplicationDir("Lang_1.xml");
        WriteConfig(m_strDbName);
    }

    ~DbTestFixture()
    {
        CDataBase::ReleaseInstance();
        if (server.available() && m_bOwnsDatabase) {
            DropDatabase(m_strDbName);
            for (const QString& strUser : m_createdUsers)
                AdminExec(QString("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(strUser));
        }
        QSqlDatabase::removeDatabase(m_strAdminConnection);
    }

    DbTestFixture(const DbTestFixture&) = delete;
    DbTestFixture& operator=(const DbTestFixture&) = delete;

    TestDbServer server;
    TempAppDir appDir;

    QString dbName() const { return m_strDbName; }

    // Config.ini as a fresh installation has it, pointing at the test server.
    void WriteConfig(const QString& strDbName, const QString& strUser = QString(),
                     const QString& strPwd = QString())
    {
        IniConfigHelp ini;
        ini.SetHostName(server.strHost);
        ini.SetPort(server.nPort);
        ini.SetUserName(strUser.isEmpty() ? server.strUser : strUser);
        ini.SetPwd(strUser.isEmpty() ? server.strPwd : strPwd);
        ini.SetDBName(strDbName);
    }

    void SetConfigValue(const QString& strFile, const QString& strKey, const QVariant& value)
    {
        QSettings settings(appDir.file(strFile), QSettings::IniFormat);
        settings.setValue(strKey, value);
    }
    QString ConfigValue(const QString& strFile, const QString& strKey)
    {
        QSettings settings(appDir.file(strFile), QSettings::IniFormat);
        return settings.value(strKey).toString();
    }

    // A new database object over the current Config.ini, as at a client start.
    CDataBase* Start()
    {
        CDataBase::ReleaseInstance();
        return CDataBase::GetInstance();
    }

    // A query on the fixture's own connection to the test server, with the test
    // database selected when it exists.
    QSqlQuery Admin()
    {
        QSqlDatabase db = TestServerConnection(server, m_strAdminConnection);
        QSqlQuery query(db);
        query.exec("USE `" + m_strDbName.toLower() + "`");
        return query;
    }

    // Runs a statement on the admin connection; returns its error text ("" = ok).
    QString AdminExec(const QString& strSql)
    {
        QSqlQuery query = Admin();
        return query.exec(strSql) ? QString() : query.lastError().text();
    }

    QString AdminValue(const QString& strSql)
    {
        QSqlQuery query = Admin();
        if (!query.exec(strSql) || !query.next())
            return QString();
        return query.value(0).toString();
    }

    QStringList AdminColumn(const QString& strSql)
    {
        QStringList values;
        QSqlQuery query = Admin();
        if (query.exec(strSql))
            while (query.next())
                values << query.value(0).toString();
        else
            qWarning("admin query failed: %s", qPrintable(query.lastError().text()));
        return values;
    }

    // Kills the server connection strConnectionId after nMsec, from a thread and
    // a connection of its own, while the test's statement is still running.
    // Join the thread before checking the outcome.
    std::thread KillConnectionLater(const QString& strConnectionId, int nMsec)
    {
        const TestDbServer target = server;
        const QString strName = "killer_" + m_strAdminConnection;
        return std::thread([target, strConnectionId, nMsec, strName]() {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", strName);
                db.setHostName(target.strHost);
                db.setPort(target.nPort);
                db.setUserName(target.strUser);
                db.setPassword(target.strPwd);
                if (db.open()) {
                    QThread::msleep(nMsec);
                    QSqlQuery(db).exec("KILL CONNECTION " + strConnectionId);
                }
            }
            QSqlDatabase::removeDatabase(strName);
        });
    }

    bool DatabaseExists(const QString& strName)
    {
        return AdminValue("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '"
                          + strName.toLower() + "'")
               == "1";
    }

    void DropDatabase(const QString& strName)
    {
        AdminExec("DROP DATABASE IF EXISTS `" + strName.toLower() + "`");
    }

    // A server account of this test with its own password; strPrivileges is
    // granted on the test database only. It is dropped with the fixture.
    QString CreateRestrictedUser(const QString& strUser, const QString& strPwd, const QString& strPrivileges)
    {
        AdminExec(QString("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(strUser));
        m_createdUsers << strUser;
        QString strError = AdminExec(QString("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'").arg(strUser, strPwd));
        if (strError.isEmpty())
            strError = AdminExec(QString("GRANT %1 ON `%2`.* TO '%3'@'127.0.0.1'")
                                     .arg(strPrivileges, m_strDbName.toLower(), strUser));
        // The client first connects to the database "mysql"; any privilege on a
        // table there lets it in. A harmless one.
        if (strError.isEmpty())
            strError = AdminExec(QString("GRANT SELECT ON `mysql`.`help_topic` TO '%1'@'127.0.0.1'").arg(strUser));
        return strError;
    }

    // (table, column, column type) of every column of the test database.
    QStringList SchemaColumns()
    {
        return AdminColumn("SELECT CONCAT(TABLE_NAME, '.', COLUMN_NAME, ' ', COLUMN_TYPE) FROM "
                           "information_schema.COLUMNS WHERE TABLE_SCHEMA = '"
                           + m_strDbName.toLower() + "' ORDER BY TABLE_NAME, COLUMN_NAME");
    }

private:
    void CopyFromApplicationDir(const QString& strName)
    {
        QFile::copy(QCoreApplication::applicationDirPath() + "/" + strName, appDir.file(strName));
    }

    QString m_strDbName;
    QString m_strAdminConnection;
    bool m_bOwnsDatabase = true;
    QStringList m_createdUsers;
};
