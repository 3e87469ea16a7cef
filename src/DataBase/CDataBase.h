#pragma once

// The one object through which the client reaches its MariaDB database. It is a
// process-wide singleton: the first GetInstance connects (creating the database
// on first run and starting the private local server when the local server
// cannot be reached), upgrades the schema and then serves every statement of the
// client. The class is one class, spread over one source file per concern; each
// concern adds its block of declarations below.
//
// Threads: every statement runs on its caller's thread. Qt connections belong to
// one thread, so the thread that ran InitDB uses the default connection (and the
// main query m_pQuery), and any other thread gets its own connection from
// ThreadConnection(). A query must be used on the thread of its connection.

#include "AccountRecords.h"
#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtContainerFwd>

#include <vector>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class QThread;

class CDataBase : public QObject
{
    Q_OBJECT

public:
    static CDataBase* GetInstance();
    static void ReleaseInstance();

    CDataBase(const CDataBase&) = delete;
    CDataBase& operator=(const CDataBase&) = delete;

    // --- Connection and statement execution (connection.cpp) -----------------

    // (Re)connects everything and brings the schema up to date. Never shows a
    // message: failures leave their text in GetLastError().
    bool InitDB(const QString& strHost, const QString& strDbName, const QString& strUser,
                const QString& strPwd, int nPort, bool bStartService);
    // Makes sure the server is reachable and the database exists, creating it
    // from initDataBase.sql beside the executable.
    bool CreateDb(const QString& strHost, const QString& strDbName, const QString& strUser,
                  const QString& strPwd, int nPort, bool bStartService);
    // Runs one statement (or several separated by ";") on pQuery. A lost
    // connection is reopened and the statement retried once; a connection that
    // cannot be (re)opened is reported through ShowMessageSignal (bShowMsg) or
    // SendFinshedResult(99, ...). Other failures return false and leave the last
    // error alone: the caller stores pQuery->lastError().text().
    bool ExecSql(QSqlQuery* pQuery, const QString& strSql, bool bShowMsg = true);
    QString GetLastError() const;

    // Small readers on the main query; a failed statement reads as no row.
    bool RowExists(const QString& strSql);
    QString QueryFirstValue(const QString& strSql, int nColumn);
    bool QueryFirstRow(const QString& strSql, int nColA, int nColB, QString& strA, QString& strB);
    bool QueryFirstRow(const QString& strSql, int nColA, int nColB, int nColC, QString& strA,
                       QString& strB, QString& strC);

    // The connection of the calling thread: the default connection on the thread
    // that ran InitDB, a connection of its own (same server, same settings) on
    // any other thread. Invalid before InitDB opened the default connection.
    QSqlDatabase ThreadConnection();

    // This client's address and its two right change tables (the address read as
    // an unsigned number, followed by "_DEVICE_RIGHT_CHANGE" / "_ROLE_RIGHT_CHANGE").
    QString GetLocalIp() const { return m_strLocalIp; }
    QString GetDeviceRightChangeTable() const { return m_strDeviceRightChangeTable; }
    QString GetRoleRightChangeTable() const { return m_strRoleRightChangeTable; }

    // Why the connection to the customer's database was not opened at the last
    // InitDB (empty when there was none to open, or it opened). Such a failure
    // does not stop the local database from opening.
    QString GetSyncError() const { return m_strSyncError; }

    // --- Private local database server (local_server.cpp) --------------------

    // Starts the client's own MariaDB server on its data folder beside the
    // executable (initialised on first use) and waits for it. A server of that
    // folder that is already running is not touched.
    void StartMySqlService();

    // --- Schema upgrade and first-run grant (schema_upgrade.cpp) -------------

    bool UpgradeDataBase(const QString& strDbName);
    bool GrantRemoteAccess();

    // --- Operator accounts and card-check settings (sys_users.cpp) ----------

    bool GetAllSysUser(std::vector<SYS_USER_INFO>* pVecUser);
    // USER_PWD is stored as a salted slow hash: a record read by GetAllSysUser
    // carries the hash and is written back unchanged; a new password (plain text)
    // is hashed before it is stored.
    bool ModifySysUser(SYS_USER_INFO user);
    bool AddSysUser(const QString& strUserId, const QString& strPwd, const QString& strManageArea,
                    const QString& strManageDept, int nUserType, const QDateTime& loginTime,
                    const QString& strLoginIp, const QString& strMemo);
    bool DeleteSysUser(const QString& strUserId);
    // The stored USER_PWD (a hash); "" when there is no such user.
    QString GetSysUserPassword(const QString& strUserId);
    // Whether strPlain is the password whose hash is strStored (USER_PWD).
    static bool VerifySysUserPassword(const QString& strStored, const QString& strPlain);

    bool SetCheckCardInfo(CHECKCARD_INFO info);
    bool GetCheckCardInfo(CHECKCARD_INFO* pInfo);
    bool GetCheckCardPasswordHistory(QList<STRING_PAIR>* pList);
    // The settings the object keeps: read at start-up, replaced by every
    // successful read or store. They read no table.
    int GetCheckCardType() const { return m_CheckCardInfo.CHECKCARD_TYPE; }
    QString GetCheckCardPassword() const { return m_CheckCardInfo.CHECKCARD_PASSWORD; }
    int GetPsamCardSlot() const { return m_CheckCardInfo.PSAMCARD_SLOT; }

    // --- Time groups, holidays and multi-card groups (time_groups.cpp, holidays.cpp,
    //     combo_cards.cpp) ---------------------------------------------------------

    // The 128 time-group slots. GetNewTimeGroupNo allots the lowest free slot (one
    // past the last named slot when none is free, 0 on failure) and seeds an empty
    // slot table. A day's DAY_ENABLE is kept in its TIME_Count: 0 a day without
    // time, non-zero (or NULL) an enabled day; the days of a free slot read as enabled.
    int GetNewTimeGroupNo();
    bool GetTimeGroup(int nGroupNo, TIME_GROUP* pGroup);
    bool GetAllTimeGroup(std::vector<TIME_GROUP>* pGroups);
    bool GetChangedTimeGroup(std::vector<TIME_GROUP>* pGroups);
    bool GetTimeGroupBySql(std::vector<TIME_GROUP>* pGroups, QString strSql);
    bool ModifyTimeGroup(TIME_GROUP group);
    bool AddTimeGroup(TIME_GROUP group);
    bool DeleteTimeGroup(int nGroupNo);
    bool DeleteTimeGroupByName(QString strName);
    bool SetTimeGroupSyncOK(int nGroupNo);

    // The 128 holiday slots, allotted and freed like the time-group slots.
    int GetNewHolidayNo();
    bool GetHoliday(int nHolidayNo, HOLIDAY* pHoliday);
    bool GetAllHoliday(std::vector<HOLIDAY>* pHolidays);
    bool GetChangedHoliday(std::vector<HOLIDAY>* pHolidays);
    bool ModifyHoliday(HOLIDAY holiday);
    bool AddHoliday(HOLIDAY holiday);
    bool DeleteHoliday(int nHolidayNo);
    bool DeleteHolidayByName(QString strName);
    bool SetHolidaySyncOK(int nHolidayNo);

    // Multi-card groups, one per door, keyed "door|controller".
    bool GetAllMuchCardOpenDoor(std::vector<COMBOCARD_GROUP>* pGroups);
    bool GetDeviceMuchCardOpenDoor(std::vector<COMBOCARD_GROUP>* pGroups, int nDeviceCode);
    bool GetMuchCardOpenDoor(QString strGroupId, COMBOCARD_GROUP* pGroup);
    bool AddMuchCardOpenDoor(COMBOCARD_GROUP group);
    bool ModifyMuchCardOpenDoor(COMBOCARD_GROUP group);
    bool SetMuchCardOpenDoorEnable(QString strGroupId, bool bEnable);
    bool DeleteMuchCardOpenDoor(QString strGroupId);
    // The person SELECT behind the persons a multi-card group may offer for the
    // given doors (controller code -> door numbers "0,2") or roles ("4,9"): active
    // persons holding a right on the chosen doors of every controller, or one of
    // the roles.
    static QString DoorRightStaffSql(const QMap<int, QString>& doorsByDevice, const QString& strRoleCodes);

signals:
    // nFinType 99: a connection could not be (re)opened (nFinResult 0, the text);
    // 1 to 4: results of the customer-integration jobs.
    void SendFinshedResult(int nFinType, int nFinResult, QString sFinError);
    // An alarm the operator must see; the program shows it in its message box.
    void ShowMessageSignal(QString strTitle, QString strText);

private:
    CDataBase();
    ~CDataBase() override;

    // connection.cpp
    bool CreateDbOn(const QString& strConnection, const QString& strHost, const QString& strDbName,
                    const QString& strUser, const QString& strPwd, int nPort, bool bStartService);
    bool OpenConnection(QSqlDatabase& db);
    bool RunStatement(QSqlQuery* pQuery, const QString& strSql);
    void ReportConnectFailure(const QString& strError, bool bShowMsg);
    void OpenSyncConnection();
    static bool IsLostConnection(const QSqlError& error);

    // local_server.cpp
    static bool IsThisMachine(const QString& strHost);
    void ApplyLocalServer(QSqlDatabase& db) const;
    bool LocalServerRunning() const;
    bool UseRunningLocalServer(QSqlDatabase& db);
    bool CreateLocalServerAccount();

    // schema_upgrade.cpp
    bool TableExists(const QString& strDbName, const QString& strTable);
    bool RequiredStep(const QString& strSql);
    bool HashPlainSysUserPasswords();

    // sys_users.cpp
    static QString HashSysUserPassword(const QString& strPlain);
    static bool IsSysUserPasswordHash(const QString& strStored);

    // time_groups.cpp, holidays.cpp, combo_cards.cpp
    // Runs strSql on the main query; on failure the query's error becomes the last error.
    bool ExecStoringError(const QString& strSql);
    void ReadTimeGroupDays(QSqlQuery& dayQuery, TIME_GROUP* pGroup, bool bSorted);
    bool StoreTimeGroup(const TIME_GROUP& group, int nOperType);
    bool ReadHolidays(const QString& strSql, std::vector<HOLIDAY>* pHolidays, HOLIDAY* pOne);
    bool StoreHoliday(const HOLIDAY& holiday, int nOperType);
    bool ReplaceComboMembers(const QString& strGroupId, const COMBOCARD_GROUP& group);
    void ReadComboMembers(QSqlQuery& memberQuery, COMBOCARD_GROUP* pGroup);
    bool ReadComboGroups(const QString& strSql, std::vector<COMBOCARD_GROUP>* pGroups, bool bWithRoles);

    // The query on the default connection that the methods use.
    QSqlQuery* m_pQuery = nullptr;
    // Queries on the connection to the customer's database.
    QSqlQuery* m_pSyncQuery1 = nullptr;
    QSqlQuery* m_pSyncQuery2 = nullptr;
    QString m_strLastError;
    // Statements queued for one joined execution by the right-change batches.
    QStringList* m_pSqlList = nullptr;
    bool m_bSupportTransaction = false;
    int m_nConnectType = 1;
    bool m_bFirstRun = false;
    QString m_strLocalIp;
    int m_nSyncType = 0;
    QString m_strDeviceRightChangeTable;
    QString m_strRoleRightChangeTable;
    CHECKCARD_INFO m_CheckCardInfo;
    ATTENDANCE_PARAMETER m_AttendanceParameter;
    QString m_strPhotoPath;
    QStringList m_lstFailedOracleSql;
    QString m_strSyncError;

    // The thread that owns the default connection, and a count of InitDB runs
    // so that other threads' connections follow a re-initialisation.
    QThread* m_pConnectionThread = nullptr;
    int m_nConnectionGeneration = 0;

    // The server the last CreateDb was asked for; the private local server needs
    // the port and the account to create.
    QString m_strServerHost;
    int m_nServerPort = 0;
    QString m_strServerUser;
    QString m_strServerPwd;
    // The socket of the private local server when the connections go there.
    QString m_strLocalSocket;

    static CDataBase* s_pInstance;
};
