// Whether the main window stays live while a right download is confirmed and
// committed, at the size of a real site. The window runs on pages that record
// what they are sent, with the real controller manager, result slots and right
// writer, a database of its own on the private server and one emulator
// playing the controllers. A probe timer on the GUI thread measures how late
// it fires.
//
// 1. A download of changes through the window: --cards persons, each granted
//    a door on every one of --controllers controllers (80 x 1,500 by
//    default), written by the emulated controllers, every card confirmed and
//    the rows committed. Lateness during the download and during its commit.
//    Lateness also from the call that starts the download until the
//    controllers have their tasks (the rows are read and picked on a thread
//    of their own).
// 2. The start of the download after a batch grant of --batch-persons persons
//    on --batch-controllers controllers (10,000 x 13 by default): the rows
//    read beforehand, as the batch reads them on its thread, handed to the
//    window; lateness until the controllers have their tasks.
// 3. A commit at --persons x --right-controllers committed rights (100,000 x
//    10 = 1,000,000 rows by default) with --confirmed rows confirmed, as the
//    end of a download makes it; then the delete of one controller at that
//    size through the window (it runs on a thread of its own): its time from
//    the click until the page was told, the time of each of its statements,
//    and the lateness during the commit and during the delete.
//
// Each part stores its persons and rows before the window starts, so that the
// window's caches hold them all, as at a site: the right page's refresh after
// each commit works over the full person cache.
//
//   bench_right_writes [--controllers N] [--cards N] [--batch-persons N] [--batch-controllers N]
//                      [--persons N] [--right-controllers N] [--confirmed N]
//                      [--only download|handover|commit]
//
// Needs the private server of bench/run.sh and the controller emulator beside
// this program.

#include "ClientHarness.h"
#include "DbTestFixture.h"
#include "DeviceOperManager.h"
#include "EmulatorDevices.h"
#include "GuiProbe.h"
#include "NumberOptions.h"
#include "ProcessHeap.h"
#include "RightSyncWriter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {

struct Options
{
    int nControllers = 80;
    int nCards = 1500;
    int nPersons = 100000;
    int nRightControllers = 10;
    int nConfirmed = 10000;
    int nBatchPersons = 10000;
    int nBatchControllers = 13;
    QString strOnly;
};

constexpr int kRowsPerInsert = 5000;
constexpr int kDoneWaitMs = 3600 * 1000;
constexpr double kLatenessGoalMs = 100;
constexpr double kDeleteGoalMs = 1000;

class Bench
{
public:
    explicit Bench(const Options& options) : m_options(options), m_fx("bench_rw") {}

    int Run()
    {
        if (!m_fx.server.available()) {
            std::fprintf(stderr, "no database server: run bench/run.sh right-writes (ORVO_TEST_DB_* unset)\n");
            return 2;
        }
        int nResult = 0;
        if (m_options.strOnly.isEmpty() || m_options.strOnly == "download")
            nResult = std::max(nResult, Download());
        if (m_options.strOnly.isEmpty() || m_options.strOnly == "handover")
            nResult = std::max(nResult, HandOver());
        if (m_options.strOnly.isEmpty() || m_options.strOnly == "commit")
            nResult = std::max(nResult, CommitAndDelete());
        DestroyPageSingletons();
        return nResult;
    }

private:
    // A fresh database, nControllers controllers of an emulator (4 doors
    // each) registered, the persons and rows of fill stored, and the window
    // started over them (its caches hold the persons), all listening. *pFillMs:
    // how long fill took.
    bool StartWindow(int nControllers, std::unique_ptr<EmulatorProcess>* pEmulator, const std::function<bool()>& fill,
                     qint64* pFillMs)
    {
        m_window.reset();
        CDataBase* pDb = m_fx.Start();
        if (!pDb->GetLastError().isEmpty()) {
            std::fprintf(stderr, "database: %s\n", qPrintable(pDb->GetLastError()));
            return false;
        }
        // What an earlier part left goes.
        for (const QString& strTable : {QString("ACM_DEV_CONTROL"), QString("ACM_DEV_DOOR"), QString("ACM_owner"),
                                        QString("ACM_OWNER_EXIT"), QString("ACM_ACCESS_DEVICE_RIGHT"),
                                        "`" + pDb->GetDeviceRightChangeTable() + "`"})
            if (!Exec("DELETE FROM " + strTable))
                return false;
        QList<int> doors;
        for (int i = 0; i < nControllers; ++i)
            doors << 4;
        *pEmulator = std::make_unique<EmulatorProcess>(doors);
        if (!(*pEmulator)->IsReady()) {
            std::fprintf(stderr, "the controller emulator did not start: %s\n", qPrintable((*pEmulator)->ErrorText()));
            return false;
        }
        for (int i = 0; i < nControllers; ++i) {
            if (!pDb->AddDevice(EmulatedDevice(**pEmulator, i, i + 1, 4))) {
                std::fprintf(stderr, "database: %s\n", qPrintable(pDb->GetLastError()));
                return false;
            }
        }
        QElapsedTimer filling;
        filling.start();
        if (!fill())
            return false;
        *pFillMs = filling.elapsed();
        m_fx.SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
        m_window = std::make_unique<ClientHarness>();
        m_window->Build({"verko", "autostart"});
        if (!m_window->LoadPage() || !m_window->Started()) {
            std::fprintf(stderr, "the window did not start\n");
            return false;
        }
        const bool bListening = QTest::qWaitFor(
            [&] {
                for (const DEVICE& device : OrvoClientTestAccess::Devices(client()))
                    if (device.doors.empty() || !(device.doors.front().DOOR_STATE & 0x10))
                        return false;
                return true;
            },
            300000);
        if (!bListening)
            std::fprintf(stderr, "not every controller listens\n");
        return bListening;
    }

    OrvoClient& client() { return *m_window->client; }

    bool Exec(const QString& strSql)
    {
        const QString strError = m_fx.AdminExec(strSql);
        if (!strError.isEmpty())
            std::fprintf(stderr, "database: %s\n", qPrintable(strError.left(300)));
        return strError.isEmpty();
    }

    // nPersons persons with cards and summary rows; for each, rowOf(person
    // code, controller) gives the VALUES of a row into strInto for every
    // controller 1 .. nControllers (empty: none).
    bool Fill(int nPersons, int nControllers, const QString& strInto,
              const std::function<QString(const QString&, int)>& rowOf)
    {
        QStringList persons, exits, rows;
        const auto flush = [&](bool bAll) {
            bool bOk = true;
            if (!persons.isEmpty() && (bAll || persons.size() >= kRowsPerInsert)) {
                bOk = Exec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, START_DATE, "
                           "END_DATE, PASSWORD, STATUS) VALUES " + persons.join(','))
                      && Exec("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) VALUES "
                              + exits.join(','));
                persons.clear();
                exits.clear();
            }
            if (bOk && !rows.isEmpty() && (bAll || rows.size() >= kRowsPerInsert)) {
                bOk = Exec(strInto + rows.join(','));
                rows.clear();
            }
            return bOk;
        };
        for (int i = 0; i < nPersons; ++i) {
            const QString strCode = QString("P%1").arg(i, 6, 10, QChar('0'));
            const QString strCard = QString("%1").arg(0x30000000 + i, 8, 16, QChar('0')).toUpper();
            persons << QString("('%1', 'Name %1', '%2', '0', '2026-01-01', '2036-12-31', '', 1)").arg(strCode, strCard);
            QStringList summary;
            for (int nDevice = 1; nDevice <= nControllers; ++nDevice) {
                const QString strRow = rowOf(strCode, nDevice);
                if (!strRow.isEmpty())
                    rows << strRow;
            }
            exits << QString("('%1', 0, '', '')").arg(strCode);
            if (!flush(false))
                return false;
        }
        return flush(true);
    }

    // nPersons persons, each with a pending grant (door mask, template) on
    // every controller 1 .. nControllers in this client's change table.
    bool FillPending(int nPersons, int nControllers, int nMask, const QString& strTemplate)
    {
        const QString D = "`" + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`";
        return Fill(nPersons, nControllers,
                    "INSERT INTO " + D + " (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, "
                                         "RecNumber) VALUES ",
                    [nMask, strTemplate](const QString& strCode, int nDevice) {
                        return QString("('%1', %2, %3, '%4', 1, -1)").arg(strCode).arg(nMask).arg(nDevice).arg(strTemplate);
                    });
    }

    // Waits until the download (or commit) of the window has ended; the time
    // its commit started, as ms of the probe (-1 when none was seen).
    bool WaitForTheEnd(const GuiProbe& probe, qint64* pCommitStartMs)
    {
        // Set on the writer's thread.
        std::atomic<qint64> nCommitStartMs{-1};
        QMetaObject::Connection connection;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            RightSyncWriter* pWriter = OrvoClientTestAccess::RightWriter(client());
            if (pWriter && !connection)
                connection = QObject::connect(pWriter, &RightSyncWriter::CommitProgressSignal, pWriter, [&] {
                    qint64 nNone = -1;
                    nCommitStartMs.compare_exchange_strong(nNone, probe.Elapsed());
                }, Qt::DirectConnection);
        });
        watch.start(20);
        const bool bDone =
            QTest::qWaitFor([&] { return OrvoClientTestAccess::DevOperState(client()) == 0; }, kDoneWaitMs);
        watch.stop();
        QObject::disconnect(connection);
        *pCommitStartMs = nCommitStartMs.load();
        return bDone;
    }

    static void Goal(const char* pName, const GuiProbe::Figures& figures)
    {
        std::printf("  %-30s %s\n", pName, qPrintable(GuiProbe::Text(figures, kLatenessGoalMs)));
    }

    int Download()
    {
        std::unique_ptr<EmulatorProcess> emulator;
        qint64 nFillMs = 0;
        if (!StartWindow(
                m_options.nControllers, &emulator,
                [&] { return FillPending(m_options.nCards, m_options.nControllers, 8, "00FFFFFF"); }, &nFillMs))
            return 2;
        CDataBase* pDb = CDataBase::GetInstance();
        const QString D = "`" + pDb->GetDeviceRightChangeTable() + "`";
        const qint64 nRows = qint64(m_options.nCards) * m_options.nControllers;
        std::printf("download of changes: %d cards to each of %d controllers (%lld rows), filled in %.1f s\n",
                    m_options.nCards, m_options.nControllers, nRows, nFillMs / 1000.0);

        QMap<int, QString> target;
        for (int i = 1; i <= m_options.nControllers; ++i)
            target.insert(i, "0123");
        GuiProbe probe;
        probe.Start();
        client().SetOperDevices(target);
        // The read of the pending rows and every controller's picking run on
        // the manager's job; the call returns at once.
        QElapsedTimer dispatch;
        dispatch.start();
        client().StartDownloadRights();
        const qint64 nCallMs = dispatch.elapsed();
        const qint64 nDispatchedMs = WaitForTheTasks(probe);
        qint64 nCommitMs = -1;
        const bool bDone = WaitForTheEnd(probe, &nCommitMs);
        const qint64 nEndMs = probe.Elapsed();
        probe.Stop();
        if (!bDone) {
            std::fprintf(stderr, "the download did not end\n");
            return 1;
        }
        const QString strCommitted = m_fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT");
        const QString strPending =
            m_fx.AdminColumn("SELECT CONCAT(COUNT(*), ' (written mark ', SyncOK, ')') FROM " + D + " GROUP BY SyncOK")
                .join(", ");
        const RightSyncWriter::Counts counts = OrvoClientTestAccess::RightWriter(client())->GetCounts();
        std::printf("  %-30s %10.1f s\n", "download and commit", nEndMs / 1000.0);
        std::printf("  %-30s %10.1f s   (the call until the controllers have their tasks; the call "
                    "itself %lld ms)\n",
                    "  of it the start", nDispatchedMs / 1000.0, static_cast<long long>(nCallMs));
        std::printf("  %-30s %10.1f s\n", "commit alone", nCommitMs < 0 ? 0.0 : (nEndMs - nCommitMs) / 1000.0);
        std::printf("  %-30s %10lld written, %lld failed; %s committed, pending: %s\n", "confirmations",
                    counts.nWritten, counts.nFailed, qPrintable(strCommitted),
                    strPending.isEmpty() ? "none" : qPrintable(strPending));
        std::printf("  %-30s %10s\n", "a controller reported an error",
                    OrvoClientTestAccess::DownloadError(client()) ? "yes" : "no");
        std::printf("GUI thread lateness, probe every %d ms:\n", GuiProbe::kProbeMs);
        Goal("from the call to the tasks", probe.Window(0, nDispatchedMs));
        Goal("during the download", probe.Window(0, nCommitMs < 0 ? -1 : nCommitMs));
        if (nCommitMs >= 0)
            Goal("during the commit", probe.Window(nCommitMs));
        m_window.reset();
        return strCommitted.toLongLong() == nRows ? 0 : 1;
    }

    // Waits until the manager has handed the controllers the tasks of the
    // download just asked for; the time then, as ms of the probe.
    static qint64 WaitForTheTasks(const GuiProbe& probe)
    {
        if (!QTest::qWaitFor([] { return !DeviceOperManager::Instance()->IsPreparingRights(); }, kDoneWaitMs))
            std::fprintf(stderr, "the download's rows were not prepared\n");
        return probe.Elapsed();
    }

    // A batch grant of nBatchPersons persons on nBatchControllers controllers
    // handed to the window: its rows prepared as the batch's store prepares
    // them (here before the probe starts), then read by the download's job.
    int HandOver()
    {
        std::unique_ptr<EmulatorProcess> emulator;
        qint64 nFillMs = 0;
        // As the batch stores a grant of all four doors of each controller.
        if (!StartWindow(
                m_options.nBatchControllers, &emulator,
                [&] { return FillPending(m_options.nBatchPersons, m_options.nBatchControllers, 15, "02020202"); },
                &nFillMs))
            return 2;
        CDataBase* pDb = CDataBase::GetInstance();
        QStringList devices;
        QMap<int, QString> target;
        for (int i = 1; i <= m_options.nBatchControllers; ++i) {
            devices << QString::number(i);
            target.insert(i, "0123");
        }
        std::vector<ACCESSRIGHT> rows;
        QSet<int> inService;
        pDb->ReadControllersInService(&inService);
        // Read once to prepare them; the download reads them again.
        pDb->GetDeviceRightList(&rows, QString(), -1, -1, true, devices.join(','), QString());
        pDb->GetRoleRightList(&rows, QString(), -1, QString(), QString(), -1, devices.join(','), true);
        const size_t nRows = rows.size();
        std::vector<ACCESSRIGHT>().swap(rows);
        std::printf("hand-over after a batch grant: %d persons on %d controllers (%zu rows), filled in %.1f s\n",
                    m_options.nBatchPersons, m_options.nBatchControllers, nRows, nFillMs / 1000.0);

        GuiProbe probe;
        probe.Start();
        client().SetOperDevices(target);
        QElapsedTimer call;
        call.start();
        client().StartDownloadPreparedRights(target.keys(), inService);
        const qint64 nCallMs = call.elapsed();
        const qint64 nDispatchedMs = WaitForTheTasks(probe);
        // The controllers the batch awaits: every one that took its task.
        const int nWithTasks = int(DeviceOperManager::Instance()->GetPendingList().size());
        // A few more ticks: the controllers' first reports.
        QTest::qWait(100);
        probe.Stop();
        std::printf("  %-30s %10.1f s   (the call itself %lld ms; %d controllers with a task)\n",
                    "call until the tasks", nDispatchedMs / 1000.0, static_cast<long long>(nCallMs), nWithTasks);
        std::printf("GUI thread lateness, probe every %d ms:\n", GuiProbe::kProbeMs);
        Goal("from the call to the tasks", probe.Window(0, nDispatchedMs));
        // The download itself is the first part's; the window stops it here.
        m_window.reset();
        return nWithTasks == m_options.nBatchControllers ? 0 : 1;
    }

    int CommitAndDelete()
    {
        std::unique_ptr<EmulatorProcess> emulator;
        qint64 nFillMs = 0;
        // Every person holds door 0 of every controller; the first
        // nConfirmed persons have a change of their right on controller 1
        // that the controller confirmed.
        const auto fill = [&] {
            const QString D = "`" + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`";
            return Fill(m_options.nPersons, m_options.nRightControllers,
                        "INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                        "Oper_Type, RecNumber) VALUES ",
                        [](const QString& strCode, int nDevice) {
                            return QString("('%1', 8, %2, '00FFFFFF', 0, %3)")
                                .arg(strCode)
                                .arg(nDevice)
                                .arg(strCode.mid(1).toInt());
                        })
                   && Exec("UPDATE ACM_OWNER_EXIT E JOIN (SELECT OWNER_CODE, GROUP_CONCAT(CONCAT(TIME_TEMPLATE_ID, ':', "
                           "DEVICE_CODE, ':', DOOR_CODE) ORDER BY DEVICE_CODE SEPARATOR ',') AS S FROM "
                           "ACM_ACCESS_DEVICE_RIGHT GROUP BY OWNER_CODE) R ON R.OWNER_CODE = E.OWNER_CODE SET "
                           "E.DOOR_RIGHT_DOOR = R.S")
                   && Exec(QString("INSERT INTO %1 (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, "
                                   "RecNumber, SyncOK, BASE_RIGHT) SELECT OWNER_CODE, 12, 1, '00FFFFFF', 2, RecNumber, "
                                   "1, '8:00FFFFFF' FROM ACM_ACCESS_DEVICE_RIGHT WHERE DEVICE_CODE = 1 ORDER BY "
                                   "OWNER_CODE LIMIT %2")
                               .arg(D)
                               .arg(m_options.nConfirmed));
        };
        if (!StartWindow(m_options.nRightControllers, &emulator, fill, &nFillMs))
            return 2;
        CDataBase* pDb = CDataBase::GetInstance();
        const QString strRows = m_fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT");
        std::printf("commit: %s committed rights (%d persons x %d controllers), %d confirmed changes, filled in %.1f s\n",
                    qPrintable(strRows), m_options.nPersons, m_options.nRightControllers, m_options.nConfirmed,
                    nFillMs / 1000.0);

        // The end of a download as the manager reports it.
        GuiProbe probe;
        probe.Start();
        OrvoClientTestAccess::SetDevOperState(client(), 1);
        client().DeviceProcessSlot(QString(), 1, 1, QStringLiteral("norun"));
        qint64 nCommitMs = -1;
        const bool bDone = WaitForTheEnd(probe, &nCommitMs);
        const qint64 nCommitEndMs = probe.Elapsed();
        // Before the delete through the window, that of the controller before
        // it in the database alone, on this thread, statement by statement
        // (its lateness is no figure of the window's).
        CDataBase::StatementTimes steps;
        QElapsedTimer remove;
        remove.start();
        const bool bDeleted = bDone && m_options.nRightControllers > 1
                              && pDb->DeleteDevice(QString::number(m_options.nRightControllers - 1), &steps);
        const qint64 nDatabaseDeleteMs = remove.elapsed();
        // The delete of the last controller as its button makes it: from the
        // click until the page was told, the window live meanwhile.
        const QString strLast = QString::number(m_options.nRightControllers);
        const QString strTold = "DeleteRepeatAndDoorLoack(" + strLast + ")";
        m_window->page()->clearReceived();
        // The probe's late tick after the delete above is taken before the
        // delete's figures begin.
        QTest::qWait(3 * GuiProbe::kProbeMs);
        const qint64 nDeleteStartMs = probe.Elapsed();
        remove.restart();
        client().OnDeleteDev(strLast);
        const bool bTold = bDone && QTest::qWaitFor(
                                        [&] { return m_window->CallsOf("DeleteRepeatAndDoorLoack").contains(strTold); },
                                        kDoneWaitMs);
        const qint64 nDeleteMs = remove.elapsed();
        const qint64 nDeleteEndMs = probe.Elapsed();
        probe.Stop();
        if (!bDone) {
            std::fprintf(stderr, "the commit did not end\n");
            return 1;
        }
        if (!bTold)
            std::fprintf(stderr, "the page was not told of the delete\n");
        const QString strChanged = m_fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT WHERE DOOR_CODE = 12");
        const QString strLeft = m_fx.AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT WHERE DEVICE_CODE = "
                                                + QString::number(m_options.nRightControllers));
        std::printf("  %-30s %10.1f s   (%s rights changed)\n", "commit", nCommitEndMs / 1000.0, qPrintable(strChanged));
        std::printf("  %-30s %10lld ms   (goal under %.0f ms; from the click until the page was told, on its "
                    "thread; %s rights of it left)\n",
                    "controller delete", nDeleteMs, kDeleteGoalMs, qPrintable(strLeft));
        if (bDeleted) {
            std::printf("  %-30s %10lld ms   (CDataBase::DeleteDevice alone, another controller)\n",
                        "  of it the database", nDatabaseDeleteMs);
            for (const auto& step : steps)
                std::printf("  %-30s %10lld ms\n", qPrintable("    " + step.first), step.second);
        }
        std::printf("GUI thread lateness, probe every %d ms:\n", GuiProbe::kProbeMs);
        Goal("during the commit", probe.Window(0, nCommitEndMs));
        Goal("during the delete", probe.Window(nDeleteStartMs, nDeleteEndMs));
        m_window.reset();
        return bTold && strChanged.toInt() == m_options.nConfirmed && strLeft == "0" ? 0 : 1;
    }

    Options m_options;
    DbTestFixture m_fx;
    std::unique_ptr<ClientHarness> m_window;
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
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"only", "Run only one part: download, handover or commit.", "part"});
    if (!ReadNumberOptions(
            parser, app,
            {{"controllers", "Emulated controllers of the download (default 80).", &options.nControllers},
             {"cards", "Cards per controller in the download (default 1500).", &options.nCards},
             {"persons", "Persons of the commit (default 100000).", &options.nPersons},
             {"right-controllers", "Controllers each of them has a right on (default 10).", &options.nRightControllers},
             {"confirmed", "Confirmed changes the commit takes (default 10000).", &options.nConfirmed},
             {"batch-persons", "Persons of the batch grant's hand-over (default 10000).", &options.nBatchPersons},
             {"batch-controllers", "Controllers of the batch grant (default 13).", &options.nBatchControllers}}))
        return 2;
    options.strOnly = parser.value("only");
    options.nConfirmed = std::min(options.nConfirmed, options.nPersons);
    return Bench(options).Run();
}
