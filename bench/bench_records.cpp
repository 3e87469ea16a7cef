// How fast the client stores and finds door records and computes attendance,
// each figure printed beside the same work done directly by the server (a
// multi-row INSERT of the same rows, the same SELECT), so that the ratio shows
// what the client costs.
//
//   bench_records [--records N] [--persons N] [--single N] [--batch N] [--sample N] [--page-size N]
//                 [--rounds N] [--store-only]
//
// The door records are made by the server itself (INSERT ... SELECT over its
// sequence tables); the client's batch store is measured on a sample of events
// when the table holds 1, 5 and 10 million rows (those of them below --records,
// and --records itself). The record pages are timed through the main window's
// slots on a page host that records what it is sent: the starting query (which
// builds the block map) beside COUNT(*) and the first block, and the page
// switches into another block beside the bare statement of that block.
//
// Where the time of storing goes: the store is taken apart, each part measured
// against the bare server's multi-row INSERT over several rounds (--rounds)
// whose ratios are printed as median and range. Within a round the two sides
// take turns a batch (--batch) at a time, the bare server storing as many rows
// of its own each time, so that a machine busy with other work moves both
// sides of a ratio alike; the processor time of this program and the server
// gives a second ratio that the machine's other work moves less. --store-only
// runs only that part.
//
// Needs the private server of bench/run.sh (ORVO_TEST_DB_* in the environment).
// The database is created for the run and dropped at its end.

#include "EventRecorder.h"
#include "ListWindow.h"
#include "ProcessHeap.h"
#include "SqlQuote.h"

#include "Language.h"
#include "WorkerLoop.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

namespace {

struct Options
{
    qint64 nRecords = 1000000;
    int nPersons = 2000;
    int nSingle = 5000;
    int nBatch = 1000;
    int nSample = 20000;
    int nPageSize = 20;
    int nRounds = 7;
    bool bStoreOnly = false;
};

// The generated installation: 20 controllers with 4 doors and 2 readers each,
// every person with one card, door records spread over the year before the
// attendance month, and that month: two swipes per person and workday at the
// attendance readers. Event i is at controller 1 + i % 20, door (i / 20) % 4,
// reader 1 + (i / 80) % 2, by person i % persons; the server's fill below
// writes the same rows as DoorEvent does.
const QDateTime kYearStart(QDate(2025, 3, 1), QTime(0, 0, 0));
const QDate kMonthStart(2026, 3, 1);
const QDate kMonthEnd(2026, 3, 31);

QString PersonCode(int nPerson) { return QString("P%1").arg(nPerson, 5, 10, QChar('0')); }

ACCESS_CARDEVENT DoorEvent(int i, int nPersons, const QDateTime& time, int nAttendance)
{
    const int nPerson = i % nPersons;
    ACCESS_CARDEVENT event;
    event.DEVICE_CODE = 1 + i % 20;
    event.CHANNEL_SEQ = (i / 20) % 4;
    event.CHANNEL_NAME = QString("Door %1-%2").arg(event.DEVICE_CODE).arg(event.CHANNEL_SEQ);
    event.UNIT_SEQ = 1 + (i / 80) % 2;
    event.READER_NAME = QString("Reader %1").arg(event.UNIT_SEQ);
    event.CARD_NUMBER = QString("C%1").arg(nPerson, 6, 10, QChar('0'));
    event.SWIPE_CODE = PersonCode(nPerson);
    event.SWIPE_NAME = QString("Name %1").arg(nPerson);
    event.OWNER_NAME = QString("HQ\\Dept %1").arg(nPerson % 25);
    event.MEMO = "Building A\\Floor 1";
    event.SWIPE_TIME = time;
    event.OPERATE_TIME = time;
    event.EVENT_STATUS = 1;
    event.ATTENDANCE_FLAG = nAttendance;
    return event;
}

// The door-record row as a bare multi-row INSERT writes it.
QString RecordValues(const ACCESS_CARDEVENT& e)
{
    auto q = [](const QString& s) { return SqlQuote::Text(s); };
    auto n = [](int v) { return "'" + QString::number(v) + "'"; };
    const QString strTime = q(e.SWIPE_TIME.toString("yyyy-MM-dd hh:mm:ss"));
    return "(" + QStringList{n(e.DEVICE_CODE), n(e.UNIT_SEQ), n(e.CHANNEL_SEQ), q(e.CHANNEL_NAME), "''",
                             q(e.OWNER_NAME), q(e.CARD_NUMBER), q(e.SWIPE_NAME), strTime, "''", n(e.OPEN_TYPE), "'0'",
                             strTime, "''", "''", "''", "''", q(e.MEMO), q(e.SWIPE_CODE)}
                       .join(',')
           + ")";
}

const char* const kAttendanceColumns = "(DEVICE_CODE,DOOR_SEQ,READER_SEQ,DOOR_NAME,READER_NAME,OWNER_AREA,"
                                       "OWNER_DEP,CARD_NUMBER,SWIPE_CODE,SWIPE_NAME,SWIPE_TIME,OPERATE_TIME)";

const char* const kRecordColumns =
    "(DEVICE_CODE,UNIT_SEQ,CHANNEL_SEQ,CHANNEL_NAME,OWNER_CODE,OWNER_NAME,CARD_NUMBER,SWIPE_NAME,SWIPE_TIME,"
    "OPERATE_NAME,OPEN_TYPE,OPEN_RESULT,OPERATE_TIME,PICTURE1,PICTURE2,PICTURE3,PICTURE4,MEMO,SWIPE_CODE)";

// The columns of a door-record page, as the window's query reads them.
const char* const kPageColumns = "ID,DEVICE_CODE,CHANNEL_SEQ,CHANNEL_NAME,OWNER_NAME,CARD_NUMBER,SWIPE_NAME,"
                                 "OPEN_TYPE,SWIPE_TIME,MEMO,OPEN_RESULT,SWIPE_CODE";

// The store rates' goals, as ratios to the bare server.
constexpr double kSingleGoal = 0.5;
constexpr double kBatchGoal = 0.9;
// The same with the customer hand-off: its durable copy of what it hands off
// is a second write of the store's.
constexpr double kHandOffBatchGoal = 0.8;

// The session mode the client's connections set (strict).
const char* const kClientSqlMode = "'STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION'";

// The bare server's reference of way w in a round stores the events of way
// kBareWay + w (of its own days).
constexpr int kBareWay = 20;

// Rounds of each batch sample at the table's size.
constexpr int kSampleRounds = 3;

// Rows the server writes per fill statement.
constexpr qint64 kFillChunk = 500000;

// A filter of the door-record page: the window's arguments and the same
// condition written for the bare statements.
struct RecordFilter
{
    QString strWhat;
    QString strCard, strName, strDevice;
};

class Bench
{
public:
    explicit Bench(const Options& options) : m_options(options), m_fx("bench") {}

    int Run()
    {
        if (!m_fx.server.available()) {
            std::fprintf(stderr, "no database server: run bench/run.sh (ORVO_TEST_DB_* unset)\n");
            return 2;
        }
        m_pDb = m_fx.Start();
        if (!m_pDb->GetLastError().isEmpty()) {
            std::fprintf(stderr, "database: %s\n", qPrintable(m_pDb->GetLastError()));
            return 1;
        }
        std::printf("server: InnoDB buffer pool %s MB\n",
                    qPrintable(QString::number(m_fx.AdminValue("SELECT @@innodb_buffer_pool_size").toLongLong()
                                               / (1024 * 1024))));
        Bare("CREATE TABLE BENCH_BARE_RECORD LIKE ACM_RECORD");
        Bare("CREATE TABLE BENCH_BARE_PERSON_DAY LIKE ACM_ATTENDANCE_PERSON_RECORD");
        AddPersons();

        StoreBreakdown();
        if (m_options.bStoreOnly) {
            std::printf("\ngoals: %s\n", m_nMissed == 0 ? "all met" : qPrintable(QString("%1 missed").arg(m_nMissed)));
            return m_nFailures == 0 ? 0 : 1;
        }

        std::printf("\nbatches of %d at the table's size: %d rounds of %d events, each batch interleaved with the "
                    "bare server's multi-row INSERT of as many rows into the same table\n",
                    m_options.nBatch, kSampleRounds, m_options.nSample);
        std::printf("%-66s %10s %10s %16s %10s\n", "way", "events/s", "ratio", "range", "cpu ratio");
        FillAndSample();
        if (m_nFailures != 0)
            return 1;

        ListWindow window(m_fx);
        if (!window.Start()) {
            std::fprintf(stderr, "the main window did not start\n");
            return 1;
        }
        m_pWindow = &window;
        std::printf("\nrecord pages through the main window, %d rows a page, blocks of 200 pages:\n"
                    "  goals: starting query at most 2 x (COUNT(*) + first block), block switch at most 1.5 x "
                    "the block's statement\n",
                    m_options.nPageSize);
        for (const RecordFilter& filter : {RecordFilter{"time only", "", "", ""},
                                           RecordFilter{"device 3", "", "", "3"},
                                           RecordFilter{"card of one person", "C000007", "", ""},
                                           RecordFilter{"name prefix", "", "Name 12", ""}})
            RecordPages(filter);
        m_pWindow = nullptr;

        std::printf("\n");
        AttendanceMonth();
        std::printf("\ngoals: %s\n", m_nMissed == 0 ? "all met" : qPrintable(QString("%1 missed").arg(m_nMissed)));
        return m_nFailures == 0 ? 0 : 1;
    }

private:
    void Bare(const QString& strSql, bool bReadValues = false)
    {
        QSqlQuery query = m_fx.Admin();
        query.setForwardOnly(true);
        if (!query.exec(strSql)) {
            std::fprintf(stderr, "bare statement failed: %s\n", qPrintable(query.lastError().text()));
            ++m_nFailures;
            return;
        }
        const int nColumns = query.record().count();
        while (query.next()) {
            for (int i = 0; bReadValues && i < nColumns; ++i)
                (void)query.value(i);
        }
    }

    void BareInsert(const QString& strInto, const QStringList& lstValues)
    {
        for (int i = 0; i < lstValues.size(); i += 1000)
            Bare("INSERT INTO " + strInto + " VALUES " + lstValues.mid(i, 1000).join(','));
    }

    void Check(bool bOk, const char* szWhat)
    {
        if (bOk)
            return;
        std::fprintf(stderr, "%s failed: %s\n", szWhat, qPrintable(m_pDb->GetLastError()));
        ++m_nFailures;
    }

    static void Print(const QString& strWhat, const QString& strOurs, const QString& strBare, const QString& strRatio)
    {
        std::printf("%-74s %12s %12s %8s\n", qPrintable(strWhat), qPrintable(strOurs), qPrintable(strBare),
                    qPrintable(strRatio));
        std::fflush(stdout);
    }
    // Times: smaller is better; the ratio is ours / bare. With a goal, the
    // line says whether the ratio keeps it.
    void PrintTime(const QString& strWhat, qint64 nOursMs, qint64 nBareMs, double dGoal = 0)
    {
        const double dRatio = double(std::max<qint64>(nOursMs, 1)) / std::max<qint64>(nBareMs, 1);
        QString strRatio = QString::number(dRatio, 'f', 2);
        if (dGoal > 0) {
            const bool bMet = dRatio <= dGoal;
            strRatio += bMet ? "  ok" : "  MISSED";
            m_nMissed += bMet ? 0 : 1;
        }
        Print(strWhat + " (ms)", QString::number(nOursMs), QString::number(nBareMs), strRatio);
    }

    // Queries are timed warm: the best of five runs, so that neither side pays
    // for reading the table from disk first, nor for a moment when the machine
    // was busy elsewhere. Before each run, prepare() puts the window where the
    // run starts from (not timed).
    template <typename Work, typename Prepare>
    static qint64 Best(Work work, Prepare prepare)
    {
        qint64 nBest = -1;
        for (int i = 0; i < 5; ++i) {
            prepare();
            QElapsedTimer timer;
            timer.start();
            work();
            const qint64 n = timer.elapsed();
            nBest = nBest < 0 ? n : std::min(nBest, n);
        }
        return nBest;
    }
    template <typename Work>
    static qint64 Best(Work work)
    {
        return Best(work, [] {});
    }

    void AddPersons()
    {
        QStringList lstValues;
        for (int i = 0; i < m_options.nPersons; ++i)
            lstValues << QString("('%1', 'Name %2', 'HQ\\\\Dept %3', 'C%4', 1, 0)")
                             .arg(PersonCode(i))
                             .arg(i)
                             .arg(i % 25)
                             .arg(i, 6, 10, QChar('0'));
        for (int i = 0; i < lstValues.size(); i += 1000)
            Bare("INSERT INTO acm_owner (OWNER_CODE, OWNER_Name, DEPT_FULL_NAME, CARD_NUMBER, STATUS, ATTSTATUS) "
                 "VALUES "
                 + lstValues.mid(i, 1000).join(','));
    }

    // --- Where the time of storing goes ------------------------------------------------

    // One way of storing the events of a round: round() prepares the round
    // (not timed) and gives what stores its events [first, end), which is
    // timed; what it holds goes when the round is over.
    using Store = std::function<void(int nFirst, int nEnd)>;
    struct Way
    {
        QString strWhat;
        std::function<Store(int nRound, int nWay)> round;
        double dGoal = 0;
    };

    // Events for round nRound and way nWay: their own day, far before the year,
    // so that no two ways meet under the event key and no record query of this
    // run sees them.
    std::vector<ACCESS_CARDEVENT> BreakdownEvents(int nRound, int nWay, int nAttendance) const
    {
        const QDateTime base = kYearStart.addDays(-1000 - 1000LL * m_nPhase - 50LL * nRound - nWay);
        std::vector<ACCESS_CARDEVENT> events;
        for (int i = 0; i < m_options.nSingle; ++i)
            events.push_back(DoorEvent(i, m_options.nPersons, base.addSecs(i), nAttendance));
        return events;
    }

    QStringList BreakdownValues(int nRound, int nWay) const
    {
        QStringList lstValues;
        for (const ACCESS_CARDEVENT& event : BreakdownEvents(nRound, nWay, 0))
            lstValues << RecordValues(event);
        return lstValues;
    }

    // The processor time (ns) that the threads of a process have used so far;
    // -1 when it cannot be read.
    static qint64 ProcessCpuNs(qint64 nPid)
    {
        const QString strTasks = QString("/proc/%1/task").arg(nPid);
        qint64 nSum = 0;
        const QStringList tasks = QDir(strTasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (tasks.isEmpty())
            return -1;
        for (const QString& strTask : tasks) {
            QFile stat(strTasks + "/" + strTask + "/schedstat");
            if (stat.open(QIODevice::ReadOnly))
                nSum += stat.readAll().split(' ').value(0).toLongLong();
        }
        return nSum;
    }

    // This program and the server together.
    qint64 CpuNs() const
    {
        const qint64 nOurs = ProcessCpuNs(QCoreApplication::applicationPid());
        const qint64 nServer = m_nServerPid > 0 ? ProcessCpuNs(m_nServerPid) : -1;
        return nOurs < 0 || nServer < 0 ? -1 : nOurs + nServer;
    }

    // Times work (ns); the processor time it took of this program and the
    // server is left in m_nLastCpuNs (-1 when it cannot be read).
    qint64 Timed(const std::function<void()>& work)
    {
        const qint64 nCpuBefore = CpuNs();
        QElapsedTimer timer;
        timer.start();
        work();
        const qint64 nNs = std::max<qint64>(1, timer.nsecsElapsed());
        const qint64 nCpuAfter = CpuNs();
        m_nLastCpuNs = nCpuBefore < 0 || nCpuAfter < 0 ? -1 : nCpuAfter - nCpuBefore;
        return nNs;
    }

    // Both sides of a ratio over one round: wall and processor time (ns).
    struct Pair
    {
        qint64 nBareNs = 0;
        qint64 nOursNs = 0;
        qint64 nBareCpuNs = 0;
        qint64 nOursCpuNs = 0;
        bool bCpu = true;
    };

    // Stores nEvents a batch (--batch) at a time, each batch of ours beside
    // a bare multi-row INSERT of as many rows, the side that goes first
    // turning every batch (nTurn: who begins, bare when even): whatever else
    // the machine does falls on both sides alike, also when it comes in
    // bursts of a second.
    Pair Interleaved(int nEvents, const Store& bare, const Store& ours, int nTurn)
    {
        Pair pair;
        for (int nFirst = 0; nFirst < nEvents; nFirst += m_options.nBatch, ++nTurn) {
            const int nEnd = std::min(nEvents, nFirst + m_options.nBatch);
            for (int nSide = 0; nSide < 2; ++nSide) {
                const bool bBare = (nSide + nTurn) % 2 == 0;
                const qint64 nNs = Timed([&] { (bBare ? bare : ours)(nFirst, nEnd); });
                (bBare ? pair.nBareNs : pair.nOursNs) += nNs;
                (bBare ? pair.nBareCpuNs : pair.nOursCpuNs) += std::max<qint64>(0, m_nLastCpuNs);
                pair.bCpu = pair.bCpu && m_nLastCpuNs > 0;
            }
        }
        return pair;
    }

    // The bare server's multi-row INSERT of rows [first, end) of lstValues,
    // on its own connection.
    Store BareRows(QSqlQuery* pQuery, const QString& strInto, const QStringList& lstValues,
                   const QString& strTail = QString())
    {
        return [=](int nFirst, int nEnd) {
            for (int i = nFirst; i < nEnd; i += 1000)
                if (!pQuery->exec("INSERT INTO " + strInto + kRecordColumns + " VALUES "
                                  + lstValues.mid(i, std::min(1000, nEnd - i)).join(',') + strTail)) {
                    std::fprintf(stderr, "bare statement failed: %s\n", qPrintable(pQuery->lastError().text()));
                    ++m_nFailures;
                }
        };
    }

    // A connection of the bare server's own with the run's database in use
    // (selected once, not before each statement) and the session's sql_mode.
    QSqlQuery BareSession(const QString& strName, const QString& strMode)
    {
        QSqlQuery query(TestServerConnection(m_fx.server, strName));
        if (!query.exec("USE " + SqlQuote::Identifier(m_fx.dbName().toLower()))
            || !query.exec("SET SESSION sql_mode = " + strMode)) {
            std::fprintf(stderr, "bare session: %s\n", qPrintable(query.lastError().text()));
            ++m_nFailures;
        }
        return query;
    }

    static double Median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    // One line: the median rate, the median ratio (against the goal, if any)
    // and the lowest and highest ratio.
    void PrintMedian(const QString& strWhat, const std::vector<double>& rates, const std::vector<double>& ratios,
                     double dGoal, const std::vector<double>& cpuRatios = {})
    {
        const double dMedian = Median(ratios);
        const auto [pLow, pHigh] = std::minmax_element(ratios.begin(), ratios.end());
        QString strRatio = QString::number(dMedian, 'f', 2);
        if (dGoal > 0) {
            const bool bMet = dMedian >= dGoal;
            strRatio += bMet ? " ok" : " MISSED";
            m_nMissed += bMet ? 0 : 1;
        }
        std::printf("%-66s %10.0f %10s %16s %10s\n", qPrintable(strWhat), Median(rates), qPrintable(strRatio),
                    qPrintable(QString("%1-%2").arg(*pLow, 0, 'f', 2).arg(*pHigh, 0, 'f', 2)),
                    cpuRatios.empty() ? "" : qPrintable(QString::number(Median(cpuRatios), 'f', 2)));
        std::fflush(stdout);
    }

    // Runs every way once per round, interleaved batch by batch with the bare
    // server's multi-row INSERT of as many rows of its own, and prints per way
    // the median of its rounds' ratios with the lowest and highest.
    void RunRounds(const QString& strTitle, const std::vector<Way>& ways)
    {
        const int nEvents = m_options.nSingle;
        std::printf("\n%s: %d events per way, %d rounds, each way's batches of %d interleaved with the bare "
                    "server's multi-row INSERT of as many rows (who goes first turns every batch); ratio = the bare "
                    "server's time / ours (median, lowest-highest); cpu ratio = the same for the processor time of "
                    "this program and the server (median)\n",
                    qPrintable(strTitle), nEvents, m_options.nRounds, m_options.nBatch);
        std::printf("%-66s %10s %10s %16s %10s\n", "way", "events/s", "ratio", "range", "cpu ratio");
        std::vector<std::vector<double>> ratios(ways.size());
        std::vector<std::vector<double>> rates(ways.size());
        std::vector<std::vector<double>> cpuRatios(ways.size());
        std::vector<double> bareRates;
        for (int nRound = 0; nRound < m_options.nRounds; ++nRound) {
            for (size_t w = 0; w < ways.size(); ++w) {
                const Store bare = BareRows(&m_bare, "BENCH_BARE_RECORD", BreakdownValues(nRound, kBareWay + int(w)));
                const Pair pair = Interleaved(nEvents, bare, ways[w].round(nRound, int(w)), nRound);
                rates[w].push_back(nEvents * 1e9 / pair.nOursNs);
                ratios[w].push_back(double(pair.nBareNs) / pair.nOursNs);
                if (pair.bCpu)
                    cpuRatios[w].push_back(double(pair.nBareCpuNs) / std::max<qint64>(1, pair.nOursCpuNs));
                bareRates.push_back(nEvents * 1e9 / pair.nBareNs);
            }
        }
        for (size_t w = 0; w < ways.size(); ++w)
            PrintMedian(ways[w].strWhat, rates[w], ratios[w], ways[w].dGoal, cpuRatios[w]);
        std::printf("%-66s %10.0f\n",
                    qPrintable(QString("bare server: multi-row INSERT, %1 rows a statement (the reference)")
                                   .arg(std::min(1000, m_options.nBatch))),
                    Median(bareRates));
        ++m_nPhase;
        std::fflush(stdout);
    }

    // The client's one-at-a-time store: a call per event, as the recorder
    // makes it when events trickle in.
    Store OursOneAtATime(int nRound, int nWay, int nAttendance)
    {
        const std::vector<ACCESS_CARDEVENT> events = BreakdownEvents(nRound, nWay, nAttendance);
        m_nStored += qint64(events.size());
        return [this, events](int nFirst, int nEnd) {
            for (int i = nFirst; i < nEnd; ++i)
                Check(m_pDb->AddOpenDoorRecords({events[size_t(i)]}), "storing one event");
        };
    }

    Store OursBatches(int nRound, int nWay, int nAttendance)
    {
        const std::vector<ACCESS_CARDEVENT> events = BreakdownEvents(nRound, nWay, nAttendance);
        m_nStored += qint64(events.size());
        return [this, events](int nFirst, int nEnd) {
            Check(m_pDb->AddOpenDoorRecords(
                      std::vector<ACCESS_CARDEVENT>(events.begin() + nFirst, events.begin() + nEnd)),
                  "storing a batch");
        };
    }

    // The live path of the main window: one hand-over per event to the event
    // recorder, timed until the last one is stored.
    Store OursThroughRecorder(int nRound, int nWay)
    {
        const std::vector<ACCESS_CARDEVENT> events = BreakdownEvents(nRound, nWay, 0);
        m_nStored += qint64(events.size());
        std::shared_ptr<EventRecorder> pRecorder(
            new EventRecorder(m_pDb, m_fx.appDir.file(QString("recorder_%1_%2_%3.spool").arg(m_nPhase).arg(nRound).arg(nWay))),
            [this](EventRecorder* p) {
                p->Stop();
                if (p->GetCounts().nRefused != 0) {
                    std::fprintf(stderr, "the recorder refused %lld events\n", p->GetCounts().nRefused);
                    ++m_nFailures;
                }
                delete p;
            });
        pRecorder->Start();
        return [pRecorder, events](int nFirst, int nEnd) {
            for (int i = nFirst; i < nEnd; ++i)
                pRecorder->AddOpenDoorRecords({events[size_t(i)]});
            while (pRecorder->GetCounts().nStored + pRecorder->GetCounts().nRefused < nEnd)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        };
    }

    // The bare server with one statement per row: what a round trip per
    // event costs by itself.
    Store BareOneAtATime(int nRound, int nWay)
    {
        const QStringList lstValues = BreakdownValues(nRound, nWay);
        const QString strHead = QString("INSERT INTO BENCH_BARE_RECORD") + kRecordColumns + " VALUES ";
        return [this, lstValues, strHead](int nFirst, int nEnd) {
            for (int i = nFirst; i < nEnd; ++i)
                if (!m_bareWay.exec(strHead + lstValues[i]))
                    ++m_nFailures;
        };
    }

    void StoreBreakdown()
    {
        // The bare server's session as the client's: strict, so that the
        // strict mode's share is measured on its own below.
        Bare(QString("SET SESSION sql_mode = ") + kClientSqlMode);
        Bare("CREATE TABLE BENCH_BARE_NOKEY LIKE ACM_RECORD");
        Bare("ALTER TABLE BENCH_BARE_NOKEY DROP INDEX IX_RECORD_EVENT");
        m_bare = BareSession("bench_bare", kClientSqlMode);
        m_bareWay = BareSession("bench_bare_way", kClientSqlMode);
        m_bareLoose = BareSession("bench_bare_loose", "''");

        RunRounds("where the time of storing door records goes",
                  {{"bare server: the same INSERT without the unique event key",
                    [&](int r, int w) { return BareRows(&m_bareWay, "BENCH_BARE_NOKEY", BreakdownValues(r, w)); }},
                   {"bare server: the same INSERT ... ON DUPLICATE KEY UPDATE ID = ID",
                    [&](int r, int w) {
                        return BareRows(&m_bareWay, "BENCH_BARE_RECORD", BreakdownValues(r, w),
                                        " ON DUPLICATE KEY UPDATE ID = ID");
                    }},
                   {"bare server: the same INSERT, not strict (sql_mode '')",
                    [&](int r, int w) { return BareRows(&m_bareLoose, "BENCH_BARE_RECORD", BreakdownValues(r, w)); }},
                   {"bare server: one row a statement (a round trip per event)",
                    [&](int r, int w) { return BareOneAtATime(r, w); }},
                   {"ours: one at a time, a call per event",
                    [&](int r, int w) { return OursOneAtATime(r, w, 0); }},
                   {"ours: one at a time, attendance readers (+ attendance copy)",
                    [&](int r, int w) { return OursOneAtATime(r, w, 1); }},
                   {"ours: one at a time through the event recorder (the live path)",
                    [&](int r, int w) { return OursThroughRecorder(r, w); }, kSingleGoal},
                   {QString("ours: batches of %1").arg(m_options.nBatch),
                    [&](int r, int w) { return OursBatches(r, w, 0); }, kBatchGoal},
                   {QString("ours: batches of %1, attendance readers").arg(m_options.nBatch),
                    [&](int r, int w) { return OursBatches(r, w, 1); }}});

        // The customer hand-off (sync type 3): the store writes each new
        // record's statement to the spool; the worker loop sends it. The
        // customer's server is down (a closed port) or silent (it takes the
        // connection and never answers).
        for (const bool bSilent : {false, true}) {
            SilentListener silent;
            m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/SyncType", "3");
            m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/HostName", "127.0.0.1");
            m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/OdbcPort",
                                QString::number(bSilent ? silent.Port() : ClosedPort()));
            m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/TdsVersion", "7.4");
            m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/LoginTimeout", "2");
            std::shared_ptr<Quillmoor::CKWThreadEx_Qt> worker = Quillmoor::StartWorkerLoop();
            m_pDb = m_fx.Start();
            const QString strServer = bSilent ? "silent" : "down";
            RunRounds(QString("the customer hand-off, the customer's server %1").arg(strServer),
                      {{"ours: one at a time, a call per event, with the hand-off",
                        [&](int r, int w) { return OursOneAtATime(r, w, 0); }},
                       {"ours: one at a time through the event recorder, with the hand-off",
                        [&](int r, int w) { return OursThroughRecorder(r, w); }, kSingleGoal},
                       {QString("ours: batches of %1, with the hand-off").arg(m_options.nBatch),
                        [&](int r, int w) { return OursBatches(r, w, 0); }, kHandOffBatchGoal}});
            const int nSpooled = SpooledStatements();
            std::printf("  statements spooled for the customer: %d of %lld events handed on\n", nSpooled,
                        qint64(m_options.nRounds) * 3 * m_options.nSingle);
            // The silent server lets go of the connection once it is closed.
            silent.Close();
            m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/SyncType", "0");
            Quillmoor::StopWorkerLoop(worker);
            QFile::remove(m_fx.appDir.file("DATA/DATA_Task_LMTQSyncCardEvent.data"));
            m_pDb = m_fx.Start();
        }
    }

    int SpooledStatements() const
    {
        QFile spool(m_fx.appDir.file("DATA/DATA_Task_LMTQSyncCardEvent.data"));
        int nLines = 0;
        if (spool.open(QIODevice::ReadOnly))
            while (!spool.atEnd())
                nLines += spool.readLine().startsWith("INSERT") ? 1 : 0;
        return nLines;
    }

    // A loopback port where the kernel takes connections that nobody reads.
    class SilentListener
    {
    public:
        SilentListener() { m_server.listen(QHostAddress::LocalHost, 0); }
        quint16 Port() const { return m_server.serverPort(); }
        void Close() { m_server.close(); }

    private:
        QTcpServer m_server;
    };

    static qint64 ServerPid()
    {
        QFile pidFile(qEnvironmentVariable("ORVO_TEST_DB_DIR") + "/mysqld.pid");
        return pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
    }

    static quint16 ClosedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 nPort = probe.serverPort();
        probe.close();
        return nPort;
    }

    // The door-record columns of event number `n` (an SQL expression) by
    // person `p` at `t`, in the order of kRecordColumns; the same values as
    // DoorEvent and RecordValues give.
    static QString RecordExpressions(const QString& n, const QString& p, const QString& t)
    {
        const QString strDevice = "1 + (" + n + ") % 20";
        const QString strDoor = "((" + n + ") DIV 20) % 4";
        return QStringList{strDevice,
                           "1 + ((" + n + ") DIV 80) % 2",
                           strDoor,
                           "CONCAT('Door ', " + strDevice + ", '-', " + strDoor + ")",
                           "''",
                           "CONCAT(" + SqlQuote::Text("HQ\\Dept ") + ", (" + p + ") % 25)",
                           "CONCAT('C', LPAD(" + p + ", 6, '0'))",
                           "CONCAT('Name ', " + p + ")",
                           t,
                           "''",
                           "0",
                           "'0'",
                           t,
                           "''", "''", "''", "''",
                           SqlQuote::Text("Building A\\Floor 1"),
                           "CONCAT('P', LPAD(" + p + ", 5, '0'))"}
            .join(',');
    }

    // The door records of the year (controllers' records, made by the server
    // in large statements) and the attendance swipes of the month; on the way,
    // the client's batch store measured at 1, 5 and 10 million rows.
    void FillAndSample()
    {
        const qint64 nMonthSwipes = AttendanceSwipeCount();
        const qint64 nYear = std::max<qint64>(0, m_options.nRecords - m_nStored - nMonthSwipes);
        const qint64 nSpacing = std::max<qint64>(1, 365LL * 24 * 3600 / std::max<qint64>(nYear, 1));
        std::vector<qint64> samples;
        for (qint64 nAt : {1000000LL, 5000000LL, 10000000LL})
            if (nAt < m_options.nRecords)
                samples.push_back(nAt);
        samples.push_back(m_options.nRecords);

        QElapsedTimer fill;
        qint64 nFillMs = 0;
        size_t nNextSample = 0;
        for (qint64 i = 0; i < nYear;) {
            qint64 nEnd = std::min(nYear, i + kFillChunk);
            // A sample is taken when the table holds its number of rows.
            if (nNextSample < samples.size())
                nEnd = std::min(nEnd, std::max(i + 1, i + samples[nNextSample] - m_nStored));
            fill.start();
            Bare(QString("INSERT INTO ACM_RECORD") + kRecordColumns + " SELECT "
                 + RecordExpressions("seq", "seq % " + QString::number(m_options.nPersons),
                                     "TIMESTAMP'" + kYearStart.toString("yyyy-MM-dd hh:mm:ss") + "' + INTERVAL seq * "
                                         + QString::number(nSpacing) + " SECOND")
                 + " FROM seq_" + QString::number(i) + "_to_" + QString::number(nEnd - 1));
            nFillMs += fill.elapsed();
            m_nStored += nEnd - i;
            i = nEnd;
            if (nNextSample + 1 < samples.size() && m_nStored >= samples[nNextSample])
                StoreSample(nNextSample++);
        }

        // The attendance month: two swipes per person and workday, stored as
        // door records and as attendance swipes.
        const QString strMonth =
            " FROM (SELECT (d.seq * " + QString::number(m_options.nPersons) + " + p.seq) * 2 + k.seq AS n, p.seq AS p, "
            "TIMESTAMP'" + kMonthStart.toString("yyyy-MM-dd") + " 00:00:00' + INTERVAL d.seq DAY + INTERVAL "
            "IF(k.seq = 0, 8 * 3600 + p.seq % 3600, 17 * 3600 + p.seq % 7200) SECOND AS t FROM seq_0_to_"
            + QString::number(kMonthStart.daysTo(kMonthEnd)) + " d JOIN seq_0_to_" + QString::number(m_options.nPersons - 1)
            + " p JOIN seq_0_to_1 k WHERE WEEKDAY(DATE'" + kMonthStart.toString("yyyy-MM-dd")
            + "' + INTERVAL d.seq DAY) < 5) month_swipes";
        fill.start();
        Bare(QString("INSERT INTO ACM_RECORD") + kRecordColumns + " SELECT " + RecordExpressions("n", "p", "t")
             + strMonth);
        Bare(QString("INSERT INTO ACM_ATTENDANCE_RECORD") + kAttendanceColumns
             + " SELECT 1 + n % 20, (n DIV 20) % 4, 1 + (n DIV 80) % 2, CONCAT('Door ', 1 + n % 20, '-', (n DIV 20) % 4), "
               "CONCAT('Reader ', 1 + (n DIV 80) % 2), "
             + SqlQuote::Text("Building A\\Floor 1") + ", CONCAT(" + SqlQuote::Text("HQ\\Dept ")
             + ", p % 25), CONCAT('C', LPAD(p, 6, '0')), CONCAT('P', LPAD(p, 5, '0')), CONCAT('Name ', p), t, NOW()"
             + strMonth);
        nFillMs += fill.elapsed();
        m_nStored += nMonthSwipes;
        StoreSample(nNextSample);
        std::printf("  (door records now stored: %s; the server made %lld of them in %.1f s)\n",
                    qPrintable(m_fx.AdminValue("SELECT COUNT(*) FROM ACM_RECORD")), nYear + nMonthSwipes,
                    nFillMs / 1000.0);
    }

    // The client's batch store of a sample of events beside bare multi-row
    // INSERTs of the same number of rows into the same table. Both lie before
    // the year, where no record query of this run looks.
    void StoreSample(size_t nIndex)
    {
        std::vector<double> ratios, rates, cpuRatios;
        const QString strAt = QLocale::c().toString(m_nStored);
        for (int nRound = 0; nRound < kSampleRounds; ++nRound) {
            const QDateTime base = kYearStart.addDays(-200 + 20 * qint64(nIndex) + nRound);
            std::vector<ACCESS_CARDEVENT> events;
            QStringList lstValues;
            for (int i = 0; i < m_options.nSample; ++i) {
                events.push_back(DoorEvent(i, m_options.nPersons, base.addSecs(i), 0));
                lstValues << RecordValues(DoorEvent(i, m_options.nPersons, base.addDays(10).addSecs(i), 0));
            }
            const Pair pair = Interleaved(
                m_options.nSample, BareRows(&m_bare, "ACM_RECORD", lstValues), [&](int nFirst, int nEnd) {
                    Check(m_pDb->AddOpenDoorRecords(
                              std::vector<ACCESS_CARDEVENT>(events.begin() + nFirst, events.begin() + nEnd)),
                          "storing a batch");
                },
                nRound);
            m_nStored += 2LL * m_options.nSample;
            ratios.push_back(double(pair.nBareNs) / pair.nOursNs);
            rates.push_back(m_options.nSample * 1e9 / pair.nOursNs);
            if (pair.bCpu)
                cpuRatios.push_back(double(pair.nBareCpuNs) / std::max<qint64>(1, pair.nOursCpuNs));
        }
        PrintMedian(QString("ours: batches at %1 rows").arg(strAt), rates, ratios, kBatchGoal, cpuRatios);
    }

    qint64 AttendanceSwipeCount() const
    {
        qint64 nDays = 0;
        for (QDate day = kMonthStart; day <= kMonthEnd; day = day.addDays(1))
            nDays += day.dayOfWeek() <= 5 ? 1 : 0;
        return nDays * m_options.nPersons * 2;
    }

    OrvoClient& Client() { return m_pWindow->client(); }

    // Whether the page host was sent rows since it was last cleared.
    bool RowsSent() const { return !m_pWindow->ArgsOf("AddDoorRecordToList").isEmpty(); }

    // The starting query and the three switches into another block, each
    // through the window's slot until the page host has the new page's rows,
    // beside the same statements run directly.
    void RecordPages(const RecordFilter& filter)
    {
        const int c = m_options.nPageSize;
        const QString strStart = "2025-03-01 00:00:00";
        const QString strEnd = "2026-03-31 23:59:59";
        // Until the page has its rows; the first ids of the later blocks follow
        // on the query's thread and are waited for apart.
        auto startQuery = [&] {
            Client().StartQueryOpenDoorRecord(c, filter.strCard, filter.strName, TranslateToQString("All"),
                                              filter.strDevice, "5", strStart, strEnd, "");
            QTest::qWaitFor([&] { return OrvoClientTestAccess::RecordRowsShown(Client(), 1); }, 600 * 1000);
        };
        const qint64 nFirst = Best(startQuery, [&] {
            QTest::qWaitFor([&] { return !Client().IsRecordQueryRunning(1); }, 600 * 1000);
            m_pWindow->Forget();
        });
        QTest::qWaitFor([&] { return !Client().IsRecordQueryRunning(1); }, 600 * 1000);
        const bool bFirstRows = RowsSent();
        const QVariantList total = m_pWindow->ArgsOf("SetListTotalNum").value(0);
        const int nTotal = total.value(1).toInt();
        const std::map<int, int> blocks = OrvoClientTestAccess::DoorRecordBlocks(Client());

        QString strWhere = " WHERE SWIPE_TIME >= " + SqlQuote::Text(strStart) + " AND SWIPE_TIME <= "
                           + SqlQuote::Text(strEnd);
        if (!filter.strDevice.isEmpty())
            strWhere += " AND DEVICE_CODE = " + SqlQuote::Text(filter.strDevice);
        if (!filter.strCard.isEmpty())
            strWhere += " AND CARD_NUMBER = " + SqlQuote::Text(filter.strCard);
        if (!filter.strName.isEmpty())
            strWhere += " AND SWIPE_NAME LIKE '" + SqlQuote::LikeBody(filter.strName) + "%'";
        const QString strBlock = QString("SELECT ") + kPageColumns + " FROM ACM_RECORD" + strWhere;
        const QString strLimit = " ORDER BY ID DESC LIMIT " + QString::number(c * 200);
        const qint64 nFirstBare = Best([&] {
            Bare("SELECT COUNT(*) FROM ACM_RECORD" + strWhere);
            Bare(strBlock + strLimit, true);
        });
        PrintTime(QString("%1: starting query (%2 rows, %3 blocks)").arg(filter.strWhat).arg(nTotal).arg(blocks.size()),
                  nFirst, nFirstBare, 2.0);
        if (!bFirstRows) {
            std::fprintf(stderr, "%s: the starting query sent no rows\n", qPrintable(filter.strWhat));
            ++m_nFailures;
        }
        if (blocks.size() < 2)
            return;

        const int nPages = (nTotal + c - 1) / c;
        const int nFarBlock = std::max(1, int(blocks.size()) / 2);
        const int nLastBlock = (nPages - 1) / 200;
        auto atBlock0 = [&] {
            Client().LogManageFirstBtn(1, c, nTotal);
            m_pWindow->Forget();
        };
        auto atPage200 = [&] {
            Client().LogManageEditPageIdx(1, c, 200, nPages);
            m_pWindow->Forget();
        };
        auto blockBare = [&](int nBlock) {
            const QString strSql =
                strBlock + " AND ID <= " + QString::number(blocks.at(nBlock)) + strLimit;
            return Best([&] { Bare(strSql, true); });
        };
        auto timeSwitch = [&](const QString& strWhat, int nBlock, auto prepare, auto work) {
            const qint64 nOurs = Best(work, prepare);
            if (!RowsSent() || OrvoClientTestAccess::DoorRecordBlock(Client()) != nBlock) {
                std::fprintf(stderr, "%s: block %d was not shown\n", qPrintable(strWhat), nBlock);
                ++m_nFailures;
            }
            PrintTime(QString("%1: %2").arg(filter.strWhat, strWhat), nOurs, blockBare(nBlock), 1.5);
        };
        timeSwitch("LogManageDownBtn, page 200 to 201 (block 1)", 1, atPage200,
                   [&] { Client().LogManageDownBtn(1, c, 200, nPages); });
        timeSwitch(QString("LogManageEditPageIdx, page 1 to %1 (block %2)").arg(200 * nFarBlock + 1).arg(nFarBlock),
                   nFarBlock, atBlock0, [&] { Client().LogManageEditPageIdx(1, c, 200 * nFarBlock + 1, nPages); });
        timeSwitch(QString("LogManageLastBtn, page 1 to %1 (block %2)").arg(nPages).arg(nLastBlock), nLastBlock,
                   atBlock0, [&] { Client().LogManageLastBtn(1, c, nPages); });
    }

    void AttendanceMonth()
    {
        ATTENDANCE_PARAMETER rules;
        Check(m_pDb->GetAttendanceParameter(&rules), "reading the rules");
        RECORD_QUERY_CONDITION condition;
        condition.strStartTime = kMonthStart.toString("yyyy-MM-dd") + " 00:00:00";
        condition.strEndTime = kMonthEnd.toString("yyyy-MM-dd") + " 23:59:59";

        std::vector<ATTENDANCE_PERSON_RECORD> days;
        const qint64 nBuild = Best([&] {
            days.clear();
            Check(m_pDb->BuildAttendancePersonDays(&days, condition), "building person-days");
        });
        const qint64 nBuildBare = Best([&] {
            Bare("SELECT OWNER_CODE, OWNER_Name, DEPT_FULL_NAME FROM acm_owner WHERE STATUS = 1 AND ATTSTATUS = 0 "
                 "ORDER BY OWNER_CODE");
            Bare("SELECT SWIPE_CODE, DATE(SWIPE_TIME), MIN(SWIPE_TIME), MAX(SWIPE_TIME) FROM ACM_ATTENDANCE_RECORD "
                 "WHERE SWIPE_CODE <> '' AND SWIPE_TIME >= "
                 + SqlQuote::Text(condition.strStartTime) + " AND SWIPE_TIME <= "
                 + SqlQuote::Text(condition.strEndTime) + " GROUP BY SWIPE_CODE, DATE(SWIPE_TIME)");
        });
        PrintTime(QString("build a month of person-days (%1)").arg(days.size()), nBuild, nBuildBare);
        QElapsedTimer timer;

        int nSwiped = 0;
        for (ATTENDANCE_PERSON_RECORD& day : days) {
            day.Check_DAY = day.CHECKIN_TIME.isEmpty() ? 0 : 1;
            nSwiped += day.Check_DAY;
            if (day.ATT_TYPE == 1 && day.Check_DAY == 0)
                day.AWAY_DAY = 2;
        }
        timer.restart();
        Check(m_pDb->AddAttendancePersonRecords(&days), "storing person-days");
        const qint64 nStore = timer.elapsed();
        QStringList lstValues;
        for (const ATTENDANCE_PERSON_RECORD& d : days)
            lstValues << QString("(%1,%2,%3,%4,'%5',%6,%7,'%8','0',%9,'%10','0','0','%11',NOW(),%12)")
                             .arg(SqlQuote::Text(d.CARD_NUMBER), SqlQuote::Text(d.OWNER_DEP),
                                  SqlQuote::Text(d.PERSON_CODE), SqlQuote::Text(d.PERSON_NAME))
                             .arg(d.ATT_TYPE)
                             .arg(SqlQuote::Text(d.CHECK_DATE), SqlQuote::Text(d.CHECKIN_TIME))
                             .arg(d.CHECKIN_RESULT)
                             .arg(SqlQuote::Text(d.CHECKOUT_TIME))
                             .arg(d.CHECKOUT_RESULT)
                             .arg(d.AWAY_DAY)
                             .arg(d.Check_DAY);
        timer.restart();
        BareInsert("BENCH_BARE_PERSON_DAY (CARD_NUMBER,OWNER_DEP,PERSON_CODE,PERSON_NAME,ATT_TYPE,CHECK_DATE,"
                   "CHECKIN_TIME,CHECKIN_RESULT,CHECKIN_LATETIME,CHECKOUT_TIME,CHECKOUT_RESULT,CHECKOUT_EARLYTIME,"
                   "CHECKOUT_OVERTIME,AWAY_DAY,OPERATE_TIME,Check_DAY)",
                   lstValues);
        PrintTime(QString("store the month's person-days (%1 with swipes)").arg(nSwiped), nStore, timer.elapsed());

        std::vector<ATTENDANCE_STATISTICS> statistics;
        const qint64 nStatistics = Best([&] {
            statistics.clear();
            Check(m_pDb->GetAttendanceStatistics(&statistics, condition), "statistics");
        });
        const qint64 nStatisticsBare = Best([&] {
            Bare("SELECT SUM(CHECKIN_LATETIME), SUM(CHECKOUT_EARLYTIME), SUM(CHECKOUT_OVERTIME), SUM(AWAY_DAY), "
                 "SUM(Check_DAY), MAX(OWNER_DEP), PERSON_CODE, MAX(PERSON_NAME), ATT_TYPE FROM "
                 "ACM_ATTENDANCE_PERSON_RECORD WHERE CHECK_DATE >= '2026-03-01' AND CHECK_DATE <= '2026-03-31' "
                 "GROUP BY PERSON_CODE, ATT_TYPE ORDER BY PERSON_CODE, ATT_TYPE");
        });
        PrintTime(QString("statistics of the month (%1 persons)").arg(statistics.size()), nStatistics,
                  nStatisticsBare);
    }

    Options m_options;
    DbTestFixture m_fx;
    CDataBase* m_pDb = nullptr;
    ListWindow* m_pWindow = nullptr;
    qint64 m_nStored = 0;
    int m_nFailures = 0;
    int m_nMissed = 0;
    // Each table of rounds stores events of days of its own.
    int m_nPhase = 0;
    // The server's process (bench/run.sh's server folder names it), for its
    // processor time; 0 when unknown.
    qint64 m_nServerPid = ServerPid();
    qint64 m_nLastCpuNs = -1;
    // The bare server's connections: the reference, the bare ways (strict as
    // the client's) and the way that is not strict.
    QSqlQuery m_bare;
    QSqlQuery m_bareWay;
    QSqlQuery m_bareLoose;
};

}  // namespace

int main(int argc, char** argv)
{
    // As the client's own main() does first.
    ProcessHeap::LimitArenas();
    // The window's progress hint is a web page, shown nowhere.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Door-record and attendance benchmark");
    parser.addHelpOption();
    const QCommandLineOption records("records", "Door records in all (default 1000000).", "n", "1000000");
    const QCommandLineOption persons("persons", "Persons (default 2000).", "n", "2000");
    const QCommandLineOption single("single", "Events per way and round of the store breakdown (default 5000).", "n",
                                    "5000");
    const QCommandLineOption batch("batch", "Events per batch (default 1000).", "n", "1000");
    const QCommandLineOption sample("sample", "Events of each batch-store sample (default 20000).", "n", "20000");
    const QCommandLineOption pageSize("page-size", "Rows per page; a block is 200 pages (default 20).", "n", "20");
    const QCommandLineOption rounds("rounds", "Rounds of the store breakdown (default 7).", "n", "7");
    const QCommandLineOption storeOnly("store-only", "Only the store breakdown.");
    parser.addOptions({records, persons, single, batch, sample, pageSize, rounds, storeOnly});
    parser.process(app);

    Options options;
    options.nRecords = std::max<qint64>(1, parser.value(records).toLongLong());
    options.nPersons = std::max(1, parser.value(persons).toInt());
    options.nSingle = std::max(0, parser.value(single).toInt());
    options.nBatch = std::max(1, parser.value(batch).toInt());
    options.nSample = std::max(1, parser.value(sample).toInt());
    options.nPageSize = std::max(1, parser.value(pageSize).toInt());
    options.nRounds = std::max(1, parser.value(rounds).toInt());
    options.bStoreOnly = parser.isSet(storeOnly);

    // The fixture copies the schema script and the language file from beside
    // this program into the run's own application folder.
    Bench bench(options);
    const int nResult = bench.Run();
    DestroyPageSingletons();
    return nResult;
}
