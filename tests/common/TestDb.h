#pragma once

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
