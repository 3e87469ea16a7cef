#pragma once

// The client database of a benchmark on the private server bench/run.sh
// starts (ORVO_TEST_DB_* in the environment).

#include "DbTestFixture.h"

#include <cstdio>

// Null when there is no server or the database did not open; the reason is
// printed. szRunArgument: what bench/run.sh takes to run the benchmark.
inline CDataBase* StartBenchDatabase(DbTestFixture& fx, const char* szRunArgument)
{
    if (!fx.server.available()) {
        std::fprintf(stderr, "no database server: run bench/run.sh %s (ORVO_TEST_DB_* unset)\n", szRunArgument);
        return nullptr;
    }
    CDataBase* pDb = fx.Start();
    if (!pDb->GetLastError().isEmpty()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(pDb->GetLastError()));
        return nullptr;
    }
    return pDb;
}
