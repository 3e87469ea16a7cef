#pragma once

// Two clients of one database in one process, as two operators' PCs would be:
// "A" stands for this process's own address, "B" for another. Each names its
// own change tables, and the database object switches between them
// (UseChangeTablesOf), so a test plays both clients against one site.

#include "RightsFixture.h"

#include <QHostAddress>
#include <QMap>

#include <memory>

namespace TwoClients {

// The right, role, controller and person tables the two-client tests build
// their site in.
inline const char* const kSiteTables[] = {"ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT", "ACM_ACCESS_ROLE",
                                          "ACM_ACCESS_ROLE_DOOR",    "ACM_ACCESS_RIGHT_REWRITE", "ACM_DEV_CONTROL",
                                          "ACM_DEV_DOOR",            "ACM_owner",                "ACM_OWNER_EXIT"};

// The fixture named strName on a fresh database with both clients' change
// tables made ("B" first, then "A", which is left in use); *pClients maps each
// client to its address. Null when there is no test server (the caller's
// REQUIRE_TEST_DB skips) or the client did not start cleanly (strError says why).
inline CDataBase* Start(const QString& strName, std::unique_ptr<RightsFixture>* pFx, QMap<QString, QString>* pClients,
                        QString& strError)
{
    *pFx = std::make_unique<RightsFixture>(strName);
    if (!(*pFx)->server.available())
        return nullptr;
    CDataBase* pDb = (*pFx)->StartClean(strError);
    if (!pDb)
        return nullptr;
    *pClients = {{"A", QHostAddress(pDb->GetChangeClient().toUInt()).toString()}, {"B", "10.0.0.2"}};
    for (const QString& strClient : {QString("B"), QString("A")}) {
        if (!pDb->UseChangeTablesOf(pClients->value(strClient))) {
            strError = "no change tables for client " + strClient + ": " + pDb->GetLastError();
            return nullptr;
        }
    }
    return pDb;
}

// Empties the site's tables and both clients' change tables; "" or what
// failed. The change tables of the last client in the map stay in use: the
// caller switches back to the client it wants.
inline QString ClearSite(RightsFixture& fx, CDataBase* pDb, const QMap<QString, QString>& clients)
{
    for (const char* pTable : kSiteTables) {
        const QString strError = fx.AdminExec(QString("DELETE FROM %1").arg(pTable));
        if (!strError.isEmpty())
            return strError;
    }
    for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
        if (!pDb->UseChangeTablesOf(it.value()))
            return "change tables of " + it.key();
        for (const QString& strTable : {pDb->GetDeviceRightChangeTable(), pDb->GetRoleRightChangeTable()}) {
            const QString strError = fx.AdminExec("DELETE FROM `" + strTable + "`");
            if (!strError.isEmpty())
                return strError;
        }
    }
    return QString();
}

}  // namespace TwoClients
