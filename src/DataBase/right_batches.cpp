// Batch grants and revocations: the rights thousands of persons hold now, read
// in a few queries, and their change rows stored all together or not at all.
// Both run on the calling thread's own connection, so that a batch runs on a
// thread of its own while the windows stay live.

#include "CDataBase.h"
#include "SqlQuote.h"
#include "Transaction.h"

#include <QSqlQuery>

#include <algorithm>
#include <charconv>

namespace {

// Persons per IN list of a read, and per statement of the store: a statement
// stays well below the server's packet limit with four controllers a door
// each, and the operator sees progress often enough.
constexpr int kReadChunk = 1000;
constexpr int kStoreChunk = 200;

QString QuotedList(const QStringList& items, int nFrom, int nTo)
{
    QStringList quoted;
    for (int i = nFrom; i < nTo; ++i)
        quoted << SqlQuote::Text(items.at(i));
    return quoted.join(QLatin1Char(','));
}

// A number appended without a text of its own: a batch's statement has some
// ten thousand of them.
void AppendNumber(QString* pOut, qint64 nValue)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, nValue);
    pOut->append(QLatin1StringView(buffer, result.ptr - buffer));
}

// "(person,mask,controller,template,operation,record[,0])": the person comes
// quoted, once for all of the person's rows.
void AppendDeviceRow(QString* pOut, const QString& strQuotedPerson, const CDataBase::BatchRight& right,
                     bool bStamped)
{
    *pOut += QLatin1Char('(');
    *pOut += strQuotedPerson;
    *pOut += QLatin1Char(',');
    AppendNumber(pOut, right.DOOR_CODE);
    *pOut += QLatin1Char(',');
    AppendNumber(pOut, right.DEVICE_CODE);
    *pOut += QLatin1Char(',');
    SqlQuote::AppendText(pOut, right.TIME_TEMPLATE_ID);
    *pOut += QLatin1Char(',');
    AppendNumber(pOut, right.Oper_Type);
    *pOut += QLatin1Char(',');
    AppendNumber(pOut, right.RecNumber);
    *pOut += bStamped ? QLatin1StringView(")") : QLatin1StringView(",0)");
}

void AppendRoleRow(QString* pOut, const QString& strQuotedPerson, const CDataBase::BatchRight& right)
{
    *pOut += QLatin1Char('(');
    *pOut += strQuotedPerson;
    *pOut += QLatin1Char(',');
    AppendNumber(pOut, right.DEVICE_CODE);
    *pOut += QLatin1Char(',');
    SqlQuote::AppendText(pOut, right.OLD_ROLE_CODE.isEmpty() ? QStringLiteral("-1") : right.OLD_ROLE_CODE);
    *pOut += QLatin1Char(',');
    SqlQuote::AppendText(pOut, right.TIME_TEMPLATE_ID);
    *pOut += QLatin1Char(',');
    AppendNumber(pOut, right.Oper_Type);
    *pOut += QLatin1Char(',');
    AppendNumber(pOut, right.RecNumber);
    *pOut += QLatin1Char(')');
}

}  // namespace

bool CDataBase::ReadBatchRights(const QStringList& persons, const QList<int>& devices, int nRightType,
                                QHash<QString, BatchRight>* pRights, bool bLockPending)
{
    LastError().clear();
    const bool bRole = nRightType == 1;
    if (persons.isEmpty() || (!bRole && devices.isEmpty()))
        return true;
    QStringList deviceCodes;
    for (const int nDevice : devices)
        deviceCodes << QString::number(nDevice);

    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    // The committed right first; a pending change row of the person replaces it.
    for (const bool bPending : {false, true}) {
        // Locked, the pending rows are looked up by their key, one by one: a
        // scan would lock every row it passes, other persons' too, and wait for
        // whoever holds any of them.
        const bool bLock = bPending && bLockPending;
        const QString strTable = (bRole ? (bPending ? RoleChangeTable() : QStringLiteral("ACM_ACCESS_ROLE_RIGHT"))
                                        : (bPending ? DeviceChangeTable() : QStringLiteral("ACM_ACCESS_DEVICE_RIGHT")))
                                 + (bLock ? QStringLiteral(" FORCE INDEX (PRIMARY)") : QString());
        for (int nFrom = 0; nFrom < persons.size(); nFrom += kReadChunk) {
            const int nTo = std::min(int(persons.size()), nFrom + kReadChunk);
            const QString strSql =
                bRole ? QStringLiteral("SELECT OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber FROM %1 "
                                       "WHERE OWNER_CODE IN (%2)")
                            .arg(strTable, QuotedList(persons, nFrom, nTo))
                      : QStringLiteral("SELECT OWNER_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber, "
                                       "DOOR_CODE FROM %1 WHERE OWNER_CODE IN (%2) AND DEVICE_CODE IN (%3)")
                            .arg(strTable, QuotedList(persons, nFrom, nTo), deviceCodes.join(QLatin1Char(',')));
            if (!ExecThreadSql(query, bLock ? strSql + QStringLiteral(" FOR UPDATE") : strSql))
                return false;
            while (query.next()) {
                BatchRight right;
                const QString strOwner = query.value(0).toString();
                right.DEVICE_CODE = query.value(1).toInt();
                right.TIME_TEMPLATE_ID = query.value(2).toString();
                right.Oper_Type = static_cast<short>(query.value(3).toInt());
                right.RecNumber = query.value(4).toLongLong();
                right.DOOR_CODE = bRole ? 0 : query.value(5).toInt();
                right.RIGHT_SOURCE = bPending ? 1 : 2;
                pRights->insert(bRole ? strOwner : QStringLiteral("%1,%2").arg(strOwner).arg(right.DEVICE_CODE), right);
            }
        }
    }
    return true;
}

bool CDataBase::StoreBatchRows(const std::vector<BatchRows>& rows, size_t nFrom, size_t nTo, qint64 nStamp)
{
    const bool bStamped = nStamp >= 0;
    // A new row goes in; the person's pending row takes the new right and is
    // unsent again, whatever a download had confirmed of its earlier state,
    // and its base goes: a download under way that sent the earlier state
    // must not have its answer taken for this one. A new row's stamp is 0,
    // sent by no download (its missing base keeps it from going out before
    // a download stamps it): the stamp then takes the place the row has, as
    // a row that grows from no stamp to one is moved by the server, which
    // for a batch of thousands costs more than storing it.
    //
    // Stored for a download prepared in the same transaction, a row carries
    // at once what the preparation would write into it (a stamp no sending
    // has used, and the committed right and count of full downloads it goes
    // out against): written afterwards, each of the batch's rows would grow
    // and be moved once more.
    const QString strColumns = QStringLiteral("OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber");
    const QString strDeviceHead =
        "INSERT INTO " + DeviceChangeTable() + ' '
        + (bStamped ? QStringLiteral("(%1, SEND_STAMP, BASE_RIGHT, FULL_WRITES_BASE) WITH V (%1) AS (VALUES ").arg(strColumns)
                    : QStringLiteral("(%1, SEND_STAMP) VALUES ").arg(strColumns));
    const QString strDeviceTail =
        (bStamped ? QStringLiteral(") SELECT V.OWNER_CODE, V.DOOR_CODE, V.DEVICE_CODE, V.TIME_TEMPLATE_ID, V.Oper_Type, "
                                   "V.RecNumber, %1, %2, C.RIGHT_FULL_WRITES FROM V LEFT JOIN ACM_ACCESS_DEVICE_RIGHT A "
                                   "ON A.OWNER_CODE = V.OWNER_CODE AND A.DEVICE_CODE = V.DEVICE_CODE "
                                   "LEFT JOIN acm_dev_control C ON C.DEVICE_CODE = V.DEVICE_CODE")
                        .arg(QString::number(nStamp), CommittedDeviceRightText("A"))
                  : QString())
        + " ON DUPLICATE KEY UPDATE DOOR_CODE = VALUES(DOOR_CODE), TIME_TEMPLATE_ID = VALUES(TIME_TEMPLATE_ID), "
          "Oper_Type = VALUES(Oper_Type), RecNumber = VALUES(RecNumber), SyncOK = 0, BY_REVOKE = 0, "
        + (bStamped ? QStringLiteral("SEND_STAMP = VALUES(SEND_STAMP), BASE_RIGHT = VALUES(BASE_RIGHT), "
                                     "FULL_WRITES_BASE = VALUES(FULL_WRITES_BASE)")
                    : QStringLiteral("BASE_RIGHT = NULL"));
    const QString strRoleHead = "INSERT INTO " + RoleChangeTable()
                                + " (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
                                  "VALUES ";
    const QString strRoleTail = QStringLiteral(
        " ON DUPLICATE KEY UPDATE ROLE_CODE = VALUES(ROLE_CODE), OLD_ROLE_CODE = VALUES(OLD_ROLE_CODE), "
        "TIME_TEMPLATE_ID = VALUES(TIME_TEMPLATE_ID), Oper_Type = VALUES(Oper_Type), RecNumber = VALUES(RecNumber), "
        "SyncOK = 0, BASE_RIGHT = NULL, BY_REVOKE = 0");

    // Rights of a person another client deleted after the batch read its
    // persons would never be written and wait for whoever is given the code
    // next: the person is refused.
    QStringList persons;
    for (size_t i = nFrom; i < nTo; ++i)
        persons << rows[i].strPerson;
    if (!persons.isEmpty() && !RefuseMissingPersons(persons))
        return false;
    // So are rights on a controller another client deleted meanwhile: its
    // delete took its pending rows, a row stored after it would be dropped.
    QList<int> controllers;
    for (size_t i = nFrom; i < nTo; ++i) {
        for (const BatchRight& right : rows[i].deviceRows) {
            if (!controllers.contains(right.DEVICE_CODE))
                controllers << right.DEVICE_CODE;
        }
    }
    if (!controllers.isEmpty() && !RefuseMissingControllers(controllers))
        return false;

    // Each statement is made in one text, its rows written straight into it:
    // a part of a batch is some two hundred kilobytes of them.
    size_t nDeviceRows = 0;
    for (size_t i = nFrom; i < nTo; ++i)
        nDeviceRows += rows[i].deviceRows.size();
    constexpr qsizetype kRowText = 48;
    QString strDeviceSql = strDeviceHead;
    strDeviceSql.reserve(strDeviceHead.size() + qsizetype(nDeviceRows) * kRowText + strDeviceTail.size());
    QString strRoleSql = strRoleHead;
    bool bDeviceRows = false, bRoleRows = false;
    for (size_t i = nFrom; i < nTo; ++i) {
        const QString strPerson = SqlQuote::Text(rows[i].strPerson);
        for (const BatchRight& right : rows[i].deviceRows) {
            if (bDeviceRows)
                strDeviceSql += QLatin1Char(',');
            AppendDeviceRow(&strDeviceSql, strPerson, right, bStamped);
            bDeviceRows = true;
        }
        for (const BatchRight& right : rows[i].roleRows) {
            if (bRoleRows)
                strRoleSql += QLatin1Char(',');
            AppendRoleRow(&strRoleSql, strPerson, right);
            bRoleRows = true;
        }
    }
    strDeviceSql += strDeviceTail;
    strRoleSql += strRoleTail;
    QSqlQuery query(ThreadConnection());
    if (bDeviceRows && !ExecThreadSql(query, strDeviceSql))
        return false;
    if (bRoleRows && !ExecThreadSql(query, strRoleSql))
        return false;
    return true;
}

bool CDataBase::PartRevokesYield(const std::vector<BatchRows>& rows)
{
    // The removals a revoke left in other clients' tables for the rights
    // this part stored give way to them: each person's device rows, and the
    // role rows of those given one.
    QStringList devicePersons, rolePersons;
    for (const BatchRows& person : rows) {
        if (!person.deviceRows.empty())
            devicePersons << SqlQuote::Text(person.strPerson);
        if (!person.roleRows.empty())
            rolePersons << SqlQuote::Text(person.strPerson);
    }
    const auto where = [](const QStringList& persons) {
        return persons.isEmpty() ? QStringList() : QStringList{"O.OWNER_CODE IN (" + persons.join(',') + ")"};
    };
    return RevokesYieldTo(where(devicePersons), where(rolePersons));
}

CDataBase::BatchRight::BatchRight(const ACCESSRIGHT& right)
    : DEVICE_CODE(right.DEVICE_CODE), DOOR_CODE(right.DOOR_CODE), TIME_TEMPLATE_ID(right.TIME_TEMPLATE_ID),
      Oper_Type(right.Oper_Type), RecNumber(right.RecNumber), OLD_ROLE_CODE(right.OLD_ROLE_CODE),
      RIGHT_SOURCE(right.RIGHT_SOURCE)
{
}

CDataBase::BatchOutcome CDataBase::StoreRightBatch(const std::vector<BatchRows>& rows,
                                                   const std::function<bool(int nDone)>& progress,
                                                   QStringList* pRefused, bool bPrepareDownload)
{
    return StoreRightBatch(
        int(rows.size()),
        [&rows](int nFrom, int nTo, std::vector<BatchRows>* pRows) {
            pRows->assign(rows.begin() + nFrom, rows.begin() + nTo);
            return true;
        },
        progress, pRefused, bPrepareDownload);
}

CDataBase::BatchOutcome CDataBase::StoreRightBatch(int nPersons, const BatchRowMaker& make,
                                                   const std::function<bool(int nDone)>& progress,
                                                   QStringList* pRefused, bool bPrepareDownload)
{
    // The preparation locks what any download or commit of this client locks:
    // a deadlock's victim stored nothing and runs again whole, a few times at most.
    constexpr int kRuns = 3;
    for (int nRun = 1;; ++nRun) {
        bool bRunAgain = false;
        const BatchOutcome outcome =
            StoreRightBatchOnce(nPersons, make, progress, pRefused, bPrepareDownload, &bRunAgain);
        if (outcome != BatchOutcome::Failed || !bRunAgain || nRun == kRuns)
            return outcome;
        pRefused->clear();
    }
}

CDataBase::BatchOutcome CDataBase::StoreRightBatchOnce(int nPersons, const BatchRowMaker& make,
                                                       const std::function<bool(int nDone)>& progress,
                                                       QStringList* pRefused, bool bPrepareDownload, bool* pbRunAgain)
{
    LastError().clear();
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return BatchOutcome::Failed;
    }
    const auto failed = [&] {
        *pbRunAgain = tx.Outermost() && tx.RunAgain();
        return BatchOutcome::Failed;
    };
    const qint64 nStamp = bPrepareDownload ? NewSendStamp() : -1;
    QSqlQuery query(ThreadConnection());
    // A savepoint before each part: a part the server refuses is taken back
    // alone and tried person by person, so that every refused person is named.
    auto savepoint = [&](const char* pStep) {
        return ExecThreadSql(query, QString::fromLatin1(pStep), ErrorMode::Append);
    };
    std::vector<BatchRows> part;
    for (int nFrom = 0; nFrom < nPersons; nFrom += kStoreChunk) {
        const int nTo = std::min(nPersons, nFrom + kStoreChunk);
        if (!savepoint("SAVEPOINT batch_part"))
            return failed();
        part.clear();
        if (!make(nFrom, nTo, &part))
            return failed();
        if (!StoreBatchRows(part, 0, part.size(), nStamp)) {
            if (tx.Lost() || !savepoint("ROLLBACK TO SAVEPOINT batch_part"))
                return failed();
            for (size_t i = 0; i < part.size(); ++i) {
                if (!savepoint("SAVEPOINT batch_person"))
                    return failed();
                LastError().clear();
                if (StoreBatchRows(part, i, i + 1, nStamp))
                    continue;
                if (tx.Lost())
                    return failed();
                pRefused->append(part[i].strPerson + QLatin1Char('\t') + LastError());
                if (!savepoint("ROLLBACK TO SAVEPOINT batch_person"))
                    return failed();
            }
            LastError().clear();
        }
        if (!PartRevokesYield(part))
            return failed();
        if (progress && !progress(nTo)) {
            tx.Rollback();
            return BatchOutcome::Cancelled;
        }
    }
    if (!pRefused->isEmpty()) {
        tx.Rollback();
        return BatchOutcome::Refused;
    }
    if (bPrepareDownload && !PrepareChangedRights(nStamp))
        return failed();
    if (!tx.Commit()) {
        LastError() = tx.ErrorText();
        return failed();
    }
    return BatchOutcome::Stored;
}
