// The 128 holiday slots against the real server: seeding, allotment, storing with
// dates and time group, freeing and the pending state.

#include "DbTestFixture.h"

#include <QtTest>

namespace {

// The type is 1 and the dates are set, where a seeded slot has type 0 and null dates, so a test
// that reads these values back knows they were stored. TIME_TEMP_ID 0 links no time group.
HOLIDAY NamedHoliday(int nSlot, const QString& strName)
{
    HOLIDAY holiday;
    holiday.HOLIDAY_NUMBNER = nSlot;
    holiday.HOLIDAY_NAME = strName;
    holiday.START_DATE = QDate(2026, 12, 24);
    holiday.END_DATE = QDate(2026, 12, 26);
    holiday.MEMO = "closed";
    holiday.TIME_TEMP_ID = 0;
    holiday.HOLIDAY_TYPE = 1;
    return holiday;
}

}  // namespace

class TestHolidays : public QObject
{
    Q_OBJECT

private:
    DbTestFixture m_fixture{"holidays"};
    // Null until initTestCase has started the fixture. Each later Start() result is assigned here
    // again, so the tests that follow use the newest instance.
    CDataBase* m_pDb = nullptr;

    // AdminExec answers with an error text, empty on success. A failed QCOMPARE returns from this
    // helper only, so by default the calling test runs on, already marked as failed.
    void Exec(const QString& strSql) { QCOMPARE(m_fixture.AdminExec(strSql), QString()); }

    // Reads the pending state past CDataBase, straight from the row. The tests expect "0" for
    // nothing pending, "2" after a store and "3" after a slot is freed.
    QString OperType(int nSlot)
    {
        return m_fixture.AdminValue(QString("SELECT Oper_Type FROM ACM_HOLIDAY WHERE HOLIDAY_NUMBNER = %1").arg(nSlot));
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_DB(m_fixture.server);
        m_pDb = m_fixture.Start();
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
    }
    void init()
    {
        // Without a started database there is nothing to reset, and the calls below would go
        // through a null pointer.
        if (!m_pDb)
            return;
        Exec("TRUNCATE TABLE ACM_HOLIDAY");
        // More than a check: the table was just emptied, and later tests update slot rows and
        // count 128 of them without another Start(), so they rely on this call to fill the slots
        // again.
        QCOMPARE(m_pDb->GetNewHolidayNo(), 1);
        // Holidays read back the name of their linked group, so a name left by one test, such as
        // 'Office', would show up in the next.
        Exec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = '' ");
    }

    void freshDatabaseHasExactly128FreeSlots()
    {
        // A start on an empty table seeds it; a second start seeds nothing again.
        Exec("TRUNCATE TABLE ACM_HOLIDAY");
        m_pDb = m_fixture.Start();
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_HOLIDAY"), QString("128"));
        // The name marks the row: a second seeding that rewrote the slots would wipe it while the
        // count stayed at 128. Slot 2 is used so that slot 1 is still the lowest free one.
        Exec("UPDATE ACM_HOLIDAY SET HOLIDAY_NAME = 'kept' WHERE HOLIDAY_NUMBNER = 2");
        m_pDb = m_fixture.Start();

        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_HOLIDAY"), QString("128"));
        // Together with the total of 128, 128 distinct numbers within 1 to 128 prove that each
        // slot exists exactly once.
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(DISTINCT HOLIDAY_NUMBNER) FROM ACM_HOLIDAY "
                                      "WHERE HOLIDAY_NUMBNER BETWEEN 1 AND 128"),
                 QString("128"));
        QCOMPARE(m_fixture.AdminValue("SELECT HOLIDAY_NAME FROM ACM_HOLIDAY WHERE HOLIDAY_NUMBNER = 2"),
                 QString("kept"));
        QCOMPARE(m_pDb->GetNewHolidayNo(), 1);

        // The record starts with a name, dates, type and group name that a seeded slot lacks, so
        // any field GetHoliday left untouched would fail below.
        HOLIDAY seeded = NamedHoliday(0, "stale");
        seeded.GROUP_NAME = "stale";
        QVERIFY(m_pDb->GetHoliday(128, &seeded));
        QCOMPARE(seeded.HOLIDAY_NUMBNER, 128);
        QCOMPARE(seeded.HOLIDAY_NAME, QString());
        QCOMPARE(seeded.HOLIDAY_TYPE, 0);
        QCOMPARE(seeded.TIME_TEMP_ID, 0);
        QVERIFY(seeded.START_DATE.isNull());
        QVERIFY(seeded.END_DATE.isNull());
        QCOMPARE(seeded.GROUP_NAME, QString());
    }

    void allotsTheLowestFreeSlot_data()
    {
        QTest::addColumn<QString>("freed");
        QTest::addColumn<int>("expected");
        QTest::newRow("slots 2 and 9 free") << "2, 9" << 2;
        // With no free slot the answer is one past the last, 128 + 1 = 129, so callers must check
        // the number before they use it.
        QTest::newRow("all named") << "" << 129;
    }
    void allotsTheLowestFreeSlot()
    {
        QFETCH(QString, freed);
        QFETCH(int, expected);
        // Names the slots H1 to H128, so that only those listed in freed are free afterwards.
        Exec("UPDATE ACM_HOLIDAY SET HOLIDAY_NAME = CONCAT('H', HOLIDAY_NUMBNER)");
        // An empty list would give "IN ()", which is a syntax error in the server's SQL.
        if (!freed.isEmpty())
            Exec(QString("UPDATE ACM_HOLIDAY SET HOLIDAY_NAME = '' WHERE HOLIDAY_NUMBNER IN (%1)").arg(freed));
        QCOMPARE(m_pDb->GetNewHolidayNo(), expected);
        if (expected > 128) {
            HOLIDAY none;
            // A slot number out of range is "not found": the call returns false but leaves no
            // error text, which tells it apart from a failed query.
            QVERIFY(!m_pDb->GetHoliday(expected, &none));
            QCOMPARE(m_pDb->GetLastError(), QString());
        }
    }

    void blankNameIsRefused()
    {
        QVERIFY(!m_pDb->ModifyHoliday(NamedHoliday(1, " \t ")));
        QVERIFY2(m_pDb->GetLastError().contains("blanks"), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(OperType(1), QString("0"));
        QCOMPARE(m_pDb->GetNewHolidayNo(), 1);
        // Free slots have an empty name, and a collation that pads with spaces treats '  ' and ''
        // as equal. A plain comparison could so mark every free slot as deleted; the call must
        // succeed and change nothing.
        QVERIFY(m_pDb->DeleteHolidayByName("  "));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_HOLIDAY WHERE Oper_Type <> '0'"), QString("0"));

        // Older versions let a name of blanks through; such a slot is taken.
        Exec("UPDATE ACM_HOLIDAY SET HOLIDAY_NAME = '  ' WHERE HOLIDAY_NUMBNER = 1");
        // The same padding matters here: if '  ' counted as '', slot 1 would be given out again
        // instead of 2.
        QCOMPARE(m_pDb->GetNewHolidayNo(), 2);
    }

    void allotFreeAndReallotTheLowestSlot()
    {
        // Asking for a number reserves nothing; a slot is taken only once ModifyHoliday has stored
        // a name in it. Each round must therefore store before the next one asks.
        for (int nExpected = 1; nExpected <= 3; ++nExpected) {
            const int nSlot = m_pDb->GetNewHolidayNo();
            QCOMPARE(nSlot, nExpected);
            QVERIFY(m_pDb->ModifyHoliday(NamedHoliday(nSlot, QString("Day %1").arg(nSlot))));
            QCOMPARE(OperType(nSlot), QString("2"));
        }
        QVERIFY(m_pDb->DeleteHoliday(2));
        QCOMPARE(OperType(2), QString("3"));
        // A freed slot can be given again while its deletion is still pending. Slot 2 comes before
        // the untouched slot 4, and storing in it turns its state from "3" back to "2".
        QCOMPARE(m_pDb->GetNewHolidayNo(), 2);
        QVERIFY(m_pDb->ModifyHoliday(NamedHoliday(2, "Again")));
        QCOMPARE(OperType(2), QString("2"));
        QCOMPARE(m_pDb->GetNewHolidayNo(), 4);
    }

    void storedHolidayReadsBackWithItsTimeGroup()
    {
        Exec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = 'Office' WHERE GROUP_NUMBNER = 4");
        HOLIDAY linked = NamedHoliday(1, "New Year");
        linked.TIME_TEMP_ID = 4;
        // Group 5 exists but init() blanked its name, so this holiday must still be listed, with
        // an empty group name. Its null start date must also come back as null.
        HOLIDAY toFreeGroup = NamedHoliday(2, "Free group");
        toFreeGroup.TIME_TEMP_ID = 5;
        toFreeGroup.START_DATE = QDate();
        QVERIFY(m_pDb->ModifyHoliday(linked));
        QVERIFY(m_pDb->ModifyHoliday(toFreeGroup));

        HOLIDAY one;
        QVERIFY(m_pDb->GetHoliday(1, &one));
        QCOMPARE(one.HOLIDAY_NAME, QString("New Year"));
        QCOMPARE(one.START_DATE, QDate(2026, 12, 24));
        QCOMPARE(one.END_DATE, QDate(2026, 12, 26));
        QCOMPARE(one.MEMO, QString("closed"));
        QCOMPARE(one.HOLIDAY_TYPE, 1);
        QCOMPARE(one.GROUP_NAME, QString("Office"));

        std::vector<HOLIDAY> all;
        QVERIFY(m_pDb->GetAllHoliday(&all));
        // Only the two named slots are listed; the 126 free ones are left out.
        QCOMPARE(int(all.size()), 2);
        for (const HOLIDAY& holiday : all) {
            QCOMPARE(holiday.GROUP_NAME, holiday.HOLIDAY_NUMBNER == 1 ? QString("Office") : QString());
            if (holiday.HOLIDAY_NUMBNER == 2)
                QVERIFY(holiday.START_DATE.isNull());
        }

        // The upload's list carries no group names.
        std::vector<HOLIDAY> pending;
        QVERIFY(m_pDb->GetChangedHoliday(&pending));
        QCOMPARE(int(pending.size()), 2);
        for (const HOLIDAY& holiday : pending)
            QCOMPARE(holiday.GROUP_NAME, QString());
    }

    // Freeing clears the name but keeps the row and its dates. The slot leaves GetAllHoliday at
    // once, yet stays in GetChangedHoliday until SetHolidaySyncOK resets its state to "0".
    void freedSlotStaysPendingUntilWritten()
    {
        QVERIFY(m_pDb->ModifyHoliday(NamedHoliday(1, "Gone")));
        QVERIFY(m_pDb->DeleteHoliday(1));

        std::vector<HOLIDAY> all;
        QVERIFY(m_pDb->GetAllHoliday(&all));
        QVERIFY(all.empty());
        std::vector<HOLIDAY> pending;
        QVERIFY(m_pDb->GetChangedHoliday(&pending));
        QCOMPARE(int(pending.size()), 1);
        QCOMPARE(pending[0].HOLIDAY_NAME, QString());
        QCOMPARE(pending[0].START_DATE, QDate(2026, 12, 24));

        QVERIFY(m_pDb->SetHolidaySyncOK(1));
        pending.clear();
        QVERIFY(m_pDb->GetChangedHoliday(&pending));
        QVERIFY(pending.empty());
        QCOMPARE(OperType(1), QString("0"));
    }

    void deleteByNameFreesEverySlotWithTheName()
    {
        QVERIFY(m_pDb->ModifyHoliday(NamedHoliday(1, "Fair")));
        QVERIFY(m_pDb->ModifyHoliday(NamedHoliday(2, "Other")));
        QVERIFY(m_pDb->ModifyHoliday(NamedHoliday(3, "Fair")));
        QVERIFY(m_pDb->DeleteHolidayByName("Fair"));
        QVERIFY(m_pDb->DeleteHolidayByName("nothing"));
        // Slots 4 to 128 are free and have empty names; if an empty name matched them, they would
        // join 1 and 3 in the list below.
        QVERIFY(m_pDb->DeleteHolidayByName(""));
        QCOMPARE(m_fixture.AdminValue("SELECT GROUP_CONCAT(HOLIDAY_NUMBNER ORDER BY HOLIDAY_NUMBNER) FROM ACM_HOLIDAY "
                                      "WHERE Oper_Type = '3'"),
                 QString("1,3"));
        QCOMPARE(m_pDb->GetNewHolidayNo(), 1);
    }

    // The holiday editor's store, as the time group's: the slot is the
    // database's to decide at the store.
    void anEditorStoresInTheSlotTheDatabaseDecides_data()
    {
        QTest::addColumn<bool>("bNew");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("outcome");
        // 0 means that nothing may be stored.
        QTest::addColumn<int>("nStoredIn");
        QTest::newRow("new, its slot taken meanwhile") << true << "store 2" << int(CDataBase::SlotStore::Stored) << 3;
        QTest::newRow("changed") << false << "" << int(CDataBase::SlotStore::Stored) << 2;
        QTest::newRow("changed, its slot freed meanwhile") << false << "free 2" << int(CDataBase::SlotStore::Overtaken) << 0;
        // Slot 2 holds a name again at the save, so checking that it is taken is not enough: the
        // save must notice that the holiday in it is no longer the one that was loaded.
        QTest::newRow("changed, its slot freed and given again")
            << false << "free 2; store 2" << int(CDataBase::SlotStore::Overtaken) << 0;
    }
    void anEditorStoresInTheSlotTheDatabaseDecides()
    {
        QFETCH(bool, bNew);
        QFETCH(QString, meanwhile);
        QFETCH(int, outcome);
        QFETCH(int, nStoredIn);
        // Slot 1 is filled first, so the editor works on slot 2 in every row: as the lowest free
        // slot when new, as the stored "Fair" otherwise.
        QVERIFY(m_pDb->ModifyHoliday(NamedHoliday(1, "New year")));
        if (!bNew)
            QVERIFY(m_pDb->ModifyHoliday(NamedHoliday(2, "Fair")));
        HOLIDAY holiday;
        QVERIFY(m_pDb->GetHoliday(bNew ? m_pDb->GetNewHolidayNo() : 2, &holiday));
        QCOMPARE(holiday.HOLIDAY_NUMBNER, 2);
        holiday.HOLIDAY_NAME = "Mine";
        holiday.START_DATE = holiday.END_DATE = QDate(2026, 12, 24);
        for (const QString& strStep : meanwhile.split("; ", Qt::SkipEmptyParts)) {
            // "free 2" and "store 2" both give 2, the part after the first space. An empty
            // meanwhile yields no steps at all.
            const int nSlot = strStep.section(' ', 1).toInt();
            QVERIFY(strStep.startsWith("free") ? m_pDb->DeleteHoliday(nSlot)
                                               : m_pDb->ModifyHoliday(NamedHoliday(nSlot, "Theirs")));
        }
        // Slots 2 and 3 are the ones a save could touch. Including SYNC_VERSION means a refused
        // save that only raised a version would be caught too.
        const QString strBefore =
            m_fixture.AdminValue("SELECT GROUP_CONCAT(HOLIDAY_NUMBNER, ':', HOLIDAY_NAME, ':', SYNC_VERSION ORDER BY "
                                 "HOLIDAY_NUMBNER) FROM ACM_HOLIDAY WHERE HOLIDAY_NUMBNER IN (2, 3)");

        QCOMPARE(int(m_pDb->SaveEditedHoliday(&holiday, bNew)), outcome);
        if (nStoredIn == 0) {
            QVERIFY(!m_pDb->GetLastError().isEmpty());
            QCOMPARE(m_fixture.AdminValue("SELECT GROUP_CONCAT(HOLIDAY_NUMBNER, ':', HOLIDAY_NAME, ':', SYNC_VERSION "
                                          "ORDER BY HOLIDAY_NUMBNER) FROM ACM_HOLIDAY WHERE HOLIDAY_NUMBNER IN (2, 3)"),
                     strBefore);
            return;
        }
        // The save writes the decided slot back into the caller's record: loaded as 2, it becomes
        // 3 when 2 was taken meanwhile. The version in the record must match the row as well.
        QCOMPARE(holiday.HOLIDAY_NUMBNER, nStoredIn);
        QCOMPARE(m_fixture.AdminValue(QString("SELECT CONCAT_WS('/', HOLIDAY_NAME, START_DATE, Oper_Type, SYNC_VERSION) "
                                              "FROM ACM_HOLIDAY WHERE HOLIDAY_NUMBNER = %1")
                                          .arg(nStoredIn)),
                 QString("Mine/2026-12-24/2/%1").arg(holiday.nSyncVersion));
    }

    void quotesInTextsAreStoredAsTyped()
    {
        // The quote would end an SQL literal early, and %3 or %5 would be replaced if the text
        // passed through a later QString::arg() call.
        HOLIDAY holiday = NamedHoliday(7, "St. John's Day %3 %5'); DROP TABLE ACM_HOLIDAY; --");
        // The server's SQL reads a backslash as an escape character by default, so an unescaped
        // one would be lost.
        holiday.MEMO = "back\\slash and 'quote' %6 %8";
        QVERIFY2(m_pDb->ModifyHoliday(holiday), qPrintable(m_pDb->GetLastError()));
        HOLIDAY loaded;
        QVERIFY(m_pDb->GetHoliday(7, &loaded));
        QCOMPARE(loaded.HOLIDAY_NAME, holiday.HOLIDAY_NAME);
        QCOMPARE(loaded.MEMO, holiday.MEMO);
        QCOMPARE(loaded.START_DATE, holiday.START_DATE);
        QCOMPARE(loaded.HOLIDAY_TYPE, 1);
        // Deleting by name has to treat the text the same way, or it would not find the row.
        QVERIFY(m_pDb->DeleteHolidayByName(holiday.HOLIDAY_NAME));
        QCOMPARE(OperType(7), QString("3"));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_HOLIDAY"), QString("128"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHolidays)
#include "tst_holidays.moc"
