// Bringing older right data into the present model: the one-row-per-door right
// table of older releases. Also the role lists of the doors for the main window.

#include "CDataBase.h"
#include "RightEncoding.h"
#include "Transaction.h"
#include "SqlQuote.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// The person's summary row, for every person who has none.
const char* const kAddMissingSummaries =
    "INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) select OWNER_CODE, 0,'','' from "
    "ACM_owner where not EXISTS (SELECT 1 from ACM_OWNER_EXIT where \t\tacm_owner.OWNER_CODE =ACM_OWNER_EXIT.OWNER_CODE)";

struct LegacyRight
{
    QString strOwner;
    qint64 nDevice = 0;
    int nDoor = 0;
    qint64 nTimeGroup = 0;
    QString strRecNumber;
};
} // namespace

int CDataBase::MigrateLegacyRights()
{
    // A check that could not read is no answer: taken for "no row", it would
    // convert again over rights already converted, or skip the conversion,
    // after which the first right stored would keep it from ever running.
    LastError().clear();
    const auto found = [this](const char* pSql, bool* pFound) {
        if (!ExecMainSql(QString::fromLatin1(pSql)))
            return false;
        *pFound = MainQuery()->next();
        return true;
    };
    bool bDeviceRights = false, bRoleRights = false;
    if (!found("SELECT ID FROM ACM_ACCESS_DEVICE_RIGHT LIMIT 1", &bDeviceRights)
        || (!bDeviceRights && !found("SELECT ID FROM ACM_ACCESS_ROLE_RIGHT LIMIT 1", &bRoleRights)))
        return 0;
    // Once any right exists, the conversion has been done (or was never needed).
    if (bDeviceRights || bRoleRights)
        return 1;
    if (!ExecMainSql(kAddMissingSummaries))
        return 0;
    LastError().clear();
    // The doors without an area take their controller's. Read first, then
    // written: a door's change raises its controller's version, which a
    // statement reading the controllers may not do.
    if (!ExecMainSql("SELECT DEVICE_CODE, FULL_AREA_NAME FROM acm_dev_control WHERE FULL_AREA_NAME <> ''"))
        return 0;
    QStringList areaCases;
    QStringList areaCodes;
    while (MainQuery()->next()) {
        const QString strCode = SqlQuote::Text(MainQuery()->value(0).toString());
        areaCases << "WHEN " + strCode + " THEN " + SqlQuote::Text(MainQuery()->value(1).toString());
        areaCodes << strCode;
    }
    constexpr int kAreasPerStatement = 500;
    for (qsizetype nFrom = 0; nFrom < areaCases.size(); nFrom += kAreasPerStatement) {
        if (!ExecMainSql("UPDATE acm_dev_door SET AREANAME = CASE DEVICE_CODE "
                         + areaCases.mid(nFrom, kAreasPerStatement).join(' ') + " END WHERE DEVICE_CODE IN ("
                         + areaCodes.mid(nFrom, kAreasPerStatement).join(',')
                         + ") AND (AREANAME = '' OR AREANAME IS NULL)"))
            return 0;
    }
    LastError().clear();

    // A database created by this release has no older right table: nothing to convert.
    bool bLegacyTable = false;
    if (!found("SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
               "AND TABLE_NAME = 'acm_access_right'",
               &bLegacyTable))
        return 0;
    if (!bLegacyTable)
        return 1;
    if (!ExecMainSql("SELECT * FROM  acm_access_right WHERE Oper_Type = '0' or Oper_Type = '2' order by OWNER_CODE, "
                     "DEVICE_CODE ,DOOR_CODE "))
        return 0;
    std::vector<LegacyRight> rows;
    while (MainQuery()->next()) {
        LegacyRight row;
        row.strOwner = MainQuery()->value("OWNER_CODE").toString();
        row.nDevice = MainQuery()->value("DEVICE_CODE").toLongLong();
        row.nDoor = MainQuery()->value("DOOR_CODE").toInt();
        row.nTimeGroup = MainQuery()->value("TIME_TEMPLATE_ID").toLongLong();
        row.strRecNumber = MainQuery()->value("RecNumber").toString();
        if (RightEncoding::DoorMask(row.nDoor) == 0) {
            // The older table knew doors 0 to 3 only; such a row cannot be
            // expressed as a mask and is left where it is.
            qWarning() << "legacy right of" << row.strOwner << "on controller" << row.nDevice << "names door" << row.nDoor
                       << "- not converted";
            continue;
        }
        rows.push_back(row);
    }

    // The conversion is all or nothing: once one converted row exists the check
    // above never lets it run again, so a half-done conversion would lose the
    // remaining rights for good.
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return 0;
    }
    bool bOk = true;
    for (size_t i = 0; i < rows.size();) {
        const LegacyRight& first = rows[i];
        int nMask = 0;
        QString strTemplate = "FFFFFFFF";
        QString strRecNumber;
        for (; i < rows.size() && rows[i].strOwner == first.strOwner && rows[i].nDevice == first.nDevice; ++i) {
            nMask |= RightEncoding::DoorMask(rows[i].nDoor);
            strTemplate = RightEncoding::SetDoorPair(strTemplate, rows[i].nDoor,
                                                     RightEncoding::LegacyTimePair(rows[i].nTimeGroup));
            strRecNumber = rows[i].strRecNumber;
        }
        const QString strInsert =
            QString(
                "INSERT INTO   ACM_ACCESS_DEVICE_RIGHT(OWNER_CODE,DOOR_CODE, DEVICE_CODE,TIME_TEMPLATE_ID,Oper_Type,"
                "RecNumber)    VALUE(%1,%2, %3,%4,0, %5)   ")
                .arg(SqlQuote::Text(first.strOwner), QString::number(nMask), QString::number(first.nDevice),
                     SqlQuote::Text(strTemplate), SqlQuote::Text(strRecNumber));
        CommitStatement(tx, strInsert, bOk);
    }
    CommitStatement(tx, kAddMissingSummaries, bOk);
    CommitStatement(tx,
                    "UPDATE   ACM_OWNER_EXIT A , (select   OWNER_CODE, GROUP_CONCAT(CONCAT(TIME_TEMPLATE_ID,':', "
                    "DEVICE_CODE,':',DOOR_CODE)   ORDER BY DEVICE_CODE   SEPARATOR ',')  CONCAT_RIGHT FROM "
                    "ACM_ACCESS_DEVICE_RIGHT     GROUP BY OWNER_CODE)   B SET A.DOOR_RIGHT_DOOR = B.CONCAT_RIGHT   "
                    "WHERE  A.OWNER_CODE  = B.OWNER_CODE  ",
                    bOk);
    return FinishRightCommit(tx, bOk);
}

int CDataBase::GetAllDoorRoleIds(QMap<QString, QString>* pMap)
{
    if (!ExecMainSql("SELECT DOOR_CODE, DEVICE_CODE,ROLE_IDS FROM  ACM_DEV_DOOR   ", ErrorMode::AppendItem))
        return 0;
    while (MainQuery()->next())
        pMap->insert(MainQuery()->value(1).toString() + MainQuery()->value(0).toString(), MainQuery()->value(2).toString());
    return 1;
}

int CDataBase::GetRoleDoorLists(QMap<QString, QString>* pTouching, QMap<QString, QString>* pHeld)
{
    // Read from the role doors themselves, not from the doors' role lists: the
    // lists follow the marks only at a commit, and another client's marks not
    // at all until this client reloads them. On the calling thread's
    // connection: a right download reads them on a thread of its own.
    LastError().clear();
    if (!ExecMainSql("SELECT DEVICE_CODE, DOOR_CODE, ROLE_CODE, Oper_Type FROM ACM_ACCESS_ROLE_DOOR "
                     "ORDER BY DEVICE_CODE, DOOR_CODE, ROLE_CODE"))
        return 0;
    while (MainQuery()->next()) {
        const QString strKey = MainQuery()->value(0).toString() + MainQuery()->value(1).toString();
        const QString strRole = MainQuery()->value(2).toString();
        for (QMap<QString, QString>* pMap : {pTouching, pHeld}) {
            if (pMap == pHeld && MainQuery()->value(3).toInt() == 3)
                continue;
            QString& strList = (*pMap)[strKey];
            strList += strList.isEmpty() ? strRole : QLatin1Char(',') + strRole;
        }
    }
    return 1;
}
