// OrvoClient: the start-up after the main page has loaded (language, login,
// caches behind the loading page, controllers, result wiring, status timer) and
// the watchdog that restarts a client that went away.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "CStartLoading.h"
#include "CSystemHint.h"
#include "AppPaths.h"
#include "ClientProcess.h"
#include "IniConfigHelp.h"
#include "PageHost.h"
#include "PageLanguage.h"
#include "Prompts.h"
#include "QLoginWidget.h"
#include "StartupCacheRead.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int kStatusRefreshMs = 180000;
// How long one slice of the start-up's work may hold the window.
constexpr int kStartupSliceMs = 15;
}  // namespace

OrvoClient::LoginRoute OrvoClient::LoginRouteOf(const QStringList& arguments)
{
    if (arguments.size() <= 2)
        return LoginRoute::Page;
    if (arguments.at(1) == QLatin1String("verko") && arguments.at(2) == QLatin1String("autostart"))
        return LoginRoute::Automatic;
    return LoginRoute::Abandon;
}

int OrvoClient::RunLogin()
{
    switch (LoginRouteOf(m_arguments)) {
    case LoginRoute::Abandon:
        return 0;
    case LoginRoute::Automatic: {
        // Only the operator the settings name starts without the login page;
        // without one the watchdog's restart stops at the login page.
        const QString strUser = IniConfigHelp().GetAutoStartUser();
        if (!strUser.isEmpty() && m_pLoginDlg->LoginWithoutPassword(strUser))
            return 1;
        break;
    }
    case LoginRoute::Page:
        break;
    }
    int nResult = 0;
    do {
        nResult = m_pPrompts->ExecDialog(m_pLoginDlg);
    } while (nResult == QLoginWidget::LoginRefused);
    return nResult;
}

void OrvoClient::OnLoadFinished(bool ok)
{
    if (m_bStartupBegun) {
        // The page host loaded the page again after its renderer had ended.
        if (!ok) {
            EndForRestart(QStringLiteral("the main page could not be loaded again after its renderer ended"));
            return;
        }
        if (m_bLoadFinished)
            RestorePage();
        else
            m_bRestorePageAtStart = true;
        return;
    }
    if (!ok) {
        // Without its page the client shows nothing and can do nothing; held
        // on to, it would only keep every later start out.
        qCritical().noquote() << "OrvoClient: the main page" << AppPaths::BesideExecutable("WebPage/Index.html")
                              << "could not be loaded; the client ends.";
        m_bCanClose = true;
        m_pProcess->Quit();
        return;
    }
    m_bStartupBegun = true;

    IniConfigHelp().SetStartApp(true);
    PushLanguage();
    QPointer<CStartLoading> pLoading = new CStartLoading(this, MakePageHost());

    if (RunLogin() != 1) {
        // Nothing is shown any more: the program ends rather than holding the
        // single-instance lock with no window.
        delete pLoading;
        m_pProcess->Quit();
        return;
    }
    QueryOrvoClientProtectIsRunning();
    if (!LoadCaches(pLoading)) {
        // A stop came while the caches were read or listed: the client ends
        // without logging any controller in.
        delete pLoading;
        return;
    }

    // Wired before the first login is queued, so that no result of a login
    // task arrives before its slot is connected; the results wait (held) until
    // the start-up has finished.
    StartEventRecorder();
    ConnectDeviceManager();
    m_dbResultConnection = connect(CDataBase::GetInstance(), &CDataBase::SendFinshedResult, this,
                                   &OrvoClient::SqlHelperSendFinshedResult, Qt::QueuedConnection);
    LoginAllControllers();

    m_bLoadFinished = true;
    PushStartedState();

    if (m_nStatusTimerId == 0)
        m_nStatusTimerId = startTimer(kStatusRefreshMs);
    connect(m_pSystemHint, &CSystemHint::Cancel, this, &OrvoClient::ProcessCancel);
    connect(m_pSystemHint, &CSystemHint::OK, this, &OrvoClient::ProcessOK);

    delete pLoading;
    if (m_bRestorePageAtStart) {
        m_bRestorePageAtStart = false;
        RestorePage();
    }
    TellUnreadLists();
    // The logins that ended during the start-up.
    if (!m_heldLoginResults.empty() && !m_bLoginResultsTaking) {
        m_bLoginResultsTaking = true;
        QMetaObject::invokeMethod(this, &OrvoClient::TakeHeldLoginResults, Qt::QueuedConnection);
    }
}

void OrvoClient::PushLanguage()
{
    ExcuteScript(QStringLiteral("addLangPair"), {QStringLiteral("SyncDataBase_SyncType"), IniConfigHelp().GetSyncType()});
    ExcuteScript(QStringLiteral("addLangPair"),
                 {QStringLiteral("Sys_cardReaderType"), QString::number(CDataBase::GetInstance()->GetCheckCardType())});
    PushLangPairs(m_pWebView);
    ExcuteScript(QStringLiteral("resetIndexPageUIText"));
    ExcuteScript(QStringLiteral("showSyncCards"), {SyncCardsAvailable()});
}

void OrvoClient::PushStartedState()
{
    const QDate today = QDate::currentDate();
    const QString strDayStart = today.toString("yyyy-MM-dd") + " 00:00:00";
    const QString strNow = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    const QString strToday = today.toString("yyyy-MM-dd");
    {
        IniConfigHelp ini;
        ExcuteScript(QStringLiteral("bDisplaylargeguilddlg"),
                     {ini.GetDisplayLargeGuildDlg() == QLatin1String("1") ? QStringLiteral("1")
                                                                          : QStringLiteral("0")});
        ExcuteScript(QStringLiteral("DisplayUIStatus"), {QString::number(ini.GetAllDoorStatus())});
    }
    ExcuteScript(QStringLiteral("resetInPutValue"), {QStringLiteral("AlarmRecordStartTime"), strDayStart});
    ExcuteScript(QStringLiteral("resetInPutValue"), {QStringLiteral("AlarmRecordEndTime"), strNow});
    ExcuteScript(QStringLiteral("resetInPutValue"), {QStringLiteral("DoorRecordStartTime"), strDayStart});
    ExcuteScript(QStringLiteral("resetInPutValue"), {QStringLiteral("DoorRecordEndTime"), strNow});
    ExcuteScript(QStringLiteral("resetInPutValue"), {QStringLiteral("AttendanceRecordStartTime"), strToday});
    ExcuteScript(QStringLiteral("resetInPutValue"), {QStringLiteral("AttendanceRecordEndTime"), strToday});
    ExcuteScript(QStringLiteral("GetSysUserInfo"));
    ExcuteScript(QStringLiteral("CheckController"));
}

void OrvoClient::RestorePage()
{
    // Everything the page showed lived in its renderer: the texts, the lists,
    // the doors with their states and the operator are sent again from the
    // caches; the live list starts empty.
    qWarning() << "OrvoClient: the main page was loaded again; its lists are sent again";
    PushLanguage();
    RefreshDevicePage();
    ListDoorIcon(QString(), QString(), 1);
    GetAllArea();
    RefreshStaffPage();
    RefreshRightPage();
    LoadTimeGroupList();
    LoadHolidayList();
    RefreshMuchCardOpenDoorPage();
    PushStartedState();
}

void OrvoClient::EndForRestart(const QString& strWhy)
{
    qCritical().noquote() << "OrvoClient:" << strWhy << "- the client ends for its watchdog to start it again.";
    m_bEndForRestart = true;
    m_bCanClose = true;
    m_pProcess->Quit();
}

bool OrvoClient::LoadCaches(CStartLoading* pLoading)
{
    // A reader that fails leaves its cache as far as it got and the list is
    // noted as not read (unread_lists.cpp); the start-up goes on.
    const auto progress = [pLoading](int nProgress) {
        if (pLoading)
            pLoading->SetProgress(nProgress);
    };
    if (pLoading)
        pLoading->show();
    progress(2);
    // Read on a job of their own while the pages keep answering; the operator's
    // input waits until the caches are there.
    StartupCacheRead read;
    read.attendanceRules = m_AttendanceParameter;
    QEventLoop waitForRead;
    bool bRead = false;
    connect(&read, &BackgroundJob::ProgressSignal, &waitForRead, [&progress](int nProgress, int) {
        progress(nProgress);
    });
    connect(
        &read, &BackgroundJob::FinishedSignal, &waitForRead,
        [&waitForRead, &bRead] {
            bRead = true;
            waitForRead.quit();
        },
        Qt::QueuedConnection);
    emit CacheReadStartingSignal(&read);
    read.Start();
    waitForRead.exec(QEventLoop::ExcludeUserInputEvents);
    if (!bRead) {
        // A stop ended the wait while the thread still fills the lists: it
        // is stopped and waited for, and nothing of it is taken.
        read.StopAndWait();
        return false;
    }
    m_vecDevice.insert(m_vecDevice.end(), std::make_move_iterator(read.devices.begin()),
                       std::make_move_iterator(read.devices.end()));
    DeviceCacheChanged();
    m_vecStaff = std::move(read.persons);
    StaffCacheChanged();
    m_vecTimeGroup.insert(m_vecTimeGroup.end(), read.timeGroups.begin(), read.timeGroups.end());
    m_vecHoliday.insert(m_vecHoliday.end(), read.holidays.begin(), read.holidays.end());
    m_vecRole = std::move(read.roles);
    m_vecComboCard.insert(m_vecComboCard.end(), read.comboCards.begin(), read.comboCards.end());
    m_AttendanceParameter = read.attendanceRules;
    m_unreadLists = read.unread;
    // The lists and the controllers are made a slice at a time, the page
    // answering in between; the operator's input still waits.
    const auto listThen = [progress](std::function<void()> list, int nProgress) -> std::function<bool()> {
        return [list = std::move(list), progress, nProgress] {
            list();
            progress(nProgress);
            return true;
        };
    };
    const bool bListed = RunInSlices({listThen([this] { RefreshDevicePage(); }, 50),
                 listThen([this] { ListDoorIcon(QString(), QString(), 1); }, 55),
                 listThen([this] { GetAllArea(); }, 60),
                 listThen([this] { RefreshStaffPage(); }, 70),
                 listThen([this] { RefreshRightPage(); }, 80),
                 listThen(
                     [this] {
                         LoadTimeGroupList();
                         LoadHolidayList();
                     },
                     85),
                 listThen([this] { RefreshMuchCardOpenDoorPage(); }, 98)});
    if (!bListed)
        return false;
    // At 100 the loading page shows this window and closes.
    progress(100);
    return true;
}

bool OrvoClient::RunInSlices(const std::vector<std::function<bool()>>& steps)
{
    std::size_t nStep = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        QElapsedTimer slice;
        slice.start();
        while (nStep < steps.size() && !slice.hasExpired(kStartupSliceMs)) {
            if (steps[nStep]())
                ++nStep;
        }
        if (nStep >= steps.size()) {
            tick.stop();
            loop.quit();
        }
    });
    tick.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A stop ends the loop before the steps have.
    return nStep >= steps.size();
}

bool OrvoClient::QueryOrvoClientProtectIsRunning()
{
    if (m_pProcess->IsWatchdogRunning())
        return true;
    // Started by its absolute path, never looked up along the search path. A
    // start that fails is tried again on the next tick of the script queue.
    if (!m_pProtectProcess)
        m_pProtectProcess = std::make_unique<QProcess>();
    else
        m_pProtectProcess->close();
    m_pProtectProcess->setStandardInputFile(QProcess::nullDevice());
    m_pProtectProcess->setStandardOutputFile(QProcess::nullDevice());
    m_pProtectProcess->setStandardErrorFile(QProcess::nullDevice());
    m_pProtectProcess->start(m_pProcess->WatchdogProgram(), {});
    return false;
}
