// Locks of the server that tell this client's running work from that of a
// client that is gone: the schedule uploads (schedule_uploads.cpp) and the
// right downloads (right_downloads.cpp) note the name of a lock their client
// holds, and another client takes the work of a free lock for ended.
//
// A lock of the server goes with the connection that took it: a connection
// killed by the server, lost in an outage or closed after an idle time-out
// drops it, whatever the client still runs. So the name never holds the
// server's connection id: it is made of this client's name (and, where each
// thread's connection needs a lock of its own, that connection's number
// here), and the connection, when it is made again, takes the lock again
// before anything else runs on it. Named by the connection id, the client's
// running work would stay ownerless after a reconnect, and another client
// would end it while it still writes to the controllers.

#include "CDataBase.h"
#include "SqlQuote.h"

#include <QSqlQuery>
#include <QVariant>

QString CDataBase::ClientLockName(const QString& strKind, bool bPerConnection)
{
    QString strName = QStringLiteral("orvo-") + strKind + QLatin1Char('-') + m_strScheduleClient;
    if (!bPerConnection)
        return strName;
    // A number in place of the connection's name keeps the name within the
    // server's 64 characters.
    const QString strConnection = ThreadConnection().connectionName();
    QMutexLocker lock(&m_clientLockMutex);
    auto it = m_connectionNumbers.find(strConnection);
    if (it == m_connectionNumbers.end())
        it = m_connectionNumbers.emplace(strConnection, int(m_connectionNumbers.size()) + 1).first;
    return strName + QLatin1Char('-') + QString::number(it->second);
}

bool CDataBase::HoldClientLock(const QString& strName, std::function<QString()> afterRetake)
{
    QSqlDatabase db = ThreadConnection();
    QSqlQuery query(db);
    const QString strLock = SqlQuote::Text(strName);
    if (!ExecThreadSql(query,
                       QString("SELECT IF(IS_USED_LOCK(%1) <=> CONNECTION_ID(), 1, GET_LOCK(%1, 0))").arg(strLock)))
        return false;
    if (!query.next() || query.value(0).toInt() != 1) {
        LastError() = QStringLiteral("The lock %1 of this client is held by another connection.").arg(strName);
        return false;
    }
    QMutexLocker lock(&m_clientLockMutex);
    ClientLock& held = m_clientLocks[strName];
    held.strConnection = db.connectionName();
    if (afterRetake)
        held.afterRetake = std::move(afterRetake);
    return true;
}

void CDataBase::RetakeClientLocks(QSqlDatabase& db)
{
    std::vector<std::pair<QString, std::function<QString()>>> held;
    {
        QMutexLocker lock(&m_clientLockMutex);
        for (const auto& [strName, holder] : m_clientLocks) {
            if (holder.strConnection == db.connectionName())
                held.emplace_back(strName, holder.afterRetake);
        }
    }
    for (const auto& [strName, afterRetake] : held) {
        // Statements of their own, on the new connection alone: this runs
        // inside ExecSql's reopen. A connection the server is still ending
        // may hold the lock for a moment.
        QSqlQuery query(db);
        if (!query.exec(QString("SELECT GET_LOCK(%1, 2)").arg(SqlQuote::Text(strName))) || !query.next()
            || query.value(0).toInt() != 1) {
            qWarning("A lock of this client was not taken again after a reconnect: %s", qPrintable(strName));
            continue;
        }
        const QString strSql = afterRetake ? afterRetake() : QString();
        if (!strSql.isEmpty() && !query.exec(strSql))
            qWarning("The work under a lock of this client was not taken up again after a reconnect: %s",
                     qPrintable(strName));
    }
}
