// The door-record and alarm pages against the test server: a query loads one
// block of 200 pages and the map of all blocks, the page moves inside the loaded
// block without the database and loads another block by its id, and the filter
// lists of these pages.

#include "ListWindow.h"
#include "SharedDbFixture.h"

#include "Language.h"

#include <QtTest>

#include <limits>

namespace {

const QString kStart = "2026-03-02 00:00:00";
const QString kEnd = "2026-03-02 23:59:59";
const QString kPageId = "opendoorrecordlistlbpage";

}  // namespace

class TestRecordPages : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<ListWindow> m_window;

    ListWindow& window() { return *m_window; }
    OrvoClient& client() { return m_window->client(); }

    // The row numbers of the door records the page received, in order.
    QList<int> RowNumbers() const
    {
        QList<int> numbers;
        for (const QVariantList& row : m_window->ArgsOf("AddDoorRecordToList"))
            numbers << row[0].toInt();
        return numbers;
    }

    QString SwipeTimeOfRow(int n) const { return m_window->ArgsOf("AddDoorRecordToList").value(n).value(4).toString(); }

    // 5,000 door records of one day, one a second from 08:00 on, card C<n> in
    // its stored form (eight characters, 00000C12), and
    // between them others on the day before that no query here matches.
    void StoreRecords()
    {
        QCOMPARE(m_db->AdminExec(
                     "INSERT INTO ACM_RECORD (DEVICE_CODE, UNIT_SEQ, CHANNEL_SEQ, CHANNEL_NAME, OWNER_NAME, "
                     "CARD_NUMBER, SWIPE_NAME, SWIPE_TIME, OPEN_TYPE, OPEN_RESULT, OPERATE_TIME, MEMO, SWIPE_CODE) "
                     "SELECT 3, 1, seq % 2, IF(seq % 2 = 0, 'Front', 'Back'), 'HQ\\\\Sales', LPAD(CONCAT('C', seq), 8, '0'), "
                     "CONCAT('Name ', seq), '2026-03-02 08:00:00' + INTERVAL seq SECOND - INTERVAL IF(seq % 7 = 0, 1, "
                     "0) DAY, 2, 0, NOW(), 'Site\\\\Hall', CONCAT('P', seq) FROM seq_1_to_5833"),
                 QString());
    }

    // The starting query runs on a thread of its own; the page has its rows
    // and the map of all blocks once it ended.
    void StartQuery(int nRowsPerPage = 20)
    {
        client().StartQueryOpenDoorRecord(nRowsPerPage, "", "", TranslateToQString("All"), "", "5", kStart, kEnd, "");
        WaitForQuery();
    }
    bool WaitForQuery(int nType = 1)
    {
        return QTest::qWaitFor([&] { return !client().IsRecordQueryRunning(nType); }, 20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(StartSharedWindow(m_db, m_window, "record_pages"));
        if (!m_window)
            return;
        StoreRecords();
    }
    void cleanupTestCase()
    {
        StopSharedWindow(m_db, m_window);
    }
    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear({"ACM_ALARMLOG"}), QString());
        window().Forget();
    }

    void theQueryLoadsTheFirstBlockAndMapsAllBlocks()
    {
        StartQuery();
        // "All" departments and door 5 are no filters.
        const OPENDOOR_QUERY_CONDITION query = OrvoClientTestAccess::DoorRecordQuery(client());
        QCOMPARE(query.strDepartmentName, QString());
        QCOMPARE(query.strDoorID, QString());
        QCOMPARE(OrvoClientTestAccess::DoorRecords(client()).size(), size_t(4000));
        const std::map<int, int> blocks = OrvoClientTestAccess::DoorRecordBlocks(client());
        QCOMPARE(int(blocks.size()), 2);
        QCOMPARE(blocks.at(0), OrvoClientTestAccess::DoorRecords(client())[0].ID);
        // Block 1 begins with the 4,001st newest record of the day.
        QCOMPARE(m_db->AdminValue(QString("SELECT COUNT(*) FROM ACM_RECORD WHERE SWIPE_TIME >= '%1' AND ID >= %2")
                                      .arg(kStart)
                                      .arg(blocks.at(1))),
                 QString("4001"));
        QCOMPARE(window().Calls().value(0), QString("SetListTotalNum(1, 5000)"));
        QCOMPARE(window().Calls().value(1), QString("clearAllDoorRecordListItem()"));
        QCOMPARE(RowNumbers(), [] {
            QList<int> n;
            for (int i = 1; i <= 20; ++i)
                n << i;
            return n;
        }());
        QCOMPARE(SwipeTimeOfRow(0), QString("2026-03-02 09:37:13"));
        // Paths reach the page with single backslashes.
        QCOMPARE(window().ArgsOf("AddDoorRecordToList")[0][3].toString(), QString("HQ\\Sales"));
        QCOMPARE(window().ArgsOf("AddDoorRecordToList")[0][5].toString(), QString("Site\\Hall\\Back"));
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("strSlot");
        QTest::addColumn<int>("nFromPage");  // the page shown before, and its block loaded
        QTest::addColumn<int>("nArg");
        QTest::addColumn<int>("expectedPage");
        QTest::addColumn<int>("expectedBlock");
        QTest::addColumn<int>("expectedFirstRow");
        QTest::newRow("down into the next block") << "down" << 200 << 0 << 201 << 1 << 4001;
        QTest::newRow("up into the block before") << "up" << 201 << 0 << 200 << 0 << 3981;
        QTest::newRow("typed page of the block before") << "edit" << 201 << 200 << 200 << 0 << 3981;
        QTest::newRow("typed page of the loaded block") << "edit" << 201 << 230 << 230 << 1 << 4581;
        QTest::newRow("typed page 0") << "edit" << 201 << 0 << 1 << 0 << 1;
        QTest::newRow("typed page past the end") << "edit" << 1 << 900 << 250 << 1 << 4981;
        QTest::newRow("last page") << "last" << 1 << 0 << 250 << 1 << 4981;
        QTest::newRow("first page") << "first" << 230 << 0 << 1 << 0 << 1;
    }

    void navigation()
    {
        QFETCH(QString, strSlot);
        QFETCH(int, nFromPage);
        QFETCH(int, nArg);
        QFETCH(int, expectedPage);
        QFETCH(int, expectedBlock);
        QFETCH(int, expectedFirstRow);
        StartQuery();
        client().LogManageEditPageIdx(1, 20, nFromPage, 250);
        window().Forget();

        if (strSlot == "down")
            client().LogManageDownBtn(1, 20, nFromPage, 250);
        else if (strSlot == "up")
            client().LogManageUpBtn(1, 20, nFromPage, 250);
        else if (strSlot == "edit")
            client().LogManageEditPageIdx(1, 20, nArg, 250);
        else if (strSlot == "last")
            client().LogManageLastBtn(1, 20, 250);
        else
            client().LogManageFirstBtn(1, 20, 5000);

        QCOMPARE(OrvoClientTestAccess::DoorRecordBlock(client()), expectedBlock);
        const QList<int> rows = RowNumbers();
        QCOMPARE(rows.size(), 20);
        QCOMPARE(rows.first(), expectedFirstRow);
        QCOMPARE(rows.last(), expectedFirstRow + 19);
        QCOMPARE(window().Calls().last(), QString("SetListPageIdx(%1, %2)").arg(kPageId).arg(expectedPage));
    }

    // The page shows another number of rows since the query (the window was
    // resized): its pages are those of that many rows over the same records,
    // with the right numbers, and a record stored since stays out.
    void aResizedPageKeepsTheQueryRecords_data()
    {
        QTest::addColumn<int>("nRows");
        QTest::addColumn<int>("nPage");
        QTest::addColumn<int>("expectedFirstRow");
        QTest::addColumn<int>("expectedBlock");
        QTest::newRow("more rows: every record in one block") << 25 << 200 << 4976 << 0;
        QTest::newRow("fewer rows: a block of the new size") << 10 << 450 << 4491 << 2;
        QTest::newRow("fewer rows, first page") << 10 << 1 << 1 << 0;
    }
    void aResizedPageKeepsTheQueryRecords()
    {
        QFETCH(int, nRows);
        QFETCH(int, nPage);
        QFETCH(int, expectedFirstRow);
        QFETCH(int, expectedBlock);
        StartQuery(20);
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_RECORD (DEVICE_CODE, UNIT_SEQ, CHANNEL_SEQ, CHANNEL_NAME, "
                                 "CARD_NUMBER, SWIPE_NAME, SWIPE_TIME, OPEN_TYPE, OPEN_RESULT, OPERATE_TIME, SWIPE_CODE) "
                                 "VALUES (3, 1, 0, 'Front', 'LATE', 'Late', '2026-03-02 12:00:00', 2, 0, NOW(), 'PL')"),
                 QString());
        window().Forget();
        const int nPages = (5000 + nRows - 1) / nRows;
        client().LogManageEditPageIdx(1, nRows, nPage, nPages);
        QCOMPARE(m_db->AdminExec("DELETE FROM ACM_RECORD WHERE CARD_NUMBER = 'LATE'"), QString());

        const QList<int> rows = RowNumbers();
        QCOMPARE(rows.size(), nRows);
        QCOMPARE(rows.first(), expectedFirstRow);
        QCOMPARE(rows.last(), expectedFirstRow + nRows - 1);
        QCOMPARE(OrvoClientTestAccess::DoorRecordBlock(client()), expectedBlock);
        // Row n is the n-th newest record of the query.
        QCOMPARE(m_db->AdminValue(QString("SELECT COUNT(*) FROM ACM_RECORD WHERE SWIPE_TIME >= '%1' AND "
                                          "SWIPE_TIME <= '%2' AND SWIPE_TIME >= '%3'")
                                      .arg(kStart, kEnd, SwipeTimeOfRow(0))),
                 QString::number(expectedFirstRow));
        QCOMPARE(window().Calls().last(), QString("SetListPageIdx(%1, %2)").arg(kPageId).arg(nPage));
    }

    void aPageOfTheLoadedBlockNeedsNoDatabase()
    {
        StartQuery();
        client().LogManageDownBtn(1, 20, 200, 250);
        // With the records gone from the table, the loaded block still shows.
        QCOMPARE(m_db->AdminExec("DELETE FROM ACM_RECORD"), QString());
        window().Forget();
        client().LogManageEditPageIdx(1, 20, 240, 250);
        QCOMPARE(RowNumbers().size(), 20);
        QCOMPARE(RowNumbers().first(), 4781);
        client().LogManageLastBtn(1, 20, 250);
        QCOMPARE(RowNumbers().last(), 5000);
        StoreRecords();
    }

    void noMovePastEitherEnd()
    {
        StartQuery();
        window().Forget();
        client().LogManageUpBtn(1, 20, 1, 250);
        client().LogManageDownBtn(1, 20, 250, 250);
        QVERIFY(window().Calls().isEmpty());
    }

    void aBlockTheQueryDidNotFindShowsNoRows()
    {
        StartQuery();
        window().Forget();
        client().QueryOpenDoorRecord(20, 7, 1);
        QCOMPARE(window().Calls(), QStringList{"clearAllDoorRecordListItem()"});
        QVERIFY(OrvoClientTestAccess::DoorRecords(client()).empty());
    }

    // The slot returns with the page as it was; a second query asked for
    // before the first one's rows are in supersedes it, and only the second
    // reaches the page.
    void aSecondQuerySupersedesTheFirst()
    {
        StartQuery();
        window().Forget();
        client().StartQueryOpenDoorRecord(20, "C12", "", TranslateToQString("All"), "", "5", kStart, kEnd, "");
        QVERIFY(window().Calls().isEmpty());
        QCOMPARE(OrvoClientTestAccess::DoorRecords(client()).size(), size_t(4000));
        StartQuery();
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(1, 5000)"});
        QCOMPARE(OrvoClientTestAccess::DoorRecordQuery(client()).strCardNO, QString());
        QCOMPARE(RowNumbers().size(), 20);
        QCOMPARE(int(OrvoClientTestAccess::DoorRecordBlocks(client()).size()), 2);
        QVERIFY(window().prompts().boxes.isEmpty());
    }

    // The threads that read for a query keep their connections: a query after
    // another reads on the connections of the one before and opens none
    // (opening two a query cost a loaded machine as much as a tenth of the
    // query), and shows the same rows.
    void aQueryAfterAnotherOpensNoConnection()
    {
        StartQuery();
        const QString strMarker =
            m_db->AdminValue("SELECT QUERY_ID FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()");
        const QString strNewestBefore = m_db->AdminValue("SELECT MAX(ID) FROM information_schema.PROCESSLIST");
        window().Forget();
        StartQuery();
        // The connections of this database, but the window's own and this
        // test's, that ran a statement since the marker.
        const QString strReaders = QString(" FROM information_schema.PROCESSLIST WHERE DB = '%1' AND ID <> CONNECTION_ID()"
                                           " AND ID <> %2 AND QUERY_ID > %3")
                                       .arg(m_db->dbName().toLower())
                                       .arg(CDataBase::GetInstance()->ThreadConnectionId())
                                       .arg(strMarker);
        QVERIFY(m_db->AdminValue("SELECT COUNT(*)" + strReaders).toInt() >= 2);
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*)" + strReaders + " AND ID > " + strNewestBefore), QString("0"));
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(1, 5000)"});
        QCOMPARE(RowNumbers().size(), 20);
        QCOMPARE(SwipeTimeOfRow(0), QString("2026-03-02 09:37:13"));
        QCOMPARE(int(OrvoClientTestAccess::DoorRecordBlocks(client()).size()), 2);
    }

    // The page shows the first page's rows with the total as soon as they
    // are read; the rest of the block is read after (held here before its
    // statement runs). A page asked for meanwhile waits for what it needs
    // and is then shown, the last one asked for; an export is refused with a
    // word; another query supersedes this one; a rest that fails leaves the
    // page's rows and is said once, and a page that waited for it stays unshown.
    void theFirstPageShowsBeforeTheRestOfItsBlock_data()
    {
        QTest::addColumn<QString>("strMeanwhile");
        QTest::addColumn<int>("expectedRecords");
        QTest::addColumn<int>("expectedBlocks");
        QTest::addColumn<int>("expectedFirstRow");  // of the rows sent since the first page, 0: none
        QTest::newRow("nothing") << "" << 4000 << 2 << 0;
        QTest::newRow("a page of the block") << "page 2" << 4000 << 2 << 21;
        QTest::newRow("two pages, the last shown") << "pages 3 and 7" << 4000 << 2 << 121;
        QTest::newRow("a page of the next block") << "page 201" << 1000 << 2 << 4001;
        QTest::newRow("the first page") << "first" << 4000 << 2 << 1;
        QTest::newRow("an export") << "export" << 4000 << 2 << 0;
        QTest::newRow("another query") << "query" << 1 << 1 << 0;
        QTest::newRow("the rest refused") << "refused" << 20 << 2 << 0;
        QTest::newRow("a page of the block, the rest refused") << "page 2, refused" << 20 << 2 << 0;
    }
    void theFirstPageShowsBeforeTheRestOfItsBlock()
    {
        QFETCH(QString, strMeanwhile);
        QFETCH(int, expectedRecords);
        QFETCH(int, expectedBlocks);
        QFETCH(int, expectedFirstRow);
        CDataBase* pDb = CDataBase::GetInstance();
        // Released at the latest when the test ends, so that the reader ends too.
        auto pRelease = std::make_shared<QSemaphore>();
        const auto release = qScopeGuard([pRelease] { pRelease->release(); });
        const bool bRefused = strMeanwhile.endsWith("refused");
        // The rest of the first block: 4,000 rows less the 20 shown.
        pDb->SetStatementHoldElsewhere("LIMIT 3980", [pRelease, bRefused] {
            pRelease->tryAcquire(1, 20000);
            return bRefused ? CDataBase::StatementFault::Refusal : CDataBase::StatementFault::None;
        });
        client().StartQueryOpenDoorRecord(20, "", "", TranslateToQString("All"), "", "5", kStart, kEnd, "");
        QTRY_VERIFY_WITH_TIMEOUT(OrvoClientTestAccess::RecordRowsShown(client(), 1), 20000);
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(1, 5000)"});
        QCOMPARE(RowNumbers().size(), 20);
        QCOMPARE(RowNumbers().first(), 1);
        QCOMPARE(OrvoClientTestAccess::DoorRecords(client()).size(), size_t(20));
        QVERIFY(client().IsRecordQueryRunning(1));
        window().Forget();

        if (strMeanwhile == "page 2" || strMeanwhile == "page 2, refused") {
            client().LogManageDownBtn(1, 20, 1, 250);
        } else if (strMeanwhile == "pages 3 and 7") {
            client().LogManageEditPageIdx(1, 20, 3, 250);
            client().LogManageEditPageIdx(1, 20, 7, 250);
        } else if (strMeanwhile == "page 201") {
            client().LogManageEditPageIdx(1, 20, 201, 250);
        } else if (strMeanwhile == "first") {
            client().LogManageFirstBtn(1, 20, 5000);
        } else if (strMeanwhile == "export") {
            client().ExportOpenDoorRecord(20, 5000);
            QCOMPARE(window().prompts().texts(),
                     QStringList{TranslateToQString("Another operation is still running. Try again when it has finished.")});
            window().Forget();
        } else if (strMeanwhile == "query") {
            client().StartQueryOpenDoorRecord(20, "C12", "", TranslateToQString("All"), "", "5", kStart, kEnd, "");
        }
        // Nothing is shown before the rest of the block is in.
        QVERIFY(RowNumbers().isEmpty());
        pRelease->release();
        QVERIFY(WaitForQuery());

        QCOMPARE(OrvoClientTestAccess::DoorRecords(client()).size(), size_t(expectedRecords));
        QCOMPARE(int(OrvoClientTestAccess::DoorRecordBlocks(client()).size()), expectedBlocks);
        if (expectedFirstRow > 0) {
            QCOMPARE(RowNumbers().size(), 20);
            QCOMPARE(RowNumbers().first(), expectedFirstRow);
            const int nPage = (expectedFirstRow - 1) / 20 + 1;
            QCOMPARE(window().CallsOf("SetListPageIdx"), QStringList{QString("SetListPageIdx(%1, %2)").arg(kPageId).arg(nPage)});
            QCOMPARE(OrvoClientTestAccess::DoorRecordBlock(client()), (nPage - 1) / 200);
        } else if (strMeanwhile == "query") {
            QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(1, 1)"});
            QCOMPARE(RowNumbers(), QList<int>{1});
        } else {
            // A page asked for stays unshown when the rest was refused: it is
            // not shown empty, and the next page asked for reads the rest.
            QVERIFY(RowNumbers().isEmpty());
            QVERIFY(window().CallsOf("SetListPageIdx").isEmpty());
        }
        if (bRefused) {
            QCOMPARE(window().prompts().boxes.size(), 1);
            QVERIFY(window().prompts().boxes[0].strText.startsWith(TranslateToQString("DB OPERATOR error:")));
        } else {
            QVERIFY(window().prompts().boxes.isEmpty());
        }
        // The records are the newest of the day, in order, the first page's and the rest's alike.
        const std::vector<ACCESS_CARDEVENT>& records = OrvoClientTestAccess::DoorRecords(client());
        for (size_t i = 1; i < records.size(); ++i)
            QVERIFY(records[i].ID < records[i - 1].ID);
        if (expectedRecords == 4000)
            QCOMPARE(m_db->AdminValue(QString("SELECT COUNT(*) FROM ACM_RECORD WHERE SWIPE_TIME >= '%1' AND "
                                              "SWIPE_TIME <= '%2' AND ID >= %3")
                                          .arg(kStart, kEnd)
                                          .arg(records.back().ID)),
                     QString("4000"));
    }

    // A record stored between the count and the first page's read (which run
    // at once on two readers): the one read first is held until the other
    // has run, and the record is stored meanwhile. Rows, total and blocks
    // still agree: those of the records up to the newest the count found.
    void aRecordStoredBetweenTheCountAndThePage_data()
    {
        QTest::addColumn<QString>("strHeld");
        QTest::addColumn<QString>("strOther");
        QTest::addColumn<bool>("bShown");  // whether the record stored is in the result
        QTest::newRow("the count held") << "COALESCE(MAX(ID)" << "DESC LIMIT 20" << true;
        QTest::newRow("the page held") << "DESC LIMIT 20" << "COALESCE(MAX(ID)" << false;
    }
    void aRecordStoredBetweenTheCountAndThePage()
    {
        QFETCH(QString, strHeld);
        QFETCH(QString, strOther);
        QFETCH(bool, bShown);
        CDataBase* pDb = CDataBase::GetInstance();
        auto pReached = std::make_shared<QSemaphore>();
        auto pGo = std::make_shared<QSemaphore>();
        const auto cleanup = qScopeGuard([this, pDb, pGo] {
            pGo->release();
            pDb->DisarmStatementFaultElsewhere();
            QCOMPARE(m_db->AdminExec("DELETE FROM ACM_RECORD WHERE CARD_NUMBER = 'LATE'"), QString());
        });
        // Counts the readers' statements as they begin.
        pDb->ArmStatementFaultElsewhere(std::numeric_limits<int>::max(), CDataBase::StatementFault::None);
        pDb->SetStatementHoldElsewhere(strHeld, [pReached, pGo] {
            pReached->release();
            pGo->tryAcquire(1, 20000);
            return CDataBase::StatementFault::None;
        });
        client().StartQueryOpenDoorRecord(20, "", "", TranslateToQString("All"), "", "5", kStart, kEnd, "");
        QVERIFY(pReached->tryAcquire(1, 20000));
        // The other statement began and is no longer running.
        QTRY_VERIFY_WITH_TIMEOUT(pDb->StatementsSinceArmedElsewhere() >= 2
                                     && m_db->AdminValue(QString("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE"
                                                                 " ID <> CONNECTION_ID() AND INFO LIKE '%%1%'")
                                                             .arg(strOther))
                                            == "0",
                                 20000);
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_RECORD (DEVICE_CODE, UNIT_SEQ, CHANNEL_SEQ, CHANNEL_NAME, CARD_NUMBER,"
                                 " SWIPE_NAME, SWIPE_TIME, OPEN_TYPE, OPEN_RESULT, OPERATE_TIME, SWIPE_CODE) VALUES"
                                 " (3, 1, 0, 'Front', 'LATE', 'Late', '2026-03-02 12:00:00', 2, 0, NOW(), 'PL')"),
                 QString());
        pGo->release();
        QVERIFY(WaitForQuery());

        const std::vector<ACCESS_CARDEVENT>& records = OrvoClientTestAccess::DoorRecords(client());
        QCOMPARE(records.size(), size_t(4000));
        QCOMPARE(records.front().CARD_NUMBER == "LATE", bShown);
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{bShown ? "SetListTotalNum(1, 5001)" : "SetListTotalNum(1, 5000)"});
        const std::map<int, int> blocks = OrvoClientTestAccess::DoorRecordBlocks(client());
        QCOMPARE(blocks.at(0), records.front().ID);
        // The block is the 4,000 newest of those records, in order, and block 1 begins after them.
        const QString strWhere = QString(" FROM ACM_RECORD WHERE SWIPE_TIME >= '%1' AND SWIPE_TIME <= '%2' AND ID <= %3")
                                     .arg(kStart, kEnd)
                                     .arg(records.front().ID);
        QStringList ids;
        for (const ACCESS_CARDEVENT& record : records)
            ids << QString::number(record.ID);
        QCOMPARE(ids.join(','), m_db->AdminValue("SELECT GROUP_CONCAT(ID ORDER BY ID DESC) FROM (SELECT ID" + strWhere
                                                 + " ORDER BY ID DESC LIMIT 4000) t"));
        QCOMPARE(QString::number(blocks.at(1)), m_db->AdminValue("SELECT ID" + strWhere + " ORDER BY ID DESC LIMIT 4000, 1"));
        QCOMPARE(RowNumbers().size(), 20);
    }

    // Every statement of a query failed each way, one at a time (the count
    // and the first page run at once, as do the rest of the block and the
    // blocks' first ids, so their order varies). A refusal or a lock wait is
    // said once: before the rows are in, the list keeps the query before;
    // after, the page has the rows, and the pages after them read what
    // failed again. A deadlock's victim or a lost connection is run again
    // unseen. Either way every page then shows its rows, with nothing more said.
    void aRefusedQueryIsToldOnce_data()
    {
        QTest::addColumn<int>("nStatement");
        QTest::addColumn<bool>("bRowsShown");  // when the failure is said
        QTest::addColumn<int>("nFault");
        using Fault = CDataBase::StatementFault;
        const int kRefusal = int(Fault::Refusal);
        QTest::newRow("the count") << 1 << false << kRefusal;
        QTest::newRow("the first block") << 2 << false << kRefusal;
        QTest::newRow("the count per id range") << 3 << true << kRefusal;
        QTest::newRow("the blocks' first ids") << 4 << true << kRefusal;
        QTest::newRow("the fifth statement") << 5 << true << kRefusal;
        const QList<QPair<Fault, QString>> otherFaults = {
            {Fault::Deadlock, "a deadlock"}, {Fault::LostConnection, "a lost connection"}, {Fault::LockWait, "a lock wait"}};
        for (const auto& [fault, strName] : otherFaults)
            for (int nStatement = 1; nStatement <= 5; ++nStatement)
                QTest::addRow("statement %d, %s", nStatement, qPrintable(strName))
                    << nStatement << (nStatement > 2) << int(fault);
    }
    void aRefusedQueryIsToldOnce()
    {
        QFETCH(int, nStatement);
        QFETCH(bool, bRowsShown);
        QFETCH(int, nFault);
        const bool bSaid = nFault == int(CDataBase::StatementFault::Refusal)
                           || nFault == int(CDataBase::StatementFault::LockWait);
        client().StartQueryOpenDoorRecord(20, "C12", "", TranslateToQString("All"), "", "5", kStart, kEnd, "");
        QVERIFY(WaitForQuery());
        window().Forget();
        CDataBase* pDb = CDataBase::GetInstance();
        pDb->ArmStatementFaultElsewhere(nStatement, CDataBase::StatementFault(nFault));
        StartQuery();
        pDb->DisarmStatementFaultElsewhere();
        QCOMPARE(window().prompts().boxes.size(), bSaid ? 1 : 0);
        if (bSaid)
            QVERIFY(window().prompts().boxes[0].strText.startsWith(TranslateToQString("DB OPERATOR error:")));
        if (bSaid && !bRowsShown) {
            QVERIFY(window().Calls().isEmpty());
            QCOMPARE(OrvoClientTestAccess::DoorRecords(client()).size(), size_t(1));
            QCOMPARE(OrvoClientTestAccess::DoorRecordQuery(client()).strCardNO, QString("C12"));
            return;
        }
        QCOMPARE(window().CallsOf("SetListTotalNum"), QStringList{"SetListTotalNum(1, 5000)"});
        QCOMPARE(RowNumbers().size(), 20);
        window().Forget();
        // Each page shows its 20 rows: from its first row number on.
        for (const int nPage : {2, 201, 250, 200, 1}) {
            window().Forget();
            client().LogManageEditPageIdx(1, 20, nPage, 250);
            QVERIFY(WaitForQuery());
            QCOMPARE(RowNumbers().size(), 20);
            QCOMPARE(RowNumbers().value(0), (nPage - 1) * 20 + 1);
            QVERIFY(window().prompts().boxes.isEmpty());
        }
        QCOMPARE(int(OrvoClientTestAccess::DoorRecordBlocks(client()).size()), 2);
    }

    // The rest of the first block or the blocks' first ids refused while the
    // first page is shown: said once, and a page asked for after reads the
    // refused part again and shows (it used to show no rows, with no word).
    // Refused again, that is said once too and the page stays as it was; an
    // export meanwhile is refused with a word and starts the read.
    void aPageAfterAPartOfTheQueryWasRefused_data()
    {
        QTest::addColumn<int>("nType");
        QTest::addColumn<QString>("strRefused");  // a part of the refused statement's text
        QTest::addColumn<bool>("bRefusedAgain");
        QTest::addColumn<int>("nPage");  // 0: an export
        QTest::addColumn<int>("expectedFirstRow");
        QTest::addColumn<int>("nFault");
        using Fault = CDataBase::StatementFault;
        const int kRefusal = int(Fault::Refusal);
        QTest::newRow("door records: the rest, page 2") << 1 << "LIMIT 3980" << false << 2 << 21 << kRefusal;
        QTest::newRow("door records: the rest, the block's last page") << 1 << "LIMIT 3980" << false << 200 << 3981 << kRefusal;
        QTest::newRow("door records: the rest, refused again") << 1 << "LIMIT 3980" << true << 2 << 21 << kRefusal;
        QTest::newRow("door records: the rest, an export") << 1 << "LIMIT 3980" << false << 0 << 0 << kRefusal;
        QTest::newRow("door records: the blocks, page 201") << 1 << "FORCE INDEX" << false << 201 << 4001 << kRefusal;
        QTest::newRow("door records: the blocks, refused again") << 1 << "FORCE INDEX" << true << 201 << 4001 << kRefusal;
        QTest::newRow("alarms: the rest, page 2") << 2 << "LIMIT 199" << false << 2 << 2 << kRefusal;
        QTest::newRow("alarms: the blocks, page 201") << 2 << "FORCE INDEX" << false << 201 << 201 << kRefusal;
        // The other ways a reader's statement fails. A deadlock's victim and a
        // lost connection are run again at once (on a connection opened again)
        // and nothing is said; a lock wait that timed out is said like a refusal.
        const QList<QPair<Fault, QString>> otherFaults = {
            {Fault::Deadlock, "a deadlock"}, {Fault::LostConnection, "a lost connection"}, {Fault::LockWait, "a lock wait"}};
        for (const auto& [fault, strName] : otherFaults) {
            QTest::addRow("door records: the rest, page 2, %s", qPrintable(strName))
                << 1 << "LIMIT 3980" << false << 2 << 21 << int(fault);
            QTest::addRow("door records: the blocks, page 201, %s", qPrintable(strName))
                << 1 << "FORCE INDEX" << false << 201 << 4001 << int(fault);
        }
    }
    void aPageAfterAPartOfTheQueryWasRefused()
    {
        QFETCH(int, nType);
        QFETCH(QString, strRefused);
        QFETCH(bool, bRefusedAgain);
        QFETCH(int, nPage);
        QFETCH(int, expectedFirstRow);
        QFETCH(int, nFault);
        const bool bAlarms = nType == 2;
        // Door records: 20 rows a page over 5,000; alarms: one row a page over 300.
        const int nRows = bAlarms ? 1 : 20;
        const int nPages = bAlarms ? 300 : 250;
        if (bAlarms)
            QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ALARMLOG (DEVICE_CODE, UNIT_SEQ, CHANNEL_SEQ, CHANNEL_NAME, "
                                     "ALARM_STAT, ALARM_TYPE, ALARM_DATE, ALARM_PICTURE, HANDLE_STAT, DEVICE_NAME) "
                                     "SELECT 3, 1, 0, 'Front', 0, 4, '2026-03-02 08:00:00' + INTERVAL seq SECOND, '', 0, "
                                     "'127.0.0.4' FROM seq_1_to_300"),
                     QString());
        const QString strRowCall = bAlarms ? "AddAlarmRecordToList" : "AddDoorRecordToList";
        auto rowNumbers = [&] {
            QList<int> numbers;
            for (const QVariantList& row : window().ArgsOf(strRowCall))
                numbers << row[0].toInt();
            return numbers;
        };
        auto loaded = [&] {
            return bAlarms ? OrvoClientTestAccess::Alarms(client()).size()
                           : OrvoClientTestAccess::DoorRecords(client()).size();
        };
        auto askPage = [&] {
            if (nPage > 0)
                client().LogManageEditPageIdx(nType, nRows, nPage, nPages);
            else
                client().ExportOpenDoorRecord(nRows, 5000);
        };
        const QString strErrorStart = TranslateToQString("DB OPERATOR error:");
        CDataBase* pDb = CDataBase::GetInstance();
        const auto cleanup = qScopeGuard([pDb] { pDb->SetStatementHoldElsewhere(QString(), {}); });
        const auto refuse = [nFault] { return CDataBase::StatementFault(nFault); };
        pDb->SetStatementHoldElsewhere(strRefused, refuse);
        if (bAlarms)
            client().StartQueryAlarmRecord(nRows, "", "5", "15", "4", kStart, kEnd);
        else
            client().StartQueryOpenDoorRecord(nRows, "", "", TranslateToQString("All"), "", "5", kStart, kEnd, "");
        QVERIFY(WaitForQuery(nType));
        const bool bSaid = nFault == int(CDataBase::StatementFault::Refusal)
                           || nFault == int(CDataBase::StatementFault::LockWait);
        QCOMPARE(window().prompts().boxes.size(), bSaid ? 1 : 0);
        if (bSaid)
            QVERIFY(window().prompts().boxes[0].strText.startsWith(strErrorStart));
        QCOMPARE(rowNumbers().value(0), 1);
        QCOMPARE(rowNumbers().size(), nRows);
        window().Forget();

        if (bRefusedAgain) {
            pDb->SetStatementHoldElsewhere(strRefused, refuse);
            askPage();
            QVERIFY(WaitForQuery(nType));
            QCOMPARE(window().prompts().boxes.size(), 1);
            QVERIFY(window().prompts().boxes[0].strText.startsWith(strErrorStart));
            QVERIFY(window().Calls().isEmpty());
            window().Forget();
        }
        askPage();
        QVERIFY(WaitForQuery(nType));
        if (nPage == 0) {
            QCOMPARE(window().prompts().texts(),
                     QStringList{TranslateToQString("Another operation is still running. Try again when it has finished.")});
            QCOMPARE(loaded(), size_t(4000));
            QVERIFY(window().Calls().isEmpty());
            return;
        }
        QVERIFY(window().prompts().boxes.isEmpty());
        QCOMPARE(rowNumbers().size(), nRows);
        QCOMPARE(rowNumbers().value(0), expectedFirstRow);
        QCOMPARE(window().CallsOf("SetListPageIdx"),
                 QStringList{QString("SetListPageIdx(%1, %2)").arg(bAlarms ? "alarmrecordlistlbpage" : kPageId).arg(nPage)});
        // The block shown is whole: a block of 200 pages, or the last block's rest.
        const bool bFirstBlock = nPage <= 200;
        QCOMPARE(loaded(), size_t(nRows * (bFirstBlock ? 200 : nPages - 200)));
    }

    void filtersFromThePage()
    {
        client().StartQueryOpenDoorRecord(20, "C12", "", "HQ\\Sa", "3", "0", kStart, kEnd, "");
        QVERIFY(WaitForQuery());
        QCOMPARE(OrvoClientTestAccess::DoorRecordQuery(client()).strDepartmentName, QString("HQ\\\\Sa"));
        QCOMPARE(window().Calls().value(0), QString("SetListTotalNum(1, 1)"));
        window().Forget();
        client().StartQueryOpenDoorRecord(20, "", "", "", "", "", kStart, kEnd, "P12' OR '1'='1");
        QVERIFY(WaitForQuery());
        QCOMPARE(window().Calls().value(0), QString("SetListTotalNum(1, 0)"));
    }

    void alarms()
    {
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ALARMLOG (DEVICE_CODE, UNIT_SEQ, CHANNEL_SEQ, CHANNEL_NAME, "
                                 "ALARM_STAT, ALARM_TYPE, ALARM_DATE, ALARM_PICTURE, HANDLE_STAT, DEVICE_NAME) "
                                 "VALUES (3, 1, 0, 'Front', 0, 4, '2026-03-02 10:00:00', '', 0, '127.0.0.4'), "
                                 "(3, 1, 1, 'Back', 0, 5, '2026-03-02 11:00:00', 'Site\\\\Hall', 0, '127.0.0.4')"),
                 QString());
        client().StartQueryAlarmRecord(20, "3", "5", "15", "4", kStart, kEnd);
        QVERIFY(WaitForQuery(2));
        QCOMPARE(window().Calls().value(0), QString("SetListTotalNum(2, 2)"));
        // An alarm without an area is placed at its controller on this page.
        QCOMPARE(window().ArgsOf("AddAlarmRecordToList"),
                 QList<QVariantList>({{1, "Back", TranslateToQString("BreakIn"), "2026-03-02 11:00:00", "Site\\Hall"},
                                      {2, "Front", TranslateToQString("DoorNotClose"), "2026-03-02 10:00:00",
                                       "127.0.0.4"}}));
        window().Forget();
        client().StartQueryAlarmRecord(20, "3", "5", "4", "4", kStart, kEnd);
        QVERIFY(WaitForQuery(2));
        QCOMPARE(window().Calls().value(0), QString("SetListTotalNum(2, 1)"));
        client().LogManageFirstBtn(2, 20, 1);
        QCOMPARE(window().Calls().last(), QString("SetListPageIdx(alarmrecordlistlbpage, 1)"));
    }

    void doorChoices()
    {
        OrvoClientTestAccess::DeviceCache(client()) = {Controller(3, "127.0.0.4", {"Front", "Back"})};
        client().GetAllDoor();
        QCOMPARE(window().Calls(), QStringList({"getAllDevDoorID(30!Front=31!Back=)", "InitAlarmRecordDoornameAllCbo()",
                                                "InitAlarmRecordDoornameCbo()", "InitAlarmRecordCbo()"}));
    }

    void areaAndDepartmentChoicesCarrySingleBackslashes()
    {
        AREA area;
        area.AREAR_ID = "a2";
        area.AREAR_TID = "a1\\a2";
        area.FATHER_AREAR_ID = "a1\\a2";
        area.FULL_NAME = "Site\\Hall";
        QVERIFY(CDataBase::GetInstance()->AddArea(area));
        DEPARTMENT dept;
        dept.DEPT_ID = "d1";
        dept.DEPT_NAME = "Sales";
        dept.FULL_NAME = "HQ\\Sales";
        QVERIFY(CDataBase::GetInstance()->AddDepartment(dept));
        client().GetAllArea();
        client().GetAllDepartment();
        QVERIFY(window().Calls().contains("InitArea(a1\\a2!Site\\Hall=)"));
        QVERIFY(window().Calls().contains("InitDepartment(d1!HQ\\Sales=)"));
        m_db.Clear({"ACM_AREAR", "ACM_DEPT"});
    }
};

QTEST_MAIN(TestRecordPages)
#include "tst_record_pages.moc"
