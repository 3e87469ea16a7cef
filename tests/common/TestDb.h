#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// How the tests reach the private MariaDB that scripts/test.sh starts.
struct TestDbServer
{
    QString strHost = qEnvironmentVariable("ORVO_TEST_DB_HOST");
    int nPort = qEnvironmentVariableIntValue("ORVO_TEST_DB_PORT");
    QString strUser = qEnvironmentVariable("ORVO_TEST_DB_USER");
    QString strPwd = qEnvironmentVariable("ORVO_TEST_DB_PWD");

    bool available() const { return !strHost.isEmpty() && nPort > 0; }
};

// Skips the calling test function when no server was started for the run.
#define REQUIRE_TEST_DB(server)                                                              \
    do {                                                                                     \
        if (!(server).available())                                                           \
            QSKIP("no test database: run through scripts/test.sh (ORVO_TEST_DB_* unset)");   \
    } while (0)

// The tests' own named connection to a server (host, port, user, password:
// the test server or the customer-database server), made on first use and
// opened again when it is closed. Whether it is open is for the caller to see.
template <class Server>
QSqlDatabase TestServerConnection(const Server& server, const QString& strName)
{
    QSqlDatabase db = QSqlDatabase::contains(strName) ? QSqlDatabase::database(strName)
                                                      : QSqlDatabase::addDatabase("QMYSQL", strName);
    if (!db.isOpen()) {
        db.setHostName(server.strHost);
        db.setPort(server.nPort);
        db.setUserName(server.strUser);
        db.setPassword(server.strPwd);
        db.open();
    }
    return db;
}
