#pragma once

// The one object through which the client reaches its controllers: it opens and
// closes the controller library for the process, keeps a controller object per
// registered controller on a pool of polling threads, hands tasks to them,
// turns the library's live messages into card, door and alarm events, and
// relays every result to the main window through its seven signals. One class,
// spread over one file per concern.
//
// Threads. Everything public runs on the GUI thread, which owns the batch state
// (pending controllers, progress counter, idle flag, deferred disconnects) and
// the task, right and group lists. The library's disconnect callback hands its
// work to the GUI thread. Live messages are completed on the library's callback
// thread under the registry lock, which also guards every change of the
// controller list: a controller object leaves the list under that lock before
// it is deleted, so no callback ever reaches a deleted one. No signal is
// emitted while the lock is held. Lock order: registry lock, then a controller
// object's lock.

#include "DeviceMetaTypes.h"
#include "DeviceRecords.h"
#include "DeviceTask.h"
#include "PersonRecords.h"
#include "ScheduleRecords.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CDataBase;
class DeviceOper;
class LiveEventQueue;
class RecentLocalTimes;
class OrvoDeviceThread;
class RightDownloadJob;
struct PendingSchedules;
struct PreparedRights;
struct RightTarget;
struct RoleDoorLists;
class QTimer;

class DeviceOperManager : public QObject
{
    Q_OBJECT

public:
    static DeviceOperManager* Instance();
    static void ReleaseInstance();

    DeviceOperManager(const DeviceOperManager&) = delete;
    DeviceOperManager& operator=(const DeviceOperManager&) = delete;

    // --- Registry and polling threads (manager.cpp) ------------------------------

    // Registers a controller, or refreshes the one with the same device code.
    void AddDevice(DEVICE* pDevice);
    void UpdateDeviceInfo(DEVICE* pDevice);
    // One door's state and anti-passback in the controller's copy, the
    // other doors as they are (DeviceOper::NoteDoorSettings).
    void NoteDoorSettings(int nDeviceId, int nDoor, int nOpenMode, int nRepeatEnter);
    // One door's parameters in the controller's copy (DeviceOper::NoteDoorParameters).
    void NoteDoorParameters(int nDeviceId, int nDoor, const DEVICE_DOOR& door);
    // Whether a reading of a door with this stamp is still the door's news:
    // no write of the door was queued since it was taken
    // (DeviceOper::DoorReadingCurrent). An unknown controller's is not,
    // unless it is to be taken always.
    bool DoorReadingCurrent(int nDeviceId, int nDoor, qint64 nStamp) const;
    // Logs the controller of strIP out; without bDelete it stays registered and
    // an offline event (kind 16) goes out, with bDelete it is removed (its card
    // and password records cleared first when bClearCards is set).
    void RemoveDevice(QString strIP, bool bDelete, bool bClearCards);
    OrvoDeviceThread* GetDeviceThread();
    void StopAll();
    static void DisconnectCallback(long lLoginHandle, const char* pIp, int nPort, void* pUser);

    // What the registry and the batch hold (GUI thread).
    int GetDeviceCount() const { return m_devices.size(); }
    DeviceOper* GetDevice(int nIndex) const { return m_devices.value(nIndex); }
    DeviceOper* FindDevice(int nDeviceId) const;
    int GetThreadCount() const { return m_threads.size(); }
    OrvoDeviceThread* GetThreadAt(int nIndex) const { return m_threads.value(nIndex); }
    // No batch runs and no right download is being prepared.
    bool IsIdle() const { return m_bIdle && m_preparing.empty(); }
    // The controllers a running batch awaits, then those whose login is awaited.
    QStringList GetPendingList() const { return m_pending + m_loginPending; }
    // Controllers whose disconnect waits for the running batch to end.
    QStringList GetDeferredOfflineList() const { return m_deferredOffline; }

    // --- Tasks and dispatch (dispatch.cpp) ---------------------------------------

    // 1, 2, ... 2147483646, then 0, 1, ... for the whole process.
    static int NextTaskId();
    // Restarts the numbering after nLastId (a new process starts at 0).
    static void SetLastTaskId(unsigned int nLastId);
    // Hands the task to the controllers chosen by the filter text and the door
    // map (each gets its own copy with its door string) and keeps it.
    void DispatchTask(const DEVICE_TASK& task);
    void DispatchTaskToDevice(const DEVICE_TASK& task, int nDeviceId);
    // Fills a controller's copy of a task with what it is to write; false keeps
    // the task from that controller.
    // pSchedules: the pending time groups or holidays the dispatch read once
    // for every controller (null: the controller reads its own).
    bool PrepareTask(DEVICE_TASK* pTask, DeviceOper* pDevice, QString strDoors,
                     const PendingSchedules* pSchedules = nullptr);
    void AddTaskLoginDevices(const std::vector<int>& vecDeviceId);

    void SetDeviceDoorMap(const QMap<int, QString>& mapDoors);
    void SetDeviceDoorIndexes(const QMap<int, QList<int>>& mapIndexes);
    void SetDeviceDoorsFromList(const QList<QPair<int, int>>& listDoors);
    void AddDeviceDoors(int nDeviceId, const QString& strDoors);
    void SetOneDeviceDoors(const QString& strDeviceId, const QString& strDoors);
    void ClearDeviceFilter();
    void AddDeviceFilterId(int nDeviceId);
    QString GetDeviceIdList() const;
    // The same, of the controllers the current filter keeps (a full download
    // of a few controllers reads only their rights, not the whole site's).
    QString SelectedDeviceIdList() const;
    // The door map the next task goes by (empty: every controller, all doors).
    QMap<int, QString> GetDeviceDoorMap() const { return m_mapDoors; }
    void ClearRightList();
    void AddRightToList(ACCESSRIGHT right);
    // Reads the role doors for the right download about to be dispatched; the
    // dispatch's preparations use them (ReadRoleDoorLists), then they go.
    void ReadRoleDoorLists();

    // --- Right downloads prepared off the GUI thread (right_preparations.cpp) -----
    // The right members above read the rows and let every controller pick its
    // own on the calling thread. These do the same on a thread of their own
    // (RightDownloadJob) and return at once: the opening report goes out now,
    // the controllers of the selection as it stands now get their tasks once
    // the rows are prepared, in the order the downloads were asked for. A
    // controller removed meanwhile gets nothing. Preparations in turn report
    // RightsPreparingSignal.
    void QueueDownloadPersonRight(const QString& strPersonCode);
    void QueueDownloadRight(int nFlag);
    void QueueDownloadPersonsRight(const QList<QString>& listPersonCode);
    // The change rows of these controllers as a batch's store prepared them
    // (read without preparing again). Only the controllers in
    // inServiceAtStore (in service when the store prepared them) and in
    // service throughout the job's read are written; with nothing pending the
    // download ends at once, reaching no controller.
    void QueueDownloadPreparedRights(const QList<int>& controllers, QSet<int> inServiceAtStore);
    // Its read, as the download's job runs it.
    static std::function<bool(CDataBase*, std::vector<ACCESSRIGHT>*)> PreparedRightsRead(const QList<int>& controllers);
    // The right list as collected with AddRightToList, taken over.
    void QueueDownloadRightList();
    // A download asked for is still being prepared.
    bool IsPreparingRights() const { return !m_preparing.empty(); }

    int GetTaskCount() const { return m_tasks.size(); }
    DEVICE_TASK GetTask(int nIndex) const { return m_tasks.value(nIndex).task; }
    // The controllers and door strings a kept task was meant for, as the door
    // map stood when it was handed out (empty: every controller, all doors).
    // The map itself moves on with the next operation; this stays with the task.
    QMap<int, QString> GetTaskDoorMap(int nIndex) const { return m_tasks.value(nIndex).doorMap; }

    // --- Add-task members (add_tasks.cpp) ------------------------------------------
    // One member per kind of controller request. Each makes a task with the
    // next id, fills its parameters (numbers as decimal text) and, where the
    // task writes rights or door groups, the right or group list; then hands
    // it to the selected controllers (filter text and door map), to one
    // controller, or straight to the controllers the arguments name. Results
    // come back as the manager's signals.

    void AddTaskGetDeviceInfo(int nDeviceId);
    void AddTaskGetDeviceInfoAll();
    void AddTaskSyncTimeToDevice(int nDeviceId);
    void AddTaskSyncTime();
    void AddTaskType3(int nIgnored);
    void AddTaskUpgrade(const QString& strFilePath);
    void AddTaskType5();
    void AddTaskType6();
    // Rights: nFlag non-zero downloads the changed rights only (type 9), 0 all (type 8).
    void AddTaskDownloadPersonRight(const QString& strPersonCode);
    void AddTaskDownloadRight(const int& nFlag);
    void AddTaskDownloadDeviceRight(const int& nFlag, int nDeviceId);
    void AddTaskDownloadPersonsRight(const QList<QString>& listPersonCode);
    void AddTaskDownloadRightList();
    // Nothing is queued for an empty vector.
    void AddTaskDownloadRightVector(const std::vector<ACCESSRIGHT>& vecRight);
    void AddTaskDownloadRightVector(std::vector<ACCESSRIGHT>&& vecRight);
    void AddTaskType11(const QString& strText1, const QString& strText2, const QString& strText3);
    void AddTaskType12();
    void AddTaskModifyPassword(const QString& strText);
    void AddTaskStartListen(const QString& strText, int nDeviceId);
    void AddTaskStopListen(const QString& strText, int nDeviceId);
    void AddTaskControlDoor(const QString& strDoors, int nMode, int nDeviceId);
    // Straight to each registered controller that is a key of the map, with its value as door digits.
    void AddTaskControlDoorMap(const QMap<int, int>& mapDoors, int nMode);
    void AddTaskType18(const QString& strText);
    void AddTaskType18ToDevice(const QString& strText, int nDeviceId);
    void AddTaskGetDeviceLog();
    void AddTaskGetDeviceLogFromDevice(int nDeviceId);
    void AddTaskGetDoorRecord();
    void AddTaskGetDoorRecordFromDevice(int nDeviceId);
    void AddTaskCollectFingerprint(int nDeviceId, int nReader, int nUser);
    void AddTaskSetDoorCfg(const QString& strDoors, int nDeviceId);
    void AddTaskSetDoorCfgDoors(const QString& strDoors);
    void AddTaskSetDoorCfgAll();
    void AddTaskLogin(int nDeviceId);
    void AddTaskLoginAll();
    void AddTaskSetRepeatEnter(const QString& strFirst, const QString& strSecond, int nDeviceId);
    void AddTaskSetDoorLock(const QString& strDoors, const QString& strSecond, int nUse, int nDeviceId);
    void AddTaskDownloadTimeGroup();
    void AddTaskDownloadHoliday();
    void AddTaskDownloadComboCard();
    void AddTaskDownloadComboCardList(const std::vector<COMBOCARD_GROUP>& vecGroup);
    void AddTaskDownloadComboCardGroup(const COMBOCARD_GROUP& group);
    void AddTaskSetDoorAccessMode();
    // A text of door digits alone goes to the selected controllers; a list of
    // "<door digits>|<device ID>" items separated by "," straight to the
    // controllers named, each with its items' door digits joined.
    void AddTaskSetDoorAccessControl(int nFlag, const QString& strDoorSpec);
    void AddTaskType34();
    void AddTaskGetCardRight();
    void AddTaskClearCard(int nDeviceId);

    // What the next right or door-group task writes (for tests and the main window's checks).
    const std::vector<ACCESSRIGHT>& GetRightList() const { return m_vecRight; }
    const std::vector<COMBOCARD_GROUP>& GetGroupList() const { return m_vecGroup; }

    // Parameter 1 of a door-group download: every group of the controller from
    // the database, or the groups of the manager's group list.
    static constexpr const char* kDoorGroupsFromDatabase = "1";
    static constexpr const char* kDoorGroupsFromList = "2";

    // --- Live events (live_events.cpp) -------------------------------------------

    static int MessageCallback(int nCommand, long lLoginHandle, const char* pBuffer, int nLength, const char* pIp,
                               int nPort, void* pUser);
    void OnSdkMessage(int nCommand, const char* pBuffer, int nLength, const char* pIp, int nPort, long lLoginHandle);
    // A controller time (the controller keeps UTC) as this PC's local time, with
    // the offset of that time's own date.
    static QDateTime DeviceTimeToLocal(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond);
    static QString BytesToHex(const unsigned char* pData, int nLength);

signals:
    // A right download being prepared: controllers done of nTotal.
    void RightsPreparingSignal(int nDone, int nTotal);
    void DeviceProcessSignal(QString strIP, int nProgress, int nTotalSize, QString strErrorMsg);
    void OpereMessageSignal(QString strIP, DEVICE_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage,
                            DEVICE_OPER_TASK_TYPE task);
    void OpereLogMessageSignal(QString strIP, DeviceLogBatch strDevLogMessage);
    void OpereDoorRecordMessageSignal(QString strIP, DoorRecordBatch strRecordMessage);
    void OpereDoorCfgMessageSignal(QString strIP, CFG_ACCESS_EVENT_INFO strDoorcfgMessage, qint64 nStamp);
    void ListenMessageSignal(QString strIP, ACCESS_CARDEVENT orvoMessage);
    // The same events a batch at a time: each time the GUI thread takes them,
    // one signal per controller with its events in the order they came (its
    // events went out as ListenMessageSignal too). A receiver takes one of
    // the two.
    void ListenMessagesSignal(QString strIP, QList<ACCESS_CARDEVENT> events);
    void GetCardRightSignal(QString strIP, ACCESSRIGHT orvoCardRight);

public slots:
    void DeviceProcessSlot(QString strIP, int nProgress, int nTotalSize, QString strErrorMsg);
    void OpereMessageSlot(QString strIP, DEVICE_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage,
                          DEVICE_OPER_TASK_TYPE task);
    void OpereLogMessageSlot(QString strIP, DeviceLogBatch strMessage);
    void OpereDoorRecordMessageSlot(QString strIP, DoorRecordBatch strMessage);
    void OpereDoorcfgMessageSlot(QString strIP, CFG_ACCESS_EVENT_INFO strMessage, qint64 nStamp);
    void ListenMessageSlot(QString strIP, ACCESS_CARDEVENT orvoMessage);
    void GetCardRightSlot(QString strIP, ACCESSRIGHT orvoCardRight);
    void DisconnectSlot(QString strIP);

private slots:
    void TaskEndSlot(QString strIP, int nTaskType);
    // The library's report of a dropped connection, with the login it ended.
    void ConnectionDroppedSlot(QString strIP, qlonglong lHandle);
    // live_events.cpp: what the live-event queue holds goes out.
    void DeliverLiveEvents();

private:
    DeviceOperManager();
    ~DeviceOperManager() override;

    // manager.cpp
    void RebuildAddressIndex();
    // A controller's address changed from strOld to strNew: what the batch
    // and the task counts hold of it moves to the new address.
    void MoveAddress(const QString& strOld, const QString& strNew);
    // The address a report names now: a controller's report read its
    // address as it went, so one on its way (or read before its task began)
    // may name the address it had before an edit.
    QString CurrentAddress(const QString& strIP) const;
    // DisconnectSlot for the login lHandle (0: whichever login the controller holds).
    void HandleDisconnect(const QString& strIP, qlonglong lHandle);
    void WakeThread(OrvoDeviceThread* pThread);

    // dispatch.cpp
    // Forgets the oldest tasks beyond nBound (-1: none), then keeps the task.
    void KeepTask(const DEVICE_TASK& task, int nBound, const QMap<int, QString>& doorMap);
    void BeginBatch();
    // Notes the end of m_openScheduleUploads for the other clients.
    void EndScheduleUploads();
    // The controllers a task goes to: the filter's device IDs (empty: any)
    // and the door map (empty: every controller, all doors).
    struct Selection
    {
        QSet<QString> filter;
        QMap<int, QString> mapDoors;
    };
    Selection CurrentSelection() const;
    // The door string of the controller in the selection; "-1" when it is left out.
    static QString SelectedDoors(const Selection& selection, int nDeviceId);
    QList<RightTarget> RightTargets(const Selection& selection) const;
    // Hands the task to the registered controllers of the selection, each
    // prepared here, or as pPrepared says (right downloads prepared
    // beforehand); bOpened: the opening report went out already.
    void HandOut(const DEVICE_TASK& task, const Selection& selection, const PreparedRights* pPrepared, bool bOpened);

    // add_tasks.cpp: the reads of the right members, for this thread or a
    // preparation's; and a sync member's read and dispatch.
    // False when a read failed (the database's last error says why).
    using RightRead = std::function<bool(CDataBase*, std::vector<ACCESSRIGHT>*)>;
    static RightRead PersonRightRead(const QString& strPersonCode, const QString& strDevices);
    // A full download (nFlag 0) given pCommitBases first reads every
    // controller's count of commits into it (NoteFullRightWrite checks it).
    static RightRead RightsRead(int nFlag, const QString& strDevices,
                                const std::shared_ptr<QHash<int, qint64>>& pCommitBases = {});
    static RightRead PersonsRightRead(const QList<QString>& listPersonCode, const QString& strDevices);
    // pCommitBases: a full download's commit counts, filled by the read.
    void DispatchReadRights(const DEVICE_TASK& task, const RightRead& read,
                            const std::shared_ptr<const QHash<int, qint64>>& pCommitBases = {});
    // A right download whose rows could not be read reaches no controller and
    // ends as failed, with the database's reason.
    void ReportRightReadFailure(const QString& strError);

    // right_preparations.cpp
    void QueuePreparation(const DEVICE_TASK& task, RightRead read, std::vector<ACCESSRIGHT> rows,
                          bool bReadRoleDoors, std::shared_ptr<const QHash<int, qint64>> pCommitBases = {},
                          std::optional<QSet<int>> inServiceAtRead = std::nullopt);
    void StartNextPreparation();
    void RightsPrepared(int nSerial);
    void CancelPreparations();
    // Each controller's task of a full download takes the commit count its
    // read found (null: not a full download).
    static void CarryCommitBases(const std::shared_ptr<const QHash<int, qint64>>& pCommitBases,
                                 PreparedRights* pPrepared);

    // add_tasks.cpp
    static DEVICE_TASK NewTask(int nType, const QString& strParam1 = QString(), const QString& strParam2 = QString(),
                               const QString& strParam3 = QString());
    // Hands a task straight to one registered controller (no preparation, no
    // batch, no bound on the task list) and remembers its thread once.
    void PushDirect(DeviceOper* pDevice, const DEVICE_TASK& task, QList<OrvoDeviceThread*>* pThreads);

    // live_events.cpp: fills in controller, door and reader names from the
    // device map of the controller of strIP; false when no controller has it.
    bool CompleteEvent(const QString& strIP, ACCESS_CARDEVENT* pEvent);
    // Queues a live event behind those before it; on the GUI thread the queue
    // goes out at once (a caller there expects its event to be out on return).
    void QueueLiveEvent(const QString& strIP, ACCESS_CARDEVENT event, bool bComplete);

    // offline_logins.cpp: a controller whose login failed is tried again on
    // its own, with a growing wait, until it is logged in or removed.
    void NoteLoginFailed(const QString& strIP);
    void RetryOfflineLogins();
    void StopOfflineRetries();

    // Polling threads, never fewer before shutdown, and the next one to share.
    QList<OrvoDeviceThread*> m_threads;
    int m_nThreadCursor = 0;
    // The registry, in order of registration, and its address index; changed on
    // the GUI thread under the registry lock, read by the callback thread under it.
    QList<DeviceOper*> m_devices;
    QHash<QString, QList<DeviceOper*>> m_devicesByIp;
    mutable QMutex m_registryMutex;
    // The key of the last event passed on, per controller address (registry lock).
    QHash<QString, QString> m_lastEventKeys;
    // Live events on their way to the GUI thread; shared with the controller
    // objects' connections, which may outlive the manager at exit.
    std::shared_ptr<LiveEventQueue> m_pLiveEvents;
    // The live messages' times converted last (the callback thread's).
    std::unique_ptr<RecentLocalTimes> m_pLocalTimes;
    // What a live message's event starts from.
    const ACCESS_CARDEVENT m_blankEvent;

    // Progress batch (GUI thread).
    int m_nProgress = 0;
    QStringList m_pending;        // controllers the running batch awaits a final report from
    QSet<QString> m_finished;     // controllers that sent their final report in this batch
    QStringList m_loginPending;   // controllers whose login task has not ended yet
    // Per controller address, its progress tasks queued and not yet ended
    // (TaskEndSlot): a controller's part of a batch ends with the final report
    // of the last of them, not of the first.
    QHash<QString, int> m_queuedProgressTasks;
    // An address a controller had before an edit -> the one it has now.
    QHash<QString, QString> m_movedAddresses;
    bool m_bIdle = true;
    int m_nBatchSerial = 0;       // counts batches, so that the end of one sees a new one begin
    // Uploads of time groups and holidays whose batch has not ended
    // (CDataBase::BeginScheduleUpload); ended with it.
    QList<qint64> m_openScheduleUploads;
    QStringList m_deferredOffline;
    // The login each deferred disconnect ended, in the same order (0: unknown).
    QList<qlonglong> m_deferredLogins;

    // Tasks and what the next download writes (GUI thread).
    struct KeptTask
    {
        DEVICE_TASK task;
        QMap<int, QString> doorMap;
    };
    QList<KeptTask> m_tasks;
    std::vector<ACCESSRIGHT> m_vecRight;
    // The role doors a right download read with its rights (null: none read).
    std::shared_ptr<const RoleDoorLists> m_pRoleDoorLists;
    // Right downloads asked for and not yet handed out, in order; the first
    // one's job runs (GUI thread).
    struct Preparation
    {
        int nSerial = 0;
        DEVICE_TASK task;
        Selection selection;
        std::shared_ptr<RightDownloadJob> pJob;
        // Filled by the job's read, for a full download (RightsRead).
        std::shared_ptr<const QHash<int, qint64>> pCommitBases;
        bool bStarted = false;
    };
    std::deque<Preparation> m_preparing;
    int m_nPreparationSerial = 0;
    std::vector<COMBOCARD_GROUP> m_vecGroup;
    QMap<int, QString> m_mapDoors;
    QString m_strFilterIds;
    int m_nLogDays = 30;
    int m_nLogCount = 10000;

    // Controllers whose login failed, by address: when each is tried next and
    // the wait after that try (GUI thread).
    struct OfflineRetry
    {
        QDeadlineTimer due;
        int nWaitMs = 0;
    };
    QHash<QString, OfflineRetry> m_offline;
    QTimer* m_pRetryTimer = nullptr;

    static DeviceOperManager* s_pInstance;
};
