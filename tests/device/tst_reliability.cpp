// Reliability: twenty emulated controllers flood live events while the
// database server goes away and comes back on the same folder and port, once
// stopped cleanly and once killed. Every event sent is stored exactly once, and
// the spool is empty at the end. The server is a private one of this test,
// started and stopped with scripts/mariadb.sh.

#include "DbTestFixture.h"
#include "EmulatorDevices.h"
#include "EventSpool.h"
#include "RecorderFeed.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

constexpr int kControllers = 20;
// Per controller and round: half swipes, half alarms, over about five seconds.
constexpr int kEventsPerRound = 150;
// A round is 20 x 150 = 3000 events, 600 a second over all controllers. It has to last long enough
// for the server to go while events still arrive.
constexpr int kRatePerController = 30;

}  // namespace

class TestReliability : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void serverGoesAwayDuringAFlood_data();
    void serverGoesAwayDuringAFlood();

private:
    bool Script(const QString& strCommand);
    QString PidOfServer();
    bool Listening();

    // Holds the server's data, its pid and env files and the script's log. Both rounds use the
    // same folder, so rows stored before a stop are still there after the restart.
    QTemporaryDir m_serverDir;
    // Set once the start script has succeeded; cleanupTestCase also runs after a skipped or failed
    // init and must not stop a server that never started.
    bool m_bServer = false;
    std::unique_ptr<DbTestFixture> m_pFixture;
    std::unique_ptr<EventRecorder> m_pRecorder;
    std::unique_ptr<EmulatorProcess> m_pEmulator;
    // Not owned here: the singleton goes with ReleaseInstance in cleanupTestCase.
    DeviceOperManager* m_pManager = nullptr;
    // Runs on over the rounds, as do the recorder's stored count and the tables: 3000 after the
    // first, 6000 after the second.
    qint64 m_nSent = 0;
};

// True only if the script ended by itself within two minutes with exit code 0. Its output is
// appended to script.log, which initTestCase shows when the first start fails.
bool TestReliability::Script(const QString& strCommand)
{
    QProcess script;
    script.setProgram("bash");
    script.setArguments({QString(ORVO_SOURCE_DIR) + "/scripts/mariadb.sh", strCommand, m_serverDir.path()});
    script.setStandardOutputFile(m_serverDir.filePath("script.log"), QIODevice::Append);
    script.setStandardErrorFile(m_serverDir.filePath("script.log"), QIODevice::Append);
    script.start();
    return script.waitForFinished(120000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

// Empty when the pid file can't be read. The caller must test for that before kill(): an empty
// string converts to 0, and pid 0 signals the test's own process group.
QString TestReliability::PidOfServer()
{
    QFile file(m_serverDir.filePath("mysqld.pid"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
}

void TestReliability::initTestCase()
{
    QVERIFY(m_serverDir.isValid());
    if (QStandardPaths::findExecutable("mariadb-install-db").isEmpty())
        QSKIP("no MariaDB server installed");
    if (!Script("start")) {
        QFile log(m_serverDir.filePath("script.log"));
        log.open(QIODevice::ReadOnly);
        QFAIL(log.readAll().constData());
    }
    m_bServer = true;

    // The fixture reaches the server through the test variables: point them here.
    QFile envFile(m_serverDir.filePath("env"));
    QVERIFY(envFile.open(QIODevice::ReadOnly));
    // Takes lines of the form "export NAME=value" and splits at the first '=', so "export A=b=c"
    // sets A to "b=c". Other lines are passed over. This has to happen before the fixture is
    // built.
    for (const QByteArray& line : envFile.readAll().split('\n')) {
        const QByteArray assignment = line.mid(line.indexOf(' ') + 1);
        const int nEquals = assignment.indexOf('=');
        if (line.startsWith("export ") && nEquals > 0)
            qputenv(assignment.left(nEquals).constData(), assignment.mid(nEquals + 1));
    }
    m_pFixture = std::make_unique<DbTestFixture>("reliability");
    CDataBase* pDb = m_pFixture->Start();
    QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
    m_pRecorder = std::make_unique<EventRecorder>(pDb);
    m_pRecorder->Start();

    QList<int> doors;
    for (int i = 0; i < kControllers; ++i)
        doors << 4;
    m_pEmulator = std::make_unique<EmulatorProcess>(doors);
    QVERIFY(m_pEmulator->IsReady());
    m_pManager = DeviceOperManager::Instance();
    FeedRecorder(m_pManager, m_pRecorder.get());
    QVERIFY(Listening());
}

// Adds the controllers under codes 1 to 20 and waits until 20 successful listen messages are in.
// The spy exists before the first task is dispatched, so no early answer is missed.
bool TestReliability::Listening()
{
    QSignalSpy messages(m_pManager, &DeviceOperManager::OpereMessageSignal);
    for (int i = 0; i < kControllers; ++i) {
        DEVICE device = EmulatedDevice(*m_pEmulator, i, i + 1, 4);
        m_pManager->AddDevice(&device);
        m_pManager->DispatchTaskToDevice(MakeTask(OPER_TASK_START_LISTEN), i + 1);
    }
    return QTest::qWaitFor(
        [&] {
            // Counted afresh from the whole list on each poll.
            int n = 0;
            for (const QVariantList& args : messages)
                n += args.at(3).value<DEVICE_OPER_TASK_TYPE>() == OPER_TASK_START_LISTEN
                     && args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>() == OPER_MSG_SUCCESS;
            return n == kControllers;
        },
        20000);
}

// Taken down from the source of events to their store: the manager before the recorder it feeds,
// the recorder before the fixture whose database it uses, the server last.
void TestReliability::cleanupTestCase()
{
    DeviceOperManager::ReleaseInstance();
    m_pEmulator.reset();
    m_pRecorder.reset();
    m_pFixture.reset();
    if (m_bServer)
        Script("stop");
}

void TestReliability::serverGoesAwayDuringAFlood_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("stopped cleanly") << false;
    QTest::newRow("killed") << true;
}

void TestReliability::serverGoesAwayDuringAFlood()
{
    QFETCH(bool, killed);
    // The count includes earlier rounds, so progress in this one is measured from here.
    const qint64 nStoredBefore = m_pRecorder->GetCounts().nStored;
    const QJsonObject flood{{"cmd", "flood"}, {"kind", "mixed"}, {"count", kEventsPerRound}, {"rate", kRatePerController}};
    QVERIFY(m_pEmulator->Command(flood).value("ok").toBool());
    m_nSent += qint64(kControllers) * kEventsPerRound;

    // Some events are stored; then the server goes.
    QTRY_VERIFY_WITH_TIMEOUT(m_pRecorder->GetCounts().nStored > nStoredBefore + 200, 20000);
    if (killed) {
        const QString strPid = PidOfServer();
        QVERIFY(!strPid.isEmpty());
        // SIGKILL can't be caught, so the server gets no chance to shut down in order.
        QCOMPARE(::kill(pid_t(strPid.toLongLong()), SIGKILL), 0);
    } else {
        QVERIFY(Script("stop"));
    }
    // Events keep coming and go to the spool.
    QTRY_VERIFY_WITH_TIMEOUT(m_pRecorder->GetCounts().nSpooled > 100, 20000);
    QVERIFY(QFile::exists(EventSpool::DefaultPath()));

    // The server comes back on its folder and port.
    QVERIFY(Script("start"));
    // Reached only when the spooled events are stored as well as those that came in directly.
    QTRY_COMPARE_WITH_TIMEOUT(m_pRecorder->GetCounts().nStored, m_nSent, 30000);
    const EventRecorder::Counts counts = m_pRecorder->GetCounts();
    QCOMPARE(counts.nSpooled, qint64(0));
    QCOMPARE(counts.nRefused, qint64(0));
    QCOMPARE(counts.nQueued, qint64(0));
    QVERIFY(!QFile::exists(EventSpool::DefaultPath()));

    // Rows = events sent, none twice. (The fixture's own connection went with
    // the server.)
    QSqlDatabase::database("fixture_admin_reliability", false).close();
    QCOMPARE(m_pFixture->AdminValue("SELECT COUNT(*) FROM ACM_RECORD").toLongLong(), m_nSent / 2);
    QCOMPARE(m_pFixture->AdminValue("SELECT COUNT(*) FROM ACM_ALARMLOG").toLongLong(), m_nSent / 2);
    // As many groups as rows means no swipe was stored twice: 1500 after the first round, 3000
    // after the second.
    QCOMPARE(m_pFixture->AdminValue(
                 "SELECT COUNT(*) FROM (SELECT 1 FROM ACM_RECORD GROUP BY DEVICE_CODE, CARD_NUMBER, SWIPE_TIME) r")
                 .toLongLong(),
             m_nSent / 2);
    // Alarms are told apart by controller and time alone, so two alarms of one controller with the
    // same ALARM_DATE would fail this too.
    QCOMPARE(m_pFixture->AdminValue(
                 "SELECT COUNT(*) FROM (SELECT 1 FROM ACM_ALARMLOG GROUP BY DEVICE_CODE, ALARM_DATE) a")
                 .toLongLong(),
             m_nSent / 2);
}

QTEST_GUILESS_MAIN(TestReliability)
#include "tst_reliability.moc"
