// How fast the client stores and finds door records and computes attendance,
// each figure printed beside the same work done directly by the server (a
// multi-row INSERT of the same rows, the same SELECT), so that the ratio shows
// what the database layer costs.
//
//   bench_records [--records N] [--persons N] [--single N] [--batch N] [--page-size N]
//
// Needs the private server of bench/run.sh (ORVO_TEST_DB_* in the environment).
// The database is created for the run and dropped at its end.

#include "DbTestFixture.h"
#include "SqlQuote.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

namespace {

struct Options
{
    int nRecords = 1000000;
    int nPersons = 2000;
    int nSingle = 2000;
    int nBatch = 1000;
    int nPageSize = 20;
};

// The generated installation: 20 controllers with 4 doors and 2 readers each,
// every person with one card, door records spread over the year before the
// attendance month, and that month: two swipes per person and workday at the
// attendance readers.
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

// The attendance swipe of an event at an attendance reader.
QString AttendanceValues(const ACCESS_CARDEVENT& e)
{
    auto q = [](const QString& s) { return SqlQuote::Text(s); };
    auto n = [](int v) { return "'" + QString::number(v) + "'"; };
    return "(" + QStringList{n(e.DEVICE_CODE), n(e.CHANNEL_SEQ), n(e.UNIT_SEQ), q(e.CHANNEL_NAME), q(e.READER_NAME),
                             q(e.MEMO), q(e.OWNER_NAME), q(e.CARD_NUMBER), q(e.SWIPE_CODE), q(e.SWIPE_NAME),
                             q(e.SWIPE_TIME.toString("yyyy-MM-dd hh:mm:ss")), "NOW()"}
                       .join(',')
           + ")";
}

const char* const kAttendanceColumns = "(DEVICE_CODE,DOOR_SEQ,READER_SEQ,DOOR_NAME,READER_NAME,OWNER_AREA,"
                                       "OWNER_DEP,CARD_NUMBER,SWIPE_CODE,SWIPE_NAME,SWIPE_TIME,OPERATE_TIME)";

const char* const kRecordColumns =
    "(DEVICE_CODE,UNIT_SEQ,CHANNEL_SEQ,CHANNEL_NAME,OWNER_CODE,OWNER_NAME,CARD_NUMBER,SWIPE_NAME,SWIPE_TIME,"
    "OPERATE_NAME,OPEN_TYPE,OPEN_RESULT,OPERATE_TIME,PICTURE1,PICTURE2,PICTURE3,PICTURE4,MEMO,SWIPE_CODE)";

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
        Bare("CREATE TABLE BENCH_BARE_RECORD LIKE ACM_RECORD");
        Bare("CREATE TABLE BENCH_BARE_ATTENDANCE LIKE ACM_ATTENDANCE_RECORD");
        Bare("CREATE TABLE BENCH_BARE_PERSON_DAY LIKE ACM_ATTENDANCE_PERSON_RECORD");
        AddPersons();

        Print("what", "ours", "bare server", "ratio");
        StoreOneAtATime();
        FillInBatches();
        QueryPages("time only", [](OPENDOOR_QUERY_CONDITION&) {});
        QueryPages("device 3", [](OPENDOOR_QUERY_CONDITION& c) { c.strDeviceID = "3"; });
        QueryPages("card of one person", [](OPENDOOR_QUERY_CONDITION& c) { c.strCardNO = "C000007"; });
        QueryPages("name prefix", [](OPENDOOR_QUERY_CONDITION& c) { c.strName = "Name 12"; });
        AttendanceMonth();
        return m_nFailures == 0 ? 0 : 1;
    }

private:
    void Bare(const QString& strSql)
    {
        QSqlQuery query = m_fx.Admin();
        query.setForwardOnly(true);
        if (!query.exec(strSql)) {
            std::fprintf(stderr, "bare statement failed: %s\n", qPrintable(query.lastError().text()));
            ++m_nFailures;
            return;
        }
        while (query.next()) {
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
        std::printf("%-66s %12s %12s %8s\n", qPrintable(strWhat), qPrintable(strOurs), qPrintable(strBare),
                    qPrintable(strRatio));
        std::fflush(stdout);
    }
    // Rates: bigger is better; the ratio is ours / bare.
    static void PrintRate(const QString& strWhat, qint64 nCount, qint64 nOursMs, qint64 nBareMs)
    {
        const double dOurs = nCount * 1000.0 / std::max<qint64>(nOursMs, 1);
        const double dBare = nCount * 1000.0 / std::max<qint64>(nBareMs, 1);
        Print(strWhat + " (events/s)", QString::number(dOurs, 'f', 0), QString::number(dBare, 'f', 0),
              QString::number(dOurs / dBare, 'f', 2));
    }
    // Times: smaller is better; the ratio is ours / bare.
    static void PrintTime(const QString& strWhat, qint64 nOursMs, qint64 nBareMs)
    {
        Print(strWhat + " (ms)", QString::number(nOursMs), QString::number(nBareMs),
              QString::number(double(std::max<qint64>(nOursMs, 1)) / std::max<qint64>(nBareMs, 1), 'f', 2));
    }

    // Queries are timed warm: the best of three runs, so that neither side pays
    // for reading the table from disk first.
    template <typename Work>
    static qint64 Best(Work work)
    {
        qint64 nBest = -1;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer timer;
            timer.start();
            work();
            const qint64 n = timer.elapsed();
            nBest = nBest < 0 ? n : std::min(nBest, n);
        }
        return nBest;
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
    void StoreOneAtATime()
    {
        std::vector<ACCESS_CARDEVENT> events;
        const QDateTime start = kYearStart.addSecs(-3600LL * 24 * 30);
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
        PrintRate(QString("store %1 events one at a time").arg(m_options.nSingle), m_options.nSingle, nOurs,
                  timer.elapsed());
    }

    // The door records of the year (controllers' stored records drawn in
    // batches) and the attendance swipes of the month.
    void FillInBatches()
    {
        const qint64 nMonthSwipes = AttendanceSwipeCount();
        const qint64 nYear = std::max<qint64>(0, m_options.nRecords - m_options.nSingle - nMonthSwipes);
        const qint64 nSpacing = std::max<qint64>(1, 365LL * 24 * 3600 / std::max<qint64>(nYear, 1));
        qint64 nOurs = 0, nBare = 0;
        QElapsedTimer timer;

        auto storeBatch = [&](const std::vector<ACCESS_CARDEVENT>& batch) {
            timer.restart();
            Check(m_pDb->AddOpenDoorRecords(batch), "storing a batch");
            nOurs += timer.elapsed();
            QStringList lstValues, lstAttendance;
            for (const ACCESS_CARDEVENT& event : batch) {
                lstValues << RecordValues(event);
                if (event.ATTENDANCE_FLAG != 0)
                    lstAttendance << AttendanceValues(event);
            }
            timer.restart();
            BareInsert(QString("BENCH_BARE_RECORD") + kRecordColumns, lstValues);
            if (!lstAttendance.isEmpty())
                BareInsert(QString("BENCH_BARE_ATTENDANCE") + kAttendanceColumns, lstAttendance);
            nBare += timer.elapsed();
        };

        std::vector<ACCESS_CARDEVENT> batch;
        for (qint64 i = 0; i < nYear; ++i) {
            batch.push_back(DoorEvent(int(i), m_options.nPersons, kYearStart.addSecs(i * nSpacing), 0));
            if (int(batch.size()) == m_options.nBatch || i + 1 == nYear) {
                storeBatch(batch);
                batch.clear();
            }
        }
        qint64 n = 0;
        for (QDate day = kMonthStart; day <= kMonthEnd; day = day.addDays(1)) {
            if (day.dayOfWeek() > 5)
                continue;
            for (int nPerson = 0; nPerson < m_options.nPersons; ++nPerson) {
                for (const QTime& time : {QTime(8, 0).addSecs(nPerson % 3600), QTime(17, 0).addSecs(nPerson % 7200)}) {
                    ACCESS_CARDEVENT event = DoorEvent(int(n++), m_options.nPersons, QDateTime(day, time), 1);
                    event.SWIPE_CODE = PersonCode(nPerson);
                    event.CARD_NUMBER = QString("C%1").arg(nPerson, 6, 10, QChar('0'));
                    batch.push_back(event);
                    if (int(batch.size()) == m_options.nBatch) {
                        storeBatch(batch);
                        batch.clear();
                    }
                }
            }
        }
        if (!batch.empty())
            storeBatch(batch);
        PrintRate(QString("store %1 events in batches of %2").arg(nYear + nMonthSwipes).arg(m_options.nBatch),
                  nYear + nMonthSwipes, nOurs, nBare);
        std::printf("  (door records now stored: %s)\n",
                    qPrintable(m_fx.AdminValue("SELECT COUNT(*) FROM ACM_RECORD")));
    }

    qint64 AttendanceSwipeCount() const
    {
        qint64 nDays = 0;
        for (QDate day = kMonthStart; day <= kMonthEnd; day = day.addDays(1))
            nDays += day.dayOfWeek() <= 5 ? 1 : 0;
        return nDays * m_options.nPersons * 2;
    }

    template <typename Filter>
    void QueryPages(const QString& strWhat, Filter filter)
    {
        OPENDOOR_QUERY_CONDITION condition;
        condition.strStartTime = "2025-03-01 00:00:00";
        condition.strEndTime = "2026-03-31 23:59:59";
        filter(condition);
        const int nLimit = m_options.nPageSize * 200;

        std::vector<ACCESS_CARDEVENT> rows;
        std::map<int, int> blocks;
        int nTotal = 0;
        const qint64 nFirst = Best([&] {
            rows.clear();
            blocks.clear();
            Check(m_pDb->GetOpenDoorRecordPage(&rows, &blocks, condition, &nTotal, nLimit, 0, 1), "first page");
        });

        // The same rows and count, asked of the server directly.
        QString strWhere = " WHERE SWIPE_TIME >= '2025-03-01 00:00:00' AND SWIPE_TIME <= '2026-03-31 23:59:59'";
        if (!condition.strDeviceID.isEmpty())
            strWhere += " AND DEVICE_CODE = " + SqlQuote::Text(condition.strDeviceID);
        if (!condition.strCardNO.isEmpty())
            strWhere += " AND CARD_NUMBER = " + SqlQuote::Text(condition.strCardNO);
        if (!condition.strName.isEmpty())
            strWhere += " AND SWIPE_NAME LIKE '" + SqlQuote::LikeBody(condition.strName) + "%'";
        const QString strColumns = "ID,DEVICE_CODE,CHANNEL_SEQ,CHANNEL_NAME,OWNER_NAME,CARD_NUMBER,SWIPE_NAME,"
                                   "OPEN_TYPE,SWIPE_TIME,MEMO,OPEN_RESULT,SWIPE_CODE";
        const qint64 nFirstBare = Best([&] {
            Bare("SELECT " + strColumns + " FROM ACM_RECORD" + strWhere + " ORDER BY ID DESC LIMIT "
                 + QString::number(nLimit));
            Bare("SELECT COUNT(*) FROM ACM_RECORD" + strWhere);
        });
        PrintTime(QString("first page, %1 (%2 of %3 rows, %4 blocks)")
                      .arg(strWhat)
                      .arg(rows.size())
                      .arg(nTotal)
                      .arg(blocks.size()),
                  nFirst, nFirstBare);

        if (blocks.size() < 2)
            return;
        const int nBlock = int(blocks.size()) / 2;
        const int nStartId = blocks[nBlock];
        std::map<int, int> unused;
        const qint64 nLater = Best([&] {
            rows.clear();
            Check(m_pDb->GetOpenDoorRecordPage(&rows, &unused, condition, &nTotal, nLimit, nStartId, 0),
                  "later page");
        });
        const qint64 nLaterBare = Best([&] {
            Bare("SELECT " + strColumns + " FROM ACM_RECORD" + strWhere + " AND ID <= " + QString::number(nStartId)
                 + " ORDER BY ID DESC LIMIT " + QString::number(nLimit));
            Bare("SELECT COUNT(*) FROM ACM_RECORD" + strWhere);
        });
        PrintTime(QString("block %1, %2").arg(nBlock).arg(strWhat), nLater, nLaterBare);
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
    int m_nFailures = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Door-record and attendance benchmark");
    parser.addHelpOption();
    const QCommandLineOption records("records", "Door records to store in all (default 1000000).", "n", "1000000");
    const QCommandLineOption persons("persons", "Persons (default 2000).", "n", "2000");
    const QCommandLineOption single("single", "Events stored one at a time (default 2000).", "n", "2000");
    const QCommandLineOption batch("batch", "Events per batch (default 1000).", "n", "1000");
    const QCommandLineOption pageSize("page-size", "Rows per page; a block is 200 pages (default 20).", "n", "20");
    parser.addOptions({records, persons, single, batch, pageSize});
    parser.process(app);

    Options options;
    options.nRecords = parser.value(records).toInt();
    options.nPersons = std::max(1, parser.value(persons).toInt());
    options.nSingle = std::max(0, parser.value(single).toInt());
    options.nBatch = std::max(1, parser.value(batch).toInt());
    options.nPageSize = std::max(1, parser.value(pageSize).toInt());

    // The fixture copies the schema script and the language file from beside
    // this program into the run's own application folder.
    Bench bench(options);
    return bench.Run();
}
