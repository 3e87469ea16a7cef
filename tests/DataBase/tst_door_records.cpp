// Door records, attendance swipes and alarms against the real server: events
// delivered twice, a failing event among good ones, the stored texts and the
// pages with their filters and blocks.

#include "DbTestFixture.h"
#include "SqlQuote.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QtTest>

namespace {

// Events built in memory go into the database through the batch and single stores of CDataBase,
// and the outcome is read back two ways: by plain SQL through the fixture's Admin calls, and
// through the paged queries. One fixture and one database serve the whole run, and the three
// record tables are emptied before every test function and data row, so a test counts only its own
// rows. Each Start of the fixture hands out the database object anew, so a test that starts it
// again must take the new pointer. Triggers, dropped indexes and session settings outlive a test
// and have to be put back by the test that changed them.
const QDateTime kMorning(QDate(2026, 3, 2), QTime(8, 0, 0));

// The baseline event is an accepted one at reader 1 of door 1 on device 7, processed in the second
// it happened. Fields not set here, such as OPEN_TYPE, OPEN_RESULT and ALARM_TYPE, keep what
// ACCESS_CARDEVENT gives them, so a test that depends on one sets it itself. Two calls with equal
// arguments give the same event, which is how the tests make a second delivery.
ACCESS_CARDEVENT Swipe(const QString& strCard, const QString& strCode, const QDateTime& time, int nAttendance = 0)
{
    ACCESS_CARDEVENT event;
    event.DEVICE_CODE = 7;
    event.CHANNEL_SEQ = 1;
    event.CHANNEL_NAME = "Front door";
    event.READER_NAME = "Reader 1";
    event.UNIT_SEQ = 1;
    event.CARD_NUMBER = strCard;
    event.SWIPE_CODE = strCode;
    event.SWIPE_NAME = "Wang";
    // In memory this is a path with one backslash, eight characters long; only the C++ literal
    // doubles it. The tests on stored lengths and on doubled paths depend on that difference.
    event.OWNER_NAME = "HQ\\Sales";
    event.MEMO = "Building A\\Floor 1";
    event.SWIPE_TIME = time;
    event.OPERATE_TIME = time;
    event.EVENT_STATUS = 1;
    event.ATTENDANCE_FLAG = nAttendance;
    return event;
}

// Both ends are inclusive to the second and cover the day of kMorning. The other filters stay as
// constructed and narrow nothing: storedTextsAndReadBack gets its three events back with this
// condition alone.
OPENDOOR_QUERY_CONDITION WholeDay()
{
    OPENDOOR_QUERY_CONDITION condition;
    condition.strStartTime = "2026-03-02 00:00:00";
    condition.strEndTime = "2026-03-02 23:59:59";
    return condition;
}

}  // namespace

class TestDoorRecords : public QObject
{
    Q_OBJECT

private:
    // Owned by this class: made once in initTestCase and deleted in cleanupTestCase.
    DbTestFixture* m_pFx = nullptr;
    // Not owned here, and valid only until the next Start of the fixture; it stays null when no
    // server is available.
    CDataBase* m_pDb = nullptr;

    int Count(const QString& strTable) { return m_pFx->AdminValue("SELECT COUNT(*) FROM " + strTable).toInt(); }

private slots:
    void initTestCase()
    {
        m_pFx = new DbTestFixture("door_records");
        // Leaves m_pDb null. That is allowed because init applies REQUIRE_TEST_DB to the same
        // server object ahead of each test body.
        if (!m_pFx->server.available())
            return;
        m_pDb = m_pFx->Start();
        // Trouble while the tables are set up shows only in GetLastError. Failing here keeps Qt
        // Test from running the test functions on a half-made database.
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
    }
    // The fixture is made before the server is looked for, so it is there to delete in a run
    // without a server too.
    void cleanupTestCase() { delete m_pFx; }

    // Qt Test calls this before each data row as well as before each plain test, so the rows of a
    // data-driven test do not see each other's records.
    void init()
    {
        REQUIRE_TEST_DB(m_pFx->server);
        // DELETE leaves indexes and constraints in place, so a test that removes one has to see to
        // its return. The tests compare IDs only with each other and never with fixed numbers.
        for (const char* szTable : {"ACM_RECORD", "ACM_ATTENDANCE_RECORD", "ACM_ALARMLOG"})
            QCOMPARE(m_pFx->AdminExec(QString("DELETE FROM %1").arg(szTable)), QString());
    }

    // The two rows take the two ways into the same store: vectors of one event, and one vector
    // with all of them. A re-delivery has to be recognised on both.
    void eventsStoredOnceWhenDeliveredTwice_data()
    {
        QTest::addColumn<bool>("bOneAtATime");
        QTest::newRow("live, one at a time") << true;
        QTest::newRow("drawn from the controller, as a batch") << false;
    }
    void eventsStoredOnceWhenDeliveredTwice()
    {
        QFETCH(bool, bOneAtATime);
        // The third event repeats the card of the first but comes five seconds later, so it is an
        // event of its own. Its attendance flag is 0, which gives three door records but only two
        // attendance swipes.
        const std::vector<ACCESS_CARDEVENT> events = {Swipe("1001", "P001", kMorning, 1),
                                                      Swipe("1002", "P002", kMorning, 1),
                                                      Swipe("1001", "P001", kMorning.addSecs(5), 0)};
        // The second round offers nothing new. It must still return true and leave no error text,
        // because a sender told of a failure would have reason to send the same events again.
        for (int nDelivery = 0; nDelivery < 2; ++nDelivery) {
            if (bOneAtATime) {
                for (const ACCESS_CARDEVENT& event : events)
                    QVERIFY2(m_pDb->AddOpenDoorRecords({event}), qPrintable(m_pDb->GetLastError()));
            } else {
                QVERIFY2(m_pDb->AddOpenDoorRecords(events), qPrintable(m_pDb->GetLastError()));
            }
            QCOMPARE(m_pDb->GetLastError(), QString());
        }
        // Six deliveries leave 3 door records, and the two flagged events leave 2 attendance rows.
        // A count of 4 here would mean that the attendance copy is written even when the door
        // record was already there.
        QCOMPARE(Count("ACM_RECORD"), 3);
        QCOMPARE(Count("ACM_ATTENDANCE_RECORD"), 2);

        // A controller's log drawn twice.
        std::vector<ACCESS_CARDEVENT> alarms = events;
        // The alarms keep the cards and times of the events stored above, so this also shows that
        // an event in ACM_RECORD does not keep its like out of the alarm log.
        for (ACCESS_CARDEVENT& alarm : alarms)
            alarm.ALARM_TYPE = 5;
        QVERIFY(m_pDb->AddAlarmRecords(alarms));
        // The repeated batch has to succeed as a whole and add nothing: 3 rows, not 6.
        QVERIFY2(m_pDb->AddAlarmRecords(alarms), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(Count("ACM_ALARMLOG"), 3);
    }

    // Two events at one reader in one second are both stored unless the second
    // is the first delivered again.
    void distinctEventsInOneSecondAreKept_data()
    {
        // The columns ending in A describe the event delivered first, those ending in B the
        // second; nRows is how many of the two must remain.
        QTest::addColumn<int>("nOpenTypeA");
        QTest::addColumn<int>("nStatusA");
        QTest::addColumn<int>("nResultA");
        QTest::addColumn<int>("nOpenTypeB");
        QTest::addColumn<int>("nStatusB");
        QTest::addColumn<int>("nResultB");
        QTest::addColumn<int>("nRows");
        // Status and result are equal here, so the method alone has to tell the two events apart.
        QTest::newRow("opened by method 6 after method 5") << 5 << 1 << 0 << 6 << 1 << 0 << 2;
        // This row and the next hold the same pair in both orders. Whichever comes first, the
        // other outcome is an event of its own and must not be swallowed as a copy.
        QTest::newRow("accepted after refused") << 1 << 0 << 16 << 1 << 1 << 0 << 2;
        QTest::newRow("refused after accepted") << 1 << 1 << 0 << 1 << 0 << 16 << 2;
        // Both deliveries have status 1 and differ only in OPEN_RESULT, 0 and then 16. The result
        // code is no part of what identifies an event, so one row remains.
        QTest::newRow("live, then drawn with its code") << 1 << 1 << 0 << 1 << 1 << 16 << 1;
        QTest::newRow("refused, delivered again") << 1 << 0 << 16 << 1 << 0 << 16 << 1;
    }
    void distinctEventsInOneSecondAreKept()
    {
        QFETCH(int, nOpenTypeA);
        QFETCH(int, nStatusA);
        QFETCH(int, nResultA);
        QFETCH(int, nOpenTypeB);
        QFETCH(int, nStatusB);
        QFETCH(int, nResultB);
        QFETCH(int, nRows);
        // The two events agree in device, door, reader, card and second. What is fetched from the
        // data row is their only difference.
        ACCESS_CARDEVENT first = Swipe("1001", "P001", kMorning);
        first.OPEN_TYPE = nOpenTypeA;
        first.EVENT_STATUS = nStatusA;
        first.OPEN_RESULT = nResultA;
        ACCESS_CARDEVENT second = Swipe("1001", "P001", kMorning);
        second.OPEN_TYPE = nOpenTypeB;
        second.EVENT_STATUS = nStatusB;
        second.OPEN_RESULT = nResultB;
        // Stored by separate calls, the second event meets a row already in the table. In the
        // batch further down it meets a row of its own store. Both cases must come to the same
        // count.
        QVERIFY2(m_pDb->AddOpenDoorRecords({first}), qPrintable(m_pDb->GetLastError()));
        QVERIFY2(m_pDb->AddOpenDoorRecords({second}), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(Count("ACM_RECORD"), nRows);
        // The same in one batch.
        QCOMPARE(m_pFx->AdminExec("DELETE FROM ACM_RECORD"), QString());
        QVERIFY2(m_pDb->AddOpenDoorRecords({first, second}), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(Count("ACM_RECORD"), nRows);
    }

    // Builds the state by hand: the unique key is dropped, copies are stored, and a new start has
    // to clear them and add the key. Without the clearing the key could not be created, since a
    // unique index is refused while duplicates exist.
    void olderRecordsGetTheEventKeyAndLoseTheirCopies()
    {
        // A database whose event key could not be added: it holds re-deliveries.
        QCOMPARE(m_pFx->AdminExec("ALTER TABLE ACM_RECORD DROP INDEX IX_RECORD_EVENT"), QString());
        ACCESS_CARDEVENT other = Swipe("1001", "P001", kMorning);
        other.OPEN_TYPE = 6;
        // With the key gone nothing stops a copy, so all four are stored: the same event as first,
        // second and fourth row, and one with OPEN_TYPE 6 as third.
        for (const ACCESS_CARDEVENT& event : {Swipe("1001", "P001", kMorning), Swipe("1001", "P001", kMorning),
                                              other, Swipe("1001", "P001", kMorning)})
            QVERIFY2(m_pDb->AddOpenDoorRecords({event}), qPrintable(m_pDb->GetLastError()));
        // Takes the time from the last row. The inner SELECT wrapped as R is needed because MySQL
        // does not let an UPDATE read its own target table directly in a subquery; a derived table
        // is worked out beforehand.
        QCOMPARE(m_pFx->AdminExec("UPDATE ACM_RECORD SET SWIPE_TIME = NULL WHERE ID = (SELECT MAX(ID) FROM "
                                  "(SELECT ID FROM ACM_RECORD) R)"),
                 QString());
        // The IDs are noted before the restart, so that it can be told afterwards which copy went
        // and not only how many. Four of them prove that the copies really were in the table.
        const QStringList ids = m_pFx->AdminColumn("SELECT ID FROM ACM_RECORD ORDER BY ID");
        QCOMPARE(ids.size(), 4);

        // Start runs the upgrade again and its result replaces the old pointer. Of the four noted
        // rows only ids[1] is a true copy, of ids[0], so three remain.
        m_pDb = m_pFx->Start();
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
        // The first copy stays, the event of another method too, and a row
        // without a time is no copy of anything.
        QCOMPARE(m_pFx->AdminColumn("SELECT ID FROM ACM_RECORD ORDER BY ID"), QStringList({ids[0], ids[2], ids[3]}));
        // SEQ_IN_INDEX puts the columns in key order, so the comparison fixes their order as well
        // as the set. OPEN_RESULT is not among them; an accepted and a refused event are kept
        // apart by DOOR_OPENED.
        QCOMPARE(m_pFx->AdminValue("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM "
                                   "information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                                   "AND INDEX_NAME = 'IX_RECORD_EVENT'"),
                 QString("DEVICE_CODE,CHANNEL_SEQ,UNIT_SEQ,CARD_NUMBER,SWIPE_TIME,OPEN_TYPE,DOOR_OPENED"));
        // Shows the new key at work: the event of ids[0] is accepted once more and the count stays
        // at 3.
        QVERIFY(m_pDb->AddOpenDoorRecords({Swipe("1001", "P001", kMorning)}));
        QCOMPARE(Count("ACM_RECORD"), 3);
    }

    // The server's messages need not be English: a duplicate is known by its
    // error number.
    void duplicateKnownByErrorNumberInAnyLanguage()
    {
        // SET SESSION holds for a single connection. The test means something only as long as the
        // stores below run on this thread's connection, the one taken here.
        QSqlQuery session(m_pDb->ThreadConnection());
        QVERIFY(m_pDb->ExecSql(&session, "SET SESSION lc_messages = 'de_DE'", true));
        // Two equal IDs in one statement force a duplicate error without depending on any stored
        // row.
        QVERIFY(!m_pDb->ExecSql(&session, "INSERT INTO ACM_ATTENDANCE_PERSON_RECORD (ID) VALUES (1), (1)", true));
        QCOMPARE(session.lastError().nativeErrorCode(), QString("1062"));
        // Guards the test itself: were the message still English, the stores below would prove
        // nothing about other languages.
        QVERIFY2(!session.lastError().text().contains("Duplicate entry"), qPrintable(session.lastError().text()));

        const ACCESS_CARDEVENT event = Swipe("1001", "P001", kMorning, 1);
        QVERIFY(m_pDb->AddOpenDoorRecords({event}));
        QVERIFY2(m_pDb->AddOpenDoorRecords({event}), qPrintable(m_pDb->GetLastError()));
        // The alarm log has a duplicate check of its own, so the single alarm store is delivered
        // twice as well.
        QVERIFY2(m_pDb->AddAlarmRecord(event), qPrintable(m_pDb->GetLastError()));
        QVERIFY2(m_pDb->AddAlarmRecord(event), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(Count("ACM_RECORD"), 1);
        QCOMPARE(Count("ACM_ALARMLOG"), 1);
        // The setting stays on the connection after this test, so the language is put back by
        // hand.
        QVERIFY(m_pDb->ExecSql(&session, "SET SESSION lc_messages = 'en_US'", true));
    }

    // A store is one transaction: an event the server refuses fails the whole
    // store, told once, and nothing of it is kept; one by one (as the event
    // recorder then stores them) only the refused event is lost.
    void failingEventFailsItsStoreWholeAndIsReported()
    {
        // A fault on demand: the server refuses the door record of card 6666.
        QCOMPARE(m_pFx->AdminExec("CREATE TRIGGER REFUSE_6666 BEFORE INSERT ON ACM_RECORD FOR EACH ROW "
                                  "IF NEW.CARD_NUMBER = '6666' THEN "
                                  "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'; END IF"),
                 QString());
        // The refused event stands in the middle: 1001 shows whether work already done is undone,
        // 1003 whether the events behind the refused one are still stored when sent alone.
        const std::vector<ACCESS_CARDEVENT> events = {Swipe("1001", "P001", kMorning, 1),
                                                      Swipe("6666", "P006", kMorning, 1),
                                                      Swipe("1003", "P003", kMorning, 1)};
        // Verdict and error text are kept now and checked further down, since the single stores
        // that follow set the error anew.
        const bool bStored = m_pDb->AddOpenDoorRecords(events);
        const QString strError = m_pDb->GetLastError();
        // Card 1001 was acceptable and came before the refused one. Zero rows therefore means that
        // it was taken back, not that it was never tried.
        QCOMPARE(Count("ACM_RECORD"), 0);
        QCOMPARE(Count("ACM_ATTENDANCE_RECORD"), 0);
        QStringList refused;
        // Sent alone, each event is a store of its own, so the refusal of 6666 cannot take its
        // neighbours along.
        for (const ACCESS_CARDEVENT& event : events)
            if (!m_pDb->AddOpenDoorRecords({event}))
                refused << event.CARD_NUMBER;
        // Dropped ahead of the remaining checks, because a failing check leaves the function at
        // once and the trigger would then refuse card 6666 in later tests too.
        m_pFx->AdminExec("DROP TRIGGER REFUSE_6666");

        QVERIFY(!bStored);
        // One refused event among three must give its message once, not once for each event of the
        // batch.
        QCOMPARE(strError.count("refused by the test"), 1);
        QCOMPARE(refused, QStringList({"6666"}));
        QCOMPARE(m_pFx->AdminColumn("SELECT CARD_NUMBER FROM ACM_RECORD ORDER BY ID"), QStringList({"1001", "1003"}));
        // No attendance swipe for an event whose door record was refused.
        QCOMPARE(m_pFx->AdminColumn("SELECT CARD_NUMBER FROM ACM_ATTENDANCE_RECORD ORDER BY CARD_NUMBER"),
                 QStringList({"1001", "1003"}));

        // An error text left from the refused store would show up here, although this store
        // succeeds.
        QVERIFY2(m_pDb->AddOpenDoorRecords({Swipe("1004", "P004", kMorning, 1)}), "a later store starts afresh");
        QCOMPARE(m_pDb->GetLastError(), QString());
    }

    // Lengths are compared in the database, because a value cut short on its way there would
    // otherwise pass without an error.
    void longValuesAreStoredWhole()
    {
        // Values as long as the columns they are copied from.
        ACCESS_CARDEVENT event = Swipe("123456789012345", "P001", kMorning, 1);
        event.SWIPE_NAME = QString(100, 'n');
        event.OWNER_NAME = QString(2000, 'd');
        event.CHANNEL_NAME = QString(100, 'c');
        event.READER_NAME = QString(100, 'r');
        event.MEMO = QString(500, 'a');
        // Another card with the same first ten digits, in the same second.
        const ACCESS_CARDEVENT other = Swipe("123456789099999", "P002", kMorning, 1);
        QVERIFY2(m_pDb->AddOpenDoorRecords({event, other}), qPrintable(m_pDb->GetLastError()));
        // CONCAT_WS packs the card and five lengths into one text for each row. The second row has
        // the values of Swipe: Wang is 4 characters, the department 8, the door 10, the reader 8
        // and the area 18.
        QCOMPARE(m_pFx->AdminColumn("SELECT CONCAT_WS('|', CARD_NUMBER, CHAR_LENGTH(SWIPE_NAME), CHAR_LENGTH(OWNER_DEP), "
                                    "CHAR_LENGTH(DOOR_NAME), CHAR_LENGTH(READER_NAME), CHAR_LENGTH(OWNER_AREA)) "
                                    "FROM ACM_ATTENDANCE_RECORD ORDER BY CARD_NUMBER"),
                 QStringList({"123456789012345|100|2000|100|100|500", "123456789099999|4|8|10|8|18"}));
        QCOMPARE(Count("ACM_RECORD"), 2);

        // An alarm without a person carries the door's area as its person text.
        ACCESS_CARDEVENT alarm = Swipe("", "", kMorning, 0);
        alarm.MEMO = QString(500, 'a');
        alarm.OWNER_NAME = QString(2000, 'd');
        QVERIFY2(m_pDb->AddAlarmRecord(alarm), qPrintable(m_pDb->GetLastError()));
        // Without card and code the 500 characters of MEMO land in ALARM_PICTURE, and the 2000 of
        // OWNER_NAME in HANDLE_USER. Both columns must hold the longest text the event can bring.
        QCOMPARE(m_pFx->AdminValue("SELECT CONCAT_WS('|', CHAR_LENGTH(ALARM_PICTURE), CHAR_LENGTH(HANDLE_USER)) "
                                   "FROM ACM_ALARMLOG"),
                 QString("500|2000"));
    }

    // The three events lie one second apart and are stored in that order, while the page lists the
    // newest first: rows[0] is the opened one, rows[1] the refused one and rows[2] the button.
    void storedTextsAndReadBack()
    {
        // The event arrives with card 1001, yet both the door record and the attendance copy must
        // hold an empty card, because no card takes part when a button opens the door.
        ACCESS_CARDEVENT button = Swipe("1001", "", kMorning, 1);
        button.OPEN_TYPE = 5;  // opened by button: no card
        ACCESS_CARDEVENT refused = Swipe("1002", "P'002", kMorning.addSecs(1));
        refused.EVENT_STATUS = 0;
        refused.OPEN_RESULT = 16;
        refused.SWIPE_NAME = "O'Brien \"Bob\"";
        refused.OWNER_NAME = "HQ\\\\Sales";  // the same path with doubled backslashes
        // Status 1 together with result 16: an accepted event is stored with result 0, so the code
        // survives only on the refused one.
        ACCESS_CARDEVENT opened = Swipe("1003", "P003", kMorning.addSecs(2));
        opened.OPEN_RESULT = 16;
        QVERIFY2(m_pDb->AddOpenDoorRecords({button, refused, opened}), qPrintable(m_pDb->GetLastError()));

        // The refused event came with doubled backslashes and the others with single ones. All
        // three rows must show the same single-backslash path.
        QCOMPARE(m_pFx->AdminColumn("SELECT CONCAT(CARD_NUMBER, '|', OPEN_RESULT, '|', OWNER_NAME, '|', MEMO) "
                                    "FROM ACM_RECORD ORDER BY ID"),
                 QStringList({"|0|HQ\\Sales|Building A\\Floor 1", "1002|16|HQ\\Sales|Building A\\Floor 1",
                              "1003|0|HQ\\Sales|Building A\\Floor 1"}));
        QCOMPARE(m_pFx->AdminValue("SELECT CARD_NUMBER FROM ACM_ATTENDANCE_RECORD"), QString(""));

        std::vector<ACCESS_CARDEVENT> rows;
        std::map<int, int> blocks;
        int nTotal = -1;
        // The arguments after nTotal are the row limit, the ID to start from (0 for the newest
        // row) and whether the block map is wanted. With a limit of 100 all three rows fit on the
        // page.
        QVERIFY(m_pDb->GetOpenDoorRecordPage(&rows, &blocks, WholeDay(), &nTotal, 100, 0, 1));
        QCOMPARE(nTotal, 3);
        QCOMPARE(int(rows.size()), 3);
        QCOMPARE(rows[1].SWIPE_NAME, QString("O'Brien \"Bob\""));
        QCOMPARE(rows[1].SWIPE_CODE, QString("P'002"));
        QCOMPARE(rows[1].OWNER_NAME, QString("HQ\\\\Sales"));  // read back doubled, as the pages expect
        QCOMPARE(rows[1].EVENT_STATUS, 0);
        QCOMPARE(rows[1].OPEN_RESULT, 16);
        QCOMPARE(rows[0].EVENT_STATUS, 1);
        QCOMPARE(rows[0].SWIPE_TIME, kMorning.addSecs(2));
    }

    // Every text and time of an event reaches the door record, its attendance
    // copy and the alarm log as given, in a batch as alone: the batch stores
    // write each row's values straight into one statement text.
    void valuesStoredAsGivenInEveryTable_data()
    {
        // The same text goes into every text field the test checks, and an invalid processing time
        // must arrive as NULL.
        QTest::addColumn<QString>("strText");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("operated");
        QTest::newRow("quotes") << "O'Brien \"Bob\"" << kMorning << kMorning;
        // Escaping only the quote would fail here: the backslash in front of it would cancel the
        // escape and end the text early. The next row tries the same on the closing quote of the
        // value.
        QTest::newRow("backslash before quote") << "a\\' OR '1'='1" << kMorning << kMorning;
        QTest::newRow("trailing backslash") << "Gate\\" << kMorning << kMorning;
        // The zero character is added as a QChar because a C string literal would end at it.
        QTest::newRow("control characters") << QString("a\nb\rc") + QChar(0x1a) + QChar(0) + "d" << kMorning
                                            << kMorning;
        QTest::newRow("four-byte characters") << QString::fromUtf8("\xf0\x9f\x98\x80 \xe9\x97\xa8")
                                              << kMorning << kMorning;
        // A statement filled in by QString::arg step by step would take these marks for its own
        // and put later values in their place.
        QTest::newRow("placeholders") << "%1 and %2" << kMorning << kMorning;
        QTest::newRow("first second of a day, no processing time")
            << "Gate" << QDateTime(QDate(2026, 1, 9), QTime(0, 0, 0)) << QDateTime();
        // The two times lie in different years, so a store that swaps them or uses one for both is
        // noticed.
        QTest::newRow("last second of a year") << "Gate" << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))
                                               << QDateTime(QDate(2026, 1, 1), QTime(0, 0, 1));
    }
    void valuesStoredAsGivenInEveryTable()
    {
        QFETCH(QString, strText);
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, operated);
        // The reader number is all that differs between the events. As part of the event key it
        // keeps them from being taken for copies, and it also gives the order for the queries
        // below.
        const auto event = [&](int nReader) {
            ACCESS_CARDEVENT e = Swipe(strText, strText, time, 1);
            e.UNIT_SEQ = nReader;
            e.CHANNEL_NAME = strText;
            e.READER_NAME = strText;
            e.SWIPE_NAME = strText;
            e.DEVICE_NAME = strText;
            e.HANDEL_MESSAGE = strText;
            e.OPERATE_TIME = operated;
            return e;
        };
        // Reader 1 is stored alone, 2 and 3 together, and a single comparison below covers both
        // ways of storing.
        QVERIFY2(m_pDb->AddOpenDoorRecords({event(1)}), qPrintable(m_pDb->GetLastError()));
        QVERIFY2(m_pDb->AddOpenDoorRecords({event(2), event(3)}), qPrintable(m_pDb->GetLastError()));
        QVERIFY2(m_pDb->AddAlarmRecords({event(1), event(2)}), qPrintable(m_pDb->GetLastError()));

        const QString strTime = time.toString("yyyy-MM-dd hh:mm:ss");
        // The word NULL matches the IFNULL in the queries. CONCAT_WS skips a NULL, so without it a
        // missing time would silently shorten the row.
        const QString strOperated = operated.isValid() ? operated.toString("yyyy-MM-dd hh:mm:ss") : "NULL";
        // Texts compared byte for byte by the server (its collation takes
        // every four-byte character for every other).
        const auto same = [&](const char* szColumn, const QString& strValue) {
            // Both places are filled by one call of arg, which does not look at inserted text
            // again. Two calls in a row would damage the value with placeholders.
            return QString(", BINARY %1 = BINARY %2").arg(szColumn, SqlQuote::Text(strValue));
        };
        const QString strTexts = same("CARD_NUMBER", strText) + same("SWIPE_CODE", strText) + same("SWIPE_NAME", strText);
        // Each byte comparison yields 1 when equal. The reader and four matches give 1|1|1|1|1 for
        // reader 1, followed by the two times; a damaged text would show as 0 in its own place.
        QCOMPARE(m_pFx->AdminColumn("SELECT CONCAT_WS('|', UNIT_SEQ" + same("CHANNEL_NAME", strText) + strTexts
                                    + ", SWIPE_TIME, IFNULL(OPERATE_TIME, 'NULL')) FROM ACM_RECORD ORDER BY UNIT_SEQ"),
                 QStringList({"1|1|1|1|1|" + strTime + "|" + strOperated, "2|1|1|1|1|" + strTime + "|" + strOperated,
                              "3|1|1|1|1|" + strTime + "|" + strOperated}));
        QCOMPARE(m_pFx->AdminColumn("SELECT CONCAT_WS('|', READER_SEQ" + same("DOOR_NAME", strText)
                                    + same("READER_NAME", strText) + strTexts
                                    + ", SWIPE_TIME) FROM ACM_ATTENDANCE_RECORD ORDER BY READER_SEQ"),
                 QStringList({"1|1|1|1|1|1|" + strTime, "2|1|1|1|1|1|" + strTime, "3|1|1|1|1|1|" + strTime}));
        // ALARM_PICTURE holds the person as name(code), here the test text twice, and HANDLE_DATE
        // takes the processing time.
        QCOMPARE(m_pFx->AdminColumn("SELECT CONCAT_WS('|', UNIT_SEQ" + same("CHANNEL_NAME", strText)
                                    + same("HANDEL_MESSAGE", strText) + same("DEVICE_NAME", strText)
                                    + same("ALARM_PICTURE", strText + "(" + strText + ")")
                                    + ", ALARM_DATE, IFNULL(HANDLE_DATE, 'NULL')) FROM ACM_ALARMLOG ORDER BY UNIT_SEQ"),
                 QStringList({"1|1|1|1|1|" + strTime + "|" + strOperated, "2|1|1|1|1|" + strTime + "|" + strOperated}));
    }

    // A record page of page size 10, so 2000 rows per block, over 4500
    // matching rows between others that do not match.
    void pageAndBlocksByTimeDoorCardAndPerson()
    {
        // The 4500 events run from 08:00:00 to 09:14:59, inside the day asked for. Every hundredth
        // second adds three that must be left out, 135 in all, so the table holds 4635 rows.
        std::vector<ACCESS_CARDEVENT> events;
        for (int i = 0; i < 4500; ++i) {
            events.push_back(Swipe("00001234", "P0042", kMorning.addSecs(i)));
            if (i % 100 == 0) {
                ACCESS_CARDEVENT otherDoor = Swipe("00001234", "P0042", kMorning.addSecs(i));
                otherDoor.CHANNEL_SEQ = 2;
                // Card 12345 begins with the digits asked for, and its person P0043 fits the
                // prefix P004. Only comparing the whole card number keeps this row out.
                ACCESS_CARDEVENT otherCard = Swipe("00012345", "P0043", kMorning.addSecs(i));
                ACCESS_CARDEVENT otherDay = Swipe("00001234", "P0042", kMorning.addDays(1).addSecs(i));
                events.insert(events.end(), {otherDoor, otherCard, otherDay});
            }
        }
        QVERIFY2(m_pDb->AddOpenDoorRecords(events), qPrintable(m_pDb->GetLastError()));

        OPENDOOR_QUERY_CONDITION condition = WholeDay();
        condition.strDeviceID = "7";
        condition.strDoorID = "1";
        // Typed short, but stored as 00001234; the query has to bring it to the stored form. The
        // person code below is a prefix and must fit P0042.
        condition.strCardNO = "1234";
        condition.strPersonID = "P004";

        std::vector<ACCESS_CARDEVENT> rows;
        std::map<int, int> blocks;
        int nTotal = -1;
        // Newest first, the page runs from second 4499 down to 4499 - 1999 = 2500. Blocks begin at
        // matching rows 0, 2000 and 4000, hence three entries, each holding the ID of the first
        // row of its block.
        QVERIFY2(m_pDb->GetOpenDoorRecordPage(&rows, &blocks, condition, &nTotal, 2000, 0, 1),
                 qPrintable(m_pDb->GetLastError()));
        QCOMPARE(nTotal, 4500);
        QCOMPARE(int(rows.size()), 2000);
        QCOMPARE(rows.front().SWIPE_TIME, kMorning.addSecs(4499));
        QCOMPARE(rows.back().SWIPE_TIME, kMorning.addSecs(2500));
        QCOMPARE(int(blocks.size()), 3);
        QCOMPARE(blocks[0], rows[0].ID);

        // The next block, and the last one.
        std::vector<ACCESS_CARDEVENT> next;
        std::map<int, int> unused;
        // Starting from blocks[1], the page includes that row itself and goes on at second 2499,
        // so no event is lost or shown twice between blocks. The closing 0 leaves the block map
        // untouched.
        QVERIFY(m_pDb->GetOpenDoorRecordPage(&next, &unused, condition, &nTotal, 2000, blocks[1], 0));
        QCOMPARE(int(next.size()), 2000);
        QCOMPARE(next.front().ID, blocks[1]);
        QCOMPARE(next.front().SWIPE_TIME, kMorning.addSecs(2499));
        QVERIFY(unused.empty());

        std::vector<ACCESS_CARDEVENT> last;
        // What remains is 4500 - 4000 = 500 rows, ending with the very first event.
        QVERIFY(m_pDb->GetOpenDoorRecordPage(&last, &unused, condition, &nTotal, 2000, blocks[2], 0));
        QCOMPARE(int(last.size()), 500);
        QCOMPARE(last.front().ID, blocks[2]);
        QCOMPARE(last.back().SWIPE_TIME, kMorning);
        for (const ACCESS_CARDEVENT& row : last)
            QVERIFY(row.CARD_NUMBER == "00001234" && row.CHANNEL_SEQ == 1 && row.SWIPE_CODE == "P0042");
    }

    void filtersMatchOnlyWhatTheOperatorTyped_data()
    {
        // Expected cards are written without leading zeros and from oldest to newest, the form the
        // test brings its results into.
        QTest::addColumn<QString>("strField");
        QTest::addColumn<QString>("strValue");
        QTest::addColumn<QStringList>("expectedCards");
        QTest::newRow("name prefix") << "name" << "Wa" << QStringList({"1", "2"});
        // Read as a pattern, W% would also find Wang and Wa; only the name that really contains a
        // percent sign may match.
        QTest::newRow("name wildcard is literal") << "name" << "W%" << QStringList({"4"});
        // As a pattern this would match Wa and more. No name begins with W and an underscore, so
        // nothing may be found.
        QTest::newRow("name underscore is literal") << "name" << "W_" << QStringList();
        QTest::newRow("card whole") << "card" << "00000001" << QStringList({"1"});
        // The card as typed is read in the one form cards are stored in.
        QTest::newRow("card short") << "card" << "1" << QStringList({"1"});
        QTest::newRow("card with blanks") << "card" << " 0000001 " << QStringList({"1"});
        QTest::newRow("card in lower case") << "card" << "c0ffee" << QStringList({"C0FFEE"});
        QTest::newRow("quote in card") << "card" << "1' OR '1'='1" << QStringList();
        // A record kept as another writer wrote it is found by that text.
        QTest::newRow("card as the customer writes it") << "card" << "0001234567" << QStringList({"1234567"});
        QTest::newRow("card stored short") << "card" << "AB12" << QStringList({"AB12"});
        QTest::newRow("person code prefix") << "code" << "P1" << QStringList({"1", "2"});
        // The page sends the path with doubled backslashes while it is stored with single ones, so
        // the filter has to reduce it first. The prefix then covers HQ\Sales and the level below
        // it.
        QTest::newRow("department prefix, doubled") << "dept" << "HQ\\\\Sa" << QStringList({"1", "4"});
        QTest::newRow("department other level") << "dept" << "HQ\\\\Se" << QStringList({"2"});
    }
    void filtersMatchOnlyWhatTheOperatorTyped()
    {
        QFETCH(QString, strField);
        QFETCH(QString, strValue);
        QFETCH(QStringList, expectedCards);

        // Cards as a controller reports them: 8 digits.
        auto event = [](const QString& strCard, const QString& strCode, const QString& strName,
                        const QString& strDept) {
            // Cards are padded to eight digits, and their hexadecimal value modulo 600 gives the
            // second: card 1 comes at second 1, C0FFEE at second 430. Distinct seconds give these
            // events a clear order in time.
            ACCESS_CARDEVENT e = Swipe(strCard.rightJustified(8, '0'), strCode,
                                       kMorning.addSecs(strCard.toInt(nullptr, 16) % 600));
            e.SWIPE_NAME = strName;
            e.OWNER_NAME = strDept;
            return e;
        };
        QVERIFY(m_pDb->AddOpenDoorRecords({event("1", "P11", "Wang", "HQ\\Sales"),
                                           event("2", "P12", "Wa", "HQ\\Service"),
                                           event("3", "Q13", "Li", "Plant"),
                                           event("4", "Q14", "W%x", "HQ\\Sales\\East"),
                                           event("C0FFEE", "Q15", "Li", "Plant")}));
        // Cards as "Sync cards" stores a customer's number, or as a short form.
        for (const QString& strCard : {QString("0001234567"), QString("AB12")}) {
            // Stored as they are, without padding. Name, department and code are chosen so that no
            // filter but the one on cards can find these two.
            ACCESS_CARDEVENT e = Swipe(strCard, "Z16", kMorning.addSecs(strCard.size()));
            e.SWIPE_NAME = "Zed";
            e.OWNER_NAME = "Yard";
            QVERIFY(m_pDb->AddOpenDoorRecords({e}));
        }
        OPENDOOR_QUERY_CONDITION condition = WholeDay();
        if (strField == "name")
            condition.strName = strValue;
        else if (strField == "card")
            condition.strCardNO = strValue;
        else if (strField == "code")
            condition.strPersonID = strValue;
        else
            condition.strDepartmentName = strValue;

        std::vector<ACCESS_CARDEVENT> rows;
        std::map<int, int> blocks;
        int nTotal = -1;
        QVERIFY2(m_pDb->GetOpenDoorRecordPage(&rows, &blocks, condition, &nTotal, 100, 0, 1),
                 qPrintable(m_pDb->GetLastError()));
        QStringList cards;
        // Walks the page backwards, since it lists the newest first, and strips leading zeros to
        // match the expected form.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            cards << QString(it->CARD_NUMBER).remove(QRegularExpression("^0+"));
        QCOMPARE(cards, expectedCards);
        // The total is counted under the same filter as the rows, so the two have to agree.
        QCOMPARE(nTotal, int(expectedCards.size()));
    }

    // The rows go down the order of choice: a person with a code is written as name(code) even
    // when a card is known, then comes the bare card, and the area is used when both are empty.
    void alarmPersonText_data()
    {
        QTest::addColumn<QString>("strCode");
        QTest::addColumn<QString>("strCard");
        QTest::addColumn<QString>("expected");
        QTest::newRow("person") << "0012" << "1001" << "Li(0012)";
        QTest::newRow("card only") << "" << "1001" << "1001";
        QTest::newRow("neither: the door's area") << "" << "" << "Building A\\Floor 1";
    }
    void alarmPersonText()
    {
        QFETCH(QString, strCode);
        QFETCH(QString, strCard);
        QFETCH(QString, expected);
        ACCESS_CARDEVENT alarm = Swipe(strCard, strCode, kMorning);
        alarm.SWIPE_NAME = "Li";
        alarm.ALARM_TYPE = 4;
        QVERIFY2(m_pDb->AddAlarmRecord(alarm), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_pFx->AdminValue("SELECT ALARM_PICTURE FROM ACM_ALARMLOG"), expected);
    }

    void alarmsStoredAndPaged()
    {
        ACCESS_CARDEVENT single = Swipe("", "", kMorning);
        single.ALARM_TYPE = 5;
        // Stored singly, this reader number is kept. The batch below contains the same number and
        // must store 0 for it.
        single.UNIT_SEQ = 1001;
        single.DEVICE_NAME = "127.0.0.2";
        QVERIFY(m_pDb->AddAlarmRecord(single));

        std::vector<ACCESS_CARDEVENT> batch;
        // The seconds are 60 + reader: 1061, 59 and 62. The order of time thus differs from the
        // order of storing, and that shows on the page below.
        for (int nReader : {1001, -1, 2}) {
            ACCESS_CARDEVENT alarm = Swipe("", "", kMorning.addSecs(60 + nReader));
            alarm.ALARM_TYPE = nReader == 2 ? 7 : 5;
            alarm.UNIT_SEQ = nReader;
            batch.push_back(alarm);
        }
        QVERIFY2(m_pDb->AddAlarmRecords(batch), qPrintable(m_pDb->GetLastError()));
        // The batch form clears readers out of range; the single form keeps them.
        QCOMPARE(m_pFx->AdminColumn("SELECT UNIT_SEQ FROM ACM_ALARMLOG ORDER BY ID"),
                 QStringList({"1001", "0", "0", "2"}));

        ALARM_QUERY_CONDITION condition;
        condition.strStartTime = "2026-03-02 00:00:00";
        condition.strEndTime = "2026-03-02 23:59:59";
        // These two values narrow nothing: alarms of type 5 and type 7 are all counted, giving 4.
        condition.nAlarmType = 15;
        condition.nHandleState = 4;
        std::vector<ACCESS_CARDEVENT> rows;
        std::map<int, int> blocks;
        int nTotal = -1;
        // Four alarms at two rows a page make two blocks.
        QVERIFY(m_pDb->GetAlarmRecordPage(&rows, &blocks, condition, &nTotal, 2, 0, 1));
        QCOMPARE(nTotal, 4);
        QCOMPARE(int(rows.size()), 2);
        QCOMPARE(int(blocks.size()), 2);
        // The first row is the alarm stored last, at second 62, although the one for reader 1001
        // lies at second 1061. The page follows the order of storing, not the alarm time.
        QCOMPARE(rows[0].ALARM_TYPE, 7);
        QCOMPARE(rows[0].UNIT_SEQ, 2);
        QCOMPARE(rows[0].HANDLE_STAT, 0);

        // Now both filters count: three alarms have type 5, the single one and two of the batch.
        // The single one was stored first and so comes last on the page.
        condition.nAlarmType = 5;
        condition.nHandleState = 0;
        rows.clear();
        QVERIFY(m_pDb->GetAlarmRecordPage(&rows, &blocks, condition, &nTotal, 100, 0, 0));
        QCOMPARE(nTotal, 3);
        QCOMPARE(rows.back().DEVICE_NAME, QString("127.0.0.2"));
        QCOMPARE(rows.back().SWIPE_TIME, kMorning);
    }

    // The indexes come with every start, also to a database that lacks them
    // (the persons' card index included: a person's card is looked for by it),
    // and a second start finds them in place.
    void upgradeAddsTheRecordIndexes()
    {
        // STATISTICS has one row for each column of an index, so the names are counted with
        // DISTINCT; IX_RECORD_EVENT alone would count seven times.
        const QString strIndexes = "SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE "
                                   "TABLE_SCHEMA = DATABASE() AND INDEX_NAME IN ('IX_RECORD_EVENT', "
                                   "'IX_ALARMLOG_EVENT', 'IX_ATTENDANCE_SWIPE_TIME', 'IX_RECORD_CARD', "
                                   "'IX_OWNER_CARD_NUMBER')";
        QCOMPARE(m_pFx->AdminValue(strIndexes), QString("5"));
        // Four of the five indexes are dropped here and below. Only IX_ALARMLOG_EVENT is left,
        // which is the 1 checked before the restart.
        QCOMPARE(m_pFx->AdminExec("ALTER TABLE ACM_RECORD DROP INDEX IX_RECORD_EVENT, DROP INDEX IX_RECORD_CARD"),
                 QString());
        QCOMPARE(m_pFx->AdminExec("ALTER TABLE ACM_ATTENDANCE_RECORD DROP INDEX IX_ATTENDANCE_SWIPE_TIME"), QString());
        QCOMPARE(m_pFx->AdminExec("ALTER TABLE ACM_owner DROP INDEX IX_OWNER_CARD_NUMBER"), QString());
        QCOMPARE(m_pFx->AdminValue(strIndexes), QString("1"));
        // The first start has to add what is missing. The second must find it there and report no
        // error, as creating an index that already exists would.
        for (int nStart = 0; nStart < 2; ++nStart) {
            m_pDb = m_pFx->Start();
            QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
            QCOMPARE(m_pFx->AdminValue(strIndexes), QString("5"));
        }
    }

    // A limit of 0 must not be taken as no limit. The call fails with an error text and leaves
    // nTotal at the -1 set before.
    void pageWithoutRowLimitIsRefused()
    {
        std::vector<ACCESS_CARDEVENT> rows;
        std::map<int, int> blocks;
        int nTotal = -1;
        QVERIFY(!m_pDb->GetOpenDoorRecordPage(&rows, &blocks, WholeDay(), &nTotal, 0, 0, 1));
        QVERIFY(!m_pDb->GetLastError().isEmpty());
        QCOMPARE(nTotal, -1);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file has to be included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestDoorRecords)
#include "tst_door_records.moc"
