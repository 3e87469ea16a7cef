// How fast live events get from emulated controllers into the database: the
// controller emulator floods card openings and alarms from many controllers at
// once; the controller manager turns them into events and the event recorder
// stores them. Printed: events sent, stored and lost, and events per second
// beside the same rows stored by the bare server (multi-row INSERTs of 1000
// rows into copies of the two tables, one table after the other on one
// connection), with the ratio, and beside the bare server storing the two
// tables at once on two connections, as the recorder does; then the processor
// time each part took meanwhile and how long it waited for a processor: the
// server beside the bare server's, the emulator, and this process's threads
// by name (the library's readers and callback thread, the recorder, the GUI
// thread).
//
//   bench_live_events [--controllers N] [--events N] [--rate N] [--kind mixed|swipes|alarms]
//
// --events is per controller; --rate is events per second per controller (0:
// as fast as the connections take them). Needs the private server of
// bench/run.sh (ORVO_TEST_DB_* in the environment) and the controller emulator
// beside this program.

#include "DbTestFixture.h"
#include "EmulatorDevices.h"
#include "ProcessCpu.h"
#include "ProcessHeap.h"
#include "RecorderFeed.h"
#include "SqlQuote.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <future>
#include <thread>

namespace {

struct Options
{
    int nControllers = 100;
    int nEvents = 500;
    int nRate = 0;
    QString strKind = "mixed";
};

// How long the run may take without a stored event before the rest counts as lost.
constexpr int kStallMs = 30000;
constexpr int kRowsPerStatement = 1000;
constexpr int kTickMs = 2;

class Bench
{
public:
    explicit Bench(const Options& options) : m_options(options), m_fx("bench_live") {}

    int Run()
    {
        if (!m_fx.server.available()) {
            std::fprintf(stderr, "no database server: run bench/run.sh live-events (ORVO_TEST_DB_* unset)\n");
            return 2;
        }
        CDataBase* pDb = m_fx.Start();
        if (!pDb->GetLastError().isEmpty()) {
            std::fprintf(stderr, "database: %s\n", qPrintable(pDb->GetLastError()));
            return 2;
        }
        EventRecorder recorder(pDb);
        recorder.Start();

        QList<int> doors;
        for (int i = 0; i < m_options.nControllers; ++i)
            doors << 4;
        EmulatorProcess emulator(doors);
        if (!emulator.IsReady()) {
            std::fprintf(stderr, "the controller emulator did not start: %s\n", qPrintable(emulator.ErrorText()));
            return 2;
        }
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        FeedRecorder(pManager, &recorder);
        if (!Listen(pManager, emulator)) {
            std::fprintf(stderr, "not every controller listens\n");
            return 2;
        }

        const qint64 nSent = qint64(m_options.nControllers) * m_options.nEvents;
        QElapsedTimer timer;
        // When the last event reached the GUI thread: what the emulator and
        // the controller library took, before the recorder's part.
        qint64 nArrived = 0;
        qint64 nFirstArrivalMs = 0;
        qint64 nLastArrivalMs = 0;
        // How much of the store ran while the events still came.
        qint64 nStoredAtLastArrival = 0;
        QObject::connect(pManager, &DeviceOperManager::ListenMessagesSignal, &recorder,
                         [&](QString, QList<ACCESS_CARDEVENT> events) {
                             if (nArrived == 0)
                                 nFirstArrivalMs = timer.elapsed();
                             nArrived += events.size();
                             nLastArrivalMs = timer.elapsed();
                             nStoredAtLastArrival = recorder.GetCounts().nStored;
                         });
        // Processor time from the flood's start to the last event stored: per
        // thread of this process, the emulator and the server. On a shared
        // machine the wall time shows the load; these show what each part took.
        const qint64 nServerPid = ProcessCpu::PidFromFile(qEnvironmentVariable("ORVO_TEST_DB_DIR") + "/mysqld.pid");
        const QString strServer = QString::number(nServerPid);
        const QString strEmulator = QString::number(emulator.ProcessId());
        const ProcessCpu::Threads threadsBefore = ProcessCpu::ThreadsOf();
        const ProcessCpu::Threads emulatorBefore = ProcessCpu::ThreadsOf(strEmulator);
        const ProcessCpu::Threads serverBefore = ProcessCpu::ThreadsOf(strServer);
        timer.start();
        emulator.Command({{"cmd", "flood"}, {"kind", m_options.strKind}, {"count", m_options.nEvents},
                          {"rate", m_options.nRate}});
        qint64 nStored = 0;
        qint64 nFirstStoredMs = 0;
        qint64 nLastProgressMs = 0;
        // The GUI thread only hands the events over; it looks at the count
        // between them, without spinning.
        QTimer tick;
        tick.start(kTickMs);
        while (nStored < nSent && timer.elapsed() - nLastProgressMs < kStallMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const qint64 nNow = recorder.GetCounts().nStored;
            if (nNow != nStored) {
                if (nStored == 0)
                    nFirstStoredMs = timer.elapsed();
                nStored = nNow;
                nLastProgressMs = timer.elapsed();
            }
        }
        const qint64 nOursMs = nLastProgressMs;
        const ProcessCpu::Threads threadsAfter = ProcessCpu::ThreadsOf();
        const ProcessCpu::Threads emulatorAfter = ProcessCpu::ThreadsOf(strEmulator);
        const ProcessCpu::Threads serverAfter = ProcessCpu::ThreadsOf(strServer);
        const QMap<QString, qint64> threadMs = ProcessCpu::MsByNameBetween(threadsBefore, threadsAfter);
        const QMap<QString, qint64> threadWaitMs = ProcessCpu::MsByNameBetween(threadsBefore, threadsAfter, true);
        const qint64 nEmulatorMs = ProcessCpu::MsBetween(emulatorBefore, emulatorAfter);
        const qint64 nServerMs = ProcessCpu::MsBetween(serverBefore, serverAfter);
        const qint64 nServerWaitMs = ProcessCpu::MsBetween(serverBefore, serverAfter, true);
        DeviceOperManager::ReleaseInstance();
        recorder.Stop();
        const EventRecorder::Counts counts = recorder.GetCounts();

        const ProcessCpu::Threads serverBareBefore = ProcessCpu::ThreadsOf(strServer);
        const qint64 nBareMs = BareInsertOfTheSameRows(false);
        const ProcessCpu::Threads serverBareAfter = ProcessCpu::ThreadsOf(strServer);
        const qint64 nServerBareMs = ProcessCpu::MsBetween(serverBareBefore, serverBareAfter);
        const qint64 nServerBareWaitMs = ProcessCpu::MsBetween(serverBareBefore, serverBareAfter, true);
        const qint64 nBareAtOnceMs = BareInsertOfTheSameRows(true);
        const double dOurs = nStored * 1000.0 / std::max<qint64>(nOursMs, 1);
        const double dBare = nStored * 1000.0 / std::max<qint64>(nBareMs, 1);
        const double dBareAtOnce = nStored * 1000.0 / std::max<qint64>(nBareAtOnceMs, 1);
        std::printf("controllers %d, %s, %d per controller at %s\n", m_options.nControllers,
                    qPrintable(m_options.strKind), m_options.nEvents,
                    m_options.nRate > 0 ? qPrintable(QString("%1/s each").arg(m_options.nRate)) : "full speed");
        std::printf("sent %lld, stored %lld, lost %lld (refused %lld, spooled %lld)\n", nSent, nStored,
                    nSent - nStored, counts.nRefused, counts.nSpooled);
        std::printf("%-40s %12s %12s %8s\n", "what", "ours", "bare server", "ratio");
        std::printf("%-40s %12.0f %12.0f %8.2f\n", "store live events (events/s)", dOurs, dBare, dOurs / dBare);
        std::printf("%-40s %12lld %12lld\n", "time (ms)", nOursMs, nBareMs);
        // The recorder stores the two tables on two connections at once; the
        // bare server doing the same, beside the goal's one connection.
        std::printf("%-40s %12.0f %12.0f %8.2f\n", "bare server, the two tables at once", dOurs, dBareAtOnce,
                    dOurs / dBareAtOnce);
        std::printf("%-40s %12lld %12lld\n", "time (ms)", nOursMs, nBareAtOnceMs);
        std::printf("the first of %lld events reached the GUI thread after %lld ms, the last after %lld ms, when %lld "
                    "were stored; the recorder stored the first after %lld ms, the last %lld ms after the last "
                    "arrived\n",
                    nArrived, nFirstArrivalMs, nLastArrivalMs, nStoredAtLastArrival, nFirstStoredMs,
                    nOursMs - nLastArrivalMs);
        QStringList parts;
        for (auto it = threadMs.cbegin(); it != threadMs.cend(); ++it) {
            if (it.value() > 0)
                parts << QString("%1 %2").arg(it.key()).arg(it.value());
        }
        std::printf("processor time (ms) during the flood: server %lld (bare server %lld), emulator %lld, %s\n",
                    nServerMs, nServerBareMs, nEmulatorMs, qPrintable(parts.join(", ")));
        // Ready to run but without a processor: what the load and the flood's
        // other parts took from each.
        QStringList waits;
        for (auto it = threadWaitMs.cbegin(); it != threadWaitMs.cend(); ++it) {
            if (threadMs.value(it.key()) > 0)
                waits << QString("%1 %2").arg(it.key()).arg(it.value());
        }
        std::printf("waited for a processor (ms): server %lld (bare server %lld), %s\n", nServerWaitMs,
                    nServerBareWaitMs, qPrintable(waits.join(", ")));
        return nSent == nStored ? 0 : 1;
    }

private:
    bool Listen(DeviceOperManager* pManager, EmulatorProcess& emulator)
    {
        int nListening = 0;
        QObject context;
        QObject::connect(pManager, &DeviceOperManager::OpereMessageSignal, &context,
                         [&](QString, DEVICE_OPERATOR_MESSAGE_TYPE type, QString, DEVICE_OPER_TASK_TYPE task) {
                             nListening += task == OPER_TASK_START_LISTEN && type == OPER_MSG_SUCCESS;
                         });
        for (int i = 0; i < m_options.nControllers; ++i) {
            DEVICE device = EmulatedDevice(emulator, i, i + 1, 4);
            pManager->AddDevice(&device);
            pManager->DispatchTaskToDevice(MakeTask(OPER_TASK_START_LISTEN), i + 1);
        }
        return QTest::qWaitFor([&] { return nListening == m_options.nControllers; }, 60000);
    }

    // The rows the run stored, read back and made into the statements the
    // bare server runs: multi-row INSERTs into an empty copy of the table
    // (made again for each run of them).
    QStringList BareStatements(const QString& strTable)
    {
        const QString strCopy = "BENCH_BARE_" + strTable;
        m_fx.AdminExec("DROP TABLE IF EXISTS " + strCopy);
        m_fx.AdminExec("CREATE TABLE " + strCopy + " LIKE " + strTable);
        // Generated columns (the door record's DOOR_OPENED) are the server's to fill.
        const QStringList generated = m_fx.AdminColumn(
            "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '"
            + strTable.toLower() + "' AND EXTRA LIKE '%GENERATED%'");
        QSqlQuery query = m_fx.Admin();
        query.setForwardOnly(true);
        query.exec("SELECT * FROM " + strTable + " ORDER BY ID");
        const QSqlRecord record = query.record();
        QStringList columns;
        QList<int> stored;
        for (int c = 1; c < record.count(); ++c) {
            if (generated.contains(record.fieldName(c), Qt::CaseInsensitive))
                continue;
            columns << record.fieldName(c);
            stored << c;
        }
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int c : stored)
                values << (query.isNull(c) ? QString("NULL") : SqlQuote::Text(query.value(c).toString()));
            rows << "(" + values.join(',') + ")";
        }
        QStringList statements;
        for (int i = 0; i < rows.size(); i += kRowsPerStatement)
            statements << "INSERT INTO " + strCopy + "(" + columns.join(',') + ") VALUES "
                              + rows.mid(i, kRowsPerStatement).join(',');
        return statements;
    }

    static void RunBare(QSqlQuery& query, const QStringList& statements)
    {
        for (const QString& strSql : statements) {
            if (!query.exec(strSql))
                std::fprintf(stderr, "bare insert failed: %s\n", qPrintable(query.lastError().text()));
        }
    }

    // The time of the INSERTs only: the door records' and then the alarms' on
    // one connection, or (bTablesAtOnce) the alarms' on a second connection
    // beside the door records', as the recorder stores them.
    qint64 BareInsertOfTheSameRows(bool bTablesAtOnce)
    {
        const QStringList doors = BareStatements("ACM_RECORD");
        const QStringList alarms = BareStatements("ACM_ALARMLOG");
        QSqlQuery query = m_fx.Admin();
        if (!bTablesAtOnce) {
            QElapsedTimer timer;
            timer.start();
            RunBare(query, doors);
            RunBare(query, alarms);
            return timer.elapsed();
        }
        const QString strSide = QStringLiteral("bench_bare_side");
        std::promise<void> ready;
        std::promise<void> go;
        std::shared_future<void> started = go.get_future().share();
        std::thread side([&] {
            {
                QSqlDatabase db = TestServerConnection(m_fx.server, strSide);
                QSqlQuery sideQuery(db);
                sideQuery.exec("USE `" + m_fx.dbName().toLower() + "`");
                ready.set_value();
                started.wait();
                RunBare(sideQuery, alarms);
            }
            QSqlDatabase::removeDatabase(strSide);
        });
        ready.get_future().wait();
        QElapsedTimer timer;
        timer.start();
        go.set_value();
        RunBare(query, doors);
        side.join();
        return timer.elapsed();
    }

    Options m_options;
    DbTestFixture m_fx;
};

}  // namespace

int main(int argc, char** argv)
{
    // As the client's own main() does first.
    ProcessHeap::LimitArenas();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"controllers", "Emulated controllers (default 100).", "n"});
    parser.addOption({"events", "Events per controller (default 500).", "n"});
    parser.addOption({"rate", "Events per second per controller, 0 = full speed (default 0).", "n"});
    parser.addOption({"kind", "mixed, swipes or alarms (default mixed).", "kind"});
    parser.process(app);
    Options options;
    if (parser.isSet("controllers"))
        options.nControllers = parser.value("controllers").toInt();
    if (parser.isSet("events"))
        options.nEvents = parser.value("events").toInt();
    if (parser.isSet("rate"))
        options.nRate = parser.value("rate").toInt();
    if (parser.isSet("kind"))
        options.strKind = parser.value("kind");
    if (options.nControllers < 1 || options.nEvents < 1 || options.nRate < 0) {
        std::fprintf(stderr, "controllers and events must be above 0, rate 0 or more\n");
        return 2;
    }
    return Bench(options).Run();
}
