// Cards stored in a controller drawn back into the database: each card record
// finds its person by the card as the controller keeps it (or makes a person of
// the card), hands over the card data the controller holds, and records the
// controller right. The records are stored in batches on a job while the read
// goes on; the person and right lists follow once, at the end.

#include "DrawnCardStore.h"
#include "JobWatch.h"
#include "ListWindow.h"
#include "SharedDbFixture.h"

#include "Language.h"

#include <QtTest>

namespace {

const QString kFingerprint(512, QLatin1Char('B'));

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

ACCESSRIGHT CardRecord(const QString& strCard, int nDevice, int nMask, const QString& strTemplate = "00000000")
{
    ACCESSRIGHT record;
    record.CARD_NUMBER = strCard;
    record.DEVICE_CODE = nDevice;
    record.DOOR_CODE = nMask;
    record.TIME_TEMPLATE_ID = strTemplate;
    record.START_DATE = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    record.END_DATE = QDateTime(QDate(2036, 1, 1), QTime(23, 59, 59));
    record.RecNumber = 7;
    return record;
}

}  // namespace

class TestRightsDrawnBack : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<ListWindow> m_window;

    ListWindow& window() { return *m_window; }
    OrvoClient& client() { return m_window->client(); }
    std::vector<STAFF>& persons() { return OrvoClientTestAccess::PersonCache(client()); }

    STAFF* Cached(const QString& strCode)
    {
        for (STAFF& staff : persons())
            if (staff.OWNER_CODE == strCode)
                return &staff;
        return nullptr;
    }

    // Ann's card AB12 (as the operator typed it) and Bob's long card; Ann holds a
    // right on controllers 15 (door 0) and 16.
    void StorePersons()
    {
        STAFF ann = Person("P1", "Ann", "AB12");
        ann.START_DATE = QDate(2026, 1, 1);
        ann.END_DATE = QDate(2036, 1, 1);
        ann.FingerPrint1Data = QString(512, QLatin1Char('A'));
        QVERIFY(CDataBase::GetInstance()->AddStaff(ann));
        QVERIFY(CDataBase::GetInstance()->AddStaff(Person("P2", "Bob", "1234ABCDEF")));
        QCOMPARE(m_db->AdminExec("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                 "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('P1', 8, 15, '00000000', 0, 7), "
                                 "('P1', 15, 16, '00000000', 0, 7)"),
                 QString());
        QCOMPARE(m_db->AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '00000000:15:8,00000000:16:15' WHERE "
                                 "OWNER_CODE = 'P1'"),
                 QString());
        window().ReloadPersons();
    }

    // The drawing as the window runs it: started, the records of a read handed
    // over as they come, the read's end; then the cards stored, the lists
    // refreshed and the drawing's download ended.
    void Draw(const QList<ACCESSRIGHT>& records)
    {
        QVERIFY(OrvoClientTestAccess::StartDrawingCards(client()));
        for (const ACCESSRIGHT& record : records)
            client().QueueDrawnCard("127.0.0.4", record);
        client().DeviceProcessSlot("127.0.0.4", 1, 1, QString());
        WaitUntilDrawn();
    }
    void WaitUntilDrawn()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning() && OrvoClientTestAccess::DevOperState(client()) == 0
                                     && !client().IsRightRefreshRunning(),
                                 20000);
    }
    // The persons shown on the person page and the right page, by code.
    QStringList ShownOn(const QString& strRow)
    {
        QStringList codes;
        for (const QVariantList& args : window().ArgsOf(strRow))
            codes << args.value(0).toString();
        return codes;
    }
    static QString Drawn(int n) { return QString("%1").arg(0x20000000 + n, 8, 16, QChar('0')); }

    // The edits of this client queued for its next download (a companion a
    // download made for a marked pair is none: it carries the committed right,
    // and one no controller answered stays until the next download).
    QString ChangeRows()
    {
        return m_db
            ->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', DEVICE_CODE) FROM `"
                          + CDataBase::GetInstance()->GetDeviceRightChangeTable()
                          + "` WHERE Oper_Type <> 4 ORDER BY DEVICE_CODE")
            .join(",");
    }
    // The controllers the next download writes the person to again.
    QString RewriteMarks()
    {
        return m_db
            ->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', DEVICE_CODE) FROM ACM_ACCESS_RIGHT_REWRITE ORDER BY DEVICE_CODE")
            .join(",");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(StartSharedWindow(m_db, m_window, "rights_drawn_back"));
    }
    void cleanupTestCase()
    {
        StopSharedWindow(m_db, m_window);
    }
    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        QCOMPARE(m_db.Clear({"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_RIGHT_REWRITE",
                             "ACM_DEV_CONTROL", "ACM_DEV_DOOR"}),
                 QString());
        QCOMPARE(m_db->AdminExec("DELETE FROM `" + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`"),
                 QString());
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_change");
        OrvoClientTestAccess::DeviceCache(client()) = {Controller(15, "127.0.0.2"), Controller(16, "127.0.0.3"),
                                                       Controller(17, "127.0.0.4")};
        // In the database too: the drawing's download keeps what it could
        // not send to them (it drops changes for controllers that are gone).
        for (const DEVICE& device : OrvoClientTestAccess::DeviceCache(client()))
            QVERIFY(CDataBase::GetInstance()->AddDevice(device));
        StorePersons();
    }
    void cleanup()
    {
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_change");
        // A drawing a failed case left running ends before the next case.
        if (OrvoClientTestAccess::DevOperState(client()) == 3) {
            OrvoClientTestAccess::PressHintCancel(client());
            QTest::qWaitFor([this] { return !client().IsJobRunning(); }, 20000);
            client().DeviceProcessSlot("127.0.0.4", 1, 1, QString());
        }
    }

    // A read's cards are stored a batch a transaction on the job's thread
    // while the read goes on; its end waits for the last batch before the
    // drawing's download, and the lists are drawn once.
    void cardsAreStoredInBatchesOnAJob()
    {
        constexpr int kBatch = DrawnCardStore::kCardsPerBatch;
        const int nCards = 2 * kBatch + 50;
        JobWatch watch(client(), kBatch);
        QVERIFY(OrvoClientTestAccess::StartDrawingCards(client()));
        for (int i = 0; i < nCards; ++i)
            client().QueueDrawnCard("127.0.0.4", CardRecord(Drawn(i), 17, 1));
        // Ann's card among them finds Ann.
        client().QueueDrawnCard("127.0.0.4", CardRecord("0000ab12", 17, 2));
        client().DeviceProcessSlot("127.0.0.4", 1, 1, QString());
        QTRY_VERIFY_WITH_TIMEOUT(watch.Held(), 20000);
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE LIKE '2%'"),
                 QString::number(kBatch));
        QCOMPARE(OrvoClientTestAccess::DevOperState(client()), 3);
        QVERIFY(!OrvoClientTestAccess::RightDownloadPending(client()));
        QVERIFY(window().CallsOf("clearAllStaffListItem").isEmpty());
        watch.Release();
        WaitUntilDrawn();

        QVERIFY(watch.RanOffTheGuiThread());
        QList<int> done;
        for (const auto& [nDone, nTotal] : watch.Progress())
            done << nDone;
        QCOMPARE(done, (QList<int>{kBatch, 2 * kBatch, nCards + 1}));
        QCOMPARE(watch.Progress().last().second, nCards + 1);
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE LIKE '2%'"), QString::number(nCards));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_OWNER_EXIT WHERE DOOR_RIGHT_DOOR = '00000000:17:1'"),
                 QString::number(nCards));
        for (const int i : {0, kBatch, nCards - 1}) {
            const STAFF* pDrawn = Cached(Drawn(i));
            QVERIFY(pDrawn);
            QCOMPARE(pDrawn->CARD_NUMBER, Drawn(i).toUpper());
            QCOMPARE(pDrawn->DOOR_RIGHT_DOOR, QString("00000000:17:1"));
        }
        QCOMPARE(persons().size(), size_t(nCards + 2));
        QCOMPARE(Cached("P1")->DOOR_RIGHT_DOOR, QString("00000000:15:8,00000000:16:15,00000000:17:2"));
        QCOMPARE(m_db->AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = 'P1'"),
                 QString("00000000:15:8,00000000:16:15,00000000:17:2"));
        QCOMPARE(window().CallsOf("clearAllStaffListItem").size(), 1);
        QCOMPARE(window().CallsOf("ReInitStaffRightList").size(), 1);
        QCOMPARE(ShownOn("AddStaffToList").size(), OrvoClientTestAccess::RowsPerPage(client()));
        QCOMPARE(OrvoClientTestAccess::PersonsShown(client()).size(), nCards + 2);
    }

    // Cancel stops between batches: the batches stored stay whole, in the
    // database and the cache, the cards of the rest of the read are not
    // taken, and its end ends the drawing without a download.
    void cancelKeepsWholeBatches()
    {
        constexpr int kBatch = DrawnCardStore::kCardsPerBatch;
        JobWatch watch(client(), kBatch);
        QVERIFY(OrvoClientTestAccess::StartDrawingCards(client()));
        for (int i = 0; i < 2 * kBatch + 10; ++i)
            client().QueueDrawnCard("127.0.0.4", CardRecord(Drawn(i), 17, 1));
        QVERIFY(watch.CancelWhileHeld(client()));
        client().QueueDrawnCard("127.0.0.4", CardRecord(Drawn(2 * kBatch + 10), 17, 1));
        QCOMPARE(OrvoClientTestAccess::DevOperState(client()), 3);
        client().DeviceProcessSlot("127.0.0.4", 1, 1, QString());
        QCOMPARE(OrvoClientTestAccess::DevOperState(client()), 0);
        QVERIFY(!OrvoClientTestAccess::RightDownloadPending(client()));

        QCOMPARE(m_db->AdminColumn("SELECT OWNER_CODE FROM ACM_ACCESS_DEVICE_RIGHT WHERE DEVICE_CODE = 17 ORDER BY "
                                   "OWNER_CODE"),
                 [] {
                     QStringList codes;
                     for (int i = 0; i < kBatch; ++i)
                         codes << Drawn(i);
                     return codes;
                 }());
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner"), QString::number(kBatch + 2));
        QCOMPARE(persons().size(), size_t(kBatch + 2));
        QVERIFY(Cached(Drawn(kBatch - 1)));
        QVERIFY(!Cached(Drawn(kBatch)));
        QVERIFY(window().prompts().hintResults.join(" ").contains(
            Tr("Cancelled.") + QString(" %1 / %2").arg(kBatch).arg(2 * kBatch + 10)));
    }

    // A delete pressed while cards are drawn back waits for the drawing
    // before it decides anything (the drawing changes the person's rights);
    // the operator then cancels: the drawing ends, and the delete ends there
    // too, the person kept with nothing revoked, and says how far it came.
    // (The delete went ahead when the drawing ended, without its download.)
    void aDeleteBehindACancelledDrawingKeepsItsDownload()
    {
        QVERIFY(OrvoClientTestAccess::StartDrawingCards(client()));
        client().QueueDrawnCard("127.0.0.4", CardRecord("00c0ffee", 17, 1));
        const int nTasks = TaskCount();
        // The operator's part while the delete waits: Cancel, then the read's
        // end; every hint that asks is answered.
        int nStep = 0;
        QTimer operatorMeanwhile;
        connect(&operatorMeanwhile, &QTimer::timeout, &client(), [&] {
            if (nStep > 0)
                OrvoClientTestAccess::ProcessOK(client());
            if (nStep == 0) {
                nStep = 1;
                OrvoClientTestAccess::PressHintCancel(client());
            } else if (nStep == 1 && !client().IsJobRunning()) {
                nStep = 2;
                client().DeviceProcessSlot("127.0.0.4", 1, 1, QString());
            }
        });
        operatorMeanwhile.start(0);
        client().OnDeleteStaff("P1", true);
        QTRY_VERIFY_WITH_TIMEOUT(nStep == 2 && OrvoClientTestAccess::OperationsInFlight(client()) == 0
                                     && OrvoClientTestAccess::DevOperState(client()) == 0,
                                 20000);
        operatorMeanwhile.stop();

        QCOMPARE(TaskIndexesSince(nTasks, OPER_TASK_DOWNLOAD_PERSON_RIGHT).size(), 0);
        QCOMPARE(ChangeRows(), QString());
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString("1"));
        QVERIFY(Cached("P1"));
        QVERIFY(window().prompts().hintTexts.contains(Tr("Cancelled.") + " " + Tr("Persons deleted:") + " 0 / 1"));
    }

    // A delete pressed while cards are drawn back decides what to revoke
    // only once the drawing has ended: the rights the drawing stores for the
    // person meanwhile are revoked with the others. (It revoked at once, the
    // drawing then stored the person's right on the controller read, and the
    // person was deleted with its card still there.)
    void aDeleteDuringADrawingRevokesOnceTheDrawingEnded()
    {
        QVERIFY(OrvoClientTestAccess::StartDrawingCards(client()));
        // Ann's card as controller 17 holds it.
        client().QueueDrawnCard("127.0.0.4", CardRecord("0000ab12", 17, 2));
        QString strWhileDrawing = "not looked at";
        bool bEnded = false;
        QTimer operatorMeanwhile;
        connect(&operatorMeanwhile, &QTimer::timeout, &client(), [&] {
            OrvoClientTestAccess::ProcessOK(client());
            if (bEnded)
                return;
            bEnded = true;
            strWhileDrawing = ChangeRows();
            client().DeviceProcessSlot("127.0.0.4", 1, 1, QString());
        });
        operatorMeanwhile.start(0);
        const int nTasks = TaskCount();
        client().OnDeleteStaff("P1", true);
        QTRY_VERIFY_WITH_TIMEOUT(bEnded && OrvoClientTestAccess::OperationsInFlight(client()) == 0
                                     && OrvoClientTestAccess::DevOperState(client()) == 0 && !client().IsJobRunning(),
                                 20000);
        operatorMeanwhile.stop();

        QCOMPARE(strWhileDrawing, QString());
        // The drawing's download, then the delete's, then the download of
        // the cards the delete queued for removal.
        const QList<int> changes = TaskIndexesSince(nTasks, OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(TaskIndexesSince(nTasks, OPER_TASK_DOWNLOAD_PERSON_RIGHT).size(), 1);
        QVERIFY(changes.first() < TaskIndexesSince(nTasks, OPER_TASK_DOWNLOAD_PERSON_RIGHT).first());
        QVERIFY(TaskIndexesSince(nTasks, OPER_TASK_DOWNLOAD_PERSON_RIGHT).first() < changes.last());
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString("0"));
        QVERIFY(!Cached("P1"));
    }

    // A second drawing asked for while one runs (its cards stored, or its
    // read still running after a Cancel) is refused with a word, once, and
    // the one running goes on.
    void aSecondDrawingIsRefusedWhileOneRuns_data()
    {
        QTest::addColumn<bool>("bCancelled");
        QTest::newRow("cards being stored") << false;
        QTest::newRow("cancelled, its read still running") << true;
    }

    void aSecondDrawingIsRefusedWhileOneRuns()
    {
        QFETCH(bool, bCancelled);
        QVERIFY(OrvoClientTestAccess::StartDrawingCards(client()));
        client().QueueDrawnCard("127.0.0.4", CardRecord("00c0ffee", 17, 1));
        if (bCancelled) {
            client().QueueDrawnCard("127.0.0.4", CardRecord("0000ab12", 17, 2));
            OrvoClientTestAccess::PressHintCancel(client());
            QTRY_VERIFY_WITH_TIMEOUT(!client().IsJobRunning(), 20000);
        }
        OrvoClientTestAccess::OperIds(client()) = {"16"};
        window().prompts().answers = {1};
        client().OnBtnClickDrawRight();
        QCOMPARE(window().prompts().texts(),
                 QStringList{Tr("Another operation is still running. Try again when it has finished.")});
        QCOMPARE(OrvoClientTestAccess::DevOperState(client()), 3);

        client().DeviceProcessSlot("127.0.0.4", 1, 1, QString());
        WaitUntilDrawn();
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = '00c0ffee'"),
                 bCancelled ? "0" : "1");
        QCOMPARE(window().prompts().texts().size(), 1);
    }

    // Beside another controller operation, which steers the controllers'
    // batches itself, a drawing is refused with a word, once, before anything
    // is asked; the running operation keeps its state, and the ticks go.
    void aDrawingIsRefusedBesideAnotherOperation_data()
    {
        QTest::addColumn<int>("nState");
        QTest::newRow("a download") << 1;
        QTest::newRow("an upgrade") << 2;
    }

    void aDrawingIsRefusedBesideAnotherOperation()
    {
        QFETCH(int, nState);
        window().prompts().boxes.clear();
        OrvoClientTestAccess::SetDevOperState(client(), nState);
        OrvoClientTestAccess::OperIds(client()) = {"16"};
        window().prompts().answers = {1};
        client().OnBtnClickDrawRight();
        const QStringList texts = window().prompts().texts();
        const int nStateAfter = OrvoClientTestAccess::DevOperState(client());
        const bool bJob = client().IsJobRunning();
        OrvoClientTestAccess::SetDevOperState(client(), 0);
        QCOMPARE(texts, QStringList{Tr("Another operation is still running. Try again when it has finished.")});
        QCOMPARE(nStateAfter, nState);
        QVERIFY(!bJob);
        QVERIFY(OrvoClientTestAccess::OperIds(client()).isEmpty());
    }

    void aRecordThatChangesNothingSendsNothing()
    {
        Draw({CardRecord("0000ab12", 15, 8)});
        QVERIFY(window().CallsOf({"clearAllStaffListItem", "AddStaffToList", "ChangeStaffToList",
                                  "ChangeStaffRightToList"})
                    .isEmpty());
        QCOMPARE(ChangeRows(), QString());
        QCOMPARE(RewriteMarks(), QString());
    }

    void cardDataReachTheOtherControllers()
    {
        ACCESSRIGHT record = CardRecord("0000ab12", 15, 8);
        record.CARD_TYPE = 1;
        record.FingerPrint1Data = kFingerprint;  // Ann has one stored: kept
        record.FingerPrint2Data = kFingerprint;
        record.FingerPrint3Data = QString(511, QLatin1Char('C'));  // no template
        Draw({record});
        const STAFF* pAnn = Cached("P1");
        QCOMPARE(pAnn->CARD_TYPE, 1);
        QCOMPARE(pAnn->FingerPrint1Data, QString(512, QLatin1Char('A')));
        QCOMPARE(pAnn->FingerPrint2Data, kFingerprint);
        QCOMPARE(pAnn->FingerPrint3Data, QString());
        QCOMPARE(m_db->AdminValue("SELECT CARD_TYPE FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString("1"));
        QVERIFY(ShownOn("AddStaffToList").contains("P1"));
        // The controller read is left out of the rewrite; nothing is queued
        // as an edit of this client.
        QCOMPARE(RewriteMarks(), QString("P1:16"));
        QCOMPARE(ChangeRows(), QString());
    }

    // Another client changed the person after this window read it: a drawing
    // stores what the controller holds otherwise (the card type here) on the
    // person as stored now, so the other client's name, cards and validity
    // stay, and a fingerprint enrolled meanwhile is not written over; the
    // window takes the person as stored. A card drawn that the person no
    // longer holds (replaced meanwhile) is written over on its controller
    // too: the next download puts the person's card there and takes it off.
    void aDrawingKeepsAnotherClientsEdit_data()
    {
        QTest::addColumn<QString>("cards");
        QTest::addColumn<QString>("marks");
        QTest::newRow("a card added") << "AB12,CD34" << "P1:16";
        QTest::newRow("its card replaced") << "CD34" << "P1:15,P1:16";
        QTest::newRow("its card kept") << "AB12" << "P1:16";
    }
    void aDrawingKeepsAnotherClientsEdit()
    {
        QFETCH(QString, cards);
        QFETCH(QString, marks);
        QCOMPARE(m_db->AdminExec("UPDATE ACM_owner SET OWNER_Name = 'Ann B', CARD_NUMBER = '" + cards
                                 + "', END_DATE = '2031-01-01', FingerPrint2Data = '" + QString(512, QLatin1Char('E'))
                                 + "' WHERE OWNER_CODE = 'P1'"),
                 QString());
        ACCESSRIGHT record = CardRecord("0000ab12", 15, 8);
        record.CARD_TYPE = 1;
        record.FingerPrint2Data = kFingerprint;
        Draw({record});
        QCOMPARE(m_db->AdminValue("SELECT CONCAT_WS('|', OWNER_Name, CARD_NUMBER, CARD_TYPE, END_DATE, "
                                  "LEFT(FingerPrint2Data, 1)) FROM ACM_owner WHERE OWNER_CODE = 'P1'"),
                 "Ann B|" + cards + "|1|2031-01-01|E");
        const STAFF* pAnn = Cached("P1");
        QCOMPARE(QStringList({pAnn->OWNER_Name, pAnn->CARD_NUMBER, QString::number(pAnn->CARD_TYPE),
                              pAnn->END_DATE.toString(Qt::ISODate), pAnn->FingerPrint2Data.left(1)}),
                 QStringList({"Ann B", cards, "1", "2031-01-01", "E"}));
        QCOMPARE(client().FindStaffByCard("CD34") ? client().FindStaffByCard("CD34")->OWNER_CODE : QString(),
                 cards.contains("CD34") ? QString("P1") : QString());
        QCOMPARE(RewriteMarks(), marks);
    }

    void rightsOfTheControllerAreRecorded_data()
    {
        QTest::addColumn<QString>("strCard");
        QTest::addColumn<int>("nDevice");
        QTest::addColumn<int>("nMask");
        QTest::addColumn<QString>("expectedRights");
        QTest::newRow("another door mask: replaced") << "0000ab12" << 15 << 12 << "00000000:15:12,00000000:16:15";
        QTest::newRow("a new controller: added") << "0000ab12" << 17 << 1
                                                 << "00000000:15:8,00000000:16:15,00000000:17:1";
        QTest::newRow("long card, whole, in another case") << "1234abcdef" << 17 << 8 << "00000000:17:8";
    }

    void rightsOfTheControllerAreRecorded()
    {
        QFETCH(QString, strCard);
        QFETCH(int, nDevice);
        QFETCH(int, nMask);
        QFETCH(QString, expectedRights);
        Draw({CardRecord(strCard, nDevice, nMask)});
        const STAFF* pStaff = client().FindStaff("", "", strCard == "1234abcdef" ? "1234ABCDEF" : "AB12");
        QCOMPARE(pStaff->DOOR_RIGHT_DOOR, expectedRights);
        QVERIFY(ShownOn("AddStaffRightToList").contains(pStaff->OWNER_CODE));
        QCOMPARE(m_db->AdminValue(QString("SELECT DOOR_CODE FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE = '%1' AND "
                                          "DEVICE_CODE = %2")
                                      .arg(pStaff->OWNER_CODE)
                                      .arg(nDevice)),
                 QString::number(nMask));
    }

    // The persons are found by card through an index: a card changed in the
    // cache since the last drawing finds its person, not a new one.
    void aCardChangedSinceTheLastDrawingFindsItsPerson()
    {
        Draw({CardRecord("0000ab12", 17, 1)});
        STAFF ann = *Cached("P1");
        ann.CARD_NUMBER = "CD34";
        // As the person dialog changes it: stored, then cached.
        QVERIFY(CDataBase::GetInstance()->ModifyStaff(ann, false, "P1", QString()));
        QVERIFY(client().ModifyStaffRecord(ann, "P1"));
        Draw({CardRecord("0000cd34", 16, 4)});
        QCOMPARE(Cached("P1")->DOOR_RIGHT_DOOR, QString("00000000:15:8,00000000:16:4,00000000:17:1"));
        QVERIFY(!Cached("0000cd34"));
        QVERIFY(!client().FindStaff("", "", "AB12"));
    }

    // Cards of one person from two controllers in one drawing: the person is
    // made once and holds both rights.
    void aCardNobodyHasMakesAPersonOnce()
    {
        Draw({CardRecord("00c0ffee", 15, 8, "01000000"), CardRecord("00c0ffee", 16, 4)});
        const STAFF* pNew = Cached("00c0ffee");
        QVERIFY(pNew);
        QCOMPARE(pNew->OWNER_Name, QString("00c0ffee"));
        QCOMPARE(pNew->CARD_NUMBER, QString("00C0FFEE"));
        QCOMPARE(pNew->DEPT_FULL_NAME, QString());
        QCOMPARE(pNew->DOOR_RIGHT_DOOR, QString("01000000:15:8,00000000:16:4"));
        QCOMPARE(persons().size(), size_t(3));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = '00c0ffee'"), QString("1"));
        QCOMPARE(m_db->AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = '00c0ffee'"),
                 QString("01000000:15:8,00000000:16:4"));
        QCOMPARE(ShownOn("AddStaffToList").count("00c0ffee"), 1);
        QCOMPARE(ShownOn("AddStaffRightToList").count("00c0ffee"), 1);
        QVERIFY(OrvoClientTestAccess::PersonsShown(client()).contains("00c0ffee"));
    }

    // Every card of a person's list is the person's, in any of its forms:
    // drawn back, each finds it and records its controller's right there;
    // none makes a person of its own, nor is refused as another's card.
    void everyCardOfAListFindsItsPerson()
    {
        QVERIFY(CDataBase::GetInstance()->AddStaff(Person("P3", "Cy", "11111111,00ab12cd")));
        window().ReloadPersons();
        Draw({CardRecord("11111111", 17, 8), CardRecord("AB12CD", 16, 4)});
        QStringList rights = Cached("P3")->DOOR_RIGHT_DOOR.split(',');
        rights.sort();
        QCOMPARE(rights, (QStringList{"00000000:16:4", "00000000:17:8"}));
        QCOMPARE(persons().size(), size_t(3));
        QCOMPARE(m_db->AdminValue("SELECT GROUP_CONCAT(CONCAT(DEVICE_CODE, ':', DOOR_CODE) ORDER BY DEVICE_CODE) "
                                  "FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE = 'P3'"),
                 QString("16:4,17:8"));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner"), QString("3"));
        QVERIFY(window().prompts().hintResults.filter(Tr("person card repeat")).isEmpty());
        // Each controller returned one card of the list: the other is still
        // to be written there.
        QCOMPARE(m_db->AdminValue("SELECT GROUP_CONCAT(DEVICE_CODE ORDER BY DEVICE_CODE) FROM "
                                  "ACM_ACCESS_RIGHT_REWRITE WHERE OWNER_CODE = 'P3'"),
                 QString("16,17"));
    }

    // A card is matched whole: one that only ends like a person's longer card
    // is another card, and its rights are not that person's.
    void aCardThatOnlyEndsLikeALongOneIsAnotherCard()
    {
        Draw({CardRecord("34abcdef", 17, 8)});
        QCOMPARE(Cached("P2")->DOOR_RIGHT_DOOR, QString());
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE = 'P2'"), QString("0"));
        const STAFF* pNew = Cached("34abcdef");
        QVERIFY(pNew);
        QCOMPARE(pNew->CARD_NUMBER, QString("34ABCDEF"));
        QCOMPARE(pNew->DOOR_RIGHT_DOOR, QString("00000000:17:8"));
    }

    // A record the database refuses is left out, said once in the hint; the
    // others of its batch are stored.
    void aRecordTheDatabaseRefusesChangesNoCache()
    {
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_change BEFORE UPDATE ON ACM_owner FOR EACH ROW BEGIN IF "
                                 "NEW.CARD_TYPE <> OLD.CARD_TYPE THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                 "'refused by the test'; END IF; END"),
                 QString());
        ACCESSRIGHT record = CardRecord("0000ab12", 15, 12);
        record.CARD_TYPE = 2;
        Draw({record, CardRecord("1234abcdef", 17, 8)});
        QCOMPARE(Cached("P1")->CARD_TYPE, 0);
        QCOMPARE(Cached("P1")->DOOR_RIGHT_DOOR, QString("00000000:15:8,00000000:16:15"));
        QCOMPARE(m_db->AdminValue("SELECT DOOR_CODE FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE = 'P1' AND "
                                  "DEVICE_CODE = 15"),
                 QString("8"));
        QCOMPARE(window().prompts().hintResults.filter("refused by the test").size(), 1);
        QCOMPARE(Cached("P2")->DOOR_RIGHT_DOOR, QString("00000000:17:8"));

        // The next drawing takes the record as usual.
        m_db->AdminExec("DROP TRIGGER refuse_change");
        Draw({record});
        QCOMPARE(Cached("P1")->CARD_TYPE, 2);
        QCOMPARE(Cached("P1")->DOOR_RIGHT_DOOR, QString("00000000:15:12,00000000:16:15"));
    }

    // A card no person has, whose right the database refuses: neither the
    // person nor the right is stored, and the card drawn again makes both.
    void aNewPersonWhoseRightIsRefusedIsNotStored()
    {
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_change BEFORE INSERT ON ACM_ACCESS_DEVICE_RIGHT FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'"),
                 QString());
        Draw({CardRecord("00c0ffee", 15, 8)});
        QVERIFY(window().prompts().hintResults.join(" ").contains("refused by the test"));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = '00c0ffee'"), QString("0"));
        QVERIFY(!Cached("00c0ffee"));
        QVERIFY(window().CallsOf("AddStaffToList").isEmpty());
        QVERIFY(!ShownOn("AddStaffRightToList").contains("00c0ffee"));

        m_db->AdminExec("DROP TRIGGER refuse_change");
        Draw({CardRecord("00c0ffee", 15, 8)});
        QVERIFY(Cached("00c0ffee"));
        QCOMPARE(m_db->AdminValue("SELECT DOOR_CODE FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE = '00c0ffee'"),
                 QString("8"));
    }

    void cancellingTheDrawEmptiesTheSelection()
    {
        OrvoClientTestAccess::OperIds(client()) = {"15", "16"};
        window().prompts().answers = {0};
        client().OnBtnClickDrawRight();
        QVERIFY(OrvoClientTestAccess::OperIds(client()).isEmpty());
        QCOMPARE(window().prompts().texts(),
                 QStringList{Tr("Confirm  draw right from selected devices?")});
        QCOMPARE(OrvoClientTestAccess::DevOperState(client()), 0);
    }
};

QTEST_MAIN(TestRightsDrawnBack)
#include "tst_rights_drawn_back.moc"
