// Reads that feed the controller writers and the right editors, the deletion
// marks of a person, and the marks a controller's answer leaves on a change row.

#include "CDataBase.h"
#include "Language.h"
#include "RightEncoding.h"
#include "RightRows.h"
#include "SqlQuote.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <map>

using namespace RightRows;

namespace {
const char* const kDeviceRights = "ACM_ACCESS_DEVICE_RIGHT";
const char* const kRoleRights = "ACM_ACCESS_ROLE_RIGHT";

// The person's card data travels with every right row, so a download needs one
// query per task.
const char* const kPersonColumns =
    "acm_owner.OWNER_Name, acm_owner.CARD_NUMBER, acm_owner.CARD_TYPE, acm_owner.USE_NUMBER, acm_owner.START_DATE, "
    "acm_owner.END_DATE, acm_owner.PASSWORD, acm_owner.FingerPrint1Data, acm_owner.FingerPrint2Data, "
    "acm_owner.FingerPrint1Property, acm_owner.FingerPrint2Property, acm_owner.FingerPrint3Data, "
    "acm_owner.FingerPrint3Property, acm_owner.FirstEnter, acm_owner.ORVOSTATUS, acm_owner.SUPERPASSWORD, "
    "acm_owner.OLD_CARD_NUMBER";
} // namespace

QString CDataBase::CheckedNumberList(const QString& strList, bool& bOk)
{
    QList<qint64> numbers;
    bOk = RightEncoding::ParseNumberList(strList, numbers);
    if (!bOk) {
        LastError() = TranslateToQString("Not a list of numbers:") + strList;
        return QString();
    }
    QStringList items;
    for (qint64 n : numbers)
        items.append(QString::number(n));
    return items.join(',');
}

QString CDataBase::CheckedTextList(const QString& strList, bool& bOk)
{
    QStringList texts;
    bOk = RightEncoding::ParseTextList(strList, texts);
    if (!bOk) {
        LastError() = TranslateToQString("Not a list of codes:") + strList;
        return QString();
    }
    return SqlQuote::TextList(texts);
}

bool CDataBase::GetRightBySql(std::vector<ACCESSRIGHT>* pList, QString strSql, QString strOrder,
                              const QHash<QString, ACCESSRIGHT>* pPersons)
{
    LastError().clear();
    if (strOrder.isEmpty())
        strOrder = " order by ACM_ACCESS_DEVICE_RIGHT.DEVICE_CODE,ACM_ACCESS_DEVICE_RIGHT.OWNER_CODE,"
                   "ACM_ACCESS_DEVICE_RIGHT.Oper_Type  ";
    // On the calling thread's connection: a batch reads its download list on
    // a thread of its own.
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecThreadSql(query, strSql + strOrder))
        return false;
    const RightColumns col(query.record());
    if (query.size() > 0)
        pList->reserve(pList->size() + size_t(query.size()));
    // Every row starts from one blank right: a right made anew reads the
    // clock and the time zone, which costs more than the rest of a row.
    const ACCESSRIGHT blank;
    while (query.next()) {
        const ACCESSRIGHT* pFrom = &blank;
        if (pPersons) {
            // The person is read once for all the rows of the person; a
            // person who is not there has no card to write.
            const auto person = pPersons->constFind(At(query, col.OWNER_CODE).toString());
            if (person == pPersons->cend())
                continue;
            pFrom = &person.value();
        }
        // Made where it stays: a list of a site's rows is too large for each
        // row to be made once more on its way in.
        pList->push_back(*pFrom);
        ACCESSRIGHT& right = pList->back();
        if (!pPersons)
            ReadPersonFields(right, query, col);
        right.DOOR_CODE = At(query, col.DOOR_CODE).toInt();
        right.DEVICE_CODE = At(query, col.DEVICE_CODE).toInt();
        right.TIME_TEMPLATE_ID = At(query, col.TIME_TEMPLATE_ID).toString();
        right.Oper_Type = static_cast<short>(At(query, col.Oper_Type).toInt());
        right.RecNumber = At(query, col.RecNumber).toLongLong();
        const QVariant stamp = At(query, col.SEND_STAMP);
        right.SEND_STAMP = stamp.isNull() ? -1 : stamp.toLongLong();
        if (col.ROLE_CODE >= 0) {
            ReadRoleFields(right, query, col);
        } else if (!pPersons) {
            right.ROLE_TIME_TEMPLATE_ID = -1;
            right.ROLE_Oper_Type = 3;
            right.ROLE_RecNumber = -1;
        }
    }
    return LastError().isEmpty();
}

bool CDataBase::ReadRightPersons(const QString& strOwnerSelect, const QString& strRoleTable,
                                 QHash<QString, ACCESSRIGHT>* pPersons)
{
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecThreadSql(query, QString("SELECT acm_owner.OWNER_CODE, %1, ROLE_ROW.ROLE_CODE, ROLE_ROW.OLD_ROLE_CODE, "
                                      "ROLE_ROW.TIME_TEMPLATE_ID AS ROLE_TIME_TEMPLATE_ID, ROLE_ROW.Oper_Type AS "
                                      "ROLE_Oper_Type, ROLE_ROW.RecNumber AS ROLE_RecNumber FROM acm_owner "
                                      "LEFT JOIN %3 ROLE_ROW ON ROLE_ROW.OWNER_CODE = acm_owner.OWNER_CODE "
                                      "WHERE acm_owner.OWNER_CODE IN (%2)")
                                  .arg(kPersonColumns, strOwnerSelect, strRoleTable)))
        return false;
    const RightColumns col(query.record());
    const ACCESSRIGHT blank;
    if (query.size() > 0)
        pPersons->reserve(query.size());
    while (query.next()) {
        ACCESSRIGHT person = blank;
        ReadPersonFields(person, query, col);
        ReadRoleFields(person, query, col);
        pPersons->insert(person.OWNER_CODE, person);
    }
    return true;
}

bool CDataBase::ReadDeviceRights(std::vector<ACCESSRIGHT>* pList, const QString& strDeviceTable,
                                 const QString& strRoleTable, const QStringList& conditions, const QString& strOrder)
{
    // A person's card data and role row travel with each of the person's
    // rows, but are read once a person: ten thousand persons on thirteen
    // controllers are ten thousand persons read, not 130,000. Both reads see
    // one snapshot of the database, as the one query before them did.
    const QString strWhere = conditions.isEmpty() ? QString() : " WHERE " + conditions.join(" AND ");
    const size_t nHad = pList->size();
    return RunInTransaction([&] {
        pList->erase(pList->begin() + std::ptrdiff_t(nHad), pList->end());
        QHash<QString, ACCESSRIGHT> persons;
        return ReadRightPersons(QString("SELECT %1.OWNER_CODE FROM %1%2").arg(strDeviceTable, strWhere),
                                strRoleTable, &persons)
               && GetRightBySql(pList, DeviceRightSelect(strDeviceTable) + strWhere, strOrder, &persons);
    });
}

QString CDataBase::DeviceRightSelect(const QString& strDeviceTable) const
{
    // Rows of a change table carry the stamp of their sending.
    const QString strStamp = strDeviceTable == DeviceChangeTable() ? ", " + strDeviceTable + ".SEND_STAMP" : QString();
    // The persons' card data and role rows are read apart, once a person
    // (ReadDeviceRights).
    return QString("SELECT %1.OWNER_CODE, %1.DOOR_CODE, %1.DEVICE_CODE, %1.TIME_TEMPLATE_ID, %1.Oper_Type, %1.RecNumber"
                   "%2 FROM %1 ")
        .arg(strDeviceTable, strStamp);
}

QString CDataBase::ConcernedControllers(const QString& strRoleRowCondition, bool bOutOfServiceToo) const
{
    // The controllers whose card record of a person a pending role row
    // changes (RoleRowConcerns), for the rows the condition picks.
    return QString("SELECT Q.OWNER_CODE, C.DEVICE_CODE FROM %1 Q "
                   "LEFT JOIN ACM_ACCESS_ROLE_RIGHT G ON G.OWNER_CODE = Q.OWNER_CODE "
                   "JOIN acm_dev_control C ON %4 "
                   "WHERE Q.Oper_Type <> 4 AND (%2) AND EXISTS (SELECT 1 FROM ACM_ACCESS_ROLE_DOOR T "
                   "WHERE T.DEVICE_CODE = C.DEVICE_CODE AND %3)")
        .arg(RoleChangeTable(), strRoleRowCondition, RoleRowConcerns(),
             bOutOfServiceToo ? QStringLiteral("1 = 1") : QStringLiteral("C.ENABLE = 1"));
}

qint64 CDataBase::NewSendStamp()
{
    return qint64(QRandomGenerator::system()->generate64() >> 1);
}

bool CDataBase::PrepareChangedRights(qint64 nStoredStamp)
{
    // A controller keeps one card record per person, holding the doors of the
    // direct right and of the role together. Before a download of changes every
    // (person, controller) whose record is to be written gets a device row, so
    // that the controller's answer marks exactly that pair: the pairs another
    // commit left for rewriting, and the controllers a pending role change
    // concerns. Such a row (Oper_Type 4) carries the committed direct right, or
    // none, and the commit drops it; the unchanged role rides along the same
    // way. Then every row not yet written records the committed right it is
    // sent against, which the commit compares with the committed right of its
    // time.
    const QString D = DeviceChangeTable();
    const QString R = RoleChangeTable();
    const QString strDeviceRow =
        QString("INSERT INTO %1 (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
                "SELECT K.OWNER_CODE, COALESCE(A.DOOR_CODE, 0), K.DEVICE_CODE, COALESCE(A.TIME_TEMPLATE_ID, "
                "'FFFFFFFF'), 4, COALESCE(A.RecNumber, -1) FROM (%2) K LEFT JOIN ACM_ACCESS_DEVICE_RIGHT A "
                "ON A.OWNER_CODE = K.OWNER_CODE AND A.DEVICE_CODE = K.DEVICE_CODE "
                "WHERE NOT EXISTS (SELECT 1 FROM %1 E WHERE E.OWNER_CODE = K.OWNER_CODE AND E.DEVICE_CODE = "
                "K.DEVICE_CODE)")
            .arg(D);
    const QString strStamp = QString::number(NewSendStamp());
    // The rows a batch stored in this transaction with their base made as
    // below: rewriting them would only move every one of them again.
    const QString strNotStored =
        nStoredStamp < 0 ? QString() : QString(" AND NOT (X.SEND_STAMP <=> %1)").arg(nStoredStamp);
    const QStringList statements = {
        // Companions left from an earlier download that no controller
        // answered carry the committed rights of that time, and would go out
        // again under a base made now: they are made anew below. Only those
        // of controllers in service are: a mark of a controller out of
        // service makes no companion until it is back, and its old companion
        // may have been written with its answer still on its way. It stays,
        // so that another client's commit of the pair sees that this
        // client's download may have gone over its row, and keeps the mark.
        QString("DELETE X FROM %1 X JOIN acm_dev_control C ON C.DEVICE_CODE = X.DEVICE_CODE AND C.ENABLE = 1 "
                "WHERE X.Oper_Type = 4 AND X.SyncOK = 0")
            .arg(D),
        QString("DELETE X FROM %2 X WHERE X.Oper_Type = 4 AND NOT EXISTS (SELECT 1 FROM %1 E "
                "WHERE E.OWNER_CODE = X.OWNER_CODE AND E.SyncOK = 1)")
            .arg(D, R),
        strDeviceRow.arg("SELECT W.OWNER_CODE, W.DEVICE_CODE FROM ACM_ACCESS_RIGHT_REWRITE W "
                         "JOIN acm_owner O ON O.OWNER_CODE = W.OWNER_CODE "
                         "JOIN acm_dev_control C ON C.DEVICE_CODE = W.DEVICE_CODE AND C.ENABLE = 1"),
        strDeviceRow.arg(ConcernedControllers("1 = 1")),
        // A row of one controller carries the person's role to every other
        // controller where the role has a door, which writes the role alone
        // there: where the person also holds a direct right, that right must
        // ride along, or the card record loses its doors.
        QString("INSERT INTO %1 (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
                "SELECT A.OWNER_CODE, A.DOOR_CODE, A.DEVICE_CODE, A.TIME_TEMPLATE_ID, 4, A.RecNumber "
                "FROM ACM_ACCESS_DEVICE_RIGHT A WHERE EXISTS (SELECT 1 FROM %1 E WHERE E.OWNER_CODE = A.OWNER_CODE) "
                "AND NOT EXISTS (SELECT 1 FROM %1 E WHERE E.OWNER_CODE = A.OWNER_CODE AND E.DEVICE_CODE = "
                "A.DEVICE_CODE) AND EXISTS (SELECT 1 FROM ACM_ACCESS_ROLE_DOOR T LEFT JOIN ACM_ACCESS_ROLE_RIGHT G "
                "ON G.OWNER_CODE = A.OWNER_CODE LEFT JOIN %2 Q ON Q.OWNER_CODE = A.OWNER_CODE "
                "WHERE T.DEVICE_CODE = A.DEVICE_CODE AND (T.ROLE_CODE = G.ROLE_CODE OR T.ROLE_CODE = Q.ROLE_CODE "
                "OR T.ROLE_CODE = Q.OLD_ROLE_CODE))")
            .arg(D, R),
        QString("INSERT INTO %2 (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
                "SELECT G.OWNER_CODE, G.ROLE_CODE, G.TIME_TEMPLATE_ID, 4, G.RecNumber FROM ACM_ACCESS_ROLE_RIGHT G "
                "WHERE EXISTS (SELECT 1 FROM %1 D WHERE D.OWNER_CODE = G.OWNER_CODE) "
                "AND NOT EXISTS (SELECT 1 FROM %2 R WHERE R.OWNER_CODE = G.OWNER_CODE)")
            .arg(D, R),
        // The unchanged role is written to every controller where it has a
        // door: each of those gets a row too, so that its answer is marked and
        // weighed at the commit like any other (the role may be another
        // client's old one by then).
        strDeviceRow.arg(QString("SELECT Q.OWNER_CODE, C.DEVICE_CODE FROM %1 Q JOIN acm_dev_control C ON C.ENABLE = 1 "
                                 "WHERE Q.Oper_Type = 4 AND EXISTS (SELECT 1 FROM ACM_ACCESS_ROLE_DOOR T "
                                 "WHERE T.DEVICE_CODE = C.DEVICE_CODE AND T.ROLE_CODE = Q.ROLE_CODE)")
                             .arg(R)),
        // A row edited since it was last sent (an edit clears its base) or
        // never sent gets this download's stamp: an answer to an earlier
        // sending of it, still on its way to the right writer, may carry the
        // person or the right as they were then, and marks nothing. So does a
        // row whose controller a full download (of any client) has written
        // since it was sent: that download wrote the committed right over it,
        // and the answer to the sending before it, weighed against the base
        // made below, would be taken as written. A row sent before and
        // unchanged since keeps its stamp, so the answer to that sending
        // still marks it when a later download for other persons comes first.
        QString("UPDATE %1 X SET X.SEND_STAMP = %2 WHERE X.SyncOK = 0 AND (X.BASE_RIGHT IS NULL OR X.SEND_STAMP IS "
                "NULL OR NOT (X.FULL_WRITES_BASE <=> %3))%4")
            .arg(D, strStamp, FullWritesText("X"), strNotStored),
        QString("UPDATE %1 X LEFT JOIN ACM_ACCESS_DEVICE_RIGHT A ON A.OWNER_CODE = X.OWNER_CODE "
                "AND A.DEVICE_CODE = X.DEVICE_CODE SET X.BASE_RIGHT = %2, X.FULL_WRITES_BASE = %3 "
                "WHERE X.SyncOK = 0%4")
            .arg(D, CommittedDeviceRightText("A"), FullWritesText("X"), strNotStored),
        // A role row edited since the person's last confirmations (no base)
        // goes out now: those confirmations carried the role before the edit,
        // so they are taken back and this download confirms the person anew
        // under its stamp. Each keeps the base it was sent with, so a right
        // another client committed meanwhile is still seen at the commit.
        QString("UPDATE %1 E JOIN %2 X ON X.OWNER_CODE = E.OWNER_CODE SET E.SyncOK = 0, E.SEND_STAMP = %3 "
                "WHERE E.SyncOK = 1 AND X.BASE_RIGHT IS NULL AND X.Oper_Type <> 4")
            .arg(D, R, strStamp),
        // A person some controller has confirmed already keeps the base the
        // role row was sent with.
        // The role's doors as they are now go with it: the controllers get
        // the role with these doors.
        QString("UPDATE %2 X LEFT JOIN ACM_ACCESS_ROLE_RIGHT G ON G.OWNER_CODE = X.OWNER_CODE "
                "SET X.BASE_RIGHT = %3, X.ROLE_DOORS_BASE = %4 WHERE NOT EXISTS (SELECT 1 FROM %1 E "
                "WHERE E.OWNER_CODE = X.OWNER_CODE AND E.SyncOK = 1)")
            .arg(D, R, CommittedRoleRightText("G"), RoleDoorsText("X")),
    };
    // On the calling thread's connection: a batch reads its download list on
    // a thread of its own.
    return RunInTransaction([&] {
        QSqlQuery query(ThreadConnection());
        for (const QString& strSql : statements) {
            if (!ExecThreadSql(query, strSql, ErrorMode::Append))
                return false;
        }
        return true;
    });
}

QString CDataBase::CommittedDeviceRightText(const QString& strAlias)
{
    // "mask:template" of a committed device right (a LEFT JOIN alias), "" for none.
    return QString("COALESCE(CONCAT(%1.DOOR_CODE, ':', COALESCE(%1.TIME_TEMPLATE_ID, '')), '')").arg(strAlias);
}

QString CDataBase::CommittedRoleRightText(const QString& strAlias)
{
    // "role:time group" of a committed role right (a LEFT JOIN alias), "" for none.
    return QString("COALESCE(CONCAT(%1.ROLE_CODE, ':', COALESCE(%1.TIME_TEMPLATE_ID, '')), '')").arg(strAlias);
}

QString CDataBase::FullWritesText(const QString& strAlias)
{
    // The count of full downloads of a change row's controller (an alias).
    return QString("(SELECT C.RIGHT_FULL_WRITES FROM acm_dev_control C WHERE C.DEVICE_CODE = %1.DEVICE_CODE)")
        .arg(strAlias);
}

bool CDataBase::ReadRightCommits(QHash<int, qint64>* pCommits)
{
    LastError().clear();
    pCommits->clear();
    QSqlQuery query(ThreadConnection());
    if (!ExecThreadSql(query, "SELECT DEVICE_CODE, RIGHT_COMMITS FROM acm_dev_control"))
        return false;
    while (query.next())
        pCommits->insert(query.value(0).toInt(), query.value(1).toLongLong());
    return true;
}

bool CDataBase::ReadControllersInService(QSet<int>* pCodes)
{
    LastError().clear();
    pCodes->clear();
    QSqlQuery query(ThreadConnection());
    if (!ExecThreadSql(query, "SELECT DEVICE_CODE FROM acm_dev_control WHERE ENABLE = 1"))
        return false;
    while (query.next())
        pCodes->insert(query.value(0).toInt());
    return true;
}

QString CDataBase::RoleDoorsText(const QString& strAlias)
{
    // The doors a download writes for a role: every door of it but those being
    // withdrawn (Oper_Type 3). A role that is gone has none.
    return QString("IF(%1.Oper_Type = 3, '', MD5(COALESCE((SELECT GROUP_CONCAT(T.DEVICE_CODE, '/', T.DOOR_CODE "
                   "ORDER BY T.DEVICE_CODE, T.DOOR_CODE) FROM ACM_ACCESS_ROLE_DOOR T WHERE T.ROLE_CODE = %1.ROLE_CODE "
                   "AND T.Oper_Type <> 3), '')))")
        .arg(strAlias);
}

bool CDataBase::GetDeviceRightList(std::vector<ACCESSRIGHT>* pList, QString strOwnerCode, int nDoorMask,
                                   int nDeviceCode, bool bFromChangeTables, QString strDeviceList,
                                   QString strOwnerList, bool bPrepare)
{
    // The lists come from the controller manager as SQL value lists; they are
    // read item by item and rebuilt, so nothing in them reaches the statement
    // as SQL.
    bool bOk = true;
    const QString strDevices = strDeviceList.trimmed().isEmpty() ? QString() : CheckedNumberList(strDeviceList, bOk);
    if (!bOk)
        return false;
    const QString strOwners = strOwnerList.trimmed().isEmpty() ? QString() : CheckedTextList(strOwnerList, bOk);
    if (!bOk)
        return false;

    const QString strDeviceTable = bFromChangeTables ? DeviceChangeTable() : QString(kDeviceRights);
    const QString strRoleTable = bFromChangeTables ? RoleChangeTable() : QString(kRoleRights);

    QStringList conditions;
    if (!strOwnerCode.isEmpty())
        conditions << QString("%1.OWNER_CODE = %2").arg(strDeviceTable, SqlQuote::Text(strOwnerCode));
    if (nDoorMask > 0)
        conditions << QString("%1.DOOR_CODE = %2").arg(strDeviceTable, QString::number(nDoorMask));
    if (nDeviceCode > 0)
        conditions << QString("%1.DEVICE_CODE = %2").arg(strDeviceTable, QString::number(nDeviceCode));
    if (!strDevices.isEmpty())
        conditions << QString("%1.DEVICE_CODE IN (%2)").arg(strDeviceTable, strDevices);
    if (!strOwners.isEmpty())
        conditions << QString("%1.OWNER_CODE IN (%2)").arg(strDeviceTable, strOwners);
    // A row saved or edited after this download's preparation has no base
    // yet (and no stamp when new): the controller's answer to it could not be
    // told from the answer to a later sending, so it waits for the next
    // download. A preparation gives every person with a row and a role a
    // role row; a commit of this client after the preparation (a batch's
    // rows are prepared with their store) drops the role companions and
    // leaves the device companions without their stamps: such rows wait for
    // the next preparation, which makes them anew. Sent now they would carry
    // no role, and an answer without a stamp would mark them.
    if (bFromChangeTables)
        conditions << QString("%1.BASE_RIGHT IS NOT NULL").arg(strDeviceTable)
                   << QString("NOT (%1.Oper_Type = 4 AND %1.SEND_STAMP IS NULL)").arg(strDeviceTable)
                   << QString("(EXISTS (SELECT 1 FROM %2 Q WHERE Q.OWNER_CODE = %1.OWNER_CODE) OR NOT EXISTS "
                              "(SELECT 1 FROM ACM_ACCESS_ROLE_RIGHT G WHERE G.OWNER_CODE = %1.OWNER_CODE))")
                          .arg(strDeviceTable, strRoleTable);

    const QString strOrder = QString(" order by %1.DEVICE_CODE,%1.OWNER_CODE,%1.Oper_Type  ").arg(strDeviceTable);
    if (!bFromChangeTables)
        return ReadDeviceRights(pList, strDeviceTable, strRoleTable, conditions, strOrder);
    // A row read here goes out again, and this sending may reach the
    // controller after a commit took the row on an earlier answer and after
    // another client's revoke or delete of the person: the row keeps no
    // confirmation while a sending of it is on its way, and every row read
    // goes out under a stamp of this sending, so only the answer to it marks.
    // A download of changes takes the confirmations back before its
    // preparation, which makes companions anew with the committed rights of
    // now and re-bases the rest. A confirmed companion wrote the committed
    // rights of its time, which may be gone since (another client's commit):
    // its pair is marked for rewriting first, so that the preparation makes
    // it anew and the mark stays until a commit takes an answer for the pair.
    // A batch's rows were prepared with their store, and a read of them makes
    // no companion: its confirmed companions stay as they are, for the commit
    // to weigh.
    if (!bPrepare)
        conditions << QString("NOT (%1.Oper_Type = 4 AND %1.SyncOK = 1)").arg(strDeviceTable);
    const QString strWhere = conditions.join(" AND ");
    const QString strMarkCompanions =
        QString("INSERT IGNORE INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) SELECT %1.OWNER_CODE, "
                "%1.DEVICE_CODE FROM %1 WHERE %1.SyncOK = 1 AND %1.Oper_Type = 4 AND %2")
            .arg(strDeviceTable, strWhere);
    const QString strTakeBack =
        QString("UPDATE %1 SET SyncOK = 0 WHERE SyncOK = 1 AND %2").arg(strDeviceTable, strWhere);
    const QString strSending = QString("UPDATE %1 SET SyncOK = 0, SEND_STAMP = %2 WHERE %3")
                                   .arg(strDeviceTable, QString::number(NewSendStamp()), strWhere);
    // The preparation, the stamps and the read are one transaction: a commit
    // of this client in between would drop the role companions the
    // preparation made, and the persons' card records would go out without
    // their role doors.
    const size_t nHad = pList->size();
    return RunInTransaction([&] {
        pList->erase(pList->begin() + std::ptrdiff_t(nHad), pList->end());
        QSqlQuery query(ThreadConnection());
        return (!bPrepare
                || (ExecThreadSql(query, strMarkCompanions, ErrorMode::Append)
                    && ExecThreadSql(query, strTakeBack, ErrorMode::Append) && PrepareChangedRights()))
               && ExecThreadSql(query, strSending, ErrorMode::Append)
               && ReadDeviceRights(pList, strDeviceTable, strRoleTable, conditions, strOrder);
    });
}

bool CDataBase::GetAllDeviceRightList(std::vector<ACCESSRIGHT>* pList)
{
    return ReadDeviceRights(pList, kDeviceRights, kRoleRights, {},
                            QString(" order by %1.DEVICE_CODE,%1.OWNER_CODE,%1.Oper_Type  ").arg(kDeviceRights));
}

int CDataBase::GetAllRightMap(QMap<QString, QString>* pMap, int nRightType)
{
    const bool bRole = nRightType == 1;
    const QString strSql = bRole ? "SELECT\t  OWNER_CODE ,ROLE_CODE,TIME_TEMPLATE_ID ,Oper_Type,RecNumber FROM\t "
                                   "ACM_ACCESS_ROLE_RIGHT     "
                                 : "SELECT\t  OWNER_CODE ,DOOR_CODE,DEVICE_CODE,TIME_TEMPLATE_ID ,Oper_Type,RecNumber FROM\t "
                                   "ACM_ACCESS_DEVICE_RIGHT     ";
    if (!ExecMainSql(strSql))
        return 0;
    int nRows = 0;
    while (MainQuery()->next()) {
        ++nRows;
        const QString strOwner = MainQuery()->value("OWNER_CODE").toString();
        const QString strTemplate = MainQuery()->value("TIME_TEMPLATE_ID").toString();
        const QString strRecNumber = MainQuery()->value("RecNumber").toString();
        if (bRole)
            pMap->insert(strOwner, QString("%1,%2,%3").arg(MainQuery()->value("ROLE_CODE").toString(), strTemplate, strRecNumber));
        else
            pMap->insert(QString("%1,%2").arg(strOwner, MainQuery()->value("DEVICE_CODE").toString()),
                         QString("%1,%2,%3").arg(MainQuery()->value("DOOR_CODE").toString(), strTemplate, strRecNumber));
    }
    return nRows;
}

int CDataBase::GetPendingRightKeys(QSet<QString>* pKeys, int nRightType)
{
    const bool bRole = nRightType == 1;
    const QString strSql = bRole ? QString("SELECT OWNER_CODE FROM %1").arg(RoleChangeTable())
                                 : QString("SELECT OWNER_CODE, DEVICE_CODE FROM %1").arg(DeviceChangeTable());
    if (!ExecMainSql(strSql))
        return -1;
    int nRows = 0;
    while (MainQuery()->next()) {
        ++nRows;
        const QString strOwner = MainQuery()->value(0).toString();
        pKeys->insert(bRole ? strOwner : QString("%1,%2").arg(strOwner, MainQuery()->value(1).toString()));
    }
    return nRows;
}

int CDataBase::GetStaffRightInfoMap(QMap<QString, QString>* pMap)
{
    const QString strSql =
        "SELECT acm_owner.OWNER_CODE, ACM_OWNER_EXIT.ROLE_CODE, ACM_OWNER_EXIT.ROLE_TIME_ID, ACM_OWNER_EXIT.DOOR_RIGHT_DOOR "
        "FROM acm_owner JOIN ACM_OWNER_EXIT ON acm_owner.OWNER_CODE = ACM_OWNER_EXIT.OWNER_CODE "
        "WHERE acm_owner.STATUS = 1 AND (ACM_OWNER_EXIT.ROLE_CODE > 0 or ACM_OWNER_EXIT.DOOR_RIGHT_DOOR <> '')";
    if (!ExecMainSql(strSql))
        return -1;
    int nRows = 0;
    while (MainQuery()->next()) {
        ++nRows;
        pMap->insert(MainQuery()->value(0).toString(), QString("%1@%2@%3").arg(MainQuery()->value(1).toString(),
                                                                             MainQuery()->value(2).toString(),
                                                                             MainQuery()->value(3).toString()));
    }
    return nRows;
}

bool CDataBase::MarkPersonsRemoved(const QStringList& ownerCodes, bool bEveryController)
{
    // Persons per statement: the IN list stays well below the packet limit.
    constexpr int kChunk = 500;
    LastError().clear();
    if (ownerCodes.isEmpty())
        return true;
    const QString D = DeviceChangeTable();
    const QString R = RoleChangeTable();
    return RunInTransaction([&] {
        QStringList deviceTables, roleTables;
        if (!ReadClientChangeTables(&deviceTables, &roleTables))
            return false;
        for (qsizetype nFrom = 0; nFrom < ownerCodes.size(); nFrom += kChunk) {
            const QStringList chunk = ownerCodes.mid(nFrom, kChunk);
            const QString strIn = SqlQuote::TextList(chunk);
            QStringList codes;
            for (const QString& strCode : chunk)
                codes << SqlQuote::Text(strCode) + " AS CODE";
            const QString codesTable = codes.join(" UNION ALL SELECT ");
            QStringList statements;
            // A grant still pending, this client's or another's, sent or not,
            // becomes a removal: the download that follows takes the card off
            // wherever the grant may have put it, and no such grant is ever
            // written or committed for a person on the way out. Made as an
            // edit of the row (no base): an answer to an earlier sending of it
            // marks nothing. This client's download takes every controller
            // another client's rows concern as well, so that the removal does
            // not wait for that client. A removal pending already keeps its
            // marks. Every removal the revoke leaves, in whichever client's
            // table, is marked as the revoke's: should the person stay (its
            // download failed), an edit of the same right made later by any
            // client holds over it (RevokesYieldTo).
            const auto asRemovals = [&](const QStringList& tables, const QString& strOwn, const char* pColumns) {
                for (const QString& strTable : tables) {
                    if (strTable.compare(strOwn, Qt::CaseInsensitive) != 0)
                        statements << QString("INSERT IGNORE INTO %1 (%4, Oper_Type, RecNumber, BY_REVOKE) SELECT "
                                              "%4, 3, RecNumber, 1 FROM %2 WHERE OWNER_CODE IN (%3)")
                                          .arg(strOwn, strTable, strIn, QLatin1String(pColumns));
                    statements << QString("UPDATE %1 SET SyncOK = IF(Oper_Type = 3, SyncOK, 0), "
                                          "BASE_RIGHT = IF(Oper_Type = 3, BASE_RIGHT, NULL), Oper_Type = 3, "
                                          "BY_REVOKE = 1 WHERE OWNER_CODE IN (%2)")
                                      .arg(strTable, strIn);
                }
            };
            asRemovals(deviceTables, D, "OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID");
            asRemovals(roleTables, R, "OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID");
            // The committed rights: every controller the person holds a right
            // on, or every controller at all (the person's card may be on one
            // from elsewhere; one out of service too, whose removal waits
            // until it is back in service). The device rows and the role row
            // are one change: a removal queued for the doors only would leave
            // the role's doors open.
            statements << (bEveryController
                               ? QString("INSERT IGNORE INTO %1 (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                                         "Oper_Type, RecNumber, BY_REVOKE) SELECT K.CODE, 15, C.DEVICE_CODE, "
                                         "'FFFFFFFF', 3, -1, 1 FROM (SELECT %2) K JOIN acm_dev_control C")
                                     .arg(D, codesTable)
                               : QString("INSERT IGNORE INTO %1 (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                                         "Oper_Type, RecNumber, BY_REVOKE) SELECT OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                         "TIME_TEMPLATE_ID, 3, RecNumber, 1 FROM ACM_ACCESS_DEVICE_RIGHT "
                                         "WHERE OWNER_CODE IN (%2)")
                                     .arg(D, strIn))
                       << QString("INSERT IGNORE INTO %1 (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, "
                                  "Oper_Type, RecNumber, BY_REVOKE) SELECT OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, "
                                  "TIME_TEMPLATE_ID, 3, RecNumber, 1 FROM ACM_ACCESS_ROLE_RIGHT "
                                  "WHERE OWNER_CODE IN (%2)")
                              .arg(R, strIn);
            for (const QString& strSql : statements)
                if (!ExecMainSql(strSql))
                    return false;
        }
        return true;
    });
}

bool CDataBase::DeleteStaffRight(QString strOwnerCode)
{
    return MarkPersonsRemoved({strOwnerCode}, false);
}

bool CDataBase::DeleteStaffsRights(const QStringList& ownerCodes)
{
    return MarkPersonsRemoved(ownerCodes, false);
}

bool CDataBase::DeleteStaffRightOnAllDevice(QString strOwnerCode)
{
    return MarkPersonsRemoved({strOwnerCode}, true);
}

bool CDataBase::SetRightSyncOK(int nDeviceCode, QString strOwnerCode, QString strRecNumber)
{
    LastError().clear();
    // The record number comes from the controller's answer: only a number is taken.
    bool bNumber = false;
    const qint64 nRecNumber = strRecNumber.trimmed().toLongLong(&bNumber);
    if (!bNumber) {
        LastError() = TranslateToQString("Not a record number:") + strRecNumber;
        return false;
    }
    return SetRightsSyncOK({RightConfirmation{nDeviceCode, strOwnerCode, nRecNumber}});
}

bool CDataBase::SetRightsSyncOK(const std::vector<RightConfirmation>& confirmations)
{
    LastError().clear();
    // Entries of one pair that came later replace earlier ones; a removal (-1)
    // keeps the record number an earlier entry gave, as one statement per
    // entry in that order would.
    // An entry naming the sending it answers marks the row only while the
    // row is still that sending's.
    std::map<std::pair<QString, int>, std::pair<qint64, qint64>> devices;  // -> record number, send stamp
    std::map<QString, qint64> roles;
    for (const RightConfirmation& confirmation : confirmations) {
        // The removal queue's entry is of no person (ClearCardRemovalsStatement).
        if (confirmation.strOwnerCode.isEmpty())
            continue;
        auto& answer = devices.try_emplace({confirmation.strOwnerCode, confirmation.nDeviceCode}, -1, -1).first->second;
        answer.second = confirmation.nSendStamp;
        if (confirmation.nRecNumber != -1) {
            answer.first = confirmation.nRecNumber;
            roles[confirmation.strOwnerCode] = confirmation.nRecNumber;
        }
    }

    // A few hundred pairs a statement: a statement stays far below the
    // server's packet limit and each still finds its rows by the key.
    constexpr int kPairsPerStatement = 500;
    QStringList statements;
    QStringList numberedPairs, numberedCases, removedPairs;
    const auto flushDevices = [&](bool bAll) {
        // Only a row as it was sent is marked: a row edited since (its base
        // cleared) waits for the download that sends the edit.
        if (!numberedPairs.isEmpty() && (bAll || numberedPairs.size() >= kPairsPerStatement)) {
            statements << QString("UPDATE %1 SET SyncOK = 1, RecNumber = CASE %2 ELSE RecNumber END WHERE (%3) "
                                  "AND BASE_RIGHT IS NOT NULL")
                              .arg(DeviceChangeTable(), numberedCases.join(' '), numberedPairs.join(" OR "));
            numberedPairs.clear();
            numberedCases.clear();
        }
        if (!removedPairs.isEmpty() && (bAll || removedPairs.size() >= kPairsPerStatement)) {
            statements << QString("UPDATE %1 SET SyncOK = 1 WHERE (%2) AND BASE_RIGHT IS NOT NULL")
                              .arg(DeviceChangeTable(), removedPairs.join(" OR "));
            removedPairs.clear();
        }
    };
    for (const auto& [key, answer] : devices) {
        const qint64 nNumber = answer.first;
        const QString strStamp = answer.second < 0 ? QString() : " AND SEND_STAMP = " + QString::number(answer.second);
        const QString strPair = QString("(OWNER_CODE = %1 AND DEVICE_CODE = %2%3)")
                                    .arg(SqlQuote::Text(key.first), QString::number(key.second), strStamp);
        if (nNumber == -1) {
            removedPairs << strPair;
        } else {
            numberedPairs << strPair;
            numberedCases << QString("WHEN %1 THEN %2").arg(strPair, QString::number(nNumber));
        }
        flushDevices(false);
    }
    flushDevices(true);
    // The role row of the person carries the number its card record got.
    QStringList roleOwners, roleCases;
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        const QString strOwner = SqlQuote::Text(it->first);
        roleOwners << strOwner;
        roleCases << QString("WHEN %1 THEN %2").arg(strOwner, QString::number(it->second));
        if (roleOwners.size() >= kPairsPerStatement || std::next(it) == roles.cend()) {
            statements << QString("UPDATE %1 SET RecNumber = CASE OWNER_CODE %2 ELSE RecNumber END "
                                  "WHERE OWNER_CODE IN (%3)")
                              .arg(RoleChangeTable(), roleCases.join(' '), roleOwners.join(','));
            roleOwners.clear();
            roleCases.clear();
        }
    }
    const QString strClear = ClearCardRemovalsStatement(confirmations);
    if (!strClear.isEmpty())
        statements << strClear;
    if (statements.isEmpty())
        return true;
    return RunInTransaction([&] {
        QSqlQuery query(ThreadConnection());
        for (const QString& strSql : statements)
            if (!ExecThreadSql(query, strSql, ErrorMode::Append))
                return false;
        return true;
    });
}

bool CDataBase::SetRightChangeOperType(ACCESSRIGHT right, int nRightType)
{
    LastError().clear();
    QString strSql;
    if (nRightType == 1)
        strSql = QString("UPDATE %1 SET Oper_Type = %2 WHERE OWNER_CODE = %3 AND ROLE_CODE = %4")
                     .arg(RoleChangeTable(), QString::number(right.Oper_Type), SqlQuote::Text(right.OWNER_CODE),
                          QString::number(right.DEVICE_CODE));
    else
        strSql = QString(
                     "UPDATE %1 SET Oper_Type = %2, DOOR_CODE = %3, TIME_TEMPLATE_ID = %4 "
                     "WHERE OWNER_CODE = %5 AND DEVICE_CODE = %6")
                     .arg(DeviceChangeTable(), QString::number(right.Oper_Type), QString::number(right.DOOR_CODE),
                          SqlQuote::Text(right.TIME_TEMPLATE_ID), SqlQuote::Text(right.OWNER_CODE),
                          QString::number(right.DEVICE_CODE));
    if (!ExecMainSql(strSql))
        return false;
    return true;
}

bool CDataBase::DeleteCommittedRights(std::vector<ACCESSRIGHT> rights)
{
    for (const ACCESSRIGHT& right : rights) {
        const QString strSql = QString("DELETE FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE = %1 AND DEVICE_CODE = %2")
                                   .arg(SqlQuote::Text(right.OWNER_CODE), QString::number(right.DEVICE_CODE));
        if (!ExecMainSql(strSql))
            return false;
    }
    return true;
}

bool CDataBase::GetDoorsWithoutRight(std::vector<DEVICE_DOOR>* pList, QString strOwnerCode)
{
    // A door is held when the committed right on its controller has the door's
    // bit in its mask (door 0 = 8 ... door 3 = 1).
    const QString strSql =
        QString("SELECT ACM_DEV_DOOR.* FROM ACM_DEV_DOOR LEFT JOIN ACM_DEV_CONTROL "
                "ON ACM_DEV_CONTROL.DEVICE_CODE = ACM_DEV_DOOR.DEVICE_CODE WHERE ACM_DEV_DOOR.DOOR_INDEX <> '-1' "
                "AND NOT EXISTS (SELECT 1 FROM ACM_ACCESS_DEVICE_RIGHT R WHERE R.OWNER_CODE = %1 "
                "AND R.DEVICE_CODE = ACM_DEV_DOOR.DEVICE_CODE AND R.Oper_Type = 0 "
                "AND ACM_DEV_DOOR.DOOR_CODE BETWEEN 0 AND 3 AND (R.DOOR_CODE & (8 >> ACM_DEV_DOOR.DOOR_CODE)) <> 0)")
            .arg(SqlQuote::Text(strOwnerCode));
    if (!ExecMainSql(strSql, ErrorMode::AppendItem))
        return false;
    while (MainQuery()->next())
        pList->push_back(DoorFromRow(*MainQuery(), false, true));
    return true;
}
