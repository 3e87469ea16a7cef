#pragma once

// The one object through which the client reaches its MariaDB database. It is a
// process-wide singleton: the first GetInstance connects (creating the database
// on first run and, for an installation that runs its own private server,
// starting that server when it cannot be reached), upgrades the schema and then
// serves every statement of the client. The class is one class, spread over one source file per concern; each
// concern adds its block of declarations below.
//
// Threads: every statement runs on its caller's thread. Qt connections belong to
// one thread, so the thread that ran InitDB uses the default connection (and the
// main query m_pQuery), and any other thread gets its own connection from
// ThreadConnection() and its own main query from MainQuery(), so that every
// method serves an import or a build on a thread of its own as well. A query
// must be used on the thread of its connection.
// Each thread also keeps its own last error (GetLastError).

#include "AccountRecords.h"
#include "CardGrant.h"
#include "DeviceRecords.h"
#include "PersonRecords.h"
#include "RightDownloadNote.h"
#include "ScheduleRecords.h"

#include <QHash>
#include <QSet>
#include <QMap>
#include <QMultiHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtContainerFwd>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class IniConfigHelp;
class QSqlDatabase;
class QSqlError;
class SqlColumnValues;
class SqlSpoolQueue;
class SyncDialect;
namespace Quillmoor {
class CKWTask;
}
class QSqlQuery;
class QThread;

class CDataBase : public QObject
{
    Q_OBJECT

public:
    static CDataBase* GetInstance();
    static void ReleaseInstance();
    // Whether the object exists, without connecting when it does not.
    static bool HasInstance() { return s_pInstance != nullptr; }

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
    // cannot be (re)opened is reported through ShowMessageSignal (bShowMsg, on
    // the thread that ran InitDB) or SendFinshedResult(99, ...) (otherwise), once
    // per outage: after a report nothing more is reported until a statement
    // succeeds again. Inside a Transaction (Transaction.h) of this
    // connection a lost connection is reopened but the statement is not retried:
    // it fails, and so does everything after it in that transaction. Other
    // failures return false and leave the last error alone: the caller stores
    // StatementFailure(*pQuery).
    bool ExecSql(QSqlQuery* pQuery, const QString& strSql, bool bShowMsg = true);
    // The last error of the calling thread (each thread has its own).
    QString GetLastError() const;
    // Runs work as one transaction of the calling thread's connection
    // (Transaction.cpp): every statement it makes through this object takes
    // effect, or none does. False when work returned false or the transaction
    // could not begin or commit; the reason is then in the last error.
    // A transaction the server chose as a deadlock's victim (or broke off after
    // a lock wait) ran none of its statements: the work then runs again from
    // its start, a few times at most, so work must begin from what it reads.
    bool RunInTransaction(const std::function<bool()>& work);

    // A fault on demand, for the checkers and the tests only (nothing in the
    // program arms it): the nStatement-th statement (1 = the next) that the
    // calling thread's connection runs through ExecSql from now on fails as
    // the server would fail it. Deadlock: the server rolled the transaction
    // back and answers 1213; LostConnection: the connection is gone before the
    // statement reaches it; Refusal: the server refuses the statement alone;
    // LockWait: the statement waited too long for a lock and the server undid
    // that statement alone (1205), the transaction around it still open.
    // None only counts. The switch counts every statement until disarmed and
    // fires once; with nTimes above 1 the nTimes - 1 statements after that
    // one fail as well (a read that is tried again), and with strOnly only
    // the statements whose text contains it are counted and failed.
    enum class StatementFault
    {
        None,
        Deadlock,
        LostConnection,
        Refusal,
        LockWait,
    };
    void ArmStatementFault(int nStatement, StatementFault fault, int nTimes = 1, const QString& strOnly = QString());
    void DisarmStatementFault();
    // The statements run since the calling thread's switch was armed.
    int StatementsSinceArmed() const;
    // A hold on demand, for the tests only (nothing in the program sets it),
    // where a test kills the process: before the spool, it runs on the storing
    // thread after door records due for the customer are stored and before
    // their statements go into the spool; before the sync, on the spool's
    // thread after they were written to the spool's file and before the file
    // is synced. An empty hold removes it.
    enum class HandOffPoint
    {
        BeforeSpool,
        BeforeSync,
    };
    void SetHandOffHold(std::function<void()> hold, HandOffPoint point = HandOffPoint::BeforeSpool);
    // The same switch for the connections of every other thread, counted
    // together: the right writer's thread, a job's, whichever the work runs
    // on. The calling thread's own statements are not counted.
    void ArmStatementFaultElsewhere(int nStatement, StatementFault fault);
    void DisarmStatementFaultElsewhere();
    int StatementsSinceArmedElsewhere() const;
    // A hold on demand, for the tests only (nothing in the program sets it):
    // the first statement of another thread whose text contains strPart runs
    // hold first, on that thread, so that a test sees what the window does
    // while that statement is still to come; the statement then meets the
    // fault the hold returns (None: it runs). The hold is used once; an empty
    // one removes it.
    void SetStatementHoldElsewhere(const QString& strPart, std::function<StatementFault()> hold);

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
    // Opens the calling thread's connection now, when it is not open yet: a
    // thread that must answer at once (the live-event recorder's) pays for the
    // connect before its first statement. Reports nothing; false leaves the
    // connect to the first statement, which reports as always.
    bool OpenThreadConnection();
    // The main query of the calling thread: m_pQuery on the thread that ran
    // InitDB, a query of the thread's own connection on any other; null before
    // InitDB.
    QSqlQuery* MainQuery();

    // This client's address and its two right change tables (the address read as
    // an unsigned number, followed by "_DEVICE_RIGHT_CHANGE" / "_ROLE_RIGHT_CHANGE").
    QString GetLocalIp() const { return m_strLocalIp; }
    QString GetDeviceRightChangeTable() const { return m_strDeviceRightChangeTable; }
    QString GetRoleRightChangeTable() const { return m_strRoleRightChangeTable; }
    // The client the change tables belong to (the address as a number); it
    // also names the role-door marks this client settles.
    QString GetChangeClient() const { return m_strChangeClient; }
    // Works from now on with the change tables of another address, made when
    // missing: the address names a client, so a test can play several clients
    // of one database in one process. Call it while no download, commit or
    // change-record job runs.
    bool UseChangeTablesOf(const QString& strAddress);

    // Why the connection to the customer's database was not opened at the last
    // InitDB (empty when there was none to open, or it opened). Such a failure
    // does not stop the local database from opening. The open itself runs on
    // the worker loop, so its failure arrives here (and as ShowMessageSignal on
    // the window thread) once the worker has tried; a driver's configuration
    // that is missing is known when InitDB returns.
    QString GetSyncError() const;

    // --- Customer database synchronisation (sync_connection.cpp, sync_card_events.cpp,
    //     sync_card_numbers.cpp, sync_change_records.cpp) ---------------------
    // SyncDataBase.ini SyncType, read by InitDB: 1 card numbers from the
    // customer's SQL Server, 2 card events to its Oracle server, 3 its
    // change-record system on SQL Server; anything else: no synchronisation.
    // The connection is "tovana_Syncmysql" on the thread that ran InitDB, and a
    // connection of its own on every other thread (the worker loop), as for the
    // default connection. What must not wait for the customer's server runs on
    // the worker loop (loop 4): the card events of types 2 and 3 and the
    // change-record jobs, which report through SendFinshedResult.

    static const char* const kSyncConnection;
    int GetSyncType() const { return m_nSyncType; }
    // The customer connection of the calling thread; invalid when InitDB
    // registered none (no synchronisation, or its driver is missing).
    QSqlDatabase SyncThreadConnection();

    // Runs one statement on pQuery, a query of SyncThreadConnection(). Opens the
    // connection when it is closed; a lost connection is reopened and the
    // statement run once more (a second failure leaves its text and "\t;" in
    // the last error). A connection that cannot be opened is reported through
    // ShowMessageSignal (bShowMsg, on the thread that ran InitDB) or
    // SendFinshedResult(99, ...), once until a statement succeeds again. Other
    // failures leave the last error alone: read GetSyncFailure().
    bool ExecSyncSql(QSqlQuery* pQuery, const QString& strSql, const QString& strConnection, bool bShowMsg);
    // The failure of the last ExecSyncSql of the calling thread.
    struct SyncFailure
    {
        QString strNativeCode;
        QString strSqlState;
        QString strText;
    };
    SyncFailure GetSyncFailure() const;
    // Tests put a runner in place of the driver to play failures no server
    // here gives (while no job runs); an empty runner restores the driver.
    using SyncStatementRunner = std::function<bool(QSqlQuery& query, const QString& strSql, SyncFailure* pFailure)>;
    void SetSyncStatementRunner(SyncStatementRunner runner);

    // Card events for the customer's database go into the spool of their sync
    // type before anything sends them ("SyncCardEventInfoToOracleDB",
    // "Task_LMTQSyncCardEvent"); the worker loop sends the spool in order and
    // marks what arrived, so an exit or a crash loses none and resends at most
    // the one on its way. A statement the server refuses stays held and is
    // tried again after the next success and at the next start; one it has
    // already counts as arrived.
    //
    // Type 2: one opened door to the Oracle table, spooled and sent at once on
    // the calling thread (the worker loop): true when it arrived (or is not
    // sent), false while it is held. SyncOldCardEventInfo sends what is held.
    bool SyncCardEventInfo(ACCESS_CARDEVENT event);
    bool SyncOldCardEventInfo();
    // Type 3: the card event for "t_changeshuaka", spooled, and its sending
    // posted to the worker loop. A failure of a statement's first sending is
    // reported as SendFinshedResult(4, 0, text). The task spools and sends at
    // once.
    void LMTQSyncCardEvent(ACCESS_CARDEVENT event);
    void Task_LMTQSyncCardEvent(ACCESS_CARDEVENT event);
    // At exit, once nothing hands events on any more: lets the worker loop send
    // what the spool holds for at most nWaitMs; true when all of it arrived.
    // What is left is sent at the next start.
    bool FinishCardEventHandOff(int nWaitMs);

    // Type 1: a person without a card number takes the newest one of
    // [qcardchange]. A card another person holds (letter case aside) is
    // refused: false, and the last error names the holder.
    bool SyncStaffCardNumber(STAFF* pStaff);
    bool SyncStaffCardNumbers(std::vector<STAFF>* pVecStaff);
    // The same in two steps, for a run over many persons on one thread. Opens
    // this thread's customer connection once, without a report of its own
    // (the run tells its failure); false with the reason when it cannot.
    bool OpenSyncForThisThread(QString* pError);
    // The newest card [qcardchange] lists for the person, empty when none.
    bool NewestCustomerCard(const QString& strOwnerCode, QString* pCard, QString* pError);
    // Stores the card for the person while the person stored still has no
    // card, unless another person holds it (then false, the error naming the
    // card and its holder): one transaction with the card's check, the
    // person's dropped cards and the marks that write the card to the
    // controllers of the person's rights. pStaff takes the card only once it
    // is stored; a person who has a card by now (or is gone) keeps what it
    // has: true, pStaff unchanged.
    bool StoreCustomerCard(STAFF* pStaff, const QString& strCard, QString* pError);

    // Type 3: the change-record jobs, posted to the worker loop. 1 reload the
    // customer's change records into ACM_LMTQ_CHANGERECORD, 2 turn them into
    // persons and pending rights, 3 archive them; each reports
    // SendFinshedResult(1, 2 or 3, 1 or 0, text). Job 2 stores every staged
    // row that passes and sets aside, staged with its reason, each row the
    // database refuses (a card another person holds, say): it is taken again
    // by every later job 2, and reported once, when it is refused anew or for
    // another reason, as SendFinshedResult(5, 0, a line per row) before its
    // own result, which is 1 when it stored a row. Job 3 archives the rows
    // stored and leaves those set aside.
    void LMTQReloadChangeRecord();
    void LMTQReadChangePerson();
    void LMTQFinishedChangePerson();
    void Task_LMTQReloadChangeRecord(int nLastId);
    void Task_LMTQReadChangePerson();
    void Task_LMTQFinishedChangePerson();
    // Job 2's store on the calling thread's connection, in one transaction:
    // each staged row stored whole (its person, companion row, deletions of
    // its rights and its rights on the named controllers) or set aside.
    // False, with the reason and nothing stored, when the transaction failed
    // (a lost connection, a deadlock's victim run again too often).
    struct ChangeRecordIntake
    {
        int nStaged = 0;
        int nStored = 0;
        QStringList setAside;  // "user (card): reason" of each row refused anew
    };
    bool ImportChangeRecordPersons(ChangeRecordIntake* pIntake, QString* pError);

    // --- Private local database server (local_server.cpp) --------------------

    // Starts the client's own MariaDB server on its data folder beside the
    // executable (initialised on first use) and waits for it. A server of that
    // folder that is already running is not touched. Start-up calls it only for
    // an installation whose Config.ini chooses the private server. When the
    // server does not run afterwards, the last error says why.
    void StartMySqlService();
    // Whether a connection to strHost goes to the client's own server: the
    // host is this machine and Config.ini DataBase/PrivateServer chooses it. A
    // setting not made yet counts as the private server for a data folder of
    // it, and for a new installation whose Config.ini names no server; either
    // is written into Config.ini once InitDB has opened the database there.
    bool UsesPrivateServer(const QString& strHost);
    // The port of the server the last InitDB was asked for; for the private
    // server, the one it listens on.
    int ServerPort() const;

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

    // pRead: the settings the change was made from. The change is then
    // refused, and nothing stored, when the current settings are no longer
    // those (another client stored its own meanwhile): they would be lost
    // unseen.
    bool SetCheckCardInfo(CHECKCARD_INFO info, const CHECKCARD_INFO* pRead = nullptr);
    bool GetCheckCardInfo(CHECKCARD_INFO* pInfo);
    bool GetCheckCardPasswordHistory(QList<STRING_PAIR>* pList);
    // The settings the object keeps: read at start-up, replaced by every
    // successful read or store. They read no table.
    int GetCheckCardType() const { return m_CheckCardInfo.CHECKCARD_TYPE; }
    QString GetCheckCardPassword() const { return m_CheckCardInfo.CHECKCARD_PASSWORD; }
    int GetPsamCardSlot() const { return m_CheckCardInfo.PSAMCARD_SLOT; }

    // --- Access rights (right_changes.cpp, right_reads.cpp, roles.cpp, role_persons.cpp,
    //     right_lookups.cpp, right_commit.cpp, right_migration.cpp, device_rights.cpp) ---
    // Edits go into this client's change tables; the commit folds what the
    // controllers accepted into the committed tables. Right type 1 = role right
    // (DEVICE_CODE of the record holds the role code), any other = device right.

    // Change rows: one at once (RIGHT_SOURCE 1 updates the pending row), or
    // queued and sent as one execution at the 101st statement or on a flush. A
    // failed flush stores none of the batch and drops it; only that flush fails.
    bool SaveRightChange(ACCESSRIGHT right, int nRightType);
    // Several change rows (each with its right type) at once: all of them or,
    // on any failure, none of them.
    bool SaveRightChanges(const std::vector<std::pair<ACCESSRIGHT, int>>& rights);
    bool AddRightChangeToBatch(ACCESSRIGHT right, int nRightType);
    bool ModifyRightChangeToBatch(ACCESSRIGHT right, int nRightType);
    bool FlushRightChangeBatch();
    bool CopyDoorRight(int nSourceDevice, int nSourceDoor, int nTargetDevice, int nTargetDoor);
    bool CopyStaffRight(QString strSourceOwner, QString strTargetOwner, int nSourceRole, int nTargetRole);
    // The count of full downloads (FULL_WRITES_BASE) a confirmed change row
    // gets when something else was written over it since: no count of full
    // downloads is ever this, so its commit rewrites the pair.
    static constexpr qint64 kWrittenOverFullWrites = -1;

    // Reads for the writers and editors. Device and person lists are SQL value
    // lists ("3,12" and "'A' ,'B' "); a list that is not one is refused.
    // pPersons: the card data and role rows of the rows' persons by person
    // number, read once for all their rows (ReadRightPersons); without it the
    // rows carry them.
    bool GetRightBySql(std::vector<ACCESSRIGHT>* pList, QString strSql, QString strOrder,
                       const QHash<QString, ACCESSRIGHT>* pPersons = nullptr);
    // bPrepare false: the change tables were prepared already (StoreRightBatch),
    // and only the rows prepared are read.
    bool GetDeviceRightList(std::vector<ACCESSRIGHT>* pList, QString strOwnerCode, int nDoorMask, int nDeviceCode,
                            bool bFromChangeTables, QString strDeviceList, QString strOwnerList,
                            bool bPrepare = true);
    bool GetAllDeviceRightList(std::vector<ACCESSRIGHT>* pList);
    int GetAllRightMap(QMap<QString, QString>* pMap, int nRightType);
    // The keys of this client's pending change rows, as GetAllRightMap keys them
    // ("person,device"; "person" for right type 1); -1 when the read failed.
    int GetPendingRightKeys(QSet<QString>* pKeys, int nRightType);
    // Person -> "role@role time@door rights" of the persons in service that hold
    // rights; the number of persons, -1 when the read failed.
    int GetStaffRightInfoMap(QMap<QString, QString>* pMap);
    // The person's removal from the controllers, queued for the next
    // download: every right it holds, committed or pending (a grant of this
    // or another client's change tables, sent or not, becomes a removal), and
    // its role. One transaction: all marked or none.
    bool DeleteStaffRight(QString strOwnerCode);
    // The same for many persons in one transaction: all are marked or none.
    bool DeleteStaffsRights(const QStringList& ownerCodes);
    // The same on every controller, whether a right of the person is known
    // there or not.
    bool DeleteStaffRightOnAllDevice(QString strOwnerCode);
    bool SetRightSyncOK(int nDeviceCode, QString strOwnerCode, QString strRecNumber);
    // What a right download's controllers confirmed, many entries at once and in
    // the order they came, on the calling thread's connection: all marked in one
    // transaction or, on any failure, none (the rows stay pending and the last
    // error says why). nRecNumber -1: a removed card record.
    struct RightConfirmation
    {
        int nDeviceCode = 0;
        QString strOwnerCode;
        qint64 nRecNumber = -1;
        qint64 nSendStamp = -1;  // the sending the entry answers (SEND_STAMP), -1 when the answer names none
    };
    bool SetRightsSyncOK(const std::vector<RightConfirmation>& confirmations);
    // right_downloads.cpp. Every right download, whatever its kind, is noted
    // before its first card goes out and checked at its end, on the calling
    // thread's connection, each in one transaction.
    // BeginRightDownload: the controller's downloads whose client is gone are
    // closed first (as CloseAbandonedRightDownloads); then the download with
    // the cards it is about to write (pNote->writtenCards, and for a full one
    // its persons and the full write as NoteFullRightWrite notes it before
    // its writes); pNote->nDownloadId names it. Refused, the download must
    // write nothing.
    bool BeginRightDownload(RightDownloadNote* pNote);
    // EndRightDownload: each card it wrote that its person no longer holds
    // (the person deleted meanwhile, or the card given up) is queued for
    // removal from the controller; a full one's end is noted
    // (NoteFullRightWrite); the note goes. Refused, everything stays for the
    // next try.
    bool EndRightDownload(const RightDownloadNote& note);
    // The downloads whose client ended before their end (its connection, and
    // with it the lock it held, gone) are ended as EndRightDownload ends them,
    // from what they noted; nDeviceCode 0: of every controller. At every
    // start of a client, and by each download of the controller first.
    bool CloseAbandonedRightDownloads(int nDeviceCode = 0);
    // A full right download has written the controller's card records over
    // whatever any client had written there: a confirmation sent to it before
    // is out of date at its commit. Noted before the download writes (a
    // confirmation made before stays out of date when the note at its end is
    // refused) and at its end. On the calling thread's connection.
    // nCommitsBase: the controller's count of commits (ReadRightCommits) read
    // before the download read its rights; when a commit has taken a
    // confirmation of the controller since, writtenOwners and every person the
    // controller now grants are marked for rewriting. -1: not read.
    // writtenCards: the cards the download wrote, person -> card list; a card
    // its person no longer holds (the person deleted meanwhile, or the card
    // given up) is queued for removal from the controller.
    // The count is odd from the note before the writes to the one at their
    // end: a full download is writing the controller, or its end was never
    // noted, and every confirmation of the controller is out of date.
    bool NoteFullRightWrite(int nDeviceCode, qint64 nCommitsBase = -1, const QStringList& writtenOwners = {},
                            const QHash<QString, QString>& writtenCards = {}, bool bBeforeWrites = false);
    // The cards of deleted persons queued for the controllers of the list
    // ("3,12"; "" every controller), taken up by the download that reads
    // them: one removal entry per controller, of no person (OWNER_CODE ""),
    // its cards as dropped ones, with a stamp of this reading. Its
    // confirmation (SetRightsSyncOK) clears what this reading took.
    bool ReadCardRemovals(std::vector<ACCESSRIGHT>* pList, const QString& strDeviceList);
    // The controllers whose removal queue holds cards of these persons: a
    // delete that queued them starts their download itself.
    bool CardRemovalControllers(const QStringList& owners, QList<int>* pControllers);
    // The persons (OWNER_CODE, each once) whose cards wait in the removal
    // queue of the controller; empty when none waits. A controller put back
    // in service takes its queue up at once.
    bool CardRemovalOwners(int nDeviceCode, QStringList* pOwners);
    // Every controller's count of commits that took a confirmation of it.
    bool ReadRightCommits(QHash<int, qint64>* pCommits);
    // The codes of the controllers in service: no right download writes the others.
    bool ReadControllersInService(QSet<int>* pCodes);
    // The commit of written rights (below) on the calling thread's connection;
    // before each of its statements progress(statements done, all) is asked,
    // and false from it rolls the commit back (the next commit makes it).
    int CommitRightChanges(const std::function<bool(int nDone, int nTotal)>& progress);
    // The server's id of the calling thread's connection (0 when unknown), and
    // the interruption of the statement such a connection is running.
    qint64 ThreadConnectionId();
    bool InterruptStatementOf(qint64 nConnectionId);
    bool SetRightChangeOperType(ACCESSRIGHT right, int nRightType);
    bool DeleteCommittedRights(std::vector<ACCESSRIGHT> rights);
    bool GetDoorsWithoutRight(std::vector<DEVICE_DOOR>* pList, QString strOwnerCode);

    // Roles and their doors (1 success, 0 failure).
    int GetAllRole(std::vector<ACCESS_ROLE>* pList);
    int AddRole(ACCESS_ROLE role);
    int ModifyRole(ACCESS_ROLE role);
    int DeleteRole(QString strRoleCode);
    int GetRoleDoors(ACCESS_ROLE* pRole);
    int GetDoorsNotInRole(std::vector<DEVICE_DOOR>* pList, QString strRoleCode);
    int AddRoleDoor(int nDeviceCode, int nDoorCode, int nRoleCode);
    int DeleteRoleDoor(int nDeviceCode, int nDoorCode, int nRoleCode);
    // The role editor's OK on an existing role in one transaction: the name,
    // the doors added and removed marked, and every person of the role marked
    // for rewriting on the controllers of those doors (a mark any client's
    // next download of changes takes up).
    int ModifyRoleDoors(const ACCESS_ROLE& role, const std::vector<DEVICE_DOOR>& added,
                        const std::vector<DEVICE_DOOR>& removed);
    int GetRolesNotOfStaff(std::vector<ACCESS_ROLE>* pList, QString strOwnerCode);

    // The persons of a role. Queuing them is idempotent: a person pending
    // already is sent again. 0 (the last error says why) on failure.
    int AddRoleRightChange(int nRoleCode, int nOperType);
    int GetRoleRightBySql(std::vector<ACCESSRIGHT>* pList, QString strSql, QString strOrder);
    int GetRoleStaff(std::vector<ROLE_RIGHT_INFO>* pList, QString strOwnerCode, int nRoleCode);
    int GetRoleStaffBySql(std::vector<ROLE_RIGHT_INFO>* pList, QString strSql);

    // Lookups: the role rights a download writes; one person's current right
    // (pending row first, RIGHT_SOURCE 1, else the committed one, 2).
    int GetRoleRightList(std::vector<ACCESSRIGHT>* pList, QString strOwner, int nRole, QString strOwnerList,
                         QString strRoleList, int nDevice, QString strDeviceList, bool bFromChangeTable);
    int GetStaffRight(ACCESSRIGHT* pRight, int nRightType, bool bFromChangeTable);
    // Of the record numbers, those that a committed right says a person's card
    // was written under on the controller (directly, or through a role with a
    // door there): number -> person. False when the read failed.
    bool GetRecordOwners(int nDevice, const QList<qint64>& numbers, QMultiHash<qint64, QString>* pOwners);
    // Of the card numbers, those that a person holds now (in any of the
    // card's forms) while a right of theirs reaches the controller, committed
    // or pending in any client's change tables (or marked for rewriting
    // there): card -> person. A card one person dropped and another was
    // given is theirs on that controller.
    // False when the read failed.
    bool GetCardHolders(int nDevice, const QStringList& cards, QMultiHash<QString, QString>* pHolders);
    // card_grants.cpp, on the calling thread's connection. The person who
    // holds each card now (card key -> person code), any card of a list
    // included; a card nobody holds is not among them.
    bool ReadCardHolders(const QStringList& cards, QHash<QString, QString>* pHolders);
    // What each person is granted on the controller now (person code ->
    // grant; a person granted nothing there is absent): the committed rights
    // and role, overlaid with the rows other clients' downloads already
    // confirmed on controllers and with this client's own rows that its
    // commit takes (confirmed, or of the persons in sentOwners, whom the
    // running download has sent). With no persons named, every person
    // granted anything there.
    bool ReadCommittedGrants(int nDevice, const QStringList& owners, const QSet<QString>& sentOwners,
                             QHash<QString, CardGrant>* pGrants);
    // The same for every person granted anything on the controller, each
    // with its doors and card numbers only (person code -> cards).
    bool ReadGrantedCards(int nDevice, QHash<QString, GrantDoorsAndCards>* pCards);

    // The commit of written rights (right_commit.cpp tells how several clients
    // converge): all of it or, on any failure, none of it (the change rows then
    // stay for the next commit); every failing statement's text is in the last
    // error. The two are one: a role row is taken as written by what the
    // controllers confirmed of its person, whatever else the batch reported.
    int CommitRoleRightChanges();
    int CommitRightChanges();

    // The older right table converted once; the role lists of the doors (1, or 0
    // when they could not be read).
    int MigrateLegacyRights();
    int GetAllDoorRoleIds(QMap<QString, QString>* pMap);
    // The role lists of the doors as the role doors stand now, keyed as
    // GetAllDoorRoleIds keys them: every role with a row for the door (marked
    // or not), and the roles that hold the door (not marked withdrawn).
    int GetRoleDoorLists(QMap<QString, QString>* pTouching, QMap<QString, QString>* pHeld);

    // A right read back from a controller, stored as committed (saveMode 1 insert,
    // or update of the row that exists; else update).
    int SaveDeviceRight(ACCESSRIGHT right, int nSaveMode);
    // Card records of controller reads taken in together: the persons made of
    // cards nobody held, the persons whose card data a controller changed
    // (with the controller read; their records on the other controllers are
    // marked for rewriting, as ModifyStaff marks them), and each card's right
    // on its controller, stored as committed with its holder's summary and
    // state. A person is in a batch once at most. One transaction: all of it
    // or, on any failure, none of it.
    struct DrawnCardBatch
    {
        std::vector<STAFF> newPersons;
        std::vector<std::pair<STAFF, QString>> changedPersons;
        std::vector<ACCESSRIGHT> rights;
    };
    bool StoreDrawnCards(const DrawnCardBatch& batch);
    // --- Batch grants and revocations (right_batches.cpp) ----------------------
    // Both run on the calling thread's own connection, so that a batch of ten
    // thousand persons runs on a thread of its own.

    // One right of a batch as the change tables keep it: no card data of the
    // person rides along (a batch has a row per person and controller, and the
    // person is the BatchRows' own). DEVICE_CODE holds the role of a role row.
    struct BatchRight
    {
        BatchRight() = default;
        // A right's change-table columns; its person and card data stay behind.
        BatchRight(const ACCESSRIGHT& right);

        int DEVICE_CODE = 0;
        int DOOR_CODE = 0;
        QString TIME_TEMPLATE_ID;
        short Oper_Type = 0;
        qint64 RecNumber = -1;
        QString OLD_ROLE_CODE;  // role rows: the role held before, "" for none
        int RIGHT_SOURCE = 0;   // held rights (ReadBatchRights): 1 pending change row, 2 committed
    };
    // The rights the persons hold now, each person's pending change row first
    // (RIGHT_SOURCE 1), else the committed one (2): keyed "person,device" for
    // the device rights on the given controllers (right type 0), "person" for
    // the role rights (1; DEVICE_CODE holds the role). False when a read failed.
    // bLockPending, inside a transaction: the pending rows read (and the places
    // of those not there) stay locked until it ends.
    bool ReadBatchRights(const QStringList& persons, const QList<int>& devices, int nRightType,
                         QHash<QString, BatchRight>* pRights, bool bLockPending = false);
    // One person's change rows of a batch.
    struct BatchRows
    {
        QString strPerson;
        std::vector<BatchRight> deviceRows;
        std::vector<BatchRight> roleRows;
    };
    enum class BatchOutcome
    {
        Stored,     // every row stored
        Refused,    // the server refused some persons' rows: nothing stored
        Cancelled,  // progress said stop: nothing stored
        Failed,     // no transaction, or the connection went: nothing stored (GetLastError)
    };
    // Stores a batch's change rows all together or not at all. A new row is
    // inserted; a person's pending row takes the new right and is unsent again.
    // After every few persons progress(persons done) is asked, and false from
    // it rolls everything back. A person whose rows the server refuses goes to
    // *pRefused as "<person>\t<the server's error>"; the other persons are still
    // tried, so that every refusal is named, and then everything is rolled back.
    // bPrepareDownload: the download of changes that follows is prepared in the
    // same transaction (as GetDeviceRightList prepares it), the batch's device
    // rows stored already carrying what the preparation gives a row; read the
    // list then with bPrepare false. A deadlock's victim runs again whole.
    BatchOutcome StoreRightBatch(const std::vector<BatchRows>& rows, const std::function<bool(int nDone)>& progress,
                                 QStringList* pRefused, bool bPrepareDownload = false);
    // The same with the rows of persons nFrom to nTo - 1 (of nPersons) made
    // inside the store's transaction, part by part, from what make reads
    // there (ReadBatchRights, its pending rows locked): an edit of the same
    // persons stored meanwhile is built on rather than overwritten. False from
    // make (the reason in the last error) fails the batch.
    using BatchRowMaker = std::function<bool(int nFrom, int nTo, std::vector<BatchRows>* pRows)>;
    BatchOutcome StoreRightBatch(int nPersons, const BatchRowMaker& make, const std::function<bool(int nDone)>& progress,
                                 QStringList* pRefused, bool bPrepareDownload = false);

    // --- Controllers and doors (devices.cpp) ---------------------------------

    // DEVICE_LOGIN_PWD and PROJECT_PWD are stored as the controller needs them
    // back, and never written to the debug output.
    bool AddDevice(DEVICE device);
    // A controller that takes the next free number: the largest stored one
    // plus one, and at least nAtLeast (the caller's own controllers may hold
    // numbers another client has freed). The number is decided under a lock
    // in the store's transaction, so that two clients adding at once get two
    // numbers; numbered then gives the record what follows from its number
    // (its doors) before it is stored. On success *pDevice holds the record
    // as stored.
    bool AddDeviceWithNextCode(DEVICE* pDevice, int nAtLeast, const std::function<void(DEVICE*)>& numbered);
    // Every controller with at least one present door; the records are allocated
    // here and belong to the caller.
    bool GetAllDevice(std::vector<DEVICE*>* pVecDevice);
    // strSql delivers the rows of the list statement's shape, one controller's
    // rows next to each other. Empties the list first (without deleting).
    bool GetDeviceBySql(std::vector<DEVICE*>* pVecDevice, const QString& strSql);
    // The controller dialog's store, in one transaction and only while the
    // controller (with its doors) is at the version the dialog read
    // (device.nRowVersion), else refused with the other-operator text
    // (*pbOvertaken set). It writes the controller's columns and what the
    // dialog owns of each door (name, area, readers, in use): doors left out
    // are marked removed, doors named again are made present in their old
    // rows. A present door keeps its parameters and anti-passback as stored;
    // a door new to the controller, or back on it, takes the record's.
    bool ModifyDevice(DEVICE device, bool* pbOvertaken = nullptr);
    // "Name(code)" of a controller in a message: its remark, else its address.
    static QString DeviceRowName(const DEVICE& device);
    // The in-service switch: ENABLE of the controller and of its present
    // doors, and nothing else, on the rows as stored now; refused with the
    // other-operator text naming strName for a controller deleted meanwhile
    // (*pbGone set).
    bool SetDeviceInService(int nDeviceCode, int nEnable, const QString& strName, bool* pbGone = nullptr);
    // The door parameters the door-parameter dialog sets (state, hold time,
    // close timeout, always-open and holiday schedules) of one present door,
    // and nothing else of the door or its controller; refused for a door the
    // controller does not have. *pnVersion, when given, receives the
    // controller's version after the store.
    bool ModifyDoorParameters(const DEVICE_DOOR& door, qint64* pnVersion = nullptr);
    // The network dialog's store: the controller's address, subnet mask and
    // gateway (bAddress) and its login password (bPassword), nothing else,
    // only while the controller is at device.nRowVersion (else refused as
    // ModifyDevice is). *pnVersion, when given, receives the version after.
    bool ModifyDeviceNetwork(const DEVICE& device, bool bAddress, bool bPassword, bool* pbOvertaken = nullptr,
                             qint64* pnVersion = nullptr);
    // Whether the controller is still at device.nRowVersion, asked before a
    // dialog writes the controller itself; refused as ModifyDevice is.
    bool DeviceAtVersion(const DEVICE& device, bool* pbOvertaken);
    // The access state and anti-passback (DoorSetting) of present doors of
    // one controller, all or none: refused for a controller or door that is
    // no longer stored.
    bool StoreDoorSettings(int nDeviceCode, const std::vector<DoorSetting>& settings);
    // The stored settings of every present door of the controllers named, by
    // controller code.
    bool ReadDoorSettings(const QList<int>& devices, QMap<int, std::vector<DoorSetting>>* pSettings);
    // Deletes the controller, its doors, its persons' rights and its role doors.
    // pSteps, when given, receives each statement's name and milliseconds (a
    // benchmark's breakdown).
    using StatementTimes = std::vector<std::pair<QString, qint64>>;
    bool DeleteDevice(const QString& strDeviceCode, StatementTimes* pSteps = nullptr);
    bool GetDevice(DEVICE* pDevice);
    bool DeleteDevices(std::vector<DEVICE>& vecDevice);
    bool ModifyDoor(DEVICE_DOOR door);
    bool GetDoor(DEVICE_DOOR* pDoor);

    // --- Row versions (row_versions.cpp) --------------------------------------

    // The rows a form stores only as it read them. Each carries a version
    // (ROW_VERSION, read into the records' nRowVersion) that every store of
    // the row raises: of a person, of a controller or one of its doors, of a
    // multi-card group or one of its members.
    enum class VersionedRow
    {
        Person,      // ACM_owner by OWNER_CODE
        Controller,  // ACM_DEV_CONTROL by DEVICE_CODE, with its doors
        ComboGroup,  // ACM_COMBOCARD_GROUP by GROUP_ID, with its members
    };
    enum class RowAtVersion
    {
        Held,     // the row is at the version read, and locked to the commit
        Changed,  // another store changed it since
        Gone,     // it was deleted since
        Failed,   // the read failed; the last error says why
    };
    // Inside the store's transaction: the row locked and its version compared
    // with nReadVersion. The last error is set only on Failed.
    RowAtVersion LockRowAtVersion(VersionedRow row, const QString& strKey, qint64 nReadVersion);
    // The same for a form's store: false unless Held, the last error then
    // being the other-operator text naming strName ("name(code)") for a row
    // changed or deleted since (*pbOvertaken set: the window reads the row
    // again and the dialog keeps what was typed), or the database's reason.
    bool HoldsRowVersion(VersionedRow row, const QString& strKey, qint64 nReadVersion, const QString& strName,
                         bool* pbOvertaken);
    static QString OtherOperatorText(VersionedRow row, RowAtVersion state, const QString& strName);
    // A store of a part the triggers do not see (a person's photo) raises the
    // version itself, inside its transaction.
    bool RaiseRowVersion(VersionedRow row, const QString& strKey);
    // One stored row as the window keeps it, read again: a form opens from
    // it, and a store or a refusal puts it into the cache.
    enum class RowRead
    {
        Read,
        Gone,    // no such row (a person: none in service)
        Failed,  // the read failed; the last error says why
    };
    RowRead ReadStoredStaff(const QString& strCode, STAFF* pStaff);
    RowRead ReadStoredDevice(int nDeviceCode, DEVICE* pDevice);

    // --- Persons: store (persons.cpp) ----------------------------------------

    // A new person, with its photo (strPhotoFile, "" for none) and the
    // departments its path needs that are not stored yet: one transaction, so a
    // refusal leaves neither the person nor a department nor a photo behind.
    // Every store of a person (this one, ModifyStaff, the batch forms, cards
    // drawn back, "Sync cards") refuses, in its own transaction, a card
    // another person holds, compared in the cards' one form (card_identity.cpp):
    // the last error then names the card and its holder. bCardOnce is left
    // from when only some callers asked for that; it changes nothing.
    bool AddStaff(STAFF staff, const QString& strPhotoFile = QString(),
                  const std::vector<DEPARTMENT>& newDepartments = {}, bool bCardOnce = false);
    // strOldCode: the code before the edit ("" = unchanged). bRewriteRights copies
    // the person's committed rights into this client's change tables, leaving out
    // the controller strExcludeDevice and those (and the role) that already have
    // a pending row of the person. strPhotoFile, when given, becomes the photo.
    // One transaction: a failure changes nothing.
    // A card dropped from the person's list ("11,22" becomes "11") is kept
    // with the person (OLD_CARD_NUMBER), so that the person's downloads remove
    // it from the controllers. A person no longer stored under strOldCode
    // (another client deleted it) is a failure: "No such person:" and the code.
    bool ModifyStaff(STAFF staff, bool bRewriteRights, QString strOldCode, const QString& strExcludeDevice,
                     const QString& strPhotoFile = QString());
    // The cards of strOldCards that strNewCards no longer names, joined by ","
    // (the sixteen last).
    static QString DroppedCards(const QString& strOldCards, const QString& strNewCards);
    // The person with its rights, committed or pending in any client's change
    // tables, its rewrite marks and its photo; its cards, current and dropped,
    // queued for removal on every controller they may be on (card_removals.cpp).
    // One transaction.
    bool DeleteStaff(const QString& strCode);
    // Many persons in one transaction: all go, with their rights and
    // pictures, or none does.
    bool DeleteStaffs(const QStringList& codes);
    // Which of the persons hold rights a delete must revoke first: a right
    // committed or pending in any client's change tables (a role row's old
    // and new role too), or a rewrite mark. Read from the database, never
    // from a cache; false when the read failed.
    bool PersonsHoldingRights(const QStringList& codes, QSet<QString>* pHolding);
    bool DeleteStaffList(const QList<QString>* pListCode);
    int GetRightStaffCount();

    // --- Persons: queries and pictures (person_queries.cpp) ------------------

    bool GetStaffBySql(std::vector<STAFF>* pVecStaff, const QString& strSql);
    bool GetAllStaff(std::vector<STAFF>* pVecStaff);
    int GetSuperPasswordCount(const QString& strCode);
    bool GetStaff(STAFF* pStaff);
    // The card lists the persons of codes hold now (code -> CARD_NUMBER); a
    // person not stored is not in it.
    bool GetStaffCards(const QStringList& codes, QHash<QString, QString>* pCards);
    // Stores the image file strFilePath as the person's photo (JPG, JPEG, BMP or
    // PNG) and, once stored, puts a copy into the photo folder. A file that
    // cannot be read is refused with its reason in the last error.
    bool SaveStaffPicture(const QString& strCode, const QString& strFilePath, QString strOldCode);
    // The cached photo file of the person ("" when it has none), extracted from
    // the database on a cache miss. Always true.
    bool GetStaffPicture(const QString& strCode, QString* pStrPicPath);
    // The file of the person's photo in the photo folder, without extension. A
    // code that could lead out of the folder is encoded; "" for an empty code.
    QString StaffPhotoBase(const QString& strCode) const;
    void RemoveStaffPhotoFiles(const QString& strCode) const;

    // --- Departments and areas (departments_areas.cpp) -----------------------

    bool AddDepartment(DEPARTMENT dept);
    bool GetAllDepartment(std::vector<DEPARTMENT>* pVecDept);
    bool ModifyDepartment(const QString& strDeptId, const QString& strDeptName, const QString& strFullName,
                          const QString& strFatherDeptId, const QString& strMemo, const QString& strOldFullName);
    bool DeleteDepartment(const QString& strDeptId);
    bool DeleteMarkedDepartments();
    bool DeleteDepartmentByFullName(const QString& strFullName);
    bool AddArea(AREA area);
    bool GetAllArea(std::vector<AREA>* pVecArea);
    bool ModifyArea(const QString& strAreaId, const QString& strAreaTid, const QString& strFullName,
                    const QString& strFatherAreaId, const QString& strMemo, const QString& strOldFullName);
    bool DeleteArea(const QString& strAreaId);
    bool AreaTidExists(const QString& strAreaTid);
    bool DeleteAreaByFullName(const QString& strFullName);
    // A new 17-character node id "yyyyMMddHHmmsszzz" from the clock, never the
    // same twice in this process: two nodes made within one millisecond get
    // consecutive ids.
    static QString NewTreeNodeId();
    // --- Time groups, holidays and multi-card groups (time_groups.cpp, holidays.cpp,
    //     schedule_slots.cpp, combo_cards.cpp) ---------------------------------------

    // The 128 time-group slots. GetNewTimeGroupNo allots the lowest free slot (one
    // past the last named slot when none is free, 0 on failure) and seeds an empty
    // slot table. A group or holiday named with blanks only is refused. A day's DAY_ENABLE is kept in its TIME_Count: 0 a day without
    // time, non-zero (or NULL) an enabled day; the days of a free slot read as enabled.
    // The readers give each group the slot's store (nSyncVersion) as read.
    // ModifyTimeGroup stores by the number alone, over whatever the slot holds:
    // an editor stores through SaveEditedTimeGroup.
    int GetNewTimeGroupNo();
    bool GetTimeGroup(int nGroupNo, TIME_GROUP* pGroup);
    bool GetAllTimeGroup(std::vector<TIME_GROUP>* pGroups);
    bool GetChangedTimeGroup(std::vector<TIME_GROUP>* pGroups);
    bool GetTimeGroupBySql(std::vector<TIME_GROUP>* pGroups, QString strSql);
    bool ModifyTimeGroup(TIME_GROUP group);
    bool AddTimeGroup(TIME_GROUP group);
    bool DeleteTimeGroup(int nGroupNo);
    bool DeleteTimeGroupByName(QString strName);
    // Settles the slot for every controller at once.
    bool SetTimeGroupSyncOK(int nGroupNo);
    // Per controller (schedule_sync.cpp): the pending slots this controller has
    // not written yet; its report that it wrote one, which settles the slot
    // once every controller has. Storing or freeing a slot makes every
    // controller write it again. The report names the store it wrote
    // (nSyncVersion of the slot it was given): one of a store that has been
    // overtaken by another counts for nothing. nUploadId names the upload
    // (BeginScheduleUpload) that wrote it, 0 for none: a report of an upload
    // that ran beside another client's with the slot at another store counts
    // for nothing either (which of the two the controller kept is unknown).
    bool GetChangedTimeGroup(std::vector<TIME_GROUP>* pGroups, int nDeviceCode);
    bool SetTimeGroupSyncOK(int nGroupNo, int nDeviceCode, qint64 nSyncVersion, qint64 nUploadId = 0);
    // For an upload to many controllers at once: per pending slot, the
    // controllers that wrote it already (GetChangedTimeGroup() reads the
    // slots), so that each controller picks its own without a read of its own.
    bool GetTimeGroupWrites(QHash<int, QSet<int>>* pWrittenBy);
    bool GetHolidayWrites(QHash<int, QSet<int>>* pWrittenBy);
    // Many reports at once, time groups and holidays mixed, as one
    // transaction: each is kept as SetTimeGroupSyncOK(nGroupNo, nDeviceCode, nSyncVersion)
    // or SetHolidaySyncOK keeps it, or none is.
    bool SetSchedulesSyncOK(const std::vector<SCHEDULE_WRITE>& writes);
    // An upload of the time groups (or the holidays) as other clients see it
    // (schedule_uploads.cpp): begun before the pending slots are read, on the
    // thread that makes this client's uploads (0 when it could not be
    // noted); the slots read and the store of each ((slot, SYNC_VERSION)),
    // noted before any is written; ended once no controller writes for it
    // any more. The uploads are this client's under a name it keeps for as
    // long as it runs: a connection made again takes the client's lock again
    // at once, and its uploads still running stay running.
    qint64 BeginScheduleUpload(bool bHolidays);
    bool NoteScheduleUploadSlots(qint64 nUpload, const QList<QPair<int, qint64>>& slotStores);
    bool EndScheduleUploads(const QList<qint64>& uploads);
    // The name that tells this client's uploads from every other client's,
    // made once per database object. A test names another to play a second
    // client in one process; call it while no upload under the name in use
    // is open.
    QString GetScheduleClient() const { return m_strScheduleClient; }
    void UseScheduleClient(const QString& strClient) { m_strScheduleClient = strClient; }

    // How an editor's store of a time group or holiday ended
    // (SaveEditedTimeGroup, SaveEditedHoliday).
    enum class SlotStore
    {
        Stored,     // stored; the record holds its slot and the store it now is
        Overtaken,  // another client freed, re-allotted or changed the slot since it was read
        Full,       // a new entry found no free slot
        Failed,     // the database refused the store
    };
    // The editor's store, decided by the database inside one transaction with
    // the slot's row locked: a new group (bNew) takes the lowest slot free at
    // the store, whatever number was free when the editor opened; a changed
    // group is stored only when its slot still holds the store it was read at
    // (nSyncVersion). Anything but Stored stores nothing, and the last error
    // says why. On Stored the record holds its slot number (its days too) and
    // the slot's new store.
    // nameOfSlot: the name a new entry is stored under, made from the slot
    // the store takes (a default name kept by the operator names that slot,
    // not the one free when the editor opened).
    SlotStore SaveEditedTimeGroup(TIME_GROUP* pGroup, bool bNew,
                                  const std::function<QString(int nSlot)>& nameOfSlot = {});
    SlotStore SaveEditedHoliday(HOLIDAY* pHoliday, bool bNew,
                                const std::function<QString(int nSlot)>& nameOfSlot = {});
    // A delete from the window's list: the slot is freed only while it still
    // holds the store the list read (nReadVersion), in one transaction with
    // the row locked. Overtaken when another client freed, gave again or
    // changed it since (the last error says so, in words of its own: nothing
    // was deleted): nothing is freed then.
    SlotStore FreeListedTimeGroup(int nGroupNo, qint64 nReadVersion);
    SlotStore FreeListedHoliday(int nHolidayNo, qint64 nReadVersion);
    // Inside the transaction of a right store or a door's schedule write: the
    // time group slot a dialog offered still holds the group it listed
    // (named, at the store nListedVersion). The row is share-locked until the
    // transaction ends, so no delete or store of the slot comes between.
    // False: the reason is in the last error; *pbChanged (if given) tells a
    // slot changed from a failed read.
    bool HoldsListedTimeGroup(int nGroupNo, qint64 nListedVersion, bool* pbChanged = nullptr);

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
    bool GetChangedHoliday(std::vector<HOLIDAY>* pHolidays, int nDeviceCode);
    bool SetHolidaySyncOK(int nHolidayNo, int nDeviceCode, qint64 nSyncVersion, qint64 nUploadId = 0);

    // Multi-card groups, one per door, keyed "door|controller".
    bool GetAllMuchCardOpenDoor(std::vector<COMBOCARD_GROUP>* pGroups);
    bool GetDeviceMuchCardOpenDoor(std::vector<COMBOCARD_GROUP>* pGroups, int nDeviceCode);
    bool GetMuchCardOpenDoor(QString strGroupId, COMBOCARD_GROUP* pGroup);
    // The members of the groups as a write sends them to a controller, by the
    // one rule every path that writes a group follows: a member is the person
    // in service who holds now the first card of its saved card text that
    // such a person holds (in any of the card's forms, as a read of the group
    // takes it), and is written as that person's first card in its list order,
    // in its one form (CARDID); one record per person in a small group, so a
    // count is met only by that many persons. A member nobody in service
    // holds a card of is left out.
    bool TakeComboMembersNow(std::vector<COMBOCARD_GROUP>* pGroups);
    // Why a group cannot be stored as it is ("" when it can): a small group
    // lists more members than a controller's door group holds.
    static QString ComboMembersRefusal(const COMBOCARD_GROUP& group);
    // A new group of a door: refused with the other-operator text (and
    // *pbOvertaken set) when the door has a group already, one another
    // operator stored since this window listed the door free.
    bool AddMuchCardOpenDoor(COMBOCARD_GROUP group, bool* pbOvertaken = nullptr);
    // The group with its members, stored as it is over whatever is stored.
    bool ModifyMuchCardOpenDoor(COMBOCARD_GROUP group);
    // A dialog's store of a group it read: only while the group with its
    // members is still at the version read (group.nRowVersion), else refused
    // with the other-operator text naming the group and *pbOvertaken set
    // (the window reads the group again, the dialog keeps what was typed).
    bool StoreComboGroupAsRead(const COMBOCARD_GROUP& group, bool* pbOvertaken);
    // The group's name in a message: its door's name and its id.
    static QString ComboGroupName(const COMBOCARD_GROUP& group);
    // ENABLE alone, whether or not such a group is stored (the open-mode
    // dialog switches whatever group its door has).
    bool SetMuchCardOpenDoorEnable(QString strGroupId, bool bEnable);
    // The page's switch of a listed group: ENABLE alone on the group as
    // stored now, refused with the other-operator text naming strName when
    // the group was deleted meanwhile (*pbOvertaken set).
    bool EnableStoredComboGroup(const QString& strGroupId, bool bEnable, const QString& strName,
                                bool* pbOvertaken = nullptr);
    // One group as the window keeps it (with its roles and version), read
    // again: a dialog opens from it, and the window takes it after a store
    // or a refusal. Gone: no group of an enabled door has the id.
    RowRead ReadStoredComboGroup(const QString& strGroupId, COMBOCARD_GROUP* pGroup);
    bool DeleteMuchCardOpenDoor(QString strGroupId);
    // The person SELECT behind the persons a multi-card group may offer for the
    // given doors (controller code -> door numbers "0,2") or roles ("4,9"): active
    // persons holding a right on the chosen doors of every controller, or one of
    // the roles.
    static QString DoorRightStaffSql(const QMap<int, QString>& doorsByDevice, const QString& strRoleCodes);
    // Appends those persons.
    bool GetDoorRightStaff(std::vector<STAFF>* pStaffs, QMap<int, QString>* pDoorsByDevice, QString strRoleCodes);
    // --- Door records and alarm log (door_records.cpp) ----------------------

    // Store card events as door records (and attendance swipes) and alarms. An
    // event that is already stored counts as stored; any other failure is
    // appended to the last error and the rest of the batch is still stored.
    // Under sync types 2 and 3 every door record this call newly stored is
    // handed on to the customer's database (on the worker loop); one stored
    // before was handed on then.
    bool AddOpenDoorRecords(std::vector<ACCESS_CARDEVENT> vecEvent);
    bool AddAlarmRecord(ACCESS_CARDEVENT event);
    bool AddAlarmRecords(std::vector<ACCESS_CARDEVENT> vecEvent);
    // Newest first, nRowLimit rows from nStartId down (0 = from the newest). With
    // nBuildIndex set, pMapBlock gets the first row id of every block of
    // nRowLimit rows. Both append; *pTotalCount (the number of records of the
    // whole search) is written on success only, and not counted when null.
    bool GetOpenDoorRecordPage(std::vector<ACCESS_CARDEVENT>* pVecRecord, std::map<int, int>* pMapBlock,
                               OPENDOOR_QUERY_CONDITION condition, int* pTotalCount, int nRowLimit,
                               int nStartId, int nBuildIndex);
    bool GetAlarmRecordPage(std::vector<ACCESS_CARDEVENT>* pVecRecord, std::map<int, int>* pMapBlock,
                            ALARM_QUERY_CONDITION condition, int* pTotalCount, int nRowLimit, int nStartId,
                            int nBuildIndex);
    // The number of records of a search and the newest one's id (0 for none),
    // in one pass.
    bool CountOpenDoorRecords(const OPENDOOR_QUERY_CONDITION& condition, int* pTotal, int* pNewestId);
    bool CountAlarmRecords(const ALARM_QUERY_CONDITION& condition, int* pTotal, int* pNewestId);
    // The first row id of every block of nRowLimit rows of the records up to
    // nNewestId (block 0's included), appended to pMapBlock.
    bool GetOpenDoorRecordBlocks(std::map<int, int>* pMapBlock, const OPENDOOR_QUERY_CONDITION& condition,
                                 int nRowLimit, int nNewestId);
    bool GetAlarmRecordBlocks(std::map<int, int>* pMapBlock, const ALARM_QUERY_CONDITION& condition, int nRowLimit,
                              int nNewestId);

    // --- Attendance rules and person-days (attendance.cpp) -------------------

    bool GetAttendanceParameter(ATTENDANCE_PARAMETER* pParameter);
    bool SetAttendanceParameter(ATTENDANCE_PARAMETER parameter);
    // Stores the person-days whose ATT_TYPE is not 0; false when any was refused.
    bool AddAttendancePersonRecords(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord);
    // Stores one person-day (not one whose ATT_TYPE is 0): the row of that person
    // and date is rewritten, or a row is added.
    bool SaveAttendancePersonRecord(ATTENDANCE_PERSON_RECORD record);
    bool GetAttendanceRecord(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord, RECORD_QUERY_CONDITION condition);
    // The same list a part at a time, so that no caller holds it whole: how
    // many person-days it has, and nRows of them from position nFrom (0-based)
    // of its order, appended. With the list's count (nListCount, as read
    // above) a page in its second half is found from the end, which costs
    // half as much at the most.
    bool GetAttendanceRecordCount(const RECORD_QUERY_CONDITION& condition, int* pCount);
    bool GetAttendanceRecordPage(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord,
                                 const RECORD_QUERY_CONDITION& condition, int nFrom, int nRows,
                                 int nListCount = -1);
    // For reading it through in order (an export): up to nRows person-days
    // after *pAfter, appended; *pAfter moves to the last one read. Each part
    // costs the same however far in it starts.
    struct AttendanceListPosition
    {
        bool bStart = true;  // before the first row
        QString strCheckDate;
        QString strPersonCode;
        bool bCodeNull = false;
        quint64 nId = 0;
    };
    bool GetAttendanceRecordsAfter(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord,
                                   const RECORD_QUERY_CONDITION& condition, AttendanceListPosition* pAfter,
                                   int nRows);

    // --- Attendance computation and statistics (attendance_statistics.cpp) ---

    bool BuildAttendancePersonDays(std::vector<ATTENDANCE_PERSON_RECORD>* pVecRecord,
                                   RECORD_QUERY_CONDITION condition);
    // The pieces of a build a person at a time, so that the person-days of a
    // whole site are never held at once. The persons of the condition
    // (PERSON_CODE, PERSON_NAME, OWNER_DEP set) and the days of the range that
    // count (date, ATT_TYPE not 0), in person code order.
    bool ReadAttendancePersons(const RECORD_QUERY_CONDITION& condition,
                               std::vector<ATTENDANCE_PERSON_RECORD>* pPersons,
                               std::vector<std::pair<QString, int>>* pDays);
    // The first and last swipe of each person-day of pDays (built from the
    // persons above); persons empty: the swipes of every person.
    bool ReadAttendanceSwipes(const RECORD_QUERY_CONDITION& condition, const QStringList& persons,
                              std::vector<ATTENDANCE_PERSON_RECORD>* pDays);
    // In one transaction: the range's stored person-days of these persons are
    // replaced by days (those whose ATT_TYPE is not 0).
    bool ReplaceAttendancePersonDays(const RECORD_QUERY_CONDITION& condition, const QStringList& persons,
                                     std::vector<ATTENDANCE_PERSON_RECORD>* pDays);
    // The range's stored person-days of the condition whose person is no
    // longer among the persons a build reads.
    bool DeleteAttendanceOfOthers(const RECORD_QUERY_CONDITION& condition);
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

    // client_locks.cpp: the locks of the server that tell this client's
    // running work (uploads, downloads) from a gone client's, named so that
    // they outlive a connection. ClientLockName: "orvo-<kind>-<client>", and
    // with bPerConnection the number of the calling thread's connection.
    // HoldClientLock takes the lock on the calling thread's connection (kept
    // when that connection holds it; refused with the last error set when
    // another one does); whenever that connection is made again,
    // RetakeClientLocks (from OpenConnection) takes it again before anything
    // else runs on it, then runs the statement afterRetake gives ("" none).
    QString ClientLockName(const QString& strKind, bool bPerConnection);
    bool HoldClientLock(const QString& strName, std::function<QString()> afterRetake = {});
    void RetakeClientLocks(QSqlDatabase& db);

    // connection.cpp
    bool CreateDbOn(const QString& strConnection, const QString& strHost, const QString& strDbName,
                    const QString& strUser, const QString& strPwd, int nPort, bool bStartService);
    bool OpenConnection(QSqlDatabase& db);
    bool RunStatement(QSqlQuery* pQuery, const QString& strSql);
    void ReportConnectFailure(const QString& strError, bool bShowMsg);
    void OpenSyncConnection();
    static bool IsLostConnection(const QSqlError& error);
    // The text of the last failure of a statement run on query: the report of
    // a lost transaction, of a connection that could not be opened, or the
    // server's error.
    QString StatementFailure(const QSqlQuery& query);
    // How ExecMainSql keeps the failure of its statement in the last error.
    enum class ErrorMode
    {
        Replace,     // the failure becomes the last error
        Append,      // appended as it is
        AppendItem,  // appended with the "\t;" that ends an item of a list of failures
    };
    // Runs one statement on the main query through ExecSql; a failure is kept in
    // the last error (StatementFailure) as mode says.
    bool ExecMainSql(const QString& strSql, ErrorMode mode = ErrorMode::Replace);
    // The same on a query of the calling thread's own connection
    // (ThreadConnection()), for the reads and writes that also run off the
    // thread of the windows.
    bool ExecThreadSql(QSqlQuery& query, const QString& strSql, ErrorMode mode = ErrorMode::Replace);

    // The reads of ReadCommittedGrants and ReadGrantedCards, within the one
    // transaction each opens.
    bool ReadCommittedGrantsRows(int nDevice, const QStringList& owners, const QSet<QString>& sentOwners,
                                 QHash<QString, CardGrant>* pGrants);
    bool ReadGrantedCardsRows(int nDevice, QHash<QString, GrantDoorsAndCards>* pCards);
    // card_grants.cpp: the doors each person (those named, else everyone) is
    // granted on the controller now, as ReadCommittedGrants tells them, without
    // the persons' card data.
    bool ReadGrantDoors(int nDevice, const QStringList& owners, const QSet<QString>& sentOwners,
                        QHash<QString, CardGrant>* pGrants);

    // Transaction.cpp: the open transactions, one per connection (by name).
    class Transaction;
    struct TransactionState
    {
        int nDepth = 0;
        bool bReal = false;    // a server transaction, not the no-op of a driver without them
        bool bDoomed = false;  // a nested part failed
        bool bLost = false;    // the server no longer holds it (connection lost, deadlock)
        bool bRunAgain = false;  // lost to a deadlock or a lock wait: the work may run again whole
        QString strFailure;      // why it failed, once a statement in it failed
        // Savepoint -> whether the transaction was failed when it was set, and why.
        QHash<QString, QPair<bool, QString>> savepoints;
    };
    TransactionState TransactionOf(const QString& strConnection) const;
    // Inside the calling thread's transaction: a point to go back to, and the
    // way back to it. Going back undoes what ran after the point, so that a
    // statement refused after it no longer fails the whole; the transaction
    // is as it was at the point. False when the transaction is gone (the
    // last error says why).
    bool SetSavepoint(const QString& strName);
    bool RollbackToSavepoint(const QString& strName);
    // Whether the calling thread's transaction is gone with its connection
    // (or as a deadlock's victim).
    bool ThreadTransactionLost();
    void MarkTransactionLost(const QString& strConnection);
    // A statement of the open transaction failed: the transaction cannot
    // commit any more (bLost: the server already rolled it back).
    void MarkTransactionFailed(const QString& strConnection, const QString& strFailure, bool bLost,
                               bool bRunAgain);
    // The armed fault switches, by connection name.
    struct StatementFaultSwitch
    {
        int nAt = 0;
        int nSeen = 0;
        StatementFault fault = StatementFault::None;
        QString strExcept;  // the switch of the other threads: the connection it leaves out
        int nTimes = 1;
        QString strOnly;    // counts only the statements holding it; all when empty
    };
    StatementFault TakeStatementFault(const QString& strConnection, const QString& strSql);
    bool RunStatementOrFault(QSqlQuery* pQuery, const QString& strSql, StatementFault fault);
    std::map<QString, StatementFaultSwitch> m_faultSwitches;
    std::atomic<int> m_nArmedSwitches{0};
    // The statement hold: the text it waits for, the connection it leaves out.
    StatementFault RunStatementHold(const QString& strConnection, const QString& strSql);
    QString m_strHoldPart;
    QString m_strHoldExcept;
    std::function<StatementFault()> m_statementHold;
    std::atomic<bool> m_bHoldArmed{false};
    std::map<QString, TransactionState> m_transactions;
    mutable QMutex m_transactionMutex;

    // sync_connection.cpp, sync_card_events.cpp, sync_card_numbers.cpp
    bool RegisterSyncConnection(IniConfigHelp& ini, const QString& strSyncType);
    bool OpenSyncDb(QSqlDatabase& db, QString* pError);
    // The connection open for a statement, or reported and false.
    bool SyncReady(QSqlDatabase& db, bool bShowMsg);
    void ReportSyncConnectFailure(const QString& strError, bool bShowMsg);
    bool RunSyncStatement(QSqlDatabase& db, QSqlQuery& query, const QString& strSql);
    SyncFailure& ThreadSyncFailure() const;
    SyncDialect SyncDialectOf(const QSqlDatabase& db) const;
    bool PostWorkerTask(std::shared_ptr<Quillmoor::CKWTask> task, const char* pTaskName, const char* pCallerName,
                        int nLine);
    // Opens the worker's customer connection at a start and sends what the
    // spool holds; its failure (and a server that does not answer in time) is
    // reported by ReportSyncStartFailure.
    void Task_OpenSyncConnection();
    void ReportSyncStartFailure(const QString& strText);
    static QString CardEventSpoolName(int nSyncType);
    std::shared_ptr<SqlSpoolQueue> CardEventSpool() const;
    // Spools the statements of the events that are due for the customer;
    // returns the spool id of the first (0: none), posting their sending when
    // asked to.
    // *pWritten (when given): the statements reached the spool's file, or
    // there were none.
    quint64 HandOffCardEvents(std::vector<ACCESS_CARDEVENT> vecEvent, bool bPostSend, bool* pWritten = nullptr);
    // The two halves of it: the statements of the events that are due for the
    // customer (none while no hand-off is configured), and their append.
    QStringList CardEventStatements(std::vector<ACCESS_CARDEVENT> vecEvent);
    quint64 SpoolCardEventStatements(const QStringList& statements, bool bPostSend, bool* pWritten = nullptr);
    // The door records' own hand-off (door_record_handoff.cpp). Events stored
    // new are kept in ACM_RECORD_HANDOFF in the store's transaction, under a
    // batch of their own, and that batch is cleared once their statements are
    // synced in the spool's file, by a later store's transaction: a process
    // that dies between the two hands them off at its next start.
    QString NewHandOffBatch();
    // In the store's transaction: the rows of the batches the spool has synced
    // go; *pCleared names them (for the spool to forget once committed).
    bool ClearSyncedHandOffs(QSqlQuery& query, QStringList* pCleared);
    bool KeepForHandOff(QSqlQuery& query, const QString& strBatch, const QStringList& statements);
    void HandOffStoredBatch(const QStringList& statements, const QString& strBatch);
    void ResumeCardEventHandOff();
    void PostCardEventSend();
    // The customer's server answered (or not) the worker's last attempt: the
    // next is not made before a wait that grows while it stays away.
    void NoteCardEventServer(bool bReached);
    void ArmCardEventRetry(qint64 nWaitMs);
    static qint64 SteadyMs();
    void Task_SendCardEvents();
    // Sends what the spool holds, in order, refused statements too when asked
    // to (else only after a success); true when nothing is left.
    bool SendSpooledCardEvents(bool bRetryRefused);
    bool TakeOverCardNumber(STAFF* pStaff, QString* pError);
    // sync_change_records.cpp: a staged change record as the intake stores it.
    struct StagedChangeRecord
    {
        QString strUser;
        QString strCard;             // as the customer wrote it
        QString strControllerCard;   // the person's card (TOVANA_CARDID)
        QStringList devices;         // the codes of the named controllers this database has
        QString strRefusal;          // why an earlier intake set it aside, "" when none did
    };
    // The records' persons and rights in a few statements, inside the
    // intake's transaction; bCheckCards: the cards are checked first, so that
    // a refusal names the holder. False with the reason in the last error.
    bool StoreChangeRecords(const std::vector<StagedChangeRecord>& records, const QString& strCardPwd,
                            bool bCheckCards);

    // local_server.cpp
    static bool IsThisMachine(const QString& strHost);
    // Whether this installation runs its own server (Config.ini
    // DataBase/PrivateServer), deciding a missing setting on the way.
    bool PrivateServerChosen(bool bConfiguredServerAnswers);
    // DataBase/PrivateServer as decided by this connection set-up, else as
    // Config.ini holds it (-1: not decided).
    int RecordedPrivateServer();
    // Writes what the set-up decided into Config.ini; InitDB calls it only
    // once the database has been opened on that server.
    void RecordServerChoice();
    void ApplyLocalServer(QSqlDatabase& db) const;
    bool LocalServerRunning() const;
    bool UseRunningLocalServer(QSqlDatabase& db);
    // The private server, open on db through its socket, tells the port it
    // listens on; that one is used and kept (Config.ini) when the given
    // one differs.
    void TakeLocalServerPort(QSqlDatabase& db);
    bool CreateLocalServerAccount();

    // schema_upgrade.cpp
    bool TableExists(const QString& strDbName, const QString& strTable);
    bool HashPlainSysUserPasswords();
    // Record numbers of tables made by older versions as 32-bit columns.
    bool WidenRightRecordNumbers();
    // text_columns.cpp: tables of older versions rebuilt in utf8mb4, and text
    // columns made narrower than the values they copy widened.
    bool ConvertTextToUtf8mb4(const QString& strDbName);
    bool WidenCopiedTextColumns();

    // card_identity.cpp: the persons' cards by their one form (ACM_OWNER_CARD
    // and the triggers that keep it), made or completed by the upgrade.
    bool UpgradeOwnerCards(const QString& strDbName);
    // row_versions.cpp: the version columns, their sequence and triggers.
    bool UpgradeRowVersions(const QString& strDbName);
    // A person's cards as a store claims them: strOwner the code the person is
    // stored under now ("" for a new one), strHeld the cards it held before.
    struct CardClaim
    {
        QString strOwner;
        QString strCards;
        QString strHeld;
    };
    // Inside the store's transaction: false, and the last error naming the
    // card and its holder, when a card of a claim that its person did not
    // hold before is held by another person. The cards looked at stay locked
    // to the commit.
    bool RefuseCardsOfOthers(const std::vector<CardClaim>& claims);

    // persons.cpp, person_queries.cpp: the statements of a person and of its
    // photo, run inside the callers' transactions; the photo file is copied
    // to the folder only after the commit.
    bool AddStaffRows(STAFF staff);
    // Many new persons with a statement per table (the codes all different).
    bool AddStaffsRows(std::vector<STAFF> persons);
    // OWNER_ACCESS_RIGHT_STATE as a person's change stores it.
    static int StoredRightState(const STAFF& staff);
    // Every controller that may hold a card record of the persons
    // (strQuotedCodes, quoted and joined by ",") but strExcludeDevice is
    // marked for rewriting, and the persons' rows already sent by any client
    // go out again: their card data changed.
    bool MarkCardRecordsForRewrite(const QString& strQuotedCodes, const QString& strExcludeDevice);
    // The statements of DeleteStaffs, inside its transaction.
    bool DeleteStaffsRows(const QStringList& codes);
    // card_removals.cpp. The controllers a card record of the persons of
    // strIn (a quoted list) may be on: a SELECT of (OWNER_CODE, DEVICE_CODE).
    static QString ReachedControllers(const QString& strIn, const QStringList& deviceTables,
                                      const QStringList& roleTables);
    struct CardRemoval
    {
        int nDeviceCode = 0;
        QString strCard;
        QString strOwnerCode;
    };
    // On the calling thread's connection, inside the caller's transaction.
    bool QueueCardRemovals(const std::vector<CardRemoval>& removals);
    bool QueueRemovalsOfDeleted(const QString& strIn, const QStringList& deviceTables, const QStringList& roleTables);
    // The cards a download wrote (person -> its card list) that their
    // persons no longer hold (or whose persons are gone).
    bool QueueCardsNoLongerHeld(int nDeviceCode, const QHash<QString, QString>& writtenCards);
    // right_downloads.cpp, inside the caller's transaction: the name of the
    // lock a client holds on each connection that runs its downloads; a
    // download's end; the downloads of gone clients ended.
    QString RightDownloadLock();
    bool EndRightDownloadRows(const RightDownloadNote& note);
    bool CloseAbandonedDownloadRows(int nDeviceCode);
    // The statement that clears the queue entries the confirmations took ("" for none).
    static QString ClearCardRemovalsStatement(const std::vector<RightConfirmation>& confirmations);
    bool ModifyStaffRows(const STAFF& staff, int nRightState, bool bRewriteRights, const QString& strOldCode,
                         const QString& strExcludeDevice, const QString& strPhotoFile, QString* pFormat);
    bool StorePictureRows(const QString& strCode, const QString& strFilePath, const QString& strOldCode,
                          QString* pFormat);
    void CachePictureFile(const QString& strCode, const QString& strFilePath, const QString& strOldCode,
                          const QString& strFormat);

    // sys_users.cpp
    static QString HashSysUserPassword(const QString& strPlain);
    static bool IsSysUserPasswordHash(const QString& strStored);

    // Access rights (right_*.cpp, roles.cpp, role_persons.cpp, device_rights.cpp)
    void NameChangeTables(quint32 nAddress);
    bool CreateRightChangeTables();
    QString DeviceChangeTable() const;
    QString RoleChangeTable() const;
    // client_change_tables.cpp: the change tables of every client on this
    // database (this client's included), as quoted identifiers.
    bool ReadClientChangeTables(QStringList* pDeviceTables, QStringList* pRoleTables);
    // "(SELECT <columns> FROM t1 UNION ALL SELECT <columns> FROM t2 ...)".
    static QString UnionOfTables(const QStringList& tables, const QString& strColumns);
    // The roles that a row pending in another client's role change table
    // concerns (its new, old or committed role), as decimal texts.
    bool ReadRolesPendingElsewhere(QStringList* pRoles);
    QString RightChangeInsert(const ACCESSRIGHT& right, int nRightType) const;
    // One edit into this client's change tables, within the caller's transaction.
    bool StoreRightChange(ACCESSRIGHT right, int nRightType);
    // After edits of this client: the removals a revoke of the persons left
    // in other clients' tables for the keys edited give way (right_changes.cpp).
    // By the edits themselves, or by conditions on alias O (each a statement:
    // device rows, role rows).
    bool RevokesYieldTo(const std::vector<std::pair<ACCESSRIGHT, int>>& edits);
    bool RevokesYieldTo(const QStringList& deviceWhere, const QStringList& roleWhere);
    // Inside the caller's transaction: false, and the last error "No such
    // person:" with the code, when one of the persons is not stored (deleted
    // by another client, say); the persons' rows stay locked to the commit,
    // so that a delete waits for the rights stored with them.
    bool RefuseMissingPersons(const QStringList& persons);
    // The same for controllers: "No such controller:" with the codes of those
    // not stored, their rows locked to the commit, so that a delete of the
    // controller waits for the rights stored for it (and takes them away).
    bool RefuseMissingControllers(const QList<int>& controllers);
    bool QueueRightChange(const QString& strSql);
    QString CheckedNumberList(const QString& strList, bool& bOk);
    QString CheckedTextList(const QString& strList, bool& bOk);
    QString DeviceRightSelect(const QString& strDeviceTable) const;
    // The device rights of a table that meet the conditions, with their
    // persons' card data and role rows (of the role table) read once a person
    // in the same snapshot.
    bool ReadDeviceRights(std::vector<ACCESSRIGHT>* pList, const QString& strDeviceTable,
                          const QString& strRoleTable, const QStringList& conditions, const QString& strOrder);
    bool ReadRightPersons(const QString& strOwnerSelect, const QString& strRoleTable,
                          QHash<QString, ACCESSRIGHT>* pPersons);
    // Before a download of changes: a device row for every (person, controller)
    // to be written, the unchanged role alongside, and the base of every row.
    // Device rows carrying nStoredStamp were stored in this transaction with
    // their base already (StoreBatchRows) and are left as they are.
    bool PrepareChangedRights(qint64 nStoredStamp = -1);
    // A stamp no sending has used.
    static qint64 NewSendStamp();
    // The (OWNER_CODE, DEVICE_CODE) pairs whose card record the pending role rows
    // Q picked by the condition change; the test of one role door T for them.
    // Only the controllers in service, unless bOutOfServiceToo.
    QString ConcernedControllers(const QString& strRoleRowCondition, bool bOutOfServiceToo = false) const;
    static QString RoleRowConcerns();
    // The committed right of a LEFT JOIN alias as BASE_RIGHT records it.
    static QString CommittedDeviceRightText(const QString& strAlias);
    static QString CommittedRoleRightText(const QString& strAlias);
    // The doors the role of a role row (an alias) gives a card record, as
    // ROLE_DOORS_BASE records them: "" for a row that takes the role away.
    static QString RoleDoorsText(const QString& strAlias);
    // The count of full downloads of a change row's controller, as FULL_WRITES_BASE records it.
    static QString FullWritesText(const QString& strAlias);
    // The removal of the persons from the controllers, as one transaction:
    // their committed rights (or every controller, bEveryController) and
    // every grant pending in any client's change tables become removals.
    bool MarkPersonsRemoved(const QStringList& ownerCodes, bool bEveryController);
    static DEVICE_DOOR DoorFromRow(const QSqlQuery& query, bool bIndexFromDoorCode, bool bReadAttendance);
    int ReadRolesWithDoors(std::vector<ACCESS_ROLE>* pList, const QString& strRoleSql, bool bPresentDoorsOnly);
    bool InsertRoleDoor(int nDeviceCode, int nDoorCode, int nRoleCode, ErrorMode mode);
    void CommitStatement(Transaction& tx, const QString& strSql, bool& bOk);
    // right_batches.cpp: the rows of persons [nFrom, nTo) in one statement per
    // table; with nStamp >= 0 the device rows carry that stamp and their base.
    bool StoreBatchRows(const std::vector<BatchRows>& rows, size_t nFrom, size_t nTo, qint64 nStamp);
    bool PartRevokesYield(const std::vector<BatchRows>& rows);
    BatchOutcome StoreRightBatchOnce(int nPersons, const BatchRowMaker& make,
                                     const std::function<bool(int nDone)>& progress, QStringList* pRefused,
                                     bool bPrepareDownload, bool* pbRunAgain);
    void RunRightCommit(Transaction& tx, bool& bOk, const std::function<bool(int, int)>& progress);
    int FinishRightCommit(Transaction& tx, bool bOk);

    // departments_areas.cpp: the department and the area tree share their
    // statements; a TreeTable names the columns of one of them.
    struct TreeTable;
    static const TreeTable s_departmentTree;
    static const TreeTable s_areaTree;
    bool AddTreeNode(const TreeTable& tree, const QString& strId, const QString& strIdPath,
                     const QString& strFatherId, const QString& strFullName, const QString& strMemo);
    bool ModifyTreeNode(const TreeTable& tree, const QString& strId, const QString& strIdPath,
                        const QString& strFullName, const QString& strFatherId, const QString& strMemo,
                        const QString& strOldFullName);
    bool ModifyTreeNodeRows(const TreeTable& tree, const QString& strId, const QString& strIdPath,
                            const QString& strFullName, const QString& strFatherId, const QString& strMemo,
                            const QString& strOldFullName);
    bool DeleteTreeNode(const TreeTable& tree, const QString& strId);
    bool DeleteTreeNodeRows(const TreeTable& tree, const QString& strId);
    bool DeleteTreeNodeByFullName(const TreeTable& tree, const QString& strFullName);
    bool ClearTreeReferences(const TreeTable& tree, const QString& strFullName);
    // time_groups.cpp, holidays.cpp, combo_cards.cpp
    // The slot a new time group or holiday takes: the lowest free one, else one
    // past the last named one; 0 when the look-up failed, -1 when the table has
    // neither (it is empty and must be seeded).
    int NextFreeSlot(const char* pTable, const char* pNumberColumn, const char* pNameColumn);
    // A name of nothing but blanks names no slot; storing one is refused (the
    // last error says why).
    static bool IsBlankSlotName(const QString& strName);
    bool RefuseBlankSlotName(const QString& strName);
    void ReadTimeGroupDays(QSqlQuery& dayQuery, TIME_GROUP* pGroup, bool bSorted);
    bool StoreTimeGroup(const TIME_GROUP& group, int nOperType);
    bool StoreTimeGroupRows(const TIME_GROUP& group, int nOperType);
    bool ReadHolidays(const QString& strSql, std::vector<HOLIDAY>* pHolidays, HOLIDAY* pOne);
    bool StoreHoliday(const HOLIDAY& holiday, int nOperType);
    bool StoreHolidayRow(const HOLIDAY& holiday, int nOperType);
    // schedule_sync.cpp: the controllers that wrote a pending slot.
    struct ScheduleTable
    {
        int nKind;  // 1 time groups, 2 holidays
        const char* pTable;
        const char* pNumberColumn;
        const char* pNameColumn;
        // What an editor's store is told: no slot free, its slot freed, its
        // slot stored by another client (schedule_slots.cpp); what a delete
        // from the window's list is told when the slot is not the one listed.
        const char* pNoFreeSlot;
        const char* pSlotFreed;
        const char* pSlotChanged;
        const char* pDeleteOvertaken;
    };
    // schedule_slots.cpp: inside the editor's transaction, the slot its store
    // takes, locked: the lowest free one for a new entry (bNew), else *pSlot
    // as long as it is named and still at the store nReadVersion. *pSlot and
    // *pVersion (the slot's store before this one) are set on Stored.
    SlotStore TakeScheduleSlot(const ScheduleTable& table, bool bNew, qint64 nReadVersion, int* pSlot,
                               qint64* pVersion);
    // An editor's store of the entry read from slot nSlotRead (at the store
    // nReadVersion), or of a new one: the slot taken, then store given the
    // slot and the store it makes, all in one transaction.
    SlotStore SaveEditedSlot(const ScheduleTable& table, bool bNew, int nSlotRead, const QString& strName,
                             qint64 nReadVersion, const std::function<bool(int nSlot, qint64 nStore)>& store);
    // The slot read at the store nReadVersion freed, with the row locked.
    SlotStore FreeListedSlot(const ScheduleTable& table, int nSlot, qint64 nReadVersion);
    static const ScheduleTable s_timeGroups;
    static const ScheduleTable s_holidays;
    static QString ScheduleSlot(const ScheduleTable& table, int nSlot);
    static QString NotWrittenBy(const ScheduleTable& table, int nDeviceCode);
    bool ForgetScheduleWrites(const ScheduleTable& table, const QString& strSlots);
    bool SetScheduleSyncOK(const ScheduleTable& table, int nSlot, int nDeviceCode, qint64 nSyncVersion,
                           qint64 nUpload);
    // schedule_uploads.cpp: the name of the lock this client's connection
    // holds while its uploads are open; the condition under which a report of
    // nUpload counts; the statement that runs again the client's uploads
    // another client ended while the lock was down ("" none).
    QString ScheduleUploadLock();
    QString ReopenScheduleUploads(const QString& strLock);
    static QString UploadRanAlone(const ScheduleTable& table, qint64 nUpload, int nSlot, qint64 nSyncVersion);
    bool GetScheduleWrites(const ScheduleTable& table, QHash<int, QSet<int>>* pWrittenBy);
    // The slots (a condition on the slot table) freed: pending until written.
    bool FreeScheduleSlots(const ScheduleTable& table, const QString& strSlots);
    // The slot settled for every controller at once.
    bool SetScheduleSlotSynced(const ScheduleTable& table, int nSlot);
    // The pending slots (strSlots: a condition on the slot table) every
    // controller has written are settled, and their reports forgotten.
    bool SettleWrittenSchedules(const ScheduleTable& table, const QString& strSlots);
    // A controller deleted: its reports go, and the slots only it had still
    // to write are settled. Inside the delete's transaction.
    bool SettleSchedulesWithout(qint64 nDeviceCode);
    // devices.cpp: the rows of a new controller and its doors, inside the
    // caller's transaction.
    bool InsertDeviceRows(const DEVICE& device);
    // devices.cpp: one stored row of strTable (strWhere names it) locked, then
    // given the columns; refused with strMissing when there is no such row.
    bool UpdateLockedRow(const QString& strTable, const QString& strWhere, const SqlColumnValues& cols,
                         const QString& strMissing);
    // devices.cpp: the controller's version as stored.
    bool ReadDeviceVersion(int nDeviceCode, qint64* pnVersion);
    // devices.cpp: cols (when bAnyColumn) stored on the controller's row
    // while it is at device.nRowVersion, in a transaction of their own.
    bool StoreControllerColumns(const DEVICE& device, const SqlColumnValues& cols, bool bAnyColumn,
                                bool* pbOvertaken, qint64* pnVersion);
    bool ReplaceComboMembers(const QString& strGroupId, const COMBOCARD_GROUP& group);
    bool CommitComboWrite(Transaction& tx);
    bool StoreComboGroup(COMBOCARD_GROUP group, bool bAsRead, bool* pbOvertaken);
    // The members of a group whose row is read, false (the last error set)
    // when a read failed.
    bool ReadComboMembers(QSqlQuery& memberQuery, COMBOCARD_GROUP* pGroup);
    // The person in service who holds a card now, as a group member is taken.
    struct ComboCardHolder
    {
        QString strOwnerCode;
        QString strOwnerName;
        QString strCards;
    };
    // The statement that reads the holders of the card keys, and its rows
    // taken (card key -> holder).
    static QString ComboCardHoldersSql(const QStringList& keys);
    static QHash<QString, ComboCardHolder> TakeComboCardHolders(QSqlQuery& query);
    // The member's person: the holder of the first card of strSaved that a
    // person in service holds; null when none does.
    static const ComboCardHolder* ComboMemberHolder(const QString& strSaved,
                                                    const QHash<QString, ComboCardHolder>& holders);
    bool ReadComboGroups(const QString& strSql, std::vector<COMBOCARD_GROUP>* pGroups, bool bWithRoles);
    // record_indexes.cpp: the indexes the record and attendance queries need.
    void UpgradeRecordIndexes(const QString& strDbName);

    // door_records.cpp: one page of a record query, readRow called per row
    // (no rows read when it is empty).
    bool CountRecords(const QString& strTable, const QString& strWhere, int* pTotal, int* pNewestId);
    bool RunRecordPage(const QString& strTable, const QString& strColumns, const QString& strWhere, int nRowLimit,
                       int nStartId, int nBuildIndex, const std::function<void(const QSqlQuery&)>& readRow,
                       std::map<int, int>* pMapBlock, int* pTotalCount);

    // batch_insert.cpp: many rows in few statements, each row's failure its own.
    // Returns which rows are stored; pNew, when given, gets which of them this
    // call stored (not there before): the caller then runs it inside a
    // transaction, which a row stored before does not fail.
    std::vector<bool> InsertRows(QSqlQuery& query, const QString& strInto, const QStringList& lstValues,
                                 bool bDuplicateIsStored, std::vector<bool>* pNew = nullptr);

    // The last error of the calling thread, which GetLastError returns: the
    // worker loop and the event recorder run statements of their own, and their
    // failures must neither hide nor overwrite what the GUI thread is told.
    QString& LastError() const;
    // Tells this object's last errors from those an earlier object left on a thread.
    const quint64 m_nInstance;
    // An outage was reported and no statement has succeeded since (any thread).
    std::atomic<bool> m_bOutageReported{false};

    // The query on the default connection that the methods use.
    QSqlQuery* m_pQuery = nullptr;
    // Statements queued for one joined execution by the right-change batches.
    QStringList* m_pSqlList = nullptr;
    bool m_bSupportTransaction = false;
    int m_nConnectType = 1;
    bool m_bFirstRun = false;
    QString m_strLocalIp;
    // Written by InitDB, read by the threads that hand events on.
    std::atomic<int> m_nSyncType{0};
    QString m_strChangeClient;
    // Names this client's upload lock (schedule_uploads.cpp), apart from
    // every other client's, whichever connection id the server gives.
    QString m_strScheduleClient;
    // client_locks.cpp, per lock of this client taken (by name): the
    // connection that holds it, and what runs once it is taken again. The
    // number of each connection in the names of per-connection locks. The
    // uploads begun under each upload lock that have not ended
    // (schedule_uploads.cpp). Any thread's reopen reads them, under
    // m_clientLockMutex.
    struct ClientLock
    {
        QString strConnection;
        std::function<QString()> afterRetake;
    };
    std::map<QString, ClientLock> m_clientLocks;
    std::map<QString, int> m_connectionNumbers;
    std::map<QString, QSet<qint64>> m_openScheduleUploads;
    mutable QMutex m_clientLockMutex;
    QString m_strDeviceRightChangeTable;
    QString m_strRoleRightChangeTable;
    CHECKCARD_INFO m_CheckCardInfo;
    ATTENDANCE_PARAMETER m_AttendanceParameter;
    QString m_strPhotoPath;
    // The customer's database: why it could not be opened, and the spool of the
    // card events for it (any thread, under m_syncMutex).
    mutable QMutex m_syncMutex;
    QString m_strSyncError;
    std::shared_ptr<SqlSpoolQueue> m_pCardEventSpool;
    std::atomic<bool> m_bSendPosted{false};
    std::atomic<bool> m_bStopHandOff{false};
    // No send is posted before this (steady ms), while the server stays away;
    // a timer posts one then. The wait itself belongs to the worker loop.
    std::atomic<qint64> m_nSendNotBefore{0};
    std::atomic<bool> m_bSendRetryArmed{false};
    std::atomic<int> m_nSendBackoffMs{0};
    // The start's open of the customer connection: answered, or given up waiting for.
    enum
    {
        kSyncOpenPending,
        kSyncOpenAnswered,
        kSyncOpenTimedOut,
    };
    std::atomic<int> m_nSyncOpenState{kSyncOpenPending};
    int m_nSyncOpenRun = 0;
    SyncStatementRunner m_syncRunner;
    // Hand-off batches of door records stored and not yet in the spool's file
    // (under m_syncMutex): a start-up's scan leaves them to their store.
    QSet<QString> m_handOffBatches;
    std::function<void()> m_handOffHold;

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
    // What the current connection set-up decided for Config.ini (the server
    // chosen, -1 nothing; the port the private server took, 0 none), kept
    // until InitDB has worked: a set-up that fails records nothing.
    int m_nServerChoice = -1;
    int m_nPortToRecord = 0;

    static CDataBase* s_pInstance;
};
