// The live-event recorder against the test server: batches in order, already
// stored events, refused events, the spool of an earlier run, and a server that
// cannot be reached for a while (its account locked and its connections cut).

#include "DbTestFixture.h"
#include "EventRecorder.h"
#include "EventSpool.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Events are handed to a recorder that stores them on a thread of its own, so the tests wait on
// its counters and then compare the tables and the spool file. Each test begins with a newly
// started database object, empty tables and no spool file, and its recorder must be gone before
// cleanup releases that object. The recorder's signals are collected in a list and arrive only
// while the test's event loop runs. Recorders share one spool file at a default path, which is how
// events left by one reach the next.
const QString kRecorderUser = "orvo_rec_%1";

// Everything follows from n, so the same n is the same event and a higher n a later one. Swipe(7)
// is door 3, card C000007, seven seconds past midnight.
ACCESS_CARDEVENT Swipe(int n, int nDevice = 5)
{
    ACCESS_CARDEVENT e;
    e.DEVICE_CODE = nDevice;
    e.CHANNEL_SEQ = n % 4;
    e.CHANNEL_NAME = QString("Door %1").arg(n % 4);
    e.UNIT_SEQ = 1;
    e.ALARM_TYPE = 0;
    e.OPEN_TYPE = 1;
    e.EVENT_STATUS = 1;
    e.CARD_NUMBER = QString("C%1").arg(n, 6, 10, QChar('0'));
    e.SWIPE_TIME = QDateTime(QDate(2024, 5, 1), QTime(0, 0)).addSecs(n);
    e.OPERATE_TIME = e.SWIPE_TIME;
    return e;
}

// Carries no card, so the tests tell alarms apart by their time alone.
ACCESS_CARDEVENT Alarm(int n)
{
    ACCESS_CARDEVENT e = Swipe(n);
    e.CARD_NUMBER.clear();
    e.ALARM_TYPE = 5;
    e.DEVICE_NAME = "127.0.0.2";
    return e;
}

// The second argument is a count, not an end: Swipes(5, 10) gives the events 5 to 14.
std::vector<ACCESS_CARDEVENT> Swipes(int nFirst, int nCount)
{
    std::vector<ACCESS_CARDEVENT> events;
    for (int i = nFirst; i < nFirst + nCount; ++i)
        events.push_back(Swipe(i));
    return events;
}

// The recorder's reports, collected on the test's thread (the recorder's own
// thread sends them).
class Reports : public QObject
{
public:
    // Queued connections with this object as context run the lambdas on its own thread, so the
    // lists need no lock. In return, nothing arrives until the test's event loop turns.
    explicit Reports(EventRecorder* pRecorder)
    {
        connect(pRecorder, &EventRecorder::EventsRefusedSignal, this,
                [this](int nCount, QString strError) { refused.append({nCount, strError}); }, Qt::QueuedConnection);
        connect(pRecorder, &EventRecorder::DatabaseAwaySignal, this,
                [this](bool bAway, QString) { away.append(bAway); }, Qt::QueuedConnection);
    }
    QList<QPair<int, QString>> refused;
    // Keeps each change in order: true when the database is lost, false when it is back.
    QList<bool> away;
};

}  // namespace

class TestEventRecorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storesInOrderInBatches();
    void alreadyStoredCountsAsStored();
    void refusedEventIsReportedOnceAndNotSentAgain();
    void spoolOfAnEarlierRunGoesFirst();
    void spoolIsOwnerOnly();
    void serverAwayThenBack();

private:
    QStringList CardsInOrder(const QString& strTable = "ACM_RECORD");
    QString Count(const QString& strTable) { return m_pFixture->AdminValue("SELECT COUNT(*) FROM " + strTable); }

    std::unique_ptr<DbTestFixture> m_pFixture;
    // Not owned: the instance is released in cleanup, and the pointer is null between tests.
    CDataBase* m_pDb = nullptr;
};

void TestEventRecorder::initTestCase()
{
    m_pFixture = std::make_unique<DbTestFixture>("event_recorder");
}

void TestEventRecorder::init()
{
    REQUIRE_TEST_DB(m_pFixture->server);
    // serverAwayThenBack leaves a configuration with a restricted account, so the usual one is
    // written before every start.
    m_pFixture->WriteConfig(m_pFixture->dbName());
    m_pDb = m_pFixture->Start();
    QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
    for (const char* table : {"ACM_RECORD", "ACM_ALARMLOG", "ACM_ATTENDANCE_RECORD"})
        QCOMPARE(m_pFixture->AdminExec(QString("DELETE FROM %1").arg(table)), QString());
    // Left in place, the events of an earlier test would be stored first by the next recorder and
    // spoil its counts.
    QFile::remove(EventSpool::DefaultPath());
}

void TestEventRecorder::cleanup()
{
    // A recorder keeps using the database object it was given. Those made inside a test body are
    // destroyed when the test returns, which is before this call.
    CDataBase::ReleaseInstance();
    m_pDb = nullptr;
}

QStringList TestEventRecorder::CardsInOrder(const QString& strTable)
{
    // Alarms here have no card, so their time stands in for it. Ordering by ID shows the order in
    // which the rows were stored.
    const QString strColumn = strTable == "ACM_ALARMLOG" ? "ALARM_DATE" : "CARD_NUMBER";
    return m_pFixture->AdminColumn(QString("SELECT %1 FROM %2 ORDER BY ID").arg(strColumn, strTable));
}

void TestEventRecorder::storesInOrderInBatches()
{
    EventRecorder recorder(m_pDb);
    recorder.Start();
    QStringList expected;
    for (int i = 0; i < 2500; ++i) {
        recorder.AddOpenDoorRecords({Swipe(i)});
        expected << Swipe(i).CARD_NUMBER;
        if (i % 10 == 0)
            recorder.AddAlarmRecords({Alarm(i)});
    }
    // nStored counts door records and alarms together: 2500, and one alarm for every tenth event,
    // 250.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.GetCounts().nStored, qint64(2750), 20000);
    QCOMPARE(Count("ACM_RECORD"), QString("2500"));
    QCOMPARE(Count("ACM_ALARMLOG"), QString("250"));
    QCOMPARE(CardsInOrder(), expected);
    // The alarms go on a connection of their own, beside the door records,
    // and keep their order there too.
    QStringList alarmTimes = CardsInOrder("ACM_ALARMLOG");
    // The alarms were handed over in rising time, and date texts sort as their times do. A sorted
    // copy equal to the original therefore means that no alarm overtook another.
    QStringList sortedTimes = alarmTimes;
    std::sort(sortedTimes.begin(), sortedTimes.end());
    QCOMPARE(alarmTimes, sortedTimes);
    const EventRecorder::Counts counts = recorder.GetCounts();
    QCOMPARE(counts.nRefused, qint64(0));
    QCOMPARE(counts.nSpooled, qint64(0));
    QCOMPARE(counts.nQueued, qint64(0));
    // While the server answers, nothing may take the way through the spool file.
    QVERIFY(!QFile::exists(EventSpool::DefaultPath()));
}

void TestEventRecorder::alreadyStoredCountsAsStored()
{
    EventRecorder recorder(m_pDb);
    recorder.Start();
    recorder.AddOpenDoorRecords(Swipes(0, 10));
    recorder.AddOpenDoorRecords(Swipes(5, 10));
    // Counted as stored are 10 + 10 + 2 = 22 deliveries. Events 5 to 9 came twice and so did the
    // alarm, which leaves 15 door records and 1 alarm.
    recorder.AddAlarmRecords({Alarm(1), Alarm(1)});
    QTRY_COMPARE_WITH_TIMEOUT(recorder.GetCounts().nStored, qint64(22), 20000);
    QCOMPARE(Count("ACM_RECORD"), QString("15"));
    QCOMPARE(Count("ACM_ALARMLOG"), QString("1"));
    QCOMPARE(recorder.GetCounts().nRefused, qint64(0));
}

// A row the server will not take is reported once and dropped; the others of
// its batch are stored, and what comes later is not held up by it.
void TestEventRecorder::refusedEventIsReportedOnceAndNotSentAgain()
{
    QCOMPARE(m_pFixture->AdminExec("ALTER TABLE ACM_RECORD ADD CONSTRAINT test_refuse CHECK (CARD_NUMBER <> 'REFUSE-ME')"),
             QString());
    EventRecorder recorder(m_pDb);
    Reports reports(&recorder);
    recorder.Start();
    std::vector<ACCESS_CARDEVENT> batch = Swipes(0, 5);
    // The third of five, so events on both sides of it have to survive the failure of the batch.
    batch[2].CARD_NUMBER = "REFUSE-ME";
    recorder.AddOpenDoorRecords(batch);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.GetCounts().nRefused, qint64(1), 20000);
    QCOMPARE(recorder.GetCounts().nStored, qint64(4));
    QTRY_COMPARE_WITH_TIMEOUT(reports.refused.size(), 1, 20000);
    QCOMPARE(reports.refused.at(0).first, 1);
    // The name of the constraint in the report shows that the server's own text is passed on.
    QVERIFY2(reports.refused.at(0).second.contains("test_refuse"), qPrintable(reports.refused.at(0).second));

    recorder.AddOpenDoorRecords(Swipes(10, 3));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.GetCounts().nStored, qint64(7), 20000);
    // Lets queued signals in, so that a second report of the same row would be seen by the check
    // that follows.
    QCoreApplication::processEvents();
    QCOMPARE(reports.refused.size(), 1);
    // A refused row is a fault of the row. It must neither be reported as a lost database nor sent
    // to the spool.
    QVERIFY(reports.away.isEmpty());
    QCOMPARE(recorder.GetCounts().nSpooled, qint64(0));
    QCOMPARE(Count("ACM_RECORD"), QString("7"));
    // The table outlives the test, and its constraint would too.
    QCOMPARE(m_pFixture->AdminExec("ALTER TABLE ACM_RECORD DROP CONSTRAINT test_refuse"), QString());
}

// Events a run could not store are sent first at the next start, in order; a
// line cut by a crash while it was written is skipped.
void TestEventRecorder::spoolOfAnEarlierRunGoesFirst()
{
    {
        // The block ends the life of this spool object before the recorder opens the same file.
        EventSpool spool;
        QString strError;
        std::vector<SpooledEvent> events;
        for (int i = 0; i < 3; ++i)
            events.push_back({false, Swipe(i)});
        events.push_back({true, Alarm(7)});
        QVERIFY2(spool.Append(events, &strError), qPrintable(strError));
        QCOMPARE(spool.Count(), qint64(4));
    }
    {
        QFile file(EventSpool::DefaultPath());
        QVERIFY(file.open(QIODevice::Append));
        // Only the first 40 bytes of a line are written, as a crash would leave it. It must count
        // as unreadable without harming the four whole lines.
        file.write(EventSpool::ToLine({false, Swipe(99)}).left(40));
    }

    EventRecorder recorder(m_pDb);
    // Added before Start, these two are already waiting when the recorder begins. The cards must
    // still come out as 0, 1, 2 from the file and then 3 and 4; with the alarm that makes 6.
    recorder.AddOpenDoorRecords(Swipes(3, 2));
    recorder.Start();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.GetCounts().nStored, qint64(6), 20000);
    QCOMPARE(recorder.GetCounts().nUnreadable, qint64(1));
    QCOMPARE(CardsInOrder(), (QStringList{"C000000", "C000001", "C000002", "C000003", "C000004"}));
    QCOMPARE(Count("ACM_ALARMLOG"), QString("1"));
    // Waited for separately, since the file may go a little after the last event is counted.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(EventSpool::DefaultPath()), 20000);
}

void TestEventRecorder::spoolIsOwnerOnly()
{
    EventSpool spool;
    QString strError;
    QVERIFY(spool.Append({{false, Swipe(1)}}, &strError));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(EventSpool::DefaultPath()).constData(), &info), 0);
    // The mask drops the bits for the file type and leaves the permissions: read and write for the
    // owner, nothing for others.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));

    // What goes in comes back field by field.
    ACCESS_CARDEVENT e = Alarm(3);
    // Quote, line break and a letter outside ASCII: the spool holds one event a line, so a raw
    // line break would split this one in two.
    e.SWIPE_NAME = QString::fromUtf8("Zo\xc3\xab \"q\"\n");
    e.OWNER_NAME = "A\\B";
    e.HANDLE_STAT = 2;
    SpooledEvent back;
    QVERIFY(EventSpool::FromLine(EventSpool::ToLine({true, e}), &back));
    QVERIFY(back.bAlarm);
    QCOMPARE(back.event.SWIPE_NAME, e.SWIPE_NAME);
    QCOMPARE(back.event.OWNER_NAME, e.OWNER_NAME);
    QCOMPARE(back.event.SWIPE_TIME, e.SWIPE_TIME);
    QCOMPARE(back.event.HANDLE_STAT, 2);
    QCOMPARE(back.event.ALARM_TYPE, 5);
    // Well-formed JSON is not enough; a line without the other fields is refused.
    QVERIFY(!EventSpool::FromLine("{\"CARD_NUMBER\":\"1\"}", &back));
}

// The server stops answering the recorder (its account is locked and its
// connections cut): events go to the spool, and once it answers again they are
// stored in order, each once. A recorder stopped meanwhile leaves them for the
// next one.
void TestEventRecorder::serverAwayThenBack()
{
    // The process number keeps two runs on one server from using the same account.
    const QString strUser = kRecorderUser.arg(QCoreApplication::applicationPid());
    QCOMPARE(m_pFixture->CreateRestrictedUser(strUser, "rec-pw-1", "ALL PRIVILEGES"), QString());
    m_pFixture->WriteConfig(m_pFixture->dbName(), strUser, "rec-pw-1");
    m_pDb = m_pFixture->Start();
    QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
    const QString strAccount = QString("'%1'@'127.0.0.1'").arg(strUser);
    // The lock comes first, because a connection killed before it could log in again at once. The
    // lock alone would not do either, as it does not end connections already open.
    auto cutOff = [&] {
        QCOMPARE(m_pFixture->AdminExec("ALTER USER " + strAccount + " ACCOUNT LOCK"), QString());
        for (const QString& id : m_pFixture->AdminColumn(
                 QString("SELECT ID FROM information_schema.PROCESSLIST WHERE USER = '%1'").arg(strUser)))
            m_pFixture->AdminExec("KILL CONNECTION " + id);
    };

    QStringList expected;
    // Appends to expected in the order of handing over, across recorders, so the table can be
    // compared as a whole at the end.
    auto add = [&](EventRecorder& recorder, int nFirst, int nCount) {
        for (int i = nFirst; i < nFirst + nCount; ++i) {
            recorder.AddOpenDoorRecords({Swipe(i)});
            expected << Swipe(i).CARD_NUMBER;
        }
    };

    auto recorder = std::make_unique<EventRecorder>(m_pDb);
    auto reports = std::make_unique<Reports>(recorder.get());
    recorder->Start();
    add(*recorder, 0, 100);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->GetCounts().nStored, qint64(100), 20000);

    cutOff();
    add(*recorder, 100, 200);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->GetCounts().nSpooled, qint64(200), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(reports->away, QList<bool>{true}, 20000);
    // Stopped while the server is away, the recorder has to put these in the spool as well: 200 +
    // 50 = 250.
    add(*recorder, 300, 50);
    recorder->Stop();
    QCOMPARE(recorder->GetCounts().nSpooled, qint64(250));
    recorder.reset();

    QCOMPARE(m_pFixture->AdminExec("ALTER USER " + strAccount + " ACCOUNT UNLOCK"), QString());
    recorder = std::make_unique<EventRecorder>(m_pDb);
    recorder->Start();
    add(*recorder, 350, 20);
    // The counters begin anew with each recorder: 250 from the file and 20 new ones make 270,
    // while the table holds 370 rows.
    QTRY_COMPARE_WITH_TIMEOUT(recorder->GetCounts().nStored, qint64(270), 20000);
    QCOMPARE(recorder->GetCounts().nSpooled, qint64(0));
    QCOMPARE(CardsInOrder(), expected);
    QVERIFY(!QFile::exists(EventSpool::DefaultPath()));

    // Away while running, back while running.
    reports = std::make_unique<Reports>(recorder.get());
    cutOff();
    add(*recorder, 400, 30);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->GetCounts().nSpooled, qint64(30), 20000);
    QCOMPARE(m_pFixture->AdminExec("ALTER USER " + strAccount + " ACCOUNT UNLOCK"), QString());
    // Events added after the unlocking must not pass the 30 still in the spool. The count comes to
    // 270 + 30 + 5 = 305, and the final comparison checks the order.
    add(*recorder, 430, 5);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->GetCounts().nStored, qint64(305), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(reports->away, (QList<bool>{true, false}), 20000);
    QCOMPARE(CardsInOrder(), expected);
}

QTEST_GUILESS_MAIN(TestEventRecorder)
#include "tst_event_recorder.moc"
