// The copy and batch rights dialogs on fake pages against the test server: what
// their pages receive when they are filled, the change rows a grant, a
// revocation or a copy leaves for the controllers, which controllers are handed
// over, and the errors the operator is shown.

#include "CAddRight.h"
#include "CAddRightNew.h"
#include "CAddStaffRight.h"
#include "CCopyRight.h"
#include "ClientHarness.h"
#include "DeviceOperManager.h"
#include "FakeMainWindow.h"
#include "FakePageHost.h"
#include "FakePrompts.h"
#include "Language.h"
#include "RightDownloadJob.h"
#include "RightsFixture.h"

#include <QRegularExpression>
#include <QSemaphore>
#include <QtTest>

#include <memory>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

TREE_NODE_PATH Branch(std::vector<std::string> names)
{
    TREE_NODE_PATH branch;
    branch.names = std::move(names);
    return branch;
}

// The page's selection arrays: the count, then the items.
QVariantList Persons(const QStringList& ids)
{
    QVariantList list{QString::number(ids.size())};
    for (const QString& strId : ids)
        list << strId;
    return list;
}

QVariantList Doors(const QList<QPair<int, int>>& doors)
{
    QVariantList list{QString::number(doors.size())};
    for (const auto& door : doors)
        list << QString::number(door.first) << QString::number(door.second);
    return list;
}

QStringList Ids(const QString& strPrefix, int nCount)
{
    QStringList ids;
    for (int i = 0; i < nCount; ++i)
        ids << QString("%1%2").arg(strPrefix).arg(i, 3, 10, QLatin1Char('0'));
    return ids;
}

QList<QPair<int, int>> FourDoorsOf(int nDevice)
{
    return {{nDevice, 0}, {nDevice, 1}, {nDevice, 2}, {nDevice, 3}};
}

}  // namespace

class TestDlgRights : public QObject
{
    Q_OBJECT

    std::unique_ptr<RightsFixture> m_fx;
    CDataBase* m_pDb = nullptr;
    FakeMainWindow m_main;
    FakePrompts m_prompts;
    std::unique_ptr<CAddRightNew> m_pBatch;
    FakePageHost* m_pBatchPage = nullptr;
    std::unique_ptr<CCopyRight> m_pCopy;
    FakePageHost* m_pCopyPage = nullptr;

    // Opens the page and forgets what its load sent.
    static void BringUp(FakePageHost* pPage)
    {
        QCoreApplication::processEvents();
        pPage->finishLoad(true);
        pPage->clearReceived();
    }

    // The page's persons, stored first: a right is saved for a stored person only.
    QVariantList Stored(const QStringList& ids)
    {
        QStringList rows;
        for (const QString& strId : ids)
            rows << QString("('%1', 'Name %1', '', 1)").arg(strId);
        const QString strError = rows.isEmpty() ? QString()
                                                : m_fx->AdminExec("INSERT IGNORE INTO ACM_owner (OWNER_CODE, OWNER_Name, "
                                                                  "CARD_NUMBER, STATUS) VALUES " + rows.join(','));
        if (!strError.isEmpty())
            QTest::qFail(qPrintable(strError), __FILE__, __LINE__);
        return Persons(ids);
    }

    // The controllers a batch or copy names, stored first: a right is saved
    // only for a controller there is.
    QString StoreControllers(std::initializer_list<int> codes)
    {
        for (int nCode : codes) {
            if (const QString strError = m_fx->EnsureController(nCode); !strError.isEmpty())
                return strError;
        }
        return QString();
    }

    QStringList DeviceChanges() { return m_fx->DeviceChanges(m_pDb); }
    // What the batch's download reads, as its job reads it: person and
    // controller of each device row.
    QStringList DownloadRows()
    {
        std::vector<ACCESSRIGHT> rows;
        if (!DeviceOperManager::PreparedRightsRead(m_main.downloadControllers)(m_pDb, &rows))
            return {"read failed: " + m_pDb->GetLastError()};
        QStringList result;
        for (const ACCESSRIGHT& right : rows)
            result << QString("%1|%2").arg(right.OWNER_CODE).arg(right.DEVICE_CODE);
        return result;
    }

    // A grant or revocation runs on a thread of its own; its end comes back
    // to the dialog as a queued signal.
    static void WaitForBatch(const CAddRightNew& dialog)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsBatchRunning(), 20000);
    }
    QStringList RoleChanges() { return m_fx->RoleChanges(m_pDb); }

    // The device change row of one person ("" when none).
    QString DeviceChangeOf(const QString& strPerson)
    {
        for (const QString& strRow : DeviceChanges())
            if (strRow.startsWith(strPerson + "|"))
                return strRow;
        return QString();
    }
    QString RoleChangeOf(const QString& strPerson)
    {
        for (const QString& strRow : RoleChanges())
            if (strRow.startsWith(strPerson + "|"))
                return strRow;
        return QString();
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<RightsFixture>("dlg_rights");
        if (!m_fx->server.available())
            return;
        QString strError;
        m_pDb = m_fx->StartClean(strError);
        QVERIFY2(m_pDb, qPrintable(strError));
    }
    void cleanupTestCase()
    {
        m_pBatch.reset();
        m_pCopy.reset();
        m_fx.reset();
        DestroyPageSingletons();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_fx->server);
        for (const QString& strTable :
             {QString("ACM_ACCESS_DEVICE_RIGHT"), QString("ACM_ACCESS_ROLE_RIGHT"), m_pDb->GetDeviceRightChangeTable(),
              m_pDb->GetRoleRightChangeTable(), QString("ACM_owner"), QString("ACM_OWNER_EXIT")})
            FIXTURE_OK(m_fx->AdminExec("DELETE FROM `" + strTable + "`"));
        m_main = FakeMainWindow();
        m_prompts = FakePrompts();
        m_pBatchPage = new FakePageHost;
        m_pBatch = std::make_unique<CAddRightNew>(nullptr, &m_main, &m_prompts, m_pBatchPage);
        BringUp(m_pBatchPage);
        m_pCopyPage = new FakePageHost;
        m_pCopy = std::make_unique<CCopyRight>(nullptr, &m_main, &m_prompts, m_pCopyPage);
        BringUp(m_pCopyPage);
    }

    void cleanup()
    {
        m_pBatch.reset();
        m_pCopy.reset();
        // The controllers a test stored: the next one stores those it names.
        for (const char* pTable : {"ACM_DEV_CONTROL", "ACM_DEV_DOOR"})
            FIXTURE_OK(m_fx->AdminExec(QString("DELETE FROM %1 WHERE DEVICE_CODE IN (3, 4, 5, 12)").arg(pTable)));
    }

    // --- The batch rights dialog's page --------------------------------------------

    void batchPageIsFilledFromTheCaches()
    {
        ACCESS_ROLE role;
        role.ROLE_CODE = 4;
        role.ROLE_NAME = "Cleaners";
        m_main.roles.push_back(role);
        m_main.onListStaff = [this](const QString&, int) {
            m_pBatch->AddStaffItem("Ann(P1)", "P1", "HQ\\Sales");
        };
        m_main.onListDoors = [this](const QString&, int) {
            // Areas come from the caches with single or doubled separators.
            m_pBatch->AddDoorItem("Gate", 3, 0, "Site\\\\Hall");
            m_pBatch->AddDoorItem("Back", 3, 1, "Site\\Hall");
        };
        std::vector<TIME_GROUP> groups(3);
        for (int i = 0; i < 3; ++i) {
            groups[i].GROUP_NUMBNER = i + 1;
            groups[i].GROUP_NAME = QString("G%1").arg(i + 1);
        }

        m_pBatch->InitDeptList({Branch({"HQ"}), Branch({"HQ", "Sales"})});
        m_pBatch->InitAreaList({Branch({"Site", "Hall"})});
        m_pBatch->InitTimeGroupList(groups);

        const QString strAll = Tr("All");
        QCOMPARE(m_pBatchPage->receivedText(),
                 QStringList({"deleteAll(DepSelect)", "ClearList(UnSelectedStaffs)", "ClearList(SelectedStaffs)",
                              "addItem(DepSelect, " + strAll + ", " + strAll + ")", "addItem(DepSelect, HQ, HQ)",
                              "addItem(DepSelect, HQ\\Sales, HQ\\Sales)", "AddStaff(0, , , 0)",
                              "AddStaff(Ann(P1), P1, HQ\\Sales, 1)", "AddStaff(, , , 2)",
                              "deleteAllNoDefaultItem(RightRoleSelect)", "addSelectItemValue(RightRoleSelect, Cleaners, 4)",
                              "ClearList(UnSelectedDoors)", "deleteAll(AreaSelect1)", "ClearList(SelectedDoors)",
                              "addItem(AreaSelect1, " + strAll + ", " + strAll + ")",
                              "addItem(AreaSelect1, Site\\Hall, Site\\Hall)", "AddDoor(, 1, 0, , 0)",
                              "AddDoor(Gate, 3, 0, Site\\Hall, 1)", "AddDoor(Back, 3, 1, Site\\Hall, 1)",
                              "AddDoor(, 1, 0, , 2)", "deleteAllNoDefaultItem(TimeZoneSelect)",
                              "addSelectItemValue(TimeZoneSelect, G3, 3)", "addSelectItemValue(TimeZoneSelect, G2, 2)",
                              "addSelectItemValue(TimeZoneSelect, G1, 1)"}));
        QCOMPARE(m_main.calls, QStringList({"ListStaffForRightDlg(" + strAll + ", 2)",
                                            "ListDoorsForRightDlg(" + strAll + ", 2)"}));
    }

    void closingStartsThePageAgain()
    {
        m_pBatch->show();
        const int nLoads = m_pBatchPage->loadCount();
        QVERIFY(m_pBatchPage->playPageCall("OnBtnClickClose"));
        QVERIFY(!m_pBatch->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(m_pBatchPage->loadCount(), nLoads + 1, 20000);
        QCOMPARE(m_pBatchPage->loadedPage(), QString("AddRightNew.html"));
    }

    // --- Grant and revoke --------------------------------------------------------------

    void grantAndRevokeRows_data()
    {
        QTest::addColumn<bool>("bGrant");
        QTest::addColumn<QString>("strHeld");         // committed "mask,template,rec" on controller 3, or ""
        QTest::addColumn<QVariantList>("doors");
        QTest::addColumn<QString>("strTimeZone");
        QTest::addColumn<QString>("strExpected");     // the change row on controller 3, or ""

        QTest::newRow("grant merges into a held door")
            << true << "8,01FFFFFF,77" << Doors({{3, 1}}) << "2" << "P1|3|12|0102FFFF|2|77|0";
        QTest::newRow("grant of a new right, group 10 in hexadecimal")
            << true << "" << Doors({{3, 0}}) << "10" << "P1|3|8|0aFFFFFF|1|-1|0";
        QTest::newRow("grant without a time group")
            << true << "" << Doors({{3, 0}, {3, 2}}) << "" << "P1|3|10|00FF00FF|1|-1|0";
        QTest::newRow("a door named twice counts once")
            << true << "" << Doors({{3, 0}, {3, 0}}) << "1" << "P1|3|8|01FFFFFF|1|-1|0";
        QTest::newRow("revoke one of two doors")
            << false << "12,0102FFFF,77" << Doors({{3, 0}}) << "" << "P1|3|4|FF02FFFF|2|77|0";
        QTest::newRow("revoke every held door")
            << false << "12,0102FFFF,77" << Doors({{3, 0}, {3, 1}}) << "" << "P1|3|0|FFFFFFFF|3|77|0";
        QTest::newRow("revoke a door not held") << false << "12,0102FFFF,77" << Doors({{3, 3}}) << "" << "";
        QTest::newRow("revoke without a right") << false << "" << Doors({{3, 0}}) << "" << "";
    }

    void grantAndRevokeRows()
    {
        QFETCH(bool, bGrant);
        QFETCH(QString, strHeld);
        QFETCH(QVariantList, doors);
        QFETCH(QString, strTimeZone);
        QFETCH(QString, strExpected);
        FIXTURE_OK(m_fx->AddPerson("P1", "11"));
        FIXTURE_OK(StoreControllers({3}));
        if (!strHeld.isEmpty()) {
            const QStringList held = strHeld.split(',');
            FIXTURE_OK(m_fx->AddDeviceRight("P1", 3, held[0].toInt(), held[1], held[2].toLongLong()));
        }
        m_pBatch->show();

        if (bGrant)
            m_pBatch->OnOKClick(Stored({"P1"}), doors, strTimeZone, 0);
        else
            m_pBatch->OnUnOKClick(Stored({"P1"}), doors, 0);
        WaitForBatch(*m_pBatch);

        QCOMPARE(DeviceChanges(), strExpected.isEmpty() ? QStringList() : QStringList{strExpected});
        // The controller goes to the download whether a row changed or not,
        // which reads the rows the store prepared.
        QCOMPARE(m_main.calls, QStringList({"SetOperDevices(3=0123)", "StartDownloadPreparedRights()"}));
        QCOMPARE(m_main.downloadControllers, QList<int>{3});
        QCOMPARE(DownloadRows(), strExpected.isEmpty() ? QStringList() : QStringList{"P1|3"});
        QVERIFY(m_prompts.hintTexts.contains(Tr("Operation in progress.")));
        QVERIFY(!m_prompts.hintTexts.contains(Tr("Finish")));
        QVERIFY(m_prompts.boxes.isEmpty());
        QVERIFY(!m_pBatch->isVisible());
    }

    // The batch's download is prepared for the controllers in service when
    // the batch stores it. One put back in service after that had no rows
    // prepared for it (nor the person's role carried along): the window's
    // download leaves it, its row stays pending, and the next download of
    // changes writes it.
    void aControllerPutBackAfterTheBatchIsLeftToTheNextDownload()
    {
        FIXTURE_OK(m_fx->AddController(3, 4));
        FIXTURE_OK(m_fx->AddController(12, 4, false));
        FIXTURE_OK(m_fx->AddPerson("P1", "11"));
        m_pBatch->show();
        m_pBatch->OnOKClick(Stored({"P1"}), Doors({{3, 0}, {12, 0}}), "1", 0);
        WaitForBatch(*m_pBatch);
        QCOMPARE(DownloadRows(), (QStringList{"P1|3", "P1|12"}));
        QCOMPARE(m_main.downloadInService, QSet<int>{3});

        FIXTURE_OK(m_fx->AdminExec("UPDATE ACM_DEV_CONTROL SET ENABLE = 1 WHERE DEVICE_CODE = 12"));
        RightTarget three, twelve;
        three.nDeviceId = 3;
        twelve.nDeviceId = 12;
        RightDownloadJob job(DeviceOperManager::PreparedRightsRead(m_main.downloadControllers), {}, true,
                             {three, twelve}, m_main.downloadInService);
        QSignalSpy finished(&job, &BackgroundJob::FinishedSignal);
        job.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
        QCOMPARE(job.TakeResult().byDevice.keys(), QList<int>{3});
        QCOMPARE(DeviceChanges().size(), 2);

        std::vector<ACCESSRIGHT> next;
        QVERIFY(m_pDb->GetDeviceRightList(&next, QString(), -1, 12, true, QString(), QString()));
        QCOMPARE(int(next.size()), 1);
    }

    void roleRows_data()
    {
        QTest::addColumn<bool>("bGrant");
        QTest::addColumn<int>("nPersons");         // 101 and more: committed roles read in one query
        QTest::addColumn<int>("nHeldRole");        // committed role of the first person, 0 none
        QTest::addColumn<QString>("strExpected");  // role change row of the first person, or ""

        QTest::newRow("grant, no role held") << true << 1 << 0 << "%1|7|-1|5|1|-1|0";
        QTest::newRow("grant, another role held") << true << 1 << 6 << "%1|7|6|5|2|41|0";
        QTest::newRow("grant, same role and group, read per row") << true << 100 << 7 << "%1|7|7|5|2|41|0";
        QTest::newRow("grant, same role and group, preloaded") << true << 101 << 7 << "";
        QTest::newRow("grant, another role, preloaded") << true << 101 << 6 << "%1|7|6|5|2|41|0";
        QTest::newRow("revoke the role held") << false << 1 << 7 << "%1|7|-1|5|3|41|0";
        QTest::newRow("revoke another role") << false << 1 << 6 << "";
        QTest::newRow("revoke the role held, preloaded") << false << 101 << 7 << "%1|7|-1|0|3|41|0";
        QTest::newRow("revoke no role, preloaded") << false << 101 << 0 << "";
    }

    void roleRows()
    {
        QFETCH(bool, bGrant);
        QFETCH(int, nPersons);
        QFETCH(int, nHeldRole);
        QFETCH(QString, strExpected);
        const QStringList persons = Ids("R", nPersons);
        if (nHeldRole > 0)
            FIXTURE_OK(m_fx->AddRoleRight(persons[0], nHeldRole, "5", 41));
        // Another person's role makes the committed table non-empty.
        FIXTURE_OK(m_fx->AddRoleRight("other", 9, "1", 1));
        ACCESS_ROLE role;
        role.ROLE_CODE = 7;
        DEVICE_DOOR door;
        door.DEVICE_CODE = 12;
        role.doors.push_back(door);
        m_main.roles.push_back(role);

        if (bGrant)
            m_pBatch->OnOKClick(Stored(persons), Doors({}), "5", 7);
        else
            m_pBatch->OnUnOKClick(Stored(persons), Doors({}), 7);
        WaitForBatch(*m_pBatch);

        QCOMPARE(RoleChangeOf(persons[0]), strExpected.isEmpty() ? QString() : strExpected.arg(persons[0]));
        if (bGrant)
            QCOMPARE(RoleChanges().size(), strExpected.isEmpty() ? nPersons - 1 : nPersons);
        // The role's controllers get the download.
        QCOMPARE(m_main.calls, QStringList({"SetOperDevices(12=0123)", "StartDownloadPreparedRights()"}));
        QVERIFY(m_prompts.boxes.isEmpty());
    }

    void roleWithoutDoorsIsCommittedAtOnce()
    {
        ACCESS_ROLE role;
        role.ROLE_CODE = 7;
        m_main.roles.push_back(role);
        m_pBatch->OnOKClick(Stored({"P1", "P2"}), Doors({}), "3", 7);
        WaitForBatch(*m_pBatch);

        QVERIFY(RoleChanges().isEmpty());
        QCOMPARE(m_fx->RoleRights(), QStringList({"P1|7|3|0|-1", "P2|7|3|0|-1"}));
        QCOMPARE(m_main.calls, QStringList({"CommitPendingRights()"}));
        // The window's commit ends the hint.
        QCOMPARE(m_prompts.hintTexts, QStringList({Tr("Operation in progress."), Tr("Operation in progress.") + " 1 / 2"}));
    }

    void nothingToDoLeavesTheDialogOpen_data()
    {
        QTest::addColumn<QVariantList>("persons");
        QTest::addColumn<QVariantList>("doors");
        QTest::newRow("no person") << Persons({}) << Doors({{3, 0}});
        QTest::newRow("neither door nor role") << Persons({"P1"}) << Doors({});
        QTest::newRow("empty arrays") << QVariantList() << QVariantList();
    }

    void nothingToDoLeavesTheDialogOpen()
    {
        QFETCH(QVariantList, persons);
        QFETCH(QVariantList, doors);
        m_pBatch->show();
        const int nLoads = m_pBatchPage->loadCount();
        m_pBatch->OnOKClick(persons, doors, "1", 0);
        m_pBatch->OnUnOKClick(persons, doors, 0);
        QCoreApplication::processEvents();
        QVERIFY(m_pBatch->isVisible());
        QCOMPARE(m_pBatchPage->loadCount(), nLoads);
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(m_prompts.hintTexts.isEmpty());
        QVERIFY(DeviceChanges().isEmpty());
    }

    // At 500 person x door pairs each right is read and written at once (a
    // right that stays the same is written again); above, the committed rights
    // are read in one query and such a right is left out.
    void largeBatchesReadTheCommittedRightsOnce_data()
    {
        QTest::addColumn<int>("nPersons");
        QTest::addColumn<int>("nDoors");
        QTest::addColumn<bool>("bUnchangedWritten");
        QTest::newRow("125 x 4 = 500 pairs") << 125 << 4 << true;
        QTest::newRow("167 x 3 = 501 pairs") << 167 << 3 << false;
    }

    void largeBatchesReadTheCommittedRightsOnce()
    {
        QFETCH(int, nPersons);
        QFETCH(int, nDoors);
        QFETCH(bool, bUnchangedWritten);
        const QStringList persons = Ids("L", nPersons);
        const QString strAll = nDoors == 4 ? "01010101" : "010101FF";
        const int nMask = nDoors == 4 ? 15 : 14;
        FIXTURE_OK(m_fx->AddDeviceRight(persons[0], 3, nMask, strAll, 11));   // holds them already
        FIXTURE_OK(m_fx->AddDeviceRight(persons[1], 3, 8, "02FFFFFF", 12));   // door 0 in group 2
        FIXTURE_OK(m_fx->AddDeviceRight(persons[2], 3, 1, "FFFFFF02", 13));   // door 3 only
        // A pending edit of a person: it is updated, never inserted twice.
        FIXTURE_OK(m_fx->AdminExec(QString("INSERT INTO `%1` (OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, "
                                           "Oper_Type, RecNumber) VALUES ('%2', 3, 2, 'FFFF05FF', 1, -1)")
                                       .arg(m_pDb->GetDeviceRightChangeTable(), persons[3])));
        QList<QPair<int, int>> doors = FourDoorsOf(3).mid(0, nDoors);

        m_pBatch->OnOKClick(Stored(persons), Doors(doors), "1", 0);
        WaitForBatch(*m_pBatch);

        QVERIFY2(m_prompts.boxes.isEmpty(), qPrintable(m_prompts.texts().join('\n')));
        QCOMPARE(DeviceChanges().size(), bUnchangedWritten ? nPersons : nPersons - 1);
        QCOMPARE(DeviceChangeOf(persons[0]),
                 bUnchangedWritten ? QString("%1|3|%2|%3|2|11|0").arg(persons[0]).arg(nMask).arg(strAll) : QString());
        QCOMPARE(DeviceChangeOf(persons[1]), QString("%1|3|%2|%3|2|12|0").arg(persons[1]).arg(nMask).arg(strAll));
        if (nDoors == 3)
            QCOMPARE(DeviceChangeOf(persons[2]), QString("%1|3|15|01010102|2|13|0").arg(persons[2]));
        QCOMPARE(DeviceChangeOf(persons[3]), QString("%1|3|%2|%3|2|-1|0").arg(persons[3]).arg(nMask).arg(strAll));
        QCOMPARE(DeviceChangeOf(persons[4]), QString("%1|3|%2|%3|1|-1|0").arg(persons[4]).arg(nMask).arg(strAll));
    }

    // A batch the database cannot store changes nothing, says so once, and
    // hands no controller over; the dialog stays with its page as the
    // operator left it, and the same press stores once the server takes it.
    void aFailedBatchChangesNothingAndSaysSo()
    {
        const QString strTable = m_pDb->GetDeviceRightChangeTable();
        FIXTURE_OK(StoreControllers({3, 5}));
        FIXTURE_OK(m_fx->AdminExec(QString("RENAME TABLE `%1` TO `%1_away`").arg(strTable)));
        m_pBatch->show();
        const int nLoads = m_pBatchPage->loadCount();
        m_pBatch->OnOKClick(Stored({"P1", "P2"}), Doors({{3, 0}, {5, 1}}), "1", 0);
        WaitForBatch(*m_pBatch);
        FIXTURE_OK(m_fx->AdminExec(QString("RENAME TABLE `%1_away` TO `%1`").arg(strTable)));

        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strTitle, Tr("error"));
        QVERIFY(m_prompts.boxes[0].strText.startsWith(Tr("DB OPERATOR error:") + Tr("No right was changed.")));
        QVERIFY2(m_prompts.boxes[0].strText.contains(strTable, Qt::CaseInsensitive),
                 qPrintable(m_prompts.boxes[0].strText));
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(DeviceChanges().isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(m_pBatch->isVisible());
        QCOMPARE(m_pBatchPage->loadCount(), nLoads);

        m_pBatch->OnOKClick(Stored({"P1", "P2"}), Doors({{3, 0}, {5, 1}}), "1", 0);
        WaitForBatch(*m_pBatch);
        QCOMPARE(DeviceChanges().size(), 4);
        QCOMPARE(m_prompts.boxes.size(), 1);
        QVERIFY(!m_pBatch->isVisible());
    }

    // Which controllers are in service cannot be read before the store (the
    // statement, on the batch's thread, is refused): the rows are stored all
    // the same and stay pending, no download is handed on (it would have no
    // controllers to write), and the operator is told once that the rights
    // are stored and wait for the next download.
    void aStoredBatchWithoutItsDownloadSaysSoOnce()
    {
        FIXTURE_OK(m_fx->AddPerson("P1", "11"));
        FIXTURE_OK(m_fx->AddPerson("P2", "12"));
        FIXTURE_OK(StoreControllers({3, 5}));
        const auto grant = [this] {
            m_pBatch->OnOKClick(Stored({"P1", "P2"}), Doors({{3, 0}, {5, 1}}), "1", 0);
            WaitForBatch(*m_pBatch);
        };
        grant();
        const QStringList stored = DeviceChanges();
        QCOMPARE(stored.size(), 4);
        QVERIFY(m_prompts.boxes.isEmpty());

        FIXTURE_OK(m_fx->AdminExec("DELETE FROM `" + m_pDb->GetDeviceRightChangeTable() + "`"));
        m_main = FakeMainWindow();
        m_pBatch->show();
        m_pDb->SetStatementHoldElsewhere("FROM acm_dev_control WHERE ENABLE = 1",
                                         [] { return CDataBase::StatementFault::Refusal; });
        grant();
        m_pDb->SetStatementHoldElsewhere(QString(), {});

        QCOMPARE(DeviceChanges(), stored);
        QCOMPARE(m_prompts.boxes.size(), 1);
        const QString strText = m_prompts.boxes[0].strText;
        QVERIFY2(strText.startsWith(Tr("DB OPERATOR error:")
                                    + Tr("The rights are stored and wait for the next download: the rights to "
                                         "download could not be read.")),
                 qPrintable(strText));
        QVERIFY(!strText.contains(Tr("No right was changed.")));
        QVERIFY(m_main.calls.isEmpty());
        QCOMPARE(m_prompts.hintTexts.count(Tr("Finish")), 1);
        QVERIFY(!m_pBatch->isVisible());
    }

    // 2,000 persons with one the server refuses in the middle: nothing of the
    // batch is stored, not even the persons around the refused one, and the
    // operator is told who was refused and why.
    void aRefusedPersonChangesNothingAndIsNamed()
    {
        const QString strTable = m_pDb->GetDeviceRightChangeTable();
        m_fx->AdminExec("DROP TRIGGER IF EXISTS batch_refuses");
        FIXTURE_OK(m_fx->AdminExec(QString("CREATE TRIGGER batch_refuses BEFORE INSERT ON `%1` FOR EACH ROW "
                                           "IF NEW.OWNER_CODE = 'B1000' THEN SIGNAL SQLSTATE '45000' "
                                           "SET MESSAGE_TEXT = 'person refused here'; END IF")
                                       .arg(strTable)));
        const QStringList persons = Ids("B", 2000);
        // Both controllers stored: the person is refused for its own reason.
        FIXTURE_OK(StoreControllers({3, 4}));
        FIXTURE_OK(m_fx->AddDeviceRight("B0999", 3, 1, "FFFFFF01", 21));
        m_pBatch->show();
        const int nLoads = m_pBatchPage->loadCount();
        m_pBatch->OnOKClick(Stored(persons), Doors({{3, 0}, {4, 1}}), "2", 0);
        WaitForBatch(*m_pBatch);
        m_fx->AdminExec("DROP TRIGGER batch_refuses");

        QVERIFY(DeviceChanges().isEmpty());
        QCOMPARE(m_prompts.boxes.size(), 1);
        const QString strText = m_prompts.boxes[0].strText;
        QVERIFY2(strText.startsWith(Tr("DB OPERATOR error:") + Tr("No right was changed. Refused:")),
                 qPrintable(strText));
        QVERIFY2(strText.contains("B1000: ") && strText.contains("person refused here"), qPrintable(strText));
        // Only the refused person is named.
        QCOMPARE(strText.count("person refused here"), 1);
        QVERIFY(!strText.contains("B0999") && !strText.contains("B1001"));
        QVERIFY(m_main.calls.isEmpty());
        // The dialog stays with its page for a try without the refused person.
        QCoreApplication::processEvents();
        QVERIFY(m_pBatch->isVisible());
        QCOMPARE(m_pBatchPage->loadCount(), nLoads);
    }

    // A right of a selected person that another edit stores while the batch
    // stores (the person's rights dialog, an import) is built on, not
    // overwritten by what the person held when the batch was pressed.
    void anEditWhileTheBatchStoresIsKept()
    {
        FIXTURE_OK(m_fx->AddPerson("P1", "11"));
        FIXTURE_OK(m_fx->AddDeviceRight("P1", 3, 8, "01FFFFFF", 21));
        auto pReached = std::make_shared<QSemaphore>();
        auto pGo = std::make_shared<QSemaphore>();
        m_pDb->SetStatementHoldElsewhere("SAVEPOINT", [pReached, pGo] {
            pReached->release();
            pGo->acquire();
            return CDataBase::StatementFault::None;
        });
        m_pBatch->OnOKClick(Stored({"P1"}), Doors({{3, 1}}), "2", 0);
        const bool bReached = QTest::qWaitFor([&] { return pReached->tryAcquire(); }, 20000);
        // Door 3 in group 5 beside the held door 0, stored meanwhile.
        ACCESSRIGHT edit = Right("P1", 3, 9, "01FFFF05", 2);
        edit.RecNumber = 21;
        const bool bEdited = m_pDb->SaveRightChanges({{edit, 0}});
        pGo->release();
        m_pDb->SetStatementHoldElsewhere(QString(), {});
        QVERIFY(bReached);
        QVERIFY2(bEdited, qPrintable(m_pDb->GetLastError()));
        WaitForBatch(*m_pBatch);

        QVERIFY2(m_prompts.boxes.isEmpty(), qPrintable(m_prompts.texts().join('\n')));
        QCOMPARE(DeviceChanges(), QStringList({"P1|3|13|0102FF05|2|21|0"}));
    }

    // Above the thresholds the committed rights are read whole; a person named
    // twice there once made a second row for the same controller, and the
    // server's refusal took a hundred other persons' rows with it.
    void aPersonNamedTwiceDropsNothing()
    {
        QStringList persons = Ids("T", 200);
        persons.insert(50, persons[10]);
        FIXTURE_OK(m_fx->AddDeviceRight(persons[10], 3, 1, "FFFFFF04", 31));
        m_pBatch->OnOKClick(Stored(persons), Doors({{3, 0}, {3, 1}, {3, 2}}), "1", 0);
        WaitForBatch(*m_pBatch);

        QVERIFY2(m_prompts.boxes.isEmpty(), qPrintable(m_prompts.texts().join('\n')));
        QCOMPARE(DeviceChanges().size(), 200);
        QCOMPARE(DeviceChangeOf(persons[10]), QString("%1|3|15|01010104|2|31|0").arg(persons[10]));
        QCOMPARE(DeviceChangeOf(persons[199]), QString("%1|3|14|010101FF|1|-1|0").arg(persons[199]));
    }

    // The hint's Cancel stops a running batch between its parts: what it had
    // stored goes back, a pending row it had reached stays as it was, no
    // controller is handed over, and the hint says nothing changed.
    void aCancelledBatchChangesNothing()
    {
        const QString strTable = m_pDb->GetDeviceRightChangeTable();
        const QStringList persons = Ids("C", 2000);
        FIXTURE_OK(m_fx->AdminExec(QString("INSERT INTO `%1` (OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID, "
                                           "Oper_Type, RecNumber) VALUES ('C1500', 3, 1, 'FFFFFF05', 1, -1)")
                                       .arg(strTable)));
        FIXTURE_OK(StoreControllers({3}));
        const QStringList before = DeviceChanges();
        const QVariantList stored = Stored(persons);
        // The batch waits at C1500's row until the operator has pressed Cancel
        // (the row alone is locked: the rows before it go in).
        FIXTURE_OK(m_fx->AdminExec("START TRANSACTION"));
        struct Release
        {
            RightsFixture& fx;
            ~Release() { fx.AdminExec("COMMIT"); }
        } release{*m_fx};
        FIXTURE_OK(m_fx->AdminExec(
            QString("SELECT * FROM `%1` WHERE OWNER_CODE = 'C1500' AND DEVICE_CODE = 3 FOR UPDATE").arg(strTable)));
        m_pBatch->show();
        m_pBatch->OnOKClick(stored, Doors({{3, 0}}), "1", 0);
        auto progressShown = [&] {
            for (const QString& strText : m_prompts.hintTexts)
                if (strText.endsWith(" / 2000"))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(progressShown(), 20000);
        QVERIFY(m_pBatch->IsBatchRunning());
        m_prompts.PressHintCancel();
        FIXTURE_OK(m_fx->AdminExec("COMMIT"));
        WaitForBatch(*m_pBatch);

        QCOMPARE(DeviceChanges(), before);
        QVERIFY(m_main.calls.isEmpty());
        QCOMPARE(m_prompts.hintTexts.last(), Tr("Cancelled: no right was changed."));
        QVERIFY(m_prompts.boxes.isEmpty());
        QVERIFY(!m_pBatch->isVisible());
    }

    // A rights dialog listed time group 5 ("Day"); before the operator's OK
    // another operator's client changed that group, or deleted it and gave
    // its slot to a group of its own. No right is given under hours the
    // operator did not choose: nothing is stored, the operator is told once,
    // and the dialog stays open with its choices and lists the time groups as
    // they are stored now (the window's entry read again). The same OK then
    // gives the group as now listed.
    void aGroupAnotherClientChangedIsNotGiven_data()
    {
        QTest::addColumn<bool>("bBatch");
        QTest::addColumn<bool>("bGivesAgain");
        QTest::newRow("person's rights, group changed") << false << false;
        QTest::newRow("person's rights, group deleted and given again") << false << true;
        QTest::newRow("batch rights, group changed") << true << false;
        QTest::newRow("batch rights, group deleted and given again") << true << true;
    }
    void aGroupAnotherClientChangedIsNotGiven()
    {
        QFETCH(bool, bBatch);
        QFETCH(bool, bGivesAgain);
        FIXTURE_OK(m_fx->AddPerson("P1", "11"));
        FIXTURE_OK(StoreControllers({3}));
        QVERIFY(m_pDb->GetNewTimeGroupNo() > 0);
        TIME_GROUP day;
        day.GROUP_NUMBNER = 5;
        day.GROUP_NAME = "Day";
        QVERIFY(m_pDb->ModifyTimeGroup(day) && m_pDb->GetTimeGroup(5, &day));
        m_main.timeGroups = {day};

        auto* pPersonPage = new FakePageHost;
        CAddStaffRight personDialog(nullptr, &m_main, &m_prompts, pPersonPage);
        BringUp(pPersonPage);
        FakePageHost* pPage = bBatch ? m_pBatchPage : pPersonPage;
        QWidget* pDialog = bBatch ? static_cast<QWidget*>(m_pBatch.get()) : &personDialog;
        DEVICE_DOOR door;
        door.DEVICE_CODE = 3;
        door.DOOR_NAME = "Door 3-0";
        m_main.freeDoors = {door};
        STAFF person;
        person.OWNER_CODE = "P1";
        person.OWNER_Name = "Name P1";
        person.CARD_NUMBER = "11";
        if (bBatch) {
            m_pBatch->InitTimeGroupList(m_main.timeGroups);
        } else {
            personDialog.OpenForPerson(&person);
            personDialog.InitTimeGroupList(m_main.timeGroups);
            QVERIFY(pPersonPage->playPageCall("OnAddStaffDoorRight", {"3/0", 0}));
        }
        pDialog->show();
        const auto press = [&] {
            if (bBatch) {
                m_pBatch->OnOKClick(Stored({"P1"}), Doors({{3, 0}}), "5", 0);
                WaitForBatch(*m_pBatch);
            } else {
                QVERIFY(pPersonPage->playPageCall("OnBtnClickOK", {"5", -1}));
            }
        };

        TIME_GROUP theirs = day;
        theirs.GROUP_NAME = bGivesAgain ? "Night shift" : "Day, later";
        if (bGivesAgain)
            QVERIFY(m_pDb->DeleteTimeGroup(5));
        QVERIFY(m_pDb->ModifyTimeGroup(theirs) && m_pDb->GetTimeGroup(5, &theirs));
        pPage->clearReceived();
        m_main.calls.clear();
        press();

        QVERIFY(DeviceChanges().isEmpty());
        QCOMPARE(m_prompts.texts(),
                 QStringList{Tr("Another operator changed or deleted the chosen time group while this dialog was open. "
                                "Nothing was changed; the list shows the time groups as they are stored now.")});
        QVERIFY(pDialog->isVisible());
        QVERIFY(m_main.calls.filter(QRegularExpression("^(Start|SetOperDevices|CommitPendingRights)")).isEmpty());
        QCOMPARE(int(m_main.timeGroups.size()), 1);
        QCOMPARE(m_main.timeGroups[0].GROUP_NAME, theirs.GROUP_NAME);
        QCOMPARE(pPage->receivedText().filter("TimeZoneSelect"),
                 (QStringList{"deleteAllNoDefaultItem(TimeZoneSelect)",
                              QString("addSelectItemValue(TimeZoneSelect, %1, 5)").arg(theirs.GROUP_NAME)}));

        m_prompts.boxes.clear();
        press();
        QVERIFY(m_prompts.boxes.isEmpty());
        QCOMPARE(DeviceChanges().size(), 1);
        QVERIFY2(DeviceChanges()[0].startsWith("P1|3|8|05"), qPrintable(DeviceChanges()[0]));
    }

    // The earlier paged dialog grants alike, without the role a person leaves,
    // and keeps its page; its lists ask the main window for nothing.
    void pagedDialogGrantsAlike()
    {
        FakePageHost* pPage = new FakePageHost;
        CAddRight paged(nullptr, &m_main, &m_prompts, pPage);
        BringUp(pPage);
        FIXTURE_OK(m_fx->AddRoleRight("P1", 6, "5", 41));
        FIXTURE_OK(StoreControllers({3}));
        paged.OnShowStaff(Tr("All"));
        paged.OnShowDoor(Tr("All"));
        QVERIFY(m_main.calls.isEmpty());
        QVERIFY(pPage->playPageCall("OnNextPage", {1}));

        const int nLoads = pPage->loadCount();
        paged.OnOKClick(Stored({"P1"}), Doors({{3, 0}}), "5", 7);
        WaitForBatch(paged);
        QCOMPARE(DeviceChanges(), QStringList({"P1|3|8|05FFFFFF|1|-1|0"}));
        QCOMPARE(RoleChanges(), QStringList({"P1|7|-1|5|2|41|0"}));
        QCOMPARE(pPage->loadCount(), nLoads);
        QCOMPARE(pPage->loadedPage(), QString("AddRight.html"));
    }

    // --- Copying rights ------------------------------------------------------------------

    void copyPageListsSourcesAndTargets()
    {
        DEVICE device;
        device.DEVICE_CODE = 3;
        device.DEVICE_Type = 2;   // two doors: the third record is not a door of it
        for (int i = 0; i < 3; ++i) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = 3;
            door.DOOR_CODE = i;
            door.DOOR_NAME = QString("D%1").arg(i);
            device.doors.push_back(door);
        }
        std::vector<STAFF> persons(4);
        const char* pIds[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i) {
            persons[i].OWNER_CODE = pIds[i];
            persons[i].OWNER_Name = QString("Name ") + pIds[i];
            persons[i].ORVOSTATUS = 0;
        }
        persons[0].DOOR_RIGHT_DOOR = "01FFFFFF:3:8";
        persons[1].ROLE_CODE = "2";
        persons[2].DOOR_RIGHT_DOOR = "01FFFFFF:3:8";
        persons[2].ORVOSTATUS = 1;   // left out of the right dialogs
        persons[3].ROLE_CODE = "0";  // neither rights nor role
        m_main.onListDoors = [this](const QString&, int) { m_pCopy->AddDoorItem("D0", 3, 0, "A\\\\B"); };

        m_pCopy->InitAreaList({Branch({"A", "B"})});
        m_pCopy->InitDoorSelectList({device});
        m_pCopy->InitStaffSelectList(persons);

        const QString strAll = Tr("All");
        QCOMPARE(m_pCopyPage->receivedText(),
                 QStringList({"ClearList(Tabledoor)", "deleteAll(selectArea)", "ClearList(Table2)",
                              "addItem(selectArea, " + strAll + ", " + strAll + ")", "addItem(selectArea, A\\B, A\\B)",
                              "AddDoor(, 1, 0, , 0)", "AddDoor(D0, 3, 0, A\\B, 1)", "AddDoor(, 1, 0, , 2)",
                              "deleteAll(SelectBe)", "addItem(SelectBe, 3-D0, 3|0)", "addItem(SelectBe, 3-D1, 3|1)",
                              "addDoorsItemFinshed()", "deleteAll(StaffSelect)", "addItem(StaffSelect, Name A, A)",
                              "addItem(StaffSelect, Name B, B)", "addStaffsItemFinshed()"}));
        QCOMPARE(m_main.calls, QStringList({"ListDoorsForRightDlg(" + strAll + ", 1)"}));
    }

    void copyDoorToDoors()
    {
        for (const auto& key : FourDoorsOf(3) + FourDoorsOf(5)) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = key.first;
            door.DOOR_CODE = key.second;
            m_main.doors.push_back(door);
        }
        FIXTURE_OK(m_fx->AddDeviceRight("P1", 3, 8, "01FFFFFF", 21));
        FIXTURE_OK(StoreControllers({5}));
        m_pCopy->show();

        QVERIFY(m_pCopyPage->playPageCall("OnOKClick", {QVariantList{"3", "3|0", "3|1", "5|2"}, 0, "3|0"}));

        QCOMPARE(DeviceChanges(), QStringList({"P1|3|12|0101FFFF|1|21|0", "P1|5|2|FFFF01FF|1|21|0"}));
        QCOMPARE(m_main.calls,
                 QStringList({"OnSeOperShow()", "SetOperDevices(3=0123, 5=0123)", "StartDownloadRights()"}));
        QVERIFY(m_prompts.boxes.isEmpty());
        QVERIFY(!m_pCopy->isVisible());
    }

    // A copy the database refuses for some targets: the others keep theirs and
    // go to the controllers; one box names each refused target with the
    // server's reason, and the dialog stays with its selection for another try.
    void copyRefusalsNameTheirTargets_data()
    {
        QTest::addColumn<int>("nCopyType");
        QTest::addColumn<QVariantList>("targets");
        QTest::addColumn<QString>("strSource");
        QTest::addColumn<QStringList>("refused");  // the start of each line of the box
        QTest::addColumn<QStringList>("calls");
        // No door 6 or 7 on a controller: the database refuses them.
        QTest::newRow("doors, some refused")
            << 0 << QVariantList{"3", "3|6", "3|1", "3|7"} << "3|0" << QStringList{"3-Door 6: ", "3-Door 7: "}
            << QStringList{"OnSeOperShow()", "SetOperDevices(3=0123)", "StartDownloadRights()"};
        QTest::newRow("doors, all refused")
            << 0 << QVariantList{"1", "3|6"} << "3|0" << QStringList{"3-Door 6: "} << QStringList{"OnSeOperShow()"};
        QTest::newRow("persons, one refused")
            << 1 << QVariantList{"2", "T", "U"} << "S" << QStringList{"Name U(U): "}
            << QStringList{"OnSeOperShow()", "ClearOperDevices()", "StartDownloadRights()"};
    }

    void copyRefusalsNameTheirTargets()
    {
        QFETCH(int, nCopyType);
        QFETCH(QVariantList, targets);
        QFETCH(QString, strSource);
        QFETCH(QStringList, refused);
        QFETCH(QStringList, calls);
        for (int nDoor : {0, 1, 6, 7}) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = 3;
            door.DOOR_CODE = nDoor;
            door.DOOR_NAME = QString("Door %1").arg(nDoor);
            m_main.doors.push_back(door);
        }
        for (const char* pId : {"S", "T", "U"}) {
            STAFF staff;
            staff.OWNER_CODE = pId;
            staff.OWNER_Name = QString("Name ") + pId;
            staff.ROLE_CODE = "0";
            m_main.persons.push_back(staff);
        }
        Stored({"S", "T", "U"});
        FIXTURE_OK(m_fx->AddDeviceRight("S", 3, 8, "01FFFFFF", 21));
        m_fx->AdminExec("DROP TRIGGER IF EXISTS copy_refuses");
        FIXTURE_OK(m_fx->AdminExec(QString("CREATE TRIGGER copy_refuses BEFORE INSERT ON `%1` FOR EACH ROW "
                                           "IF NEW.OWNER_CODE = 'U' THEN SIGNAL SQLSTATE '45000' "
                                           "SET MESSAGE_TEXT = 'person refused here'; END IF")
                                       .arg(m_pDb->GetDeviceRightChangeTable())));
        m_pCopy->show();
        m_pCopy->OnOKClick(targets, nCopyType, strSource);
        m_fx->AdminExec("DROP TRIGGER copy_refuses");

        QCOMPARE(m_prompts.boxes.size(), 1);
        QCOMPARE(m_prompts.boxes[0].strTitle, QString("error"));
        QVERIFY(m_prompts.boxes[0].strText.startsWith(Tr("DB OPERATOR error:")));
        const QStringList lines = m_prompts.boxes[0].strText.mid(Tr("DB OPERATOR error:").size()).split("\r\n");
        QCOMPARE(lines.size(), refused.size() + 1);  // each line ended by a line break
        for (int i = 0; i < refused.size(); ++i)
            QVERIFY2(lines[i].startsWith(refused[i]) && lines[i].size() > refused[i].size(), qPrintable(lines[i]));
        QCOMPARE(lines.last(), QString());
        // What was copied stays and goes to the controllers; nothing goes when
        // nothing was copied.
        QCOMPARE(DeviceChanges().size(), calls.size() == 1 ? 0 : 1);
        QCOMPARE(m_main.calls, calls);
        QVERIFY(m_pCopy->isVisible());
    }

    void copyPersonToPersons()
    {
        m_main.persons.resize(3);
        const char* pIds[] = {"S", "T", "U"};
        for (int i = 0; i < 3; ++i) {
            m_main.persons[i].OWNER_CODE = pIds[i];
            m_main.persons[i].ROLE_CODE = "0";
        }
        m_main.persons[0].ROLE_CODE = "4";
        Stored({"S", "T", "U"});
        FIXTURE_OK(m_fx->AddDeviceRight("S", 3, 4, "FF02FFFF", 31));
        FIXTURE_OK(m_fx->AddRoleRight("S", 4, "2", 32));

        // The source among the targets and an unknown target are passed over.
        m_pCopy->OnOKClick({"3", "S", "T", "nobody"}, 1, "S");

        QCOMPARE(DeviceChanges(), QStringList({"T|3|4|FF02FFFF|1|-1|0"}));
        QCOMPARE(RoleChanges(), QStringList({"T|4|0|2|2|-1|0"}));
        QCOMPARE(m_main.calls, QStringList({"OnSeOperShow()", "ClearOperDevices()", "StartDownloadRights()"}));
    }

    // The window builds each dialog at its first opening and fills it from its
    // caches: the batch dialog with the persons who have a card and the enabled
    // doors, the copy dialog with its own rows.
    void windowFillsBothDialogs()
    {
        ClientHarness harness;
        harness.Build();
        OrvoClient& client = *harness.client;
        DEVICE device;
        device.DEVICE_CODE = 3;
        device.DEVICE_Type = 2;
        device.DOOR_AREA_NAMES = "Site;Site;";
        for (int i = 0; i < 2; ++i) {
            DEVICE_DOOR door;
            door.DEVICE_CODE = 3;
            door.DOOR_CODE = i;
            door.DOOR_NAME = QString("D%1").arg(i);
            door.AREANAME = "Site";
            door.ENABLE = i == 0 ? 1 : 0;
            device.doors.push_back(door);
        }
        OrvoClientTestAccess::DeviceCache(client).push_back(device);
        for (const char* pId : {"A", "B"}) {
            STAFF staff;
            staff.OWNER_CODE = pId;
            staff.OWNER_Name = QString("Name ") + pId;
            staff.CARD_NUMBER = QString(pId) == "A" ? "100" : "";
            staff.ORVOSTATUS = 0;
            staff.DEPT_FULL_NAME = "HQ";
            OrvoClientTestAccess::PersonCache(client).push_back(staff);
        }

        const int nHosts = int(harness.hosts.size());
        client.OnAddRight();
        QCOMPARE(int(harness.hosts.size()), nHosts + 1);
        FakePageHost* pBatch = harness.hosts.last();
        QCoreApplication::processEvents();
        pBatch->finishLoad(true);
        QVERIFY(pBatch->receivedText().contains("AddStaff(Name A(A), A, HQ, 1)"));
        QVERIFY(pBatch->receivedText().contains("AddDoor(D0, 3, 0, Site, 1)"));
        QCOMPARE(pBatch->receivedText().filter(QRegularExpression(", 1\\)$")).size(), 2);

        client.OnCopyRight();
        FakePageHost* pCopy = harness.hosts.last();
        QVERIFY(pCopy != pBatch);
        QCoreApplication::processEvents();
        pCopy->finishLoad(true);
        QVERIFY(pCopy->receivedText().contains("AddStaff(Name A(A), A, HQ, 1)"));
        QVERIFY(pCopy->receivedText().contains("AddDoor(D0, 3, 0, Site, 1)"));
        QVERIFY(pCopy->receivedText().contains("addItem(SelectBe, 3-D1, 3|1)"));
        // Opening again fills the same dialog anew.
        client.OnAddRight();
        QCOMPARE(harness.hosts.last().data(), pCopy);
    }

    void copyWithoutSourceOrTargetDoesNothing_data()
    {
        QTest::addColumn<QVariantList>("targets");
        QTest::addColumn<QString>("strSource");
        QTest::newRow("no target") << QVariantList{"0"} << "3|0";
        QTest::newRow("no source") << QVariantList{"1", "3|1"} << "";
        QTest::newRow("source not cached") << QVariantList{"1", "3|1"} << "9|0";
    }

    void copyWithoutSourceOrTargetDoesNothing()
    {
        QFETCH(QVariantList, targets);
        QFETCH(QString, strSource);
        DEVICE_DOOR door;
        door.DEVICE_CODE = 3;
        door.DOOR_CODE = 1;
        m_main.doors.push_back(door);
        m_pCopy->show();
        m_pCopy->OnOKClick(targets, 0, strSource);
        QVERIFY(m_pCopy->isVisible());
        QVERIFY(m_main.calls.isEmpty());
    }
};

QTEST_MAIN(TestDlgRights)
#include "tst_dlg_rights.moc"
