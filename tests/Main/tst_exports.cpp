// The exports of the main window's lists: what each file holds for a small
// cache, how the chosen name decides quoting and extension (and that the file
// reads back as the cells written), every row or the selected ones, a refused
// file and a cancelled choice, the attendance days read and written in parts on
// a thread of their own (no file after a cancel), and door records read again
// block by block from the test server.

#include "JobWatch.h"
#include "ListWindow.h"
#include "SharedDbFixture.h"

#include "CExcelOper.h"
#include "CORVOMessageBox.h"
#include "Language.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

QString Line(const QStringList& cells)
{
    return cells.join(QLatin1Char('\t'));
}

QString Header(const QStringList& keys)
{
    QStringList cells;
    for (const QString& strKey : keys)
        cells << TranslateToQString(strKey.toStdString());
    return Line(cells);
}

QStringList FileLines(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return {"<no file " + strPath + ">"};
    QString strText = QString::fromUtf8(file.readAll());
    if (strText.endsWith(QLatin1Char('\n')))
        strText.chop(1);
    return strText.split(QLatin1Char('\n'));
}

enum Export { Rights, Persons, Controllers, AttendanceDays, AttendanceStatistics, DoorRecords, Alarms };

ACCESS_CARDEVENT DoorRecord(const QString& strCode, const QString& strName, int nOpenResult)
{
    ACCESS_CARDEVENT record;
    record.SWIPE_CODE = strCode;
    record.SWIPE_NAME = strName;
    record.CARD_NUMBER = "C" + strCode;
    record.OWNER_NAME = "HQ\\\\Sales";  // as the query reads it: backslashes doubled
    record.MEMO = "  ";
    record.CHANNEL_NAME = "Front";
    record.SWIPE_TIME = QDateTime(QDate(2026, 3, 2), QTime(8, 0, 1));
    record.OPEN_TYPE = 1;
    record.OPEN_RESULT = nOpenResult;
    return record;
}

ACCESS_CARDEVENT Alarm(int nType, const QString& strStored, int nStat = 0)
{
    ACCESS_CARDEVENT record;
    record.ALARM_TYPE = nType;
    record.MEMO = strStored;
    record.ALARM_STAT = nStat;
    record.CHANNEL_NAME = "Back";
    record.DEVICE_NAME = "127.0.0.2";
    record.SWIPE_TIME = QDateTime(QDate(2026, 3, 2), QTime(9, 30, 0));
    return record;
}

}  // namespace

class TestExports : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<ListWindow> m_window;
    std::unique_ptr<QTemporaryDir> m_dir;

    ListWindow& window() { return *m_window; }
    OrvoClient& client() { return m_window->client(); }
    FakePrompts& prompts() { return m_window->prompts(); }
    QString PathOf(const QString& strName) const { return m_dir->filePath(strName); }

    // Persons P1 to P3 (P3 without rights), controllers 15 (four doors) and 16
    // (a door type no layout has), time group 1 "Day" and role 4 "Staff".
    void SeedCaches()
    {
        STAFF woman = Person("P1", "Ann", "00001234", "HQ\\Sales");
        woman.OWNER_SEX = 1;
        woman.CARD_TYPE = 1;
        woman.FingerPrint1Data = QString(512, 'A');
        woman.FingerPrint3Data = QString(512, 'B');
        woman.DOOR_RIGHT_DOOR = "0100FFFF:15:12";
        woman.ROLE_CODE = "4";
        woman.ROLE_TIME_ID = "1";
        STAFF man = Person("P2", "Bob", "", "");
        man.CARD_TYPE = 7;
        man.ROLE_CODE = "4";
        man.ROLE_TIME_ID = "0";
        STAFF other = Person("P3", "Cy", "99", "HQ");
        other.CARD_TYPE = 255;
        OrvoClientTestAccess::PersonCache(client()) = {woman, man, other};
        client().StaffCacheChanged();
        client().RebuildStaffShowList();
        OrvoClientTestAccess::RightIdList(client()) = {"P1", "P2"};

        DEVICE four = Controller(15, "127.0.0.2", {"A", "B", "C", "D"}, "Site\\Hall");
        DEVICE odd = Controller(16, "127.0.0.3", {"E"});
        odd.DEVICE_Type = 4;
        four.CONTROL_DOORS = "A;B;C;D";
        odd.CONTROL_DOORS = "E";
        OrvoClientTestAccess::DeviceCache(client()) = {four, odd};
        OrvoClientTestAccess::ShowDevices(client());

        TIME_GROUP day;
        day.GROUP_NUMBNER = 1;
        day.GROUP_NAME = "Day";
        OrvoClientTestAccess::TimeGroups(client()) = {day};
        ACCESS_ROLE role;
        role.ROLE_CODE = 4;
        role.ROLE_NAME = "Staff";
        OrvoClientTestAccess::Roles(client()) = {role};

        // Late by a moment with overtime, and a day without a day type leaving early.
        StoreAttendanceDaysAndQuery("VALUES ('P1', 'Ann', 'HQ\\\\Sales', '2026-03-02', 1, '09:00:00', 1, 0, "
                                    "'19:01:00', 3, 0, 61, 1, '2026-03-03 07:00:05'), ('P1', 'Ann', 'HQ\\\\Sales', "
                                    "'2026-03-03', 0, '09:00:00', 0, 0, '19:01:00', 1, 120, 0, 4, "
                                    "'2026-03-03 07:00:05')");

        ATTENDANCE_STATISTICS summary;
        summary.PERSON_CODE = "P1";
        summary.PERSON_NAME = "Ann";
        summary.OWNER_DEP = "HQ\\\\Sales";
        summary.WORK_DAYS = 21;
        summary.AllLateTime = 0;
        summary.AllEarlyTime = 45;
        summary.AllAwayDays = 3;
        summary.AllOverTime = 60;
        summary.AllCounts = 20;
        summary.WEEKEND_OVERTIME = 125;
        summary.HOLIDAY_OVERTIME = 0;
        OrvoClientTestAccess::AttendanceStatistics(client()) = {summary};

        ACCESS_CARDEVENT anonymous = DoorRecord("", "()", 0);
        anonymous.MEMO = "Site\\\\Hall";
        OrvoClientTestAccess::DoorRecords(client()) = {DoorRecord("P1", "Ann", 353), anonymous};
        OrvoClientTestAccess::Alarms(client()) = {Alarm(9, "Site\\Hall"), Alarm(7, "Site\\Hall"),
                                                  Alarm(24, "", 0x15), Alarm(4, "")};
    }

    // Persons Q0000 to Q2499 ("Name n") in the cache, listed from the last to
    // the first: an odd one holds doors A (time group 1) and B of controller
    // 15, an even one door C; every third has role 4.
    void RightsOfManyPersons()
    {
        std::vector<STAFF> persons;
        QList<QString> listed;
        for (int i = 0; i < 2500; ++i) {
            STAFF person = Person(QString("Q%1").arg(i, 4, 10, QChar('0')), "Name " + QString::number(i));
            person.DOOR_RIGHT_DOOR = i % 2 ? "0100FFFF:15:12" : "00000000:15:2";
            person.ROLE_CODE = i % 3 ? "0" : "4";
            person.ROLE_TIME_ID = "0";
            persons.push_back(person);
            listed.prepend(person.OWNER_CODE);
        }
        OrvoClientTestAccess::PersonCache(client()) = persons;
        client().StaffCacheChanged();
        OrvoClientTestAccess::RightIdList(client()) = listed;
    }

    // The rows after the header of a right file of RightsOfManyPersons'
    // persons: the first nRows ids of listed, each with its rights' texts.
    void CompareRightRows(const QStringList& lines, const QList<QString>& listed, int nRows)
    {
        const QString strDefault = Tr("Default");
        for (int i = 0; i < nRows; ++i) {
            const int nPerson = listed[i].mid(1).toInt();
            const QString strDoors = nPerson % 2 ? "Day:A," + strDefault + ":B" : strDefault + ":C";
            QCOMPARE(lines[i + 1], Line({listed[i], "Name " + QString::number(nPerson), strDoors,
                                          nPerson % 3 ? QString() : strDefault + ":Staff"}));
        }
    }

    // nCount door records of 2026-03-02, one a second from 08:00:01 on (record n:
    // card Cn, person Pn "Name n"), queried with one row a page: blocks of 200.
    void StoreRecordsAndQuery(int nCount, int nRowsPerPage = 1)
    {
        QCOMPARE(m_db.Clear({"ACM_RECORD"}), QString());
        QCOMPARE(m_db->AdminExec(QString("INSERT INTO ACM_RECORD (DEVICE_CODE, UNIT_SEQ, CHANNEL_SEQ, CHANNEL_NAME, "
                                         "OWNER_NAME, CARD_NUMBER, SWIPE_NAME, SWIPE_TIME, OPEN_TYPE, OPEN_RESULT, "
                                         "OPERATE_TIME, MEMO, SWIPE_CODE) SELECT 15, 1, 0, 'Front', 'HQ\\\\Sales', "
                                         "CONCAT('C', seq), CONCAT('Name ', seq), '2026-03-02 08:00:00' + INTERVAL "
                                         "seq SECOND, 1, 0, NOW(), 'Site\\\\Hall', CONCAT('P', seq) FROM seq_1_to_%1")
                                     .arg(nCount)),
                 QString());
        client().StartQueryOpenDoorRecord(nRowsPerPage, "", "", Tr("All"), "", "5", "2026-03-02 00:00:00",
                                          "2026-03-02 23:59:59", "");
        // The query runs on a thread of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsRecordQueryRunning(1), 20000);
    }

    // Runs an export as the page starts it, the operator choosing strName.
    void RunExport(int nExport, const QString& strName, bool bAll = true)
    {
        prompts().saveFileAnswers = {PathOf(strName)};
        switch (nExport) {
        case Rights:
            // Written on a thread of its own.
            client().ExportRights(bAll);
            QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
            break;
        case Persons:
            client().ExportPersons(bAll);
            break;
        case Controllers:
            client().ExportControllers(bAll);
            break;
        case AttendanceDays:
            // Written on a thread of its own.
            client().ExportAttendanceRecords();
            QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
            break;
        case AttendanceStatistics:
            client().ExportAttendanceStatistics();
            break;
        case DoorRecords:
            client().ExportOpenDoorRecord(20, 2);
            break;
        case Alarms:
            client().ExportAlarmRecord(20, 4);
            break;
        }
    }

    // A file of that name written before the export, holding "earlier".
    bool WriteEarlierFile(const QString& strName)
    {
        QFile earlier(PathOf(strName));
        return earlier.open(QIODevice::WriteOnly) && earlier.write("earlier\n") == 8;
    }

    // An export of 2,500 rows: written on a thread of its own, a part of
    // 1,000 at a time, and finished "ok"; *pLines: the file's lines.
    void ExportOfManyOnItsThread(int nExport, const QString& strName, QStringList* pLines)
    {
        JobWatch watch(client());
        RunExport(nExport, strName);
        QVERIFY(watch.RanOffTheGuiThread());
        QCOMPARE(watch.Progress(), (QList<QPair<int, int>>{{0, 2500}, {1000, 2500}, {2000, 2500}, {2500, 2500}}));
        QCOMPARE(prompts().hintResults, QStringList{"ok (last)"});
        *pLines = FileLines(PathOf(strName));
        QCOMPARE(pLines->size(), 2501);
    }

    // Attendance days as a build stores them (strRows: "VALUES ..." or
    // "SELECT ..." of the columns below), listed by a query of 1 to 25 March.
    void StoreAttendanceDaysAndQuery(const QString& strRows)
    {
        QCOMPARE(m_db.Clear({"ACM_ATTENDANCE_PERSON_RECORD"}), QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ATTENDANCE_PERSON_RECORD (PERSON_CODE, PERSON_NAME, OWNER_DEP, "
                                 "CHECK_DATE, ATT_TYPE, CHECKIN_TIME, CHECKIN_RESULT, CHECKIN_LATETIME, CHECKOUT_TIME, "
                                 "CHECKOUT_RESULT, CHECKOUT_EARLYTIME, CHECKOUT_OVERTIME, AWAY_DAY, OPERATE_TIME) "
                                 + strRows),
                 QString());
        client().QueryAttendanceRecord("", "", "2026-03-01", "2026-03-25", "");
        window().Forget();
    }

    // 2,500 attendance days of 100 persons over 25 days.
    void StoreManyAttendanceDaysAndQuery()
    {
        StoreAttendanceDaysAndQuery(
            "SELECT CONCAT('Q', LPAD(seq MOD 100, 3, '0')), CONCAT('Name ', seq MOD 100), 'HQ\\\\Sales', "
            "DATE_FORMAT('2026-03-01' + INTERVAL (seq DIV 100) DAY, '%Y-%m-%d'), 1 + seq MOD 3, '09:10:00', "
            "seq MOD 4, 1 + seq MOD 50, '17:40:00', (seq DIV 7) MOD 4, 1 + seq MOD 40, seq MOD 5 * 30, seq MOD 3, "
            "NOW() FROM seq_0_to_2499");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(StartSharedWindow(m_db, m_window, "exports"));
    }
    void cleanupTestCase()
    {
        StopSharedWindow(m_db, m_window);
        CExcelOper::DestroyInstance();
    }
    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        m_dir = std::make_unique<QTemporaryDir>();
        SeedCaches();
        window().Forget();
        prompts().saveFileQuestions.clear();
        prompts().answers.clear();
        OrvoClientTestAccess::OperIds(client()).clear();
    }

    void fileContents_data()
    {
        QTest::addColumn<int>("nExport");
        QTest::addColumn<QString>("strInitialName");
        QTest::addColumn<QStringList>("expected");
        const QString strDefault = Tr("Default");

        QTest::newRow("rights") << int(Rights) << "/right"
                                << QStringList{Header({"Staff Number", "Staff Name", "Door", "Role"}),
                                               Line({"P1", "Ann", "Day:A," + strDefault + ":B", "Day:Staff"}),
                                               Line({"P2", "Bob", "", strDefault + ":Staff"})};
        QTest::newRow("persons")
            << int(Persons) << "/person"
            << QStringList{Header({"Staff Number", "Staff Name", "Card Number", "Dept", "Sex", "Card Type",
                                   "FingerCount"}),
                           Line({"P1", "Ann", "00001234", "HQ\\Sales", Tr("woman"), Tr("VIPCard"), "2"}),
                           Line({"P2", "Bob", "", "", Tr("man"), Tr("generalcard"), "0"}),
                           Line({"P3", "Cy", "99", "HQ", Tr("man"), Tr("MatherCard"), "0"})};
        QTest::newRow("controllers")
            << int(Controllers) << "/Device"
            << QStringList{Header({"DeviceID", "DeviceIP", "DeviceType", "AreaName", "Doors"}),
                           Line({"15", "127.0.0.2", Tr("four one"), "Site\\Hall;Site\\Hall;Site\\Hall;Site\\Hall;",
                                 "A;B;C;D"}),
                           Line({"16", "127.0.0.3", "", ";", "E"})};
        const QString strHour = Tr("hours"), strMinute = Tr("minute");
        QTest::newRow("attendance days")
            << int(AttendanceDays) << "/AttRecord"
            << QStringList{Header({"No.", "Staff Number", "Staff Name", "Department", "Attendance Date",
                                   "Attendance Type", "Check In Time", "Check In Result", "Late In Time",
                                   "Check Out Time", "Check Out Result", "Leave Early Time", "Overtime Time",
                                   "Away Days", "Statistics Time"}),
                           Line({"1", "P1", "Ann", "HQ\\Sales", "2026-03-02 Mon", Tr("Attendance Type1"),
                                 "09:00:00", Tr("Late Check"), "1" + strMinute, "19:01:00", Tr("Overtime"), "",
                                 "1" + strHour + "1" + strMinute, "0.5" + Tr("Day"), "2026-03-03 07:00:05"}),
                           Line({"2", "P1", "Ann", "HQ\\Sales", "2026-03-03 Tue", "", "09:00:00",
                                 Tr("natural Check"), "", "19:01:00", Tr("leave early"), "2" + strHour, "",
                                 "2" + Tr("Day"), "2026-03-03 07:00:05"})};
        QTest::newRow("attendance statistics")
            << int(AttendanceStatistics) << "/AttStRecord"
            << QStringList{Header({"No.", "Staff Number", "Staff Name", "Department", "Attendance Days",
                                   "Late Minutes", "Early Minutes", "Away Days", "General Over Time", "Check Days",
                                   "WeekEnd Check Days", "Holiday Check Days"}),
                           Line({"1", "P1", "Ann", "HQ\\Sales", "21", "", "45" + strMinute, "1.5",
                                 "60" + strMinute, "20", "2" + strHour + "5" + strMinute, ""})};
        QString strAnonymousMethod;
        OrvoClient::GetOpenResultText(0, strAnonymousMethod);
        strAnonymousMethod.prepend(OrvoClient::GetOpenMethodText(1));
        QString strRemote;
        OrvoClient::GetOpenResultText(353, strRemote);
        QTest::newRow("door records of the loaded block")
            << int(DoorRecords) << "/DoorRecord"
            << QStringList{Header({"No.", "Name", "Card", "Department", "Time", "Region", "Style of opening door"}),
                           Line({"1", "Ann(P1)", "CP1", "HQ\\Sales", " 2026-03-02 08:00:01", "Front",
                                 Tr("Open door by remote request.") + strRemote}),
                           Line({"2", "", "C", "HQ\\Sales", " 2026-03-02 08:00:01", "Site\\Hall\\Front",
                                 strAnonymousMethod})};
        QString strBlacklist;
        OrvoClient::GetOpenResultText(0x15, strBlacklist);
        QTest::newRow("alarms of the loaded block")
            << int(Alarms) << "/AlarmRecord"
            << QStringList{Header({"No.", "Door", "Alarm type", "Time", "Alarm Describe"}),
                           Line({"1", "Back", "", " 2026-03-02 09:30:00", "Site\\Hall"}),
                           Line({"2", "Back", Tr("ChassisIntruded"), " 2026-03-02 09:30:00", "127.0.0.2"}),
                           Line({"3", "Back", Tr("BlacklistCard"), " 2026-03-02 09:30:00",
                                 strBlacklist.isEmpty() ? "127.0.0.2" : "," + strBlacklist}),
                           Line({"4", "Back", Tr("DoorNotClose"), " 2026-03-02 09:30:00", "127.0.0.2"})};
    }

    void fileContents()
    {
        QFETCH(int, nExport);
        QFETCH(QString, strInitialName);
        QFETCH(QStringList, expected);
        OrvoClientTestAccess::OperIds(client()) = {"P9"};
        RunExport(nExport, "out.txt");

        QCOMPARE(FileLines(PathOf("out.txt")), expected);
        QCOMPARE(prompts().saveFileQuestions.size(), 1);
        QCOMPARE(prompts().saveFileQuestions[0].strCaption, Tr("Open File"));
        QCOMPARE(prompts().saveFileQuestions[0].strDir, QDir::homePath() + strInitialName);
        QCOMPARE(prompts().saveFileQuestions[0].strFilter, "Excel(*.xls);;" + Tr("Text files") + "(*.txt)");
        // The threads of the attendance days and the rights tell their start on the hint too.
        QStringList hints{Tr("Operation in progress."), Tr("Finish")};
        if (nExport == AttendanceDays || nExport == Rights)
            hints.insert(1, Tr("Operation in progress."));
        QCOMPARE(prompts().hintTexts, hints);
        QCOMPARE(prompts().hintResults, QStringList{"ok (last)"});
        // The batch operations' exports end with the selection emptied; the
        // record exports leave it alone.
        const bool bRecords = nExport == DoorRecords || nExport == Alarms;
        QCOMPARE(OrvoClientTestAccess::OperIds(client()).isEmpty(), !bRecords);
    }

    void chosenName_data()
    {
        QTest::addColumn<int>("nExport");
        QTest::addColumn<QString>("strChosen");
        QTest::addColumn<QString>("strWritten");
        QTest::addColumn<bool>("bQuoted");
        QTest::newRow("text file") << int(Controllers) << "list.txt" << "list.txt" << false;
        QTest::newRow("text file in capitals") << int(Controllers) << "LIST.TXT" << "LIST.TXT" << false;
        QTest::newRow("xls") << int(Controllers) << "list.xls" << "list.xls" << true;
        QTest::newRow("xlsx") << int(Controllers) << "list.XLSX" << "list.XLSX" << true;
        QTest::newRow("no extension") << int(Controllers) << "list" << "list.xlsx" << true;
        QTest::newRow("other extension") << int(Controllers) << "list.csv" << "list.csv.xlsx" << true;
        QTest::newRow("persons, no extension") << int(Persons) << "list" << "list.xls" << true;
    }

    // Whatever the name, the file is tab-separated text; quoted or not, it reads
    // back as the cells written.
    void chosenName()
    {
        QFETCH(int, nExport);
        QFETCH(QString, strChosen);
        QFETCH(QString, strWritten);
        QFETCH(bool, bQuoted);
        RunExport(nExport, strChosen);
        QVERIFY(QFileInfo::exists(PathOf(strWritten)));
        QCOMPARE(m_dir->path() + "/" + strWritten == PathOf(strChosen), strWritten == strChosen);

        const QStringList lines = FileLines(PathOf(strWritten));
        QVERIFY(lines.size() >= 2);
        const QStringList cells = lines[1].split('\t');
        for (const QString& strCell : cells)
            QCOMPARE(strCell.startsWith('"') && strCell.endsWith('"') && strCell.size() >= 2, bQuoted);

        CExcelOper* pFile = CExcelOper::GetInstance();
        QVERIFY2(pFile->Open(PathOf(strWritten), strWritten.right(4).toLower(), false),
                 qPrintable(pFile->GetLastError()));
        QCOMPARE(pFile->GetRowCount(), lines.size());
        QCOMPARE(pFile->GetCell(1, 1), nExport == Persons ? Tr("Staff Number") : Tr("DeviceID"));
        QCOMPARE(pFile->GetCell(2, 1), nExport == Persons ? QString("P1") : QString("15"));
        QCOMPARE(pFile->GetCell(2, 2), nExport == Persons ? QString("Ann") : QString("127.0.0.2"));
        pFile->Close();
    }

    void rowsChosen_data()
    {
        QTest::addColumn<bool>("bAllType");  // the page asked for every row (types 1003 to 1005)
        QTest::addColumn<int>("nAnswer");
        QTest::addColumn<QStringList>("expectedIds");  // empty: nothing asked or written
        const QStringList all{"P1", "P2", "P3"};
        const QStringList selected{"P3", "P1"};
        QTest::newRow("selected") << false << int(MESSAGEBOX_RESULT_OK) << selected;
        QTest::newRow("all by the box") << false << int(MESSAGEBOX_RESULT_ALL) << all;
        QTest::newRow("all by the type") << true << int(MESSAGEBOX_RESULT_OK) << all;
        QTest::newRow("cancelled") << false << int(MESSAGEBOX_RESULT_CANCEL) << QStringList();
        QTest::newRow("all type cancelled") << true << int(MESSAGEBOX_RESULT_CANCEL) << QStringList();
    }

    void rowsChosen()
    {
        QFETCH(bool, bAllType);
        QFETCH(int, nAnswer);
        QFETCH(QStringList, expectedIds);
        OrvoClientTestAccess::OperIds(client()) = {"P3", "P7", "P1"};
        prompts().answers = {nAnswer};
        RunExport(Persons, "persons.txt", bAllType);

        QCOMPARE(prompts().boxes.size(), 1);
        QCOMPARE(prompts().boxes[0].strTitle, Tr("confirm"));
        QCOMPARE(prompts().boxes[0].strText, Tr("confirm  All Export,selected Export, Cancel?"));
        QCOMPARE(prompts().boxes[0].nType, int(MESSAGEBOX_QUERY));
        QVERIFY(OrvoClientTestAccess::OperIds(client()).isEmpty());
        if (expectedIds.isEmpty()) {
            QVERIFY(prompts().saveFileQuestions.isEmpty());
            QVERIFY(!QFileInfo::exists(PathOf("persons.txt")));
            return;
        }
        QStringList ids;
        for (const QString& strLine : FileLines(PathOf("persons.txt")).mid(1))
            ids << strLine.section('\t', 0, 0);
        QCOMPARE(ids, expectedIds);
    }

    // The page's batch slot: ids reported P1, P2, P3 are held P3, P1, P2, and
    // the export of the selected persons writes them in that order.
    void startedByTheBatchSlot()
    {
        for (const char* pId : {"P1", "P2", "P3"})
            client().OnSetOperID(pId);
        prompts().saveFileAnswers = {PathOf("persons.txt")};
        client().OnStartOper(4);
        QStringList ids;
        for (const QString& strLine : FileLines(PathOf("persons.txt")).mid(1))
            ids << strLine.section('\t', 0, 0);
        QCOMPARE(ids, (QStringList{"P3", "P1", "P2"}));
        QVERIFY(OrvoClientTestAccess::OperIds(client()).isEmpty());
    }

    // Every row of the person list is every person the search shows.
    void allPersonsAreThoseSearched()
    {
        client().OnSearchStaffByIdOrName("Bo", "", "", "", "");
        RunExport(Persons, "persons.txt");
        QCOMPARE(FileLines(PathOf("persons.txt")).mid(1).join('|').section('\t', 0, 1), QString("P2\tBob"));
        QCOMPARE(FileLines(PathOf("persons.txt")).size(), 2);
    }

    void emptyListWritesHeaderOnly_data()
    {
        QTest::addColumn<int>("nExport");
        QTest::newRow("attendance statistics") << int(AttendanceStatistics);
        QTest::newRow("attendance days") << int(AttendanceDays);
    }
    void emptyListWritesHeaderOnly()
    {
        QFETCH(int, nExport);
        OrvoClientTestAccess::AttendanceStatistics(client()).clear();
        client().QueryAttendanceRecord("nobody", "", "2026-03-01", "2026-03-25", "");
        window().Forget();
        RunExport(nExport, "st.txt");
        QCOMPARE(FileLines(PathOf("st.txt")).size(), 1);
        // No rows: the hint only finishes.
        QCOMPARE(prompts().hintTexts, QStringList{Tr("Finish")});
    }

    void cancelledChoiceWritesNothing()
    {
        OrvoClientTestAccess::OperIds(client()) = {"P1"};
        prompts().saveFileAnswers.clear();
        client().ExportAttendanceRecords();
        QCOMPARE(prompts().saveFileQuestions.size(), 1);
        QVERIFY(prompts().hintTexts.isEmpty());
        QVERIFY(prompts().boxes.isEmpty());
        QVERIFY(OrvoClientTestAccess::OperIds(client()).isEmpty());
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    void refusedFileIsReported()
    {
        OrvoClientTestAccess::OperIds(client()) = {"P1"};
        prompts().saveFileAnswers = {PathOf("missing/folder/rights.txt")};
        client().ExportRights(true);
        QCOMPARE(prompts().boxes.size(), 2);  // the confirmation, then the error
        QCOMPARE(prompts().boxes[1].strTitle, Tr("error"));
        QCOMPARE(prompts().boxes[1].strText,
                 Tr("failure") + ": " + Tr("Please check if this file is opened in another program."));
        QVERIFY(prompts().hintTexts.isEmpty());
        QVERIFY(OrvoClientTestAccess::OperIds(client()).isEmpty());
    }

    // A file that takes no data (a full disk) ends with the reason, not "ok".
    void unwritableFileIsReported()
    {
        QVERIFY(QFile::link("/dev/full", PathOf("full.txt")));
        RunExport(Persons, "full.txt");
        QCOMPARE(prompts().hintResults.size(), 1);
        QCOMPARE(prompts().hintResults[0],
                 Tr("failure") + ": " + Tr("Please check if this file is opened in another program.") + " (last)");
    }

    void noRecordsNoQuestion()
    {
        client().ExportOpenDoorRecord(20, 0);
        client().ExportAlarmRecord(20, -1);
        QVERIFY(prompts().saveFileQuestions.isEmpty());
        QVERIFY(prompts().hintTexts.isEmpty());
    }

    // The export reads the days in parts of 1,000 on a thread of its own and
    // writes what the list shows page by page, in the same order.
    void attendanceDaysOfSeveralPartsAreTheListShown()
    {
        StoreManyAttendanceDaysAndQuery();
        QList<QVariantList> shown;
        for (int nPage = 1; nPage <= 179; ++nPage) {
            client().GetPageRecords(10, 14, nPage);
            const QList<QVariantList> rows = window().ArgsOf("AddAttendanceRecordToList");
            for (const QVariantList& row : rows.mid(shown.size()))
                QCOMPARE(row[0].toInt(), 14 * (nPage - 1) + 1);
            shown = rows;
        }
        QCOMPARE(shown.size(), 2500);
        QVERIFY(OrvoClientTestAccess::AttendanceDays(client()).size() <= 14);

        QStringList lines;
        ExportOfManyOnItsThread(AttendanceDays, "days.txt", &lines);
        if (QTest::currentTestFailed())
            return;
        for (int i = 0; i < 2500; ++i) {
            const QStringList cells = lines[i + 1].split('\t');
            const QVariantList& row = shown[i];
            // The file has the person's code before the name and the absence
            // and time written after the page's columns.
            QCOMPARE(cells.mid(0, 13), QStringList({QString::number(i + 1), row[2].toString(), row[1].toString(),
                                                    row[3].toString(), row[4].toString(), row[5].toString(),
                                                    row[6].toString(), row[7].toString(), row[8].toString(),
                                                    row[9].toString(), row[10].toString(), row[11].toString(),
                                                    row[12].toString()}));
        }
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"days.txt"});
    }

    // A cancelled export leaves no file and a file of that name as it was;
    // so does one whose days cannot be read.
    void attendanceExportCancelledOrFailedLeavesNoFile_data()
    {
        QTest::addColumn<bool>("bCancel");
        QTest::addColumn<bool>("bExisting");
        QTest::newRow("cancelled, new name") << true << false;
        QTest::newRow("cancelled, over a file") << true << true;
        QTest::newRow("days unreadable, over a file") << false << true;
    }
    void attendanceExportCancelledOrFailedLeavesNoFile()
    {
        QFETCH(bool, bCancel);
        QFETCH(bool, bExisting);
        StoreManyAttendanceDaysAndQuery();
        if (bExisting)
            QVERIFY(WriteEarlierFile("days.txt"));
        prompts().saveFileAnswers = {PathOf("days.txt")};
        if (bCancel) {
            JobWatch watch(client(), 1000);
            client().ExportAttendanceRecords();
            QVERIFY(watch.CancelWhileHeld(client()));
            QCOMPARE(prompts().hintResults,
                     QStringList{Tr("Cancelled.") + " " + Tr("No file was written.") + " (last)"});
        } else {
            QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_ATTENDANCE_PERSON_RECORD TO ATTENDANCE_DAYS_AWAY"), QString());
            client().ExportAttendanceRecords();
            QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
            QCOMPARE(m_db->AdminExec("RENAME TABLE ATTENDANCE_DAYS_AWAY TO ACM_ATTENDANCE_PERSON_RECORD"), QString());
            QCOMPARE(prompts().hintResults.size(), 1);
            QVERIFY2(prompts().hintResults[0].startsWith(Tr("DB OPERATOR error:")), qPrintable(prompts().hintResults[0]));
            QVERIFY(prompts().hintResults[0].endsWith(Tr("No file was written.") + " (last)"));
        }
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 bExisting ? QStringList{"days.txt"} : QStringList());
        if (bExisting)
            QCOMPARE(FileLines(PathOf("days.txt")), QStringList{"earlier"});
    }

    // 300 door records in blocks of 200 (one row a page): both blocks are read
    // again on a thread of their own, numbered on over the whole file, newest
    // first, without the blank before the time; a record stored after the
    // query stays out.
    void doorRecordsOfEveryBlock()
    {
        StoreRecordsAndQuery(300);
        QCOMPARE(OrvoClientTestAccess::DoorRecordBlocks(client()).size(), size_t(2));
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_RECORD (DEVICE_CODE, UNIT_SEQ, CHANNEL_SEQ, CHANNEL_NAME, "
                                 "OWNER_NAME, CARD_NUMBER, SWIPE_NAME, SWIPE_TIME, OPEN_TYPE, OPEN_RESULT, "
                                 "OPERATE_TIME, MEMO, SWIPE_CODE) VALUES (15, 1, 0, 'Front', '', 'LATE', 'Late', "
                                 "'2026-03-02 12:00:00', 1, 0, NOW(), '', 'PL')"),
                 QString());
        window().Forget();

        JobWatch watch(client());
        prompts().saveFileAnswers = {PathOf("doors.txt")};
        client().ExportOpenDoorRecord(1, 300);
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
        QVERIFY(watch.RanOffTheGuiThread());
        QCOMPARE(watch.Progress(), (QList<QPair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));

        const QStringList lines = FileLines(PathOf("doors.txt"));
        QCOMPARE(lines.size(), 301);
        QString strMethod;
        OrvoClient::GetOpenResultText(0, strMethod);
        strMethod.prepend(OrvoClient::GetOpenMethodText(1));
        QCOMPARE(lines[1], Line({"1", "Name 300(P300)", "C300", "HQ\\Sales", "2026-03-02 08:05:00",
                                 "Site\\Hall\\Front", strMethod}));
        for (int i = 1; i <= 300; ++i)
            QCOMPARE(lines[i].section('\t', 0, 2), Line({QString::number(i), QString("Name %1(P%1)").arg(301 - i),
                                                         QString("C%1").arg(301 - i)}));
        QCOMPARE(prompts().hintResults, QStringList{"ok (last)"});
        // The page and the loaded block are left as they were.
        QVERIFY(window().Calls().isEmpty());
        QCOMPARE(OrvoClientTestAccess::DoorRecords(client()).size(), size_t(200));
    }

    // The blocks are those of the query's map, whatever rows per page the
    // page shows when the export starts (the window was resized since): the
    // file holds each record of the result once.
    void doorRecordsAfterTheWindowWasResized_data()
    {
        QTest::addColumn<int>("queryRows");
        QTest::addColumn<int>("pageRows");
        QTest::newRow("more rows a page since") << 1 << 2;
        QTest::newRow("fewer rows a page since") << 2 << 1;
    }
    void doorRecordsAfterTheWindowWasResized()
    {
        QFETCH(int, queryRows);
        QFETCH(int, pageRows);
        StoreRecordsAndQuery(300, queryRows);
        prompts().saveFileAnswers = {PathOf("doors.txt")};
        client().ExportOpenDoorRecord(pageRows, 300);
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
        const QStringList lines = FileLines(PathOf("doors.txt"));
        QCOMPARE(lines.size(), 301);
        for (int i = 1; i <= 300; ++i)
            QCOMPARE(lines[i].section('\t', 0, 1), Line({QString::number(i), QString("Name %1(P%1)").arg(301 - i)}));
        QCOMPARE(prompts().hintResults, QStringList{"ok (last)"});
    }

    // A record export of several blocks is whole or not written: a cancel
    // between its blocks, or a block that cannot be read again, leaves no
    // file and a file of that name as it was, and the end says why.
    void recordExportCancelledOrFailedLeavesNoFile_data()
    {
        QTest::addColumn<bool>("bCancel");
        QTest::addColumn<bool>("bExisting");
        QTest::newRow("cancelled, new name") << true << false;
        QTest::newRow("cancelled, over a file") << true << true;
        QTest::newRow("block unreadable, new name") << false << false;
        QTest::newRow("block unreadable, over a file") << false << true;
    }
    void recordExportCancelledOrFailedLeavesNoFile()
    {
        QFETCH(bool, bCancel);
        QFETCH(bool, bExisting);
        StoreRecordsAndQuery(250);
        window().Forget();
        if (bExisting)
            QVERIFY(WriteEarlierFile("doors.txt"));
        prompts().saveFileAnswers = {PathOf("doors.txt")};
        if (bCancel) {
            JobWatch watch(client(), 1);
            client().ExportOpenDoorRecord(1, 250);
            QVERIFY(watch.CancelWhileHeld(client()));
            QCOMPARE(prompts().hintResults,
                     QStringList{Tr("Cancelled.") + " " + Tr("No file was written.") + " (last)"});
        } else {
            QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_RECORD TO ACM_RECORD_AWAY"), QString());
            client().ExportOpenDoorRecord(1, 250);
            QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
            QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_RECORD_AWAY TO ACM_RECORD"), QString());
            QCOMPARE(prompts().hintResults.size(), 1);
            QVERIFY2(prompts().hintResults[0].startsWith(Tr("DB OPERATOR error:")), qPrintable(prompts().hintResults[0]));
            QVERIFY(prompts().hintResults[0].endsWith(Tr("No file was written.") + " (last)"));
        }
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 bExisting ? QStringList{"doors.txt"} : QStringList());
        if (bExisting)
            QCOMPARE(FileLines(PathOf("doors.txt")), QStringList{"earlier"});
    }

    // 2,500 persons with rights, the list in an order of its own: their rows
    // are made and written on a thread of their own, a part at a time, in the
    // list's order, each with the texts of its person's rights; an id the
    // cache does not know writes no row.
    void rightsOfManyPersonsAreTheList()
    {
        RightsOfManyPersons();
        QList<QString>& listed = OrvoClientTestAccess::RightIdList(client());
        listed.insert(1200, "nobody");
        QStringList lines;
        ExportOfManyOnItsThread(Rights, "rights.txt", &lines);
        if (QTest::currentTestFailed())
            return;
        listed.removeOne("nobody");
        CompareRightRows(lines, listed, 2500);
    }

    // A right export cancelled in the middle leaves no file and a file of
    // that name as it was.
    void rightExportCancelledLeavesNoFile()
    {
        RightsOfManyPersons();
        QVERIFY(WriteEarlierFile("rights.txt"));
        prompts().saveFileAnswers = {PathOf("rights.txt")};
        JobWatch watch(client(), 1000);
        client().ExportRights(true);
        QVERIFY(watch.CancelWhileHeld(client()));
        QCOMPARE(prompts().hintResults, QStringList{Tr("Cancelled.") + " " + Tr("No file was written.") + " (last)"});
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"rights.txt"});
        QCOMPARE(FileLines(PathOf("rights.txt")), QStringList{"earlier"});
        QVERIFY(OrvoClientTestAccess::OperIds(client()).isEmpty());
    }

    // The persons of a right export are copied from the cache a slice at a
    // time once the export has started; a Cancel pressed before the thread
    // writes leaves no file (not even its header row), a second export asked
    // for meanwhile is refused and told once, and a cache changed meanwhile
    // is written as it stands when the persons are copied.
    void rightExportWhilePersonsAreCopied_data()
    {
        QTest::addColumn<QString>("strMeanwhile");
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("a second export asked for") << "second export";
        QTest::newRow("persons deleted from the cache") << "persons deleted";
    }
    void rightExportWhilePersonsAreCopied()
    {
        QFETCH(QString, strMeanwhile);
        RightsOfManyPersons();
        QVERIFY(WriteEarlierFile("rights.txt"));
        prompts().saveFileAnswers = {PathOf("rights.txt"), PathOf("second.txt")};
        prompts().answers = {MESSAGEBOX_RESULT_ALL, MESSAGEBOX_RESULT_ALL};
        client().ExportRights(true);
        QVERIFY(client().IsJobRunning());
        const int nBoxes = int(prompts().boxes.size());
        std::vector<STAFF>& persons = OrvoClientTestAccess::PersonCache(client());
        if (strMeanwhile == "cancel") {
            OrvoClientTestAccess::PressHintCancel(client());
        } else if (strMeanwhile == "second export") {
            client().ExportRights(true);
            QCOMPARE(prompts().boxes.size(), nBoxes + 2);
            QCOMPARE(prompts().boxes.last().strText,
                     Tr("Another operation is still running. Try again when it has finished."));
        } else {
            // Q0000 to Q0099 go, the others move up in the cache.
            persons.erase(persons.begin(), persons.begin() + 100);
            client().StaffCacheChanged();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
        if (strMeanwhile == "cancel") {
            QCOMPARE(prompts().hintResults, QStringList{Tr("Cancelled.") + " " + Tr("No file was written.") + " (last)"});
            QCOMPARE(FileLines(PathOf("rights.txt")), QStringList{"earlier"});
            return;
        }
        QCOMPARE(prompts().hintResults, QStringList{"ok (last)"});
        QCOMPARE(prompts().saveFileAnswers, QStringList{PathOf("second.txt")});
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"rights.txt"});
        const QStringList lines = FileLines(PathOf("rights.txt"));
        const QList<QString>& listed = OrvoClientTestAccess::RightIdList(client());
        const int nGone = strMeanwhile == "persons deleted" ? 100 : 0;
        QCOMPARE(lines.size(), 2501 - nGone);
        // The list runs from the last person to the first.
        CompareRightRows(lines, listed, 2500 - nGone);
    }

    // A record export of several blocks or a right export asked for while
    // another job runs is refused and told once, before the file is asked for.
    void exportWhileAJobRuns_data()
    {
        QTest::addColumn<int>("nExport");
        QTest::newRow("door records") << int(DoorRecords);
        QTest::newRow("rights") << int(Rights);
    }
    void exportWhileAJobRuns()
    {
        QFETCH(int, nExport);
        StoreRecordsAndQuery(250);
        RightsOfManyPersons();
        StoreManyAttendanceDaysAndQuery();
        const QString strName = nExport == Rights ? "rights.txt" : "doors.txt";
        JobWatch watch(client(), 1000);
        prompts().saveFileAnswers = {PathOf("days.txt"), PathOf(strName)};
        client().ExportAttendanceRecords();
        QTRY_VERIFY_WITH_TIMEOUT(watch.Held(), 20000);
        const int nBoxes = int(prompts().boxes.size());
        if (nExport == Rights)
            client().ExportRights(true);
        else
            client().ExportOpenDoorRecord(1, 250);
        // The right export asks first which rows it writes.
        QCOMPARE(prompts().boxes.size(), nBoxes + (nExport == Rights ? 2 : 1));
        QCOMPARE(prompts().boxes.last().strText,
                 Tr("Another operation is still running. Try again when it has finished."));
        QCOMPARE(prompts().saveFileAnswers, QStringList{PathOf(strName)});
        watch.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"days.txt"});
    }
};

QTEST_MAIN(TestExports)
#include "tst_exports.moc"
