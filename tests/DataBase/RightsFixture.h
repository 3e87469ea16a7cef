#pragma once

// A client database for the right tests, with the persons, controllers and doors
// a test needs written by plain SQL on the fixture's own connection, and the
// tables read back as one text per row ("a|b|c"), so a test compares what the
// controllers and the operator would see.

#include "DbTestFixture.h"

#include <QSqlRecord>

// A right as an editor (or a controller's read-back) hands it over.
inline ACCESSRIGHT Right(const QString& strOwner, int nDevice, int nMask, const QString& strTemplate, short nOper)
{
    ACCESSRIGHT right;
    right.OWNER_CODE = strOwner;
    right.DEVICE_CODE = nDevice;
    right.DOOR_CODE = nMask;
    right.TIME_TEMPLATE_ID = strTemplate;
    right.Oper_Type = nOper;
    return right;
}

// The role editor's door changes: "+2/1" gives the role door 1 of
// controller 2, "-1/2" takes door 2 of controller 1.
inline void RoleDoorChanges(const QStringList& changes, std::vector<DEVICE_DOOR>* pAdded,
                            std::vector<DEVICE_DOOR>* pRemoved)
{
    for (const QString& strChange : changes) {
        DEVICE_DOOR door;
        door.DEVICE_CODE = strChange.mid(1).section('/', 0, 0).toInt();
        door.DOOR_CODE = strChange.section('/', 1).toInt();
        (strChange.startsWith('+') ? pAdded : pRemoved)->push_back(door);
    }
}

class RightsFixture : public DbTestFixture
{
public:
    explicit RightsFixture(const QString& strName) : DbTestFixture(strName) {}
    RightsFixture(const QString& strName, const QString& strDbName) : DbTestFixture(strName, strDbName) {}

    // Starts the client on a fresh database; null (and the reason in lastError)
    // when it did not start cleanly.
    CDataBase* StartClean(QString& strError)
    {
        CDataBase* pDb = Start();
        strError = pDb->GetLastError();
        return strError.isEmpty() ? pDb : nullptr;
    }

    // A person with a card and the summary row every person has.
    QString AddPerson(const QString& strCode, const QString& strCard = QString())
    {
        QString strError = AdminExec(QString("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, "
                                             "START_DATE, END_DATE, PASSWORD, STATUS) VALUES ('%1', 'Name %1', '%2', "
                                             "'0', '2026-01-01', '2030-12-31', '', 1)")
                                         .arg(strCode, strCard.isEmpty() ? "1000" + strCode : strCard));
        if (strError.isEmpty())
            strError = AdminExec(QString("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, "
                                         "DOOR_RIGHT_DOOR) VALUES ('%1', 0, '', '')")
                                     .arg(strCode));
        return strError;
    }

    // A controller with its doors 0 .. nDoors-1 (one a right named before
    // takes them).
    QString AddController(int nCode, int nDoors, bool bEnabled = true)
    {
        QString strError = AdminExec(QString("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, FULL_AREA_NAME, "
                                             "ENABLE) VALUES (%1, '127.0.0.%1', 'Site\\\\Hall %1', %2) ON DUPLICATE KEY "
                                             "UPDATE ENABLE = VALUES(ENABLE)")
                                         .arg(nCode)
                                         .arg(bEnabled ? 1 : 0));
        for (int nDoor = 0; strError.isEmpty() && nDoor < nDoors; ++nDoor)
            strError = AdminExec(QString("INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, DOOR_NAME, DOOR_INDEX, "
                                         "ENABLE) VALUES (%1, %2, 'Door %1-%2', %2, 1)")
                                     .arg(nCode)
                                     .arg(nDoor));
        return strError;
    }

    // The controller's row, when no controller of the code is stored.
    QString EnsureController(int nCode)
    {
        return AdminExec(QString("INSERT IGNORE INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, FULL_AREA_NAME, ENABLE) "
                                 "VALUES (%1, '127.0.0.%1', 'Site\\\\Hall %1', 1)")
                             .arg(nCode));
    }

    // Every row of a SELECT as its values joined by "|" (NULL as "NULL").
    QStringList Rows(const QString& strSql)
    {
        QStringList rows;
        QSqlQuery query = Admin();
        if (!query.exec(strSql))
            return {"ERROR " + query.lastError().text()};
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.isNull(i) ? QString("NULL") : query.value(i).toString());
            rows << values.join('|');
        }
        return rows;
    }

    QStringList DeviceChanges(CDataBase* pDb)
    {
        return Rows("SELECT OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber, SyncOK FROM `"
                    + pDb->GetDeviceRightChangeTable() + "` ORDER BY OWNER_CODE, DEVICE_CODE");
    }
    QStringList RoleChanges(CDataBase* pDb)
    {
        return Rows("SELECT OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber, SyncOK FROM `"
                    + pDb->GetRoleRightChangeTable() + "` ORDER BY OWNER_CODE");
    }
    QStringList DeviceRights()
    {
        return Rows("SELECT OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber "
                    "FROM ACM_ACCESS_DEVICE_RIGHT ORDER BY OWNER_CODE, DEVICE_CODE");
    }
    QStringList RoleRights()
    {
        return Rows("SELECT OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber FROM ACM_ACCESS_ROLE_RIGHT "
                    "ORDER BY OWNER_CODE");
    }
    // A committed right as the commit would leave it, and the controller it
    // names: a right is saved only for a controller there is (a fixture
    // that adds the controller itself keeps its own).
    QString AddDeviceRight(const QString& strOwner, int nDevice, int nMask, const QString& strTemplate,
                           qint64 nRecNumber = -1)
    {
        if (const QString strError = EnsureController(nDevice); !strError.isEmpty())
            return strError;
        return AdminExec(QString("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DEVICE_CODE, DOOR_CODE, "
                                 "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('%1', %2, %3, '%4', 0, %5)")
                             .arg(strOwner)
                             .arg(nDevice)
                             .arg(nMask)
                             .arg(strTemplate)
                             .arg(nRecNumber));
    }
    // A download of changes as the database sees it: the pending rows are
    // read for the controllers (the companions and bases made on the way),
    // then each controller's answer "device/person" marks what it wrote.
    QString Download(CDataBase* pDb, const QStringList& answers, const QString& strRecNumber = "-1")
    {
        std::vector<ACCESSRIGHT> sent;
        if (!pDb->GetDeviceRightList(&sent, QString(), -1, -1, true, QString(), QString()))
            return "read: " + pDb->GetLastError();
        for (const QString& strAnswer : answers) {
            if (!pDb->SetRightSyncOK(strAnswer.section('/', 0, 0).toInt(), strAnswer.section('/', 1), strRecNumber))
                return "answer " + strAnswer + ": " + pDb->GetLastError();
        }
        return QString();
    }
    QStringList RewriteMarks()
    {
        return Rows("SELECT OWNER_CODE, DEVICE_CODE FROM ACM_ACCESS_RIGHT_REWRITE ORDER BY OWNER_CODE, DEVICE_CODE");
    }
    // Role doors, "(door, controller, role, mark), ...", and the roles they
    // name: a role right is saved only for a role there is.
    QString AddRoleDoors(const QString& strValues)
    {
        const QString strError = AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, "
                                           "Oper_Type) VALUES " + strValues);
        return strError.isEmpty() ? AdminExec("INSERT IGNORE INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) SELECT "
                                              "DISTINCT ROLE_CODE, CONCAT('Role ', ROLE_CODE) FROM ACM_ACCESS_ROLE_DOOR")
                                  : strError;
    }
    QString AddRoleRight(const QString& strOwner, int nRole, const QString& strTemplate, qint64 nRecNumber = -1)
    {
        return AdminExec(QString("INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, "
                                 "Oper_Type, RecNumber) VALUES ('%1', %2, '%3', 0, %4)")
                             .arg(strOwner)
                             .arg(nRole)
                             .arg(strTemplate)
                             .arg(nRecNumber));
    }
};

// Fails the calling test function when a fixture step returned an error text.
#define FIXTURE_OK(expr)                                                                                       \
    do {                                                                                                       \
        const QString strFixtureError_ = (expr);                                                               \
        QVERIFY2(strFixtureError_.isEmpty(), qPrintable(strFixtureError_));                                   \
    } while (0)

#define START_CLEAN(fx, pDb)                                                                                   \
    QString strStartError_;                                                                                    \
    CDataBase* pDb = (fx).StartClean(strStartError_);                                                          \
    QVERIFY2(pDb, qPrintable(strStartError_))
