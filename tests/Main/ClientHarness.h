#pragma once

// The main window on pages that show nothing, with prompts that answer at once
// and a process control that records instead of quitting or restarting. The
// watchdog it keeps running is a small stand-in program, started from a copy in
// the test's own folder so that its processes belong to this test alone.

#include "CAddRightNew.h"
#include "CDataBase.h"
#include "CORVOMessageBox.h"
#include "CSystemHint.h"
#include "ClientProcess.h"
#include "DeviceOperManager.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "FakeSoundPlayer.h"
#include "OperationChain.h"
#include "OrvoClient.h"
#include "ScriptQueue.h"
#include "EventRecorder.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Reaches what the tests look at inside the window.
class OrvoClientTestAccess
{
public:
    static void Tick(OrvoClient& client) { client.OnProcessMsgTimerDo(); }
    static void QueueFirst(OrvoClient& client, const QString& strFunction)
    {
        client.AppendExcuteScriptToBuffFirst(strFunction);
    }
    static void SetDevOperState(OrvoClient& client, int nState) { client.m_nDevOperState = nState; }
    static void ProcessOK(OrvoClient& client) { client.ProcessOK(); }
    static int QueueLength(const OrvoClient& client) { return client.m_pListScript->size(); }
    static int LinesWaiting(const OrvoClient& client) { return client.m_pListScript->lineCount(); }
    static int RowsPerPage(const OrvoClient& client) { return client.m_nCountOnePage; }
    static bool Started(const OrvoClient& client) { return client.m_nStatusTimerId != 0; }
    static int StatusTimerId(const OrvoClient& client) { return client.m_nStatusTimerId; }
    static const std::vector<DEVICE>& Devices(const OrvoClient& client) { return client.m_vecDevice; }
    static const std::vector<STAFF>& Persons(const OrvoClient& client) { return client.m_vecStaff; }
    static QLoginWidget* Login(const OrvoClient& client) { return client.m_pLoginDlg; }
    static QLockdlg* Lock(const OrvoClient& client) { return client.m_pLockDlg; }

    // The caches and the paging state of the lists.
    static std::vector<DEVICE>& DeviceCache(OrvoClient& client) { return client.m_vecDevice; }
    static std::vector<STAFF>& PersonCache(OrvoClient& client) { return client.m_vecStaff; }
    static STAFF& AppendPerson(OrvoClient& client, const STAFF& staff) { return client.AppendStaff(staff); }
    static int PersonCardIndexBuilds(const OrvoClient& client) { return client.m_nStaffIndexBuilds; }
    static std::vector<TIME_GROUP>& TimeGroups(OrvoClient& client) { return client.m_vecTimeGroup; }
    static std::vector<HOLIDAY>& Holidays(OrvoClient& client) { return client.m_vecHoliday; }
    static std::vector<COMBOCARD_GROUP>& ComboCards(OrvoClient& client) { return client.m_vecComboCard; }
    static std::vector<ACCESS_ROLE>& Roles(OrvoClient& client) { return client.m_vecRole; }
    static QStringList PersonsShown(const OrvoClient& client)
    {
        QStringList ids;
        for (const STAFF* pStaff : client.m_listStaffShow)
            ids << pStaff->OWNER_CODE;
        return ids;
    }
    static QList<QString> RightIds(const OrvoClient& client) { return client.m_listRightStaffID; }
    // The right list's copy of the cached persons taken nPersons at a time,
    // each slice a turn of the loop once nMs have passed (0: every slice).
    static void SetRightCopySlice(OrvoClient& client, int nPersons, int nMs)
    {
        client.m_rightCopySlice = {size_t(std::max(1, nPersons)), nMs};
    }
    static bool RightListCopying(const OrvoClient& client) { return client.m_bRightRefreshCopying; }
    static QList<QString>& RightIdList(OrvoClient& client) { return client.m_listRightStaffID; }
    static QList<int> DevicesShown(const OrvoClient& client)
    {
        QList<int> codes;
        for (const DEVICE* pDevice : client.m_listDevShow)
            codes << pDevice->DEVICE_CODE;
        return codes;
    }
    static void ShowDevices(OrvoClient& client)
    {
        client.m_listDevShow.clear();
        for (DEVICE& device : client.m_vecDevice)
            client.m_listDevShow << &device;
    }
    struct PageState
    {
        int nPage, nRows;
    };
    static PageState StaffPage(const OrvoClient& client) { return {client.m_nStaffPageIdx, client.m_nStaffPageRows}; }
    static PageState RightPage(const OrvoClient& client) { return {client.m_nRightPageIdx, client.m_nRightPageRows}; }
    static PageState ComboCardPage(const OrvoClient& client)
    {
        return {client.m_nComboCardPageIdx, client.m_nComboCardPageRows};
    }
    static int RightCount(const OrvoClient& client) { return client.m_nRightCount; }
    static int PageIdx(const OrvoClient& client) { return client.m_nPageIdx; }
    static QString CollectedRefusals(const OrvoClient& client) { return client.m_strLastError; }
    static std::vector<ACCESS_CARDEVENT>& DoorRecords(OrvoClient& client) { return client.m_vecOpenDoorRecord; }
    static std::vector<ACCESS_CARDEVENT>& Alarms(OrvoClient& client) { return client.m_vecAlarmRecord; }
    static int DoorRecordBlock(const OrvoClient& client) { return client.m_nOpenDoorPageIdx; }
    static const std::map<int, int>& DoorRecordBlocks(const OrvoClient& client)
    {
        return client.m_mapOpenDoorPageStart;
    }
    // Whether the starting query of record list nType has shown its rows (or ended).
    static bool RecordRowsShown(const OrvoClient& client, int nType)
    {
        return !client.IsRecordQueryRunning(nType) || client.RecordBlocksPending(nType);
    }
    // Whether the page shows the first page of record list nType's rows while the rest of their block is read.
    static bool RecordRestPending(const OrvoClient& client, int nType)
    {
        return client.m_recordQueries[nType == 2 ? 1 : 0].bRestPending;
    }
    static OPENDOOR_QUERY_CONDITION DoorRecordQuery(const OrvoClient& client) { return client.m_OpenDoorQuery; }
    static ALARM_QUERY_CONDITION AlarmQuery(const OrvoClient& client) { return client.m_AlarmQuery; }
    static RECORD_QUERY_CONDITION AttendanceQuery(const OrvoClient& client) { return client.m_AttendanceQuery; }
    // The attendance days in hand: the page shown.
    static const std::vector<ATTENDANCE_PERSON_RECORD>& AttendanceDays(const OrvoClient& client)
    {
        return client.m_vecAttendanceRecord;
    }
    static int AttendanceCount(const OrvoClient& client) { return client.m_nAttendanceRecordCount; }
    static std::vector<ATTENDANCE_STATISTICS>& AttendanceStatistics(OrvoClient& client)
    {
        return client.m_vecAttendanceStatistics;
    }
    static ATTENDANCE_PARAMETER& AttendanceRules(OrvoClient& client) { return client.m_AttendanceParameter; }
    static RightSyncWriter* RightWriter(const OrvoClient& client) { return client.m_pRightWriter.get(); }
    // The window's right writer, started now when it was not yet.
    static RightSyncWriter* StartRightWriter(OrvoClient& client) { return client.RightWriter(); }
    // A right download has ended its batch and waits for its commit.
    static bool RightCommitPending(const OrvoClient& client) { return client.m_pendingDownloadEnd.has_value(); }
    // A right download is still being prepared, or waits for its commit.
    static bool RightDownloadPending(const OrvoClient& client)
    {
        return client.m_pDevOperManager->IsPreparingRights() || RightCommitPending(client);
    }
    // The hint's Cancel, as the operator presses it.
    static void PressHintCancel(OrvoClient& client) { client.ProcessCancel(); }
    static int DevOperState(const OrvoClient& client) { return client.m_nDevOperState; }
    // The window's operations of several steps still in flight (a delete
    // waiting for its download, a job, a download asked for).
    static int OperationsInFlight(const OrvoClient& client) { return client.m_pOperations->Count(); }
    // A drawing of cards started as the draw button starts it, before its
    // first controller read is asked for.
    static bool StartDrawingCards(OrvoClient& client) { return client.StartDrawingCards(); }
    // The device monitoring.
    static bool DownloadError(const OrvoClient& client) { return client.m_bDownloadError; }
    static QList<QString>& OperIds(OrvoClient& client) { return *client.m_pListOperID; }
    // The batch rights dialog, opened (and filled) as the right page opens it.
    static CAddRightNew* OpenAddRightDialog(OrvoClient& client)
    {
        client.OpenAddRightDlg();
        return client.m_pAddRightNewDlg;
    }
    static void SetUpgradeFile(OrvoClient& client, const QString& strFile) { client.m_strUpgradeFile = strFile; }
    // The person cache read again as the customer sync reads it, waited for
    // with the right list it reads again after it.
    static bool ReloadPersonsAsSync(OrvoClient& client)
    {
        client.ReloadStaffCache();
        return QTest::qWaitFor([&client] { return !client.IsStaffReloadRunning() && !client.IsRightRefreshRunning(); },
                               20000);
    }
    // The door-parameter dialog, null until the window opened it once.
    static CDevDoorParameter* DoorParameterDlg(const OrvoClient& client) { return client.m_pDevDoorParameterDlg; }
    // The controller dialog (and its area tree), made on demand; null until made.
    static CManualAdd* ManualAdd(OrvoClient& client) { return client.ManualAddDlg(); }
    static DeviceOperManager* Manager(OrvoClient& client) { return client.m_pDevOperManager; }
    static CManualAdd* ManualAddIfMade(const OrvoClient& client) { return client.m_pManualAddDlg; }
    static void ForgetDevices(OrvoClient& client)
    {
        client.m_vecDevice.clear();
        client.DeviceCacheChanged();
        client.RebuildDevShowList();
    }
    static bool SyncRunning(const OrvoClient& client) { return client.m_bSyncRunning; }
    static void SetSyncRunning(OrvoClient& client, bool bRunning) { client.m_bSyncRunning = bRunning; }
    static void ForgetSyncFailureTold(OrvoClient& client) { client.m_bSyncFailureTold = false; }
    // A right download of the change-record chain under way.
    static void StartSyncDownload(OrvoClient& client)
    {
        client.m_bSyncDownload = true;
        client.m_nDevOperState = 1;
    }
    static QString OperResult(const OrvoClient& client) { return client.m_strOperResult; }
    static int OperDeviceCount(const OrvoClient& client) { return client.m_nOperDeviceCount; }
    static int WaitListenCount(const OrvoClient& client) { return client.m_nWaitListenResultCount; }
    static void SetPageRows(OrvoClient& client, int nRowsOnPage) { client.m_nDevPageRows = nRowsOnPage; }
    static QList<DEVICE*> ShownDevices(const OrvoClient& client) { return client.m_listDevShow; }
    static EventRecorder* Recorder(const OrvoClient& client) { return client.m_pEventRecorder.get(); }
    // The person cache's read started as a customer-sync read ends it (it runs
    // on a job); every controller registered and logged in again as the
    // start-up does.
    static void ReloadPersons(OrvoClient& client) { client.ReloadStaffCache(); }
    static void LoginAll(OrvoClient& client) { client.LoginAllControllers(); }
    static void DeviceResult(OrvoClient& client, const QString& strIP, int nMsgType, const QString& strMessage,
                             int nTask)
    {
        client.OpereMessageSlot(strIP, DEVICE_OPERATOR_MESSAGE_TYPE(nMsgType), strMessage,
                                DEVICE_OPER_TASK_TYPE(nTask));
        // Login results are taken on a later turn of the event loop.
        QTest::qWaitFor([&client] { return client.m_heldLoginResults.empty(); }, 20000);
    }
    static int LoginResultsHeld(const OrvoClient& client) { return int(client.m_heldLoginResults.size()); }
    // A controller's progress report of the running batch, as the manager relays it.
    static void DeviceProcess(OrvoClient& client, const QString& strIP, int nProgress, int nTotal,
                              const QString& strError)
    {
        client.DeviceProcessSlot(strIP, nProgress, nTotal, strError);
    }
};

class FakeClientProcess : public ClientProcess
{
public:
    int nQuits = 0;
    int nRestarts = 0;
    QString strWatchdog;
    // Quit also ends the event loops that run, as the program's does (the
    // test's own waits are no event loops and go on).
    bool bExitLoops = false;

    void Quit() override
    {
        ++nQuits;
        if (bExitLoops)
            QCoreApplication::exit(0);
    }
    bool StartAgain() override
    {
        ++nRestarts;
        return true;
    }
    QString WatchdogProgram() const override { return strWatchdog; }
};

// The pages the window made as singletons (the progress hint, the pooled
// message boxes) must go before the application object: call in cleanupTestCase.
inline void DestroyPageSingletons()
{
    CORVOMessageBox::DestroyInstances();
    CSystemHint::DestroyInstance();
}

// Gives the operator strUser the password strPwd (stored as its hash).
inline void SetOperatorPassword(const QString& strUser, const QString& strPwd)
{
    std::vector<SYS_USER_INFO> users;
    CDataBase::GetInstance()->GetAllSysUser(&users);
    for (SYS_USER_INFO user : users) {
        if (user.USER_ID == strUser) {
            user.USER_PWD = strPwd;
            CDataBase::GetInstance()->ModifySysUser(user);
        }
    }
}

class ClientHarness
{
public:
    ClientHarness()
    {
        const QString strCopy = m_watchdogDir.filePath("fake_watchdog");
        QFile::copy(QCoreApplication::applicationDirPath() + "/fake_watchdog", strCopy);
        QFile::setPermissions(strCopy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        process.strWatchdog = strCopy;
    }

    FakePrompts prompts;
    FakeClientProcess process;
    FakeSoundPlayer alarmSound;
    // Every page the window made, in order; a page whose dialog has gone is null.
    QList<QPointer<FakePageHost>> hosts;
    std::unique_ptr<OrvoClient> client;

    void Build(const QStringList& extraArguments = {})
    {
        OrvoClientSetup setup;
        setup.makePageHost = [this] {
            auto* pHost = new FakePageHost;
            hosts << pHost;
            return pHost;
        };
        setup.pPrompts = &prompts;
        setup.pProcess = &process;
        setup.pAlarmSound = &alarmSound;
        setup.arguments = QStringList{"OrvoClient"} + extraArguments;
        client = std::make_unique<OrvoClient>(nullptr, Qt::WindowFlags(), setup);
    }

    // The main page; the shell dialogs' pages follow it in hosts.
    FakePageHost* page() const { return hosts.value(0); }

    // Lets the main page come up and waits for the start-up to have run.
    bool LoadPage()
    {
        page()->finishLoad(true);
        return QTest::qWaitFor([this] { return m_bStartupSeen(); }, 20000);
    }

    bool Started() const { return OrvoClientTestAccess::Started(*client); }

    // Calls of the main page with the given function name, in order. The lines
    // of the monitoring list that a tick sends together count one by one, as
    // calls of the single line's function with its arguments.
    QStringList CallsOf(const QString& strFunction) const
    {
        QStringList calls;
        const QString strLine = QLatin1String(ScriptQueue::kLineFunction);
        for (const PageHost::Message& message : page()->received()) {
            if (message.strName == QLatin1String(ScriptQueue::kLinesFunction) && strFunction == strLine) {
                for (const QVariant& line : message.args.value(0).toList())
                    calls << CallText(strLine, line.toList().mid(0, 7));
            } else if (message.strName == strFunction) {
                calls << CallText(strFunction, message.args);
            }
        }
        return calls;
    }

    // "name(arg, arg)", as FakePageHost::receivedText writes a call.
    static QString CallText(const QString& strFunction, const QVariantList& args)
    {
        QStringList texts;
        for (const QVariant& arg : args)
            texts << arg.toString();
        return QStringLiteral("%1(%2)").arg(strFunction, texts.join(", "));
    }

private:
    // The start-up has run when it stopped at the login or reached its end.
    bool m_bStartupSeen() const { return Started() || process.nQuits > 0; }

    QTemporaryDir m_watchdogDir;
};
