// Whether the main window keeps up with a busy installation: the window on its
// real page (offscreen), the real controller manager and event recorder, a
// database of its own on the private server and one emulator playing many
// controllers. A probe timer on the GUI thread measures how late it fires
// (median, 99th percentile, maximum), first while the controllers only listen,
// then while they push live events (swipes, one alarm in every N events), and
// after them until every event is stored. Printed beside their goals: the
// alarm lines the page's list shows beside the alarms stored, the lines the
// list got per second and the swipes it was told were skipped, the script
// queue's length at the flood's end; and events sent and stored, events stored
// per second and the process's memory.
//
//   bench_monitoring [--controllers N] [--seconds N] [--rate N] [--idle N] [--alarm-every N]
//
// --rate is live events per second over all controllers (default 1000, spread
// evenly), --seconds how long they come (default 30), --idle the seconds
// measured before (default 10), --alarm-every how many events bring one alarm
// (default 100). Needs the private server of bench/run.sh.

#include "ClientHarness.h"
#include "DbTestFixture.h"
#include "EmulatorProcess.h"
#include "GuiProbe.h"
#include "PageProbe.h"
#include "ProcessHeap.h"
#include "ProcessMemory.h"
#include "TestPages.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

struct Options
{
    int nControllers = 1000;
    int nSeconds = 30;
    int nRate = 1000;
    int nIdle = 10;
    int nAlarmEvery = 100;
};

// The goals the figures are printed beside.
constexpr double kGoalLatenessP99Ms = 100.0;

// How long the run waits for the last events to be stored.
constexpr int kDrainMs = 120000;
// How long the start-up's page calls may take to drain.
constexpr int kStartupDrainMs = 600000;
// The script queue's tick.
constexpr int kTickMs = 600;

class Bench
{
public:
    explicit Bench(const Options& options) : m_options(options), m_fx("bench_monitor") {}

    int Run()
    {
        if (!m_fx.server.available()) {
            std::fprintf(stderr, "no database server: run bench/run.sh monitoring (ORVO_TEST_DB_* unset)\n");
            return 2;
        }
        if (!PutBuiltPages(m_fx.appDir)) {
            std::fprintf(stderr, "the built pages are missing\n");
            return 2;
        }
        CDataBase* pDb = m_fx.Start();
        if (!pDb->GetLastError().isEmpty()) {
            std::fprintf(stderr, "database: %s\n", qPrintable(pDb->GetLastError()));
            return 2;
        }
        QList<int> doors;
        for (int i = 0; i < m_options.nControllers; ++i)
            doors << 4;
        EmulatorProcess emulator(doors);
        if (!emulator.IsReady()) {
            std::fprintf(stderr, "the controller emulator did not start: %s\n", qPrintable(emulator.ErrorText()));
            return 2;
        }
        for (int i = 0; i < m_options.nControllers; ++i) {
            if (!pDb->AddDevice(Device(emulator, i))) {
                std::fprintf(stderr, "database: %s\n", qPrintable(pDb->GetLastError()));
                return 2;
            }
        }
        m_fx.SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
        m_fx.SetConfigValue("Config.ini", "SystemSet/Displaylargeguilddlg", "0");
        m_process.strWatchdog = "/nonexistent/ProtectOrvoClient";

        OrvoClientSetup setup;
        setup.pPrompts = &m_prompts;
        setup.pProcess = &m_process;
        setup.pAlarmSound = &m_sound;
        setup.arguments = QStringList{"OrvoClient", "verko", "autostart"};
        int nResult = 0;
        {
            OrvoClient client(nullptr, Qt::WindowFlags(), setup);
            client.resize(1280, 800);
            client.show();
            nResult = Measure(client, emulator);
        }
        DestroyPageSingletons();
        return nResult;
    }

private:
    DEVICE Device(EmulatorProcess& emulator, int nIndex) const
    {
        DEVICE device;
        device.DEVICE_CODE = nIndex + 1;
        device.DEVICE_IP = emulator.Address(nIndex);
        device.DEVICE_PORT = emulator.Port();
        device.DEVICE_LOGIN_PWD = QString::fromLatin1(emulator.Password());
        device.DEVICE_Type = 3;
        QStringList names;
        for (int n = 0; n < 4; ++n) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = device.DEVICE_CODE;
            door.DOOR_CODE = n;
            door.DOOR_INDEX = n;
            door.DOOR_NAME = QString("Door %1-%2").arg(device.DEVICE_CODE).arg(n + 1);
            door.AREANAME = QString("Site\\Building %1").arg(nIndex / 50 + 1);
            device.DOOR_AREA_NAMES += door.AREANAME + ";";
            names << door.DOOR_NAME;
            device.doors.push_back(door);
        }
        device.CONTROL_DOORS = names.join(";");
        return device;
    }

    int ListeningControllers(const OrvoClient& client) const
    {
        int nListening = 0;
        for (const DEVICE& device : OrvoClientTestAccess::Devices(client))
            nListening += !device.doors.empty() && (device.doors.front().DOOR_STATE & 0x10) != 0;
        return nListening;
    }

    int Measure(OrvoClient& client, EmulatorProcess& emulator)
    {
        QElapsedTimer clock;
        clock.start();
        if (!QTest::qWaitFor([&] { return OrvoClientTestAccess::Started(client); }, 60000)) {
            std::fprintf(stderr, "the window did not start\n");
            return 2;
        }
        if (!QTest::qWaitFor([&] { return ListeningControllers(client) == m_options.nControllers; }, 300000)) {
            std::fprintf(stderr, "only %d of %d controllers listen\n", ListeningControllers(client),
                         m_options.nControllers);
            return 2;
        }
        std::printf("%d controllers (4 doors each) logged in and listening after %.1f s\n", m_options.nControllers,
                    clock.elapsed() / 1000.0);
        // The start-up's own page calls (icons and listening results of every
        // controller, twelve a tick) drain before the idle measurement.
        clock.restart();
        const int nStartupCalls = OrvoClientTestAccess::QueueLength(client);
        if (QTest::qWaitFor([&] { return OrvoClientTestAccess::QueueLength(client) == 0; }, kStartupDrainMs))
            std::printf("the start-up's %d waiting page calls drained in %.1f s\n", nStartupCalls,
                        clock.elapsed() / 1000.0);
        else
            std::printf("the start-up's page calls had not drained after %d s (%d of %d left): the figures below"
                        " include them\n",
                        kStartupDrainMs / 1000, OrvoClientTestAccess::QueueLength(client), nStartupCalls);

        GuiProbe probe;
        const qint64 nMemoryIdle = ProcessMemory::Kb("VmRSS:");
        probe.Start();
        QTest::qWait(m_options.nIdle * 1000);
        const GuiProbe::Figures idle = probe.Stop();

        // The rate spread over the controllers: each pushes its share per second.
        const int nPerController = std::max(1, m_options.nRate / m_options.nControllers);
        const int nCount = nPerController * m_options.nSeconds;
        const qint64 nSent = qint64(nCount) * m_options.nControllers;
        EventRecorder* pRecorder = OrvoClientTestAccess::Recorder(client);
        const qint64 nStoredBefore = pRecorder->GetCounts().nStored;
        int nLongestQueue = 0;
        int nMostLines = 0;
        QTimer queueWatch;
        QObject::connect(&queueWatch, &QTimer::timeout, [&] {
            nLongestQueue = std::max(nLongestQueue, OrvoClientTestAccess::QueueLength(client));
            nMostLines = std::max(nMostLines, OrvoClientTestAccess::LinesWaiting(client));
        });
        queueWatch.start(100);

        // The page counts the lines its list gets, and the alarm lines among
        // them, from here on.
        QWidget* pView = client.centralWidget();
        RunInPage(pView, "document.getElementById('clearEvents').click();"
                         "window.benchLines = { all: 0, alarms: 0 };"
                         "new MutationObserver(function (changes) {"
                         "  changes.forEach(function (c) { c.addedNodes.forEach(function (row) {"
                         "    window.benchLines.all += 1;"
                         "    if (row.classList && row.classList.contains('line-alarm')) window.benchLines.alarms += 1;"
                         "  }); });"
                         "}).observe(document.getElementById('eventList'), { childList: true }); true");
        const QString strAlarmsBefore = m_fx.AdminValue("SELECT COUNT(*) FROM ACM_ALARMLOG");

        probe.Start();
        clock.restart();
        emulator.Command({{"cmd", "flood"},
                          {"kind", "swipes"},
                          {"alarmEvery", m_options.nAlarmEvery},
                          {"count", nCount},
                          {"rate", nPerController}});
        QTest::qWait(m_options.nSeconds * 1000);
        const GuiProbe::Figures flood = probe.Stop();
        const qint64 nStoredInFlood = pRecorder->GetCounts().nStored - nStoredBefore;
        const qint64 nFloodMs = clock.elapsed();
        const int nQueueAtEnd = OrvoClientTestAccess::QueueLength(client);
        const int nLinesAtEnd = OrvoClientTestAccess::LinesWaiting(client);

        probe.Start();
        // Whether the last one arrived shows in the counts below.
        (void)QTest::qWaitFor([&] { return pRecorder->GetCounts().nStored - nStoredBefore >= nSent; }, kDrainMs);
        (void)QTest::qWaitFor([&] { return OrvoClientTestAccess::QueueLength(client) == 0; }, kDrainMs);
        const GuiProbe::Figures after = probe.Stop();
        const qint64 nStored = pRecorder->GetCounts().nStored - nStoredBefore;
        const qint64 nAllMs = clock.elapsed();
        queueWatch.stop();
        // The last tick's lines reach the page.
        QTest::qWait(1000);
        const qint64 nAlarmsStored = m_fx.AdminValue("SELECT COUNT(*) FROM ACM_ALARMLOG").toLongLong()
                                     - strAlarmsBefore.toLongLong();
        const qint64 nLines = RunInPage(pView, "window.benchLines.all").toLongLong();
        const qint64 nAlarmLines = RunInPage(pView, "window.benchLines.alarms").toLongLong();
        const qint64 nSkipped = RunInPage(pView, "Number(document.getElementById('skippedLines').dataset.count)")
                                    .toLongLong();
        const qint64 nSwipesListed = RunInPage(pView, "document.querySelectorAll('#eventList tr:not(.line-kept)').length")
                                         .toLongLong();
        const qint64 nAlarmsListed = RunInPage(pView, "document.querySelectorAll('#eventList tr.line-alarm').length")
                                         .toLongLong();

        const auto verdict = [](bool bMet) { return bMet ? "met" : "MISSED"; };
        std::printf("live events: %lld sent (%d/s asked, one alarm in every %d), %lld stored, lost %lld\n", nSent,
                    nPerController * m_options.nControllers, m_options.nAlarmEvery, nStored, nSent - nStored);
        std::printf("GUI thread lateness, probe every %d ms:\n", GuiProbe::kProbeMs);
        std::printf("  idle (%2d s)            %s\n", m_options.nIdle, qPrintable(GuiProbe::Text(idle)));
        std::printf("  live events (%2d s)     %s\n", m_options.nSeconds,
                    qPrintable(GuiProbe::Text(flood, kGoalLatenessP99Ms)));
        std::printf("  until stored           %s\n", qPrintable(GuiProbe::Text(after)));
        std::printf("alarm lines on the list: %lld shown, %lld still listed, of %lld alarms stored   goal all: %s\n",
                    nAlarmLines, nAlarmsListed, nAlarmsStored,
                    verdict(nAlarmLines == nAlarmsStored && nAlarmsListed == nAlarmsStored));
        std::printf("lines to the list: %lld in %.1f s, %.0f per second; swipes not listed (told to the page): %lld;"
                    " swipes the list keeps: %lld\n",
                    nLines, nAllMs / 1000.0, nLines * 1000.0 / std::max<qint64>(nAllMs, 1), nSkipped,
                    nSwipesListed);
        // Lines that keep up leave no backlog: at the flood's end no more wait
        // than one tick brings, the swipe lines the list shows and the alarms
        // among a tick's events.
        const int nOneTick = ScriptQueue::kCheckListLines
                             + nPerController * m_options.nControllers * kTickMs / 1000 / m_options.nAlarmEvery + 1;
        std::printf("monitoring lines waiting: at most %d, at the flood's end %d   goal no backlog at the flood's"
                    " end (at most one tick's %d): %s\n",
                    nMostLines, nLinesAtEnd, nOneTick, verdict(nLinesAtEnd <= nOneTick));
        std::printf("script queue (all calls): longest %d, at the flood's end %d, now %d\n", nLongestQueue,
                    nQueueAtEnd, OrvoClientTestAccess::QueueLength(client));
        std::printf("stored per second: %.0f over the flood, %.0f until the last one\n",
                    nStoredInFlood * 1000.0 / std::max<qint64>(nFloodMs, 1),
                    nStored * 1000.0 / std::max<qint64>(nAllMs, 1));
        std::printf("memory (resident): %lld KiB idle, %lld KiB at the end\n", nMemoryIdle, ProcessMemory::Kb("VmRSS:"));
        return nStored == nSent ? 0 : 1;
    }

    Options m_options;
    DbTestFixture m_fx;
    FakePrompts m_prompts;
    FakeClientProcess m_process;
    FakeSoundPlayer m_sound;
};

}  // namespace

int main(int argc, char** argv)
{
    // As the client's own main() does first.
    ProcessHeap::LimitArenas();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options options;
    const struct
    {
        const char* szName;
        const char* szHelp;
        int* pValue;
    } numbers[] = {
        {"controllers", "Emulated controllers (default 1000).", &options.nControllers},
        {"seconds", "Seconds of live events (default 30).", &options.nSeconds},
        {"rate", "Live events per second over all controllers (default 1000).", &options.nRate},
        {"idle", "Seconds measured before the events (default 10).", &options.nIdle},
        {"alarm-every", "One alarm in every N events (default 100).", &options.nAlarmEvery},
    };
    QCommandLineParser parser;
    parser.addHelpOption();
    for (const auto& number : numbers)
        parser.addOption({number.szName, number.szHelp, "n"});
    parser.process(app);
    for (const auto& number : numbers) {
        if (parser.isSet(number.szName))
            *number.pValue = parser.value(number.szName).toInt();
        if (*number.pValue < 1) {
            std::fprintf(stderr, "--%s must be above 0\n", number.szName);
            return 2;
        }
    }
    return Bench(options).Run();
}
