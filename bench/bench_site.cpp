// Whether the main window stays live at the size of a real site. The server
// makes the site (--persons persons, each with a right on --right-controllers
// of --controllers controllers of four doors, --records door records in a
// month, the month's attendance days of every person, a few time groups not
// yet written); the window then starts on its real page (offscreen) with its
// caches loaded and one emulator playing every controller, and runs the
// operations an operator runs at such a site through its own slots, one after
// another. Per operation: its time, the GUI thread's lateness during it
// (median, 99th percentile, maximum) and, where the work is a query or an
// export, the bare server reading or writing the same rows beside it with the
// ratio. A line that misses its goal says MISSED.
//
//   bench_site [--persons N] [--controllers N] [--right-controllers N] [--records N] [--deletes N]
//              [--time-groups N] [--sync-persons N] [--draw-cards N] [--query-rounds N]
//              [--full-cards N] [--full-strays N]
//
// A full download of the last controller holding --full-cards cards of which
// --full-strays no right backs (FullDownloadOfFilledController): the card
// passes' time (the full download as it was before its end made the
// controller equal to the database) beside the whole download's, whose end
// reads every card back and removes the strays.
//
// The record and attendance queries are timed in --query-rounds rounds, each
// side in turn (QueryRounds).
//
// "Sync cards" asks a customer's server that takes the connection and never
// answers (a listener of this program), for --sync-persons persons without a
// card: the run is bounded by one login time-out, off the window's thread.
//
// Needs the private server of bench/run.sh and the controller emulator beside
// this program.

#include "BenchDatabase.h"
#include "ClientHarness.h"
#include "DbTestFixture.h"
#include "DeviceOper.h"
#include "DeviceOperManager.h"
#include "EmulatorDevices.h"
#include "GuiProbe.h"
#include "NumberOptions.h"
#include "PageProbe.h"
#include "ProcessHeap.h"
#include "ProcessMemory.h"
#include "TestPages.h"

#include "CORVOMessageBox.h"
#include "IniConfigHelp.h"
#include "Language.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

struct Options
{
    int nPersons = 50000;
    int nControllers = 1000;
    int nRightControllers = 20;
    int nRecords = 1000000;
    int nDeletes = 1000;
    int nTimeGroups = 8;
    int nSyncPersons = 100;
    int nDrawCards = 10000;
    int nQueryRounds = 5;
    int nFullCards = 100000;
    int nFullStrays = 1000;
};

// The goals of every line.
constexpr double kGoalP99Ms = 50;
constexpr double kGoalMaxMs = 200;
constexpr double kGoalStatesAfterLoginS = 10;
constexpr double kGoalQueryRatio = 1.5;
constexpr double kGoalExportRatio = 2.0;
// Drawing cards back against the controller read alone.
constexpr double kGoalDrawRatio = 1.5;
constexpr double kGoalPeakMb = 1024;

// How long an operation may take before the run gives up on it.
constexpr int kOperationWaitMs = 3600 * 1000;
// Rows of a record page, as the page asks for them.
constexpr int kPageRows = 20;
// The batch-operation codes of the page (batch_operations.cpp).
constexpr int kDeletePersons = 1;
constexpr int kExportAllRights = 1003;

// The month of the door records and of the attendance days.
const QDate kMonthStart(2026, 3, 1);
const QDate kMonthEnd(2026, 3, 31);

QString Day(const QDate& day) { return day.toString("yyyy-MM-dd"); }

class Bench
{
public:
    explicit Bench(const Options& options) : m_options(options), m_fx("bench_site") {}

    int Run()
    {
        // The customer's settings are read when the database opens.
        if (!ConfigureSilentCustomer())
            return 2;
        CDataBase* pDb = StartBenchDatabase(m_fx, "site");
        if (!pDb)
            return 2;
        if (!PutBuiltPages(m_fx.appDir)) {
            std::fprintf(stderr, "the built pages are missing\n");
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
        QElapsedTimer fill;
        fill.start();
        for (int i = 0; i < m_options.nControllers; ++i) {
            if (!pDb->AddDevice(EmulatedDevice(emulator, i, i + 1, 4))) {
                std::fprintf(stderr, "database: %s\n", qPrintable(pDb->GetLastError()));
                return 2;
            }
        }
        if (!MakeSite())
            return 2;
        std::printf("site: %d persons, %s rights (%d controllers each), %d controllers of 4 doors, %s door records in"
                    " %s, %s attendance days; made in %.1f s\n",
                    m_options.nPersons, qPrintable(m_fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT")),
                    m_nRightControllers, m_options.nControllers,
                    qPrintable(m_fx.AdminValue("SELECT COUNT(*) FROM ACM_RECORD")),
                    qPrintable(kMonthStart.toString("MMMM yyyy")),
                    qPrintable(m_fx.AdminValue("SELECT COUNT(*) FROM ACM_ATTENDANCE_PERSON_RECORD")),
                    fill.elapsed() / 1000.0);

        if (m_options.nSyncPersons > 0 && !AddPersonsWithoutCard())
            return 2;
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
            ProcessMemory::ResetPeak();
            GuiProbe probe;
            // Building the window makes its pages, the first of them starting
            // the page engine: a one-off hold of the thread whatever the
            // site's size, before anything is shown (there is no window yet
            // to answer). Timed on its own line; the lateness the operator can
            // feel runs from the window's showing on.
            QElapsedTimer building;
            building.start();
            OrvoClient client(nullptr, Qt::WindowFlags(), setup);
            m_nBuildingMs = building.elapsed();
            probe.Start();
            client.resize(1280, 800);
            client.show();
            QCoreApplication::processEvents();
            m_nBuiltMs = probe.Elapsed();
            m_pEmulator = &emulator;
            nResult = Measure(client, probe);
            m_pEmulator = nullptr;
        }
        DestroyPageSingletons();
        return nResult;
    }

private:
    bool Exec(const QString& strSql)
    {
        const QString strError = m_fx.AdminExec(strSql);
        if (!strError.isEmpty())
            std::fprintf(stderr, "database: %s\n", qPrintable(strError.left(300)));
        return strError.isEmpty();
    }

    // Everything but the controllers, made by the server: person p holds door
    // mask 15 on m_nRightControllers controllers in a row from controller
    // 1 + (p * m_nRightControllers) % controllers on.
    bool MakeSite()
    {
        const int nPersons = m_options.nPersons;
        const int nControllers = m_options.nControllers;
        m_nRightControllers = std::min(m_options.nRightControllers, nControllers);
        const QString strPersons = "seq_0_to_" + QString::number(nPersons - 1);
        const QString strCode = "CONCAT('P', LPAD(p.seq, 6, '0'))";
        const QString strDevice = QString("1 + (p.seq * %1 + k.seq) % %2").arg(m_nRightControllers).arg(nControllers);
        const int nDays = int(kMonthStart.daysTo(kMonthEnd)) + 1;
        const qint64 nMonthSeconds = qint64(nDays) * 24 * 3600;
        return Exec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, DEPT_FULL_NAME, CARD_NUMBER, CARD_TYPE, START_DATE,"
                    " END_DATE, PASSWORD, STATUS, ATTSTATUS) SELECT " + strCode + ", CONCAT('Name ', p.seq),"
                    " CONCAT('HQ\\\\Dept ', p.seq % 25), LPAD(HEX(805306368 + p.seq), 8, '0'), '0', '2026-01-01',"
                    " '2036-12-31', '', 1, 0 FROM " + strPersons + " p")
               && Exec("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID,"
                       " Oper_Type, RecNumber) SELECT " + strCode + ", 15, " + strDevice + ", '00FFFFFF', 0, p.seq"
                       " FROM " + strPersons + " p JOIN seq_0_to_" + QString::number(m_nRightControllers - 1) + " k")
               && Exec("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) SELECT"
                       " OWNER_CODE, 0, '', GROUP_CONCAT(CONCAT(TIME_TEMPLATE_ID, ':', DEVICE_CODE, ':', DOOR_CODE)"
                       " ORDER BY DEVICE_CODE SEPARATOR ',') FROM ACM_ACCESS_DEVICE_RIGHT GROUP BY OWNER_CODE")
               // Door record i: controller 1 + i % controllers, door (i / controllers) % 4, person i % persons,
               // spread evenly over the month.
               && Exec(QString("INSERT INTO ACM_RECORD (DEVICE_CODE, UNIT_SEQ, CHANNEL_SEQ, CHANNEL_NAME, OWNER_CODE,"
                               " OWNER_NAME, CARD_NUMBER, SWIPE_NAME, SWIPE_TIME, OPERATE_NAME, OPEN_TYPE, OPEN_RESULT,"
                               " OPERATE_TIME, MEMO, SWIPE_CODE) SELECT 1 + r.seq % %1, 1, (r.seq DIV %1) % 4,"
                               " CONCAT('Door ', 1 + r.seq % %1, '-', (r.seq DIV %1) % 4), '',"
                               " CONCAT('HQ\\\\Dept ', (r.seq % %2) % 25), LPAD(HEX(805306368 + r.seq % %2), 8, '0'),"
                               " CONCAT('Name ', r.seq % %2), TIMESTAMP'%3 00:00:00' + INTERVAL (r.seq * %4 DIV %5)"
                               " SECOND, '', 0, '0', NOW(), 'Site\\\\Building', CONCAT('P', LPAD(r.seq % %2, 6, '0'))"
                               " FROM seq_0_to_%6 r")
                           
                           .arg(nControllers)
                           .arg(nPersons)
                           .arg(Day(kMonthStart))
                           .arg(nMonthSeconds)
                           .arg(m_options.nRecords)
                           .arg(m_options.nRecords - 1))
               // Every person's workdays of the month, late on every fifth.
               && Exec(QString("INSERT INTO ACM_ATTENDANCE_PERSON_RECORD (CARD_NUMBER, OWNER_DEP, PERSON_CODE, PERSON_NAME,"
                               " ATT_TYPE, CHECK_DATE, CHECKIN_TIME, CHECKIN_RESULT, CHECKIN_LATETIME, CHECKOUT_TIME,"
                               " CHECKOUT_RESULT, AWAY_DAY, Check_DAY, OPERATE_TIME) SELECT"
                               " LPAD(HEX(805306368 + p.seq), 8, '0'), CONCAT('HQ\\\\Dept ', p.seq % 25), %1,"
                               " CONCAT('Name ', p.seq), 1, DATE_FORMAT(DATE'%2' + INTERVAL d.seq DAY, '%Y-%m-%d'),"
                               " '08:05:00', IF((p.seq + d.seq) % 5 = 0, 1, 0), IF((p.seq + d.seq) % 5 = 0, 5, 0),"
                               " '17:30:00', 0, 0, 1, NOW() FROM %3 p JOIN seq_0_to_%4 d"
                               " WHERE WEEKDAY(DATE'%2' + INTERVAL d.seq DAY) < 5")
                           
                           .arg(strCode, Day(kMonthStart), strPersons)
                           .arg(nDays - 1))
               && MakeTimeGroups();
    }

    // Time groups the controllers do not have yet (added, not written).
    bool MakeTimeGroups()
    {
        for (int nGroup = 2; nGroup < 2 + m_options.nTimeGroups; ++nGroup) {
            if (!Exec(QString("REPLACE INTO ACM_TIME_GROUP (GROUP_NUMBNER, GROUP_NAME, REPEAT_TYPE, Oper_Type) VALUES"
                              " (%1, 'Shift %1', 3, 1)")
                          .arg(nGroup))
                || !Exec(QString("INSERT INTO ACM_TIME (TIME_TEMP_ID, WEEEK_INDEX, TIME_START1, TIME_END1, TIME_Count)"
                                 " SELECT %1, seq, '07:00', '19:00', 1 FROM seq_0_to_6")
                             .arg(nGroup)))
                return false;
        }
        return true;
    }

    // "Sync cards" against a customer's SQL Server that takes the connection
    // and says nothing: the settings, then the persons without a card.
    bool ConfigureSilentCustomer()
    {
        if (m_options.nSyncPersons <= 0)
            return true;
        if (!m_silentCustomer.listen(QHostAddress::LocalHost)) {
            std::fprintf(stderr, "no loopback port for the silent customer server\n");
            return false;
        }
        m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/SyncType", "1");
        m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/OdbcDriver", "FreeTDS");
        m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/HostName", "127.0.0.1");
        m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/OdbcPort", QString::number(m_silentCustomer.serverPort()));
        m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/DbName", "customer");
        return true;
    }

    bool AddPersonsWithoutCard()
    {
        return Exec(QString("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, STATUS) SELECT"
                            " CONCAT('S', LPAD(s.seq, 6, '0')), CONCAT('Sync ', s.seq), '', 1 FROM seq_0_to_%1 s")
                        .arg(m_options.nSyncPersons - 1));
    }

    // One line of the table: what ran, its time, the lateness during it and,
    // where the bare server did the same rows, its time and the ratio's goal.
    struct Line
    {
        QString strWhat;
        qint64 nMs = 0;
        GuiProbe::Figures lateness;
        qint64 nBareMs = -1;
        double dGoalRatio = 0;
        QString strNote;
        // What nBareMs measured, when not the bare server.
        QString strBareWhat;
        // The window's memory: its peak during the line, in use at its end (MB).
        double dPeakMb = 0;
        double dInUseMb = 0;
        double dHeapMb = 0;
        double dHeapHeldMb = 0;
    };

    void Print(const Line& line)
    {
        const bool bLate = line.lateness.nSamples > 0 && line.lateness.dP99Ms < kGoalP99Ms
                           && line.lateness.dMaxMs < kGoalMaxMs;
        std::printf("%-44s %9.2f s  %s  lateness goal (p99 < %.0f, max < %.0f ms): %s\n", qPrintable(line.strWhat),
                    line.nMs / 1000.0, qPrintable(GuiProbe::Text(line.lateness)), kGoalP99Ms, kGoalMaxMs,
                    bLate ? "met" : "MISSED");
        m_nMissed += bLate ? 0 : 1;
        if (line.dPeakMb > 0)
            std::printf("  memory: peak %.0f MB during it, %.0f MB in use at its end, of it heap %.0f MB allocated"
                        " of %.0f MB held\n",
                        line.dPeakMb, line.dInUseMb, line.dHeapMb, line.dHeapHeldMb);
        if (line.nBareMs >= 0) {
            const double dRatio = double(line.nMs) / std::max<qint64>(1, line.nBareMs);
            const bool bMet = line.dGoalRatio <= 0 || dRatio <= line.dGoalRatio;
            const QString strBare = "  " + (line.strBareWhat.isEmpty() ? QString("bare server, the same rows")
                                                                        : line.strBareWhat);
            std::printf("%-44s %9.2f s  ratio %.2f", qPrintable(strBare), line.nBareMs / 1000.0, dRatio);
            if (line.dGoalRatio > 0)
                std::printf("   goal at most %.1fx: %s", line.dGoalRatio, bMet ? "met" : "MISSED");
            std::printf("\n");
            m_nMissed += bMet ? 0 : 1;
        }
        if (!line.strNote.isEmpty())
            std::printf("  %s\n", qPrintable(line.strNote));
        std::fflush(stdout);
    }

    // Runs work (the slot calls) with the probe running, then waits until
    // done() holds; the line's time runs from the call to done().
    Line Operation(const QString& strWhat, GuiProbe& probe, const std::function<void()>& work,
                   const std::function<bool()>& done = {})
    {
        Line line;
        line.strWhat = strWhat;
        // The probe's late tick of whatever ran before is not this line's.
        QTest::qWait(5 * GuiProbe::kProbeMs);
        // The peak is taken per line, so that the bare server's rows this
        // program reads between the lines (a whole result set in its client
        // library) do not count as the window's.
        ProcessMemory::ResetPeak();
        probe.Start();
        QElapsedTimer clock;
        clock.start();
        work();
        if (done && !QTest::qWaitFor(done, kOperationWaitMs))
            line.strNote = "did not end within the run's wait";
        line.nMs = clock.elapsed();
        // A tick of the probe after the end sees the last freeze.
        QTest::qWait(2 * GuiProbe::kProbeMs);
        line.lateness = probe.Stop();
        line.dPeakMb = ProcessMemory::Mb("VmHWM:");
        line.dInUseMb = ProcessMemory::Mb("VmRSS:");
        line.dHeapMb = ProcessMemory::HeapInUseMb();
        line.dHeapHeldMb = ProcessMemory::HeapHeldMb();
        m_dWindowPeakMb = std::max(m_dWindowPeakMb, line.dPeakMb);
        return line;
    }

    // Waits (up to the run's wait) until the page's door tiles number
    // nDoors and all show their controller listening; empty then, else what
    // the page showed last ("shown/listened to/doors").
    static QString DoorsShownListening(OrvoClient& client, int nDoors)
    {
        const QString strScript = "(function () { const tiles = document.querySelectorAll('#doorGrid .door');"
                                  " let n = 0; tiles.forEach(function (t) { n += t.dataset.icon === '1'"
                                  " || t.dataset.icon === '2' ? 1 : 0; }); return tiles.length + '/' + n; })()";
        const QString strAll = QString("%1/%1").arg(nDoors);
        QString strSeen;
        QTest::qWaitFor([&] {
            strSeen = RunInPage(client.centralWidget(), strScript).toString();
            return strSeen == strAll;
        }, kOperationWaitMs / 10);
        return strSeen == strAll ? QString() : "tiles/listened to: " + strSeen;
    }

    int ListeningControllers(const OrvoClient& client) const
    {
        int nListening = 0;
        for (const DEVICE& device : OrvoClientTestAccess::Devices(client))
            nListening += !device.doors.empty() && (device.doors.front().DOOR_STATE & 0x10) != 0;
        return nListening;
    }

    bool Idle(OrvoClient& client) const
    {
        return OrvoClientTestAccess::DevOperState(client) == 0 && DeviceOperManager::Instance()->IsIdle()
               && OrvoClientTestAccess::OperationsInFlight(client) == 0;
    }

    // A query line: ours and the bare server's statements timed in turns,
    // --query-rounds rounds (the first round ours first, then alternately the
    // bare server first). The line's figures are those of its median round,
    // the round whose ratio is the median of the rounds' ratios, as
    // bench_records gives its store rates: the two sides of a round run
    // within a second of each other. A single run of each side, one after
    // the other, moved its ratio with whatever else the shared machine did in
    // that second (on a loaded machine the bare server's own count of the
    // month took from 0.25 to 0.56 s in runs back to back), and so does each
    // side's best round, which one quiet second of the bare server's decides.
    // The note gives every round and each side's best, so that a slow round
    // still shows.
    // The lateness is the worst of our rounds (the bare server's statements
    // run on this thread and are left out of it).
    Line QueryRounds(const QString& strWhat, GuiProbe& probe, const std::function<void()>& start,
                     const std::function<bool()>& shown, const std::function<bool()>& ended,
                     const std::function<qint64()>& bare)
    {
        Line line;
        line.strWhat = strWhat;
        QStringList ours;
        QStringList bares;
        // Each round's ratio, ours and the bare server's time.
        struct Round
        {
            double dRatio;
            qint64 nOursMs;
            qint64 nBareMs;
        };
        std::vector<Round> rounds;
        qint64 nBest = -1;
        qint64 nBareBest = -1;
        for (int nRound = 0; nRound < m_options.nQueryRounds; ++nRound) {
            const bool bBareFirst = nRound % 2 == 1;
            qint64 nBare = bBareFirst ? bare() : -1;
            const Line round = Awaited(probe, start, shown);
            if (!round.strNote.isEmpty()) {
                line.strNote = round.strNote;
                break;
            }
            // What follows the page's rows (the block map) ends before the next statement.
            if (!QTest::qWaitFor(ended, kOperationWaitMs)) {
                line.strNote = "did not end within the run's wait";
                break;
            }
            if (!bBareFirst)
                nBare = bare();
            nBest = nBest < 0 ? round.nMs : std::min(nBest, round.nMs);
            nBareBest = nBareBest < 0 ? nBare : std::min(nBareBest, nBare);
            ours << QString::number(round.nMs / 1000.0, 'f', 2);
            bares << QString::number(nBare / 1000.0, 'f', 2);
            rounds.push_back({double(round.nMs) / std::max<qint64>(1, nBare), round.nMs, nBare});
            line.lateness.dMedianMs = std::max(line.lateness.dMedianMs, round.lateness.dMedianMs);
            line.lateness.dP99Ms = std::max(line.lateness.dP99Ms, round.lateness.dP99Ms);
            line.lateness.dMaxMs = std::max(line.lateness.dMaxMs, round.lateness.dMaxMs);
            line.lateness.nSamples += round.lateness.nSamples;
        }
        if (rounds.empty() || !line.strNote.isEmpty())
            return line;
        const double dFirst = rounds.front().dRatio;
        std::sort(rounds.begin(), rounds.end(), [](const Round& a, const Round& b) { return a.dRatio < b.dRatio; });
        const Round& median = rounds[rounds.size() / 2];
        line.nMs = median.nOursMs;
        line.nBareMs = median.nBareMs;
        line.strNote = QString("the median of %1 rounds, each side in turn; ours %2 s, bare %3 s; the rounds' ratios"
                               " %4 to %5, the first %6; each side's best %7 s against %8 s, %9")
                           .arg(rounds.size())
                           .arg(ours.join(' '), bares.join(' '))
                           .arg(rounds.front().dRatio, 0, 'f', 2)
                           .arg(rounds.back().dRatio, 0, 'f', 2)
                           .arg(dFirst, 0, 'f', 2)
                           .arg(nBest / 1000.0, 0, 'f', 2)
                           .arg(nBareBest / 1000.0, 0, 'f', 2)
                           .arg(double(nBest) / std::max<qint64>(1, nBareBest), 0, 'f', 2);
        return line;
    }

    // One run of ours for QueryRounds, timed until done() holds. The thread
    // waits for its next event rather than polling every 10 ms as qWaitFor
    // does: the page's rows arrive as a queued call, and a poll's sleep before
    // and after it would count up to 20 ms that only our side pays.
    Line Awaited(GuiProbe& probe, const std::function<void()>& work, const std::function<bool()>& done)
    {
        Line line;
        QTest::qWait(5 * GuiProbe::kProbeMs);
        probe.Start();
        QElapsedTimer clock;
        clock.start();
        work();
        // The probe's timer wakes the thread at least every 10 ms.
        while (!done() && clock.elapsed() < kOperationWaitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        line.nMs = clock.elapsed();
        if (!done())
            line.strNote = "did not end within the run's wait";
        QTest::qWait(2 * GuiProbe::kProbeMs);
        line.lateness = probe.Stop();
        return line;
    }

    // The bare server's time of a statement read to its last row, each row's
    // cells written to a text file when strFile is given, else each cell's
    // value read (as bench_records' bare statements read them): a client
    // that reads a row makes its values, and the page's rows are made of them.
    qint64 Bare(const QString& strSql, const QString& strFile = QString())
    {
        ProcessMemory::ResetPeak();
        QSqlQuery query = m_fx.Admin();
        query.setForwardOnly(true);
        QElapsedTimer clock;
        clock.start();
        if (!query.exec(strSql)) {
            std::fprintf(stderr, "bare server: %s\n", qPrintable(query.lastError().text().left(300)));
            return -1;
        }
        QFile file(strFile);
        const bool bWrite = !strFile.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QTextStream out(&file);
        const int nColumns = query.record().count();
        while (query.next()) {
            if (!bWrite) {
                for (int i = 0; i < nColumns; ++i)
                    (void)query.value(i);
                continue;
            }
            for (int i = 0; i < nColumns; ++i)
                out << (i ? "\t" : "") << query.value(i).toString();
            out << "\r\n";
        }
        out.flush();
        const qint64 nMs = clock.elapsed();
        m_dBarePeakMb = std::max(m_dBarePeakMb, ProcessMemory::Mb("VmHWM:"));
        return nMs;
    }

    int Measure(OrvoClient& client, GuiProbe& probe)
    {
        // The operator presses the progress hint's OK as soon as it offers it.
        QTimer operatorOK;
        QObject::connect(&operatorOK, &QTimer::timeout, [&client] { OrvoClientTestAccess::ProcessOK(client); });
        operatorOK.start(50);
        // --- The start-up of the window and its controllers.
        if (!QTest::qWaitFor([&] { return OrvoClientTestAccess::Started(client); }, kOperationWaitMs)) {
            std::fprintf(stderr, "the window did not start\n");
            return 2;
        }
        const qint64 nStartedMs = probe.Elapsed();
        if (!QTest::qWaitFor([&] { return ListeningControllers(client) == m_options.nControllers; },
                             kOperationWaitMs)) {
            std::fprintf(stderr, "only %d of %d controllers listen\n", ListeningControllers(client),
                         m_options.nControllers);
            return 2;
        }
        const qint64 nListeningMs = probe.Elapsed();
        const bool bDrained =
            QTest::qWaitFor([&] { return OrvoClientTestAccess::QueueLength(client) == 0; }, kOperationWaitMs);
        const qint64 nDrainedMs = probe.Elapsed();
        // What the operator sees: every door's tile on the page showing its
        // controller listening, read from the page itself.
        const QString strDoorsShown = DoorsShownListening(client, m_options.nControllers * 4);
        const qint64 nShownMs = probe.Elapsed();
        QTest::qWait(2 * GuiProbe::kProbeMs);
        probe.Stop();
        const double dStartupPeakMb = ProcessMemory::Mb("VmHWM:");
        m_dWindowPeakMb = std::max(m_dWindowPeakMb, dStartupPeakMb);
        std::printf("\nGUI thread lateness, probe every %d ms; goals: p99 under %.0f ms and maximum under %.0f ms\n\n",
                    GuiProbe::kProbeMs, kGoalP99Ms, kGoalMaxMs);
        std::printf("%-44s %9.2f s  the thread held throughout, before the window is shown\n",
                    "building the window and its page engine", m_nBuildingMs / 1000.0);
        Line startup{"start-up: window shown until started", nStartedMs, probe.Window(0, nStartedMs)};
        Print(startup);
        // The line above in two parts (their goals are its goal).
        std::printf("%-44s %9.2f s  %s\n", "  of it, the first turn after the showing", m_nBuiltMs / 1000.0,
                    qPrintable(GuiProbe::Text(probe.Window(0, m_nBuiltMs))));
        std::printf("%-44s %9.2f s  %s\n", "  of it, the caches, lists and controllers", (nStartedMs - m_nBuiltMs) / 1000.0,
                    qPrintable(GuiProbe::Text(probe.Window(m_nBuiltMs + 1, nStartedMs))));
        Print({QString("start-up: until %1 controllers listen").arg(m_options.nControllers), nListeningMs,
               probe.Window(nStartedMs, nListeningMs)});
        std::printf("  memory: peak %.0f MB from building the window to here, %.0f MB in use now\n", dStartupPeakMb,
                    ProcessMemory::Mb("VmRSS:"));
        const double dStatesS = (nDrainedMs - nListeningMs) / 1000.0;
        const double dShownS = (nShownMs - nListeningMs) / 1000.0;
        const bool bStatesMet = bDrained && strDoorsShown.isEmpty() && dShownS <= kGoalStatesAfterLoginS;
        Print({"start-up: every door's state on the page", nShownMs, probe.Window(nListeningMs, nShownMs),
               -1, 0,
               QString("the page's calls drained %1 s after the last login, the page showed every door listened to"
                       " after %2 s%3   goal within %4 s: %5")
                   .arg(dStatesS, 0, 'f', 1)
                   .arg(dShownS, 0, 'f', 1)
                   .arg(strDoorsShown.isEmpty() ? QString() : " (" + strDoorsShown + ")")
                   .arg(kGoalStatesAfterLoginS)
                   .arg(bStatesMet ? "met" : "MISSED")});
        m_nMissed += bStatesMet ? 0 : 1;

        // --- The lists the caches feed.
        Print(Operation("right list refresh (after a commit)", probe, [&] { client.RefreshRightPage(); },
                        [&] { return !client.IsRightRefreshRunning(); }));
        // The reload ends with the right list read again over the new cache.
        Print(Operation("person reload (after a customer-sync read)", probe,
                        [&] { OrvoClientTestAccess::ReloadPersons(client); },
                        [&] { return !client.IsStaffReloadRunning() && !client.IsRightRefreshRunning(); }));

        // --- Queries.
        const QString strStart = Day(kMonthStart) + " 00:00:00";
        const QString strEnd = Day(kMonthEnd) + " 23:59:59";
        // The page has its rows and total once the count and the first page are
        // in; the rest of the first block and the first ids of the later
        // blocks follow on the query's threads.
        const QString strRecordWhere = " FROM ACM_RECORD WHERE SWIPE_TIME >= '" + strStart + "' AND SWIPE_TIME <= '"
                                       + strEnd + "'";
        const QString strRecordRows = "SELECT ID, DEVICE_CODE, CHANNEL_SEQ, CHANNEL_NAME, OWNER_NAME, CARD_NUMBER,"
                                      " SWIPE_NAME, OPEN_TYPE, SWIPE_TIME, MEMO, OPEN_RESULT, SWIPE_CODE"
                                      + strRecordWhere + " ORDER BY ID DESC LIMIT ";
        QElapsedTimer recordClock;
        qint64 nRestMs = -1;
        qint64 nBlocksMs = 0;
        Line records = QueryRounds(
            "door-record query, a month", probe,
            [&] {
                recordClock.start();
                nRestMs = -1;
                client.StartQueryOpenDoorRecord(kPageRows, "", "", TranslateToQString("All"), "", "5", strStart,
                                                strEnd, "");
            },
            [&] { return OrvoClientTestAccess::RecordRowsShown(client, 1); },
            [&] {
                if (nRestMs < 0 && !OrvoClientTestAccess::RecordRestPending(client, 1))
                    nRestMs = recordClock.elapsed();
                nBlocksMs = recordClock.elapsed();
                return !client.IsRecordQueryRunning(1);
            },
            [&] { return Bare("SELECT COUNT(*)" + strRecordWhere) + Bare(strRecordRows + QString::number(kPageRows)); });
        records.dGoalRatio = kGoalQueryRatio;
        records.strBareWhat = "bare server, the count and the page shown";
        const qint64 nBareBlockMs =
            Bare("SELECT COUNT(*)" + strRecordWhere) + Bare(strRecordRows + QString::number(kPageRows * 200));
        records.strNote += QString("\n  the rest of the first block in after %1 s, every block's first id after %2 s"
                                   " (the last round); the bare server's count and whole first block %3 s")
                               .arg(nRestMs / 1000.0, 0, 'f', 2)
                               .arg(nBlocksMs / 1000.0, 0, 'f', 2)
                               .arg(nBareBlockMs / 1000.0, 0, 'f', 2);
        Print(records);

        Line statistics = QueryRounds(
            "attendance statistics query, a month", probe,
            [&] { client.QueryAttendanceStRecord("", TranslateToQString("All"), Day(kMonthStart), Day(kMonthEnd), ""); },
            [&] { return !client.IsJobRunning(); }, [] { return true; },
            [&] {
                return Bare("SELECT SUM(CHECKIN_LATETIME), SUM(CHECKOUT_EARLYTIME), SUM(CHECKOUT_OVERTIME), SUM(AWAY_DAY), "
                            "SUM(Check_DAY), MAX(OWNER_DEP), PERSON_CODE, MAX(PERSON_NAME), ATT_TYPE FROM "
                            "ACM_ATTENDANCE_PERSON_RECORD WHERE CHECK_DATE >= '" + Day(kMonthStart)
                            + "' AND CHECK_DATE <= '" + Day(kMonthEnd)
                            + "' GROUP BY PERSON_CODE, ATT_TYPE ORDER BY PERSON_CODE, ATT_TYPE");
            });
        statistics.dGoalRatio = kGoalQueryRatio;
        statistics.strNote += QString("\n  %1 persons' statistics read")
                                  .arg(OrvoClientTestAccess::AttendanceStatistics(client).size());
        Print(statistics);

        // --- Exports, to text files of this run's folder.
        QTemporaryDir files;
        const auto written = [](const QString& strPath) {
            QFile file(strPath);
            return file.exists() ? QString("%1 MB written").arg(file.size() / 1048576.0, 0, 'f', 1)
                                 : QString("no file was written");
        };
        const QString strRightFile = files.filePath("right.txt");
        m_prompts.saveFileAnswers = {strRightFile};
        m_prompts.answers = {MESSAGEBOX_RESULT_ALL};
        Line rightExport = Operation("right export, every person", probe, [&] { client.OnStartOper(kExportAllRights); },
                                    [&] { return !client.IsJobRunning(); });
        rightExport.nBareMs =
            Bare("SELECT E.OWNER_CODE, O.OWNER_Name, GROUP_CONCAT(CONCAT(IFNULL(T.GROUP_NAME, 'Default'), ':',"
                 " D.DOOR_NAME) SEPARATOR ','), '' FROM ACM_OWNER_EXIT E JOIN ACM_owner O ON O.OWNER_CODE = E.OWNER_CODE JOIN"
                 " ACM_ACCESS_DEVICE_RIGHT R ON R.OWNER_CODE = E.OWNER_CODE JOIN ACM_DEV_DOOR D ON D.DEVICE_CODE ="
                 " R.DEVICE_CODE LEFT JOIN ACM_TIME_GROUP T ON T.GROUP_NUMBNER = 1 GROUP BY E.OWNER_CODE",
                 files.filePath("right-bare.txt"));
        rightExport.dGoalRatio = kGoalExportRatio;
        rightExport.strNote = written(strRightFile);
        Print(rightExport);

        const int nRecordTotal = int(OrvoClientTestAccess::DoorRecords(client).empty()
                                         ? 0
                                         : m_fx.AdminValue("SELECT COUNT(*)" + strRecordWhere).toInt());
        const QString strRecordFile = files.filePath("records.txt");
        m_prompts.saveFileAnswers = {strRecordFile};
        Line recordExport = Operation(QString("door-record export, %1 rows").arg(nRecordTotal), probe,
                                      [&] { client.ExportOpenDoorRecord(kPageRows, nRecordTotal); },
                                      [&] { return !client.IsJobRunning(); });
        recordExport.nBareMs = Bare("SELECT ID, CONCAT(SWIPE_NAME, '(', SWIPE_CODE, ')'), CARD_NUMBER, OWNER_NAME,"
                                    " SWIPE_TIME, CONCAT(MEMO, '\\\\', CHANNEL_NAME), OPEN_TYPE, OPEN_RESULT"
                                    + strRecordWhere + " ORDER BY ID DESC",
                                    files.filePath("records-bare.txt"));
        recordExport.dGoalRatio = kGoalExportRatio;
        recordExport.strNote = written(strRecordFile);
        Print(recordExport);

        // --- Controller operations.
        Line upload = Operation(QString("time-group upload, %1 groups to %2 controllers")
                                    .arg(m_options.nTimeGroups)
                                    .arg(m_options.nControllers),
                                probe, [&] { client.StartUploadTimeGroups(); },
                                // The written slots are stored on a job once the controllers have reported.
                                [&] { return Idle(client) && !client.IsJobRunning(); });
        upload.strNote = QString("%1 of %2 groups written everywhere")
                             .arg(m_fx.AdminValue("SELECT COUNT(*) FROM ACM_TIME_GROUP WHERE GROUP_NAME LIKE 'Shift %'"
                                                  " AND Oper_Type = '0'"))
                             .arg(m_options.nTimeGroups);
        Print(upload);

        Print(Operation(QString("registering all %1 controllers again").arg(m_options.nControllers), probe,
                        [&] { OrvoClientTestAccess::LoginAll(client); },
                        [&] { return Idle(client) && ListeningControllers(client) == m_options.nControllers; }));

        // The persons whose rights reach the fewest controllers' lists: the last ones.
        const int nDeletes = std::min(m_options.nDeletes, m_options.nPersons);
        Line deletes = Operation(QString("deleting %1 ticked persons").arg(nDeletes), probe, [&] {
            for (int i = m_options.nPersons - nDeletes; i < m_options.nPersons; ++i)
                client.OnSetOperID(QString("P%1").arg(i, 6, 10, QChar('0')));
            client.OnStartOper(kDeletePersons);
        }, [&] { return Idle(client); });
        deletes.strNote = QString("%1 persons left of %2")
                              .arg(m_fx.AdminValue("SELECT COUNT(*) FROM ACM_owner"))
                              .arg(m_options.nPersons);
        Print(deletes);

        if (m_options.nSyncPersons > 0) {
            Line sync = Operation(QString("\"Sync cards\", %1 persons, silent customer server").arg(m_options.nSyncPersons),
                                  probe, [&] { client.OnBtnClickSync(); }, [&] { return !client.IsJobRunning(); });
            sync.strNote = QString("bounded by one login time-out (%1 s) for the run; told: %2")
                               .arg(IniConfigHelp().GetSyncLoginTimeout())
                               .arg(m_prompts.hintResults.isEmpty() ? QString("nothing")
                                                                     : m_prompts.hintResults.last().left(80));
            Print(sync);
        }

        if (m_options.nFullCards > 0 && !FullDownloadOfFilledController(client, probe))
            return 2;

        if (m_options.nDrawCards > 0 && !DrawCardsBack(client, probe))
            return 2;

        std::printf("\nnot run here: an import file's parse (bench/run.sh imports)\n");
        const double dPeakMb = m_dWindowPeakMb;
        const bool bMemory = dPeakMb > 0 && dPeakMb < kGoalPeakMb;
        std::printf("peak memory of the window: %.0f MB (the highest of the lines above; the bare server's reads"
                    " between them are this program's, not the window's, peak %.0f MB)   goal under %.0f MB: %s\n",
                    dPeakMb, m_dBarePeakMb, kGoalPeakMb, bMemory ? "met" : "MISSED");
        m_nMissed += bMemory ? 0 : 1;
        std::printf("goal lines missed: %d\n", m_nMissed);
        return 0;
    }

    // A full download of the last controller, filled with --full-cards cards
    // (all four doors at any time) of which all but --full-strays are granted
    // so to persons of their own: the time of its card passes (the full
    // download as it was, which left the strays) beside its whole time up to
    // its end, which reads the controller back and removes the strays.
    // The persons go again afterwards.
    bool FullDownloadOfFilledController(OrvoClient& client, GuiProbe& probe)
    {
        const int nIndex = m_options.nControllers - 1;
        const int nDevice = m_options.nControllers;
        // The controller holds at most --full-cards records: the site's own
        // persons granted there take their share of them.
        const int nSite =
            m_fx.AdminValue("SELECT COUNT(DISTINCT OWNER_CODE) FROM ACM_ACCESS_DEVICE_RIGHT WHERE DEVICE_CODE = "
                            + QString::number(nDevice))
                .toInt();
        const int nFill = std::max(0, m_options.nFullCards - nSite);
        const int nStrays = std::clamp(m_options.nFullStrays, 0, nFill);
        const int nGranted = nFill - nStrays;
        const QJsonObject filled =
            m_pEmulator->Command(EmulatorCommand("fill", nIndex, {{"kind", "cards"}, {"count", nFill}}));
        if (!filled.value("ok").toBool(true)) {
            std::fprintf(stderr, "the emulator was not filled with cards\n");
            return false;
        }
        const QString strCode = "CONCAT('F', LPAD(s.seq, 6, '0'))";
        if (nGranted > 0
            && (!Exec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, START_DATE, END_DATE,"
                      " PASSWORD, STATUS, ATTSTATUS) SELECT " + strCode + ", CONCAT('Filled ', s.seq),"
                      " LPAD(HEX(268435456 + s.seq), 8, '0'), '0', '2026-01-01', '2036-12-31', '', 1, 0 FROM seq_0_to_"
                      + QString::number(nGranted - 1) + " s")
                || !Exec("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID,"
                         " Oper_Type, RecNumber) SELECT " + strCode + ", 15, " + QString::number(nDevice)
                         + ", '00000000', 0, 268435456 + s.seq FROM seq_0_to_" + QString::number(nGranted - 1) + " s")
                || !Exec("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) SELECT "
                         + strCode + ", 0, '', CONCAT('00000000:', " + QString::number(nDevice)
                         + ", ':15') FROM seq_0_to_" + QString::number(nGranted - 1) + " s")))
            return false;
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        const QString strIP = m_pEmulator->Address(nIndex);
        QElapsedTimer clock;
        std::atomic<qint64> nPassesMs{-1};
        QString strEnd;
        DeviceOper* pOper = pManager->FindDevice(nDevice);
        if (!pOper) {
            std::fprintf(stderr, "controller %d is not registered\n", nDevice);
            return false;
        }
        // Taken on the controller's thread as it reports: the passes' end,
        // every entry reported and the end not yet.
        const QMetaObject::Connection passes = QObject::connect(
            pOper, &DeviceOper::DeviceProcessSignal, pOper,
            [&](QString, int nStep, int nTotal, QString strText) {
                qint64 nUnset = -1;
                if (nTotal > 1 && nStep == nTotal - 1 && strText.isEmpty())
                    nPassesMs.compare_exchange_strong(nUnset, clock.elapsed());
            },
            Qt::DirectConnection);
        const QMetaObject::Connection ends = QObject::connect(
            pManager, &DeviceOperManager::OpereMessageSignal, &client,
            [&](QString strFrom, DEVICE_OPERATOR_MESSAGE_TYPE type, QString strText, DEVICE_OPER_TASK_TYPE task) {
                if (strFrom == strIP && task == OPER_TASK_DOWNLOAD_ALL_RIGHT
                    && (type == OPER_MSG_SUCCESS || type == OPER_MSG_FAILED))
                    strEnd = strText;
            });
        pManager->ClearDeviceFilter();
        pManager->AddDeviceFilterId(nDevice);
        Line line = Operation(QString("full download, %1 cards, %2 strays").arg(m_options.nFullCards).arg(nStrays),
                              probe, [&] {
                                  clock.start();
                                  client.StartDownloadAllRights();
                              },
                              [&] { return !strEnd.isEmpty() && Idle(client); });
        QObject::disconnect(passes);
        QObject::disconnect(ends);
        pManager->ClearDeviceFilter();
        const QStringList parts = strEnd.split('/');
        line.nBareMs = nPassesMs.load();
        line.strBareWhat = "its card passes (the full download before)";
        const int nHeld = m_pEmulator->Dump(nIndex).value("cards").toArray().size();
        line.strNote = QString("end \"%1\": %2 cards removed, %3 written again; the controller holds %4 cards"
                               " (%5 granted there)")
                           .arg(strEnd, parts.value(3, "?"), parts.value(4, "?"))
                           .arg(nHeld)
                           .arg(m_fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT WHERE DEVICE_CODE = "
                                                + QString::number(nDevice)));
        Print(line);
        return Exec("DELETE FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE LIKE 'F%'")
               && Exec("DELETE FROM ACM_OWNER_EXIT WHERE OWNER_CODE LIKE 'F%'")
               && Exec("DELETE FROM ACM_owner WHERE OWNER_CODE LIKE 'F%'");
    }

    // --draw-cards cards drawn back from the first controller, twice: once
    // with the window's handling of each card taken off (the controller read
    // alone, the cards only counted), then as the operator draws them, each
    // card a person of its own (the emulator's cards belong to nobody yet).
    bool DrawCardsBack(OrvoClient& client, GuiProbe& probe)
    {
        const QJsonObject filled = m_pEmulator->Command(
            EmulatorCommand("fill", 0, {{"kind", "cards"}, {"count", m_options.nDrawCards}}));
        if (!filled.value("ok").toBool(true)) {
            std::fprintf(stderr, "the emulator was not filled with cards\n");
            return false;
        }
        DeviceOperManager* pManager = DeviceOperManager::Instance();
        int nCards = 0;
        const QMetaObject::Connection counter = QObject::connect(
            pManager, &DeviceOperManager::GetCardRightSignal, &client, [&nCards] { ++nCards; });
        const auto draw = [&](const QString& strWhat) {
            nCards = 0;
            OrvoClientTestAccess::OperIds(client) = {QStringLiteral("1")};
            m_prompts.answers = {1};
            Line line = Operation(strWhat, probe, [&] { client.OnBtnClickDrawRight(); },
                                  [&] { return nCards >= m_options.nDrawCards && Idle(client); });
            line.strNote = QString("%1 card records arrived").arg(nCards);
            return line;
        };
        QObject::disconnect(pManager, &DeviceOperManager::GetCardRightSignal, &client, &OrvoClient::QueueDrawnCard);
        const Line readAlone = draw(QString("controller read alone, %1 cards").arg(m_options.nDrawCards));
        QObject::connect(pManager, &DeviceOperManager::GetCardRightSignal, &client, &OrvoClient::QueueDrawnCard);
        Print(readAlone);
        const QString strPersonsBefore = m_fx.AdminValue("SELECT COUNT(*) FROM ACM_owner");
        Line drawn = draw(QString("drawing back %1 cards").arg(m_options.nDrawCards));
        QObject::disconnect(counter);
        drawn.nBareMs = readAlone.nMs;
        drawn.strBareWhat = "the controller read alone";
        drawn.dGoalRatio = kGoalDrawRatio;
        drawn.strNote += QString(", persons %1 before, %2 after")
                             .arg(strPersonsBefore, m_fx.AdminValue("SELECT COUNT(*) FROM ACM_owner"));
        Print(drawn);
        return true;
    }

    Options m_options;
    EmulatorProcess* m_pEmulator = nullptr;
    DbTestFixture m_fx;
    FakePrompts m_prompts;
    QTcpServer m_silentCustomer;
    FakeClientProcess m_process;
    FakeSoundPlayer m_sound;
    int m_nRightControllers = 0;
    int m_nMissed = 0;
    qint64 m_nBuildingMs = 0;
    qint64 m_nBuiltMs = 0;
    double m_dWindowPeakMb = 0;
    double m_dBarePeakMb = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the client's own main() does first.
    ProcessHeap::LimitArenas();
    QApplication app(argc, argv);
    Options options;
    QCommandLineParser parser;
    parser.addHelpOption();
    if (!ReadNumberOptions(
            parser, app,
            {{"persons", "Persons (default 50000).", &options.nPersons},
             {"controllers", "Emulated controllers of 4 doors (default 1000).", &options.nControllers},
             {"right-controllers", "Controllers each person has a right on (default 20).", &options.nRightControllers},
             {"records", "Door records of the month (default 1000000).", &options.nRecords},
             {"deletes", "Persons ticked and deleted (default 1000).", &options.nDeletes},
             {"time-groups", "Time groups uploaded (default 8).", &options.nTimeGroups},
             {"sync-persons", "Persons without a card for \"Sync cards\" (default 100, 0 leaves it out).",
              &options.nSyncPersons, true},
             {"draw-cards", "Cards drawn back from one controller (default 10000, 0 leaves it out).",
              &options.nDrawCards, true},
             {"query-rounds", "Rounds of each query line, ours and the bare server's in turn (default 5).",
              &options.nQueryRounds},
             {"full-cards", "Cards on the controller of the full download line (default 100000, 0 leaves it out).",
              &options.nFullCards, true},
             {"full-strays", "Of them, cards no right backs (default 1000).", &options.nFullStrays, true}}))
        return 2;
    return Bench(options).Run();
}
