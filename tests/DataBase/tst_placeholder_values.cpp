// Values that look like the place-holders of a statement template ("%1", "%2",
// "%9") are stored and read back as they are, through writers of the persons,
// the controllers, the right changes, the door records and the holidays. A
// template filled by a chain of arg() calls would take such a value's "%N" for
// one of its own place-holders.

#include "SharedDbFixture.h"
#include "TestDevices.h"

#include <QtTest>

namespace {

// Lies inside the one-day window the door record branch queries, so a new date here needs the same
// date in that branch's start and end strings.
const QDateTime kSwipeTime(QDate(2026, 3, 2), QTime(8, 0, 0));

}  // namespace

// One data-driven slot runs every writer with every value. Each row writes through CDataBase,
// reads back through the same object and compares, so a value must survive both the statement that
// stores it and the one that looks it up.
class TestPlaceholderValues : public QObject
{
    Q_OBJECT

private:
    SharedDbFixture m_fx;
    // Set by initTestCase from the fixture and used by all rows; the class never deletes it.
    CDataBase* m_pDb = nullptr;

private slots:
    void initTestCase() { m_pDb = m_fx.Start("placeholders"); }
    void cleanupTestCase() { m_fx.Release(); }

    // Qt Test calls this before each data row, not once per class. The branches reuse fixed keys
    // such as controller 4, which would otherwise meet the row left by the previous value.
    void init()
    {
        REQUIRE_TEST_DB(m_fx->server);
        QCOMPARE(m_fx.Clear({"ACM_owner", "ACM_OWNER_EXIT", "ACM_DEV_CONTROL", "ACM_DEV_DOOR", "acm_record"}),
                 QString());
        // The name of this table is known only at run time from the database object, so it is
        // emptied by its own statement.
        QCOMPARE(m_fx->AdminExec("DELETE FROM `" + m_pDb->GetDeviceRightChangeTable() + "`"), QString());
    }

    void valuesAreStoredAsGiven_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("value");
        // Five writers times three values give 15 rows. The last branch of the test is a plain
        // else, so a writer name added here without its own branch would run as a holiday.
        for (const char* pWriter : {"person", "controller", "right change", "door record", "holiday"}) {
            // For example, "%1,%2" filled by arg("%2") and then arg("x") ends as "x,x" instead of
            // "%2,x". The values reach addRow as arguments, not as its format, so their percent
            // signs stay literal.
            for (const char* pValue : {"%1", "%2 and %9", "50%1%2%9%"})
                QTest::addRow("%s %s", pWriter, pValue) << QString(pWriter) << QString(pValue);
        }
    }

    void valuesAreStoredAsGiven()
    {
        QFETCH(QString, writer);
        QFETCH(QString, value);
        if (writer == "person") {
            STAFF staff;
            // The value is part of the key too, so the lookup in GetStaff has to carry it as well.
            staff.OWNER_CODE = "P" + value;
            staff.OWNER_Name = value;
            staff.CARD_NUMBER = "1001";
            staff.START_DATE = QDate(2026, 1, 1);
            staff.END_DATE = QDate(2036, 1, 1);
            staff.ORVOSTATUS = 1;
            QVERIFY2(m_pDb->AddStaff(staff), qPrintable(m_pDb->GetLastError()));
            // Set only after the insert, so finding it below proves that ModifyStaff wrote it,
            // while the name must survive the same update.
            staff.DEPT_FULL_NAME = value;
            QVERIFY2(m_pDb->ModifyStaff(staff, false, QString(), QString()), qPrintable(m_pDb->GetLastError()));
            STAFF read;
            read.OWNER_CODE = staff.OWNER_CODE;
            QVERIFY(m_pDb->GetStaff(&read));
            QCOMPARE(read.OWNER_Name, value);
            QCOMPARE(read.DEPT_FULL_NAME, value);
        } else if (writer == "controller") {
            DEVICE device;
            device.DEVICE_CODE = 4;
            device.DEVICE_IP = "127.0.0.5";
            device.DEVICE_Type = 1;
            device.DEVICE_Memo = value;
            DEVICE_DOOR door;
            door.DEVICE_CODE = 4;
            door.DOOR_NAME = value;
            device.doors.push_back(door);
            QVERIFY2(m_pDb->AddDevice(device), qPrintable(m_pDb->GetLastError()));
            // Left out of the insert, so reading it back proves the update stored it.
            device.DEVICE_LOGIN_PWD = value;
            QVERIFY2(m_pDb->ModifyDevice(AtStoredVersion(device)), qPrintable(m_pDb->GetLastError()));
            DEVICE read;
            read.DEVICE_CODE = 4;
            QVERIFY(m_pDb->GetDevice(&read));
            QCOMPARE(read.DEVICE_Memo, value);
            QCOMPARE(read.DEVICE_LOGIN_PWD, value);
            // A failed QCOMPARE leaves the function, which keeps the next line from indexing an
            // empty list.
            QCOMPARE(int(read.doors.size()), 1);
            QCOMPARE(read.doors[0].DOOR_NAME, value);
        } else if (writer == "right change") {
            ACCESSRIGHT right;
            right.OWNER_CODE = "P" + value;
            right.DEVICE_CODE = 3;
            right.DOOR_CODE = 8;
            right.TIME_TEMPLATE_ID = value;
            right.Oper_Type = 1;
            // A right is stored for a stored person on a stored controller only.
            QCOMPARE(m_fx->AdminExec("INSERT IGNORE INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP) VALUES (3, '127.0.0.3')"),
                     QString());
            // Joined with + rather than arg(), so the percent signs stay as they are. The test
            // values hold no quote or backslash and need no escaping here.
            QCOMPARE(m_fx->AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER) VALUES ('"
                                     + right.OWNER_CODE + "', 'Holder', '1001')"),
                     QString());
            QVERIFY2(m_pDb->SaveRightChange(right, 0), qPrintable(m_pDb->GetLastError()));
            // The second edit updates the pending row.
            ACCESSRIGHT pending;
            pending.OWNER_CODE = right.OWNER_CODE;
            pending.DEVICE_CODE = 3;
            QCOMPARE(m_pDb->GetStaffRight(&pending, 0, true), 1);
            // GetStaffRight returns 1 even when no row exists, with source 2, so this check is
            // what shows that the pending row was read.
            QCOMPARE(pending.RIGHT_SOURCE, 1);
            // Doubled, for example "%1%1", to tell the updated row from the first save.
            pending.TIME_TEMPLATE_ID = value + value;
            QVERIFY2(m_pDb->SaveRightChange(pending, 0), qPrintable(m_pDb->GetLastError()));
            ACCESSRIGHT read;
            read.OWNER_CODE = right.OWNER_CODE;
            read.DEVICE_CODE = 3;
            QCOMPARE(m_pDb->GetStaffRight(&read, 0, true), 1);
            QCOMPARE(read.TIME_TEMPLATE_ID, value + value);
            QCOMPARE(read.DOOR_CODE, 8);
        } else if (writer == "door record") {
            ACCESS_CARDEVENT event;
            event.DEVICE_CODE = 7;
            event.CHANNEL_SEQ = 1;
            event.CHANNEL_NAME = value;
            event.READER_NAME = value;
            event.UNIT_SEQ = 1;
            event.CARD_NUMBER = "1001";
            event.SWIPE_CODE = "P" + value;
            event.SWIPE_NAME = value;
            event.SWIPE_TIME = kSwipeTime;
            event.OPERATE_TIME = kSwipeTime;
            event.EVENT_STATUS = 1;
            QVERIFY2(m_pDb->AddOpenDoorRecords({event}), qPrintable(m_pDb->GetLastError()));
            OPENDOOR_QUERY_CONDITION condition;
            condition.strStartTime = "2026-03-02 00:00:00";
            condition.strEndTime = "2026-03-02 23:59:59";
            std::vector<ACCESS_CARDEVENT> rows;
            std::map<int, int> blocks;
            int nTotal = 0;
            QVERIFY2(m_pDb->GetOpenDoorRecordPage(&rows, &blocks, condition, &nTotal, 100, 0, 0),
                     qPrintable(m_pDb->GetLastError()));
            QCOMPARE(int(rows.size()), 1);
            QCOMPARE(rows[0].CHANNEL_NAME, value);
            QCOMPARE(rows[0].SWIPE_CODE, event.SWIPE_CODE);
            QCOMPARE(rows[0].SWIPE_NAME, value);
        } else {
            // The holidays are not among the tables init empties, so this branch removes its own
            // entry at the end.
            HOLIDAY holiday;
            holiday.HOLIDAY_NUMBNER = 3;
            holiday.HOLIDAY_NAME = value;
            holiday.START_DATE = QDate(2026, 12, 24);
            holiday.END_DATE = QDate(2026, 12, 26);
            holiday.MEMO = value;
            holiday.HOLIDAY_TYPE = 1;
            QVERIFY2(m_pDb->ModifyHoliday(holiday), qPrintable(m_pDb->GetLastError()));
            HOLIDAY read;
            QVERIFY(m_pDb->GetHoliday(3, &read));
            QCOMPARE(read.HOLIDAY_NAME, value);
            QCOMPARE(read.MEMO, value);
            QCOMPARE(read.END_DATE, holiday.END_DATE);
            QVERIFY(m_pDb->DeleteHolidayByName(value));
            // Reading number 3 still succeeds after the delete but gives an empty name. Reusing
            // the filled object shows that GetHoliday overwrites the old name.
            QVERIFY(m_pDb->GetHoliday(3, &read));
            QCOMPARE(read.HOLIDAY_NAME, QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestPlaceholderValues)
#include "tst_placeholder_values.moc"
