// How fast the client stores and finds door records and computes attendance,
// each figure printed beside the same work done directly by the server (a
// multi-row INSERT of the same rows, the same SELECT), so that the ratio shows
// what the client costs.
//
//   bench_records [--records N] [--persons N] [--single N] [--batch N] [--sample N] [--page-size N]
//
// The door records are made by the server itself (INSERT ... SELECT over its
// sequence tables); the client's batch store is measured on a sample of events
// when the table holds 1, 5 and 10 million rows (those of them below --records,
// and --records itself). The record pages are timed through the main window's
// slots on a page host that records what it is sent: the starting query (which
// builds the block map) beside COUNT(*) and the first block, and the page
// switches into another block beside the bare statement of that block.
//
// Needs the private server of bench/run.sh (ORVO_TEST_DB_* in the environment).
// The database is created for the run and dropped at its end.

#include "ListWindow.h"
#include "SqlQuote.h"

#include "Language.h"
#include "WorkerLoop.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLocale>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTextStream>

#include <cstdio>

namespace {

struct Options
{
    qint64 nRecords = 1000000;
    int nPersons = 2000;
    int nSingle = 2000;
    int nBatch = 1000;
    int nSample = 20000;
    int nPageSize = 20;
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

        Print("what", "ours", "bare server", "ratio");
        std::printf("  goals: one at a time at least %.1f x, in batches at least %.1f x the bare server\n",
                    kSingleGoal, kBatchGoal);
        StoreOneAtATime();
        StoreWithHandOff();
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
    // Rates: bigger is better; the ratio is ours / bare. With a goal, the line
    // says whether the ratio reaches it.
    void PrintRate(const QString& strWhat, qint64 nCount, qint64 nOursMs, qint64 nBareMs, double dGoal = 0)
    {
        const double dOurs = nCount * 1000.0 / std::max<qint64>(nOursMs, 1);
        const double dBare = nCount * 1000.0 / std::max<qint64>(nBareMs, 1);
        QString strRatio = QString::number(dOurs / dBare, 'f', 2);
        if (dGoal > 0) {
            const bool bMet = dOurs / dBare >= dGoal;
            strRatio += bMet ? "  ok" : "  MISSED";
            m_nMissed += bMet ? 0 : 1;
        }
        Print(strWhat + " (events/s)", QString::number(dOurs, 'f', 0), QString::number(dBare, 'f', 0), strRatio);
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

    // Live events: one call per event, as the main window stores them.
    void StoreOneAtATime(const QDateTime& start = kYearStart.addSecs(-3600LL * 24 * 30),
                         const QString& strSuffix = QString())
    {
        std::vector<ACCESS_CARDEVENT> events;
        for (int i = 0; i < m_options.nSingle; ++i)
            events.push_back(DoorEvent(i, m_options.nPersons, start.addSecs(i), 0));

        QElapsedTimer timer;
        timer.start();
        for (const ACCESS_CARDEVENT& event : events)
            Check(m_pDb->AddOpenDoorRecords({event}), "storing one event");
        const qint64 nOurs = timer.elapsed();

        QStringList lstValues;
        for (const ACCESS_CARDEVENT& event : events)
            lstValues << RecordValues(event);
        timer.restart();
        BareInsert(QString("BENCH_BARE_RECORD") + kRecordColumns, lstValues);
        PrintRate(QString("store %1 events one at a time%2").arg(m_options.nSingle).arg(strSuffix), m_options.nSingle,
                  nOurs, timer.elapsed(), strSuffix.isEmpty() ? kSingleGoal : 0);
        m_nStored += m_options.nSingle;
    }

    // The same two stores with the customer hand-off configured (sync type 3):
    // every new door record's statement is written to the spool and its
    // sending posted to the worker loop. The customer's server here refuses
    // the connection, so beside the stores the worker only fails fast and the
    // statements stay spooled.
    void StoreWithHandOff()
    {
        const QString strSuffix = " (customer hand-off)";
        m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/SyncType", "3");
        m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/HostName", "127.0.0.1");
        m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/OdbcPort", QString::number(ClosedPort()));
        std::shared_ptr<Quillmoor::CKWThreadEx_Qt> worker = Quillmoor::StartWorkerLoop();
        m_pDb = m_fx.Start();
        StoreOneAtATime(kYearStart.addDays(-60), strSuffix);
        StoreBatches(kYearStart.addDays(-120), QString("store %1 events in batches of %2%3")
                                                   .arg(m_options.nSample)
                                                   .arg(m_options.nBatch)
                                                   .arg(strSuffix),
                     "BENCH_BARE_RECORD", 0);
        m_fx.SetConfigValue("SyncDataBase.ini", "SyncDataBase/SyncType", "0");
        Quillmoor::StopWorkerLoop(worker);
        m_pDb = m_fx.Start();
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
        StoreBatches(kYearStart.addDays(-200 + 20 * qint64(nIndex)),
                     QString("store %1 events in batches of %2 at %3 rows")
                         .arg(m_options.nSample)
                         .arg(m_options.nBatch)
                         .arg(QLocale::c().toString(m_nStored)),
                     "ACM_RECORD", kBatchGoal);
    }

    void StoreBatches(const QDateTime& base, const QString& strWhat, const QString& strBareTable, double dGoal)
    {
        std::vector<ACCESS_CARDEVENT> events;
        QStringList lstValues;
        for (int i = 0; i < m_options.nSample; ++i) {
            events.push_back(DoorEvent(i, m_options.nPersons, base.addSecs(i), 0));
            lstValues << RecordValues(DoorEvent(i, m_options.nPersons, base.addDays(10).addSecs(i), 0));
        }
        QElapsedTimer timer;
        timer.start();
        for (size_t i = 0; i < events.size(); i += size_t(m_options.nBatch))
            Check(m_pDb->AddOpenDoorRecords(std::vector<ACCESS_CARDEVENT>(
                      events.begin() + qint64(i),
                      events.begin() + qint64(std::min(events.size(), i + size_t(m_options.nBatch))))),
                  "storing a batch");
        const qint64 nOurs = timer.elapsed();
        timer.restart();
        BareInsert(strBareTable + kRecordColumns, lstValues);
        const qint64 nBare = timer.elapsed();
        m_nStored += strBareTable == QLatin1String("ACM_RECORD") ? 2LL * m_options.nSample : m_options.nSample;
        PrintRate(strWhat, m_options.nSample, nOurs, nBare, dGoal);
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
        auto startQuery = [&] {
            Client().StartQueryOpenDoorRecord(c, filter.strCard, filter.strName, TranslateToQString("All"),
                                              filter.strDevice, "5", strStart, strEnd, "");
        };
        const qint64 nFirst = Best(startQuery, [&] { m_pWindow->Forget(); });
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
};

}  // namespace

int main(int argc, char** argv)
{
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
    const QCommandLineOption single("single", "Events stored one at a time (default 2000).", "n", "2000");
    const QCommandLineOption batch("batch", "Events per batch (default 1000).", "n", "1000");
    const QCommandLineOption sample("sample", "Events of each batch-store sample (default 20000).", "n", "20000");
    const QCommandLineOption pageSize("page-size", "Rows per page; a block is 200 pages (default 20).", "n", "20");
    parser.addOptions({records, persons, single, batch, sample, pageSize});
    parser.process(app);

    Options options;
    options.nRecords = std::max<qint64>(1, parser.value(records).toLongLong());
    options.nPersons = std::max(1, parser.value(persons).toInt());
    options.nSingle = std::max(0, parser.value(single).toInt());
    options.nBatch = std::max(1, parser.value(batch).toInt());
    options.nSample = std::max(1, parser.value(sample).toInt());
    options.nPageSize = std::max(1, parser.value(pageSize).toInt());

    // The fixture copies the schema script and the language file from beside
    // this program into the run's own application folder.
    Bench bench(options);
    const int nResult = bench.Run();
    DestroyPageSingletons();
    return nResult;
}
