// Whether the main window keeps up with a busy installation: the window on its
// real page (offscreen), the real controller manager and event recorder, a
// database of its own on the private server and one emulator playing many
// controllers. A probe timer on the GUI thread measures how late it fires
// (median, 99th percentile, maximum), first while the controllers only listen,
// then while they push live events, and after them until every event is stored.
// Printed beside it: events sent and stored, events stored per second, the
// script queue's length and the process's memory.
//
//   bench_monitoring [--controllers N] [--seconds N] [--rate N] [--idle N]
//
// --rate is live events per second over all controllers (default 1000, spread
// evenly), --seconds how long they come (default 60), --idle the seconds
// measured before (default 10). Needs the private server of bench/run.sh.

#include "ClientHarness.h"
#include "DbTestFixture.h"
#include "EmulatorProcess.h"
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
    int nSeconds = 60;
    int nRate = 1000;
    int nIdle = 10;
};

// The probe's period; its lateness is how long the GUI thread kept it waiting.
constexpr int kProbeMs = 10;
// How long the run waits for the last events to be stored.
constexpr int kDrainMs = 120000;

qint64 ResidentKiB()
{
    QFile file("/proc/self/status");
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Lateness samples of a probe timer, collected while it runs.
class Probe
{
public:
    Probe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 nNow = m_clock.nsecsElapsed();
            m_samples.push_back(std::max<qint64>(0, nNow - m_nLast - qint64(kProbeMs) * 1000000) / 1000);
            m_nLast = nNow;
        });
    }

    void Start()
    {
        m_samples.clear();
        m_clock.start();
        m_nLast = 0;
        m_timer.start(kProbeMs);
    }

    // Median, 99th percentile and maximum in milliseconds.
    QString Stop()
    {
        m_timer.stop();
        if (m_samples.empty())
            return "no samples";
        std::sort(m_samples.begin(), m_samples.end());
        const auto at = [this](double dShare) {
            return m_samples[std::min(m_samples.size() - 1, size_t(dShare * double(m_samples.size())))] / 1000.0;
        };
        return QString::asprintf("median %7.1f  p99 %7.1f  max %7.1f ms (%zu samples)", at(0.5), at(0.99),
                                 m_samples.back() / 1000.0, m_samples.size());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_nLast = 0;
    std::vector<qint64> m_samples;  // microseconds
};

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
        // The start-up's own page calls drain before the idle measurement.
        if (!QTest::qWaitFor([&] { return OrvoClientTestAccess::QueueLength(client) == 0; }, 120000))
            std::printf("the start-up's page calls had not drained: the idle figures include them\n");

        Probe probe;
        const qint64 nMemoryIdle = ResidentKiB();
        probe.Start();
        QTest::qWait(m_options.nIdle * 1000);
        const QString strIdle = probe.Stop();

        // The rate spread over the controllers: each pushes its share per second.
        const int nPerController = std::max(1, m_options.nRate / m_options.nControllers);
        const int nCount = nPerController * m_options.nSeconds;
        const qint64 nSent = qint64(nCount) * m_options.nControllers;
        EventRecorder* pRecorder = OrvoClientTestAccess::Recorder(client);
        const qint64 nStoredBefore = pRecorder->GetCounts().nStored;
        int nLongestQueue = 0;
        QTimer queueWatch;
        QObject::connect(&queueWatch, &QTimer::timeout, [&] {
            nLongestQueue = std::max(nLongestQueue, OrvoClientTestAccess::QueueLength(client));
        });
        queueWatch.start(100);

        probe.Start();
        clock.restart();
        emulator.Command({{"cmd", "flood"}, {"kind", "mixed"}, {"count", nCount}, {"rate", nPerController}});
        QTest::qWait(m_options.nSeconds * 1000);
        const QString strFlood = probe.Stop();
        const qint64 nStoredInFlood = pRecorder->GetCounts().nStored - nStoredBefore;
        const qint64 nFloodMs = clock.elapsed();
        const int nQueueAtEnd = OrvoClientTestAccess::QueueLength(client);

        probe.Start();
        // Whether the last one arrived shows in the counts below.
        (void)QTest::qWaitFor([&] { return pRecorder->GetCounts().nStored - nStoredBefore >= nSent; }, kDrainMs);
        const QString strAfter = probe.Stop();
        const qint64 nStored = pRecorder->GetCounts().nStored - nStoredBefore;
        const qint64 nAllMs = clock.elapsed();
        queueWatch.stop();

        std::printf("GUI thread lateness, probe every %d ms:\n", kProbeMs);
        std::printf("  idle (%2d s)            %s\n", m_options.nIdle, qPrintable(strIdle));
        std::printf("  live events (%2d s)     %s\n", m_options.nSeconds, qPrintable(strFlood));
        std::printf("  until stored           %s\n", qPrintable(strAfter));
        std::printf("events sent %lld (%d/s asked), stored %lld (%lld during the flood), lost %lld\n", nSent,
                    nPerController * m_options.nControllers, nStored, nStoredInFlood, nSent - nStored);
        std::printf("stored per second: %.0f over the flood, %.0f until the last one\n",
                    nStoredInFlood * 1000.0 / std::max<qint64>(nFloodMs, 1),
                    nStored * 1000.0 / std::max<qint64>(nAllMs, 1));
        std::printf("script queue: longest %d, at the flood's end %d, now %d\n", nLongestQueue, nQueueAtEnd,
                    OrvoClientTestAccess::QueueLength(client));
        std::printf("memory (resident): %lld KiB idle, %lld KiB at the end\n", nMemoryIdle, ResidentKiB());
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
        {"seconds", "Seconds of live events (default 60).", &options.nSeconds},
        {"rate", "Live events per second over all controllers (default 1000).", &options.nRate},
        {"idle", "Seconds measured before the events (default 10).", &options.nIdle},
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
