// The right, person and device imports of the main window against the test
// server: files written by the test (tab-separated text, and workbooks written
// through CExcelOper), the refused file shapes, the change rows and controller
// tasks of a right import, the persons created and deleted by a person import,
// and the controllers, doors and area paths of a device import.

#include "CExcelOper.h"
#include "DeviceOperManager.h"
#include "IniConfigHelp.h"
#include "JobWatch.h"
#include "ListWindow.h"
#include "SharedDbFixture.h"

#include "Language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

using Rows = QList<QStringList>;

enum Import { RightImport, PersonImport, DeviceImport };

// Column 5, the controller of a row's doors, is optional.
const QStringList kRightHeader{Tr("Staff Number"), Tr("Staff Name"), Tr("Door"), QString(), Tr("DeviceID")};
const QStringList kPersonHeader{Tr("Staff Number"), Tr("Staff Name"), Tr("Card Number"), "Dept", "Sex", "Type"};
const QStringList kDeviceHeader{Tr("DeviceID"), Tr("DeviceIP"), Tr("DeviceType"), "Areas", "Doors"};

TIME_GROUP Group(int nNo, const QString& strName)
{
    TIME_GROUP group;
    group.GROUP_NUMBNER = nNo;
    group.GROUP_NAME = strName;
    return group;
}

}  // namespace

class TestImports : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<ListWindow> m_window;
    QTemporaryDir m_dir;

    ListWindow& window() { return *m_window; }
    OrvoClient& client() { return m_window->client(); }
    FakePrompts& prompts() { return m_window->prompts(); }
    DeviceOperManager* manager() { return DeviceOperManager::Instance(); }
    std::vector<STAFF>& persons() { return OrvoClientTestAccess::PersonCache(client()); }
    QString DeviceChanges() { return CDataBase::GetInstance()->GetDeviceRightChangeTable(); }
    QString RoleChanges() { return CDataBase::GetInstance()->GetRoleRightChangeTable(); }

    // A tab-separated text file as the exports write it.
    QString WriteText(const QString& strName, const Rows& rows)
    {
        const QString strPath = m_dir.filePath(strName + ".txt");
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        for (const QStringList& row : rows)
            file.write((row.join('\t') + "\r\n").toUtf8());
        return strPath;
    }

    QString WriteWorkbook(const QString& strName, const Rows& rows)
    {
        const QString strPath = m_dir.filePath(strName + ".xlsx");
        QFile::remove(strPath);
        CExcelOper* pFile = CExcelOper::GetInstance();
        bool bSaved = pFile->Open(strPath, "xlsx", false);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                pFile->SetCell(r + 1, c + 1, rows[r][c]);
        bSaved = bSaved && pFile->Save(strPath);
        pFile->Close();
        CExcelOper::DestroyInstance();
        return bSaved ? strPath : QString();
    }

    void Start(Import import, const QString& strPath)
    {
        prompts().openFileAnswers = {strPath};
        switch (import) {
        case RightImport: client().OnImportRight(); break;
        case PersonImport: client().OnImportStaff(); break;
        case DeviceImport: client().OnImportDevice(); break;
        }
    }

    // The rows run on the import's thread: the import has ended once the
    // window has done what follows it (a delete's download and its delete
    // come after the rows).
    void Run(Import import, const QString& strPath)
    {
        Start(import, strPath);
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning() && OrvoClientTestAccess::OperationsInFlight(client()) == 0,
                                 20000);
    }

    // Six data rows of each import, each row whole only with all its parts:
    // rights of two doors, persons with a card and department, controllers
    // with two doors.
    Rows SixRows(Import import)
    {
        Rows rows{import == RightImport ? kRightHeader : import == PersonImport ? kPersonHeader : kDeviceHeader};
        for (int i = 1; i <= 6; ++i) {
            const QString strNo = QString::number(i);
            if (import == RightImport)
                rows << QStringList{"P" + strNo, "Name " + strNo, "Day:A,B", ""};
            else if (import == PersonImport)
                rows << QStringList{"N" + strNo, "Nia " + strNo, QString::number(100 + i), "Site\\Unit " + strNo, "", ""};
            else
                rows << QStringList{QString::number(20 + i), "127.250.2." + strNo, "2", "", "In;Out"};
        }
        return rows;
    }

    // The persons P1 to P6, controller 15 and time group "Day": what the six
    // rows of a right import (SixRows) grant on.
    void StoreRightImportSite()
    {
        std::vector<STAFF> staff;
        for (int i = 1; i <= 6; ++i)
            staff.push_back(Person("P" + QString::number(i), "Name " + QString::number(i), "C" + QString::number(i)));
        Store(staff);
        QVERIFY(StoreControllers({Controller(15, "127.250.1.15")}));
        OrvoClientTestAccess::TimeGroups(client()) = {Group(1, "Day")};
    }

    // What six rows of SixRows stored, row by row (the first nRows of them).
    QStringList Stored(Import import)
    {
        if (import == RightImport)
            return DeviceRows();
        if (import == PersonImport)
            return m_db->AdminColumn("SELECT CONCAT_WS(':', o.OWNER_CODE, o.CARD_NUMBER, d.FULL_NAME) FROM ACM_owner o "
                                     "LEFT JOIN ACM_DEPT d ON d.FULL_NAME = o.DEPT_FULL_NAME ORDER BY o.OWNER_CODE");
        return m_db->AdminColumn("SELECT CONCAT_WS(':', c.DEVICE_CODE, COUNT(d.DOOR_CODE)) FROM ACM_DEV_CONTROL c "
                                 "LEFT JOIN ACM_DEV_DOOR d ON d.DEVICE_CODE = c.DEVICE_CODE GROUP BY c.DEVICE_CODE "
                                 "ORDER BY c.DEVICE_CODE");
    }
    QStringList StoredRowsExpected(Import import, int nRows)
    {
        QStringList expected;
        for (int i = 1; i <= nRows; ++i) {
            const QString strNo = QString::number(i);
            if (import == RightImport)
                expected << "P" + strNo + ":15:12:0101FFFF:1";
            else if (import == PersonImport)
                expected << QString("N%1:%2:Site\\Unit %1").arg(i).arg(100 + i, 8, 10, QChar('0'));
            else
                expected << QString::number(20 + i) + ":2";
        }
        return expected;
    }

    void Store(const std::vector<STAFF>& staff)
    {
        for (const STAFF& person : staff)
            QVERIFY2(CDataBase::GetInstance()->AddStaff(person), qPrintable(CDataBase::GetInstance()->GetLastError()));
        window().ReloadPersons();
    }

    // The controllers a right file names, cached and stored: a right saved for
    // a controller the database does not have leaves at the next commit.
    bool StoreControllers(const std::vector<DEVICE>& devices)
    {
        OrvoClientTestAccess::DeviceCache(client()) = devices;
        for (const DEVICE& device : devices)
            if (!CDataBase::GetInstance()->AddDevice(device)) {
                qWarning() << CDataBase::GetInstance()->GetLastError();
                return false;
            }
        return true;
    }

    // The lines of the import's report, shown in one box at its end.
    QStringList Reported()
    {
        for (const auto& box : prompts().boxes)
            if (box.strTitle == Tr("error"))
                return box.strText.split('\n');
        return {};
    }

    // The import of a file whose one row names time group 1, which has no
    // name: no time group has that number, the row is refused and named.
    bool RefusedAtUnnamedGroupOne()
    {
        const QStringList reported = Reported();
        return reported.size() == 1 && reported.front().endsWith(" 2 (P1): " + Tr("No such time group:") + " @1");
    }

    // The edits queued for this client's next download. A companion (4) a
    // download made carries the committed right, not an edit; one no
    // controller answered stays until the next download.
    QStringList DeviceRows()
    {
        return m_db->AdminColumn("SELECT CONCAT_WS(':', OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, Oper_Type) "
                                 "FROM `" + DeviceChanges() + "` WHERE Oper_Type <> 4 ORDER BY OWNER_CODE, DEVICE_CODE");
    }
    QStringList RoleRows()
    {
        return m_db->AdminColumn("SELECT CONCAT_WS(':', OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type) FROM `"
                                 + RoleChanges() + "` ORDER BY OWNER_CODE");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(StartSharedWindow(m_db, m_window, "imports"));
        if (!m_window)
            return;
        client().findChild<QTimer*>("scriptQueueTimer")->stop();
    }
    void cleanupTestCase()
    {
        StopSharedWindow(m_db, m_window);
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear({"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT",
                             "ACM_DEPT", "ACM_AREAR", "ACM_DEV_CONTROL", "ACM_DEV_DOOR", "ACM_ACCESS_ROLE_DOOR",
                             "ACM_ACCESS_ROLE", "ACM_CARD_REMOVAL"}),
                 QString());
        QCOMPARE(m_db->AdminExec("DELETE FROM `" + DeviceChanges() + "`"), QString());
        QCOMPARE(m_db->AdminExec("DELETE FROM `" + RoleChanges() + "`"), QString());
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_test");
        persons().clear();
        OrvoClientTestAccess::DeviceCache(client()).clear();
        OrvoClientTestAccess::ShowDevices(client());
        window().Forget();
        prompts().answers.clear();
        prompts().openFileCaptions.clear();
        prompts().openFileFolders.clear();
        prompts().openFileFilters.clear();
    }
    void cleanup()
    {
        // A download a test started is handed out, and ends once its commit
        // has, before the next test.
        QTRY_VERIFY_WITH_TIMEOUT(!OrvoClientTestAccess::RightDownloadPending(client()), 20000);
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_test");
    }

    // --- The file -------------------------------------------------------------------

    void refusedFiles_data()
    {
        QTest::addColumn<int>("import");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("message");
        const QStringList right{"P1", "Ann", "A", ""};
        const QStringList person{"N1", "Nia", "1", "", "", ""};
        const QStringList device{"21", "127.250.0.21", "2", "", ""};
        QTest::newRow("rights: header only") << int(RightImport) << Rows{kRightHeader} << "Import File rows  too few";
        QTest::newRow("rights: two columns") << int(RightImport) << Rows{kRightHeader.mid(0, 2), right.mid(0, 2)}
                                             << "Import File columns  too few";
        QTest::newRow("rights: other language")
            << int(RightImport) << Rows{{"Nummer", "Name", "Tuer", ""}, right} << "Import File format error";
        QTest::newRow("persons: three columns") << int(PersonImport) << Rows{kPersonHeader.mid(0, 3), person.mid(0, 3)}
                                                << "Import File columns  too few";
        QTest::newRow("persons: header only") << int(PersonImport) << Rows{kPersonHeader} << "Import File rows  too few";
        QTest::newRow("persons: card column named otherwise")
            << int(PersonImport) << Rows{{Tr("Staff Number"), Tr("Staff Name"), "Card", "", "", ""}, person}
            << "Import File format error";
        QTest::newRow("devices: four columns") << int(DeviceImport) << Rows{kDeviceHeader.mid(0, 4), device.mid(0, 4)}
                                               << "Import File columns  too few";
        QTest::newRow("devices: header order")
            << int(DeviceImport) << Rows{{Tr("DeviceIP"), Tr("DeviceID"), Tr("DeviceType"), "", ""}, device}
            << "Import File format error";
    }

    // A file of the wrong shape is refused in a box and changes nothing.
    void refusedFiles()
    {
        QFETCH(int, import);
        QFETCH(Rows, rows);
        QFETCH(QString, message);
        const QString strPath = WriteText("refused", rows);
        Run(Import(import), strPath);
        QCOMPARE(prompts().boxes.size(), 2);
        QCOMPARE(prompts().boxes[0].strTitle, Tr("info"));
        QCOMPARE(prompts().boxes[1].strTitle, Tr("File Error"));
        // The file and what is wrong with it; a wrong header names its column.
        QVERIFY2(prompts().boxes[1].strText.startsWith(QDir::toNativeSeparators(strPath) + ": "
                                                       + Tr(message.toUtf8().constData())),
                 qPrintable(prompts().boxes[1].strText));
        if (message == "Import File format error")
            QVERIFY(prompts().boxes[1].strText.contains(Tr("column") + " "));
        // The file is read on the import's thread: the hint it ran under ends
        // without a word of its own, the box says it once.
        QCOMPARE(prompts().hintResults, QStringList{" (last)"});
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner"), QString("0"));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_DEV_CONTROL"), QString("0"));
        QVERIFY(DeviceRows().isEmpty());
    }

    // The notice declined or no file chosen: the import ends without a word.
    void endsQuietly()
    {
        const QString strFile = WriteText("persons", {kPersonHeader, {"N1", "Nia", "", "", "", ""}});
        prompts().answers = {0};
        Run(PersonImport, strFile);
        QVERIFY(prompts().openFileCaptions.isEmpty());

        Run(PersonImport, QString());
        QCOMPARE(prompts().openFileCaptions, QStringList{Tr("Open File")});
        QCOMPARE(prompts().openFileFolders, QStringList{"/person"});
        QVERIFY(prompts().openFileFilters.value(0).startsWith("Excel (*.xls *.xlsx);;"));
        QCOMPARE(prompts().boxes.size(), 2);
        QVERIFY(persons().empty());
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // none: the path is not written
        QTest::addColumn<QString>("reason");
        QTest::newRow("damaged workbook") << "broken.xlsx" << (QByteArray("PK\x03\x04", 4) + QByteArray(64, '\0'))
                                          << Tr("The workbook is damaged or cut short.");
        QTest::newRow("binary .xls") << "binary.xls"
                                     << (QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(100, '\x07'))
                                     << Tr("The workbook is damaged or cut short.");
        QTest::newRow("missing .xlsx") << "missing.xlsx" << QByteArray() << Tr("The file does not exist.");
        QTest::newRow("missing .txt") << "missing.txt" << QByteArray() << Tr("The file does not exist.");
        QTest::newRow("a folder") << "folder.xls" << QByteArray() << Tr("The path is a folder, not a file.");
        // Text of an older installation, in a one-byte code page.
        QTest::newRow("not UTF-8 text") << "latin1.txt"
                                        << (kPersonHeader.join('\t').toUtf8() + "\r\nN1\tR\xe9ne\t\t\t\t\r\n")
                                        << Tr("line") + " 2: ";
        QTest::newRow("not UTF-8 text under a workbook name")
            << "latin1.xls" << (kPersonHeader.join('\t').toUtf8() + "\r\nN1\tR\xe9ne\t\t\t\t\r\n")
            << Tr("line") + " 2: ";
    }

    // A file that cannot be read is refused in a box naming it and the reason;
    // nothing is stored.
    void unreadableFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString strPath = m_dir.filePath(name);
        if (name.startsWith("folder"))
            QVERIFY(QDir().mkpath(strPath));
        else if (!content.isEmpty()) {
            QFile file(strPath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        Run(PersonImport, strPath);
        QCOMPARE(prompts().boxes.size(), 2);
        QCOMPARE(prompts().boxes[1].strTitle, Tr("File Error"));
        QVERIFY2(prompts().boxes[1].strText.contains(QDir::toNativeSeparators(strPath)),
                 qPrintable(prompts().boxes[1].strText));
        QVERIFY2(prompts().boxes[1].strText.contains(reason), qPrintable(prompts().boxes[1].strText));
        // The file is read on the import's thread: the hint it ran under ends
        // without a word of its own, the box says it once.
        QCOMPARE(prompts().hintResults, QStringList{" (last)"});
        QVERIFY(persons().empty());
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner"), QString("0"));
    }

    // --- Rights ---------------------------------------------------------------------

    void rightImport_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("before");  // SQL run before the import
        QTest::addColumn<QStringList>("deviceRows");
        QTest::addColumn<QStringList>("roleRows");
        QTest::addColumn<QList<int>>("targets");
        QTest::addColumn<QStringList>("reported");  // "row (id): problem" of each refused row

        // The second door joins the right the first one added: one new right.
        QTest::newRow("group carried to the next door")
            << Rows{{"P1", "Ann", "Day:A,B", ""}} << "" << QStringList{"P1:15:12:0101FFFF:1"} << QStringList{}
            << QList<int>{15} << QStringList{};
        QTest::newRow("first door without group")
            << Rows{{"P1", "Ann", "C,,Day:E", ""}} << "" << QStringList{"P1:15:2:FFFF00FF:1", "P1:16:8:01FFFFFF:1"}
            << QStringList{} << QList<int>{15, 16} << QStringList{};
        // A time group deleted since the export: the door is not given another time.
        QTest::newRow("group not cached refuses the row")
            << Rows{{"P1", "Ann", "Night:D", ""}, {"P2", "Bob", "Day:A,D", ""}} << ""
            << QStringList{"P2:15:9:01FFFF01:1"} << QStringList{} << QList<int>{15}
            << QStringList{"2 (P1): " + Tr("No such time group:") + " Night"};
        QTest::newRow("group name two groups share refused")
            << Rows{{"P1", "Ann", "Twin:A", ""}} << "" << QStringList{} << QStringList{} << QList<int>{}
            << QStringList{"2 (P1): " + Tr("Several time groups have this name:") + " Twin"};
        // As the export writes a time group its name does not tell apart.
        QTest::newRow("group by its number, carried to the next door")
            << Rows{{"P1", "Ann", "@12:A,B", ""}} << "" << QStringList{"P1:15:12:0c0cFFFF:1"} << QStringList{}
            << QList<int>{15} << QStringList{};
        // A time group deleted since the export, or never named.
        QTest::newRow("group by a number no group has refuses the row")
            << Rows{{"P1", "Ann", "@5:C", ""}} << "" << QStringList{} << QStringList{} << QList<int>{}
            << QStringList{"2 (P1): " + Tr("No such time group:") + " @5"};
        QTest::newRow("group \"@N\" of a file before numbers, the name of one group")
            << Rows{{"P1", "Ann", "@7:C", ""}} << "" << QStringList{"P1:15:2:FFFF0dFF:1"} << QStringList{}
            << QList<int>{15} << QStringList{};
        QTest::newRow("group name with a colon, two-digit hex")
            << Rows{{"P1", "Ann", "Shift:Late:B", ""}} << "" << QStringList{"P1:15:4:FF0aFFFF:1"} << QStringList{}
            << QList<int>{15} << QStringList{};
        QTest::newRow("by name when the id is empty")
            << Rows{{"", "Bob", "Day:A", ""}} << "" << QStringList{"P2:15:8:01FFFFFF:1"} << QStringList{}
            << QList<int>{15} << QStringList{};
        QTest::newRow("door added to a committed right")
            << Rows{{"P1", "Ann", "Day:C", ""}}
            << "INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, "
               "RecNumber) VALUES ('P1', 8, 15, '0aFFFFFF', 0, 171)"
            << QStringList{"P1:15:10:0aFF01FF:2"} << QStringList{} << QList<int>{15} << QStringList{};
        QTest::newRow("pending removal grants only the new door")
            << Rows{{"P1", "Ann", "Day:C", ""}} << "INSERT INTO `%device` (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                                   "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('P1', 15, 15, "
                                                   "'00000000', 3, -1)"
            << QStringList{"P1:15:2:FFFF01FF:2"} << QStringList{} << QList<int>{15} << QStringList{};
        // A row is stored whole or not at all, and every refused row is named.
        QTest::newRow("unknown person and door refused")
            << Rows{{"P9", "Nobody", "Day:A", ""}, {"P1", "Ann", "Day:A,Day:Z", ""}, {"P2", "Bob", "B", ""}} << ""
            << QStringList{"P2:15:4:FF00FFFF:1"} << QStringList{} << QList<int>{15}
            << QStringList{"2 (P9): " + Tr("person is not exist"), "3 (P1): " + Tr("No such door:") + " Z"};
        QTest::newRow("door name of two controllers refused")
            << Rows{{"P1", "Ann", "Day:F", ""}} << "" << QStringList{} << QStringList{} << QList<int>{}
            << QStringList{"2 (P1): " + Tr("Several controllers have this door; write it as door@controller:") + " F"};
        QTest::newRow("door name of two controllers, controller named")
            << Rows{{"P1", "Ann", "Day:F@16,Day:A", ""}, {"P2", "Bob", "F", "", "17"}} << ""
            << QStringList{"P1:15:8:01FFFFFF:1", "P1:16:4:FF01FFFF:1", "P2:17:8:01FFFFFF:1"} << QStringList{}
            << QList<int>{15, 16, 17} << QStringList{};
        QTest::newRow("new role right, its doors' controller written")
            << Rows{{"P1", "Ann", "", "Day:Staff"}} << "" << QStringList{} << QStringList{"P1:4:1:1"}
            << QList<int>{16} << QStringList{};
        QTest::newRow("role carried to the next row")
            << Rows{{"P1", "Ann", "", "Staff"}, {"P2", "Bob", "", "Day:"}} << ""
            << QStringList{} << QStringList{"P1:4:0:1", "P2:4:1:1"} << QList<int>{16} << QStringList{};
        QTest::newRow("no role named yet") << Rows{{"P1", "Ann", "", "Day:"}} << "" << QStringList{} << QStringList{}
                                           << QList<int>{} << QStringList{};
        QTest::newRow("role at a deleted group refuses the row")
            << Rows{{"P1", "Ann", "", "Night:Staff"}} << "" << QStringList{} << QStringList{} << QList<int>{}
            << QStringList{"2 (P1): " + Tr("No such time group:") + " Night"};
        QTest::newRow("role at a group by its number")
            << Rows{{"P1", "Ann", "", "@12:Staff"}} << "" << QStringList{} << QStringList{"P1:4:12:1"}
            << QList<int>{16} << QStringList{};
        QTest::newRow("unknown role refuses the row")
            << Rows{{"P1", "Ann", "A", "Guests"}} << "" << QStringList{} << QStringList{} << QList<int>{}
            << QStringList{"2 (P1): " + Tr("No such role:") + " Guests"};
        QTest::newRow("a held role is kept")
            << Rows{{"P1", "Ann", "", "Staff"}}
            << "INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, "
               "RecNumber) VALUES ('P1', 7, '-1', '0', 0, -1)"
            << QStringList{} << QStringList{} << QList<int>{} << QStringList{};
        // A role whose removal is pending (its controller did not take it
        // yet) is held no more: the file's role is given over the removal.
        QTest::newRow("a role whose removal is pending is given again")
            << Rows{{"P1", "Ann", "", "Day:Staff"}}
            << "INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, "
               "RecNumber) VALUES ('P1', 4, '-1', '0', 0, -1);"
               "INSERT INTO `%role` (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
               "VALUES ('P1', 4, '-1', '0', 3, -1)"
            << QStringList{} << QStringList{"P1:4:1:2"} << QList<int>{16} << QStringList{};
        QTest::newRow("another role whose removal is pending, its controller written too")
            << Rows{{"P1", "Ann", "", "Day:Staff"}}
            << "INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, "
               "RecNumber) VALUES ('P1', 8, '-1', '0', 0, -1);"
               "INSERT INTO `%role` (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
               "VALUES ('P1', 8, '-1', '0', 3, -1)"
            << QStringList{} << QStringList{"P1:4:1:2"} << QList<int>{16, 17} << QStringList{};
    }

    // Controllers 15 (doors A to D), 16 (doors E and F) and 17 (door F), time
    // groups 1 "Day", 10 "Shift:Late", 11 and 12 both "Twin" and 13 "@7", role 4
    // "Staff" on door E and role 8 "Late staff" on controller 17's door F;
    // persons Ann (P1) and Bob (P2).
    void rightImport()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, before);
        QFETCH(QStringList, deviceRows);
        QFETCH(QStringList, roleRows);
        QFETCH(QList<int>, targets);
        QFETCH(QStringList, reported);
        Store({Person("P1", "Ann", "C1"), Person("P2", "Bob", "C2")});
        OrvoClientTestAccess::DeviceCache(client()) = {Controller(15, "127.250.1.15"),
                                                        Controller(16, "127.250.1.16", {"E", "F"}),
                                                        Controller(17, "127.250.1.17", {"F"})};
        OrvoClientTestAccess::TimeGroups(client()) = {Group(1, "Day"), Group(10, "Shift:Late"), Group(11, "Twin"),
                                                       Group(12, "Twin"), Group(13, "@7")};
        ACCESS_ROLE role;
        role.ROLE_CODE = 4;
        role.ROLE_NAME = "Staff";
        role.doors = {OrvoClientTestAccess::DeviceCache(client())[1].doors[0]};
        ACCESS_ROLE late;
        late.ROLE_CODE = 8;
        late.ROLE_NAME = "Late staff";
        late.doors = {OrvoClientTestAccess::DeviceCache(client())[2].doors[0]};
        OrvoClientTestAccess::Roles(client()) = {role, late};
        // The database knows the controllers and the role's door as the cache
        // does: a role row is settled by what its controllers confirm.
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, ENABLE) VALUES "
                                 "(15, '127.250.1.15', 1), (16, '127.250.1.16', 1), (17, '127.250.1.17', 1)"),
                 QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                                 "VALUES (0, 16, 4, 0), (0, 17, 8, 0)"),
                 QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (3, '2'), (4, 'Four'), "
                                 "(8, 'Late staff')"),
                 QString());
        for (const QString& strSql : before.split(';', Qt::SkipEmptyParts))
            QCOMPARE(m_db->AdminExec(QString(strSql).replace("%device", DeviceChanges()).replace("%role", RoleChanges())),
                     QString());
        const int nTasksBefore = manager()->GetTaskCount();

        Run(RightImport, WriteText("rights", Rows{kRightHeader} + rows));
        // The download ends once its commit on the right writer's thread has.
        QTRY_VERIFY_WITH_TIMEOUT(!OrvoClientTestAccess::RightDownloadPending(client()), 20000);

        QCOMPARE(DeviceRows(), deviceRows);
        QCOMPARE(RoleRows(), roleRows);
        QStringList got;
        const QString strRow = ": " + Tr("row") + " ";
        for (const QString& strLine : Reported())
            got << strLine.mid(strLine.indexOf(strRow) + strRow.size());
        QCOMPARE(got, reported);
        QCOMPARE(prompts().hintTexts.value(0), Tr("Operation in progress."));
        if (targets.isEmpty()) {
            // Nothing for the controllers: no task; the import's report, then
            // the end of its commit on the right writer's thread, without error.
            QCOMPARE(TasksSince(nTasksBefore), QStringList());
            QCOMPARE(prompts().hintResults.mid(prompts().hintResults.size() - 2),
                     QStringList({"ok (last)", " (last)"}));
            return;
        }
        QMap<int, QString> expectedMap;
        for (int nDevice : targets)
            expectedMap.insert(nDevice, "0123");
        QCOMPARE(TasksSince(nTasksBefore).last(), QString("%1:").arg(OPER_TASK_DOWNLOAD_CHANGED_RIGHT));
        QCOMPARE(DoorMapOfTask(nTasksBefore, OPER_TASK_DOWNLOAD_CHANGED_RIGHT), expectedMap);
    }

    // A workbook reads as the text file does; a database error is reported
    // once with its row, and the rows before and after it are kept.
    void rightImportFromWorkbookWithRefusal()
    {
        Store({Person("P1", "Ann", "C1"), Person("P2", "Bob", "C2"), Person("P3", "Cid", "C3")});
        QVERIFY(StoreControllers({Controller(15, "127.250.1.15")}));
        OrvoClientTestAccess::TimeGroups(client()) = {Group(1, "Day")};
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_test BEFORE INSERT ON `" + DeviceChanges()
                                 + "` FOR EACH ROW BEGIN IF NEW.OWNER_CODE = 'P2' THEN "
                                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'right refused by the test'; END IF; END"),
                 QString());
        const QString strFile = WriteWorkbook(
            "rights", {kRightHeader, {"P1", "Ann", " Day:A ", ""}, {"P2", "Bob", "Day:B", ""}, {"P3", "Cid", "D", ""}});
        QVERIFY(!strFile.isEmpty());
        Run(RightImport, strFile);
        QCOMPARE(DeviceRows(), QStringList({"P1:15:8:01FFFFFF:1", "P3:15:1:FFFFFF01:1"}));
        const QStringList reported = Reported();
        QCOMPARE(reported.size(), 1);
        QVERIFY2(reported[0].contains(" 3 (P2): " + Tr("DB OPERATOR error:")), qPrintable(reported[0]));
        QVERIFY(reported[0].contains("right refused by the test"));
    }

    // --- Off the GUI thread ---------------------------------------------------------

    void rowsOffTheGuiThread_data()
    {
        QTest::addColumn<int>("import");
        QTest::addColumn<bool>("bCancel");
        QTest::newRow("rights") << int(RightImport) << false;
        QTest::newRow("rights, cancelled") << int(RightImport) << true;
        QTest::newRow("persons") << int(PersonImport) << false;
        QTest::newRow("persons, cancelled") << int(PersonImport) << true;
        QTest::newRow("controllers") << int(DeviceImport) << false;
        QTest::newRow("controllers, cancelled") << int(DeviceImport) << true;
    }

    // Each import works its rows on a thread of its own and shows its progress
    // row by row. The hint's Cancel after the second row keeps whole rows: the
    // two stored with all their parts, nothing of the four others, and the
    // operator is told both.
    void rowsOffTheGuiThread()
    {
        QFETCH(int, import);
        QFETCH(bool, bCancel);
        if (import == RightImport) {
            std::vector<STAFF> staff;
            for (int i = 1; i <= 6; ++i)
                staff.push_back(Person("P" + QString::number(i), "Name " + QString::number(i), "C" + QString::number(i)));
            Store(staff);
            if (import == RightImport)
                QVERIFY(StoreControllers({Controller(15, "127.250.1.15")}));
            else
                OrvoClientTestAccess::DeviceCache(client()) = {Controller(15, "127.250.1.15")};
            OrvoClientTestAccess::TimeGroups(client()) = {Group(1, "Day")};
        }
        const size_t nCachedBefore = import == PersonImport ? persons().size() : OrvoClientTestAccess::DeviceCache(client()).size();

        JobWatch watch(client(), bCancel ? 2 : -1);
        Start(Import(import), WriteText("six", SixRows(Import(import))));
        if (bCancel)
            QVERIFY(watch.CancelWhileHeld(client()));
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);

        QVERIFY(watch.RanOffTheGuiThread());
        const int nDone = bCancel ? 2 : 6;
        QList<QPair<int, int>> progress;
        for (int i = 0; i <= nDone; ++i)
            progress << qMakePair(i, 6);
        QCOMPARE(watch.Progress(), progress);
        QVERIFY(prompts().hintTexts.contains(Tr("Operation in progress.") + " 2 / 6"));
        QCOMPARE(Stored(Import(import)), StoredRowsExpected(Import(import), nDone));
        // The caches take what was stored, and only that.
        if (import == PersonImport)
            QCOMPARE(persons().size(), nCachedBefore + size_t(nDone));
        if (import == DeviceImport)
            QCOMPARE(OrvoClientTestAccess::DeviceCache(client()).size(), nCachedBefore + size_t(nDone));

        const QString strTold = Tr("Cancelled.") + " " + Tr("Rows stored:") + " 2. "
                                + Tr("The rows from row %1 on were not imported.").arg(4);
        bool bTold = false;
        for (const auto& box : prompts().boxes)
            bTold = bTold || box.strText.contains(strTold);
        QCOMPARE(bTold, bCancel);
        QCOMPARE(prompts().hintTexts.contains(strTold), bCancel);
    }

    // The file is read on the import's thread too, and a Cancel given while it
    // is read stores nothing; the operator is told once.
    void cancelWhileTheFileIsRead()
    {
        Rows rows{kPersonHeader};
        for (int i = 1; i <= 1200; ++i)
            rows << QStringList{"N" + QString::number(i), "Nia", "", "", "", ""};
        const QString strPath = WriteText("many", rows);
        // Cancelled as it starts, before its thread has read a row.
        QMetaObject::Connection cancelAtStart = connect(&client(), &OrvoClient::JobStartingSignal, this,
                                                        [](BackgroundJob* pJob) { pJob->Cancel(); });
        JobWatch watch(client());
        Run(PersonImport, strPath);
        disconnect(cancelAtStart);

        QVERIFY(watch.Progress().isEmpty());
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner"), QString("0"));
        QVERIFY(persons().empty());
        const QString strTold = Tr("Cancelled.") + " " + Tr("Rows stored:") + " 0.";
        QCOMPARE(prompts().texts().filter(strTold).size(), 1);
        QCOMPARE(prompts().hintResults, QStringList{"ok (last)"});
    }

    void secondJobRefused_data()
    {
        QTest::addColumn<int>("nSecond");
        QTest::newRow("rights import") << 0;
        QTest::newRow("persons import") << 1;
        QTest::newRow("controllers import") << 2;
        QTest::newRow("attendance build") << 3;
        QTest::newRow("attendance export") << 4;
        QTest::newRow("attendance statistics") << 5;
    }

    // A job asked for while another runs is refused and the operator told so
    // once, before any file is asked for; the running one ends whole.
    void secondJobRefused()
    {
        QFETCH(int, nSecond);
        StoreRightImportSite();
        if (QTest::currentTestFailed())
            return;
        const QStringList personsBefore = Stored(PersonImport);
        const QStringList controllersBefore = Stored(DeviceImport);

        JobWatch watch(client(), 2);
        Start(RightImport, WriteText("six", SixRows(RightImport)));
        QTRY_VERIFY_WITH_TIMEOUT(watch.Held(), 20000);
        const int nBoxes = int(prompts().boxes.size());
        const int nFileQuestions = int(prompts().openFileCaptions.size());
        switch (nSecond) {
        case 0: client().OnImportRight(); break;
        case 1: client().OnImportStaff(); break;
        case 2: client().OnImportDevice(); break;
        case 3: client().ExcuteAttendanceRecord("", "", "2026-03-01", "2026-03-31", ""); break;
        case 4: client().ExportAttendanceRecords(); break;
        case 5: client().QueryAttendanceStRecord("", "", "2026-03-01", "2026-03-31", ""); break;
        }
        QCOMPARE(prompts().boxes.size(), nBoxes + 1);
        QCOMPARE(prompts().boxes.last().strText,
                 Tr("Another operation is still running. Try again when it has finished."));
        QCOMPARE(prompts().openFileCaptions.size(), nFileQuestions);
        QVERIFY(client().IsJobRunning());

        watch.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
        QCOMPARE(Stored(RightImport), StoredRowsExpected(RightImport, 6));
        QCOMPARE(Stored(PersonImport), personsBefore);
        QCOMPARE(Stored(DeviceImport), controllersBefore);
    }

    // A job that starts while an import's notice is open (a schedule store
    // at an upload's end, another import) keeps the thread: the import is
    // refused once, its hint closes, nothing of its file is stored, and the
    // job that runs ends whole.
    void jobStartedWhileTheNoticeIsOpen_data()
    {
        QTest::addColumn<int>("nSecond");
        QTest::newRow("rights import") << int(RightImport);
        QTest::newRow("persons import") << int(PersonImport);
        QTest::newRow("controllers import") << int(DeviceImport);
    }
    void jobStartedWhileTheNoticeIsOpen()
    {
        QFETCH(int, nSecond);
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
        StoreRightImportSite();
        if (QTest::currentTestFailed())
            return;
        const QStringList personsBefore = Stored(PersonImport);
        const QStringList controllersBefore = Stored(DeviceImport);
        const Import second = Import(nSecond);
        const QString strSecond = WriteText("second", second == RightImport ? Rows{kRightHeader, {"P1", "", "Day:C", ""}}
                                                                            : SixRows(second));

        JobWatch watch(client(), 2);
        // Whatever is checked, the held job ends before its watch goes.
        const auto letGo = qScopeGuard([&] {
            watch.Release();
            (void)QTest::qWaitFor([&] { return !client().IsJobRunning(); }, 20000);
        });
        const int nBoxes = int(prompts().boxes.size());
        prompts().hintResults.clear();
        bool bStarted = false;
        prompts().onMessage = [&](const QString&) {
            if (bStarted)
                return;
            bStarted = true;
            // The running import's file, then the second one's.
            prompts().openFileAnswers = {WriteText("six", SixRows(RightImport)), strSecond};
            client().OnImportRight();
        };
        Start(second, strSecond);
        prompts().onMessage = nullptr;
        QVERIFY(client().IsJobRunning());
        // Held before anything is checked: a failed check lets it go.
        QTRY_VERIFY_WITH_TIMEOUT(watch.Held(), 20000);
        QCOMPARE(prompts().texts().mid(nBoxes).filter(Tr("Another operation is still running. Try again when it has "
                                                         "finished."))
                     .size(),
                 1);
        QCOMPARE(prompts().hintResults.filter(" (last)").size(), 1);

        watch.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
        QCOMPARE(Stored(RightImport), StoredRowsExpected(RightImport, 6));
        QCOMPARE(Stored(PersonImport), personsBefore);
        QCOMPARE(Stored(DeviceImport), controllersBefore);
    }

    // --- Persons --------------------------------------------------------------------

    // The rows run on their thread while the window saves a person with the
    // card of a later row and the customer sync reads the persons again: the
    // database refuses that row, and each person is in the cache once, as
    // stored.
    void personImportMeetsTheWindowsOwnChanges()
    {
        JobWatch watch(client(), 2);
        Start(PersonImport, WriteText("six", SixRows(PersonImport)));
        QTRY_VERIFY_WITH_TIMEOUT(watch.Held(), 20000);
        const STAFF own = Person("P9", "Own", "00000105");
        QVERIFY(CDataBase::GetInstance()->AddStaff(own, QString(), {}, true));
        QVERIFY(client().AddStaffRecord(own, true, true, 0));
        OrvoClientTestAccess::ReloadPersonsAsSync(client());
        watch.Release();
        // The import's end reads the cache again (the window changed its
        // persons meanwhile): the cache is compared once that read is in.
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning() && !client().IsStaffReloadRunning(), 20000);

        QCOMPARE(m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_owner WHERE CARD_NUMBER = '00000105'"),
                 QStringList{"P9"});
        const QStringList stored = m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_owner ORDER BY OWNER_CODE");
        QCOMPARE(stored, QStringList({"N1", "N2", "N3", "N4", "N6", "P9"}));
        QStringList cached;
        for (const STAFF& staff : persons())
            cached << staff.OWNER_CODE;
        cached.sort();
        QCOMPARE(cached, stored);
        QCOMPARE(client().FindStaffByCard("00000105")->OWNER_CODE, QString("P9"));
        QVERIFY(Reported().join('\n').contains("(N5)"));
    }

    // A person the rows stored, taken in by the customer sync's reload and
    // deleted by the operator while the rows still run, does not come back
    // at the import's end: the cache takes only what the database holds.
    void aPersonDeletedWhileTheImportRunsStaysGone()
    {
        JobWatch watch(client(), 2);
        Start(PersonImport, WriteText("six", SixRows(PersonImport)));
        QTRY_VERIFY_WITH_TIMEOUT(watch.Held(), 20000);
        OrvoClientTestAccess::ReloadPersonsAsSync(client());
        QVERIFY(client().FindStaff("N1", QString(), QString()));
        client().OnDeleteStaff("N1", true);
        QTRY_COMPARE_WITH_TIMEOUT(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = 'N1'"),
                                  QString("0"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!client().FindStaff("N1", QString(), QString()), 20000);
        watch.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning() && !client().IsStaffReloadRunning()
                                     && OrvoClientTestAccess::OperationsInFlight(client()) == 0,
                                 20000);

        const QStringList stored = m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_owner ORDER BY OWNER_CODE");
        QCOMPARE(stored, QStringList({"N2", "N3", "N4", "N5", "N6"}));
        QStringList cached;
        for (const STAFF& staff : persons())
            cached << staff.OWNER_CODE;
        cached.sort();
        QCOMPARE(cached, stored);
        QStringList shown = OrvoClientTestAccess::PersonsShown(client());
        shown.sort();
        QCOMPARE(shown, stored);
    }

    void personImport()
    {
        Store({Person("P1", "Ann", "00000001")});
        QVERIFY(CDataBase::GetInstance()->AddDepartment({"1", "1", "1", "Site\\Sales", ""}));
        QVERIFY(CDataBase::GetInstance()->AddDepartment({"2", "2", "2", "PreSales", ""}));
        // The database refuses N6; its department path must not stay.
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_test BEFORE INSERT ON ACM_owner FOR EACH ROW BEGIN "
                                 "IF NEW.OWNER_CODE = 'N6' THEN SIGNAL SQLSTATE '45000' "
                                 "SET MESSAGE_TEXT = 'person refused by the test'; END IF; END"),
                 QString());
        const Rows rows{kPersonHeader,
                        {"N1", "Nia", "1234", "HQ\\Plant\\", Tr("woman"), Tr("VIPCard")},
                        {"N2", "Ned", "023456789", "Sales", "0", Tr("MatherCard")},
                        {"N3", "Noa", "", "", "1", "unknown"},
                        {"", "No id", "5", "", "", ""},
                        {"N1", "Nia again", "77", "", "", ""},
                        {"P1", "Ann", "", "", "", ""},
                        {"N4", "Same card", "1234", "Temp\\Made", "", ""},
                        {"N5", "Long card", "123456789", "", "", ""},
                        {"N6", "Refused", "66", "Gone\\Too", "", ""},
                        {"", "", "", "", "", ""}};
        Run(PersonImport, WriteText("persons", rows));

        struct Expected
        {
            QString strId, strCard, strDept;
            int nSex, nCardType;
        };
        const QList<Expected> expected{{"N1", "00001234", "HQ\\Plant", 1, CARD_TYPE_VIP},
                                       {"N2", "23456789", "Site\\Sales", 0, CARD_TYPE_MASTER},
                                       {"N3", "", "", 1, CARD_TYPE_GENERAL}};
        QCOMPARE(OrvoClientTestAccess::PersonsShown(client()), QStringList({"P1", "N1", "N2", "N3"}));
        for (const Expected& e : expected) {
            const STAFF* pStaff = client().FindStaff(e.strId, QString(), QString());
            QVERIFY2(pStaff, qPrintable(e.strId));
            QCOMPARE(pStaff->CARD_NUMBER, e.strCard);
            QCOMPARE(pStaff->DEPT_FULL_NAME, e.strDept);
            QCOMPARE(pStaff->DEPT_ID, e.strDept);
            QCOMPARE(pStaff->OWNER_SEX, e.nSex);
            QCOMPARE(pStaff->CARD_TYPE, e.nCardType);
            QCOMPARE(pStaff->PASSWORD, IniConfigHelp::GetDefaultCardPwd());
            QCOMPARE(pStaff->END_DATE, QDate::currentDate().addYears(40));
            QCOMPARE(m_db->AdminValue("SELECT CONCAT_WS('|', CARD_NUMBER, DEPT_FULL_NAME) FROM ACM_owner WHERE "
                                      "OWNER_CODE = '" + e.strId + "'"),
                     e.strCard + "|" + e.strDept);
        }
        // The two new levels of the first path, nothing for "Sales" (an existing
        // department ends with it; "PreSales" does not).
        QCOMPARE(m_db->AdminColumn("SELECT FULL_NAME FROM ACM_DEPT ORDER BY FULL_NAME"),
                 QStringList({"HQ", "HQ\\Plant", "PreSales", "Site\\Sales"}));
        const QString strPlantIds = m_db->AdminValue("SELECT DEPT_NAME FROM ACM_DEPT WHERE FULL_NAME = 'HQ\\\\Plant'");
        QCOMPARE(strPlantIds.section('\\', 0, 0), m_db->AdminValue("SELECT DEPT_ID FROM ACM_DEPT WHERE FULL_NAME = 'HQ'"));

        // Every refused row once, in one list with the file, row and id, shown
        // over the main window at the end; nothing of a refused row stays.
        QCOMPARE(prompts().hintResults.last(), QString("ok (last)"));
        QCOMPARE(prompts().boxes.size(), 2);
        QCOMPARE(prompts().boxes[1].strTitle, Tr("error"));
        const QStringList reported = Reported();
        QCOMPARE(reported.size(), 6);
        const QString strFile = QDir::toNativeSeparators(m_dir.filePath("persons.txt"));
        const QString strRow = strFile + ": " + Tr("row") + " ";
        QCOMPARE(reported[0], strRow + "5 (): " + Tr("person id is not null"));
        QCOMPARE(reported[1], strRow + "6 (N1): " + Tr("Data repeat:") + "N1/Nia again");
        QCOMPARE(reported[2], strRow + "7 (P1): " + Tr("Data repeat:") + "P1/Ann");
        QVERIFY(reported[3].startsWith(strRow + "8 (N4): " + Tr("person card repeat")));
        QCOMPARE(reported[4].left(strRow.size() + 7), strRow + "9 (N5):");
        QVERIFY(reported[4].contains("123456789"));
        QVERIFY(reported[5].startsWith(strRow + "10 (N6): " + Tr("DB OPERATOR error:")));
        QVERIFY(reported[5].contains("person refused by the test"));
        for (const char* pId : {"N4", "N5", "N6"})
            QCOMPARE(m_db->AdminValue(QString("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = '%1'").arg(pId)),
                     QString("0"));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_DEPT WHERE FULL_NAME LIKE 'Temp%' OR FULL_NAME LIKE 'Gone%'"),
                 QString("0"));
    }

    void personImportDeletes_data()
    {
        QTest::addColumn<int>("deleteColumn");
        QTest::addColumn<bool>("refuseDelete");
        QTest::newRow("mark in column 5") << 5 << false;
        QTest::newRow("mark in column 7") << 7 << false;
        QTest::newRow("database refuses the deletion") << 6 << true;
    }

    // Persons marked "2" leave every controller first, then the database and the
    // caches; an unknown id with the mark does nothing.
    void personImportDeletes()
    {
        QFETCH(int, deleteColumn);
        QFETCH(bool, refuseDelete);
        QVERIFY(CDataBase::GetInstance()->AddDevice(Controller(15, "127.250.1.15")));
        Store({Person("P1", "Ann", "00000001"), Person("P2", "Bob", "00000002")});
        if (refuseDelete)
            QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_test BEFORE DELETE ON ACM_owner FOR EACH ROW "
                                     "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'person locked by the test'"),
                     QString());
        QStringList header = kPersonHeader + QStringList{QString()};
        header[deleteColumn - 1] = Tr("Delete") + " (2)";
        auto row = [deleteColumn](const QString& strId, const QString& strName, const QString& strMark) {
            QStringList cells{strId, strName, "", "", "1", "", ""};
            cells[deleteColumn - 1] = strMark;
            return cells;
        };
        // The hint is answered as soon as it waits; meanwhile the operator ticks
        // P2 on the page, which the import must leave alone.
        OrvoClientTestAccess::OperIds(client()).clear();
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [this] {
            if (OrvoClientTestAccess::OperIds(client()).isEmpty())
                client().OnSetOperID("P2");
            OrvoClientTestAccess::ProcessOK(client());
        });
        answer.start(5);
        Run(PersonImport, WriteText("delete", {header, row("P1", "Ann", "2"), row("X9", "Nobody", "2"),
                                               row("N1", "Nia", "")}));
        answer.stop();
        QCOMPARE(OrvoClientTestAccess::OperIds(client()), QList<QString>({"P2"}));
        QVERIFY(client().FindStaff("P2", QString(), QString()));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = 'P2'"), QString("1"));
        OrvoClientTestAccess::OperIds(client()).clear();

        // The removal on the controller was recorded for the download; once
        // the person is gone, its card waits on the controller's removal queue.
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT_WS(':', OWNER_CODE, DEVICE_CODE, Oper_Type) FROM `" + DeviceChanges()
                                   + "`"),
                 refuseDelete ? QStringList({"P1:15:3"}) : QStringList());
        QCOMPARE(m_db->AdminColumn("SELECT CONCAT_WS(':', OWNER_CODE, DEVICE_CODE, CARD_NUMBER) FROM ACM_CARD_REMOVAL"),
                 refuseDelete ? QStringList() : QStringList({"P1:15:00000001"}));
        const STAFF* pNia = client().FindStaff("N1", QString(), QString());
        QVERIFY(pNia);
        // Column 5 is the mark there, so the sex is read as empty.
        QCOMPARE(pNia->OWNER_SEX, deleteColumn == 5 ? 0 : 1);
        QVERIFY(!client().FindStaff("X9", QString(), QString()));
        if (refuseDelete) {
            QVERIFY(client().FindStaff("P1", QString(), QString()));
            QVERIFY(prompts().texts().last().startsWith(Tr("DB OPERATOR error:")));
            return;
        }
        QVERIFY(!client().FindStaff("P1", QString(), QString()));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString("0"));
        QCOMPARE(OrvoClientTestAccess::PersonsShown(client()), QStringList({"P2", "N1"}));
        QVERIFY(window().Calls().contains("clearAllStaffListItem()"));
    }

    // --- Export, then import ---------------------------------------------------------

    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        const QStringList names{"Ann \"Nan\" O'Neil", "\"quoted\"", "=1+2", "-x", "@home", "'apostrophe",
                                "  blanks around  ", "Zo\u00eb \U0001D11E \U0001F600", "tab\there"};
        for (const QString& strFile : {QString("list.txt"), QString("list.xls"), QString("list.xlsx")}) {
            for (const QString& strName : names) {
                // A tab would split the cell: the file holds a blank in its place.
                QString strExpected = strName;
                strExpected.replace('\t', ' ');
                QTest::newRow(qPrintable(strFile + ": " + strName)) << strName << strFile << strExpected;
            }
        }
    }

    // A person exported and imported again comes back as it was.
    void roundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QVERIFY(CDataBase::GetInstance()->AddDepartment({"1", "1", "1", "HQ\\Sales", ""}));
        Store({Person("P1", name, "000000AB", "HQ\\Sales")});
        const QString strPath = m_dir.filePath(file);
        QFile::remove(strPath);
        prompts().saveFileAnswers = {strPath};
        client().ExportPersons(true);
        QVERIFY(QFileInfo::exists(strPath));

        QVERIFY(CDataBase::GetInstance()->DeleteStaff("P1"));
        persons().clear();
        window().Forget();
        Run(PersonImport, strPath);
        QCOMPARE(Reported(), QStringList());
        const STAFF* pStaff = client().FindStaff("P1", QString(), QString());
        QVERIFY(pStaff);
        QCOMPARE(pStaff->OWNER_Name, expected);
        QCOMPARE(pStaff->CARD_NUMBER, QString("000000AB"));
        QCOMPARE(m_db->AdminValue("SELECT OWNER_Name FROM ACM_owner WHERE OWNER_CODE = 'P1'"), expected);
        QCOMPARE(pStaff->DEPT_FULL_NAME, QString("HQ\\Sales"));
        // The department was found, not made again.
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_DEPT"), QString("1"));
    }

    // Every door name comes back to its own door, whatever it holds, and a
    // door name two controllers share goes out with its controller and comes
    // back to that controller.
    void rightRoundTripKeepsTheDoor_data()
    {
        QTest::addColumn<QString>("door");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("file");
        const QStringList doors{"Back", "Hall@2", "Gate 1, north", "Lab:2", "tab\there", "say \"hi\"", "=1+2",
                                "@16", "back\\slash\\t", "Zo\u00eb \U0001D11E \U0001F600", "Front@16"};
        for (const QString& strFile : {QString("rights.txt"), QString("rights.xls"), QString("rights.xlsx")}) {
            for (const QString& strDoor : doors)
                QTest::newRow(qPrintable(strFile + ": " + strDoor)) << strDoor << "Day" << strFile;
            QTest::newRow(qPrintable(strFile + ": time group Shift:A, late")) << "Back" << "Shift:A, late" << strFile;
            // Time group 1 has no name (its row is refused: no time group has
            // that number), or the name of group 2 as well.
            QTest::newRow(qPrintable(strFile + ": time group without a name")) << "Back" << "" << strFile;
            QTest::newRow(qPrintable(strFile + ": time group name two groups share")) << "Back" << "Night" << strFile;
            QTest::newRow(qPrintable(strFile + ": time group named as any time")) << "Back" << Tr("Default") << strFile;
        }
    }
    void rightRoundTripKeepsTheDoor()
    {
        QFETCH(QString, door);
        QFETCH(QString, group);
        QFETCH(QString, file);
        STAFF staff = Person("P1", "Ann", "C1");
        Store({staff});
        // Controller 2's "Hall" must not take a right to controller 15's "Hall@2".
        QVERIFY(StoreControllers({Controller(2, "127.250.1.2", {"Hall", "Lab", "2"}),
                                  Controller(15, "127.250.1.15", {"Front", door}),
                                  Controller(16, "127.250.1.16", {"Front"})}));
        OrvoClientTestAccess::TimeGroups(client()) = {Group(2, "Night")};
        if (!group.isEmpty())
            OrvoClientTestAccess::TimeGroups(client()).insert(OrvoClientTestAccess::TimeGroups(client()).begin(),
                                                              Group(1, group));
        persons().front().DOOR_RIGHT_DOOR = "FF02FFFF:15:4,01FFFFFF:16:8";
        OrvoClientTestAccess::RightIdList(client()) = {"P1"};
        const QString strPath = m_dir.filePath(file);
        QFile::remove(strPath);
        prompts().saveFileAnswers = {strPath};
        client().ExportRights(true);
        // Written on a thread of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);

        Run(RightImport, strPath);
        if (group.isEmpty()) {
            QVERIFY2(RefusedAtUnnamedGroupOne(), qPrintable(Reported().join('\n')));
            QCOMPARE(DeviceRows(), QStringList());
            return;
        }
        QCOMPARE(Reported(), QStringList());
        QCOMPARE(DeviceRows(), QStringList({"P1:15:4:FF02FFFF:1", "P1:16:8:01FFFFFF:1"}));
    }

    // A role and its time group come back as they went, whatever their names
    // hold: the role cell is escaped as the door items are.
    void rightRoundTripKeepsTheRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("groupNo");
        const QStringList roles{"Staff", "Lab:2", "Hall@2", "Gate 1, north", "back\\slash\\t", "tab\there", "=1+2"};
        for (const QString& strFile : {QString("rights.txt"), QString("rights.xlsx")}) {
            for (const QString& strRole : roles)
                QTest::newRow(qPrintable(strFile + ": " + strRole)) << strRole << "Day" << 1;
            QTest::newRow(qPrintable(strFile + ": time group Shift:A, late")) << "Lab:2" << "Shift:A, late" << 1;
            QTest::newRow(qPrintable(strFile + ": default time group")) << "Lab:2" << "Day" << 0;
            // A time group named as the file writes "any time" takes neither's rights.
            QTest::newRow(qPrintable(strFile + ": any time, a group named so")) << "Lab:2" << Tr("Default") << 0;
            QTest::newRow(qPrintable(strFile + ": the group named so")) << "Lab:2" << Tr("Default") << 1;
            // Time group 1 has no name (its row is refused), or the name of group 2 as well.
            QTest::newRow(qPrintable(strFile + ": time group without a name")) << "Lab:2" << "" << 1;
            QTest::newRow(qPrintable(strFile + ": time group name two groups share")) << "Lab:2" << "Night" << 2;
        }
    }
    void rightRoundTripKeepsTheRole()
    {
        QFETCH(QString, role);
        QFETCH(QString, group);
        QFETCH(int, groupNo);
        const QString strFile = QString(QTest::currentDataTag()).section(':', 0, 0);
        Store({Person("P1", "Ann", "C1")});
        OrvoClientTestAccess::DeviceCache(client()) = {Controller(16, "127.250.1.16", {"E"})};
        OrvoClientTestAccess::TimeGroups(client()) = {Group(2, "Night")};
        if (!group.isEmpty())
            OrvoClientTestAccess::TimeGroups(client()).insert(OrvoClientTestAccess::TimeGroups(client()).begin(),
                                                              Group(1, group));
        ACCESS_ROLE decoy;
        decoy.ROLE_CODE = 3;
        decoy.ROLE_NAME = "2";
        ACCESS_ROLE held;
        held.ROLE_CODE = 4;
        held.ROLE_NAME = role;
        held.doors = {OrvoClientTestAccess::DeviceCache(client())[0].doors[0]};
        OrvoClientTestAccess::Roles(client()) = {decoy, held};
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, ENABLE) VALUES "
                                 "(16, '127.250.1.16', 1)"),
                 QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                                 "VALUES (0, 16, 4, 0)"),
                 QString());
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ACCESS_ROLE (ROLE_CODE, ROLE_NAME) VALUES (3, '2'), (4, 'Four')"),
                 QString());
        persons().front().ROLE_CODE = "4";
        persons().front().ROLE_TIME_ID = QString::number(groupNo);
        OrvoClientTestAccess::RightIdList(client()) = {"P1"};
        const QString strPath = m_dir.filePath(strFile);
        QFile::remove(strPath);
        prompts().saveFileAnswers = {strPath};
        client().ExportRights(true);
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);

        Run(RightImport, strPath);
        QTRY_VERIFY_WITH_TIMEOUT(!OrvoClientTestAccess::RightDownloadPending(client()), 20000);
        if (group.isEmpty()) {
            QVERIFY2(RefusedAtUnnamedGroupOne(), qPrintable(Reported().join('\n')));
            QCOMPARE(RoleRows(), QStringList());
            return;
        }
        QCOMPARE(Reported(), QStringList());
        QCOMPARE(RoleRows(), QStringList({QStringLiteral("P1:4:%1:1").arg(groupNo)}));
    }

    // --- Controllers and areas ------------------------------------------------------

    void deviceImport()
    {
        CDataBase* pDb = CDataBase::GetInstance();
        QVERIFY(pDb->AddArea({"1", "1", "1", "Site\\Hall", ""}));
        QVERIFY(pDb->AddArea({"2", "2", "2", "Pre", ""}));
        DEVICE known = Controller(15, "127.250.1.15");
        QVERIFY(pDb->AddDevice(known));
        OrvoClientTestAccess::DeviceCache(client()) = {known};
        const int nTasksBefore = manager()->GetTaskCount();

        const Rows rows{kDeviceHeader,
                        {"", "127.250.1.30", "2", "", ""},
                        {"21", "127.250.1.21", Tr("four one"), "HQ\\Gate;HQ\\Yard\\;", "In1;;In2"},
                        {"22", "127.250.1.22", "2", "Hall;Pre\\Back", "Left"},
                        {"23", "127.250.1.23", "4", "", ""},
                        {"15", "127.250.1.99", "1", "Ghost\\Id;", ""},
                        {"24", "127.250.1.15", "1", "Ghost\\Address;", ""},
                        {"", "127.250.1.31", "2", "", ""},
                        {"abc", "127.250.1.32", "2", "", ""},
                        {"25", "127.250.1.25", "one two", ";", ""},
                        {"26", "127.250.1.26", "2", "HQ\\Gate;Ghost\\Refused;", ""},
                        // No controller connection opens an address with a leading zero.
                        {"27", "127.250.1.027", "2", "", ""}};
        // A refused row leaves none of its areas, those the database took
        // before the controller was refused included.
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_device BEFORE INSERT ON ACM_DEV_CONTROL FOR EACH ROW "
                                 "IF NEW.DEVICE_CODE = 26 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                 "'controller refused by the test'; END IF"),
                 QString());
        Run(DeviceImport, WriteText("devices", rows));
        m_db->AdminExec("DROP TRIGGER refuse_device");

        QCOMPARE(m_db->AdminColumn("SELECT DEVICE_CODE FROM ACM_DEV_CONTROL ORDER BY DEVICE_CODE"),
                 QStringList({"15", "21", "22", "23", "25"}));
        const DEVICE d21 = client().GetDeviceByID(21);
        QCOMPARE(d21.DEVICE_Type, 3);
        QStringList names, areas, outReaders;
        for (const DEVICE_DOOR& door : d21.doors) {
            names << door.DOOR_NAME;
            areas << door.AREANAME;
            outReaders << QString::number(door.OUT_READER_ENABLE) + door.IN_READER_NAME;
        }
        const QString strDefault = "21_" + Tr("DefaultDoorname");
        QCOMPARE(names, QStringList({"In1", "In2", strDefault + "_3", strDefault + "_4"}));
        QCOMPARE(areas, QStringList({"HQ\\Gate", "HQ\\Yard", "", ""}));
        QCOMPARE(outReaders, QStringList(4, "0" + Tr("In")));
        // Two paths without the last ";": only the first is read; a name that
        // ends an existing path takes that area.
        const DEVICE d22 = client().GetDeviceByID(22);
        QCOMPARE(d22.doors.size(), size_t(2));
        QCOMPARE(d22.doors[0].AREANAME, QString("Site\\Hall"));
        QCOMPARE(d22.doors[1].AREANAME, QString());
        QCOMPARE(d22.doors[0].DOOR_NAME, QString("Left"));
        QCOMPARE(d22.doors[1].DOOR_NAME, "22_" + Tr("DefaultDoorname") + "_2");
        QVERIFY(client().GetDeviceByID(23).doors.empty());
        QCOMPARE(client().GetDeviceByID(25).doors.size(), size_t(1));
        QCOMPARE(client().GetDeviceByID(15).DEVICE_IP, QString("127.250.1.15"));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 21"), QString("4"));

        QCOMPARE(m_db->AdminColumn("SELECT FULL_NAME FROM ACM_AREAR ORDER BY FULL_NAME"),
                 QStringList({"HQ", "HQ\\Gate", "HQ\\Yard", "Pre", "Site\\Hall"}));
        const QStringList ids = m_db->AdminColumn("SELECT AREAR_ID FROM ACM_AREAR");
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());

        // Every refused row once, with its row and id.
        const QString strRow = QDir::toNativeSeparators(m_dir.filePath("devices.txt")) + ": " + Tr("row") + " ";
        const QStringList reported = Reported();
        QCOMPARE(reported.mid(0, 5), QStringList({strRow + "2 (): " + Tr("Device Code is not null"),
                                                  strRow + "6 (15): " + Tr("Data repeat:") + "15/127.250.1.99",
                                                  strRow + "7 (24): " + Tr("Device IP  cannot repeat!"),
                                                  strRow + "8 (): " + Tr("Device Code is not null"),
                                                  strRow + "9 (abc): " + Tr("Device ID error:") + "abc"}));
        QCOMPARE(reported.size(), 7);
        QVERIFY2(reported[5].startsWith(strRow + "11 (26): " + Tr("DB OPERATOR error:") + "controller refused by the test"),
                 qPrintable(reported[5]));
        QCOMPARE(reported[6], strRow + "12 (27): " + Tr("Device IP error:") + "127.250.1.027");
        QCOMPARE(prompts().hintResults.last(), QString("ok (last)"));

        // Registered with all doors and logged in once, at the end.
        for (int nId : {21, 22, 23, 25})
            QVERIFY(manager()->FindDevice(nId));
        // (Beside logins the window queues for single controllers by itself.)
        QCOMPARE(TasksSince(nTasksBefore), QStringList());
        const QMap<int, QString> target{{21, "0123"}, {22, "0123"}, {23, "0123"}, {25, "0123"}};
        int nLoginsOfAll = 0;
        for (const int n : TaskIndexesSince(nTasksBefore, OPER_TASK_LOGIN))
            nLoginsOfAll += manager()->GetTaskDoorMap(n) == target ? 1 : 0;
        QCOMPARE(nLoginsOfAll, 1);

        for (int nId : {21, 22, 23, 25})
            manager()->RemoveDevice(client().GetDeviceByID(nId).DEVICE_IP, true, false);
    }

    // The area lookup the import uses: level by level, created where missing,
    // stopped by a refusal of the database.
    void areaPaths()
    {
        CDataBase* pDb = CDataBase::GetInstance();
        std::vector<AREA> areas{{"1", "1", "1", "Site\\Hall", ""}, {"2", "2", "2", "PreHall", ""}};
        QVERIFY(pDb->AddArea(areas[0]) && pDb->AddArea(areas[1]));

        QCOMPARE(client().GetArea("Hall\\", areas)->AREAR_ID, QString("1"));
        QCOMPARE(areas.size(), size_t(2));
        const AREA* pDeep = client().GetArea("Site\\\\Hall\\Row 1", areas);
        QVERIFY(pDeep);
        QCOMPARE(pDeep->FULL_NAME, QString("Site\\Hall\\Row 1"));
        QCOMPARE(pDeep->AREAR_TID, "1\\" + pDeep->AREAR_ID);
        QCOMPARE(areas.size(), size_t(3));

        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_test BEFORE INSERT ON ACM_AREAR FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'area refused by the test'"),
                 QString());
        QVERIFY(!client().AddArea("Yard\\North", areas));
        QVERIFY(!client().GetArea("Yard\\North", areas));
        QCOMPARE(areas.size(), size_t(3));
    }
};

QTEST_MAIN(TestImports)
#include "tst_imports.moc"
