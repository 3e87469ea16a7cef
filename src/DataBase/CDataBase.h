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
#include "DeviceRecords.h"
#include "PersonRecords.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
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

    // --- Door records and alarm log (door_records.cpp) ----------------------

    // Store card events as door records (and attendance swipes) and alarms. An
    // event that is already stored counts as stored; any other failure is
    // appended to the last error and the rest of the batch is still stored.
    bool AddOpenDoorRecords(std::vector<ACCESS_CARDEVENT> vecEvent);
    bool AddAlarmRecord(ACCESS_CARDEVENT event);
    bool AddAlarmRecords(std::vector<ACCESS_CARDEVENT> vecEvent);
    // Newest first, nRowLimit rows from nStartId down (0 = from the newest). With
    // nBuildIndex set, pMapBlock gets the first row id of every block of
    // nRowLimit rows. Both append; *pTotalCount is written on success only.
    bool GetOpenDoorRecordPage(std::vector<ACCESS_CARDEVENT>* pVecRecord, std::map<int, int>* pMapBlock,
                               OPENDOOR_QUERY_CONDITION condition, int* pTotalCount, int nRowLimit,
                               int nStartId, int nBuildIndex);
    bool GetAlarmRecordPage(std::vector<ACCESS_CARDEVENT>* pVecRecord, std::map<int, int>* pMapBlock,
                            ALARM_QUERY_CONDITION condition, int* pTotalCount, int nRowLimit, int nStartId,
                            int nBuildIndex);

    // --- Attendance rules and person-days (attendance.cpp) -------------------

    bool GetAttendanceParameter(ATTENDANCE_PARAMETER* pParameter);
    bool SetAttendanceParameter(ATTENDANCE_PARAMETER parameter);
    // Stores the person-days whose ATT_TYPE is not 0; false when any was refused.
    bool AddAttendancePersonRecords(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord);
    bool GetAttendanceRecord(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord, RECORD_QUERY_CONDITION condition);

    // --- Attendance computation and statistics (attendance_statistics.cpp) ---

    bool BuildAttendancePersonDays(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord,
                                   RECORD_QUERY_CONDITION condition);
    bool GetAttendanceStatistics(std::vector<ATTENDANCE_STATISTICS>* pVecStatistics,
                                 RECORD_QUERY_CONDITION condition);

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

    // record_indexes.cpp: the indexes the record and attendance queries need.
    void UpgradeRecordIndexes(const QString& strDbName);

    // door_records.cpp: one page of a record query, readRow called per row.
    bool RunRecordPage(const QString& strColumns, const QString& strCondition, int nRowLimit, int nStartId,
                       int nBuildIndex, const std::function<void(const QSqlQuery&)>& readRow,
                       std::map<int, int>* pMapBlock, int* pTotalCount);

    // batch_insert.cpp: many rows in few statements, each row's failure its own.
    std::vector<bool> InsertRows(QSqlQuery& query, const QString& strInto, const QStringList& lstValues,
                                 bool bDuplicateIsStored);
    QString StatementFailure(const QSqlQuery& query);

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
