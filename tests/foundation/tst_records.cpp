// Record defaults that the rest of the client relies on, and the two records that
// cross threads arriving intact through a queued signal.

#include "AccountRecords.h"
#include "DeviceRecords.h"
#include "DeviceTask.h"
#include "IniConfigHelp.h"
#include "PersonRecords.h"
#include "RecordMetaTypes.h"
#include "ScheduleRecords.h"
#include "TempAppDir.h"

#include <QThread>
#include <QtTest>

// Checks the values a freshly built record starts with, then sends two filled records from a
// worker thread to the test's thread and compares what arrives. A sender moved to the worker emits
// one signal for each record; a receiver that stays on the test's thread stores the record and the
// thread its slot ran on. The test waits on that list of threads before it reads the records.
class EventSender : public QObject
{
    Q_OBJECT
signals:
    void ListenMessageSignal(QString strIP, ACCESS_CARDEVENT orvoMessage);
    void GetCardRightSignal(QString strIP, ACCESSRIGHT orvoCardRight);
};

class EventReceiver : public QObject
{
    Q_OBJECT
public:
    QList<ACCESS_CARDEVENT> events;
    QList<ACCESSRIGHT> rights;
    // Both slots append here after storing their record, so a size of 2 after one emission of each
    // signal means that both records are in place.
    QList<QThread*> threads;
public slots:
    void ORVOListenMessageSlot(QString strIP, ACCESS_CARDEVENT orvoMessage)
    {
        events << orvoMessage;
        threads << QThread::currentThread();
    }
    void GetCardRightSlot(QString strIP, ACCESSRIGHT orvoMessage)
    {
        rights << orvoMessage;
        threads << QThread::currentThread();
    }
};

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the first test, because a queued connection made from SIGNAL and SLOT strings
    // must find its argument types by name. With an unknown type Qt prints a warning and the slot
    // is not called.
    void initTestCase() { RegisterRecordMetaTypes(); }

    void defaults()
    {
        TempAppDir dir;
        DEVICE device;
        QCOMPARE(device.DEVICE_CODE, 1);
        QCOMPARE(device.DEVICE_PORT, 37777);
        QCOMPARE(device.DEVICE_Type, 2);
        QCOMPARE(device.ENABLE, 1);
        QCOMPARE(device.LOGIN_ID, 0);
        QCOMPARE(device.DEVICE_LOGIN_USER, QString("admin"));
        // The password is compared with what the ini helper returns, not with a literal; the next
        // check rules out that both are merely empty.
        QCOMPARE(device.DEVICE_LOGIN_PWD, IniConfigHelp::GetDefaultDevicePwd());
        QVERIFY(!device.DEVICE_LOGIN_PWD.isEmpty());
        QVERIFY(device.doors.empty());

        DEVICE_DOOR door;
        QCOMPARE(door.LOCK_HOLD_DURATION, 200);
        QCOMPARE(door.CLOSE_TIMEOUT, 3);
        QCOMPARE(door.OPEN_TIME_TEMP, QString("255"));
        QCOMPARE(door.HOLIDAY_TIME_TEMP, QString("255"));
        QCOMPARE(door.READERS_ATTENDANCE, QString("00"));
        // One check for three switches: 1 + 1 + 1 when all are on.
        QCOMPARE(door.ENABLE + door.IN_READER_ENABLE + door.OUT_READER_ENABLE, 3);

        device.doors.push_back(door);
        // A copied device must own its doors: renaming the copy's first door leaves the original's
        // name empty.
        DEVICE copy = device;
        copy.doors[0].DOOR_NAME = "changed";
        QCOMPARE(device.doors[0].DOOR_NAME, QString());

        ACCESS_CARDEVENT event;
        QCOMPARE(event.DEVICE_CODE, -1);
        QCOMPARE(event.ALARM_TYPE, -1);
        QCOMPARE(event.CARD_TYPE, -1);
        QCOMPARE(event.HANDLE_STAT, -1);
        // Two separate clock readings could differ by a millisecond and fail this, so both fields
        // have to start from the same moment.
        QCOMPARE(event.SWIPE_TIME, event.OPERATE_TIME);
        QVERIFY(qAbs(event.SWIPE_TIME.secsTo(QDateTime::currentDateTime())) < 5);

        ACCESSRIGHT right;
        QCOMPARE(right.RecNumber, qint64(-1));
        QCOMPARE(right.END_DATE, right.START_DATE.addYears(20));

        ATTENDANCE_PERSON_RECORD day;
        QCOMPARE(day.CHECK_DATE, QString());
        QVERIFY(day.OPERATE_TIME.isNull());

        RECORD_QUERY_CONDITION condition;
        QCOMPARE(condition.strStartTime, QString("2015-01-01 00:00:00"));

        COMBOCARD_GROUP group;
        QCOMPARE(group.GROUPCOUNT, 4);
        QCOMPARE(group.VALIDGROUPCOUNT, 4);
        QVERIFY(group.ENABLE);
        QCOMPARE(group.SMALLGROUP5_VALIDPERSONCOUNT, 1);
        // The same independence for the persons of a group: emptying the copy's list leaves the
        // one person in the original.
        group.SMALLGROUP_PERSONS[1].push_back(COMBOCARD_PERSON());
        COMBOCARD_GROUP groupCopy = group;
        groupCopy.SMALLGROUP_PERSONS[1].clear();
        QCOMPARE(group.SMALLGROUP_PERSONS[1].size(), size_t(1));

        QCOMPARE(TIME_GROUP_DAY().DAY_ENABLE, 1);
        QVERIFY(STAFF().START_DATE.isNull());
        QCOMPARE(STAFF().bSpare, false);
        QCOMPARE(QString(CardTypeLanguageKey(255)), QString("MatherCard"));
        QCOMPARE(QString(CardTypeLanguageKey(77)), QString("generalcard"));
        QVERIFY(IsProgressTaskType(OPER_TASK_DOWNLOAD_CHANGED_RIGHT));
        QVERIFY(!IsProgressTaskType(OPER_TASK_LOGIN));
    }

    void queuedSignalsCarryRecordsIntact()
    {
        EventReceiver receiver;
        EventSender sender;
        QThread worker;
        // From here on, functors invoked on the sender run in the worker's event loop, while the
        // receiver stays with the test's thread.
        sender.moveToThread(&worker);
        connect(&sender, &EventSender::ListenMessageSignal, &receiver, &EventReceiver::ORVOListenMessageSlot,
                Qt::QueuedConnection);
        // The string form is matched by type name at run time, so it covers a lookup that the
        // member pointers above do not use.
        connect(&sender, SIGNAL(GetCardRightSignal(QString, ACCESSRIGHT)), &receiver,
                SLOT(GetCardRightSlot(QString, ACCESSRIGHT)), Qt::QueuedConnection);
        worker.start();

        ACCESS_CARDEVENT event;
        event.DEVICE_CODE = 12;
        event.CARD_NUMBER = QString::fromUtf8("00012345\xc3\xa9");
        event.ALARM_TYPE = 5;
        event.SWIPE_TIME = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        event.FINGERPRINT_DATA = QString(4000, 'f');
        ACCESSRIGHT right;
        right.OWNER_CODE = "P-1";
        // 4294967295 + 5 = 4294967300 needs more than 32 bits; cut down to 32 bits it would arrive
        // as 4.
        right.RecNumber = 0xFFFFFFFFLL + 5;
        right.TIME_TEMPLATE_ID = "00FF01FF";

        // The lambda holds the records by reference, so they must stay alive and unchanged until
        // the worker has emitted both signals.
        QMetaObject::invokeMethod(&sender, [&] {
            emit sender.ListenMessageSignal("127.0.0.2", event);
            emit sender.GetCardRightSignal("127.0.0.2", right);
        });
        // Waiting this way keeps this thread's event loop turning, without which the queued slots
        // would not run.
        QTRY_COMPARE_WITH_TIMEOUT(receiver.threads.size(), 2, 20000);
        // A QThread must not be destroyed while it runs, so its loop is ended and waited for
        // before the locals go.
        worker.quit();
        worker.wait();

        QCOMPARE(receiver.threads[0], QThread::currentThread());
        const ACCESS_CARDEVENT& got = receiver.events[0];
        QCOMPARE(got.DEVICE_CODE, 12);
        QCOMPARE(got.CARD_NUMBER, event.CARD_NUMBER);
        QCOMPARE(got.ALARM_TYPE, 5);
        QCOMPARE(got.SWIPE_TIME, event.SWIPE_TIME);
        QCOMPARE(got.FINGERPRINT_DATA, event.FINGERPRINT_DATA);
        // Never set above, so this default has to survive the crossing too.
        QCOMPARE(got.HANDLE_STAT, -1);
        QCOMPARE(receiver.rights[0].RecNumber, right.RecNumber);
        QCOMPARE(receiver.rights[0].TIME_TEMPLATE_ID, right.TIME_TEMPLATE_ID);
        QCOMPARE(receiver.rights[0].END_DATE, right.END_DATE);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
