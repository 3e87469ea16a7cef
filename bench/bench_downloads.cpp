// How long a full right download of many cards to many controllers takes,
// and whether the controllers really work side by side: every controller's
// own download (its first to its last progress report) beside the whole
// batch. While the pool gives each controller a polling thread of its own (80
// controllers and fewer), the batch should take hardly longer than the slowest
// controller; beyond that, threads serve two controllers one after the other
// and the batch is compared with the busiest thread.
//
//   bench_downloads [--controllers N] [--cards N] [--emulators N]
//
// The cards are 10,000 persons of one role whose doors are on every
// controller, read from the database as the main window's full download
// reads them. Each card costs a read of the record it will take (nobody
// else's card may be there), the write and the password record. Printed:
// times, the ratio, peak memory of this process (and what it grew by per
// card during the download) and the CPU the emulators used. Needs the private server of bench/run.sh (ORVO_TEST_DB_* in the
// environment) and the controller emulator beside this program.

#include "DbTestFixture.h"
#include "EmulatorDevices.h"
#include "ProcessHeap.h"
#include "ProcessMemory.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

#include <cstdio>

namespace {

struct Options
{
    int nControllers = 100;
    int nCards = 10000;
    int nEmulators = 4;
};

constexpr int kRole = 1;
constexpr int kRowsPerInsert = 1000;
constexpr int kDoneWaitMs = 3600 * 1000;
constexpr int kFailuresShown = 5;

// The goal of the full run (80 controllers x 10,000 cards); 597 MB before the
// card entries were made small.
constexpr double kPeakGoalMb = 300;

// User and system CPU seconds a process has used.
double CpuSeconds(qint64 nPid)
{
    QFile stat(QString("/proc/%1/stat").arg(nPid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

class Bench
{
public:
    explicit Bench(const Options& options) : m_options(options), m_fx("bench_dl") {}

    int Run()
    {
        if (!m_fx.server.available()) {
            std::fprintf(stderr, "no database server: run bench/run.sh downloads (ORVO_TEST_DB_* unset)\n");
            return 2;
        }
        CDataBase* pDb = m_fx.Start();
        if (!pDb->GetLastError().isEmpty()) {
            std::fprintf(stderr, "database: %s\n", qPrintable(pDb->GetLastError()));
            return 2;
        }
        if (!StartEmulators() || !FillDatabase())
            return 2;

        DeviceOperManager* pManager = DeviceOperManager::Instance();
        for (int i = 0; i < m_options.nControllers; ++i) {
            EmulatorProcess& emulator = *m_emulators[size_t(i % m_emulators.size())];
            DEVICE device = EmulatedDevice(emulator, i / int(m_emulators.size()), i + 1, 4);
            for (DEVICE_DOOR& door : device.doors)
                door.ROLE_IDS = QString::number(kRole);
            pManager->AddDevice(&device);
            // Each controller's own reports, timed on its polling thread.
            QObject::connect(pManager->GetDevice(i), &DeviceOper::DeviceProcessSignal, pManager->GetDevice(i),
                             [this](QString strIP, int nProgress, int nTotal, QString strError) {
                                 OnProgress(strIP, nProgress, nTotal, strError);
                             }, Qt::DirectConnection);
        }
        if (!LogIn(pManager))
            return 2;

        // The database read alone, as the download makes it.
        QElapsedTimer readTimer;
        readTimer.start();
        std::vector<ACCESSRIGHT> rights;
        pDb->GetDeviceRightList(&rights, QString(), -1, -1, false, QString(), QString());
        pDb->GetRoleRightList(&rights, QString(), -1, QString(), QString(), -1, QString(), false);
        m_nReadMs = readTimer.elapsed();
        m_nRows = int(rights.size());
        std::vector<ACCESSRIGHT>().swap(rights);

        QSignalSpy progress(pManager, &DeviceOperManager::DeviceProcessSignal);
        m_nMemoryBeforeKb = ProcessMemory::Kb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        m_clock.start();
        const int nAll = 0;
        pManager->AddTaskDownloadRight(nAll);
        const qint64 nDispatchMs = timer.elapsed();
        const bool bDone = QTest::qWaitFor(
            [&] {
                return !progress.isEmpty() && progress.last().at(1).toInt() == progress.last().at(2).toInt()
                       && progress.last().at(0).toString() != QString();
            },
            kDoneWaitMs);
        const qint64 nTotalMs = timer.elapsed();
        if (!bDone) {
            std::fprintf(stderr, "the download did not end\n");
            return 1;
        }
        Report(pManager, nDispatchMs, nTotalMs);
        DeviceOperManager::ReleaseInstance();
        return 0;
    }

private:
    bool StartEmulators()
    {
        const int nEmulators = std::clamp(m_options.nEmulators, 1, m_options.nControllers);
        for (int e = 0; e < nEmulators; ++e) {
            QList<int> doors;
            for (int i = e; i < m_options.nControllers; i += nEmulators)
                doors << 4;
            m_emulators.push_back(std::make_unique<EmulatorProcess>(doors));
            if (!m_emulators.back()->IsReady()) {
                std::fprintf(stderr, "an emulator did not start: %s\n", qPrintable(m_emulators.back()->ErrorText()));
                return false;
            }
        }
        return true;
    }

    // nCards persons of one role that has door 0 of every controller.
    bool FillDatabase()
    {
        QElapsedTimer timer;
        timer.start();
        bool bOk = Exec(QString("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (%1, 'Everybody')").arg(kRole));
        QStringList doors;
        for (int i = 1; bOk && i <= m_options.nControllers; ++i)
            doors << QString("(0, %1, %2, 0)").arg(i).arg(kRole);
        bOk = bOk && Exec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) VALUES "
                          + doors.join(','));
        for (int nFirst = 0; bOk && nFirst < m_options.nCards; nFirst += kRowsPerInsert) {
            QStringList persons, exits, rights;
            for (int i = nFirst; i < std::min(nFirst + kRowsPerInsert, m_options.nCards); ++i) {
                const QString strCode = QString("P%1").arg(i, 6, 10, QChar('0'));
                const QString strCard = QString("%1").arg(0x30000000 + i, 8, 16, QChar('0')).toUpper();
                persons << QString("('%1', 'Name %1', '%2', '0', '2026-01-01', '2030-12-31', '', 1)").arg(strCode, strCard);
                exits << QString("('%1', %2, '', '')").arg(strCode).arg(kRole);
                rights << QString("('%1', %2, '0', 0, -1)").arg(strCode).arg(kRole);
            }
            bOk = Exec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, START_DATE, END_DATE, "
                       "PASSWORD, STATUS) VALUES " + persons.join(','))
                  && Exec("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) VALUES "
                          + exits.join(','))
                  && Exec("INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, "
                          "RecNumber) VALUES " + rights.join(','));
        }
        std::printf("database: %d persons of one role on %d controllers, filled in %.1f s\n", m_options.nCards,
                    m_options.nControllers, timer.elapsed() / 1000.0);
        return bOk;
    }

    bool Exec(const QString& strSql)
    {
        const QString strError = m_fx.AdminExec(strSql);
        if (!strError.isEmpty())
            std::fprintf(stderr, "database: %s\n", qPrintable(strError));
        return strError.isEmpty();
    }

    bool LogIn(DeviceOperManager* pManager)
    {
        QSignalSpy messages(pManager, &DeviceOperManager::OpereMessageSignal);
        pManager->AddTaskLoginAll();
        return QTest::qWaitFor(
            [&] {
                int n = 0;
                for (const QVariantList& args : messages)
                    n += args.at(3).value<DEVICE_OPER_TASK_TYPE>() == OPER_TASK_GET_DEVICE_INFO;
                return n >= m_options.nControllers;
            },
            120000);
    }

    void OnProgress(const QString& strIP, int nProgress, int nTotal, const QString& strError)
    {
        const qint64 nNow = m_clock.elapsed();
        QMutexLocker lock(&m_mutex);
        Span& span = m_spans[strIP];
        if (nProgress == 0 && span.nStart < 0)
            span.nStart = nNow;
        if (nProgress == nTotal && nTotal > 1)
            span.nEnd = nNow;
        if (!strError.isEmpty() && m_failures.size() < kFailuresShown)
            m_failures << strIP + ": " + strError;
        if (!strError.isEmpty())
            ++m_nFailures;
    }

    void Report(DeviceOperManager* pManager, qint64 nDispatchMs, qint64 nTotalMs)
    {
        QMutexLocker lock(&m_mutex);
        qint64 nSlowest = 0;
        // Per polling thread: from its first controller's start to its last one's end.
        QMap<OrvoDeviceThread*, QPair<qint64, qint64>> threads;
        for (int i = 0; i < pManager->GetDeviceCount(); ++i) {
            DeviceOper* pDevice = pManager->GetDevice(i);
            const Span span = m_spans.value(pDevice->GetDeviceIP());
            nSlowest = std::max(nSlowest, span.nEnd - span.nStart);
            auto it = threads.find(pDevice->GetThread());
            if (it == threads.end())
                threads.insert(pDevice->GetThread(), {span.nStart, span.nEnd});
            else
                *it = {std::min(it->first, span.nStart), std::max(it->second, span.nEnd)};
        }
        qint64 nBusiest = 0;
        for (const auto& span : threads)
            nBusiest = std::max(nBusiest, span.second - span.first);
        const bool bOwnThreads = threads.size() == pManager->GetDeviceCount();
        const qint64 nCompared = bOwnThreads ? nSlowest : nBusiest;
        double dEmulatorCpu = 0;
        for (const auto& pEmulator : m_emulators)
            dEmulatorCpu += CpuSeconds(pEmulator->ProcessId());

        std::printf("%d cards to each of %d controllers on %d polling threads (%zu emulator processes)\n",
                    m_options.nCards, m_options.nControllers, int(threads.size()), m_emulators.size());
        std::printf("  %-44s %10.1f s   (%d rows)\n", "database read alone", m_nReadMs / 1000.0, m_nRows);
        std::printf("  %-44s %10.1f s\n", "database read and dispatch", nDispatchMs / 1000.0);
        std::printf("  %-44s %10.1f s\n", "whole batch", nTotalMs / 1000.0);
        std::printf("  %-44s %10.1f s\n", "slowest controller's own download", nSlowest / 1000.0);
        std::printf("  %-44s %10.1f s\n", "busiest polling thread", nBusiest / 1000.0);
        std::printf("  %-44s %10.2f   (goal 1.20 or less)\n",
                    bOwnThreads ? "ratio batch / slowest controller" : "ratio batch / busiest thread",
                    double(nTotalMs) / double(std::max<qint64>(nCompared, 1)));
        std::printf("  %-44s %10.0f per s\n", "cards written",
                    double(m_options.nCards) * m_options.nControllers / (nTotalMs / 1000.0));
        std::printf("  %-44s %10lld\n", "record reads before writes",
                    static_cast<long long>(m_options.nCards) * m_options.nControllers);
        std::printf("  %-44s %10d\n", "failed reports", m_nFailures);
        for (const QString& strFailure : m_failures)
            std::printf("    %s\n", qPrintable(strFailure));
        const qint64 nPeakKb = ProcessMemory::Kb("VmHWM:");
        std::printf("  %-44s %10.0f MB   (goal under %.0f MB at 80 x 10,000)\n", "peak memory of the client",
                    nPeakKb / 1024.0, kPeakGoalMb);
        std::printf("  %-44s %10.0f bytes\n", "peak growth during the download per card",
                    double(nPeakKb - m_nMemoryBeforeKb) * 1024.0
                        / (double(m_options.nCards) * m_options.nControllers));
        std::printf("  %-44s %10.1f s\n", "CPU of the emulators", dEmulatorCpu);
    }

    struct Span
    {
        qint64 nStart = -1;
        qint64 nEnd = -1;
    };

    Options m_options;
    DbTestFixture m_fx;
    std::vector<std::unique_ptr<EmulatorProcess>> m_emulators;
    QElapsedTimer m_clock;
    QMutex m_mutex;
    QMap<QString, Span> m_spans;
    int m_nFailures = 0;
    QStringList m_failures;
    qint64 m_nReadMs = 0;
    int m_nRows = 0;
    qint64 m_nMemoryBeforeKb = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    // As the client's own main() does first.
    ProcessHeap::LimitArenas();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Full right download of many cards to many emulated controllers.");
    parser.addHelpOption();
    Options options;
    const QCommandLineOption controllers("controllers", "Emulated controllers (default 100).", "N");
    const QCommandLineOption cards("cards", "Cards per controller (default 10000).", "N");
    const QCommandLineOption emulators("emulators", "Emulator processes to spread them over (default 4).", "N");
    parser.addOptions({controllers, cards, emulators});
    parser.process(app);
    if (parser.isSet(controllers))
        options.nControllers = std::max(1, parser.value(controllers).toInt());
    if (parser.isSet(cards))
        options.nCards = std::max(1, parser.value(cards).toInt());
    if (parser.isSet(emulators))
        options.nEmulators = std::max(1, parser.value(emulators).toInt());
    Bench bench(options);
    return bench.Run();
}
