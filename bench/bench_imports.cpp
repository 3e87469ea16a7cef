// How long the person import, the right import and a month's attendance build
// take, and whether the window stays live meanwhile: the main window (on pages
// that record what they are sent) imports 10,000 persons from a text file,
// then a right of two doors for each of them, then builds a month of
// attendance for them from two swipes a person and workday, while a 10 ms
// timer on the window's thread measures how late it fires. The rows and the
// persons run on a thread of their own; the window only starts the work,
// shows its progress and takes over what was stored. Beside the attendance
// build, the whole month built in memory and stored on the window's thread (as
// the window did before), with the peak memory of each. After the build the
// month's list is paged through as the operator pages it (each page read from
// the database on the window's thread) and exported (read and written a part
// at a time on a thread of its own), with the peak memory of each and over all
// three beside the goal.
//
//   bench_imports [--persons N]
//
// Needs the private server of bench/run.sh (ORVO_TEST_DB_* in the environment).

#include "AttendanceBuild.h"
#include "BenchDatabase.h"
#include "Language.h"
#include "GuiProbe.h"
#include "ListWindow.h"
#include "ProcessHeap.h"
#include "ProcessMemory.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Options
{
    int nPersons = 10000;
};

constexpr int kDoneWaitMs = 3600 * 1000;
constexpr int kRowsPerInsert = 2000;
constexpr double kGoalLateMs = 100.0;
constexpr double kGoalPeakMb = 300.0;
// The page's rows per page of the attendance list.
constexpr int kAttendanceRowsPerPage = 14;
constexpr int kControllers = 13;
const QDate kMonthStart(2026, 3, 1);
const QDate kMonthEnd(2026, 3, 31);

class Bench
{
public:
    explicit Bench(const Options& options) : m_options(options), m_fx("bench_imports") {}

    int Run()
    {
        CDataBase* pDb = StartBenchDatabase(m_fx, "imports");
        if (!pDb)
            return 2;
        ListWindow window(m_fx);
        if (!window.Start()) {
            std::fprintf(stderr, "the main window did not start\n");
            return 1;
        }
        m_pWindow = &window;
        std::vector<DEVICE>& devices = OrvoClientTestAccess::DeviceCache(Client());
        devices.clear();
        for (int c = 1; c <= kControllers; ++c) {
            QStringList doors;
            for (int d = 0; d < 4; ++d)
                doors << QString("D%1-%2").arg(c).arg(d);
            devices.push_back(Controller(c, QString("127.250.3.%1").arg(c), doors));
        }
        TIME_GROUP day;
        day.GROUP_NUMBNER = 1;
        day.GROUP_NAME = "Day";
        OrvoClientTestAccess::TimeGroups(Client()) = {day};

        std::printf("imports and attendance through the main window, %d persons\n", m_options.nPersons);
        int nFailures = 0;
        const Result persons = Measure([&] { Import(&OrvoClient::OnImportStaff, PersonFile()); });
        nFailures += Print("person import", persons, QString("%1 persons cached").arg(PersonCount()));
        const Result rights = Measure([&] { Import(&OrvoClient::OnImportRight, RightFile()); });
        nFailures += Print("right import", rights,
                           QString("%1 change rows").arg(m_fx.AdminValue(
                               "SELECT COUNT(*) FROM `" + pDb->GetDeviceRightChangeTable() + "`")));

        if (!FillMonth())
            return 1;
        const QString strFrom = kMonthStart.toString("yyyy-MM-dd");
        const QString strTo = kMonthEnd.toString("yyyy-MM-dd");
        const Result build = Measure([&] { Client().ExcuteAttendanceRecord("", "", strFrom, strTo, ""); }, true);
        nFailures += Print("attendance, a month, a person at a time", build,
                           QString("%1 person-days stored").arg(
                               m_fx.AdminValue("SELECT COUNT(*) FROM ACM_ATTENDANCE_PERSON_RECORD")));
        const Result list = PageThroughList(strFrom, strTo);
        nFailures += Print("attendance list: the month queried and paged through", list, list.strWhat);
        const Result exported = Measure(
            [&] {
                m_pWindow->prompts().saveFileAnswers = {m_dir.filePath("attendance.txt")};
                Client().ExportAttendanceRecords();
            },
            true);
        nFailures += Print("attendance list exported", exported, ExportedFile());
        const double dPeakMb = std::max({build.dPeakMb, list.dPeakMb, exported.dPeakMb});
        std::printf("  attendance: build, list and export\n");
        std::printf("    %-42s %10.1f MB  (goal below %.0f MB; resident before the build: %.1f MB)\n",
                    "peak resident memory", dPeakMb, kGoalPeakMb, build.dRssBeforeMb);
        std::printf("    %-42s %10.1f MB  (%d person-days held at the most: one page)\n",
                    "the list's own growth while paged", std::max(0.0, list.dPeakMb - list.dRssBeforeMb),
                    kAttendanceRowsPerPage);
        const Result whole = Measure([&] { WholeMonthOnThisThread(strFrom, strTo); }, true);
        Print("for comparison: the whole month in memory on the window's thread", whole, QString(), false);
        std::printf("\nThe machine is shared: times vary from run to run; the lateness and memory matter more.\n");
        m_pWindow = nullptr;
        return nFailures == 0 ? 0 : 1;
    }

private:
    struct Result
    {
        bool bDone = false;
        qint64 nMs = 0;
        GuiProbe::Figures lateness;
        double dRssBeforeMb = 0;
        double dPeakMb = 0;
        bool bMemory = false;
        QString strSaid;
        QString strWhat;
    };

    OrvoClient& Client() { return m_pWindow->client(); }
    int PersonCount() { return int(OrvoClientTestAccess::PersonCache(Client()).size()); }
    static QString PersonCode(int i) { return QString("B%1").arg(i, 6, 10, QChar('0')); }

    // Until done() says so (by default: until the window's job has ended).
    Result Measure(const std::function<void()>& start, bool bMemory = false,
                   const std::function<bool()>& done = nullptr)
    {
        Result result;
        m_pWindow->prompts().boxes.clear();
        result.bMemory = bMemory;
        if (bMemory) {
            ProcessMemory::ResetPeak();
            result.dRssBeforeMb = ProcessMemory::Mb("VmRSS:");
        }
        GuiProbe probe;
        probe.Start();
        QElapsedTimer timer;
        timer.start();
        start();
        result.bDone = QTest::qWaitFor([&] { return done ? done() : !Client().IsJobRunning(); }, kDoneWaitMs);
        result.nMs = timer.elapsed();
        // A few more ticks of the probe: what follows the work on the window's thread.
        QTest::qWait(50);
        result.lateness = probe.Stop();
        if (bMemory)
            result.dPeakMb = ProcessMemory::Mb("VmHWM:");
        const QStringList said = m_pWindow->prompts().texts();
        result.strSaid = said.join(" | ").left(300);
        return result;
    }

    int Print(const char* szName, const Result& result, const QString& strWhat, bool bGoal = true)
    {
        std::printf("  %s%s\n", szName, result.bDone ? "" : " (did not end)");
        std::printf("    %-42s %10.1f s   %s\n", "time", result.nMs / 1000.0, qPrintable(strWhat));
        std::printf("    %-42s %s\n", "GUI thread lateness",
                    qPrintable(GuiProbe::Text(result.lateness, bGoal ? kGoalLateMs : 0)));
        if (result.bMemory)
            std::printf("    %-42s %10.1f MB  (resident before: %.1f MB)\n", "peak resident memory", result.dPeakMb,
                        result.dRssBeforeMb);
        if (!result.strSaid.isEmpty())
            std::printf("    the window said: %s\n", qPrintable(result.strSaid));
        return result.bDone ? 0 : 1;
    }

    // The month queried (its count and first page on the window's thread),
    // then pages read as the operator asks for them, one an event-loop turn:
    // the first 30, every n-th to the end so that about 40 more are spread
    // over the list, and the last 5. The page reads' own times are printed.
    Result PageThroughList(const QString& strFrom, const QString& strTo)
    {
        std::vector<double> pageMs;
        double dQueryMs = 0;
        int nPages = 0;
        std::vector<int> pages;
        size_t nNext = 0;
        QTimer pager;
        pager.setInterval(0);
        QObject::connect(&pager, &QTimer::timeout, [&] {
            if (nNext >= pages.size()) {
                pager.stop();
                return;
            }
            QElapsedTimer timer;
            timer.start();
            Client().GetPageRecords(10, kAttendanceRowsPerPage, pages[nNext++]);
            pageMs.push_back(timer.nsecsElapsed() / 1e6);
            // The page's calls are not looked at here.
            m_pWindow->page()->clearReceived();
        });
        Result result = Measure(
            [&] {
                QElapsedTimer timer;
                timer.start();
                Client().QueryAttendanceRecord("", "", strFrom, strTo, "");
                dQueryMs = timer.nsecsElapsed() / 1e6;
                const int nCount = OrvoClientTestAccess::AttendanceCount(Client());
                nPages = std::max(1, (nCount + kAttendanceRowsPerPage - 1) / kAttendanceRowsPerPage);
                for (int n = 1; n <= std::min(30, nPages); ++n)
                    pages.push_back(n);
                const int nStep = std::max(1, nPages / 40);
                for (int n = 31; n <= nPages - 5; n += nStep)
                    pages.push_back(n);
                for (int n = std::max(31, nPages - 4); n <= nPages; ++n)
                    pages.push_back(n);
                pager.start();
            },
            true, [&] { return nNext >= pages.size() && !pager.isActive(); });
        std::sort(pageMs.begin(), pageMs.end());
        const double dMedian = pageMs.empty() ? 0 : pageMs[pageMs.size() / 2];
        const double dMax = pageMs.empty() ? 0 : pageMs.back();
        result.strWhat = QString("%1 pages of %2 read; the query (count and first page) %3 ms, a page read "
                                 "median %4 ms, at most %5 ms")
                             .arg(pageMs.size())
                             .arg(nPages)
                             .arg(dQueryMs, 0, 'f', 1)
                             .arg(dMedian, 0, 'f', 1)
                             .arg(dMax, 0, 'f', 1);
        return result;
    }

    QString ExportedFile()
    {
        QFile file(m_dir.filePath("attendance.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return "no file";
        qint64 nLines = 0;
        while (!file.atEnd()) {
            file.readLine();
            ++nLines;
        }
        return QString("%1 lines, %2 MB").arg(nLines).arg(file.size() / 1048576.0, 0, 'f', 1);
    }

    void Import(void (OrvoClient::*pImport)(), const QString& strFile)
    {
        m_pWindow->prompts().openFileAnswers = {strFile};
        (Client().*pImport)();
    }

    QString WriteFile(const QString& strName, const QStringList& lines)
    {
        const QString strPath = m_dir.filePath(strName);
        QFile file(strPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write((lines.join("\r\n") + "\r\n").toUtf8());
        return strPath;
    }

    QString PersonFile()
    {
        QStringList lines{QStringList{TranslateToQString("Staff Number"), TranslateToQString("Staff Name"),
                                      TranslateToQString("Card Number"), "Dept", "Sex", "Type"}
                              .join('\t')};
        for (int i = 0; i < m_options.nPersons; ++i)
            lines << QStringList{PersonCode(i), QString("Name %1").arg(i),
                                 QString("%1").arg(0x40000000 + i, 8, 16, QChar('0')).toUpper(),
                                 QString("Site\\Unit %1").arg(i % 20), "", ""}
                         .join('\t');
        return WriteFile("persons.txt", lines);
    }

    // Two doors of one controller a person.
    QString RightFile()
    {
        QStringList lines{QStringList{TranslateToQString("Staff Number"), TranslateToQString("Staff Name"),
                                      TranslateToQString("Door"), ""}
                              .join('\t')};
        for (int i = 0; i < m_options.nPersons; ++i) {
            const int c = i % kControllers + 1;
            lines << QStringList{PersonCode(i), QString("Name %1").arg(i), QString("Day:D%1-0,D%1-1").arg(c), ""}
                         .join('\t');
        }
        return WriteFile("rights.txt", lines);
    }

    // Two attendance swipes a person and workday of the month.
    bool FillMonth()
    {
        QElapsedTimer timer;
        timer.start();
        if (!Exec("UPDATE ACM_owner SET STATUS = 1, ATTSTATUS = 0"))
            return false;
        QStringList rows;
        qint64 nSwipes = 0;
        for (QDate day = kMonthStart; day <= kMonthEnd; day = day.addDays(1)) {
            if (day.dayOfWeek() >= Qt::Saturday)
                continue;
            for (int i = 0; i < m_options.nPersons; ++i) {
                for (const char* szTime : {"08:5", "18:0"}) {
                    rows << QString("(1, 0, 1, 'Front', 'In', '', 'Site', 'C%1', '%2', 'Name %1', '%3 %4%5:00', NOW())")
                                .arg(i)
                                .arg(PersonCode(i), day.toString("yyyy-MM-dd"), szTime)
                                .arg(i % 10);
                    ++nSwipes;
                }
                if (rows.size() >= kRowsPerInsert) {
                    if (!InsertSwipes(rows))
                        return false;
                    rows.clear();
                }
            }
        }
        if (!rows.isEmpty() && !InsertSwipes(rows))
            return false;
        std::printf("database: %lld attendance swipes of the month, filled in %.1f s\n",
                    static_cast<long long>(nSwipes), timer.elapsed() / 1000.0);
        return true;
    }

    bool InsertSwipes(const QStringList& rows)
    {
        return Exec("INSERT INTO ACM_ATTENDANCE_RECORD (DEVICE_CODE, DOOR_SEQ, READER_SEQ, DOOR_NAME, READER_NAME, "
                    "OWNER_AREA, OWNER_DEP, CARD_NUMBER, SWIPE_CODE, SWIPE_NAME, SWIPE_TIME, OPERATE_TIME) VALUES "
                    + rows.join(','));
    }

    // The month as the window built it before: every person-day read,
    // judged and stored at once, on the window's thread.
    void WholeMonthOnThisThread(const QString& strFrom, const QString& strTo)
    {
        CDataBase* pDb = CDataBase::GetInstance();
        RECORD_QUERY_CONDITION condition;
        condition.strStartTime = strFrom + " 00:00:00";
        condition.strEndTime = strTo + " 23:59:59";
        std::vector<ATTENDANCE_PERSON_RECORD> days;
        if (!pDb->BuildAttendancePersonDays(&days, condition)) {
            std::fprintf(stderr, "whole month: %s\n", qPrintable(pDb->GetLastError()));
            return;
        }
        AttendanceBuild::Judge(days, OrvoClientTestAccess::AttendanceRules(Client()));
        if (!pDb->AddAttendancePersonRecords(&days))
            std::fprintf(stderr, "whole month: %s\n", qPrintable(pDb->GetLastError()));
        days.clear();
        if (!pDb->GetAttendanceRecord(&days, condition))
            std::fprintf(stderr, "whole month: %s\n", qPrintable(pDb->GetLastError()));
    }

    bool Exec(const QString& strSql)
    {
        const QString strError = m_fx.AdminExec(strSql);
        if (!strError.isEmpty())
            std::fprintf(stderr, "database: %s\n", qPrintable(strError.left(300)));
        return strError.isEmpty();
    }

    Options m_options;
    DbTestFixture m_fx;
    QTemporaryDir m_dir;
    ListWindow* m_pWindow = nullptr;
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
    parser.setApplicationDescription("Person and right import and a month of attendance, GUI-thread lateness beside it.");
    parser.addHelpOption();
    const QCommandLineOption persons("persons", "Persons (default 10000).", "N");
    parser.addOptions({persons});
    parser.process(app);
    Options options;
    if (parser.isSet(persons))
        options.nPersons = std::max(1, parser.value(persons).toInt());
    Bench bench(options);
    return bench.Run();
}
