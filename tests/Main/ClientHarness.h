#pragma once

// The main window on pages that show nothing, with prompts that answer at once
// and a process control that records instead of quitting or restarting. The
// watchdog it keeps running is a small stand-in program, started from a copy in
// the test's own folder so that its processes belong to this test alone.

#include "CDataBase.h"
#include "CORVOMessageBox.h"
#include "CSystemHint.h"
#include "ClientProcess.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "FakeSoundPlayer.h"
#include "OrvoClient.h"
#include "ScriptQueue.h"
#include "EventRecorder.h"

#include <QCoreApplication>
#include <QFile>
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
    static int RowsPerPage(const OrvoClient& client) { return client.m_nCountOnePage; }
    static bool Started(const OrvoClient& client) { return client.m_nStatusTimerId != 0; }
    static int StatusTimerId(const OrvoClient& client) { return client.m_nStatusTimerId; }
    static const std::vector<DEVICE>& Devices(const OrvoClient& client) { return client.m_vecDevice; }
    static const std::vector<STAFF>& Persons(const OrvoClient& client) { return client.m_vecStaff; }
    static QLoginWidget* Login(const OrvoClient& client) { return client.m_pLoginDlg; }
    static QLockdlg* Lock(const OrvoClient& client) { return client.m_pLockDlg; }
    // The device monitoring.
    static int DevOperState(const OrvoClient& client) { return client.m_nDevOperState; }
    static bool DownloadError(const OrvoClient& client) { return client.m_bDownloadError; }
    static QList<QString>& OperIds(OrvoClient& client) { return *client.m_pListOperID; }
    static void SetUpgradeFile(OrvoClient& client, const QString& strFile) { client.m_strUpgradeFile = strFile; }
    static QString OperResult(const OrvoClient& client) { return client.m_strOperResult; }
    static int OperDeviceCount(const OrvoClient& client) { return client.m_nOperDeviceCount; }
    static int WaitListenCount(const OrvoClient& client) { return client.m_nWaitListenResultCount; }
    static void SetPageRows(OrvoClient& client, int nRowsOnPage) { client.m_nDevPageRows = nRowsOnPage; }
    static QList<DEVICE*> ShownDevices(const OrvoClient& client) { return client.m_listDevShow; }
    static std::vector<DEVICE>& DeviceCache(OrvoClient& client) { return client.m_vecDevice; }
    static std::vector<STAFF>& PersonCache(OrvoClient& client) { return client.m_vecStaff; }
    static EventRecorder* Recorder(const OrvoClient& client) { return client.m_pEventRecorder.get(); }
    static void DeviceResult(OrvoClient& client, const QString& strIP, int nMsgType, const QString& strMessage,
                             int nTask)
    {
        client.OpereMessageSlot(strIP, DEVICE_OPERATOR_MESSAGE_TYPE(nMsgType), strMessage,
                                DEVICE_OPER_TASK_TYPE(nTask));
    }
};

class FakeClientProcess : public ClientProcess
{
public:
    int nQuits = 0;
    int nRestarts = 0;
    QString strWatchdog;

    void Quit() override { ++nQuits; }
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
    QList<FakePageHost*> hosts;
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
        return QTest::qWaitFor([this] { return m_bStartupSeen(); }, 5000);
    }

    bool Started() const { return OrvoClientTestAccess::Started(*client); }

    // Calls of the main page with the given function name, in order.
    QStringList CallsOf(const QString& strFunction) const
    {
        QStringList calls;
        for (const QString& strCall : page()->receivedText())
            if (strCall.startsWith(strFunction + "("))
                calls << strCall;
        return calls;
    }

private:
    // The start-up has run when it stopped at the login or reached its end.
    bool m_bStartupSeen() const { return Started() || process.nQuits > 0; }

    QTemporaryDir m_watchdogDir;
};
