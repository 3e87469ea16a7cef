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

#include "DeviceMetaTypes.h"
#include "DeviceRecords.h"
#include "DeviceTask.h"
#include "PersonRecords.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <atomic>
#include <memory>

class OrvoDeviceThread;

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
    bool RebootDevice();
    bool RestoreDefaults();
    bool StartListen(const QString& strText);
    bool StopListen(const QString& strText, bool bAlwaysReport);
    // "door=state;" for every door digit whose state could be read.
    void GetDoorStatusText(const QString& strDoors, QString* pResult);
    // -1 when not logged in or unreadable, 0 without routes.
    int GetOpenDoorRouteNumber();
    QString GetRepeatEnterText() const { return m_strRepeatEnterText; }

    // --- Device information and firmware upgrade (device_info.cpp, upgrade.cpp) ----

    // "<records>+<cards>+<version>-<y>-<m>-<d> <serial>", "" when nothing could be read.
    QString GetDeviceInfoText();
    void StopUpgrade();

    // --- Card records (card_records.cpp) ---------------------------------------

    // Clears every card and password record; "" on success, else the failure text.
    QString ClearCardRecords();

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
    // carries data prepared for this controller is always queued.
    bool PushTask(const DEVICE_TASK& task);
    bool RequestLogout(bool bRelogin);
    bool RequestStop(bool bLogout);
    bool HandleRequests();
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
    void OpereDoorCfgMessageSignal(QString strIP, CFG_ACCESS_EVENT_INFO strDoorCfgMessage);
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
    std::atomic<bool> m_bDropTasksRequested{false};
    std::atomic<bool> m_bDestroying{false};
    QString m_strRepeatEnterText;
    int m_nDoorCount = 0;
    long m_lUpgradeHandle = 0;
    int m_nDownloadTotal = 0;
    int m_nDownloadFailures = 0;

    OrvoDeviceThread* m_pThread = nullptr;
    // This controller's own copies of its tasks, in arrival order.
    QList<DEVICE_TASK> m_tasks;
    // Guards the task list, the request flags' writers and the device map.
    mutable QReadWriteLock m_lock;
    std::unique_ptr<char[]> m_pConfigBuffer;
    std::atomic<int> m_nDeviceID{0};

    QString m_strAddFailure;
    QString m_strUpdateFailure;
    QString m_strDeleteFailure;
    QString m_strUpgradeFileFailure;
};
