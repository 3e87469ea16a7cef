// How long a batch grant of many persons on many doors takes, and whether the
// window stays live meanwhile: the batch rights dialog grants 10,000 persons 50
// doors (13 controllers), once as a first grant and once more over the rights
// the first left pending, while a 10 ms timer on the window's thread measures
// how late it fires. The batch runs on its own thread; the window only starts
// and ends it, and hands its controllers to the download. Beside it, the bare
// server storing the same rows in one transaction of multi-row inserts on a
// connection of its own, and what the download's job does after the
// hand-over, off the window's thread: reading the list the store prepared,
// then every controller picking its rows (bench_right_writes --only handover
// measures the window over it).
//
//   bench_batch_rights [--persons N] [--doors N]
//
// Needs the private server of bench/run.sh (ORVO_TEST_DB_* in the environment).

#include "BenchDatabase.h"
#include "CAddRightNew.h"
#include "DeviceOper.h"
#include "DeviceOperManager.h"
#include "FakeMainWindow.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "GuiProbe.h"
#include "ProcessHeap.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Options
{
    int nPersons = 10000;
    int nDoors = 50;
};

constexpr int kDoneWaitMs = 3600 * 1000;
constexpr int kRowsPerInsert = 1000;
constexpr double kGoalLateMs = 100.0;
constexpr int kDoorsPerController = 4;

// The window as the dialog sees it, keeping the controllers it is handed.
class BenchWindow : public FakeMainWindow
{
public:
    QList<int> controllers;
    QSet<int> inService;
    void StartDownloadPreparedRights(QList<int> handed, QSet<int> handedInService) override
    {
        controllers = handed;
        inService = handedInService;
    }
};

class Bench
{
public:
    explicit Bench(const Options& options) : m_options(options), m_fx("bench_batch") {}

    int Run()
    {
        CDataBase* pDb = StartBenchDatabase(m_fx, "batch-rights");
        if (!pDb)
            return 2;
        if (!FillPersons())
            return 2;

        QVariantList persons{QString::number(m_options.nPersons)};
        for (int i = 0; i < m_options.nPersons; ++i)
            persons << PersonCode(i);
        QVariantList doors{QString::number(m_options.nDoors)};
        for (int d = 0; d < m_options.nDoors; ++d)
            doors << QString::number(d / kDoorsPerController + 1) << QString::number(d % kDoorsPerController);
        const int nControllers = (m_options.nDoors + kDoorsPerController - 1) / kDoorsPerController;
        std::printf("batch grant: %d persons x %d doors (%d controllers)\n", m_options.nPersons, m_options.nDoors,
                    nControllers);

        const Result first = Grant(persons, doors, "1");
        const Result second = Grant(persons, doors, "2");
        const qint64 nBareMs = BareServer(nControllers);
        Print("first grant", first);
        Print("grant over pending rights", second);
        std::printf("  %-44s %10.1f s\n", "bare server, the same rows in one transaction", nBareMs / 1000.0);
        std::printf("  %-44s %10.2f\n", "ratio first grant / bare server",
                    double(first.nMs) / double(std::max<qint64>(nBareMs, 1)));
        std::printf("  %-44s %10.2f   (the download's list read added)\n", "ratio to the list read / bare server",
                    double(first.nMs + first.nListReadMs) / double(std::max<qint64>(nBareMs, 1)));
        return first.bDone && second.bDone ? 0 : 1;
    }

private:
    struct Result
    {
        bool bDone = false;
        qint64 nMs = 0;
        int nRows = 0;
        GuiProbe::Figures lateness;
        qint64 nDispatchMs = 0;
        qint64 nListReadMs = 0;
    };

    static QString PersonCode(int i) { return QString("B%1").arg(i, 6, 10, QChar('0')); }

    Result Grant(const QVariantList& persons, const QVariantList& doors, const QString& strGroup)
    {
        Result result;
        BenchWindow main;
        FakePrompts prompts;
        FakePageHost* pPage = new FakePageHost;
        CAddRightNew dialog(nullptr, &main, &prompts, pPage);
        QCoreApplication::processEvents();
        pPage->finishLoad(true);

        GuiProbe probe;
        probe.Start();
        QElapsedTimer timer;
        timer.start();
        dialog.OnOKClick(persons, doors, strGroup, 0);
        result.bDone = QTest::qWaitFor([&] { return !dialog.IsBatchRunning(); }, kDoneWaitMs);
        result.nMs = timer.elapsed();
        // A few more ticks of the probe: the end itself on the window's thread.
        QTest::qWait(50);
        result.lateness = probe.Stop();
        std::vector<ACCESSRIGHT> rights;
        result.nListReadMs = ReadList(main.controllers, &rights);
        result.nRows = int(rights.size());
        result.nDispatchMs = Dispatch(std::move(rights));
        if (!prompts.boxes.isEmpty())
            std::fprintf(stderr, "the batch said: %s\n", qPrintable(prompts.texts().join(" | ")));
        return result;
    }

    // What follows the hand-over, on the download's own thread: every
    // controller of the batch picks its rows.
    qint64 Dispatch(std::vector<ACCESSRIGHT>&& rights)
    {
        const int nControllers = (m_options.nDoors + kDoorsPerController - 1) / kDoorsPerController;
        std::vector<std::unique_ptr<DeviceOper>> controllers;
        for (int c = 1; c <= nControllers; ++c) {
            DEVICE device;
            device.DEVICE_CODE = c;
            device.DEVICE_IP = QString("127.0.0.%1").arg(c + 1);
            device.DEVICE_Type = 3;
            controllers.push_back(std::make_unique<DeviceOper>());
            controllers.back()->SetDeviceInfo(&device);
        }
        QElapsedTimer timer;
        timer.start();
        auto pSnapshot = std::make_shared<const std::vector<ACCESSRIGHT>>(std::move(rights));
        DeviceOper::RemovalCandidates(*pSnapshot);
        for (const auto& pController : controllers) {
            pController->PrepareRights(pSnapshot, QString());
            pController->TakePreparedData();
        }
        return timer.elapsed();
    }

    // The download list as the download's job reads it after the hand-over:
    // prepared with the store, so read without preparing again.
    static qint64 ReadList(const QList<int>& controllers, std::vector<ACCESSRIGHT>* pRights)
    {
        QElapsedTimer timer;
        timer.start();
        if (!DeviceOperManager::PreparedRightsRead(controllers)(CDataBase::GetInstance(), pRights))
            std::fprintf(stderr, "the download list was not read: %s\n",
                         qPrintable(CDataBase::GetInstance()->GetLastError()));
        return timer.elapsed();
    }

    void Print(const char* szName, const Result& result)
    {
        std::printf("  %s%s\n", szName, result.bDone ? "" : " (did not end)");
        std::printf("    %-42s %10.1f s   (%d rows in the download list)\n", "time to the hand-over",
                    result.nMs / 1000.0, result.nRows);
        std::printf("    %-42s %s\n", "GUI thread lateness", qPrintable(GuiProbe::Text(result.lateness, kGoalLateMs)));
        std::printf("    %-42s %10.1f s   (on the download's own thread)\n", "then the download's list read",
                    result.nListReadMs / 1000.0);
        std::printf("    %-42s %10lld ms  (on the download's own thread)\n", "then every controller picking its rows",
                    static_cast<long long>(result.nDispatchMs));
    }

    bool FillPersons()
    {
        QElapsedTimer timer;
        timer.start();
        bool bOk = true;
        for (int nFirst = 0; bOk && nFirst < m_options.nPersons; nFirst += kRowsPerInsert) {
            QStringList persons, exits;
            for (int i = nFirst; i < std::min(nFirst + kRowsPerInsert, m_options.nPersons); ++i) {
                const QString strCard = QString("%1").arg(0x40000000 + i, 8, 16, QChar('0')).toUpper();
                persons << QString("('%1', 'Name %1', '%2', '0', '2026-01-01', '2030-12-31', '', 1)")
                               .arg(PersonCode(i), strCard);
                exits << QString("('%1', 0, '', '')").arg(PersonCode(i));
            }
            bOk = Exec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, CARD_TYPE, START_DATE, END_DATE, "
                       "PASSWORD, STATUS) VALUES " + persons.join(','))
                  && Exec("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) VALUES "
                          + exits.join(','));
        }
        std::printf("database: %d persons, filled in %.1f s\n", m_options.nPersons, timer.elapsed() / 1000.0);
        return bOk;
    }

    // The rows of a first grant, straight into a table of the same shape.
    qint64 BareServer(int nControllers)
    {
        Exec("DROP TABLE IF EXISTS bench_bare_change");
        Exec("CREATE TABLE bench_bare_change LIKE `" + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`");
        QElapsedTimer timer;
        timer.start();
        Exec("START TRANSACTION");
        QStringList rows;
        for (int i = 0; i < m_options.nPersons; ++i) {
            for (int c = 1; c <= nControllers; ++c)
                rows << QString("('%1', 15, %2, '01010101', 1, -1)").arg(PersonCode(i)).arg(c);
            if (rows.size() >= kRowsPerInsert || i + 1 == m_options.nPersons) {
                Exec("INSERT INTO bench_bare_change (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, "
                     "RecNumber) VALUES " + rows.join(','));
                rows.clear();
            }
        }
        Exec("COMMIT");
        const qint64 nMs = timer.elapsed();
        Exec("DROP TABLE bench_bare_change");
        return nMs;
    }

    bool Exec(const QString& strSql)
    {
        const QString strError = m_fx.AdminExec(strSql);
        if (!strError.isEmpty())
            std::fprintf(stderr, "database: %s\n", qPrintable(strError));
        return strError.isEmpty();
    }

    Options m_options;
    DbTestFixture m_fx;
};

}  // namespace

int main(int argc, char** argv)
{
    // As the client's own main() does first.
    ProcessHeap::LimitArenas();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Batch grant of many persons on many doors, GUI-thread lateness beside it.");
    parser.addHelpOption();
    const QCommandLineOption persons("persons", "Persons (default 10000).", "N");
    const QCommandLineOption doors("doors", "Doors, four to a controller (default 50).", "N");
    parser.addOptions({persons, doors});
    parser.process(app);
    Options options;
    if (parser.isSet(persons))
        options.nPersons = std::max(1, parser.value(persons).toInt());
    if (parser.isSet(doors))
        options.nDoors = std::max(1, parser.value(doors).toInt());
    Bench bench(options);
    return bench.Run();
}
