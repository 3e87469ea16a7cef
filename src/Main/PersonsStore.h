#pragma once

#include "CDataBase.h"

#include <QSet>
#include <QStringList>

#include <functional>

// A store of many persons (their deletes, the marks of their rights), run on
// the thread of an operation's step (OperationChain::Operation::RunOnThread)
// with that thread's own connection: all of them in one transaction, or, once
// the database refused the whole, each alone, so that only the persons it
// refuses stay as they were. Returns the ids refused; their errors are
// appended to *pErrors, one line each.
inline QSet<QString> StorePersons(const QStringList& ids,
                                  const std::function<bool(CDataBase*, const QStringList&)>& storeAll,
                                  const std::function<bool(CDataBase*, const QString&)>& storeOne, QString* pErrors)
{
    QSet<QString> refused;
    CDataBase* pDb = CDataBase::GetInstance();
    if (storeAll(pDb, ids))
        return refused;
    for (const QString& strId : ids) {
        if (!storeOne(pDb, strId)) {
            refused.insert(strId);
            *pErrors += pDb->GetLastError() + QStringLiteral("\r\n");
        }
    }
    return refused;
}
