// The live-event recorder with one statement failed at each point of its work
// in turn, each of the four ways (deadlock victim, lost connection, refusal,
// lock wait): the door records go on the recorder's connection while the
// alarms go beside them on a second, so the failure lands on either, at any
// moment of the other's work. A fault that fires once is passing: afterwards
// every event handed over is stored exactly once, each table in the order
// the events came, and nothing is reported refused.
//
// The statements of both connections are counted together, so which one the
// k-th is depends on how the two ran; the promise holds for every order.

#include "DbTestFixture.h"
#include "EventRecorder.h"
#include "FaultNames.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using Fault = CDataBase::StatementFault;

ACCESS_CARDEVENT Swipe(int n)
{
    ACCESS_CARDEVENT e;
    e.DEVICE_CODE = 3;
    e.CHANNEL_SEQ = n % 4;
    e.CHANNEL_NAME = QString("Door %1").arg(n % 4);
    e.UNIT_SEQ = 1;
    e.ALARM_TYPE = 0;
    e.OPEN_TYPE = 1;
    e.EVENT_STATUS = 1;
    e.CARD_NUMBER = QString("C%1").arg(n, 6, 10, QChar('0'));
    e.ATTENDANCE_FLAG = n % 2;
    e.SWIPE_TIME = QDateTime(QDate(2026, 5, 4), QTime(7, 0)).addSecs(n);
    e.OPERATE_TIME = e.SWIPE_TIME;
    e.DEVICE_NAME = "127.0.0.3";
    return e;
}

ACCESS_CARDEVENT Alarm(int n)
{
    ACCESS_CARDEVENT e = Swipe(n);
    e.CARD_NUMBER.clear();
    e.ATTENDANCE_FLAG = 0;
    e.ALARM_TYPE = 5;
    return e;
}

// Two hand-overs of mixed events, the second after the first is done: the
// second's rows follow the first's in each table.
struct Handover
{
    std::vector<ACCESS_CARDEVENT> doors;
    std::vector<ACCESS_CARDEVENT> alarms;
};

const QList<Handover>& Handovers()
{
    static const QList<Handover> handovers = [] {
        QList<Handover> list;
        for (const auto& [nFirst, nDoors, nAlarms] : {std::tuple{0, 5, 3}, std::tuple{100, 4, 2}}) {
            Handover handover;
            for (int i = 0; i < nDoors; ++i)
                handover.doors.push_back(Swipe(nFirst + i));
            for (int i = 0; i < nAlarms; ++i)
                handover.alarms.push_back(Alarm(nFirst + 50 + i));
            list << handover;
        }
        return list;
    }();
    return handovers;
}

}  // namespace

class TestRecorderFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_pFixture = std::make_unique<DbTestFixture>("recorder_faults");
        REQUIRE_TEST_DB(m_pFixture->server);
        QVERIFY(m_spoolDir.isValid());
        m_pDb = m_pFixture->Start();
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
    }

    void cleanupTestCase()
    {
        if (m_pDb)
            m_pDb->DisarmStatementFaultElsewhere();
        m_pFixture.reset();
    }

    void everyStatementMayFail_data()
    {
        QTest::addColumn<int>("nFault");
        for (Fault fault : FaultKinds())
            QTest::newRow(qPrintable(FaultName(fault))) << int(fault);
    }

    void everyStatementMayFail()
    {
        QFETCH(int, nFault);
        const Fault fault = Fault(nFault);
        QStringList expectedDoors, expectedAttendance, expectedAlarms;
        for (const Handover& handover : Handovers()) {
            for (const ACCESS_CARDEVENT& event : handover.doors) {
                expectedDoors << event.CARD_NUMBER;
                if (event.ATTENDANCE_FLAG != 0)
                    expectedAttendance << event.CARD_NUMBER;
            }
            for (const ACCESS_CARDEVENT& event : handover.alarms)
                expectedAlarms << event.SWIPE_TIME.toString("yyyy-MM-dd hh:mm:ss");
        }

        // A clean run: how many statements the two connections make.
        m_pDb->ArmStatementFaultElsewhere(0, Fault::None);
        QString strFailure = RunOnce(expectedDoors, expectedAttendance, expectedAlarms);
        const int nStatements = m_pDb->StatementsSinceArmedElsewhere();
        m_pDb->DisarmStatementFaultElsewhere();
        QVERIFY2(strFailure.isEmpty(), qPrintable("clean run: " + strFailure));
        QVERIFY2(nStatements > 2, qPrintable(QString("%1 statement(s)").arg(nStatements)));

        QStringList failures;
        for (int k = 1; k <= nStatements; ++k) {
            m_pDb->ArmStatementFaultElsewhere(k, fault);
            strFailure = RunOnce(expectedDoors, expectedAttendance, expectedAlarms);
            m_pDb->DisarmStatementFaultElsewhere();
            if (!strFailure.isEmpty())
                failures << QString("%1 at statement %2 of %3: %4")
                                .arg(FaultName(fault))
                                .arg(k)
                                .arg(nStatements)
                                .arg(strFailure);
        }
        qInfo("%s: %d statements, each failed once", qPrintable(FaultName(fault)), nStatements);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    }

private:
    // The hand-overs through a fresh recorder on empty tables; what differs
    // from the promise, empty when it holds.
    QString RunOnce(const QStringList& expectedDoors, const QStringList& expectedAttendance,
                    const QStringList& expectedAlarms)
    {
        for (const char* szTable : {"ACM_RECORD", "ACM_ALARMLOG", "ACM_ATTENDANCE_RECORD"}) {
            const QString strError = m_pFixture->AdminExec(QString("DELETE FROM %1").arg(szTable));
            if (!strError.isEmpty())
                return strError;
        }
        const QString strSpool = m_spoolDir.filePath("LiveEvents.spool");
        QFile::remove(strSpool);
        EventRecorder recorder(m_pDb, strSpool);
        int nReported = 0;
        QObject context;
        connect(&recorder, &EventRecorder::EventsRefusedSignal, &context,
                [&nReported](int nCount, QString) { nReported += nCount; }, Qt::QueuedConnection);
        recorder.Start();
        qint64 nHanded = 0;
        for (const Handover& handover : Handovers()) {
            recorder.AddOpenDoorRecords(handover.doors);
            recorder.AddAlarmRecords(handover.alarms);
            nHanded += qint64(handover.doors.size() + handover.alarms.size());
            // A lost connection sends the events to the spool, and the server is
            // asked again a second later.
            const bool bDone = QTest::qWaitFor(
                [&] {
                    const EventRecorder::Counts counts = recorder.GetCounts();
                    return counts.nStored + counts.nRefused == nHanded && counts.nSpooled == 0;
                },
                20000);
            if (!bDone)
                return QString("not done: %1 handed over, %2 stored").arg(nHanded).arg(recorder.GetCounts().nStored);
        }
        recorder.Stop();
        QCoreApplication::processEvents();
        const EventRecorder::Counts counts = recorder.GetCounts();
        QStringList problems;
        if (counts.nRefused != 0 || nReported != 0)
            problems << QString("%1 refused, %2 reported").arg(counts.nRefused).arg(nReported);
        const QStringList doors = m_pFixture->AdminColumn("SELECT CARD_NUMBER FROM ACM_RECORD ORDER BY ID");
        if (doors != expectedDoors)
            problems << "door records " + doors.join(',');
        const QStringList attendance =
            m_pFixture->AdminColumn("SELECT CARD_NUMBER FROM ACM_ATTENDANCE_RECORD ORDER BY ID");
        if (attendance != expectedAttendance)
            problems << "attendance copies " + attendance.join(',');
        const QStringList alarms = m_pFixture->AdminColumn(
            "SELECT DATE_FORMAT(ALARM_DATE, '%Y-%m-%d %H:%i:%s') FROM ACM_ALARMLOG ORDER BY ID");
        if (alarms != expectedAlarms)
            problems << "alarms " + alarms.join(',');
        return problems.join("; ");
    }

    std::unique_ptr<DbTestFixture> m_pFixture;
    CDataBase* m_pDb = nullptr;
    QTemporaryDir m_spoolDir;
};

QTEST_GUILESS_MAIN(TestRecorderFaults)
#include "tst_recorder_faults.moc"
