#pragma once

// One controller: its address and account, the login handle of the controller
// library, its door settings as a text map (the device map), its own queue of
// tasks and every operation on it. One class, spread over one source file per
// concern; each concern has its block below.
//
// The controller manager owns one object per registered controller and moves it
// to a polling thread, which runs its queued tasks; the device dialogs build
// short-lived objects of their own and call the operations directly on their
// thread. Threads meet at three places, all under the object's read-write
// lock: the GUI thread queues tasks, sets requests and rewrites the device map;
// the polling thread takes tasks and reads the map; the library's callback
// thread reads the map for live events. No library call is made and no signal
// is emitted while the lock is held.

#include "CardGrant.h"
#include "DeviceMetaTypes.h"
#include "DeviceRecords.h"
#include "DeviceTask.h"
#include "PersonRecords.h"
#include "RightDownloadNote.h"
#include "ScheduleRecords.h"
#include "UnnotedRightEnd.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QMap>
#include <QObject>
#include <QDateTime>
#include <QReadWriteLock>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class CDataBase;

class OrvoDeviceThread;
struct DeviceTaskData;
struct PendingSchedules;
struct RoleDoorLists;

class DeviceOper : public QObject
{
    Q_OBJECT

public:
    // The most doors a controller has; door digits and door keys run 0 to 3.
    static constexpr int kMaxDoors = 4;
    // The text buffer of every named-configuration read and write.
    static constexpr int kConfigBufferSize = 40960;

    explicit DeviceOper(QObject* parent = nullptr);
    ~DeviceOper() override;

    DeviceOper(const DeviceOper&) = delete;
    DeviceOper& operator=(const DeviceOper&) = delete;

    // --- Controller data and device map (device_map.cpp) -----------------------

    // Copies address, account and doors of a controller record. An address, user
    // or password that does not fit the library's buffers (19, 21 and 43
    // Latin-1 characters) is refused: false, and every later login fails with a
    // text that says why. A null record changes nothing.
    bool SetDeviceInfo(DEVICE* pDevice);
    // The device ID and the door settings of the record, without address and
    // account. Sorts the record's doors by door code.
    void UpdateDeviceMap(DEVICE* pDevice);
    // A copy of the device map, or one value of it (read under the lock).
    QMap<QString, QString> GetDeviceMap() const;
    QString GetDeviceMapValue(const QString& strKey, const QString& strDefault = QString()) const;
    // A door's state and anti-passback in the device map (door digit 0 to 3;
    // a value below 0 leaves that one). Noted by this object at once when it
    // wrote them to the controller, so that a write of the door's
    // configuration queued behind it sends them rather than what the window
    // held before it stored the change; and by the window for each door it
    // stored, without rewriting the doors it did not.
    void NoteDoorSettings(int nDoor, int nOpenMode, int nRepeatEnter);
    // A door's hold time, close timeout and always-open and holiday
    // schedules in the device map, the other doors as they are: noted by the
    // window when it took them as stored.
    void NoteDoorParameters(int nDoor, const DEVICE_DOOR& door);

    // Readings of a door's state and anti-passback against the writes of
    // them. Each task that writes them takes the next number of this
    // controller's door writes when it is queued. A reading carries the
    // number it was taken at, or kDoorReadingStale when a write of that door
    // was queued or running then (the write sets the door after it); the
    // window takes it only while no write of that door was queued since: a
    // reading older than a write must not stand over what the write sends.
    static constexpr qint64 kDoorReadingAlways = -1;
    static constexpr qint64 kDoorReadingStale = -2;
    // Before a door is read (polling thread); a write's own reading of what
    // it wrote takes DoorWriteCount before the write reads what to send.
    qint64 DoorReadingStamp(int nDoor) const;
    qint64 DoorWriteCount() const;
    bool DoorReadingCurrent(int nDoor, qint64 nStamp) const;
    // The doors (bit per door digit) whose state or anti-passback a task writes.
    static int DoorsWrittenBy(const DEVICE_TASK& task);

    bool IsLogin() const { return GetLoginHandle() > 0; }
    long GetLoginHandle() const { return m_lLoginHandle.load(); }
    int GetDeviceID() const { return m_nDeviceID.load(); }
    QString GetDeviceIP() const;
    OrvoDeviceThread* GetThread() const { return m_pThread; }
    // The type of the first queued task, 0 when none.
    int GetCurrentTaskType() const;
    void MoveToThread(OrvoDeviceThread* pThread);
    // How far back and how many stored records and log entries a draw takes.
    void SetLogDays(int nDays) { m_nLogDays = nDays; }
    void SetLogCount(int nCount) { m_nLogCount = nCount; }
    int GetLogDays() const { return m_nLogDays; }
    int GetLogCount() const { return m_nLogCount; }

    // OpereMessageSignal with this controller's address and the current task type.
    void ReportMessage(int nMsgType, const QString& strText);
    // Two or more collected failure texts joined by CR LF (the list is emptied);
    // otherwise "" and the list stays.
    QString GetErrorText();
    QList<QString>& GetErrorList() { return m_errorTexts; }
    // Stops listening when it was wanted, then replaces the address, port and
    // account that the library calls get (the texts shown stay).
    void SetLoginInfo(const QString& strIP, const QString& strPort, const QString& strUser, const QString& strPwd);
    static QString BytesToHex(const unsigned char* pData, int nLength);

    // Orders of the card download and of the doors.
    static bool RightRowLess(const ACCESSRIGHT& a, const ACCESSRIGHT& b);
    static bool DoorCodeLess(const DEVICE_DOOR& a, const DEVICE_DOOR& b);

    // --- Login and listening (login.cpp) -----------------------------------------

    // The access-control door count; false leaves *pDoorCount as it was.
    bool GetAccessCaps(int* pDoorCount);
    // The login handle, 0 on failure. With stages the login reports what the
    // main window shows of a fresh login (repeat-enter flags, door-lock pairing,
    // door states, door configurations, device information).
    long LoginDevice(bool bStages);
    void LogoutDevice();
    // After a call that found the connection gone or the login unknown: logs
    // in again as a first login does (stages reported) and resumes listening
    // as it was; true when the caller may repeat its call. A controller that
    // does not take the login stays logged out.
    bool LoginAgainIfDropped();
    // Before a task on a connection made earlier: one short question, and a
    // login again when the connection turns out to be gone.
    void CheckConnection();
    bool RebootDevice();
    bool RestoreDefaults();
    bool StartListen(const QString& strText);
    bool StopListen(const QString& strText, bool bAlwaysReport);
    // "door=state;" for every door digit whose state could be read.
    void GetDoorStatusText(const QString& strDoors, QString* pResult);
    // -1 when not logged in or unreadable, 0 without routes.
    int GetOpenDoorRouteNumber();
    QString GetRepeatEnterText() const { return m_strRepeatEnterText; }

    // --- Clock (clock.cpp) --------------------------------------------------------

    // The controller's clock as "yyyy-MM-dd hh:mm:ss", "" when it cannot be read.
    QString GetDeviceTime();
    // Sets the controller's clock to this PC's local time; with bReport the
    // result goes out as a message of task 2.
    bool SyncDeviceTime(bool bReport);
    bool SetDeviceTime(const controllerlib::DeviceTime& time);
    static QString FormatDeviceTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond);

    // --- Device information and firmware upgrade (device_info.cpp, upgrade.cpp) ----

    // "<records>+<cards>+<version>-<y>-<m>-<d> <serial>", "" when nothing could be read.
    QString GetDeviceInfoText();
    // Progress goes out as DeviceProcessSignal: 0 to 99 percent, -1 done, -2 failed.
    bool StartUpgrade(const QString& strFilePath);
    void StopUpgrade();
    // The library's progress callback (its upgrade thread); pUser is the controller object.
    static void UpgradeProgressCallback(long lLoginHandle, long lUpgradeHandle, int nTotalSize, int nSendSize,
                                        void* pUser);
    void OnUpgradeProgress(long lLoginHandle, long lUpgradeHandle, int nTotalSize, int nSendSize);

    // --- Network settings and account password (network.cpp) -----------------------
    // Each returns "" on success, else what went wrong.

    QString GetNetworkCfg(QString* pMask, QString* pGateway);
    QString SetNetworkCfg(const QString& strIP, const QString& strMask, const QString& strGateway);
    QString ModifyDevicePassword(const QString& strUser, const QString& strOldPwd, const QString& strNewPwd);

    // --- Controller search (search.cpp) ----------------------------------------------

    // The process-wide search for controllers; found ones reach the callback on
    // a library thread. A running search is stopped first.
    using SearchCallback = void (*)(const controllerlib::SearchedDevice* pDevice, void* pUser);
    static void StartSearchDevice(SearchCallback callback, void* pUser, int nReserved);
    static void StopSearchDevice();
    // One short search; a default controller record per controller found.
    static bool SearchLanDevices(std::vector<DEVICE>* pVecDevice);

    // --- Card and password records (card_records.cpp) ----------------------------
    // Each returns "" on success, else "<message>:<library error code>" or a
    // text that says why.

    // The record number of a card on the controller: a card number of one to
    // eight hexadecimal digits is its own record number; any other card text
    // gets one made from the whole text (never 0 or 0xFFFFFFFF), so two such
    // cards never share a number by accident. 0 for an empty text.
    static quint32 CardRecordNumber(const QString& strCardNumber);
    // The next records of a card search into *pBatch (cleared first, up to
    // its size): how many came, or below 0 when the read failed.
    static int NextCardRecords(int32_t nFindHandle, std::vector<controllerlib::CardRecord>* pBatch, int nWaitMs);
    QString InsertCardRecord(controllerlib::CardRecord* pRecord);
    QString UpdateCardRecord(controllerlib::CardRecord* pRecord);
    QString UpdatePasswordRecord(const QString& strPassword, const QString& strCardNumber,
                                 const controllerlib::CardRecord& record);
    QString RemovePasswordRecord(qint64 nRecNumber, const QString& strUnused, const QString& strCardNumber);
    QString RemoveCardRecord(controllerlib::CardRecord* pRecord);
    // Clears every card and password record; "" on success, else the failure text.
    QString ClearCardRecords();
    QString ReadCardRecordText(const QString& strCardNumber, QString* pText);

    // --- Right downloads (right_download.cpp, card_lists.cpp, fingerprint.cpp) -------

    // Dispatch (GUI thread): picks this controller's rows of the manager's
    // right list; false when there are none. What it picked travels with the
    // task (TakePreparedData), so a later dispatch never touches it.
    bool PrepareRights(std::vector<ACCESSRIGHT>* pRights, QString strDoors);
    // The same over a list that every controller of the dispatch shares: the
    // task keeps the row numbers it takes, not copies.
    // recordOwners: the record numbers this controller holds for other persons'
    // written cards, which no removal of this download may take. With the
    // dispatch's role door lists the roles of this controller's doors come
    // from them, and the role-door text is not needed.
    bool PrepareRights(const std::shared_ptr<const std::vector<ACCESSRIGHT>>& pRights, QString strDoors,
                       const QMultiHash<quint32, QString>& recordOwners = QMultiHash<quint32, QString>(),
                       const RoleDoorLists* pRoleDoors = nullptr);
    // The record numbers a download of these rows may remove although no card
    // of the row's person uses them now: a replaced card's stored number and
    // the cards dropped from a person's list. Owners' written cards among them
    // are read from the database at dispatch.
    static QSet<quint32> RemovalCandidates(const std::vector<ACCESSRIGHT>& rights);
    // The cards dropped from the persons' lists: whoever holds one of them now
    // on a controller keeps its record there.
    static QStringList DroppedCardNumbers(const std::vector<ACCESSRIGHT>& rights);
    // The picking itself, for the controller nDeviceId, on any thread: the
    // door role lists come from pRoleDoors when read, else deviceMapRoles
    // (the controller's device map, doors 0 to 3).
    static std::shared_ptr<DeviceTaskData> PickRights(const std::shared_ptr<const std::vector<ACCESSRIGHT>>& pRights,
                                                      int nDeviceId, const QString& strDoors,
                                                      const QMultiHash<quint32, QString>& recordOwners,
                                                      const RoleDoorLists* pRoleDoors,
                                                      const QStringList& deviceMapRoles);
    // The role lists of doors 0 to 3 from the device map.
    void ReadDoorRoleLists(QStringList* pLists) const;
    // The end of its last right download the database refused to note, if
    // any (any thread).
    std::shared_ptr<UnnotedRightEnd> UnnotedEnd() const { return m_pUnnotedEnd; }
    // Polling thread: writes and removes the card records of the rights the
    // running task carries, reporting every person and the end. The passes
    // stop between cards when the controller is to stop (IsTaskStopRequested)
    // and after kSilentCardsToGiveUp cards in a row that the controller did
    // not answer (when it does not answer a short question either); the
    // download then ends as failed, and the persons it did not write stay
    // pending for the next one.
    void DownloadRights();
    static constexpr int kSilentCardsToGiveUp = 3;
    // Fills the write and remove lists from the rows of rights that rows
    // names; the entries refer to those rows, which must outlive the lists.
    bool BuildCardLists(const std::vector<ACCESSRIGHT>& rights, std::vector<int> rows);
    // What a pass over a card list left undone: the entries it did not try,
    // and whether it gave up because the controller stopped answering.
    struct CardPassEnd
    {
        int nUntried = 0;
        bool bSilent = false;
    };
    CardPassEnd WriteCardList();
    CardPassEnd RemoveCardList();
    // card_reconcile.cpp. What a download's end did to make the controller
    // hold what the database grants now: records removed, records written
    // again, and the cards (by person) it left: those of entries not written
    // (their rows stay pending: queued where the person no longer holds
    // them), and those it could not settle (queued whoever holds them).
    struct SettleEnd
    {
        int nRemoved = 0;
        int nRewritten = 0;
        QHash<QString, QString> unwritten;
        QHash<QString, QString> unsettled;
        static void Add(QHash<QString, QString>* pCards, const QString& strOwnerCode, const QString& strCard);
        void Leave(const QString& strOwnerCode, const QString& strCard) { Add(&unsettled, strOwnerCode, strCard); }
    };
    // A card record as a download wrote it, kept for its end.
    struct TouchedCard
    {
        QString strCard;
        QString strOwnerCode;
        // False: written by nobody here (a dropped card kept for its holder
        // or taken off, strOwnerCode the person who dropped it, "" for the
        // removal queue), or by an entry that failed; what the controller
        // holds for it is not known.
        bool bKnown = true;
        // Not a card a pass wrote: written by the download's end for its
        // holder, taken off (bRemoved) by the end or the removal pass, or
        // perhaps written by a write entry that failed.
        bool bByEnd = false;
        // Removed by the download's end, or a queued or dropped card the
        // removal pass took off: looked at again, and written only when a
        // holder of the card is granted something here by then.
        bool bRemoved = false;
        // Read back: the record's number; -1 doors for a record of more
        // doors than a controller has.
        quint32 nRecord = 0;
        int8_t nDoors = 0;
        int8_t doors[kMaxDoors] = {};
        int32_t schedules[kMaxDoors] = {};
    };
    // The first nCount bytes from the text's hexadecimal pairs (0 for a pair
    // that is not hexadecimal) in a zeroed buffer of 768 bytes; nCount is kept
    // within the buffer.
    static std::unique_ptr<unsigned char[]> HexToBytes(const QString& strHex, int nCount);
    void CollectFingerprint(int nReader, int nUser);

    // --- Stored access records and logs (stored_records.cpp) -----------------------

    // Draw what the controller stored; every entry goes out as a live event
    // (kind 17 and 18), the end as message 3 or 4 of task 22 or 19.
    int GetDoorRecords();
    void GetDeviceLogs();
    // A controller time (UTC) as this PC's local time, with the offset of that
    // time's own date; invalid for a time that is no date.
    static QDateTime DeviceTimeToLocal(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond);
    // What live and drawn events share: the open method as reported (3 and 10
    // arrive under their older numbers), a reader's name and whether the
    // reader counts for attendance, from a device map.
    static int ReportedOpenMethod(int nMethod);
    static QString ReaderName(const QMap<QString, QString>& deviceMap, int nReader);
    static bool IsAttendanceReader(const QMap<QString, QString>& deviceMap, int nReader);

    // --- Door route and interlock (door_route.cpp) ------------------------------------

    void SetOpenDoorRoute(const QString& strFirst, const QString& strSecond);
    void SetDoorLockCfg(const QString& strDoors, const QString& strSecond, int nUse);

    // --- Holidays, time schedules and door groups (schedules.cpp, door_groups.cpp) -----

    // Dispatch (GUI thread): what the task is to write; false keeps the task
    // from this controller (PrepareAllDoorGroups is always true).
    bool PrepareTimeGroups();
    bool PrepareHolidays();
    // The same from what the dispatch read once for every controller.
    bool PrepareTimeGroups(const PendingSchedules& pending);
    bool PrepareHolidays(const PendingSchedules& pending);
    // The pending entries this controller has not written yet; one that
    // wrote none shares the selection's copy of them all.
    template <typename Entry, typename Slot>
    bool PrepareSchedules(const PendingSchedules& pending, const std::vector<Entry>& vecPending,
                          std::vector<Entry> DeviceTaskData::*pTaken, Slot slot);
    // The door groups: every group of this controller as stored, or the
    // listed ones (a removal as listed, any other read again as stored now).
    // A read that fails leaves its doors unwritten and told failed.
    bool PrepareAllDoorGroups();
    bool PrepareDoorGroups(const std::vector<COMBOCARD_GROUP>& vecGroups);
    // What the last preparation picked, handed over to the task it was for.
    std::shared_ptr<const DeviceTaskData> TakePreparedData();
    // Polling thread: send what the running task carries.
    void DownloadTimeGroups();
    void DownloadHolidays();
    void DownloadDoorGroups(const QString& strDoors);

    // --- Card rights read-back and time zone (card_rights.cpp, ntp.cpp) ----------------

    void ReadCardRights();
    bool GetNtpTimeZone(int* pZone);
    bool SetNtpTimeZone(int nZone);
    QString SyncNtpTimeZone();
    // The controller's time-zone index of a UTC offset (seconds east); 13
    // (+8:00) for an offset the controllers do not know.
    static int NtpZoneOfOffset(int nOffsetSeconds);

    // --- Door control (door_control.cpp) ---------------------------------------

    // Mode 0 open, 1 close, 2 always open, 3 always closed, 4 back to normal, for
    // each door digit in turn.
    void ControlDoors(const QString& strDoors, int nMode);

    // --- Door access-control configuration (door_config.cpp) -------------------

    // Non-zero when door nDoor's "AccessControl" record was read into *pInfo.
    int GetDoorAccessControlCfg(int nDoor, CFG_ACCESS_EVENT_INFO* pInfo);
    // Writes the record to every door of the digit string; the last door's result.
    bool SetDoorAccessControlCfg(const QString& strDoors, const CFG_ACCESS_EVENT_INFO& info);
    // Pushes the access state and repeat-enter setting of the device map; a
    // trailing "F" marks the first configuration of a newly added controller.
    bool WriteDoorParameters(const QString& strDoors);
    bool SetDoorsAccessMode(const QString& strDoors, int nValue);
    void ReportDoorAccessControlCfgs(const QString& strDoors);
    int GetAccessControlGeneralCfg(controllerlib::AccessGeneralConfig* pInfo);

    // --- Task list and executor (executor.cpp, task_handlers.cpp) ---------------

    // Queues this controller's own copy of a task. A task identical to the last
    // queued one (type, parameters and doors) is not queued twice; a task that
    // carries data prepared for this controller is always queued. False when
    // the task was not queued for that reason: no TaskEndSignal comes for it.
    bool PushTask(const DEVICE_TASK& task);
    // lDroppedHandle: the login a report of a dropped connection is about (0:
    // whichever login the controller holds). A login that has replaced it by
    // the time the request is handled stays.
    bool RequestLogout(bool bRelogin, long lDroppedHandle = 0);
    bool RequestStop(bool bLogout);
    bool HandleRequests();
    // A logout is asked for and still meant for the login held.
    bool LogoutStands() const;
    // Asked by a running task between its items (the cards of a download):
    // the controller is to log out, drop its tasks or go, or its thread stops.
    bool IsTaskStopRequested() const;
    // Narrower: the controller drops its tasks or goes, or its thread stops.
    // A logout asked for meanwhile waits for the task.
    bool IsDropRequested() const;
    // Stops listening and logs out for good (no later login); what the
    // destructor does, run early on the polling thread at shutdown.
    void Release();
    // Runs the queued tasks in order (polling thread only); true when it ran tasks.
    bool ExecuteTasks();
    int GetTaskCount() const;
    // What the queue holds now (copies).
    QList<DEVICE_TASK> GetTasks() const;

signals:
    void DeviceProcessSignal(QString strIP, int nProgress, int nTotalSize, QString strErrorMsg);
    void OpereMessageSignal(QString strIP, DEVICE_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage,
                            DEVICE_OPER_TASK_TYPE task);
    void OpereLogMessageSignal(QString strIP, DeviceLogBatch strLogMessage);
    void OpereDoorRecordMessageSignal(QString strIP, DoorRecordBatch strRecordMessage);
    // nStamp: the reading's DoorReadingStamp.
    void OpereDoorCfgMessageSignal(QString strIP, CFG_ACCESS_EVENT_INFO strDoorCfgMessage, qint64 nStamp);
    void ListenMessageSignal(QString strIP, ACCESS_CARDEVENT orvoMessage);
    void GetCardRightSignal(QString strIP, ACCESSRIGHT orvoCardRight);
    // A queued task left the list, run or dropped (the manager's bookkeeping of
    // the logins it awaits).
    void TaskEndSignal(QString strIP, int nTaskType);

private:
    using TaskHandler = void (DeviceOper::*)(const DEVICE_TASK& task);

    // device_map.cpp
    void RewriteDeviceMap(DEVICE* pDevice);
    void SetLibraryAccount(const QString& strIP, const QString& strUser, const QString& strPwd);
    void Emit(DEVICE_OPERATOR_MESSAGE_TYPE emType, const QString& strText, int nTaskType);
    void EmitAt(const QString& strIP, DEVICE_OPERATOR_MESSAGE_TYPE emType, const QString& strText, int nTaskType);
    QString DoorName(int nDoor) const;

    // login.cpp
    QString DoorLockText();
    void RunLoginStages();

    // task_handlers.cpp: the handler of each task type, null for a type without one.
    static TaskHandler HandlerOf(int nTaskType);
    void RunDeviceInfoTask(const DEVICE_TASK& task);
    void RunStartListenTask(const DEVICE_TASK& task);
    void RunStopListenTask(const DEVICE_TASK& task);
    void RunControlDoorTask(const DEVICE_TASK& task);
    void RunSetDoorCfgTask(const DEVICE_TASK& task);
    void RunLoginTask(const DEVICE_TASK& task);
    void RunDoorAccessModeTask(const DEVICE_TASK& task);
    void RunClearCardTask(const DEVICE_TASK& task);
    void RunSyncTimeTask(const DEVICE_TASK& task);
    void RunUpgradeTask(const DEVICE_TASK& task);
    void RunDownloadRightsTask(const DEVICE_TASK& task);
    void RunModifyPasswordTask(const DEVICE_TASK& task);
    void RunDeviceLogTask(const DEVICE_TASK& task);
    void RunDoorRecordTask(const DEVICE_TASK& task);
    void RunCollectFingerprintTask(const DEVICE_TASK& task);
    void RunRepeatEnterTask(const DEVICE_TASK& task);
    void RunDoorLockTask(const DEVICE_TASK& task);
    void RunTimeGroupTask(const DEVICE_TASK& task);
    void RunHolidayTask(const DEVICE_TASK& task);
    void RunDoorGroupTask(const DEVICE_TASK& task);
    void RunCardRightTask(const DEVICE_TASK& task);
    // The lists the task carries, for the writer about to run.
    void TakeTaskData(const DEVICE_TASK& task);

    // task_handlers.cpp: keeps what a preparation picked when the task is to
    // be queued; the result is bQueue.
    bool KeepPrepared(std::shared_ptr<DeviceTaskData> pData, bool bQueue);

    // card_records.cpp
    // Who holds record nRecord on the controller; for another card and for a
    // failed read, *pText says why the card cannot use it.
    enum class RecordOwner
    {
        Free,
        ThisCard,
        OtherCard,
        Unknown,
    };
    RecordOwner ReadRecordOwner(quint32 nRecord, const QString& strCardNumber, QString* pText);
    QString TakeCardRecordNumber(controllerlib::CardRecord* pRecord, QString* pCard);
    int SendRecordControl(int nCommand, int nType, void* pData, int nLength, int nAttempts);
    QString RemoveRecord(int nType, quint32 nRecord, const char* szFailure);

    // card_lists.cpp
    struct CardEntry;
    // The doors and schedules of a card record that opens the doors of a
    // direct right's mask with its template's schedules.
    static void SetGrantedDoors(CardEntry* pEntry, int nMask, const QString& strTemplate);
    // card_reconcile.cpp. The cards the write list is about to write (before the passes).
    void NoteTouchedCards();
    // Every card this download wrote, and every dropped card it left for
    // another holder, compared with what its holder is granted here now:
    // written again with that grant where it differs, removed where nobody
    // holding it is granted anything here.
    // The cards it wrote so go to pWritten, as written.
    SettleEnd SettleTouchedCards(CDataBase* pDb, std::vector<TouchedCard>* pWritten = nullptr);
    // The cards an end wrote, looked at again once written, until what they
    // hold is what their holders are granted then; what a few rounds do not
    // settle is left to the removal queue.
    void SettleWhatTheEndWrote(CDataBase* pDb, std::vector<TouchedCard> written, SettleEnd* pEnd);
    // A full download's end: every card record the controller holds read
    // back and compared with the database's grants for it, records no grant
    // backs removed (whatever their number), records that differ or are
    // missing written; cards whose write failed in this download (of the
    // persons' cards it meant to write, writtenCards) are left. False when
    // the controller or the database could not be read. The cards it wrote
    // go to pWritten, as written.
    bool ReconcileController(CDataBase* pDb, const QHash<QString, QString>& writtenCards, SettleEnd* pEnd,
                             std::vector<TouchedCard>* pWritten);
    // The holder of each card (by its key), and what each holder is granted
    // on this controller now (CDataBase::ReadCommittedGrants, sentOwners the
    // persons whose rows this download sent); false when a read failed.
    bool ReadHoldersAndGrants(CDataBase* pDb, const QStringList& cards, const QSet<QString>& sentOwners,
                              QHash<QString, QString>* pHolders, QHash<QString, CardGrant>* pGrants);
    // The card of key strKey as the person's list names it, "" when the
    // person does not hold it.
    static QString HeldForm(const ACCESSRIGHT& person, const QString& strKey);
    // The holder's grant written to the card's record; "" or what went wrong.
    QString WriteGrant(const CardGrant& grant, const QString& strCard);
    // The card's record removed (only while it holds the card, or whatever
    // it holds), and its password record; "" or what went wrong.
    QString RemoveCardOf(const QString& strCard, quint32 nRecord, bool bOnlyWhileItHoldsTheCard);
    void ReportSettleFailure(const QString& strWhy);
    // A failure of a step of the running download before its end, never
    // reported as its end: the batch takes a report whose step is the
    // download's total as this controller's end, which comes only once the
    // download's end is noted.
    void ReportDownloadStep(int nStep, const QString& strText);
    // Cards a download leaves to the removal queue, by the person it wrote
    // or dropped them for, joined to pCards.
    static void LeaveToTheQueue(const std::vector<TouchedCard>& cards, QHash<QString, QString>* pCards);
    // A card record taken off, for the end's look-again: by the end itself,
    // or a queued or dropped card by the removal pass (strOwnerCode the
    // person who dropped it, "" for the removal queue).
    static TouchedCard RemovedByEnd(const QString& strCard, const QString& strOwnerCode = QString());
    // Every card record the controller holds, read in chunks; false when
    // the read failed or was stopped.
    bool ReadHeldCards(std::vector<TouchedCard>* pHeld);
    // The card numbers of a right's CARD_NUMBER ("11,22"), each trimmed; empty
    // parts are no card.
    static QStringList CardNumberList(const QString& strCardNumbers);
    // pCardsOut, when given, gets the cards the controller took.
    QString WriteCardEntry(CardEntry& entry, QStringList* pCardsOut = nullptr);
    QString RemoveCardEntry(CardEntry& entry);
    // Whether record nRecord holds, or is about to hold, a card of a person
    // other than strOwner: written by another entry of this download, or known
    // to the database as another person's written card.
    bool RecordOfAnother(quint32 nRecord, const QString& strOwner) const;
    // Whether the record of a card strOwner dropped is kept for another
    // person: written by another entry of this download, or the card held
    // now by another person who reaches this controller. A committed record
    // number of another person does not keep it: the record is removed only
    // while it still holds the dropped card, and a person who no longer
    // holds that card (a card changed, its confirmation not yet committed)
    // has nothing there to keep.
    bool DroppedCardOfAnother(quint32 nRecord, const QString& strOwner) const;
    // The cards the entry's person held before and holds no more (the right's
    // OLD_CARD_NUMBER less its cards), each once.
    static QStringList DroppedCards(const ACCESSRIGHT& right);
    // Removes the records of the cards the person no longer holds; failure texts.
    QStringList RemoveDroppedCards(const CardEntry& entry, const QList<quint32>& current);
    CardPassEnd RunCardPass(std::vector<CardEntry>& list, bool bWrite);
    // "/<stamp>" of the change row an entry of this controller was built
    // from, which the answer names; "" for a committed right or a row of
    // another controller.
    QString SendStampPart(const CardEntry& entry) const;

    // stored_records.cpp
    // A refused draw (or read-back) step: the text with the library's error
    // code into the error texts, message 4 for the task.
    void ReportDrawFailure(const char* szText, int nTaskType);
    ACCESS_CARDEVENT AccessRecordEvent(const controllerlib::AccessRecord& record,
                                       const QMap<QString, QString>& deviceMap) const;
    ACCESS_CARDEVENT LogEntryEvent(const controllerlib::LogEntry& entry, const QMap<QString, QString>& deviceMap) const;

    // door_route.cpp: reads the door's record and writes it back with
    // repeat-enter checking on or off; false when the controller refused
    // either (the door is left as it was).
    bool SwitchRepeatEnter(int nDoor, bool bOn);
    // ntp.cpp
    enum class NtpStep
    {
        Done,
        Transfer,  // the read or write on the controller failed
        Format,    // the text could not be parsed or packed
    };
    NtpStep ReadNtpConfig(controllerlib::NtpConfig* pConfig);
    NtpStep WriteNtpConfig(const controllerlib::NtpConfig& config);

    // executor.cpp
    void FailQueuedTasks();
    void TaskLeft(DEVICE_TASK& task);

    // door_config.cpp: a door record packed into the configuration buffer, and
    // the buffer written to a door channel.
    bool PackDoorRecord(const CFG_ACCESS_EVENT_INFO& info);
    bool SendDoorRecord(int nChannel);
    // Packs and writes the record to the door's own channel and reports the
    // write under the door's name; a record that cannot be packed is skipped
    // without a report. The result of the last step.
    bool StoreDoorRecord(int nDoor, const CFG_ACCESS_EVENT_INFO& info, const QString& strName, int nTaskType);

    QMap<QString, QString> m_deviceMap;
    int m_nLogDays = 30;
    int m_nLogCount = 10000;
    QList<QString> m_errorTexts;

    // Address and account: the texts, and the Latin-1 copies the library calls get.
    char m_szIP[20] = {};
    QString m_strIP;
    quint16 m_nPort = 0;
    char m_szUser[22] = {};
    QString m_strUser;
    char m_szPwd[44] = {};
    QString m_strPwd;
    // Why the account cannot be handed to the library ("" when it can).
    QString m_strAccountProblem;

    std::atomic<long> m_lLoginHandle{0};
    bool m_bListenWanted = false;
    bool m_bListening = false;
    std::atomic<bool> m_bLogoutRequested{false};
    std::atomic<bool> m_bReloginRequested{false};
    std::atomic<long> m_lLogoutHandle{0};
    std::atomic<bool> m_bDropTasksRequested{false};
    std::atomic<bool> m_bDestroying{false};
    QString m_strRepeatEnterText;
    int m_nDoorCount = 0;
    // Read by the upgrade's progress callback on the library's thread.
    std::atomic<long> m_lUpgradeHandle{0};
    int m_nDownloadTotal = 0;
    int m_nDownloadFailures = 0;

    // What the last preparation picked (GUI thread only), until the task takes it.
    std::shared_ptr<const DeviceTaskData> m_pPrepared;
    // What the running task writes (polling thread only). Right rows are read
    // where the task carries them, never copied.
    std::shared_ptr<const DeviceTaskData> m_pTaskData;
    QString m_strRoleDoors;
    QStringList m_heldDoorRoles;
    QMultiHash<quint32, QString> m_recordOwners;
    QMultiHash<quint32, QString> m_cardHolders;
    // The record numbers the write pass of the running download writes, with
    // the person each belongs to.
    QHash<quint32, QString> m_writtenRecords;
    // The cards of the running download's write list and the dropped cards
    // it kept for another holder (card_reconcile.cpp), and the persons whose
    // entries were written or removed without failure.
    std::vector<TouchedCard> m_touchedCards;
    std::vector<TouchedCard> m_keptDroppedCards;
    // The queued or dropped cards the running download's removal pass took
    // off, by the person it dropped them for ("" for the removal queue).
    std::vector<TouchedCard> m_removedDroppedCards;
    // The cards the running download's write entries that failed may have
    // put on the controller, by the entry's person.
    std::vector<TouchedCard> m_cardsOfFailedEntries;
    QSet<QString> m_writtenOwners;
    // The end of a download the database refused to note: noted before the
    // rights of this client's next download are read, or before the next
    // right download of the controller writes anything.
    std::shared_ptr<UnnotedRightEnd> m_pUnnotedEnd = std::make_shared<UnnotedRightEnd>();
    std::vector<TIME_GROUP> m_vecTimeGroup;
    std::vector<HOLIDAY> m_vecHoliday;
    qint64 m_nScheduleUpload = 0;
    std::vector<COMBOCARD_GROUP> m_vecGroup;
    QString m_strGroupsUnread;
    QString m_strGroupListUnread;
    std::vector<CardEntry> m_writeList;
    std::vector<CardEntry> m_removeList;
    // The creation time of the card records of the running download.
    controllerlib::DeviceTime m_cardsBuilt{};

    OrvoDeviceThread* m_pThread = nullptr;
    // This controller's own copies of its tasks, in arrival order.
    QList<DEVICE_TASK> m_tasks;
    // The door writes queued so far, and the number of the last one of each
    // door (under the lock).
    qint64 m_nDoorWrites = 0;
    qint64 m_lastDoorWrite[kMaxDoors] = {};
    // Guards the task list, the request flags' writers and the device map.
    mutable QReadWriteLock m_lock;
    std::unique_ptr<char[]> m_pConfigBuffer;
    std::atomic<int> m_nDeviceID{0};

    QString m_strAddFailure;
    QString m_strUpdateFailure;
    QString m_strDeleteFailure;
    QString m_strUpgradeFileFailure;
};
