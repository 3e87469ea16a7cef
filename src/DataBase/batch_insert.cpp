// CDataBase: inserting many rows of the event and attendance tables.
//
// A controller hands over its stored records by the thousand, and a month of
// attendance is tens of thousands of person-days. One INSERT per row costs a
// round trip and a commit each; one multi-row INSERT per thousand rows costs
// one. A multi-row INSERT is all or nothing, though, and a row must not take its
// neighbours down with it: when the whole statement is refused, its rows are
// inserted again one by one, and only the rows that fail on their own are lost.

#include "CDataBase.h"

#include "Language.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Rows per statement: about 0.5 MB of text for door records, far below the
// server's packet limit.
constexpr int kRowsPerStatement = 1000;

// The same row stored before. MariaDB names it by number; the text is that of
// the server's message language, which need not be English.
bool IsDuplicateEntry(const QSqlError& error)
{
    return error.nativeErrorCode() == QLatin1String("1062") || error.text().contains("Duplicate entry");
}

// The statement of rows [nFirst, nEnd) made in one piece: a list of the rows
// joined and then put between head and tail copied the half megabyte twice.
QString MultiRowStatement(const QString& strHead, const QStringList& lstValues, int nFirst, int nEnd,
                          const QString& strTail)
{
    qsizetype nSize = strHead.size() + strTail.size() + (nEnd - nFirst);
    for (int i = nFirst; i < nEnd; ++i)
        nSize += lstValues[i].size();
    QString strSql;
    strSql.reserve(nSize);
    strSql += strHead;
    for (int i = nFirst; i < nEnd; ++i) {
        if (i > nFirst)
            strSql += QLatin1Char(',');
        strSql += lstValues[i];
    }
    strSql += strTail;
    return strSql;
}

}  // namespace

std::vector<bool> CDataBase::InsertRows(QSqlQuery& query, const QString& strInto, const QStringList& lstValues,
                                        bool bDuplicateIsStored, std::vector<bool>* pNew)
{
    std::vector<bool> vecStored(lstValues.size(), false);
    if (pNew)
        pNew->assign(lstValues.size(), false);
    const QString strHead = "INSERT INTO " + strInto + " VALUES ";
    // A row stored before stays as it is and counts as no row changed (the
    // connection does not ask for found rows): the statement does not fail on
    // it, so a transaction around it does not fail either. Every other failure
    // still refuses the whole statement.
    const QString strKeepStored = bDuplicateIsStored ? QStringLiteral(" ON DUPLICATE KEY UPDATE ID = ID") : QString();

    auto insertOne = [&](int i) {
        if (ExecSql(&query, strHead + lstValues[i] + strKeepStored, true)) {
            vecStored[i] = true;
            if (pNew)
                (*pNew)[i] = !bDuplicateIsStored || query.numRowsAffected() == 1;
            return;
        }
        if (bDuplicateIsStored && IsDuplicateEntry(query.lastError())) {
            vecStored[i] = true;
            return;
        }
        LastError() += StatementFailure(query);
    };

    for (int nFirst = 0; nFirst < lstValues.size(); nFirst += kRowsPerStatement) {
        const int nEnd = std::min<int>(nFirst + kRowsPerStatement, lstValues.size());
        if (nEnd - nFirst > 1) {
            const QString strSql = MultiRowStatement(strHead, lstValues, nFirst, nEnd, strKeepStored);
            // Which rows are new shows only in the count: where some rows were
            // there before, the statement is undone and the rows go one by one.
            const bool bCounted = pNew && bDuplicateIsStored;
            if (bCounted && !ExecSql(&query, QStringLiteral("SAVEPOINT orvo_rows"), true)) {
                LastError() += StatementFailure(query);
                break;
            }
            if (ExecSql(&query, strSql, true)) {
                const int nAffected = query.numRowsAffected();
                if (!bCounted || nAffected == nEnd - nFirst || nAffected == 0) {
                    std::fill(vecStored.begin() + nFirst, vecStored.begin() + nEnd, true);
                    if (pNew)
                        std::fill(pNew->begin() + nFirst, pNew->begin() + nEnd, !bCounted || nAffected != 0);
                    continue;
                }
                if (!ExecSql(&query, QStringLiteral("ROLLBACK TO SAVEPOINT orvo_rows"), true)) {
                    LastError() += StatementFailure(query);
                    break;
                }
            } else if (!ThreadConnection().isOpen() || IsLostConnection(query.lastError())) {
                // Without a connection every single row would fail (and be
                // reported) the same way: the rest of the rows stay unstored,
                // reported once.
                LastError() += StatementFailure(query);
                break;
            }
        }
        for (int i = nFirst; i < nEnd; ++i)
            insertOne(i);
    }
    return vecStored;
}
