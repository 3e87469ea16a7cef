// The controller registration dialogs and the trees on fake pages against the
// test server: the area and department trees saved from what their pages send
// (renames, new nodes, deletions, and what reaches the window), the area export,
// the department choice, the path lookup of the imports, and the two pages of
// the manual adding of a controller with its doors, readers and areas.

#include "CAreaManager.h"
#include "CDepartmentManager.h"
#include "CExcelOper.h"
#include "CManualAdd.h"
#include "CManualAddNext.h"
#include "FakeMainWindow.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "SharedDbFixture.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// Receives the file URLs that the export tests would otherwise open on the desktop.
// QDesktopServices::setUrlHandler finds the slot by its name "open", so the class needs Q_OBJECT
// and the slot must keep that name and its single QUrl parameter. The recorder is a local of the
// test, which unsets the handler after the export call.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

// What reached a page under one name, each message's arguments.
QList<QVariantList> Received(const FakePageHost* pHost, const QString& strName)
{
    // The arguments keep their order of arrival, and a name that never came gives an empty list.
    // Callers compare the size before they index into the result.
    QList<QVariantList> list;
    for (const PageHost::Message& message : pHost->received())
        if (message.strName == strName)
            list << message.args;
    return list;
}

// Reads one message argument that is itself a list, such as the levels of a path: "Site\Hall"
// comes as the two texts Site and Hall. A variant that holds no list gives an empty result.
QStringList Texts(const QVariant& list)
{
    QStringList texts;
    for (const QVariant& value : list.toList())
        texts << value.toString();
    return texts;
}

// The reverse of Texts(): wraps plain texts as the variant list that a page passes to the tree
// saves, one entry for each node.
QVariantList List(const QStringList& texts)
{
    QVariantList list;
    for (const QString& strText : texts)
        list << strText;
    return list;
}

}  // namespace

// Each test fills the tables, builds a dialog on fake pages, plays the page's call or calls its
// slot directly, and then compares four traces: the stored rows, the calls the window got
// (m_main.calls), the boxes shown (m_prompts) and the messages the pages received. State is reset
// in init(), so the tests do not depend on each other's order.
class TestDlgAreas : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    // Set once in initTestCase() and used by all later tests. The dialogs are not handed this
    // pointer, while the tests use it to store rows and to arm statement faults.
    CDataBase* m_pDb = nullptr;
    FakePrompts m_prompts;
    FakeMainWindow m_main;
    // Built by MakeManualAdd(), not by init(), because the stored areas are read at construction
    // and a test must add its rows first. It is given the addresses of m_prompts and m_main, so it
    // is declared after them and is destroyed before them.
    std::unique_ptr<CManualAdd> m_add;
    FakePageHost* m_pFirstPage = nullptr;
    QList<FakePageHost*> m_childPages;  // the door page, then the area editor

    // Next() and Areas() reach through m_add, so they can be called once MakeManualAdd() has run
    // and must not be kept across another run of it.
    CManualAddNext* Next() const { return m_add->GetNextPage(); }
    CAreaManager* Areas() const { return Next()->GetAreaManager(); }
    // value() gives a null pointer instead of an assertion when the list is shorter, for example
    // before MakeManualAdd() has run.
    FakePageHost* NextPage() const { return m_childPages.value(0); }
    FakePageHost* AreaPage() const { return m_childPages.value(1); }

    // Stores the area past any open dialog, so one that is already built does not learn of it. The
    // id path is given twice, as a saved row also holds it in both AREAR_TID and FATHER_AREAR_ID.
    // A failing QVERIFY2 leaves just this helper: the test is marked failed, but its body goes on.
    void AddArea(const QString& strId, const QString& strIdPath, const QString& strFullName)
    {
        AREA area{strId, strIdPath, strIdPath, strFullName, QString()};
        QVERIFY2(m_pDb->AddArea(area), qPrintable(m_pDb->GetLastError()));
    }
    void AddDepartment(const QString& strId, const QString& strIdPath, const QString& strFullName)
    {
        DEPARTMENT dept{strId, strIdPath, strIdPath, strFullName, QString()};
        QVERIFY2(m_pDb->AddDepartment(dept), qPrintable(m_pDb->GetLastError()));
    }
    // The department's full name goes into both DEPT_ID and DEPT_FULL_NAME. The saves keep the two
    // equal as well: after a rename the person's row reads "2:Sales\South:Sales\South".
    void AddPerson(const QString& strCode, const QString& strDept)
    {
        STAFF staff;
        staff.OWNER_CODE = strCode;
        staff.DEPT_ID = strDept;
        staff.DEPT_FULL_NAME = strDept;
        QVERIFY2(m_pDb->AddStaff(staff), qPrintable(m_pDb->GetLastError()));
    }
    // Reads one column, so queries that check several values join them with CONCAT_WS. That
    // function skips a NULL but keeps an empty string as an empty part, so "3::" means two empty
    // values and not two NULLs.
    QStringList Rows(const QString& strSql) { return m_db->AdminColumn(strSql); }

    // The dialogs start loading from the event loop; then their pages come up.
    static void LoadPages(std::initializer_list<FakePageHost*> hosts)
    {
        QCoreApplication::processEvents();
        for (FakePageHost* pHost : hosts)
            pHost->finishLoad(true);
    }

    // The manual adding made afresh, its three pages loaded.
    void MakeManualAdd()
    {
        // The list must be emptied with the old dialog. Otherwise it would grow to four pages, and
        // NextPage() and AreaPage() would still return the first two, which belonged to the dialog
        // just destroyed.
        m_add.reset();
        m_childPages.clear();
        m_pFirstPage = new FakePageHost;
        // The callback runs inside the constructor, once for each child page, and its order of
        // calls gives the meaning of the positions in m_childPages. The size check below catches a
        // constructor that asks for more or fewer pages.
        m_add = std::make_unique<CManualAdd>(nullptr, &m_main, &m_prompts, m_pFirstPage, [this] {
            auto* pHost = new FakePageHost;
            m_childPages << pHost;
            return pHost;
        });
        QCOMPARE(m_childPages.size(), 2);
        LoadPages({m_pFirstPage, NextPage(), AreaPage()});
        // The three dialogs have different classes, so the list's element type is written out: a
        // plain braced list of the three pointers would not deduce a common base.
        for (PageDialog* pDialog : std::initializer_list<PageDialog*>{m_add.get(), Next(), Areas()})
            QVERIFY(pDialog->IsPageLoaded());
    }

    // A set of values that passes the first page's checks, so a test can change one field and know
    // what caused the outcome. "two two" becomes type 2, ControllerSNEdit becomes the DEVICE_CODE,
    // and DevSNEdit is the separate DEVICE_SN.
    QVariantMap FirstPageValues() const
    {
        return {{"selected", "two two"}, {"ControllerSNEdit", "7"}, {"DevSNEdit", "SN-7"},
                {"DevIPEdit", "127.0.0.7"}, {"DevPortEdit", "37777"}, {"DevUserEdit", "admin"},
                {"DevPWDEdit", "secret"}, {"RemarksEdit", "Gate"}};
    }

private slots:
    void initTestCase() { m_pDb = m_db.Start("dlgareas"); }
    void cleanupTestCase()
    {
        // The dialog goes before the database is released, since it was built on it, and the Excel
        // singleton has to be destroyed by hand because no object of this class owns it.
        m_add.reset();
        CExcelOper::DestroyInstance();
        m_db.Release();
    }

    // Qt Test runs this before each data row as well as before each plain test, so every row
    // starts with the five tables emptied. Clear() gives back an error text, and an empty one
    // means success.
    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear({"ACM_AREAR", "ACM_DEPT", "ACM_owner", "ACM_DEV_CONTROL", "ACM_DEV_DOOR"}), QString());
        // The fakes are assigned in place, not made anew, so an m_add left from the previous test
        // keeps valid pointers to them. This also drops recorded calls, boxes, queued answers and
        // the onExec hook.
        m_prompts = FakePrompts();
        m_main = FakeMainWindow();
    }

    // --- The area tree ---------------------------------------------------------------

    void areaTreeIsReadAtConstructionAndOfferedToTheDoorPage()
    {
        AddArea("a1", "a1", "Site");
        AddArea("a2", "a1\\a2", "Site\\Hall");
        MakeManualAdd();
        // The door page has received other messages before, so the comparison starts at the point
        // where its choices are emptied. Each choice is sent with the full name as both of its
        // arguments.
        QCOMPARE(NextPage()->receivedText().mid(NextPage()->receivedText().indexOf("deleteAllArea()")),
                 QStringList({"deleteAllArea()", "addAreaItem(Site, Site)", "addAreaItem(Site\\Hall, Site\\Hall)"}));
        QCOMPARE(m_add->GetAreaTree().size(), size_t(2));

        // Sends the tree to the editor again, one InitOneNode for each area, with the path cut
        // into levels. For a2 the name "Site\Hall" gives Site and Hall, and the id path "a1\a2"
        // gives a1 and a2 in both id lists.
        Areas()->LoadTree();
        const QList<QVariantList> nodes = Received(AreaPage(), "InitOneNode");
        QCOMPARE(nodes.size(), 2);
        QCOMPARE(Texts(nodes[1][0]), QStringList({"Site", "Hall"}));
        QCOMPARE(Texts(nodes[1][1]), QStringList({"a1", "a2"}));
        QCOMPARE(Texts(nodes[1][2]), QStringList({"a1", "a2"}));
    }

    // The three lists of a save run in parallel: full names, id paths, and the same id paths
    // again, where a new node has "add" as its last level. The new floor is therefore a1\a2\n1 in
    // the second list and a1\a2\add in the third. A stored area that is in none of them, here c1,
    // is deleted.
    void areaSaveRenamesAddsAndDeletes()
    {
        AddArea("a1", "a1", "Site");
        AddArea("a2", "a1\\a2", "Site\\Hall");
        AddArea("c1", "c1", "Car park");
        // Four backslashes in the source are two in the SQL text, which MySQL reads as one, so
        // door 0 gets Site\Hall. Door 2 has a name that is no stored area: it must stay untouched,
        // which shows that doors are matched by the exact full name and not by its beginning.
        m_db->AdminExec("INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, AREANAME) VALUES "
                        "(1, 0, 'Site\\\\Hall'), (1, 1, 'Car park'), (1, 2, 'Site\\\\Hall\\\\Other')");
        MakeManualAdd();
        NextPage()->clearReceived();
        // The page renamed Site (and so its hall), added a floor and dropped the car park.
        QVERIFY(AreaPage()->playPageCall("OnBtnAreaOk",
                                         {List({"Campus", "Campus\\Hall", "Campus\\Hall\\Floor 1"}),
                                          List({"a1", "a1\\a2", "a1\\a2\\n1"}),
                                          List({"a1", "a1\\a2", "a1\\a2\\add"}), "3"}));

        // The new floor is stored with its own id in FATHER_AREAR_ID, a1\a2\n1, and not with the
        // "add" marker that the page sent in the third list.
        QCOMPARE(Rows("SELECT CONCAT_WS('|', AREAR_ID, AREAR_TID, FATHER_AREAR_ID, FULL_NAME) FROM ACM_AREAR "
                      "ORDER BY FULL_NAME"),
                 QStringList({"a1|a1|a1|Campus", "a2|a1\\a2|a1\\a2|Campus\\Hall",
                              "n1|a1\\a2\\n1|a1\\a2\\n1|Campus\\Hall\\Floor 1"}));
        // The doors follow their area by its full name.
        QCOMPARE(Rows("SELECT AREANAME FROM ACM_DEV_DOOR ORDER BY DOOR_CODE"),
                 QStringList({"Campus\\Hall", "", "Site\\Hall\\Other"}));
        // The order matters to a window that works by full name: first the removal, then the
        // renames from parent to child, then the list reload. In a rename call the new id and name
        // come before the old ones.
        QCOMPARE(m_main.calls, QStringList({"RemoveDeviceArea(c1,Car park)", "RenameDeviceArea(a1,Campus,a1,Site)",
                                            "RenameDeviceArea(a2,Campus\\Hall,a2,Site\\Hall)", "ReloadListPage(5)",
                                            "GetAllArea()"}));
        const QStringList doorPage = NextPage()->receivedText();
        QCOMPARE(doorPage.first(), QString("deleteAllArea()"));
        QVERIFY(doorPage.contains("addAreaItem(Campus\\Hall\\Floor 1, Campus\\Hall\\Floor 1)"));
        QCOMPARE(m_add->GetAreaTree().size(), size_t(3));
        QCOMPARE(Areas()->result(), int(QDialog::Accepted));
    }

    void areaSaveOfTheSameTreeChangesNothing_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("left");
        // The page doubles its backslashes: compared with single ones.
        QTest::newRow("all sent") << QStringList({"Site", "Site\\\\Hall"}) << "2"
                                  << QStringList({"Site", "Site\\Hall"});
        // Empty lists with the count "0" are a valid save that deletes every area, unlike an empty
        // count, which is refused.
        QTest::newRow("none sent") << QStringList() << "0" << QStringList();
    }
    void areaSaveOfTheSameTreeChangesNothing()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, count);
        QFETCH(QStringList, left);
        AddArea("a1", "a1", "Site");
        AddArea("a2", "a1\\a2", "Site\\Hall");
        MakeManualAdd();
        // Cuts the ids to as many entries as there are names, two or none, so the parallel lists
        // always agree with the count.
        const QStringList ids = QStringList({"a1", "a1\\a2"}).mid(0, names.size());
        Areas()->OnBtnAreaOk(List(names), List(ids), List(ids), count);
        QCOMPARE(Rows("SELECT FULL_NAME FROM ACM_AREAR ORDER BY FULL_NAME"), left);
        // The list page is reloaded just when something changed. In the "all sent" row the tree is
        // the stored one, so no reload may be asked for; in the "none sent" row both areas went,
        // so it must be.
        QCOMPARE(m_main.calls.contains("ReloadListPage(5)"), left.isEmpty());
        QVERIFY(m_prompts.boxes.isEmpty());
    }

    // What the page sent is checked whole before anything is deleted: a count
    // that is no number or does not match, an empty name, an id that cannot be
    // read or that two entries share refuse the save, and the editor stays.
    void areaSaveRefusesWhatCannotBeRead_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("box");
        const QString strCount = "The tree was not saved: the page sent a count that does not match its entries.";
        const QString strEntry = "The tree was not saved: an entry has an empty name or an unreadable id:";
        const QStringList names{"Campus", "Campus\\Hall"};
        const QStringList ids{"a1", "a1\\a2"};
        QTest::newRow("count not a number") << names << ids << "abc" << strCount;
        QTest::newRow("no count") << names << ids << "" << strCount;
        QTest::newRow("count larger than the lists") << names << ids << "9" << strCount;
        QTest::newRow("count smaller than the lists") << names << ids << "1" << strCount;
        // The last level is a single blank, so a name of blanks counts as empty. The next row puts
        // the empty level at the front instead of the end.
        QTest::newRow("empty name") << QStringList({"Campus", "Campus\\ "}) << ids << "2" << strEntry;
        QTest::newRow("empty level") << QStringList({"Campus", "\\Hall"}) << ids << "2" << strEntry;
        // "Campus\Hall" has two levels but its id path "a2" has one, so the entry's place in the
        // tree cannot be told from its ids.
        QTest::newRow("id path shorter than the names") << names << QStringList({"a1", "a2"}) << "2" << strEntry;
        QTest::newRow("empty id") << names << QStringList({"a1", "a1\\"}) << "2" << strEntry;
        // An entry's own id is the last level of its id path, so a1 and a1\a1 both stand for id
        // a1.
        QTest::newRow("one id twice") << names << QStringList({"a1", "a1\\a1"}) << "2"
                                      << "The tree was not saved: two entries have the same id:";
    }
    void areaSaveRefusesWhatCannotBeRead()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, ids);
        QFETCH(QString, count);
        QFETCH(QString, box);
        AddArea("a1", "a1", "Site");
        AddArea("a2", "a1\\a2", "Site\\Hall");
        AddArea("c1", "c1", "Car park");
        MakeManualAdd();
        NextPage()->clearReceived();
        // The editor is shown first because the slot is called directly; without this, the check
        // at the end that it is still visible could not hold.
        Areas()->show();
        Areas()->OnBtnAreaOk(List(names), List(ids), List(ids), count);
        QCOMPARE(m_prompts.boxes.size(), 1);
        // The texts that end in a colon go on with the entry at fault, so the box is compared by
        // its beginning.
        QVERIFY2(m_prompts.boxes[0].strText.startsWith(box), qPrintable(m_prompts.boxes[0].strText));
        QCOMPARE(Rows("SELECT FULL_NAME FROM ACM_AREAR ORDER BY FULL_NAME"),
                 QStringList({"Car park", "Site", "Site\\Hall"}));
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(NextPage()->received().isEmpty());
        QVERIFY(Areas()->isVisible());
    }

    // The save is one change: a store the database refuses undoes the
    // deletion and the rename made before it, and the window hears of none.
    void areaSaveTheDatabaseRefusesChangesNothing()
    {
        AddArea("a1", "a1", "Site");
        AddArea("c1", "c1", "Car park");
        MakeManualAdd();
        NextPage()->clearReceived();
        Areas()->show();
        // The trigger fails inserts alone. The save deletes c1 and renames a1 without trouble and
        // then fails on the new Campus\Hall, so Car park and Site can only both be there
        // afterwards if the first two steps were undone.
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_area BEFORE INSERT ON ACM_AREAR FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'"),
                 QString());
        Areas()->OnBtnAreaOk(List({"Campus", "Campus\\Hall"}), List({"a1", "a1\\n1"}), List({"a1", "a1\\add"}),
                             "2");
        // Dropped before the outcome is checked: a failed check returns from the test, and a
        // trigger left behind would refuse the areas that later tests add.
        QCOMPARE(m_db->AdminExec("DROP TRIGGER refuse_area"), QString());
        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY(m_prompts.boxes[0].strText.startsWith("DB OPERATOR error:"));
        QVERIFY(m_prompts.boxes[0].strText.contains("refused by the test"));
        QCOMPARE(Rows("SELECT FULL_NAME FROM ACM_AREAR ORDER BY FULL_NAME"), QStringList({"Car park", "Site"}));
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(NextPage()->received().isEmpty());
        QVERIFY(Areas()->isVisible());
    }

    // A save with each of its statements failed in turn, the read back of
    // the stored tree included: stored whole and shown as stored (in the
    // editor and the door page's choices), or stored not at all and said.
    void areaSaveWithAFailedStatementIsWholeAndShown()
    {
        // Puts the tables, the dialogs and the recorded messages back to the same start for each
        // round. The boxes are cleared last, so that what is counted afterwards comes from the
        // save alone. A failed check in here returns from the lambda and not from the test.
        const auto start = [this] {
            QCOMPARE(m_db.Clear({"ACM_AREAR"}), QString());
            AddArea("a1", "a1", "Site");
            AddArea("c1", "c1", "Car park");
            MakeManualAdd();
            Areas()->show();
            NextPage()->clearReceived();
            m_prompts.boxes.clear();
        };
        const auto save = [this] {
            Areas()->OnBtnAreaOk(List({"Campus", "Campus\\Hall"}), List({"a1", "a1\\n1"}), List({"a1", "a1\\add"}),
                                 "2");
        };
        start();
        // A fault of kind None changes nothing, so this round just counts the statements of an
        // undisturbed save.
        m_pDb->ArmStatementFault(1000, CDataBase::StatementFault::None);
        save();
        const int nStatements = m_pDb->StatementsSinceArmed();
        m_pDb->DisarmStatementFault();
        // Keeps the loop from passing without testing anything: a save that deletes c1, renames a1
        // and adds n1 has to take more than two statements.
        QVERIFY(nStatements > 2);
        // Round k lets k - 1 statements through and fails the next one, so each point of the save
        // is hit once, and each from a fresh start.
        for (int k = 1; k <= nStatements; ++k) {
            start();
            m_pDb->ArmStatementFault(k, CDataBase::StatementFault::Refusal);
            save();
            m_pDb->DisarmStatementFault();
            const QString strAt = QString("statement %1 of %2").arg(k).arg(nStatements);
            // No ORDER BY here: the stored rows, the editor's list and the door page's choices are
            // sorted below, because this test compares their content and not their order.
            QStringList stored = Rows("SELECT CONCAT(AREAR_ID, '|', FULL_NAME) FROM ACM_AREAR");
            QStringList listed, choices;
            for (const AREA& area : Areas()->GetAreaList())
                listed << area.AREAR_ID + "|" + area.FULL_NAME;
            // Replays the messages as the page would act on them: deleteAllArea empties the
            // choices and addAreaItem appends one. The result is what the page shows at the end,
            // even if the list was sent more than once.
            for (const PageHost::Message& message : NextPage()->received()) {
                if (message.strName == "deleteAllArea")
                    choices.clear();
                else if (message.strName == "addAreaItem")
                    choices << message.args.value(0).toString();
            }
            stored.sort();
            listed.sort();
            // Checked before the outcomes are told apart, since the editor has to agree with the
            // database whether the save took or was refused.
            QVERIFY2(listed == stored, qPrintable(strAt + ": the editor lists " + listed.join(", ")));
            // Visibility tells the two outcomes apart: a refused save leaves the editor open, a
            // stored one closes it.
            if (Areas()->isVisible()) {
                // Refused: said, nothing stored, the page as the operator left it.
                QVERIFY2(m_prompts.boxes.size() == 1, qPrintable(strAt));
                QVERIFY2(stored == QStringList({"a1|Site", "c1|Car park"}), qPrintable(strAt));
                QVERIFY2(NextPage()->received().isEmpty(), qPrintable(strAt));
                continue;
            }
            QVERIFY2(m_prompts.boxes.isEmpty(), qPrintable(strAt + ": " + m_prompts.texts().join(" / ")));
            QVERIFY2(stored == QStringList({"a1|Campus", "n1|Campus\\Hall"}), qPrintable(strAt));
            choices.sort();
            QVERIFY2(choices == QStringList({"Campus", "Campus\\Hall"}), qPrintable(strAt + ": the door page offers " + choices.join(", ")));
        }
    }

    // A save that took, whose read back failed twice: said once, and the
    // editor and the door page hold the tree as the save stored it, not the
    // one from before it; an area another client stored meanwhile comes with
    // the next read.
    void areaSaveWhoseReadBackFailsTwiceKeepsWhatItStored()
    {
        AddArea("a1", "a1", "Site");
        AddArea("c1", "c1", "Car park");
        MakeManualAdd();
        // Added after the dialog read its areas, as another client would do, so the editor does
        // not know o1 and the page's lists do not name it. The save must leave the row alone,
        // which means that it deletes the areas it had read and not everything the page did not
        // send.
        AddArea("o1", "o1", "Other");
        Areas()->show();
        NextPage()->clearReceived();
        // The last two arguments make two statements fail and narrow the fault to those with
        // "SELECT AREAR_ID", so the writes pass and the read back and its repeat do not.
        m_pDb->ArmStatementFault(1, CDataBase::StatementFault::Refusal, 2, "SELECT AREAR_ID");
        Areas()->OnBtnAreaOk(List({"Campus", "Campus\\Hall"}), List({"a1", "a1\\n1"}), List({"a1", "a1\\add"}),
                             "2");
        // Two matching statements means that the save tried the read exactly twice and then went
        // on with what it had stored.
        const int nFailed = m_pDb->StatementsSinceArmed();
        m_pDb->DisarmStatementFault();
        QCOMPARE(nFailed, 2);
        QCOMPARE(m_prompts.texts().size(), 1);
        QVERIFY2(m_prompts.texts()[0].startsWith("The areas are stored, but they could not be read again: "),
                 qPrintable(m_prompts.texts()[0]));
        QVERIFY(!Areas()->isVisible());
        QCOMPARE(Rows("SELECT CONCAT_WS('|', AREAR_ID, AREAR_TID, FULL_NAME) FROM ACM_AREAR ORDER BY AREAR_ID"),
                 QStringList({"a1|a1|Campus", "n1|a1\\n1|Campus\\Hall", "o1|o1|Other"}));
        QStringList listed;
        for (const AREA& area : Areas()->GetAreaList())
            listed << area.AREAR_ID + "|" + area.AREAR_TID + "|" + area.FULL_NAME;
        // o1 is not in the list, because the editor holds what this save wrote and nothing it
        // could not read.
        QCOMPARE(listed, QStringList({"a1|a1|Campus", "n1|a1\\n1|Campus\\Hall"}));
        QCOMPARE(m_add->GetAreaTree().size(), size_t(2));
        const QStringList doorPage = NextPage()->receivedText();
        // Starts at the last deleteAllArea(), so what is compared is the final refill of the
        // choices.
        QCOMPARE(doorPage.mid(doorPage.lastIndexOf("deleteAllArea()")),
                 QStringList({"deleteAllArea()", "addAreaItem(Campus, Campus)",
                              "addAreaItem(Campus\\Hall, Campus\\Hall)"}));

        // With the fault disarmed the read goes through, and o1 joins the two saved areas.
        QVERIFY(m_add->RefreshAreas());
        QCOMPARE(m_add->GetAreaTree().size(), size_t(3));
    }

    // The rows give the name the operator picks and the file that must come of it. ".xlsx" is
    // added when the name has no extension, while "areas.XLS" is kept as typed, so the extension
    // is recognised whatever its case. An empty answer stands for a cancelled file dialog.
    void areaExportWritesTheFullNamesAndOpensTheWorkbook_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "areas" << "areas.xlsx";
        QTest::newRow("xls in capitals") << "areas.XLS" << "areas.XLS";
        QTest::newRow("cancelled") << "" << "";
    }
    void areaExportWritesTheFullNamesAndOpensTheWorkbook()
    {
        QFETCH(QString, answer);
        QFETCH(QString, written);
        AddArea("a1", "a1", "Site");
        AddArea("a2", "a1\\a2", "Site\\Hall");
        MakeManualAdd();
        QTemporaryDir dir;
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("file", &recorder, "open");
        // The answer is queued before the call because the export asks for the file name while it
        // runs.
        m_prompts.saveFileAnswers << (answer.isEmpty() ? QString() : dir.filePath(answer));
        QVERIFY(AreaPage()->playPageCall("OnBtnClickAreaExport"));
        QDesktopServices::unsetUrlHandler("file");

        QCOMPARE(m_prompts.saveFileQuestions.size(), 1);
        QCOMPARE(m_prompts.saveFileQuestions[0].strFilter, QString("Excel(*.xlsx);;Excel(*.xls)"));
        // After a cancel nothing may be opened, and there is no workbook to read.
        if (written.isEmpty()) {
            QVERIFY(recorder.urls.isEmpty());
            return;
        }
        // The URL is built from the final name, so this also checks that the added extension
        // reaches what is opened.
        QCOMPARE(recorder.urls, QList<QUrl>({QUrl::fromLocalFile(dir.filePath(written))}));
        CExcelOper* pExcel = CExcelOper::GetInstance();
        QVERIFY(pExcel->Open(dir.filePath(written), ".xlsx", false));
        QCOMPARE(QStringList({pExcel->GetCell(1, 1), pExcel->GetCell(2, 1), pExcel->GetCell(3, 1)}),
                 QStringList({"Region", "Site", "Site\\Hall"}));
        // The Excel object is a singleton that lives on until cleanupTestCase(), while the
        // temporary folder goes at the end of this test, so the workbook is closed here.
        pExcel->Close();
    }

    void areaExportThatCannotBeWrittenSaysSo()
    {
        MakeManualAdd();
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("file", &recorder, "open");
        // The folder does not exist, so the write has to fail. One box with the title "error" must
        // be shown and no file opened.
        m_prompts.saveFileAnswers << "/nonexistent-folder/areas.xlsx";
        Areas()->OnBtnClickAreaExport();
        QDesktopServices::unsetUrlHandler("file");
        QVERIFY(recorder.urls.isEmpty());
        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("error"));
    }

    // --- The department tree ----------------------------------------------------------

    void departmentSaveMovesPersonsAndTellsTheWindow()
    {
        // Sales stays, its North is renamed to South, Old is dropped and New is added, with one
        // person in each of the three stored departments to show where the persons go.
        AddDepartment("d1", "d1", "Sales");
        AddDepartment("d2", "d1\\d2", "Sales\\North");
        AddDepartment("d3", "d3", "Old");
        AddPerson("1", "Sales");
        AddPerson("2", "Sales\\North");
        AddPerson("3", "Old");
        auto* pPage = new FakePageHost;
        CDepartmentManager dialog(nullptr, &m_main, &m_prompts, pPage);
        // The constructor already fills the person dialog's departments, which is why the recorded
        // calls are cleared before the save.
        QCOMPARE(m_main.staffDlgDepartments, QStringList({"Old", "Sales", "Sales\\North"}));
        LoadPages({pPage});
        m_main.calls.clear();

        // Here the save has a fifth argument, the chosen department. It comes with doubled
        // backslashes, as Sales\\South, and is kept with single ones, which GetSelectedDept()
        // shows below.
        QVERIFY(pPage->playPageCall("OnBtnDeptOk", {List({"Sales", "Sales\\South", "Sales\\New"}),
                                                    List({"d1", "d1\\d2", "d1\\n7"}),
                                                    List({"d1", "d1\\d2", "d1\\add"}), "3", "Sales\\\\South"}));

        QCOMPARE(Rows("SELECT CONCAT_WS('|', DEPT_ID, DEPT_NAME, FATHER_DEPT_ID, FULL_NAME) FROM ACM_DEPT "
                      "ORDER BY FULL_NAME"),
                 QStringList({"d1|d1|d1|Sales", "n7|d1\\n7|d1\\n7|Sales\\New", "d2|d1\\d2|d1\\d2|Sales\\South"}));
        // Person 2 follows the rename in both columns. Person 3 was in the deleted department and
        // keeps the row with both columns emptied.
        QCOMPARE(Rows("SELECT CONCAT_WS(':', OWNER_CODE, DEPT_FULL_NAME, DEPT_ID) FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"1:Sales:Sales", "2:Sales\\South:Sales\\South", "3::"}));
        // The window hears of the changes once the whole tree is stored.
        QCOMPARE(m_main.calls,
                 QStringList({"RemoveStaffDepartment(d3,Old)", "RenameStaffDepartment(d2,Sales\\South,d2,Sales\\North)",
                              "ClearStaffDlgDepartments()", "AddStaffDlgDepartment(Sales)",
                              "AddStaffDlgDepartment(Sales\\South)", "AddStaffDlgDepartment(Sales\\New)",
                              "ReloadListPage(6)"}));
        QCOMPARE(dialog.GetSelectedDept(), QString("Sales\\South"));
        QCOMPARE(dialog.GetDeptList()->size(), size_t(3));
        QCOMPARE(dialog.GetDeptTree()->size(), size_t(3));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // Renames in one save do not depend on their order: nodes that swap or
    // pass on their names keep their own doors and persons, in the database
    // and in the window, which renames by full name in the order it is told.
    void treeRenamesInOneSaveKeepTheirRows_data()
    {
        // Each row gives the new names of North, South and East in that order; the same four cases
        // run for the areas with doors and for the departments with persons.
        QTest::addColumn<bool>("bAreas");
        QTest::addColumn<QStringList>("newNames");  // of North, South, East
        for (const bool bAreas : {true, false}) {
            const char* pTree = bAreas ? "areas" : "departments";
            QTest::addRow("%s swapped", pTree) << bAreas << QStringList{"South", "North", "East"};
            // North becomes South, South becomes East and East becomes West. Renamed one by one
            // from the first, North's row would turn into South and then be taken along when South
            // turns into East, and so on to West.
            QTest::addRow("%s in a chain", pTree) << bAreas << QStringList{"South", "East", "West"};
            // In a ring, as in a swap, no order of direct renames works, because each new name is
            // still in use by another node.
            QTest::addRow("%s in a ring", pTree) << bAreas << QStringList{"South", "East", "North"};
            QTest::addRow("%s one renamed", pTree) << bAreas << QStringList{"West", "South", "East"};
        }
    }
    void treeRenamesInOneSaveKeepTheirRows()
    {
        QFETCH(bool, bAreas);
        QFETCH(QStringList, newNames);
        const QStringList oldNames{"North", "South", "East"};
        const QStringList ids{"n1", "n2", "n3"};
        // The door and person codes count up in the same order as the ids, so the rows sorted by
        // code can be compared with newNames directly.
        for (int i = 0; i < ids.size(); ++i) {
            if (bAreas) {
                AddArea(ids[i], ids[i], oldNames[i]);
                QCOMPARE(m_db->AdminExec(QString("INSERT INTO ACM_DEV_DOOR (DEVICE_CODE, DOOR_CODE, AREANAME) "
                                                 "VALUES (1, %1, '%2')")
                                             .arg(i)
                                             .arg(oldNames[i])),
                         QString());
            } else {
                AddDepartment(ids[i], ids[i], oldNames[i]);
                AddPerson(QString::number(i), oldNames[i]);
            }
        }
        // Declared outside the branch so that the department dialog lives until the checks are
        // done. The area dialogs live in m_add.
        std::unique_ptr<CDepartmentManager> pDepartments;
        if (bAreas) {
            MakeManualAdd();
            m_main.calls.clear();
            Areas()->OnBtnAreaOk(List(newNames), List(ids), List(ids), "3");
        } else {
            pDepartments = std::make_unique<CDepartmentManager>(nullptr, &m_main, &m_prompts, new FakePageHost);
            m_main.calls.clear();
            pDepartments->OnBtnDeptOk(List(newNames), List(ids), List(ids), "3", "");
        }
        QCOMPARE(m_prompts.boxes.size(), 0);

        const QString strTable = bAreas ? "ACM_AREAR" : "ACM_DEPT";
        const QString strId = bAreas ? "AREAR_ID" : "DEPT_ID";
        QCOMPARE(Rows(QString("SELECT FULL_NAME FROM %1 ORDER BY %2").arg(strTable, strId)), newNames);
        QCOMPARE(Rows(bAreas ? "SELECT AREANAME FROM ACM_DEV_DOOR ORDER BY DOOR_CODE"
                             : "SELECT DEPT_FULL_NAME FROM ACM_owner ORDER BY OWNER_CODE"),
                 newNames);
        // Plays the window's part: it starts from the old names and applies each rename call in
        // the order it was told. In the end the names must be the new ones in the same places.
        QStringList shown = oldNames;
        // The calls are written as (new id, new name, old id, old name), so the first capture is
        // the new name and the second the old one.
        const QRegularExpression rename(bAreas ? R"(^RenameDeviceArea\([^,]*,([^,]*),[^,]*,([^,]*)\)$)"
                                               : R"(^RenameStaffDepartment\([^,]*,([^,]*),[^,]*,([^,]*)\)$)");
        for (const QString& strCall : m_main.calls) {
            const QRegularExpressionMatch match = rename.match(strCall);
            if (!match.hasMatch())
                continue;
            // Every entry with the old name is renamed, as a window that knows no ids would do.
            // Two entries that met under one name would stay merged from then on, and the final
            // comparison would fail.
            for (QString& strName : shown)
                if (strName == match.captured(2))
                    strName = match.captured(1);
        }
        QCOMPARE(shown, newNames);
    }

    void departmentRenamedToADeletedOnesNameKeepsItsPersons()
    {
        AddDepartment("d1", "d1", "Sales");
        AddDepartment("d2", "d2", "Service");
        AddPerson("1", "Sales");
        AddPerson("2", "Service");
        CDepartmentManager dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        // Sales dropped, Service renamed to Sales: only Sales' own persons lose it.
        dialog.OnBtnDeptOk(List({"Sales"}), List({"d2"}), List({"d2"}), "1", "");
        // Both steps go by the name Sales, so the clearing of its persons has to come before the
        // rename. The other way round, person 2 would already be in Sales and would lose the
        // department too.
        QCOMPARE(Rows("SELECT CONCAT_WS(':', OWNER_CODE, DEPT_FULL_NAME) FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"1:", "2:Sales"}));
    }

    void departmentRenameTheDatabaseRefusesIsReported()
    {
        // The persons refuse the rename: the department keeps its name, its
        // persons their department, the cache is not told, the operator is,
        // once.
        AddDepartment("d1", "d1", "Sales");
        AddPerson("1", "Sales");
        // The trigger sits on the persons' table: renaming a department updates its persons, so
        // the rename fails there and not on the department's own row.
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_rename BEFORE UPDATE ON ACM_owner FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'persons locked by the test'"),
                 QString());
        CDepartmentManager dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        m_main.calls.clear();
        dialog.OnBtnDeptOk(List({"Shop"}), List({"d1"}), List({"d1"}), "1", "");
        // Dropped before the checks, so that a failed one does not leave the trigger to refuse
        // updates of persons in later tests.
        m_db->AdminExec("DROP TRIGGER refuse_rename");
        QCOMPARE(Rows("SELECT FULL_NAME FROM ACM_DEPT"), QStringList({"Sales"}));
        QCOMPARE(Rows("SELECT DEPT_FULL_NAME FROM ACM_owner"), QStringList({"Sales"}));
        QVERIFY(m_main.calls.filter("RenameStaffDepartment").isEmpty());
        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY(m_prompts.boxes[0].strText.startsWith("DB OPERATOR error:"));
        QVERIFY(m_prompts.boxes[0].strText.contains("persons locked by the test"));
    }

    // A count that is no number deleted every department once; now nothing
    // is stored and the person dialog keeps its departments.
    void departmentSaveWithoutACountChangesNothing()
    {
        AddDepartment("d1", "d1", "Sales");
        AddPerson("1", "Sales");
        CDepartmentManager dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        m_main.calls.clear();
        dialog.OnBtnDeptOk(List({"Sales"}), List({"d1"}), List({"d1"}), "", "Sales");
        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(Rows("SELECT FULL_NAME FROM ACM_DEPT"), QStringList({"Sales"}));
        QCOMPARE(Rows("SELECT DEPT_FULL_NAME FROM ACM_owner"), QStringList({"Sales"}));
        QVERIFY(m_main.calls.isEmpty());
        // This is the list the constructor filled. A save that had cleared it before checking the
        // count would show up here.
        QCOMPARE(m_main.staffDlgDepartments, QStringList({"Sales"}));
        QVERIFY(dialog.result() != int(QDialog::Accepted));
    }

    // Persons are listed with the name of their department, and an added department changes none
    // of them, so the person list is not reloaded.
    void departmentAddedOnlyLeavesThePersonListsAlone()
    {
        AddDepartment("d1", "d1", "Sales");
        CDepartmentManager dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        dialog.OnBtnDeptOk(List({"Sales", "Sales\\East"}), List({"d1", "d1\\e1"}), List({"d1", "d1\\add"}), "2",
                           "Sales\\East");
        QCOMPARE(Rows("SELECT FULL_NAME FROM ACM_DEPT ORDER BY FULL_NAME"), QStringList({"Sales", "Sales\\East"}));
        QVERIFY(!m_main.calls.contains("ReloadListPage(6)"));
    }

    void departmentTreeMarksTheChosenBranch()
    {
        AddDepartment("d1", "d1", "A");
        AddDepartment("d2", "d1\\d2", "A\\B");
        AddDepartment("d3", "d1\\d2\\d3", "A\\B\\C");
        // An id path ending in a backslash: its empty last level is not sent.
        AddDepartment("d4", "d4\\", "D\\E");
        auto* pPage = new FakePageHost;
        CDepartmentManager dialog(nullptr, &m_main, &m_prompts, pPage);
        LoadPages({pPage});
        QVERIFY(dialog.IsPageLoaded());
        pPage->clearReceived();
        // The choice is set before the tree is sent, because each node carries its own mark in the
        // fourth argument.
        dialog.SetSelectedDept("A\\B");
        dialog.LoadDeptTree();

        // Writes each node as names=ids:chosen, and other messages by their name, so one
        // comparison covers the content and the order: first ClearTree, then the nodes, at the end
        // LoadStaffNode.
        QStringList branches;
        for (const PageHost::Message& message : pPage->received()) {
            if (message.strName == "InitOneNode")
                branches << Texts(message.args[0]).join('/') + "=" + Texts(message.args[1]).join('/') + ":"
                                + message.args[3].toString();
            else
                branches << message.strName;
        }
        // Only A\B is marked, neither its parent nor its child, so the choice is matched by the
        // whole path. D\E comes as plain D, because its second level has no id to go with it.
        QCOMPARE(branches, QStringList({"ClearTree", "A=d1:false", "A/B=d1/d2:true", "A/B/C=d1/d2/d3:false", "D=d4:false",
                                        "LoadStaffNode"}));
    }

    // Closing counts as a cancel: the choice is emptied and the dialog rejected, so a caller
    // cannot take up a department from an earlier selection.
    void departmentCloseForgetsTheChoice()
    {
        CDepartmentManager dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        dialog.SetSelectedDept("A");
        dialog.OnBtnClickClose();
        QCOMPARE(dialog.GetSelectedDept(), QString());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void departmentLookupCreatesTheMissingLevels()
    {
        AddDepartment("d1", "d1", "A");
        CDepartmentManager dialog(nullptr, &m_main, &m_prompts, new FakePageHost);
        // The trailing backslash is ignored. A exists, so B and C are created below it, and the
        // record returned is that of the last level.
        const DEPARTMENT* pDept = dialog.FindDeptByFullName("A\\B\\C\\");
        QVERIFY(pDept);
        QCOMPARE(pDept->FULL_NAME, QString("A\\B\\C"));
        const QStringList idPaths = Rows("SELECT DEPT_NAME FROM ACM_DEPT WHERE FULL_NAME LIKE 'A%' ORDER BY FULL_NAME");
        QCOMPARE(idPaths.size(), 3);
        QCOMPARE(idPaths[1].section('\\', 0, 0), QString("d1"));
        // The id paths must nest as the names do: B's path starts with d1, and the first two
        // levels of C's path are B's whole path.
        QCOMPARE(idPaths[2].section('\\', 0, 1), idPaths[1]);
        QCOMPARE(dialog.GetDeptList()->size(), size_t(3));

        // A name that ends an existing path finds it and creates nothing.
        pDept = dialog.FindDeptByFullName("B");
        QVERIFY(pDept);
        // The short name "B" is matched against the end of "A\B". The row count after it shows
        // that no new top-level department B was made.
        QCOMPARE(pDept->FULL_NAME, QString("A\\B"));
        QCOMPARE(Rows("SELECT COUNT(*) FROM ACM_DEPT"), QStringList({"3"}));
    }

    // --- The manual adding -------------------------------------------------------------

    // Empty fields in the page's order, then what the page may let through
    // but no controller takes; nothing reaches the window.
    void nextRefusesAFieldInTurn_data()
    {
        QTest::addColumn<QVariantMap>("changed");
        QTest::addColumn<QString>("message");
        // This row and the next empty two fields at once, to show that the first one in the page's
        // order is reported and the other is not.
        QTest::newRow("number") << QVariantMap{{"ControllerSNEdit", ""}, {"DevIPEdit", ""}} << "Device Code is not null";
        QTest::newRow("address") << QVariantMap{{"DevIPEdit", ""}, {"DevPWDEdit", ""}} << "IP is not null";
        QTest::newRow("port") << QVariantMap{{"DevPortEdit", ""}} << "Port is not null";
        QTest::newRow("user") << QVariantMap{{"DevUserEdit", ""}} << "Login user can not be null";
        QTest::newRow("password") << QVariantMap{{"DevPWDEdit", ""}} << "Login password can not be null";
        // From here on the fields are filled but cannot be used: the number has to be above 0,
        // each address part from 0 to 255 and the port from 1 to 65535.
        const QString strNumber = "The controller number must be a whole number above 0.";
        const QString strAddress = "The IP address must be four numbers from 0 to 255 joined by dots.";
        const QString strPort = "The port must be a number from 1 to 65535.";
        QTest::newRow("number not a number") << QVariantMap{{"ControllerSNEdit", "x7"}} << strNumber;
        QTest::newRow("number 0") << QVariantMap{{"ControllerSNEdit", "0"}} << strNumber;
        QTest::newRow("number negative") << QVariantMap{{"ControllerSNEdit", "-3"}} << strNumber;
        QTest::newRow("address of three parts") << QVariantMap{{"DevIPEdit", "127.0.7"}} << strAddress;
        QTest::newRow("address part above 255") << QVariantMap{{"DevIPEdit", "127.0.0.256"}} << strAddress;
        QTest::newRow("host name") << QVariantMap{{"DevIPEdit", "door.local"}} << strAddress;
        // The controller session opens no address with a leading zero: it would never log in.
        QTest::newRow("address with a leading zero") << QVariantMap{{"DevIPEdit", "127.0.0.010"}} << strAddress;
        QTest::newRow("IPv6 address") << QVariantMap{{"DevIPEdit", "::1"}} << strAddress;
        QTest::newRow("port above 65535") << QVariantMap{{"DevPortEdit", "99999"}} << strPort;
        QTest::newRow("port 0") << QVariantMap{{"DevPortEdit", "0"}} << strPort;
        // The digits before the letter would make a valid port, so the text must be a number as a
        // whole and not just begin with one.
        QTest::newRow("port not a number") << QVariantMap{{"DevPortEdit", "37777a"}} << strPort;
    }
    void nextRefusesAFieldInTurn()
    {
        QFETCH(QVariantMap, changed);
        QFETCH(QString, message);
        MakeManualAdd();
        QVariantMap values = FirstPageValues();
        // Puts the row's fields over the valid set, so whatever is not named in the row stays
        // acceptable.
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            values[it.key()] = it.value();
        QVERIFY(m_pFirstPage->playPageCall("OnClickNext", {values}));
        // Exactly one message, even when two fields are wrong.
        QCOMPARE(m_prompts.texts(), QStringList({message}));
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("error"));
        QVERIFY(!m_main.calls.join(' ').contains("CheckDevIsOK"));
        QVERIFY(!Next()->isVisible());
    }

    void nextTakesTheLayoutAndAsksTheWindow_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("initList");
        // The blanks around the layout are dropped. The layouts give the types "one two" = 1, "two
        // two" = 2 and "four one" = 3, and InitList carries the type and the controller number to
        // the door page.
        QTest::newRow("four one, blanks") << "  four one " << "12" << 3 << QStringList({"InitList(3, 12)"});
        QTest::newRow("one two") << "one two" << "5" << 1 << QStringList({"InitList(1, 5)"});
        // An unknown layout keeps the type and tells the door page nothing.
        QTest::newRow("unknown layout") << "three three" << "9" << 2 << QStringList();
    }
    void nextTakesTheLayoutAndAsksTheWindow()
    {
        QFETCH(QString, layout);
        QFETCH(QString, number);
        QFETCH(int, type);
        QFETCH(QStringList, initList);
        MakeManualAdd();
        m_add->OpenAddDevice(number.toInt(), "");
        // Opening has already sent the door page its title, so that is dropped and what is left
        // comes from OnClickNext().
        NextPage()->clearReceived();
        QVariantMap values = FirstPageValues();
        values["selected"] = layout;
        values["ControllerSNEdit"] = number;
        m_add->OnClickNext(values);
        QCOMPARE(m_add->GetWorkingDevice().DEVICE_Type, type);
        QCOMPARE(m_add->GetWorkingDevice().DEVICE_CODE, number.toInt());
        QCOMPARE(NextPage()->receivedText(), initList);
        // The number and the address are put to the window before the door page opens. The last
        // argument is 0 when a controller is added and 1 when one is changed.
        QCOMPARE(m_main.calls, QStringList({QString("CheckDevIsOK(%1,127.0.0.7,0)").arg(number.toInt())}));
        QVERIFY(Next()->isVisible());
        QVERIFY(!m_add->isVisible());
        Next()->hide();
    }

    void nextStaysWhenTheWindowRefuses()
    {
        MakeManualAdd();
        // The window already has a controller with the address the first page sends, which makes
        // its check refuse, so the first page has to stay.
        m_main.devices.push_back(DEVICE());
        m_main.devices.back().DEVICE_IP = "127.0.0.7";
        m_add->show();
        m_add->OnClickNext(FirstPageValues());
        QVERIFY(!Next()->isVisible());
        QVERIFY(m_add->isVisible());
        m_add->hide();
    }

    void openAddStartsFromTheGivenNumberAndAddress()
    {
        MakeManualAdd();
        m_pFirstPage->clearReceived();
        NextPage()->clearReceived();
        // An empty address gives the default one. The second call, on the same dialog, replaces
        // both values, so nothing of the first opening is left.
        m_add->OpenAddDevice(4, "");
        m_add->OpenAddDevice(5, "127.0.0.9");
        QCOMPARE(m_pFirstPage->receivedText(),
                 QStringList({"InitNum(4, " + CManualAdd::kDefaultIP + ")", "InitNum(5, 127.0.0.9)"}));
        // SetTitle(0) stands for adding; opening an existing controller for a change sends
        // SetTitle(1).
        QCOMPARE(NextPage()->receivedText(), QStringList({"SetTitle(0)", "SetTitle(0)"}));
    }

    void saveStoresTheControllerThenRegistersIt_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("clearCards");
        // The answer decides only about the cards: after a cancel the controller is stored and
        // registered all the same, with the first argument of AddManualDevice being 0 instead of
        // 1.
        QTest::newRow("clearing confirmed") << 1 << true;
        QTest::newRow("clearing cancelled") << 0 << false;
    }
    void saveStoresTheControllerThenRegistersIt()
    {
        QFETCH(int, answer);
        QFETCH(bool, clearCards);
        MakeManualAdd();
        m_add->OpenAddDevice(7, "");
        m_add->OnClickNext(FirstPageValues());
        m_main.calls.clear();
        // Queued in advance, since the question is asked while OnAddDev runs. The last argument of
        // that call, true, is what makes it ask.
        m_prompts.answers << answer;
        // Both doors off: the controller is still added enabled.
        const QVariantList doors{0, "Front", 0, 5, "Site\\Hall", 0, "Back", 2, 9, ""};
        // Three values for each reader: name, type and attendance flag, with the in reader before
        // the out reader. Door 0 has the flags 1 and 0, stored as READERS_ATTENDANCE "10", and
        // door 1 has 0 and 1, stored as "01".
        const QVariantList readers{"In 1", 1, 1, "Out 1", 2, 0, "In 2", 3, 0, "Out 2", 4, 1};
        QVERIFY(NextPage()->playPageCall("OnAddDev", {"2", doors, readers, true}));

        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strText, QString("Are you sure to clear right Data in the Device?"));
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("confirm"));
        // The window is asked about number and address again at saving, because either may have
        // been taken since the first page was left.
        QCOMPARE(m_main.calls, QStringList({"CheckDevIsOK(7,127.0.0.7,0)",
                                            QString("AddManualDevice(%1,7,1,1)").arg(clearCards),
                                            "ListDoorIcon(,,1)"}));
        QCOMPARE(Rows("SELECT CONCAT_WS('|', DEVICE_CODE, DEVICE_IP, DEVICE_PORT, DEVICE_SN, DEVICE_TYPE, "
                      "DEVICE_LOGIN_USER, DEVICE_MEMO, ENABLE, CONTROL_DOORS) FROM ACM_DEV_CONTROL"),
                 QStringList({"7|127.0.0.7|37777|SN-7|2|admin|Gate|1|Front;Back;"}));
        // Each door comes as five values: enabled, name, open mode, a time and the area. The one
        // time fills two columns for a new controller, so 5 is stored as both CLOSE_TIMEOUT and
        // LOCK_HOLD_DURATION.
        QCOMPARE(Rows("SELECT CONCAT_WS('|', DOOR_CODE, DOOR_NAME, ENABLE, OPEN_MODE, CLOSE_TIMEOUT, "
                      "LOCK_HOLD_DURATION, AREANAME, IN_READER_NAME, IN_READER_TYPE, OUT_READER_NAME, "
                      "OUT_READER_TYEP, READERS_ATTENDANCE) FROM ACM_DEV_DOOR ORDER BY DOOR_CODE"),
                 QStringList({"0|Front|0|0|5|5|Site\\Hall|In 1|1|Out 1|2|10",
                              "1|Back|0|2|9|9||In 2|3|Out 2|4|01"}));
        QCOMPARE(m_main.devices.size(), size_t(1));
        QCOMPARE(m_main.devices[0].ENABLE, 1);
        QCOMPARE(m_main.devices[0].DEVICE_LOGIN_PWD, QString("secret"));
        QVERIFY(!Next()->isVisible());
        QVERIFY(!m_add->isVisible());
    }

    // Type 3 has one reader to a door, so four doors bring 20 door values and 12 reader values.
    // The out reader's type is stored as 0, and the attendance text has one digit instead of two.
    void saveOfFourDoorsTakesOneReaderEach()
    {
        MakeManualAdd();
        m_add->OpenAddDevice(3, "");
        QVariantMap values = FirstPageValues();
        values["selected"] = "four one";
        values["ControllerSNEdit"] = "3";
        m_add->OnClickNext(values);
        QVariantList doors, readers;
        for (int n = 0; n < 4; ++n) {
            doors << 1 << QString("D%1").arg(n) << 0 << 3 << "";
            readers << QString("R%1").arg(n) << n << n % 2;
        }
        m_add->SaveDevice("3", doors, readers, 0, false);
        QVERIFY(m_prompts.boxes.isEmpty());
        QCOMPARE(Rows("SELECT CONCAT_WS('|', DOOR_NAME, IN_READER_NAME, IN_READER_TYPE, OUT_READER_TYEP, "
                      "READERS_ATTENDANCE) FROM ACM_DEV_DOOR ORDER BY DOOR_CODE"),
                 QStringList({"D0|R0|0|0|0", "D1|R1|1|0|1", "D2|R2|2|0|0", "D3|R3|3|0|1"}));
    }

    void saveThatTheDatabaseRefusesRegistersNothing()
    {
        // A row of number 7 the window does not know: the database refuses the second.
        m_db->AdminExec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP) VALUES (7, '127.0.0.70')");
        MakeManualAdd();
        m_add->OpenAddDevice(7, "");
        m_add->OnClickNext(FirstPageValues());
        m_main.calls.clear();
        // Twelve zeros are the readers of two doors: two doors, two readers each, three values a
        // reader. The fourth argument is 0 for adding and 1 for a change.
        m_add->SaveDevice("2", {1, "Front", 0, 5, "", 1, "Back", 0, 5, ""}, QVariantList(12, 0), 0, false);
        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY(m_prompts.boxes[0].strText.startsWith("DB OPERATOR error:"));
        QCOMPARE(m_main.calls, QStringList({"CheckDevIsOK(7,127.0.0.7,0)"}));
        QVERIFY(m_main.devices.empty());
    }

    // Another client took the number, or the address is refused at saving:
    // the door page stays open over the first page with what was typed on
    // both (nothing is sent to either page), the refusal is said once, and
    // nothing is stored or registered. Back on the first page, another
    // number goes through.
    void aRefusedAddKeepsBothPages_data()
    {
        QTest::addColumn<bool>("numberTaken");
        QTest::newRow("another client took the number") << true;
        QTest::newRow("the address is in use by then") << false;
    }
    void aRefusedAddKeepsBothPages()
    {
        QFETCH(bool, numberTaken);
        MakeManualAdd();
        m_add->OpenAddDevice(7, "");
        m_add->show();
        QVERIFY(m_pFirstPage->playPageCall("OnClickNext", {FirstPageValues()}));
        QVERIFY(Next()->isVisible());
        QVERIFY(!m_add->isVisible());
        // The number is taken in the database alone, so the window's check passes and the insert
        // fails. The address is taken in the window's list alone, so the check itself refuses.
        if (numberTaken) {
            QCOMPARE(m_db->AdminExec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP) VALUES (7, '127.0.0.70')"),
                     QString());
        } else {
            DEVICE other;
            other.DEVICE_CODE = 8;
            other.DEVICE_IP = "127.0.0.7";
            m_main.devices.push_back(other);
        }
        // Everything recorded while the pages were opened is dropped, so the empty lists checked
        // below prove that the refused save sent neither page anything.
        m_pFirstPage->clearReceived();
        NextPage()->clearReceived();
        m_main.calls.clear();
        const QVariantList doors{1, "Front", 0, 5, "", 1, "Back", 0, 5, ""};
        QVERIFY(NextPage()->playPageCall("OnAddDev", {"2", doors, QVariantList(12, 0), false}));

        QVERIFY(Next()->isVisible());
        QVERIFY(!m_add->isVisible());
        QVERIFY(m_pFirstPage->received().isEmpty());
        QVERIFY(NextPage()->received().isEmpty());
        if (numberTaken) {
            QCOMPARE(m_prompts.boxes.size(), 1);
            QVERIFY(m_prompts.boxes[0].strText.startsWith("DB OPERATOR error:"));
            QCOMPARE(m_main.calls, QStringList({"CheckDevIsOK(7,127.0.0.7,0)"}));
        } else {
            // The window said why (its own box); the dialog adds none.
            QVERIFY(m_prompts.boxes.isEmpty());
            QCOMPARE(m_main.calls, QStringList({"CheckDevIsOK(7,127.0.0.7,0)"}));
        }
        QCOMPARE(Rows("SELECT COUNT(*) FROM ACM_DEV_DOOR"), QStringList{"0"});
        // The device counted in the address case is the other one, put there by this test; the
        // refused controller must not be added to it.
        QCOMPARE(m_main.devices.size(), size_t(numberTaken ? 0 : 1));

        // Back to the first page, which shows what was typed; another number
        // and address go through and close both pages.
        QVERIFY(NextPage()->playPageCall("OnBtnClickClose"));
        QVERIFY(m_add->isVisible());
        QVariantMap values = FirstPageValues();
        values["ControllerSNEdit"] = "9";
        values["DevIPEdit"] = "127.0.0.9";
        QVERIFY(m_pFirstPage->playPageCall("OnClickNext", {values}));
        QVERIFY(NextPage()->playPageCall("OnAddDev", {"2", doors, QVariantList(12, 0), false}));
        QVERIFY(!Next()->isVisible());
        QVERIFY(!m_add->isVisible());
        // The doors belong to number 9 alone, so neither the refused attempt with 7 nor its repeat
        // left any rows behind.
        QCOMPARE(Rows("SELECT DEVICE_CODE FROM ACM_DEV_DOOR WHERE DOOR_CODE = 0"), QStringList{"9"});
    }

    void changeKeepsWhatThePagesDoNotShow()
    {
        DEVICE device;
        device.DEVICE_CODE = 9;
        device.DEVICE_IP = "127.0.0.9";
        device.DEVICE_Type = 2;
        device.SUBNET_MASK = "255.255.255.0";
        device.GATEWAY = "127.0.0.1";
        device.SOFTWARE_VERSION = "2.1";
        DEVICE_DOOR door;
        door.DEVICE_CODE = 9;
        door.DOOR_NAME = "Front";
        door.AREANAME = "Site";
        door.READERS_ATTENDANCE = "1";  // the out reader's flag missing
        device.doors.push_back(door);
        QVERIFY(m_pDb->AddDevice(device));
        // The controller has to be in the database and in the window's list: the change is stored
        // over the first, and the window's copy is checked afterwards.
        m_main.devices.push_back(device);
        MakeManualAdd();
        m_pFirstPage->clearReceived();
        NextPage()->clearReceived();

        m_add->OpenModifyDevice(device);
        const QList<QVariantList> data = Received(m_pFirstPage, "SetData");
        QCOMPARE(data.size(), 1);
        const QVariantMap values = data[0][0].toMap();
        QCOMPARE(values["selected"].toString(), QString("two two"));
        QCOMPARE(values["ControllerSNEdit"].toInt(), 9);
        QCOMPARE(values["DevIPEdit"].toString(), QString("127.0.0.9"));
        QVERIFY(values.contains("DevLocalSelect"));
        QCOMPARE(NextPage()->receivedText().mid(0, 2), QStringList({"InitList(2, 9)", "SetTitle(1)"}));
        const QList<QVariantList> rows = Received(NextPage(), "InitDoorList");
        QCOMPARE(rows.size(), 1);
        // The type has two doors but one is stored, so the second door's five values are all 0. In
        // the first door's row the 1 and the 3 are the record's defaults, as this test sets
        // neither.
        QCOMPARE(rows[0][0].toList(), QVariantList({1, "Front", 0, 3u, "Site", 0, 0, 0, 0, 0}));
        // The attendance text "1" has one digit for two readers: the in reader gets 1, and the
        // missing digit of the out reader is read as 0.
        QCOMPARE(rows[0][1].toList().mid(0, 6), QVariantList({"", 0, 1, "", 0, 0}));

        QVariantMap page = FirstPageValues();
        page["ControllerSNEdit"] = "9";
        page["DevIPEdit"] = "127.0.0.19";
        m_add->OnClickNext(page);
        m_main.calls.clear();
        m_add->SaveDevice("2", {1, "Front door", 0, 4, "Site", 1, "Back", 0, 4, ""}, QVariantList(12, 0), 1, true);
        // A change never clears the controller's cards.
        QCOMPARE(m_main.calls, QStringList({"CheckDevIPRepeat(9,127.0.0.19,1)", "ModifyDevice(0,9)"}));
        // The mask and the version are not among the values the page sends, so they must come from
        // the controller as it was opened; the address was typed and is replaced.
        QCOMPARE(m_main.devices[0].SUBNET_MASK, QString("255.255.255.0"));
        QCOMPARE(m_main.devices[0].SOFTWARE_VERSION, QString("2.1"));
        QCOMPARE(m_main.devices[0].DEVICE_IP, QString("127.0.0.19"));
        QCOMPARE(Rows("SELECT CONCAT_WS('|', DEVICE_IP, SUBNET_MASK, CONTROL_DOORS) FROM ACM_DEV_CONTROL"),
                 QStringList({"127.0.0.19|255.255.255.0|Front door;Back;"}));
    }

    // A controller with two doors as stored: the first with schedules 3
    // (always open), 4 (holiday) and 5 (sections), hold time 5000 ms and close
    // timeout 10 s, the door page showing its state.
    DEVICE StoreControllerWithDoorSettings()
    {
        DEVICE device;
        device.DEVICE_CODE = 9;
        device.DEVICE_IP = "127.0.0.9";
        device.DEVICE_Type = 2;
        device.SUBNET_MASK = "255.0.0.0";
        device.DEVICE_Memo = "Gate";
        device.CONTROL_DOORS = "Front;Back;";
        for (int n = 0; n < 2; ++n) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = 9;
            door.DOOR_CODE = door.DOOR_INDEX = n;
            door.DOOR_NAME = n == 0 ? "Front" : "Back";
            device.doors.push_back(door);
        }
        // Each value differs from the record's default, so a door that was rebuilt from the page
        // alone would be noticed.
        DEVICE_DOOR& first = device.doors[0];
        first.OPEN_TIME_TEMP = "3";
        first.HOLIDAY_TIME_TEMP = "4";
        first.SECTION_TIME_TEMP = "5";
        first.LOCK_HOLD_DURATION = 5000;
        first.CLOSE_TIMEOUT = 10;
        first.OPEN_MODE = 2;
        // A function that returns a value cannot use QVERIFY, so a failure is reported as a
        // controller without doors, which the caller checks for.
        if (!m_pDb->AddDevice(device))
            return DEVICE();
        m_main.devices.push_back(device);
        MakeManualAdd();
        return device;
    }

    // The change of that controller opened, its first page gone through with
    // the remark strMemo: the door page stands open.
    void OpenChangeOfDoorSettings(const QString& strMemo)
    {
        // Does the storing, builds the dialogs and stops before the door page's save, so a test
        // can change the stored rows in between.
        const DEVICE device = StoreControllerWithDoorSettings();
        QVERIFY(!device.doors.empty());
        QVERIFY(m_add->OpenModifyDevice(device));
        QVariantMap page = FirstPageValues();
        page["ControllerSNEdit"] = "9";
        page["DevIPEdit"] = "127.0.0.9";
        page["RemarksEdit"] = strMemo;
        m_add->OnClickNext(page);
        QVERIFY(Next()->isVisible());
    }

    // Selects the columns in the same order in which aChangeKeepsTheDoorsParameters joins the
    // fields of the window's copy, so both can be compared with one list.
    QStringList StoredDoors()
    {
        return Rows("SELECT CONCAT_WS('|', DOOR_NAME, OPEN_MODE, LOCK_HOLD_DURATION, CLOSE_TIMEOUT, OPEN_TIME_TEMP, "
                    "HOLIDAY_TIME_TEMP, SECTION_TIME_TEMP) FROM ACM_DEV_DOOR WHERE DEVICE_CODE = 9 ORDER BY DOOR_CODE");
    }

    // A change of a controller's name and doors keeps each door's schedules,
    // hold time, close timeout and state as stored, in the database and in
    // the window: the door records the dialog builds from its page carry
    // none of them.
    void aChangeKeepsTheDoorsParameters()
    {
        OpenChangeOfDoorSettings("Gate renamed");
        // A failed check in the helper returns from the helper only, so the test asks here whether
        // to go on; without this it would use pages that may not be open.
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(NextPage()->playPageCall("OnAddDev", {"2", QVariantList{1, "Front door", 0, 10, "", 1, "Back", 0, 10, ""},
                                                      QVariantList(12, 0), false}));
        QCOMPARE(m_prompts.texts(), QStringList());
        // The page sends 0 and 10 for both doors, yet the first keeps its mode 2 and timeout 10
        // and the second its mode 0 and timeout 3. The door's name is all that is taken over of
        // what is compared here. The closing bar is the second door's empty section schedule.
        const QStringList expected{"Front door|2|5000|10|3|4|5", "Back|0|200|3|255|255|"};
        QCOMPARE(StoredDoors(), expected);
        QStringList cached;
        for (const DEVICE_DOOR& door : m_main.devices[0].doors)
            cached << QStringList{door.DOOR_NAME, QString::number(door.OPEN_MODE),
                                  QString::number(door.LOCK_HOLD_DURATION), QString::number(door.CLOSE_TIMEOUT),
                                  door.OPEN_TIME_TEMP, door.HOLIDAY_TIME_TEMP, door.SECTION_TIME_TEMP}
                          .join('|');
        QCOMPARE(cached, expected);
    }

    // Another client stored the controller while the two pages were open (its
    // mask, a door's name, a door's schedule and hold time), or deleted it:
    // the change is refused once with the other-operator text and stores
    // nothing; the window reads the controller again and the pages keep what
    // was typed. A second press stores it over the controller as stored now.
    void aChangeAfterAnotherStoreIsRefused_data()
    {
        // An edit is what the other client does; stored is the row read afterwards: mask, remark,
        // door names, then the first door's name, hold time and open schedule.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("stored");
        QTest::newRow("mask") << "UPDATE ACM_DEV_CONTROL SET SUBNET_MASK = '255.255.0.0'"
                              << "255.255.0.0|Gate|Front;Back;|Front|5000|3";
        QTest::newRow("door renamed") << "UPDATE ACM_DEV_DOOR SET DOOR_NAME = 'Theirs' WHERE DOOR_CODE = 0"
                                      << "255.0.0.0|Gate|Front;Back;|Theirs|5000|3";
        QTest::newRow("door schedule")
            << "UPDATE ACM_DEV_DOOR SET OPEN_TIME_TEMP = '7', LOCK_HOLD_DURATION = 9000 WHERE DOOR_CODE = 0"
            << "255.0.0.0|Gate|Front;Back;|Front|9000|7";
        // An empty text means that no row is found: the query joins the doors to their controller,
        // so it gives nothing once the controller is gone.
        QTest::newRow("deleted") << "DELETE FROM ACM_DEV_CONTROL" << "";
    }
    void aChangeAfterAnotherStoreIsRefused()
    {
        QFETCH(QString, edit);
        QFETCH(QString, stored);
        OpenChangeOfDoorSettings("Typed");
        QVERIFY(!QTest::currentTestFailed());
        // Written past the dialog, which still holds the controller as it was when opened. The
        // save has to notice the difference by itself.
        QCOMPARE(m_db->AdminExec(edit), QString());
        const QString strStored = "SELECT CONCAT_WS('|', C.SUBNET_MASK, C.DEVICE_Memo, C.CONTROL_DOORS, D.DOOR_NAME, "
                                  "D.LOCK_HOLD_DURATION, D.OPEN_TIME_TEMP) FROM ACM_DEV_CONTROL C JOIN ACM_DEV_DOOR D "
                                  "ON D.DEVICE_CODE = C.DEVICE_CODE AND D.DOOR_CODE = 0";
        m_prompts.boxes.clear();
        const QVariantList doors{1, "Typed door", 0, 10, "", 1, "Back", 0, 10, ""};
        QVERIFY(NextPage()->playPageCall("OnAddDev", {"2", doors, QVariantList(12, 0), false}));

        const bool bDeleted = stored.isEmpty();
        // The text depends on whether the row was changed or is gone, and it names the controller
        // by the remark typed on the page and its number, here Typed(9).
        const QString strText = CDataBase::OtherOperatorText(
            CDataBase::VersionedRow::Controller,
            bDeleted ? CDataBase::RowAtVersion::Gone : CDataBase::RowAtVersion::Changed, "Typed(9)");
        QCOMPARE(m_prompts.texts(), QStringList{strText});
        QCOMPARE(Rows(strStored), bDeleted ? QStringList() : QStringList{stored});
        QVERIFY(Next()->isVisible());
        // The window holds the controller as stored now.
        const DEVICE* pCached = m_main.FindDeviceByID("9");
        QCOMPARE(pCached != nullptr, !bDeleted);
        // There is no cached controller to look into and nothing to store over, so the deleted
        // case ends here, before pCached is used.
        if (bDeleted)
            return;
        QCOMPARE(QStringList({pCached->SUBNET_MASK, pCached->DEVICE_Memo, pCached->CONTROL_DOORS,
                              pCached->doors[0].DOOR_NAME, QString::number(pCached->doors[0].LOCK_HOLD_DURATION),
                              pCached->doors[0].OPEN_TIME_TEMP})
                     .join('|'),
                 stored);

        // Pressed again, what was typed is stored over the controller as it is now.
        m_prompts.boxes.clear();
        QVERIFY(NextPage()->playPageCall("OnAddDev", {"2", doors, QVariantList(12, 0), false}));
        QCOMPARE(m_prompts.texts(), QStringList());
        QStringList after = stored.split('|');
        after[1] = "Typed";
        after[2] = "Typed door;Back;";
        after[3] = "Typed door";
        QCOMPARE(Rows(strStored), QStringList{after.join('|')});
    }

    void changeToAnAddressInUseStoresNothing()
    {
        DEVICE other;
        other.DEVICE_CODE = 1;
        other.DEVICE_IP = "127.0.0.1";
        // The other controller is in the window's list alone. That is enough, because it is the
        // window that refuses the address.
        m_main.devices.push_back(other);
        DEVICE device;
        device.DEVICE_CODE = 9;
        device.DEVICE_IP = "127.0.0.9";
        DEVICE_DOOR door;
        door.DEVICE_CODE = 9;
        device.doors.push_back(door);
        QVERIFY(m_pDb->AddDevice(device));
        m_main.devices.push_back(device);
        MakeManualAdd();
        QVERIFY(m_add->OpenModifyDevice(device));
        QVariantMap page = FirstPageValues();
        page["ControllerSNEdit"] = "9";
        page["DevIPEdit"] = "127.0.0.1";
        m_add->OnClickNext(page);
        m_main.calls.clear();
        m_add->SaveDevice("2", QVariantList(10, 0), QVariantList(12, 0), 1, false);
        // The check is the last call: no ModifyDevice follows it, and the stored address stays as
        // it was.
        QCOMPARE(m_main.calls, QStringList({"CheckDevIPRepeat(9,127.0.0.1,1)"}));
        QCOMPARE(Rows("SELECT DEVICE_IP FROM ACM_DEV_CONTROL"), QStringList({"127.0.0.9"}));
    }

    void doorRowsFollowTheDoorType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("doors");
        QTest::addColumn<int>("doorValues");
        QTest::addColumn<int>("readerValues");
        // Five values go to each door and three to each reader. One door with two readers gives 5
        // and 6, two such doors give 10 and 12, and four doors with one reader each give 20 and
        // 12.
        QTest::newRow("one door") << 1 << 1 << 5 << 6;
        QTest::newRow("two doors") << 2 << 2 << 10 << 12;
        // Fewer doors stored than the type has: the rest stay 0.
        QTest::newRow("four doors, two stored") << 3 << 2 << 20 << 12;
        // A type that has no layout gives empty rows, even though a door is stored.
        QTest::newRow("another type") << 5 << 1 << 0 << 0;
    }
    void doorRowsFollowTheDoorType()
    {
        QFETCH(int, type);
        QFETCH(int, doors);
        QFETCH(int, doorValues);
        QFETCH(int, readerValues);
        DEVICE device;
        device.DEVICE_Type = type;
        for (int n = 0; n < doors; ++n) {
            DEVICE_DOOR door;
            door.DOOR_NAME = QString("D%1").arg(n);
            door.IN_READER_NAME = QString("R%1").arg(n);
            device.doors.push_back(door);
        }
        QVariantList doorRows, readerRows;
        CManualAddNext::DoorRows(device, &doorRows, &readerRows);
        QCOMPARE(doorRows.size(), doorValues);
        QCOMPARE(readerRows.size(), readerValues);
        if (type == 3) {
            // Index 6 is the second door's name (5 values of the first door, then the name after
            // the enabled flag) and 11 is the same place for the third door, which is not stored.
            // With one reader to a door, the readers' names stand at 0, 3, 6 and 9.
            QCOMPARE(doorRows[6], QVariant("D1"));
            QCOMPARE(doorRows[11], QVariant(0));
            QCOMPARE(readerRows[3], QVariant("R1"));
            QCOMPARE(readerRows[6], QVariant(0));
        }
    }

    void areaEditorAcceptedSelectsTheDoorsAreasAgain_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("accepted") << int(QDialog::Accepted);
        QTest::newRow("cancelled") << int(QDialog::Rejected);
    }
    void areaEditorAcceptedSelectsTheDoorsAreasAgain()
    {
        QFETCH(int, result);
        AddArea("a1", "a1", "Site");
        MakeManualAdd();
        DEVICE device;
        device.DEVICE_Type = 2;
        DEVICE_DOOR door;
        door.AREANAME = "Site";
        // The second door gets an area that is not in the tree. It is still sent to the page as it
        // is stored, so a door's area is not dropped because the tree lacks it.
        device.doors = {door, door};
        device.doors[1].AREANAME = "Site\\Hall";
        Next()->OpenDevice(device);
        NextPage()->clearReceived();
        AreaPage()->clearReceived();
        QDialog* pRun = nullptr;
        // Takes the place of running the dialog modally: it notes which dialog was run and returns
        // the row's result. The hook refers to locals of this test; init() replaces m_prompts, and
        // the hook with it, before the next test.
        m_prompts.onExec = [&](QDialog* pDialog) {
            pRun = pDialog;
            return result;
        };
        QVERIFY(NextPage()->playPageCall("OnClickLocalManger"));
        QCOMPARE(pRun, static_cast<QDialog*>(Areas()));
        // The editor gets its tree before it is run, so one node arrives whether it is accepted or
        // cancelled.
        QCOMPARE(Received(AreaPage(), "InitOneNode").size(), 1);
        // The page is sent four selections whatever the number of doors, and the places without a
        // door get an empty area. After a cancel the choices did not change, so nothing is sent.
        const QStringList expected = result == QDialog::Accepted
                                         ? QStringList({"SetAreaItemValue(Site, 0)", "SetAreaItemValue(Site\\Hall, 1)",
                                                        "SetAreaItemValue(, 2)", "SetAreaItemValue(, 3)"})
                                         : QStringList();
        QCOMPARE(NextPage()->receivedText(), expected);
    }

    void doorPageHandsOnAndCloses()
    {
        MakeManualAdd();
        QVERIFY(NextPage()->playPageCall("OnAddDevContinue"));
        QCOMPARE(m_main.calls, QStringList({"OnAddManual(1)"}));
        Next()->show();
        // Closing the door page leads back to the first page, which is shown again although this
        // test never showed it before.
        QVERIFY(NextPage()->playPageCall("OnBtnClickClose"));
        QVERIFY(!Next()->isVisible());
        QVERIFY(m_add->isVisible());
        m_add->hide();
        QVariant refreshed;
        // The page reads the return value of this call, so it is taken through the third argument;
        // true means that the areas could be read.
        QVERIFY(NextPage()->playPageCall("RefreshAreas", {}, &refreshed));
        QCOMPARE(refreshed, QVariant(true));
        QVERIFY(NextPage()->playPageCall("OnClickForCode", {1, 2, 3}));
    }
};

// Makes the application object and runs the private slots as tests. The classes with Q_OBJECT are
// defined in this source file and not in a header, so the moc output has to be included here,
// after them.
QTEST_MAIN(TestDlgAreas)
#include "tst_dlg_areas.moc"
