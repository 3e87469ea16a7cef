// The 128 time-group slots against the real server: seeding, allotment of the
// lowest free slot, storing and loading with the day flag, and the pending state.

#include "DbTestFixture.h"
#include "Language.h"
#include "OtherClientThread.h"
#include "TestDevices.h"

#include <QtTest>

#include <memory>

class TestTimeGroups : public QObject
{
    Q_OBJECT

private:
    DbTestFixture m_fixture{"timegroups"};
    CDataBase* m_pDb = nullptr;

    // work on the other client's thread, as the client strClient (its
    // uploads apart from this one's), waited for.
    qint64 OnOtherClient(OtherClientThread& other, const QString& strClient, const std::function<qint64()>& work)
    {
        return other.Run([&] {
            const QString strOwn = m_pDb->GetScheduleClient();
            m_pDb->UseScheduleClient(strClient);
            const qint64 nResult = work();
            m_pDb->UseScheduleClient(strOwn);
            return nResult;
        });
    }
    // Uploads of slot 3 to controller 5 alone: what was uploaded before is
    // gone, and no holiday is pending.
    void UploadSite()
    {
        Exec("DELETE FROM ACM_DEV_CONTROL");
        Exec("DELETE FROM ACM_SCHEDULE_DEVICE_SYNC");
        Exec("DELETE FROM ACM_SCHEDULE_UPLOAD_SLOT");
        Exec("DELETE FROM ACM_SCHEDULE_UPLOAD");
        Exec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, ENABLE) VALUES (5, 1)");
        Exec("UPDATE ACM_HOLIDAY SET HOLIDAY_NAME = '', Oper_Type = '0'");
    }
    // Slot 3 stored again: the store it is now, -1 when refused.
    qint64 StoreSlot3()
    {
        return m_pDb->ModifyTimeGroup(NamedGroup(3, "Day"))
                   ? m_fixture.AdminValue("SELECT SYNC_VERSION FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = 3").toLongLong()
                   : -1;
    }
    // An upload of the calling thread's client that read slot 3 at nStore; 0 when refused.
    qint64 BeginUpload(qint64 nStore)
    {
        const qint64 nUpload = m_pDb->BeginScheduleUpload(false);
        return nUpload > 0 && m_pDb->NoteScheduleUploadSlots(nUpload, {{3, nStore}}) ? nUpload : 0;
    }
    // Controller 5's report that nUpload wrote slot 3 at nStore; 1 when taken.
    qint64 Written(qint64 nStore, qint64 nUpload) { return m_pDb->SetTimeGroupSyncOK(3, 5, nStore, nUpload) ? 1 : 0; }
    // The slots still offered to controller 5.
    int Offered()
    {
        std::vector<TIME_GROUP> groups;
        return m_pDb->GetChangedTimeGroup(&groups, 5) ? int(groups.size()) : -1;
    }
    // This client's database connection killed by the server; with bAgain
    // made again at once (the next statement), else left for a later one.
    void KillConnection(bool bAgain)
    {
        const QString strId = m_pDb->QueryFirstValue("SELECT CONNECTION_ID()", 0);
        QVERIFY(!strId.isEmpty());
        Exec("KILL CONNECTION " + strId);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_fixture.AdminValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + strId),
            QString("0"), 10000);
        if (bAgain)
            QVERIFY(m_pDb->QueryFirstValue("SELECT CONNECTION_ID()", 0) != strId);
    }

    void Exec(const QString& strSql) { QCOMPARE(m_fixture.AdminExec(strSql), QString()); }

    QString OperType(int nSlot)
    {
        return m_fixture.AdminValue(
            QString("SELECT Oper_Type FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = %1").arg(nSlot));
    }
    // Names every slot, as a full installation would have them.
    void NameAllSlots() { Exec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = CONCAT('G', GROUP_NUMBNER)"); }
    void Reseed()
    {
        Exec("TRUNCATE TABLE ACM_TIME_GROUP");
        Exec("TRUNCATE TABLE ACM_TIME");
        QCOMPARE(m_pDb->GetNewTimeGroupNo(), 1);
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
        if (m_pDb)
            Reseed();
    }

    void freshDatabaseHasExactly128SeededSlots()
    {
        // A start on empty tables seeds them; a second start seeds nothing again.
        Exec("TRUNCATE TABLE ACM_TIME_GROUP");
        Exec("TRUNCATE TABLE ACM_TIME");
        m_pDb = m_fixture.Start();
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME_GROUP"), QString("128"));
        Exec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = 'kept' WHERE GROUP_NUMBNER = 2");
        m_pDb = m_fixture.Start();

        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME_GROUP"), QString("128"));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(DISTINCT GROUP_NUMBNER) FROM ACM_TIME_GROUP "
                                      "WHERE GROUP_NUMBNER BETWEEN 1 AND 128"),
                 QString("128"));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME"), QString("896"));
        QCOMPARE(m_fixture.AdminValue("SELECT GROUP_NAME FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = 2"),
                 QString("kept"));
        QCOMPARE(
            m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME_GROUP WHERE Oper_Type = '0' AND REPEAT_TYPE = '3'"),
            QString("128"));
        QCOMPARE(m_pDb->GetNewTimeGroupNo(), 1);

        TIME_GROUP seeded;
        QVERIFY(m_pDb->GetTimeGroup(128, &seeded));
        QCOMPARE(seeded.GROUP_NAME, QString());
        QCOMPARE(seeded.REPEAT_TYPE, 3);
        QCOMPARE(int(seeded.days.size()), 7);
        for (const TIME_GROUP_DAY& day : seeded.days) {
            QCOMPARE(day.TIME_TEMP_ID, 128);
            QCOMPARE(day.DAY_ENABLE, 1);
            QCOMPARE(day.TIME_Count, 1);
            QCOMPARE(day.TIME_START1, QString("00:00"));
            QCOMPARE(day.TIME_END1, QString("23:59"));
            QCOMPARE(day.TIME_END4, QString("00:00"));
        }
    }

    void emptySlotTableIsSeededAndStaleDaysGo()
    {
        // Day rows without slots are emptied before the seed inserts its own.
        Exec("TRUNCATE TABLE ACM_TIME_GROUP");
        QCOMPARE(m_pDb->GetNewTimeGroupNo(), 1);
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME"), QString("896"));

        // Slots present but no day rows: nothing is seeded.
        Exec("TRUNCATE TABLE ACM_TIME");
        QCOMPARE(m_pDb->GetNewTimeGroupNo(), 1);
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME"), QString("0"));
    }

    void failedLookUpAllotsNothingAndSeedsNothing()
    {
        Exec("RENAME TABLE ACM_TIME_GROUP TO acm_time_group_away");
        const int nSlot = m_pDb->GetNewTimeGroupNo();
        Exec("RENAME TABLE acm_time_group_away TO ACM_TIME_GROUP");
        QCOMPARE(nSlot, 0);
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME_GROUP"), QString("128"));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME"), QString("896"));
    }

    void allotsTheLowestFreeSlot_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<int>("expected");
        QTest::newRow("slots 3 and 7 free")
            << "UPDATE ACM_TIME_GROUP SET GROUP_NAME = '' WHERE GROUP_NUMBNER IN (3, 7)" << 3;
        QTest::newRow("all named") << "" << 129;
        QTest::newRow("named 1 to 5, no other rows") << "DELETE FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER > 5" << 6;
        // Older versions let a name of blanks through; such a slot is taken.
        QTest::newRow("slot 4 named with blanks") << "UPDATE ACM_TIME_GROUP SET GROUP_NAME = '   ' "
                                                     "WHERE GROUP_NUMBNER = 4" << 129;
    }
    void allotsTheLowestFreeSlot()
    {
        QFETCH(QString, setUp);
        QFETCH(int, expected);
        NameAllSlots();
        if (!setUp.isEmpty())
            Exec(setUp);
        QCOMPARE(m_pDb->GetNewTimeGroupNo(), expected);
        if (expected > 128) {
            TIME_GROUP none;
            QVERIFY(!m_pDb->GetTimeGroup(expected, &none));
        }
    }

    // Each group's day read goes through the statement execution: one the
    // server refuses fails the list with its reason, and one whose
    // connection was lost is made again, every group read whole.
    void aDayReadThatFailsFailsTheList_data()
    {
        using Fault = CDataBase::StatementFault;
        QTest::addColumn<int>("nFault");
        QTest::addColumn<int>("group");  // the day read it meets: the first group's or the second's
        QTest::addColumn<bool>("read");
        QTest::newRow("refused") << int(Fault::Refusal) << 1 << false;
        QTest::newRow("lock wait timed out") << int(Fault::LockWait) << 2 << false;
        QTest::newRow("connection lost, first group") << int(Fault::LostConnection) << 1 << true;
        QTest::newRow("connection lost, second group") << int(Fault::LostConnection) << 2 << true;
    }
    void aDayReadThatFailsFailsTheList()
    {
        QFETCH(int, nFault);
        const auto fault = CDataBase::StatementFault(nFault);
        QFETCH(int, group);
        QFETCH(bool, read);
        QVERIFY(m_pDb->ModifyTimeGroup(NamedGroup(3, "Day")));
        TIME_GROUP night = NamedGroup(5, "Night");
        night.days[2].TIME_END1 = "23:00";
        QVERIFY(m_pDb->ModifyTimeGroup(night));
        const auto lines = [](const std::vector<TIME_GROUP>& groups) {
            QStringList lines;
            for (const TIME_GROUP& g : groups)
                for (const TIME_GROUP_DAY& d : g.days)
                    lines << QString("%1 %2 %3 %4-%5").arg(g.GROUP_NUMBNER).arg(g.GROUP_NAME).arg(d.WEEEK_INDEX)
                                 .arg(d.TIME_START1, d.TIME_END1);
            return lines;
        };
        std::vector<TIME_GROUP> clean;
        QVERIFY(m_pDb->GetAllTimeGroup(&clean));
        QCOMPARE(lines(clean).size(), 14);

        std::vector<TIME_GROUP> groups;
        m_pDb->ArmStatementFault(group, fault, 1, "FROM ACM_TIME WHERE");
        const bool bRead = m_pDb->GetAllTimeGroup(&groups);
        m_pDb->DisarmStatementFault();
        QCOMPARE(bRead, read);
        if (read)
            QCOMPARE(lines(groups), lines(clean));
        else
            QVERIFY2(m_pDb->GetLastError().contains(fault == CDataBase::StatementFault::Refusal ? "refused" : "Lock wait"),
                     qPrintable(m_pDb->GetLastError()));
    }

    void blankNameIsRefused()
    {
        QVERIFY(!m_pDb->ModifyTimeGroup(NamedGroup(1, "   ")));
        QVERIFY2(m_pDb->GetLastError().contains("blanks"), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fixture.AdminValue("SELECT CONCAT(CHAR_LENGTH(GROUP_NAME), '|', Oper_Type) FROM ACM_TIME_GROUP "
                                      "WHERE GROUP_NUMBNER = 1"),
                 QString("0|0"));
        QCOMPARE(m_pDb->GetNewTimeGroupNo(), 1);
        // Freeing "the group of blanks" frees no free slot.
        QVERIFY(m_pDb->DeleteTimeGroupByName("  "));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME_GROUP WHERE Oper_Type <> '0'"), QString("0"));
    }

    void allotFreeAndReallotTheLowestSlot()
    {
        for (int nExpected = 1; nExpected <= 3; ++nExpected) {
            const int nSlot = m_pDb->GetNewTimeGroupNo();
            QCOMPARE(nSlot, nExpected);
            QVERIFY(m_pDb->ModifyTimeGroup(NamedGroup(nSlot, QString("Shift %1").arg(nSlot))));
        }
        QVERIFY(m_pDb->DeleteTimeGroup(2));
        QCOMPARE(OperType(2), QString("3"));
        QCOMPARE(m_pDb->GetNewTimeGroupNo(), 2);

        // Stored again before any upload: the controllers get the new group, not the deletion.
        QVERIFY(m_pDb->ModifyTimeGroup(NamedGroup(2, "Night")));
        QCOMPARE(OperType(2), QString("2"));
        QCOMPARE(m_pDb->GetNewTimeGroupNo(), 4);
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME WHERE TIME_TEMP_ID = 2"), QString("7"));

        QVERIFY(m_pDb->DeleteTimeGroupByName("Shift 1"));
        QCOMPARE(m_pDb->GetNewTimeGroupNo(), 1);
        QVERIFY(m_pDb->DeleteTimeGroupByName("no such group"));
        QVERIFY(m_pDb->DeleteTimeGroupByName(""));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME_GROUP WHERE Oper_Type = '3'"), QString("1"));
    }

    void dayFlagSurvivesStoreAndReload()
    {
        TIME_GROUP group = NamedGroup(5, "Weekdays");
        group.days[5].DAY_ENABLE = 0;  // Saturday
        group.days[6].DAY_ENABLE = 0;  // Sunday
        QVERIFY(m_pDb->ModifyTimeGroup(group));

        TIME_GROUP loaded;
        QVERIFY(m_pDb->GetTimeGroup(5, &loaded));
        std::vector<TIME_GROUP> named;
        QVERIFY(m_pDb->GetAllTimeGroup(&named));
        std::vector<TIME_GROUP> pending;
        QVERIFY(m_pDb->GetChangedTimeGroup(&pending));
        QCOMPARE(int(named.size()), 1);
        QCOMPARE(int(pending.size()), 1);
        for (const TIME_GROUP* pRead : {&loaded, &named[0], &pending[0]}) {
            QCOMPARE(int(pRead->days.size()), 7);
            for (const TIME_GROUP_DAY& day : pRead->days) {
                QCOMPARE(day.DAY_ENABLE, day.WEEEK_INDEX <= 5 ? 1 : 0);
                QCOMPARE(day.GROUP_NAME, QString("Weekdays"));
                QCOMPARE(day.TIME_END1, QString("12:30"));
            }
        }

        // Enabled again by the editor: the day counts again, with a defined count.
        loaded.days[5].DAY_ENABLE = 1;
        QVERIFY(m_pDb->ModifyTimeGroup(loaded));
        TIME_GROUP again;
        QVERIFY(m_pDb->GetTimeGroup(5, &again));
        int nEnabled = 0;
        for (const TIME_GROUP_DAY& day : again.days)
            nEnabled += day.DAY_ENABLE;
        QCOMPARE(nEnabled, 6);

        // Rows that hold no count at all read as enabled, never as something undefined.
        Exec("UPDATE ACM_TIME SET TIME_Count = NULL WHERE TIME_TEMP_ID = 5");
        TIME_GROUP legacy;
        QVERIFY(m_pDb->GetTimeGroup(5, &legacy));
        for (const TIME_GROUP_DAY& day : legacy.days)
            QCOMPARE(day.DAY_ENABLE, 1);
    }

    void freedSlotOffersEnabledDaysToTheNextGroup()
    {
        TIME_GROUP group = NamedGroup(1, "Mondays");
        for (size_t i = 1; i < group.days.size(); ++i)
            group.days[i].DAY_ENABLE = 0;
        QVERIFY(m_pDb->ModifyTimeGroup(group));
        QVERIFY(m_pDb->DeleteTimeGroup(1));

        TIME_GROUP reopened;
        QVERIFY(m_pDb->GetTimeGroup(m_pDb->GetNewTimeGroupNo(), &reopened));
        QCOMPARE(reopened.GROUP_NUMBNER, 1);
        for (const TIME_GROUP_DAY& day : reopened.days)
            QCOMPARE(day.DAY_ENABLE, 1);
    }

    void storingInsertsMissingDaysOnce()
    {
        Exec("DELETE FROM ACM_TIME WHERE TIME_TEMP_ID = 9");
        QVERIFY(m_pDb->ModifyTimeGroup(NamedGroup(9, "Late")));
        QVERIFY(m_pDb->ModifyTimeGroup(NamedGroup(9, "Late")));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME WHERE TIME_TEMP_ID = 9"), QString("7"));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME"), QString("896"));
    }

    // The editor shows the days by their place in the group: a day row stored
    // after the others still reads back in its place of the week.
    void aSlotReadsItsDaysInWeekOrder()
    {
        Exec("DELETE FROM ACM_TIME WHERE TIME_TEMP_ID = 4 AND WEEEK_INDEX IN ('1', '3')");
        QVERIFY(m_pDb->ModifyTimeGroup(NamedGroup(4, "Shift")));
        TIME_GROUP group;
        QVERIFY(m_pDb->GetTimeGroup(4, &group));
        QList<int> days;
        for (const TIME_GROUP_DAY& day : group.days)
            days << day.WEEEK_INDEX;
        QCOMPARE(days, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    }

    void pendingListAndWrittenMark()
    {
        QVERIFY(m_pDb->ModifyTimeGroup(NamedGroup(1, "Day")));
        QVERIFY(m_pDb->ModifyTimeGroup(NamedGroup(2, "Gone")));
        QVERIFY(m_pDb->SetTimeGroupSyncOK(1));
        QVERIFY(m_pDb->DeleteTimeGroup(2));

        std::vector<TIME_GROUP> pending;
        QVERIFY(m_pDb->GetChangedTimeGroup(&pending));
        QCOMPARE(int(pending.size()), 1);
        QCOMPARE(pending[0].GROUP_NUMBNER, 2);
        QCOMPARE(pending[0].GROUP_NAME, QString());
        QCOMPARE(pending[0].days[0].TIME_START1, QString("08:00"));  // its old days

        std::vector<TIME_GROUP> named;
        QVERIFY(m_pDb->GetAllTimeGroup(&named));
        QCOMPARE(int(named.size()), 1);
        QCOMPARE(named[0].GROUP_NAME, QString("Day"));

        QVERIFY(m_pDb->SetTimeGroupSyncOK(2));
        pending.clear();
        QVERIFY(m_pDb->GetChangedTimeGroup(&pending));
        QVERIFY(pending.empty());
        QCOMPARE(m_pDb->GetNewTimeGroupNo(), 2);
    }

    // A slot stays pending until every controller wrote it, in service or
    // not: one that was offline or out of service is still offered it, one
    // that wrote it is not, and storing
    // the slot again offers it to all of them once more. Time groups and
    // holidays alike.
    void eachControllerWritesAPendingSlot_data()
    {
        QTest::addColumn<bool>("bHoliday");
        QTest::newRow("time group") << false;
        QTest::newRow("holiday") << true;
    }

    void eachControllerWritesAPendingSlot()
    {
        QFETCH(bool, bHoliday);
        Exec("DELETE FROM ACM_DEV_CONTROL");
        Exec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, ENABLE) VALUES (5, 1), (9, 1), (6, 0)");
        Exec("UPDATE ACM_HOLIDAY SET HOLIDAY_NAME = '', Oper_Type = '0'");
        const int nSlot = 3;
        const auto store = [&] {
            if (!bHoliday)
                return m_pDb->ModifyTimeGroup(NamedGroup(nSlot, "Day"));
            HOLIDAY holiday;
            holiday.HOLIDAY_NUMBNER = nSlot;
            holiday.HOLIDAY_NAME = "May day";
            holiday.TIME_TEMP_ID = 0;
            holiday.HOLIDAY_TYPE = 1;
            return m_pDb->ModifyHoliday(holiday);
        };
        // A controller's report names the store it was given, as read for its upload.
        const auto storeCount = [&] {
            return m_fixture.AdminValue(QString("SELECT SYNC_VERSION FROM %1 WHERE %2 = %3")
                                            .arg(bHoliday ? "ACM_HOLIDAY" : "ACM_TIME_GROUP",
                                                 bHoliday ? "HOLIDAY_NUMBNER" : "GROUP_NUMBNER")
                                            .arg(nSlot))
                .toLongLong();
        };
        const auto writtenOf = [&](int nDevice, qint64 nStore) {
            return bHoliday ? m_pDb->SetHolidaySyncOK(nSlot, nDevice, nStore)
                            : m_pDb->SetTimeGroupSyncOK(nSlot, nDevice, nStore);
        };
        const auto written = [&](int nDevice) { return writtenOf(nDevice, storeCount()); };
        const auto offered = [&](int nDevice) {
            QList<int> numbers;
            if (bHoliday) {
                std::vector<HOLIDAY> holidays;
                m_pDb->GetChangedHoliday(&holidays, nDevice);
                for (const HOLIDAY& holiday : holidays)
                    numbers << holiday.HOLIDAY_NUMBNER;
            } else {
                std::vector<TIME_GROUP> groups;
                m_pDb->GetChangedTimeGroup(&groups, nDevice);
                for (const TIME_GROUP& group : groups)
                    numbers << group.GROUP_NUMBNER;
            }
            return numbers;
        };
        const QString strOperType = QString("SELECT Oper_Type FROM %1 WHERE %2 = %3")
                                        .arg(bHoliday ? "ACM_HOLIDAY" : "ACM_TIME_GROUP",
                                             bHoliday ? "HOLIDAY_NUMBNER" : "GROUP_NUMBNER")
                                        .arg(nSlot);

        const qint64 nBefore = storeCount();
        QVERIFY(store());
        // Controller 9 reports the slot as it was before the store, read for
        // an upload that ran meanwhile: it still has the new one to write.
        QVERIFY(writtenOf(9, nBefore));
        QVERIFY(written(5));
        QCOMPARE(m_fixture.AdminValue(strOperType), QString("2"));
        QCOMPARE(offered(5), QList<int>());
        QCOMPARE(offered(9), QList<int>{nSlot});

        // Changed again before 9 came back: 5 writes it again too.
        QVERIFY(store());
        QCOMPARE(offered(5), QList<int>{nSlot});
        QVERIFY(written(9));
        QVERIFY(written(5));
        QCOMPARE(offered(9), QList<int>());
        // Controller 6 is out of service: the slot stays pending for it until
        // it is back and has written it.
        QCOMPARE(m_fixture.AdminValue(strOperType), QString("2"));
        QCOMPARE(offered(6), QList<int>{nSlot});
        Exec("UPDATE ACM_DEV_CONTROL SET ENABLE = 1 WHERE DEVICE_CODE = 6");
        QVERIFY(written(6));
        QCOMPARE(m_fixture.AdminValue(strOperType), QString("0"));
        QCOMPARE(offered(6), QList<int>());
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_SCHEDULE_DEVICE_SYNC"), QString("0"));
        // A report for a settled slot keeps nothing.
        QVERIFY(written(9));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_SCHEDULE_DEVICE_SYNC"), QString("0"));
    }

    // A controller deleted before it wrote a pending slot: the slot is settled
    // once every other controller has written it, and its reports go.
    void aDeletedControllerLeavesNothingPending()
    {
        Exec("DELETE FROM ACM_DEV_CONTROL");
        Exec("DELETE FROM ACM_SCHEDULE_DEVICE_SYNC");
        Exec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, ENABLE) VALUES (5, 1), (9, 1)");
        Exec("UPDATE ACM_HOLIDAY SET HOLIDAY_NAME = '', Oper_Type = '0'");
        QVERIFY(m_pDb->ModifyTimeGroup(NamedGroup(3, "Day")));
        QVERIFY(m_pDb->ModifyTimeGroup(NamedGroup(4, "Night")));
        const QString strVersion = m_fixture.AdminValue("SELECT SYNC_VERSION FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = 3");
        QVERIFY(m_pDb->SetTimeGroupSyncOK(3, 5, strVersion.toLongLong()));
        QVERIFY(m_pDb->DeleteDevice("9"));
        // Slot 3 is settled; slot 4 still waits for controller 5.
        QCOMPARE(m_fixture.AdminValue("SELECT GROUP_CONCAT(GROUP_NUMBNER, ':', Oper_Type ORDER BY GROUP_NUMBNER) FROM "
                                      "ACM_TIME_GROUP WHERE GROUP_NUMBNER IN (3, 4)"),
                 QString("3:0,4:2"));
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_SCHEDULE_DEVICE_SYNC"), QString("0"));
    }

    // Two clients' uploads of one slot that run at the same time reach a
    // controller in either order: neither's report settles it, and an upload
    // that runs alone afterwards does. The uploads of one client reach a
    // controller in order and count as before. A client that is gone leaves
    // its upload running for the uploads begun before it went.
    void uploadsOfTwoClientsAtOnceSettleNothing()
    {
        UploadSite();
        // The other client: a thread of its own, with a connection and a
        // client name of its own.
        auto pOther = std::make_unique<OtherClientThread>();
        const auto onOther = [&](const std::function<qint64()>& work) {
            return OnOtherClient(*pOther, "two-at-once", work);
        };
        const auto store = [this] { return StoreSlot3(); };
        const auto begin = [this](qint64 nStore) { return BeginUpload(nStore); };
        const auto written = [this](qint64 nStore, qint64 nUpload) { return Written(nStore, nUpload); };
        const auto offered = [this] { return Offered(); };

        // A reads the slot; B stores it again, uploads it and reports it
        // written, while A's upload of the store before still runs.
        const qint64 nFirst = store();
        const qint64 nA = begin(nFirst);
        QVERIFY(nA > 0);
        const qint64 nSecond = store();
        const qint64 nB = onOther([&] { return begin(nSecond); });
        QVERIFY(nB > 0);
        QCOMPARE(onOther([&] { return written(nSecond, nB); }), 1);
        QCOMPARE(offered(), 1);
        QVERIFY(written(nFirst, nA));
        QCOMPARE(offered(), 1);
        QVERIFY(m_pDb->EndScheduleUploads({nA}));
        QCOMPARE(onOther([this, nB] { return m_pDb->EndScheduleUploads({nB}) ? 1 : 0; }), 1);
        // Alone, the next upload settles the slot.
        const qint64 nAlone = begin(nSecond);
        QVERIFY(written(nSecond, nAlone));
        QCOMPARE(offered(), 0);
        QCOMPARE(OperType(3), QString("0"));
        QVERIFY(m_pDb->EndScheduleUploads({nAlone}));

        // One client's two uploads at once: the later one's report counts.
        const qint64 nEarlier = begin(store());
        const qint64 nThird = store();
        const qint64 nLater = begin(nThird);
        QVERIFY(written(nThird, nLater));
        QCOMPARE(offered(), 0);
        QVERIFY(m_pDb->EndScheduleUploads({nEarlier, nLater}));

        // B goes while its upload runs: A's upload begun before it went does
        // not count; the one begun after it (which ends B's) does.
        const qint64 nBefore = m_pDb->BeginScheduleUpload(false);
        const qint64 nGone = store();
        QVERIFY(onOther([&] { return begin(nGone); }) > 0);
        pOther.reset();
        const qint64 nLatest = store();
        QVERIFY(m_pDb->NoteScheduleUploadSlots(nBefore, {{3, nLatest}}));
        QVERIFY(written(nLatest, nBefore));
        QCOMPARE(offered(), 1);
        QVERIFY(m_pDb->EndScheduleUploads({nBefore}));
        const qint64 nAfter = begin(nLatest);
        QVERIFY(written(nLatest, nAfter));
        QCOMPARE(offered(), 0);
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_SCHEDULE_UPLOAD WHERE ENDED IS NULL"), QString("1"));
    }

    // The editor's store, with another client's store or delete between the
    // editor's read and its store ("store 3 Theirs", "free 3"): a new group
    // takes the slot free at the store, whatever the editor read; a changed
    // group goes only over the store it read. Anything else stores nothing.
    void anEditorStoresInTheSlotTheDatabaseDecides_data()
    {
        QTest::addColumn<bool>("bNew");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("nStoredIn");
        QTest::addColumn<QString>("told");
        const int nStored = int(CDataBase::SlotStore::Stored);
        const int nOvertaken = int(CDataBase::SlotStore::Overtaken);
        const QString strFreed = "Another operator deleted this time group while it was open here. Nothing was saved.";
        const QString strChanged = "Another operator changed this time group while it was open here. Nothing was "
                                   "saved; the list shows the time group as it is stored now.";
        QTest::newRow("new") << true << "" << nStored << 3 << "";
        QTest::newRow("new, its slot taken meanwhile") << true << "store 3 Theirs" << nStored << 5 << "";
        QTest::newRow("new, every slot taken meanwhile")
            << true << "store 3 Theirs; store 5 Too" << int(CDataBase::SlotStore::Full) << 0
            << "TimeZone limit exceeded";
        QTest::newRow("changed") << false << "" << nStored << 3 << "";
        QTest::newRow("changed, its slot freed meanwhile") << false << "free 3" << nOvertaken << 0 << strFreed;
        QTest::newRow("changed, its slot freed and given again")
            << false << "free 3; store 3 Theirs" << nOvertaken << 0 << strChanged;
        QTest::newRow("changed, stored by another meanwhile") << false << "store 3 Theirs" << nOvertaken << 0 << strChanged;
        QTest::newRow("changed, stored again unchanged meanwhile") << false << "store 3 Day" << nOvertaken << 0 << strChanged;
    }
    void anEditorStoresInTheSlotTheDatabaseDecides()
    {
        QFETCH(bool, bNew);
        QFETCH(QString, meanwhile);
        QFETCH(int, outcome);
        QFETCH(int, nStoredIn);
        QFETCH(QString, told);
        NameAllSlots();
        Exec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = '' WHERE GROUP_NUMBNER IN (3, 5)");
        if (!bNew)
            QVERIFY(m_pDb->ModifyTimeGroup(NamedGroup(3, "Day")));
        TIME_GROUP group;
        QVERIFY(m_pDb->GetTimeGroup(bNew ? m_pDb->GetNewTimeGroupNo() : 3, &group));
        QCOMPARE(group.GROUP_NUMBNER, 3);
        group.GROUP_NAME = "Mine";
        for (TIME_GROUP_DAY& day : group.days)
            day.TIME_START1 = "07:15";

        for (const QString& strStep : meanwhile.split("; ", Qt::SkipEmptyParts)) {
            const QStringList words = strStep.split(' ');
            QVERIFY(words[0] == "free" ? m_pDb->DeleteTimeGroup(words[1].toInt())
                                       : m_pDb->ModifyTimeGroup(NamedGroup(words[1].toInt(), words[2])));
        }
        const auto slotRows = [this] {
            return m_fixture.AdminColumn("SELECT CONCAT_WS('/', G.GROUP_NUMBNER, G.GROUP_NAME, G.SYNC_VERSION, "
                                         "G.Oper_Type, T.WEEEK_INDEX, T.TIME_START1) FROM ACM_TIME_GROUP G JOIN ACM_TIME "
                                         "T ON T.TIME_TEMP_ID = G.GROUP_NUMBNER WHERE G.GROUP_NUMBNER IN (3, 5) ORDER BY "
                                         "1");
        };
        const QStringList before = slotRows();

        QCOMPARE(int(m_pDb->SaveEditedTimeGroup(&group, bNew)), outcome);
        QCOMPARE(m_pDb->GetLastError(), told.isEmpty() ? QString() : TranslateToQString(qPrintable(told)));
        if (nStoredIn == 0) {
            QCOMPARE(slotRows(), before);
            return;
        }
        QCOMPARE(group.GROUP_NUMBNER, nStoredIn);
        QCOMPARE(m_fixture.AdminValue(QString("SELECT CONCAT_WS('/', GROUP_NAME, Oper_Type, SYNC_VERSION) FROM "
                                              "ACM_TIME_GROUP WHERE GROUP_NUMBNER = %1")
                                          .arg(nStoredIn)),
                 QString("Mine/2/%1").arg(group.nSyncVersion));
        QCOMPARE(m_fixture.AdminValue(QString("SELECT COUNT(*) FROM ACM_TIME WHERE TIME_TEMP_ID = %1 AND TIME_START1 = "
                                              "'07:15'")
                                          .arg(nStoredIn)),
                 QString("7"));
        for (const TIME_GROUP_DAY& day : group.days)
            QCOMPARE(day.TIME_TEMP_ID, nStoredIn);
        // Stored again from what it now holds, it goes over its own store.
        group.GROUP_NAME = "Mine again";
        QCOMPARE(m_pDb->SaveEditedTimeGroup(&group, false), CDataBase::SlotStore::Stored);
    }

    // Two new groups stored at once by two clients: the second store waits
    // for the slot the first one took, and takes the next free one.
    void twoNewGroupsStoredAtOnceTakeTwoSlots()
    {
        NameAllSlots();
        Exec("UPDATE ACM_TIME_GROUP SET GROUP_NAME = '' WHERE GROUP_NUMBNER IN (3, 5)");
        TIME_GROUP mine;
        QVERIFY(m_pDb->GetTimeGroup(m_pDb->GetNewTimeGroupNo(), &mine));
        TIME_GROUP theirs = mine;
        mine.GROUP_NAME = "Mine";
        theirs.GROUP_NAME = "Theirs";
        OtherClientThread other;
        // This client's store holds slot 3 when the other's starts; it goes on
        // once the other waits for the slot (or, were nothing locked, stored).
        other.Run([&] {
            m_pDb->SetStatementHoldElsewhere("UPDATE ACM_TIME_GROUP SET GROUP_NAME", [&] {
                other.Start([&] { return qint64(m_pDb->SaveEditedTimeGroup(&theirs, true)); });
                if (!QTest::qWaitFor([&] { return other.Done() || LockingReads(m_fixture) > 0; }, 10000))
                    qWarning("the other store neither waited nor ended");
                return CDataBase::StatementFault::None;
            });
            return 0;
        });
        QCOMPARE(m_pDb->SaveEditedTimeGroup(&mine, true), CDataBase::SlotStore::Stored);
        QTRY_VERIFY_WITH_TIMEOUT(other.Done(), 10000);
        QCOMPARE(other.Result(), qint64(CDataBase::SlotStore::Stored));
        QCOMPARE(mine.GROUP_NUMBNER, 3);
        QCOMPARE(theirs.GROUP_NUMBNER, 5);
        QCOMPARE(m_fixture.AdminValue("SELECT GROUP_CONCAT(GROUP_NUMBNER, ':', GROUP_NAME ORDER BY GROUP_NUMBNER) FROM "
                                      "ACM_TIME_GROUP WHERE GROUP_NUMBNER IN (3, 5)"),
                 QString("3:Mine,5:Theirs"));
    }

    // An upload keeps its client when the client's connection is made
    // again: the other client's next upload does not end it, and the other's
    // report of a newer store meanwhile settles nothing. Made again only
    // after the other client began, it runs again from then on.
    void anUploadOutlivesItsConnection_data()
    {
        QTest::addColumn<bool>("bAgainAtOnce");
        QTest::newRow("made again at once") << true;
        QTest::newRow("made again after the other client began") << false;
    }
    void anUploadOutlivesItsConnection()
    {
        QFETCH(bool, bAgainAtOnce);
        UploadSite();
        OtherClientThread other;
        const QString strOther = QString("after-reconnect-%1").arg(bAgainAtOnce);
        const auto running = [this](qint64 nUpload) {
            return m_fixture.AdminValue(
                QString("SELECT CONCAT(ENDED IS NULL, IS_USED_LOCK(CLIENT_LOCK) IS NOT NULL) FROM "
                        "ACM_SCHEDULE_UPLOAD WHERE UPLOAD_ID = %1")
                    .arg(nUpload));
        };

        const qint64 nMine = BeginUpload(StoreSlot3());
        QVERIFY(nMine > 0);
        KillConnection(bAgainAtOnce);
        // The other client stores the slot again and uploads it, this
        // client's connection still gone in the second row.
        QCOMPARE(OnOtherClient(other, strOther,
                               [&] { return m_pDb->ModifyTimeGroup(NamedGroup(3, "Night")) ? 1 : 0; }),
                 1);
        const qint64 nNewer =
            m_fixture.AdminValue("SELECT SYNC_VERSION FROM ACM_TIME_GROUP WHERE GROUP_NUMBNER = 3").toLongLong();
        const qint64 nTheirs = OnOtherClient(other, strOther, [&] { return BeginUpload(nNewer); });
        QVERIFY(nTheirs > 0);
        if (!bAgainAtOnce)
            QVERIFY(!m_pDb->QueryFirstValue("SELECT CONNECTION_ID()", 0).isEmpty());
        QCOMPARE(running(nMine), QString("11"));
        // The controller may get this client's older store after the other's.
        QCOMPARE(OnOtherClient(other, strOther, [&] { return Written(nNewer, nTheirs); }), 1);
        QCOMPARE(Offered(), 1);
        QVERIFY(m_pDb->EndScheduleUploads({nMine}));
        QCOMPARE(running(nMine).left(1), QString("0"));
    }

    void quotesInTextsAreStoredAsTyped()
    {
        TIME_GROUP group = NamedGroup(3, "O'Brien's \\ shift %2 %3'; DELETE FROM ACM_TIME_GROUP; --");
        group.MEMO = "it's \"quoted\" %4 %5";
        group.days[0].TIME_START2 = "%9";
        QVERIFY2(m_pDb->ModifyTimeGroup(group), qPrintable(m_pDb->GetLastError()));
        TIME_GROUP loaded;
        QVERIFY(m_pDb->GetTimeGroup(3, &loaded));
        QCOMPARE(loaded.GROUP_NAME, group.GROUP_NAME);
        QCOMPARE(loaded.MEMO, group.MEMO);
        QCOMPARE(loaded.days[0].TIME_START2, QString("%9"));
        QCOMPARE(loaded.days[0].TIME_Count, 1);
        QCOMPARE(m_fixture.AdminValue("SELECT COUNT(*) FROM ACM_TIME_GROUP"), QString("128"));

        QVERIFY(m_pDb->DeleteTimeGroupByName(group.GROUP_NAME));
        QCOMPARE(OperType(3), QString("3"));
    }

    void slotNumbersWithoutRowsFailWithoutError_data()
    {
        QTest::addColumn<int>("slot");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -4;
    }
    void slotNumbersWithoutRowsFailWithoutError()
    {
        QFETCH(int, slot);
        TIME_GROUP group;
        QVERIFY(!m_pDb->GetTimeGroup(slot, &group));
        QCOMPARE(m_pDb->GetLastError(), QString());
    }
};

QTEST_GUILESS_MAIN(TestTimeGroups)
#include "tst_time_groups.moc"
