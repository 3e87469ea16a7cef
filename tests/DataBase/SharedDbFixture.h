#pragma once

// One client database for all test functions of an executable: started once in
// initTestCase, its tables emptied before each test function.

#include "DbTestFixture.h"

#include <initializer_list>
#include <memory>

class SharedDbFixture
{
public:
    // The database object over a fresh database, or null when no test server
    // runs (the test functions then skip).
    CDataBase* Start(const QString& strName)
    {
        m_fx = std::make_unique<DbTestFixture>(strName);
        return m_fx->server.available() ? m_fx->Start() : nullptr;
    }

    // Empties the tables; the first error text, "" when all went.
    QString Clear(std::initializer_list<const char*> tables)
    {
        for (const char* pTable : tables) {
            const QString strError = m_fx->AdminExec(QString("DELETE FROM `%1`").arg(QLatin1String(pTable)));
            if (!strError.isEmpty())
                return strError;
        }
        return QString();
    }

    void Release() { m_fx.reset(); }

    DbTestFixture* operator->() const { return m_fx.get(); }

private:
    std::unique_ptr<DbTestFixture> m_fx;
};
