// The department and area trees against the real server: paths stored with
// single backslashes, renames and deletes carried into the persons and
// controllers that refer to a node by its full name, and node ids that never
// repeat.

#include "SharedDbFixture.h"

#include <QSet>
#include <QtTest>


// Drives the department and area methods of one CDataBase that all tests here share. init()
// empties the four tables before each test and each data row, so a test builds its own small tree
// and may reuse ids such as d1. Changes go through m_pDb, while most results are read by separate
// SQL through m_fx, so they do not depend on the client's own readers. The helpers at the end add
// rows and turn the persons or controllers into short strings that can be compared whole.
class TestDepartmentsAreas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_pDb = m_fx.Start("trees");
        // A null pointer ends this function without a failure. init() has REQUIRE_TEST_DB ahead of
        // each test body, where the pointer would be used.
        if (!m_pDb)
            return;
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
    }

    void init()
    {
        REQUIRE_TEST_DB(m_fx->server);
        QCOMPARE(m_fx.Clear({"ACM_DEPT", "ACM_AREAR", "ACM_owner", "ACM_DEV_CONTROL"}), QString());
    }

    void pathsAreStoredWithSingleBackslashes_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("single") << "Head\\Sales" << "Head\\Sales";
        QTest::newRow("doubled") << "Head\\\\Sales" << "Head\\Sales";
        // Pairs are folded from the left, not whole runs: three backslashes are one pair and one
        // single, so two are stored.
        QTest::newRow("three") << "Head\\\\\\Sales" << "Head\\\\Sales";
        QTest::newRow("quote") << "Head\\O'Neil's" << "Head\\O'Neil's";
    }

    void pathsAreStoredWithSingleBackslashes()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        DEPARTMENT dept;
        dept.DEPT_ID = "20260101120000001";
        // The literal holds two backslashes at run time. The id paths must be folded just as the
        // full name is.
        dept.DEPT_NAME = "20260101120000000\\\\20260101120000001";
        dept.FATHER_DEPT_ID = dept.DEPT_NAME;
        dept.FULL_NAME = given;
        QVERIFY2(m_pDb->AddDepartment(dept), qPrintable(m_pDb->GetLastError()));
        AREA area;
        area.AREAR_ID = "20260101120000001";
        area.AREAR_TID = "20260101120000000\\\\20260101120000001";
        area.FATHER_AREAR_ID = area.AREAR_TID;
        area.FULL_NAME = given;
        QVERIFY2(m_pDb->AddArea(area), qPrintable(m_pDb->GetLastError()));

        std::vector<DEPARTMENT> depts;
        QVERIFY(m_pDb->GetAllDepartment(&depts));
        QCOMPARE(depts.size(), size_t(1));
        QCOMPARE(depts[0].FULL_NAME, stored);
        QCOMPARE(depts[0].DEPT_NAME, QString("20260101120000000\\20260101120000001"));
        QCOMPARE(depts[0].FATHER_DEPT_ID, QString("20260101120000000\\20260101120000001"));
        std::vector<AREA> areas;
        QVERIFY(m_pDb->GetAllArea(&areas));
        QCOMPARE(areas.size(), size_t(1));
        QCOMPARE(areas[0].FULL_NAME, stored);
        QCOMPARE(areas[0].AREAR_TID, QString("20260101120000000\\20260101120000001"));
        QVERIFY(m_pDb->AreaTidExists("20260101120000000\\20260101120000001"));
        // An area row exists at this point, so the condition would be true if the text were pasted
        // into the statement. False shows that it is compared as a value.
        QVERIFY(!m_pDb->AreaTidExists("2026' OR '1'='1"));
    }

    void departmentRenameAndDeleteReachThePersons()
    {
        AddDepartment("d1", "Sales");
        AddDepartment("d2", "Sales\\North");
        AddPerson("1", "Sales");
        AddPerson("2", "Sales\\North");
        AddPerson("3", "");

        // The last argument is the full name before the rename. Person 1 holds exactly "Sales" and
        // follows; person 2 holds "Sales\North", and a matching start is not enough.
        QVERIFY(m_pDb->ModifyDepartment("d1", "p\\d1", "Sales2", "p\\\\d1", "", "Sales"));
        QCOMPARE(m_fx->AdminValue("SELECT CONCAT_WS('|', DEPT_NAME, FULL_NAME, FATHER_DEPT_ID) FROM ACM_DEPT "
                                  "WHERE DEPT_ID = 'd1'"),
                 QString("p\\d1|Sales2|p\\d1"));
        // Both person columns take the full name; a child's persons keep the old path.
        QCOMPARE(PersonDepartments(), QStringList({"1:Sales2:Sales2", "2:Sales\\North:Sales\\North", "3::"}));

        // The persons now carry "Sales2", so the delete has to go by the current name of d1. It
        // blanks their two columns and keeps the person rows.
        QVERIFY(m_pDb->DeleteDepartment("d1"));
        QCOMPARE(PersonDepartments(), QStringList({"1::", "2:Sales\\North:Sales\\North", "3::"}));
        std::vector<DEPARTMENT> depts;
        QVERIFY(m_pDb->GetAllDepartment(&depts));
        QCOMPARE(depts.size(), size_t(1));  // the child stays

        // An id that does not exist is no failure.
        QVERIFY(m_pDb->DeleteDepartment("nope"));
        // The doubled separator must find the path stored with a single one, and person 2 is
        // blanked with it.
        QVERIFY(m_pDb->DeleteDepartmentByFullName("Sales\\\\North"));
        QCOMPARE(PersonDepartments(), QStringList({"1::", "2::", "3::"}));

        AddDepartment("d3", "Marked");
        // DEPT_MEMO '0' is the mark that DeleteMarkedDepartments() goes by. The count of zero
        // afterwards also needs d1 and d2 to be gone already.
        m_fx->AdminExec("UPDATE ACM_DEPT SET DEPT_MEMO = '0' WHERE DEPT_ID = 'd3'");
        QVERIFY(m_pDb->DeleteMarkedDepartments());
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEPT"), QString("0"));
    }

    void renameIsOneStepWithItsPersons()
    {
        // A path longer than 50 characters reaches the persons (their DEPT_ID
        // holds the full name); a rename the persons refuse changes nothing.
        const QString strLong = "Head office\\" + QString(60, QLatin1Char('s'));
        // The path has 72 characters, 12 for "Head office\" and 60 for the rest; the rename makes
        // it 73.
        AddDepartment("d1", strLong);
        AddPerson("1", strLong);
        QVERIFY2(m_pDb->ModifyDepartment("d1", "d1", strLong + "2", "d1", "", strLong), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(PersonDepartments(), QStringList({"1:" + strLong + "2:" + strLong + "2"}));

        // From here on the server refuses each update of a person row. Rename and delete both need
        // such an update, so both must fail and leave ACM_DEPT as it was.
        QCOMPARE(m_fx->AdminExec("CREATE TRIGGER refuse_rename BEFORE UPDATE ON ACM_owner FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'persons locked by the test'"),
                 QString());
        const bool bRenamed = m_pDb->ModifyDepartment("d1", "d1", "Elsewhere", "d1", "", strLong + "2");
        const QString strError = m_pDb->GetLastError();
        const QString strName = m_fx->AdminValue("SELECT FULL_NAME FROM ACM_DEPT WHERE DEPT_ID = 'd1'");
        const bool bDeleted = m_pDb->DeleteDepartment("d1");
        const QString strAfterDelete = m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEPT");
        // Results are kept in variables and checked only after the trigger is gone. A failed check
        // returns at once and would leave the trigger in the database that the later tests share.
        m_fx->AdminExec("DROP TRIGGER refuse_rename");
        QVERIFY(!bRenamed);
        QVERIFY(strError.contains("persons locked by the test"));
        QCOMPARE(strName, strLong + "2");
        QVERIFY(!bDeleted);
        QCOMPARE(strAfterDelete, QString("1"));
    }

    void areaRenameAndDeleteReachTheControllers()
    {
        AREA area;
        area.AREAR_ID = "a1";
        area.AREAR_TID = area.FATHER_AREAR_ID = "a1";
        area.FULL_NAME = "Site\\Hall";
        QVERIFY(m_pDb->AddArea(area));
        // Two escapings apply: four backslashes in the source are two in the SQL text and one in
        // the stored value, Site\Hall.
        m_fx->AdminExec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, AREAR_ID, FULL_AREA_NAME) VALUES "
                        "(1, 'old', 'Site\\\\Hall'), (2, 'x', 'Site\\\\Hall\\\\Room'), (3, '', '')");

        // Controller 1 is found by its full area name, since its AREAR_ID is still 'old', and then
        // takes both new values. Controller 2 lies one level deeper and keeps its own.
        QVERIFY(m_pDb->ModifyArea("a1", "a1", "Site\\\\Lobby", "a1", "", "Site\\\\Hall"));
        // The controller takes the area's own id.
        QCOMPARE(ControllerAreas(), QStringList({"1:a1:Site\\Lobby", "2:x:Site\\Hall\\Room", "3::"}));

        QVERIFY(m_pDb->DeleteArea("a1"));
        QCOMPARE(ControllerAreas(), QStringList({"1::", "2:x:Site\\Hall\\Room", "3::"}));
        // No area row has this name; only controller 2 refers to it. The call still succeeds and
        // clears that reference.
        QVERIFY(m_pDb->DeleteAreaByFullName("Site\\Hall\\Room"));
        QCOMPARE(ControllerAreas(), QStringList({"1::", "2::", "3::"}));
    }

    void namesWithQuotesAreStoredNotRefused()
    {
        AddDepartment("d1", "Smith's");
        AddPerson("1", "Smith's");
        QVERIFY(m_pDb->ModifyDepartment("d1", "d1", "O'Hara", "d1", "", "Smith's"));
        QCOMPARE(PersonDepartments(), QStringList({"1:O'Hara:O'Hara"}));
        // The id is a value: it cannot widen the delete to every row.
        AddDepartment("d2", "Other");
        QVERIFY(m_pDb->DeleteDepartment("x' OR '1'='1"));
        // A delete that finds no row also returns true, so only the count shows that both
        // departments are still there.
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEPT"), QString("2"));
    }

    void nodeIdsNeverRepeat()
    {
        QSet<QString> ids;
        QString strPrevious;
        // Many passes of this loop fall into the same millisecond, so the bare clock time would
        // give equal ids.
        for (int i = 0; i < 2000; ++i) {
            const QString strId = CDataBase::NewTreeNodeId();
            // The form yyyyMMddHHmmsszzz has 4+2+2+2+2+2+3 = 17 digits. With a fixed width,
            // comparing the strings gives the order in time.
            QCOMPARE(strId.size(), 17);
            QVERIFY(strId > strPrevious);  // also sorts as the clock does
            QVERIFY(!ids.contains(strId));
            ids.insert(strId);
            strPrevious = strId;
        }
        // An id moved on to stay unique must still be a real time: after 59 seconds and 999
        // milliseconds comes the next minute, not second 60.
        QVERIFY(QDateTime::fromString(strPrevious, "yyyyMMddHHmmsszzz").isValid());
    }

    void cleanupTestCase() { m_fx.Release(); }

private:
    // A failed check in a helper returns from the helper only. The test is marked as failed, but
    // its body runs on.
    void AddDepartment(const QString& strId, const QString& strFullName)
    {
        DEPARTMENT dept;
        dept.DEPT_ID = strId;
        dept.DEPT_NAME = dept.FATHER_DEPT_ID = strId;
        dept.FULL_NAME = strFullName;
        QVERIFY2(m_pDb->AddDepartment(dept), qPrintable(m_pDb->GetLastError()));
    }

    void AddPerson(const QString& strCode, const QString& strDept)
    {
        STAFF staff;
        staff.OWNER_CODE = strCode;
        // DEPT_ID of a person holds the department's full name, not its id, so both columns start
        // out equal.
        staff.DEPT_ID = strDept;
        staff.DEPT_FULL_NAME = strDept;
        QVERIFY2(m_pDb->AddStaff(staff), qPrintable(m_pDb->GetLastError()));
    }

    QStringList PersonDepartments()
    {
        // CONCAT_WS skips NULL but keeps empty text. "3::" therefore means two empty columns,
        // while NULLs would give just "3".
        return m_fx->AdminColumn("SELECT CONCAT_WS(':', OWNER_CODE, DEPT_FULL_NAME, DEPT_ID) FROM ACM_owner "
                                 "ORDER BY OWNER_CODE");
    }

    QStringList ControllerAreas()
    {
        return m_fx->AdminColumn("SELECT CONCAT_WS(':', DEVICE_CODE, AREAR_ID, FULL_AREA_NAME) FROM ACM_DEV_CONTROL "
                                 "ORDER BY DEVICE_CODE");
    }

    SharedDbFixture m_fx;
    // Comes from m_fx.Start() and is not deleted here; it is not used after m_fx.Release().
    CDataBase* m_pDb = nullptr;
};

QTEST_GUILESS_MAIN(TestDepartmentsAreas)
#include "tst_departments_areas.moc"
