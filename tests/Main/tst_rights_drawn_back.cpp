// Cards stored in a controller drawn back into the database: each card record
// finds its person by the card as the controller keeps it (or makes a person of
// the card), hands over the card data the controller holds, and records the
// controller right; the person and right lists follow.

#include "ListWindow.h"
#include "SharedDbFixture.h"

#include "Language.h"

#include <QtTest>

namespace {

const QString kFingerprint(512, QLatin1Char('B'));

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

    QString ChangeRows()
    {
        return m_db
            ->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', DEVICE_CODE) FROM `"
                          + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "` ORDER BY DEVICE_CODE")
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
        QCOMPARE(m_db.Clear({"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_RIGHT_REWRITE"}),
                 QString());
        QCOMPARE(m_db->AdminExec("DELETE FROM `" + CDataBase::GetInstance()->GetDeviceRightChangeTable() + "`"),
                 QString());
        m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_change");
        OrvoClientTestAccess::DeviceCache(client()) = {Controller(15, "127.0.0.2"), Controller(16, "127.0.0.3"),
                                                       Controller(17, "127.0.0.4")};
        StorePersons();
    }
    void cleanup() { m_db->AdminExec("DROP TRIGGER IF EXISTS refuse_change"); }

    // A controller's cards come faster than each is stored and shown: they
    // wait and go in a few a turn of the event loop, every one of them, and
    // the end of the read comes only after the last.
    void drawnCardsGoInAFewATurnBeforeTheReadsEnd()
    {
        window().Forget();
        for (int i = 0; i < 30; ++i)
            client().QueueDrawnCard("127.0.0.4", CardRecord(QString("C%1").arg(i, 7, 10, QChar('0')), 17, 1));
        client().DeviceProcessSlot("127.0.0.4", 1, 1, QString());
        const QString strDrawn = "SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE LIKE 'C%'";
        QCOMPARE(m_db->AdminValue(strDrawn), QString("0"));
        QVERIFY(window().prompts().hintResults.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!window().prompts().hintResults.isEmpty(), 20000);
        QCOMPARE(m_db->AdminValue(strDrawn), QString("30"));
        for (int i = 0; i < 30; ++i) {
            const STAFF* pDrawn = Cached(QString("C%1").arg(i, 7, 10, QChar('0')));
            QVERIFY(pDrawn);
            QCOMPARE(pDrawn->DOOR_RIGHT_DOOR, QString("00000000:17:1"));
        }
        QCOMPARE(window().prompts().hintResults.size(), 1);
    }

    void aRecordThatChangesNothingSendsNothing()
    {
        client().GetCardRightSlot("127.0.0.2", CardRecord("0000ab12", 15, 8));
        QVERIFY(window().Calls().isEmpty());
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
        client().GetCardRightSlot("127.0.0.2", record);
        const STAFF* pAnn = Cached("P1");
        QCOMPARE(pAnn->CARD_TYPE, 1);
        QCOMPARE(pAnn->FingerPrint1Data, QString(512, QLatin1Char('A')));
        QCOMPARE(pAnn->FingerPrint2Data, kFingerprint);
        QCOMPARE(pAnn->FingerPrint3Data, QString());
        QCOMPARE(window().ArgsOf("ChangeStaffToList").value(0).value(6).toString(), QString("P1"));
        // The controller read is left out of the rewrite; nothing is queued
        // as an edit of this client.
        QCOMPARE(RewriteMarks(), QString("P1:16"));
        QCOMPARE(ChangeRows(), QString());
    }

    void rightsOfTheControllerAreRecorded_data()
    {
        QTest::addColumn<QString>("strCard");
        QTest::addColumn<int>("nDevice");
        QTest::addColumn<int>("nMask");
        QTest::addColumn<QString>("expectedRights");
        QTest::addColumn<QString>("expectedSignal");
        QTest::newRow("another door mask: replaced") << "0000ab12" << 15 << 12 << "00000000:15:12,00000000:16:15"
                                                     << "ChangeStaffRightToList";
        QTest::newRow("a new controller: added") << "0000ab12" << 17 << 1 << "00000000:15:8,00000000:16:15,00000000:17:1"
                                                 << "AddStaffRightToList";
        QTest::newRow("long card, whole, in another case") << "1234abcdef" << 17 << 8 << ",00000000:17:8"
                                                           << "AddStaffRightToList";
    }

    void rightsOfTheControllerAreRecorded()
    {
        QFETCH(QString, strCard);
        QFETCH(int, nDevice);
        QFETCH(int, nMask);
        QFETCH(QString, expectedRights);
        QFETCH(QString, expectedSignal);
        client().GetCardRightSlot("", CardRecord(strCard, nDevice, nMask));
        const STAFF* pStaff = client().FindStaff("", "", strCard == "1234abcdef" ? "1234ABCDEF" : "AB12");
        QCOMPARE(pStaff->DOOR_RIGHT_DOOR, expectedRights);
        QCOMPARE(window().CallsOf({"AddStaffRightToList", "ChangeStaffRightToList"}).size(), 1);
        QCOMPARE(window().CallsOf(expectedSignal).size(), 1);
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
        client().GetCardRightSlot("", CardRecord("0000ab12", 17, 1));
        STAFF ann = *Cached("P1");
        ann.CARD_NUMBER = "CD34";
        QVERIFY(client().ModifyStaffRecord(ann, "P1"));
        client().GetCardRightSlot("", CardRecord("0000cd34", 16, 4));
        QCOMPARE(Cached("P1")->DOOR_RIGHT_DOOR, QString("00000000:15:8,00000000:16:4,00000000:17:1"));
        QVERIFY(!Cached("0000cd34"));
        QVERIFY(!client().FindStaff("", "", "AB12"));
    }

    void aCardNobodyHasMakesAPersonOnce()
    {
        client().GetCardRightSlot("", CardRecord("00c0ffee", 15, 8, "01000000"));
        client().GetCardRightSlot("", CardRecord("00c0ffee", 16, 4));
        const STAFF* pNew = Cached("00c0ffee");
        QVERIFY(pNew);
        QCOMPARE(pNew->OWNER_Name, QString("00c0ffee"));
        QCOMPARE(pNew->CARD_NUMBER, QString("00C0FFEE"));
        QCOMPARE(pNew->DEPT_FULL_NAME, QString());
        QCOMPARE(pNew->DOOR_RIGHT_DOOR, QString("01000000:15:8,00000000:16:4"));
        QCOMPARE(persons().size(), size_t(3));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = '00c0ffee'"), QString("1"));
        QCOMPARE(window().ArgsOf("AddStaffToList").size(), 1);
        QCOMPARE(window().ArgsOf("AddStaffToList")[0].value(6).toString(), QString("00c0ffee"));
        QCOMPARE(window().CallsOf("AddStaffRightToList").size(), 2);
        QVERIFY(OrvoClientTestAccess::PersonsShown(client()).contains("00c0ffee"));
    }

    // A card is matched whole: one that only ends like a person's longer card
    // is another card, and its rights are not that person's.
    void aCardThatOnlyEndsLikeALongOneIsAnotherCard()
    {
        client().GetCardRightSlot("", CardRecord("34abcdef", 17, 8));
        QCOMPARE(Cached("P2")->DOOR_RIGHT_DOOR, QString());
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE = 'P2'"), QString("0"));
        const STAFF* pNew = Cached("34abcdef");
        QVERIFY(pNew);
        QCOMPARE(pNew->CARD_NUMBER, QString("34ABCDEF"));
        QCOMPARE(pNew->DOOR_RIGHT_DOOR, QString("00000000:17:8"));
    }

    void aRecordTheDatabaseRefusesChangesNoCache()
    {
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_change BEFORE UPDATE ON ACM_owner FOR EACH ROW SIGNAL "
                                 "SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'"),
                 QString());
        ACCESSRIGHT record = CardRecord("0000ab12", 15, 12);
        record.CARD_TYPE = 2;
        client().GetCardRightSlot("", record);
        QCOMPARE(Cached("P1")->CARD_TYPE, 0);
        QCOMPARE(Cached("P1")->DOOR_RIGHT_DOOR, QString("00000000:15:8,00000000:16:15"));
        QVERIFY(window().prompts().hintResults.value(0).contains("refused by the test"));
        QVERIFY(window().Calls().isEmpty());

        // The next record is handled as usual.
        m_db->AdminExec("DROP TRIGGER refuse_change");
        client().GetCardRightSlot("", CardRecord("1234abcdef", 17, 8));
        QCOMPARE(window().CallsOf("AddStaffRightToList").size(), 1);
    }

    // A card no person has, whose right the database refuses: neither the
    // person nor the right is stored, and the card drawn again makes both.
    void aNewPersonWhoseRightIsRefusedIsNotStored()
    {
        QCOMPARE(m_db->AdminExec("CREATE TRIGGER refuse_change BEFORE INSERT ON ACM_ACCESS_DEVICE_RIGHT FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'"),
                 QString());
        client().GetCardRightSlot("", CardRecord("00c0ffee", 15, 8));
        QVERIFY(window().prompts().hintResults.value(0).contains("refused by the test"));
        QCOMPARE(m_db->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = '00c0ffee'"), QString("0"));
        QVERIFY(!Cached("00c0ffee"));
        QVERIFY(window().Calls().isEmpty());

        m_db->AdminExec("DROP TRIGGER refuse_change");
        client().GetCardRightSlot("", CardRecord("00c0ffee", 15, 8));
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
                 QStringList{TranslateToQString("Confirm  draw right from selected devices?")});
        QCOMPARE(OrvoClientTestAccess::DevOperState(client()), 0);
    }
};

QTEST_MAIN(TestRightsDrawnBack)
#include "tst_rights_drawn_back.moc"
