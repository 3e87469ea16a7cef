// Persons against the real server: the stored row, a code change carried into
// photos and rights, rights that must neither be lost nor inherited, the copy
// into the change tables, the readers' right state, and the photos with file
// names that stay inside the photo folder.

#include "Language.h"
#include "RightsFixture.h"
#include "SharedDbFixture.h"

#include <QDir>
#include <QHostAddress>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <QtTest>


namespace {

STAFF MakeStaff(const QString& strCode)
{
    STAFF staff;
    staff.OWNER_CODE = strCode;
    staff.OWNER_Name = "Name " + strCode;
    staff.OWNER_SEX = 1;
    staff.OWNER_BIRTHDAY = QDate(1990, 4, 12);
    staff.DEPT_ID = "Head\\Sales";
    staff.DEPT_FULL_NAME = "Head\\Sales";
    staff.POLITY_DEGREE = 3;
    staff.EDUCATIONAL = 4;
    staff.TYPE = 2;
    staff.CARD_NUMBER = "00" + strCode;
    staff.CARD_TYPE = 1;
    staff.USE_NUMBER = 255;
    staff.START_DATE = QDate(2026, 1, 1);
    staff.END_DATE = QDate(2036, 1, 1);
    staff.PASSWORD = "123456";
    staff.ORVOSTATUS = 1;
    staff.FingerPrint1Data = "AABBCC";
    return staff;
}

}  // namespace

class TestPersons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_pDb = m_fx.Start("persons");
        if (!m_pDb)
            return;
        QVERIFY2(m_pDb->GetLastError().isEmpty(), qPrintable(m_pDb->GetLastError()));
        m_strPhotoDir = m_fx->appDir.file("PersonPhoto");
    }

    void init()
    {
        REQUIRE_TEST_DB(m_fx->server);
        QCOMPARE(m_fx.Clear({"ACM_owner", "ACM_OWNER_EXIT", "ACM_OWNER_PIC", "ACM_ACCESS_DEVICE_RIGHT",
                                   "ACM_ACCESS_ROLE_RIGHT", "ACM_ACCESS_RIGHT_REWRITE"}), QString());
        m_fx->AdminExec("DELETE FROM `" + m_pDb->GetDeviceRightChangeTable() + "`");
        m_fx->AdminExec("DELETE FROM `" + m_pDb->GetRoleRightChangeTable() + "`");
        QDir(m_strPhotoDir).removeRecursively();
    }

    // --- Store -----------------------------------------------------------------------

    void addStoresThePersonAsTheDialogGaveIt()
    {
        STAFF staff = MakeStaff("100");
        staff.OWNER_Name = "O'Brien \"Jr\" %1 \\ end";
        staff.DEPT_FULL_NAME = "Head\\\\Sales";  // doubled by the caller
        staff.ATTSTATUS = 5;
        staff.FirstEnter = 3;
        staff.OWNER_ACCESS_RIGHT_STATE = 1;
        staff.SUPERPASSWORD = "999";
        QVERIFY2(m_pDb->AddStaff(staff), qPrintable(m_pDb->GetLastError()));

        QCOMPARE(m_fx->AdminValue("SELECT CONCAT_WS('|', ATTSTATUS, FirstEnter, OWNER_ACCESS_RIGHT_STATE, STATUS, "
                                  "ENGLISH_NAME, SUBSYSTEM, FINGER_MARK, DEPT_ID, DEPT_FULL_NAME) FROM ACM_owner"),
                 QString("0|0|2|1|englishname|111|1|Head\\Sales|Head\\Sales"));
        QCOMPARE(m_fx->AdminValue("SELECT CONCAT_WS('|', ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) FROM ACM_OWNER_EXIT "
                                  "WHERE OWNER_CODE = '100'"),
                 QString("0||"));

        std::vector<STAFF> persons;
        QVERIFY(m_pDb->GetAllStaff(&persons));
        QCOMPARE(persons.size(), size_t(1));
        const STAFF& read = persons[0];
        QCOMPARE(read.OWNER_Name, staff.OWNER_Name);
        QCOMPARE(read.DEPT_FULL_NAME, QString("Head\\Sales"));
        QCOMPARE(read.POLITY_DEGREE, 3);
        QCOMPARE(read.EDUCATIONAL, 4);
        QCOMPARE(read.TYPE, 2);
        QCOMPARE(read.OWNER_BIRTHDAY, QDate(1990, 4, 12));
        QCOMPARE(read.END_DATE, QDate(2036, 1, 1));
        QVERIFY(read.JOB_DATE.isNull());  // stored from a null date
        QCOMPARE(read.CARD_NUMBER, QString("00100"));
        QCOMPARE(read.SUPERPASSWORD, QString("999"));
        QCOMPARE(read.FingerPrint1Data, QString("AABBCC"));
        QCOMPARE(read.ROLE_CODE, QString("0"));
        QCOMPARE(read.OWNER_ACCESS_RIGHT_STATE, 2);
    }

    void namesAreStoredWholeOrRefused_data()
    {
        QTest::addColumn<QString>("strName");
        QTest::addColumn<bool>("bStored");
        QTest::newRow("emoji") << QString::fromUtf8("Ann \xf0\x9f\x98\x80") << true;
        QTest::newRow("rare CJK") << QString::fromUtf8("\xf0\xa0\x80\x80\xf0\xab\x9d\x86") << true;
        QTest::newRow("as long as the column") << QString(100, 'n') << true;
        QTest::newRow("longer than the column") << QString(101, 'n') << false;
    }
    void namesAreStoredWholeOrRefused()
    {
        QFETCH(QString, strName);
        QFETCH(bool, bStored);
        STAFF staff = MakeStaff("150");
        staff.OWNER_Name = strName;
        QCOMPARE(m_pDb->AddStaff(staff), bStored);
        if (bStored) {
            QCOMPARE(m_fx->AdminValue("SELECT OWNER_Name FROM ACM_owner"), strName);
        } else {
            QVERIFY2(m_pDb->GetLastError().contains("Data too long"), qPrintable(m_pDb->GetLastError()));
            QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_owner"), QString("0"));
        }
    }

    void addRefusesAnActiveCodeAndKeepsItsRights()
    {
        QVERIFY(m_pDb->AddStaff(MakeStaff("200")));
        GiveRights("200");

        STAFF other = MakeStaff("200");
        other.OWNER_Name = "Someone else";
        QVERIFY(!m_pDb->AddStaff(other));
        QVERIFY2(m_pDb->GetLastError().contains("Duplicate"), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminValue("SELECT OWNER_Name FROM ACM_owner WHERE OWNER_CODE = '200'"), QString("Name 200"));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE = '200'"), QString("2"));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE_RIGHT WHERE OWNER_CODE = '200'"), QString("1"));
        QCOMPARE(m_fx->AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = '200'"),
                 QString("01010101:3:15,01FFFFFF:5:8"));
    }

    // A controller keeps one record per card: a card another person holds is
    // refused at the store, whatever its case or place in the list; a card the
    // person already shared (older data) does not block other edits.
    void aCardAnotherPersonHoldsIsRefused_data()
    {
        QTest::addColumn<QString>("cards");
        QTest::addColumn<bool>("stored");
        QTest::newRow("the other's card") << "00210" << false;
        QTest::newRow("in other case, second in the list") << "X1, 00a10" << false;
        QTest::newRow("a card of its own") << "X1" << true;
        QTest::newRow("a shared card it held already") << "00211,X2" << true;
    }

    void aCardAnotherPersonHoldsIsRefused()
    {
        QFETCH(QString, cards);
        QFETCH(bool, stored);
        STAFF holder = MakeStaff("210");
        holder.CARD_NUMBER = "00210,00A10";
        QVERIFY(m_pDb->AddStaff(holder));
        QVERIFY(m_pDb->AddStaff(MakeStaff("211")));
        // Older data where two persons share a card.
        if (QString(QTest::currentDataTag()).contains("shared"))
            m_fx->AdminExec("UPDATE ACM_owner SET CARD_NUMBER = '00210,00A10,00211' WHERE OWNER_CODE = '210'");

        STAFF changed = MakeStaff("211");
        changed.CARD_NUMBER = cards;
        QCOMPARE(m_pDb->ModifyStaff(changed, true, "", ""), stored);
        QCOMPARE(m_fx->AdminValue("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = '211'"),
                 stored ? cards : QString("00211"));
        if (!stored)
            QCOMPARE(m_pDb->GetLastError(),
                     TranslateToQString("person card repeat") + ":Name 210(210) " + cards.split(',').last().trimmed()
                         + " ; ");
    }

    // One card is one person's, whatever form its number takes and wherever
    // it stands in a list: a new person and a changed one are refused alike,
    // the card and its holder named, nothing stored.
    void oneCardIsOnePersonsInAnyForm_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("named");  // the card the refusal names, "" when stored
        QTest::newRow("second in the holder's list") << "11111111,22222222" << "22222222" << "22222222";
        QTest::newRow("without its leading zeros") << "00210000,00A10000" << "A10000" << "A10000";
        QTest::newRow("in small letters") << "00210000,00A10000" << "00a10000" << "00a10000";
        QTest::newRow("a customer's short card") << "C1" << "000000C1" << "000000C1";
        QTest::newRow("second in the new list") << "C1" << "33333333, c1" << "c1";
        QTest::newRow("a longer number, zeros first") << "1234567" << "0001234567" << "0001234567";
        QTest::newRow("no card in common") << "11111111,22222222" << "33333333,12222222" << "";
    }

    void oneCardIsOnePersonsInAnyForm()
    {
        QFETCH(QString, held);
        QFETCH(QString, typed);
        QFETCH(QString, named);
        STAFF holder = MakeStaff("601");
        holder.CARD_NUMBER = held;
        QVERIFY2(m_pDb->AddStaff(holder), qPrintable(m_pDb->GetLastError()));
        QVERIFY(m_pDb->AddStaff(MakeStaff("602")));
        const QString strRefusal = TranslateToQString("person card repeat") + ":Name 601(601) " + named + " ; ";

        STAFF added = MakeStaff("603");
        added.CARD_NUMBER = typed;
        QCOMPARE(m_pDb->AddStaff(added), named.isEmpty());
        QCOMPARE(m_pDb->GetLastError(), named.isEmpty() ? QString() : strRefusal);
        // Stored, the new person's cards are its own from then on.
        STAFF changed = MakeStaff("602");
        changed.CARD_NUMBER = typed;
        QVERIFY(!m_pDb->ModifyStaff(changed, true, QString(), QString()));
        QCOMPARE(m_pDb->GetLastError(), named.isEmpty() ? TranslateToQString("person card repeat") + ":Name 603(603) "
                                                              + typed.split(',').first() + " ; "
                                                        : strRefusal);
        QStringList rows = {"601:" + held, "602:00602"};
        if (named.isEmpty())
            rows << "603:" + typed;
        QCOMPARE(m_fx->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', CARD_NUMBER) FROM ACM_owner ORDER BY OWNER_CODE"),
                 rows);
    }

    // The rule is the database's own: a statement of another program (or of
    // an older client) that gives a person a card another holds is refused
    // by the server; a card its person held already stays with it.
    void theServerRefusesASharedCardOnEveryPath()
    {
        STAFF holder = MakeStaff("611");
        holder.CARD_NUMBER = "0000AB12,C1";
        QVERIFY(m_pDb->AddStaff(holder));
        QVERIFY(m_pDb->AddStaff(MakeStaff("612")));
        for (const QString& strSql :
             {QString("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER) VALUES ('613', 'Raw', 'ab12')"),
              QString("UPDATE ACM_owner SET CARD_NUMBER = '00612, 000000c1' WHERE OWNER_CODE = '612'")}) {
            const QString strError = m_fx->AdminExec(strSql);
            QVERIFY2(strError.contains("is held by person 611"), qPrintable(strSql + ": " + strError));
        }
        QCOMPARE(m_fx->AdminColumn("SELECT CONCAT(OWNER_CODE, ':', CARD_NUMBER) FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"611:0000AB12,C1", "612:00612"}));
        // The holder's cards follow its code and go with it.
        QCOMPARE(m_fx->AdminExec("UPDATE ACM_owner SET OWNER_CODE = '614' WHERE OWNER_CODE = '611'"), QString());
        QCOMPARE(m_fx->AdminColumn("SELECT CONCAT(CARD_KEY, ':', OWNER_CODE) FROM ACM_OWNER_CARD ORDER BY CARD_KEY"),
                 QStringList({"000000C1:614", "00000612:612", "0000AB12:614"}));
        QVERIFY(m_pDb->DeleteStaff("614"));
        STAFF taker = MakeStaff("612");
        taker.CARD_NUMBER = "ab12";
        QVERIFY2(m_pDb->ModifyStaff(taker, false, QString(), QString()), qPrintable(m_pDb->GetLastError()));
    }

    // A database of an older version gets its persons' cards at the upgrade;
    // of two persons that share a card there, the first keeps it and the
    // other can still be saved with it.
    void theUpgradeTakesInTheCardsOfOlderData()
    {
        STAFF first = MakeStaff("621");
        first.CARD_NUMBER = "00621,0000ab12";
        QVERIFY(m_pDb->AddStaff(first));
        for (const char* pTrigger : {"tOwnerCardsInsert", "tOwnerCardsUpdate", "tOwnerCardsDelete"})
            QCOMPARE(m_fx->AdminExec(QString("DROP TRIGGER %1").arg(pTrigger)), QString());
        QCOMPARE(m_fx->AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER, STATUS) VALUES "
                                 "('622', 'Shares', 'AB12,00622', 1), ('623', 'Gone', '00623', 0)"),
                 QString());
        QVERIFY2(m_pDb->UpgradeDataBase(m_fx->dbName()), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminColumn("SELECT CONCAT(CARD_KEY, ':', OWNER_CODE) FROM ACM_OWNER_CARD ORDER BY CARD_KEY"),
                 QStringList({"00000621:621", "00000622:622", "0000AB12:621"}));
        STAFF shares = MakeStaff("622");
        shares.CARD_NUMBER = "AB12,00622,0000C622";
        QVERIFY2(m_pDb->ModifyStaff(shares, false, QString(), QString()), qPrintable(m_pDb->GetLastError()));
        QVERIFY2(m_pDb->UpgradeDataBase(m_fx->dbName()), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_OWNER_CARD"), QString("4"));
    }

    // A person deleted takes along every row pending for it in any client's
    // change tables and its rewrite marks, and its cards (held and dropped)
    // are queued for removal on every controller they may be on; a person
    // added later under the code finds nothing waiting, also rows left
    // behind under a code nobody held.
    void aCodeGivenAgainInheritsNothing()
    {
        const QString strOwn = QHostAddress(m_pDb->GetChangeClient().toUInt()).toString();
        STAFF gone = MakeStaff("700");
        gone.CARD_NUMBER = "00700,0000C700";
        QVERIFY(m_pDb->AddStaff(gone));
        GiveRights("700");
        m_fx->AdminExec("UPDATE ACM_owner SET OLD_CARD_NUMBER = '00799' WHERE OWNER_CODE = '700'");
        m_fx->AdminExec("INSERT INTO ACM_DEV_CONTROL (DEVICE_CODE, DEVICE_IP, ENABLE) VALUES (3, '127.0.0.3', 1), "
                        "(5, '127.0.0.5', 1), (6, '127.0.0.6', 1), (7, '127.0.0.7', 1)");
        QVERIFY(m_pDb->SaveRightChange(Right("700", 6, 8, "01FFFFFF", 1), 0));
        m_fx->AdminExec("INSERT INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) VALUES ('700', 7)");
        QVERIFY(m_pDb->UseChangeTablesOf("10.0.0.9"));
        QVERIFY(m_pDb->SaveRightChange(Right("700", 3, 4, "FF01FFFF", 1), 0));
        // Left behind under a code nobody holds (older data: a save of it is refused).
        const QString strOther = m_pDb->GetDeviceRightChangeTable();
        QCOMPARE(m_fx->AdminExec("INSERT INTO `" + strOther + "` (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                                 "Oper_Type, RecNumber) VALUES ('701', 4, 3, 'FF01FFFF', 1, -1)"),
                 QString());
        QVERIFY(m_pDb->UseChangeTablesOf(strOwn));

        QVERIFY2(m_pDb->DeleteStaff("700"), qPrintable(m_pDb->GetLastError()));
        const QString strPending = "SELECT COUNT(*) FROM (SELECT OWNER_CODE FROM `" + m_pDb->GetDeviceRightChangeTable()
                                   + "` UNION ALL SELECT OWNER_CODE FROM `" + m_pDb->GetRoleRightChangeTable()
                                   + "` UNION ALL SELECT OWNER_CODE FROM `" + strOther
                                   + "` UNION ALL SELECT OWNER_CODE FROM ACM_ACCESS_RIGHT_REWRITE) K "
                                     "WHERE OWNER_CODE = '%1'";
        QCOMPARE(m_fx->AdminValue(strPending.arg("700")), QString("0"));
        // Controllers 3 and 6 (pending), 5 (committed), 7 (marked); 3 also
        // through the right committed there.
        QStringList queued;
        for (int nDevice : {3, 5, 6, 7})
            for (const char* pCard : {"00700", "00799", "0000C700"})
                queued << QString("%1|%2|700").arg(nDevice).arg(pCard);
        queued.sort();
        QStringList rows = m_fx->AdminColumn("SELECT CONCAT_WS('|', DEVICE_CODE, CARD_NUMBER, OWNER_CODE) FROM "
                                             "ACM_CARD_REMOVAL");
        rows.sort();
        QCOMPARE(rows, queued);

        for (const char* pCode : {"700", "701"}) {
            QVERIFY2(m_pDb->AddStaff(MakeStaff(pCode)), qPrintable(m_pDb->GetLastError()));
            QCOMPARE(m_fx->AdminValue(strPending.arg(pCode)), QString("0"));
        }
        m_fx->AdminExec("DELETE FROM `" + strOther + "`");
        m_fx->AdminExec("DELETE FROM ACM_CARD_REMOVAL");
        m_fx->AdminExec("DELETE FROM ACM_DEV_CONTROL");
    }

    // What a delete must revoke first is read from the database: a right
    // committed, pending in any client's change tables, or marked for
    // rewriting; a cache that knows only the committed summary misses the rest.
    void personsHoldingRightsAreReadFromTheDatabase_data()
    {
        QTest::addColumn<QString>("strSetup");
        QTest::addColumn<bool>("bHolding");
        QTest::newRow("a committed right") << "INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                              "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('710', 8, 3, '01FFFFFF', 0, 1)"
                                           << true;
        QTest::newRow("a committed role with a door")
            << "INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type) VALUES "
               "('710', 4, '1', 0)"
            << true;
        QTest::newRow("a grant pending here") << "INSERT INTO %D (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, "
                                                 "Oper_Type) VALUES ('710', 8, 3, '01FFFFFF', 1)"
                                              << true;
        QTest::newRow("a role pending in another client")
            << "INSERT INTO %O (OWNER_CODE, ROLE_CODE, OLD_ROLE_CODE, TIME_TEMPLATE_ID, Oper_Type) VALUES "
               "('710', 4, -1, '1', 1)"
            << true;
        QTest::newRow("a rewrite mark") << "INSERT INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) VALUES "
                                           "('710', 3)"
                                        << true;
        QTest::newRow("another person's right") << "INSERT INTO %D (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                                   "TIME_TEMPLATE_ID, Oper_Type) VALUES ('711', 8, 3, '01FFFFFF', 1)"
                                                << false;
    }

    void personsHoldingRightsAreReadFromTheDatabase()
    {
        QFETCH(QString, strSetup);
        QFETCH(bool, bHolding);
        const QString strOwn = QHostAddress(m_pDb->GetChangeClient().toUInt()).toString();
        QVERIFY(m_pDb->UseChangeTablesOf("10.0.0.9"));
        const QString strOther = m_pDb->GetRoleRightChangeTable();
        QVERIFY(m_pDb->UseChangeTablesOf(strOwn));
        m_fx->AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) VALUES (0, 3, 4, 0)");
        for (const char* pCode : {"710", "711"})
            QVERIFY(m_pDb->AddStaff(MakeStaff(pCode)));
        QCOMPARE(m_fx->AdminExec(QString(strSetup)
                                     .replace("%D", "`" + m_pDb->GetDeviceRightChangeTable() + "`")
                                     .replace("%O", "`" + strOther + "`")),
                 QString());
        QSet<QString> holding;
        QVERIFY2(m_pDb->PersonsHoldingRights({"710", "712"}, &holding), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(holding, bHolding ? QSet<QString>{"710"} : QSet<QString>());
        m_fx->AdminExec("DELETE FROM `" + strOther + "`");
        m_fx->AdminExec("DELETE FROM ACM_ACCESS_ROLE_DOOR");
        m_fx->AdminExec("DELETE FROM ACM_ACCESS_RIGHT_REWRITE");
    }

    // "Sync cards" gives a customer's card only to a person still without
    // one: a card the operator gave meanwhile stays (with nothing recorded it
    // would have kept opening, replaced unseen). The card taken is no longer
    // a dropped one, the controllers of the person's rights are marked to
    // write it, and a card another holds is refused by name.
    void aCustomersCardGoesOnlyToAPersonWithoutOne()
    {
        for (const char* pCode : {"720", "721", "722"}) {
            STAFF staff = MakeStaff(pCode);
            staff.CARD_NUMBER.clear();
            QVERIFY(m_pDb->AddStaff(staff));
        }
        GiveRights("720");
        m_fx->AdminExec("UPDATE ACM_owner SET OLD_CARD_NUMBER = 'C1,00AA' WHERE OWNER_CODE = '720'");
        // The operator gives 721 a card after the run read it without one.
        m_fx->AdminExec("UPDATE ACM_owner SET CARD_NUMBER = '0000AAAA' WHERE OWNER_CODE = '721'");

        STAFF taker = MakeStaff("720"), late = MakeStaff("721"), other = MakeStaff("722");
        taker.CARD_NUMBER = late.CARD_NUMBER = other.CARD_NUMBER = QString();
        QString strError;
        QVERIFY2(m_pDb->StoreCustomerCard(&taker, "C1", &strError), qPrintable(strError));
        QCOMPARE(taker.CARD_NUMBER, QString("C1"));
        QVERIFY2(m_pDb->StoreCustomerCard(&late, "C9", &strError), qPrintable(strError));
        QCOMPARE(late.CARD_NUMBER, QString());
        QVERIFY(!m_pDb->StoreCustomerCard(&other, "000000C1", &strError));
        QCOMPARE(strError, TranslateToQString("person card repeat") + ":Name 720(720) 000000C1 ; ");
        QCOMPARE(other.CARD_NUMBER, QString());
        QCOMPARE(m_fx->AdminColumn("SELECT CONCAT_WS('|', OWNER_CODE, CARD_NUMBER, COALESCE(OLD_CARD_NUMBER, '')) "
                                   "FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"720|C1|00AA", "721|0000AAAA|", "722||"}));
        QCOMPARE(m_fx->AdminColumn("SELECT CONCAT(OWNER_CODE, '|', DEVICE_CODE) FROM ACM_ACCESS_RIGHT_REWRITE "
                                   "ORDER BY DEVICE_CODE"),
                 QStringList({"720|3", "720|5"}));
        m_fx->AdminExec("DELETE FROM ACM_ACCESS_RIGHT_REWRITE");
    }

    // A person another client deleted is not changed, and the change says so.
    void aChangeOfAPersonDeletedMeanwhileFails()
    {
        QVERIFY(m_pDb->AddStaff(MakeStaff("631")));
        QCOMPARE(m_fx->AdminExec("DELETE FROM ACM_owner WHERE OWNER_CODE = '631'"), QString());
        STAFF changed = MakeStaff("631");
        changed.OWNER_Name = "Too late";
        QVERIFY(!m_pDb->ModifyStaff(changed, true, QString(), QString()));
        QCOMPARE(m_pDb->GetLastError(), TranslateToQString("No such person:") + "631");
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_owner"), QString("0"));
    }

    // What a switch, the batch edit or a card given anew sets is stored on the
    // person as stored now: what another client changed since this client
    // read the person stays, a dropped card is kept for its removal, the
    // controllers of the person's card records are marked from the database,
    // a template fills an empty slot only, and a person gone is refused.
    void fieldsAreStoredOnThePersonAsStoredNow()
    {
        QVERIFY(m_pDb->AddStaff(MakeStaff("710")));
        QVERIFY(m_pDb->AddStaff(MakeStaff("711")));
        GiveRights("710");
        // Another client renames the person and gives it a second card.
        QCOMPARE(m_fx->AdminExec("UPDATE ACM_owner SET OWNER_Name = 'Theirs', CARD_NUMBER = '00710,00A7' "
                                 "WHERE OWNER_CODE = '710'"),
                 QString());
        StaffFields fields;
        fields.ORVOSTATUS = 0;
        fields.END_DATE = QDate(2031, 5, 1);
        fields.DEPT_FULL_NAME = "Head\\\\Night";
        fields.emptyFingerprints[0] = "DD";
        fields.emptyFingerprints[2] = "EE";
        bool bRewrite = false;
        QVERIFY2(m_pDb->StoreStaffFields("710", fields, &bRewrite), qPrintable(m_pDb->GetLastError()));
        QVERIFY(bRewrite);
        const QString strRow = "SELECT CONCAT_WS('|', OWNER_Name, CARD_NUMBER, ORVOSTATUS, START_DATE, END_DATE, "
                               "DEPT_ID, DEPT_FULL_NAME, FingerPrint1Data, FingerPrint3Data, COALESCE(OLD_CARD_NUMBER, "
                               "'')) FROM ACM_owner WHERE OWNER_CODE = '710'";
        QCOMPARE(m_fx->AdminValue(strRow),
                 QString("Theirs|00710,00A7|0|2026-01-01|2031-05-01|Head\\Night|Head\\Night|AABBCC|EE|"));
        QCOMPARE(m_fx->AdminColumn("SELECT DEVICE_CODE FROM ACM_ACCESS_RIGHT_REWRITE WHERE OWNER_CODE = '710' "
                                   "ORDER BY DEVICE_CODE"),
                 QStringList({"3", "5"}));
        STAFF read;
        QCOMPARE(m_pDb->ReadStoredStaff("710", &read), CDataBase::RowRead::Read);
        STAFF applied = read;
        fields.ApplyTo(&applied);
        QCOMPARE(applied.FingerPrint1Data, read.FingerPrint1Data);
        QCOMPARE(applied.FingerPrint3Data, read.FingerPrint3Data);

        // A new card list: the card it drops stays with the person for its
        // removal; another person's card is refused, nothing stored.
        StaffFields cards;
        cards.CARD_NUMBER = "00A7,00B7";
        QVERIFY(m_pDb->StoreStaffFields("710", cards));
        QCOMPARE(m_fx->AdminValue(strRow).section('|', -1), QString("00710"));
        cards.CARD_NUMBER = "00B7,711";
        cards.ORVOSTATUS = 1;
        QVERIFY(!m_pDb->StoreStaffFields("710", cards));
        QVERIFY2(m_pDb->GetLastError().contains("Name 711(711)"), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminValue(strRow).section('|', 1, 2), QString("00A7,00B7|0"));

        // A person without rights: nothing to write.
        QVERIFY(m_pDb->StoreStaffFields("711", fields, &bRewrite));
        QVERIFY(!bRewrite);
        // A person deleted meanwhile is no person to store on.
        QCOMPARE(m_fx->AdminExec("DELETE FROM ACM_owner WHERE OWNER_CODE = '711'"), QString());
        QVERIFY(!m_pDb->StoreStaffFields("711", fields));
        QCOMPARE(m_pDb->GetLastError(), TranslateToQString("No such person:") + "711");
    }

    // A form stores only the person it read: a change or a delete since, by
    // any other store, refuses it whole (its photo, its rights queued again,
    // a code change) with the other-operator text; what it stores leaves the
    // right state to the commit.
    void aFormStoresOnlyThePersonItRead_data()
    {
        QTest::addColumn<QString>("meanwhile");  // "" for nothing
        QTest::addColumn<QString>("told");
        QTest::newRow("nothing meanwhile") << "" << "";
        QTest::newRow("a card given")
            << "UPDATE ACM_owner SET CARD_NUMBER = '00C0' WHERE OWNER_CODE = '720'"
            << "Name 720(720): Another operator changed this person while it was open here.";
        QTest::newRow("a photo stored") << "photo"
                                        << "Name 720(720): Another operator changed this person while it was open here.";
        QTest::newRow("deleted") << "DELETE FROM ACM_owner WHERE OWNER_CODE = '720'"
                                 << "Name 720(720): Another operator deleted this person while it was open here.";
    }
    void aFormStoresOnlyThePersonItRead()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, told);
        QVERIFY(m_pDb->AddStaff(MakeStaff("720")));
        GiveRights("720");
        STAFF read;
        QCOMPARE(m_pDb->ReadStoredStaff("720", &read), CDataBase::RowRead::Read);
        QCOMPARE(read.OWNER_ACCESS_RIGHT_STATE, 1);
        if (meanwhile == "photo")
            QVERIFY(m_pDb->SaveStaffPicture("720", WriteImage("theirs.png", "PNG"), QString()));
        else if (!meanwhile.isEmpty())
            QCOMPARE(m_fx->AdminExec(meanwhile), QString());
        // The commit found the person without rights meanwhile (bookkeeping:
        // no change of the person).
        QCOMPARE(m_fx->AdminExec("UPDATE ACM_owner SET OWNER_ACCESS_RIGHT_STATE = 2 WHERE OWNER_CODE = '720'"),
                 QString());
        const QString strBefore = m_fx->AdminValue(
            "SELECT CONCAT_WS('|', OWNER_CODE, OWNER_Name, CARD_NUMBER, OWNER_ACCESS_RIGHT_STATE) FROM ACM_owner");
        const QString strPhotosBefore = m_fx->AdminValue("SELECT COUNT(*) FROM ACM_OWNER_PIC");

        STAFF typed = read;
        typed.OWNER_CODE = "721";
        typed.OWNER_Name = "Typed";
        bool bOvertaken = true;
        const bool bStored =
            m_pDb->ModifyReadStaff(typed, true, "720", WriteImage("typed.png", "PNG"), "Name 720(720)", &bOvertaken);
        QCOMPARE(bStored, told.isEmpty());
        QCOMPARE(bOvertaken, !told.isEmpty());
        if (!told.isEmpty()) {
            QVERIFY2(m_pDb->GetLastError().startsWith(told), qPrintable(m_pDb->GetLastError()));
            QCOMPARE(m_fx->AdminValue("SELECT CONCAT_WS('|', OWNER_CODE, OWNER_Name, CARD_NUMBER, "
                                      "OWNER_ACCESS_RIGHT_STATE) FROM ACM_owner"),
                     strBefore);
            QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_OWNER_PIC"), strPhotosBefore);
            QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_RIGHT_REWRITE WHERE OWNER_CODE IN ('720', "
                                      "'721')"),
                     QString("0"));
            return;
        }
        // Stored under the new code, the right state as the commit left it.
        QCOMPARE(m_fx->AdminValue("SELECT CONCAT_WS('|', OWNER_CODE, OWNER_Name, OWNER_ACCESS_RIGHT_STATE) FROM "
                                  "ACM_owner"),
                 QString("721|Typed|2"));
        QCOMPARE(m_fx->AdminValue("SELECT OWNER_CODE FROM ACM_OWNER_PIC"), QString("721"));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_RIGHT_REWRITE WHERE OWNER_CODE = '721'"),
                 QString("2"));
    }

    // Two clients store one new card for two persons at the same moment, each
    // on its own connection: both card checks are locking reads, so one store
    // wins and the other is refused with the winner named, once. The fixture
    // holds the person table until both stores wait on it, then lets them go
    // together.
    void twoStoresOfOneNewCardAtOnce_data()
    {
        QTest::addColumn<bool>("bFirstAdds");
        QTest::addColumn<bool>("bSecondAdds");
        QTest::newRow("two changed persons") << false << false;
        QTest::newRow("two imported persons") << true << true;
        QTest::newRow("an imported and a changed person") << true << false;
    }

    void twoStoresOfOneNewCardAtOnce()
    {
        QFETCH(bool, bFirstAdds);
        QFETCH(bool, bSecondAdds);
        const QString strCard = "00C0DE";
        for (const QString& strCode : {QString("301"), QString("302")})
            QVERIFY(m_pDb->AddStaff(MakeStaff(strCode)));
        QSqlQuery hold = m_fx->Admin();
        QVERIFY(hold.exec("START TRANSACTION"));
        // Every person row and the end of the table: both stores wait for
        // them (the card checks' scan, the new person's row), and neither
        // holds anything the other waits for until they go.
        QVERIFY(hold.exec("SELECT OWNER_CODE FROM ACM_owner FORCE INDEX (PRIMARY) FOR UPDATE"));

        struct Store
        {
            QString strCode;
            bool bAdd = false;
            bool bStored = false;
            QString strError;
        };
        Store stores[] = {{bFirstAdds ? "311" : "301", bFirstAdds}, {bSecondAdds ? "312" : "302", bSecondAdds}};
        std::vector<std::unique_ptr<QThread>> threads;
        // A check that fails lets the stores go and waits for them.
        const auto release = qScopeGuard([&] {
            hold.exec("ROLLBACK");
            for (auto& pThread : threads)
                pThread->wait();
        });
        for (Store& store : stores) {
            threads.emplace_back(QThread::create([this, &store, strCard] {
                STAFF staff = MakeStaff(store.strCode);
                staff.CARD_NUMBER = strCard;
                store.bStored = store.bAdd ? m_pDb->AddStaff(staff, QString(), {}, true)
                                           : m_pDb->ModifyStaff(staff, true, QString(), QString());
                store.strError = m_pDb->GetLastError();
            }));
            threads.back()->start();
        }
        // Both wait inside their stores before either may go on. Seen once
        // is enough: a store that still reads drops out of the list for a
        // moment between two statements, before it waits for good.
        QVERIFY(QTest::qWaitFor(
            [this] {
                return m_fx->AdminValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                        "ID <> CONNECTION_ID() AND DB = DATABASE() AND COMMAND = 'Query' "
                                        "AND INFO LIKE '%ACM_owner%'")
                       == "2";
            },
            20000));
        QVERIFY(hold.exec("COMMIT"));
        for (auto& pThread : threads)
            QVERIFY(pThread->wait(20000));

        QCOMPARE(int(stores[0].bStored) + int(stores[1].bStored), 1);
        const Store& winner = stores[0].bStored ? stores[0] : stores[1];
        const Store& loser = stores[0].bStored ? stores[1] : stores[0];
        QCOMPARE(winner.strError, QString());
        QCOMPARE(loser.strError,
                 TranslateToQString("person card repeat") + ":Name " + winner.strCode + "(" + winner.strCode + ") "
                     + strCard + " ; ");
        QCOMPARE(m_fx->AdminColumn("SELECT OWNER_CODE FROM ACM_owner WHERE CARD_NUMBER = '" + strCard + "'"),
                 QStringList{winner.strCode});
    }

    // A change of a person that was a deadlock's victim, at any of its
    // statements, runs again whole and is stored: the server had undone all
    // of it (it used to end there, failed with the deadlock's text, where the
    // store of a card another store took at once must say who holds it).
    void aChangeThatWasADeadlocksVictimRunsAgain()
    {
        QVERIFY(m_pDb->AddStaff(MakeStaff("401")));
        STAFF changed = MakeStaff("401");
        changed.CARD_NUMBER = "00C401";
        m_pDb->ArmStatementFault(0, CDataBase::StatementFault::None);
        QVERIFY2(m_pDb->ModifyStaff(changed, true, QString(), QString()), qPrintable(m_pDb->GetLastError()));
        const int nStatements = m_pDb->StatementsSinceArmed();
        m_pDb->DisarmStatementFault();
        QVERIFY(nStatements > 2);
        for (int k = 1; k <= nStatements; ++k) {
            QCOMPARE(m_fx->AdminExec("UPDATE ACM_owner SET CARD_NUMBER = '00401' WHERE OWNER_CODE = '401'"), QString());
            m_pDb->ArmStatementFault(k, CDataBase::StatementFault::Deadlock);
            const bool bStored = m_pDb->ModifyStaff(changed, true, QString(), QString());
            const QString strError = m_pDb->GetLastError();
            m_pDb->DisarmStatementFault();
            QVERIFY2(bStored, qPrintable(QString("deadlock at statement %1: %2").arg(k).arg(strError)));
            QCOMPARE(m_fx->AdminValue("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = '401'"), QString("00C401"));
        }
    }

    void aReusedCodeStartsWithoutRights()
    {
        // A removed person's row and rights that were left behind under its code.
        QVERIFY(m_pDb->AddStaff(MakeStaff("300")));
        GiveRights("300");
        m_fx->AdminExec("UPDATE ACM_owner SET STATUS = 0 WHERE OWNER_CODE = '300'");

        STAFF newcomer = MakeStaff("300");
        newcomer.OWNER_Name = "Newcomer";
        QVERIFY2(m_pDb->AddStaff(newcomer), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminValue("SELECT CONCAT(OWNER_Name, STATUS) FROM ACM_owner WHERE OWNER_CODE = '300'"),
                 QString("Newcomer1"));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_DEVICE_RIGHT"), QString("0"));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_ROLE_RIGHT"), QString("0"));
        QCOMPARE(m_fx->AdminValue("SELECT DOOR_RIGHT_DOOR FROM ACM_OWNER_EXIT WHERE OWNER_CODE = '300'"), QString(""));

        // Deleting a person takes its role right along, so the next person under
        // the code does not find it either.
        GiveRights("300");
        WritePhotoFiles("300", {".PNG", ".JPG", ".BMP"});
        m_fx->AdminExec("INSERT INTO ACM_OWNER_PIC (OWNER_CODE, PIC_FORMAT) VALUES ('300', 'PNG')");
        QVERIFY(m_pDb->DeleteStaff("300"));
        for (const char* pTable : {"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT",
                                   "ACM_OWNER_PIC"})
            QCOMPARE(m_fx->AdminValue(QString("SELECT COUNT(*) FROM %1").arg(pTable)), QString("0"));
        QCOMPARE(QDir(m_strPhotoDir).entryList(QDir::Files), QStringList());

        QVERIFY(m_pDb->DeleteStaff("300"));  // nothing left to delete: no failure
        QList<QString> none;
        QVERIFY(m_pDb->DeleteStaffList(&none));
    }

    // Many persons go in one transaction: the listed ones from every table
    // with their photos, the others untouched; a refusal of one keeps all.
    void manyPersonsGoTogetherOrNone()
    {
        for (const char* pCode : {"500", "501", "502"}) {
            QVERIFY(m_pDb->AddStaff(MakeStaff(pCode)));
            GiveRights(pCode);
            WritePhotoFiles(pCode, {".PNG"});
        }
        QCOMPARE(m_fx->AdminExec("CREATE TRIGGER REFUSE_501 BEFORE DELETE ON ACM_OWNER_EXIT FOR EACH ROW "
                                 "IF OLD.OWNER_CODE = '501' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                 "'refused by the test'; END IF"),
                 QString());
        const bool bRefused = !m_pDb->DeleteStaffs({"500", "501"});
        m_fx->AdminExec("DROP TRIGGER REFUSE_501");
        QVERIFY(bRefused);
        QVERIFY2(m_pDb->GetLastError().contains("refused by the test"), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminColumn("SELECT OWNER_CODE FROM ACM_owner ORDER BY OWNER_CODE"),
                 QStringList({"500", "501", "502"}));
        QCOMPARE(QDir(m_strPhotoDir).entryList(QDir::Files).size(), 3);

        QVERIFY2(m_pDb->DeleteStaffs({"500", "501", "nobody"}), qPrintable(m_pDb->GetLastError()));
        for (const char* pTable : {"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT"})
            QCOMPARE(m_fx->AdminColumn(QString("SELECT DISTINCT OWNER_CODE FROM %1").arg(pTable)),
                     QStringList({"502"}));
        QCOMPARE(QDir(m_strPhotoDir).entryList(QDir::Files).size(), 1);
        QVERIFY(m_pDb->DeleteStaffs({}));
    }

    void aNewCodeTakesPhotoAndRightsAlong()
    {
        QVERIFY(m_pDb->AddStaff(MakeStaff("400")));
        GiveRights("400");
        const QString strImage = WriteImage("face.png", "PNG");
        QVERIFY2(m_pDb->SaveStaffPicture("400", strImage, ""), qPrintable(m_pDb->GetLastError()));

        STAFF changed = MakeStaff("401");
        changed.DOOR_RIGHT_DOOR = "01010101:3:15";
        // A fault on demand in the last table of the rename: nothing moves, the
        // person row included.
        QCOMPARE(m_fx->AdminExec("CREATE TRIGGER REFUSE_RENAME BEFORE UPDATE ON ACM_OWNER_EXIT FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'"),
                 QString());
        const bool bRenamed = m_pDb->ModifyStaff(changed, false, "400", "");
        m_fx->AdminExec("DROP TRIGGER REFUSE_RENAME");
        QVERIFY(!bRenamed);
        QVERIFY2(m_pDb->GetLastError().contains("refused by the test"), qPrintable(m_pDb->GetLastError()));
        for (const char* pTable : {"ACM_owner", "ACM_OWNER_EXIT", "ACM_OWNER_PIC", "ACM_ACCESS_ROLE_RIGHT"})
            QCOMPARE(m_fx->AdminColumn(QString("SELECT OWNER_CODE FROM %1").arg(pTable)), QStringList({"400"}));
        QCOMPARE(m_fx->AdminColumn("SELECT DISTINCT OWNER_CODE FROM ACM_ACCESS_DEVICE_RIGHT"), QStringList({"400"}));

        QVERIFY2(m_pDb->ModifyStaff(changed, false, "400", ""), qPrintable(m_pDb->GetLastError()));
        for (const char* pTable : {"ACM_owner", "ACM_OWNER_EXIT", "ACM_OWNER_PIC", "ACM_ACCESS_ROLE_RIGHT"})
            QCOMPARE(m_fx->AdminColumn(QString("SELECT OWNER_CODE FROM %1").arg(pTable)), QStringList({"401"}));
        QCOMPARE(m_fx->AdminColumn("SELECT DISTINCT OWNER_CODE FROM ACM_ACCESS_DEVICE_RIGHT"), QStringList({"401"}));
        QCOMPARE(m_fx->AdminValue("SELECT OWNER_ACCESS_RIGHT_STATE FROM ACM_owner"), QString("1"));

        // The photo of the new code comes out of the database on first use.
        QString strPath;
        QVERIFY(m_pDb->GetStaffPicture("401", &strPath));
        QCOMPARE(strPath, m_strPhotoDir + "/401.PNG");
        QVERIFY(QFileInfo::exists(strPath));
    }

    void rewriteRightState_data()
    {
        QTest::addColumn<QString>("doorRights");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("stored");
        QTest::newRow("door rights win") << "01010101:3:15" << 2 << "1";
        QTest::newRow("above 2 is none") << "" << 7 << "2";
        QTest::newRow("kept") << "" << 1 << "1";
    }

    void rewriteRightState()
    {
        QFETCH(QString, doorRights);
        QFETCH(int, state);
        QFETCH(QString, stored);
        QVERIFY(m_pDb->AddStaff(MakeStaff("500")));
        m_fx->AdminExec("UPDATE ACM_owner SET MARRIAGESTATUS = '2', STATUS = 0 WHERE OWNER_CODE = '500'");
        STAFF staff = MakeStaff("500");
        staff.DOOR_RIGHT_DOOR = doorRights;
        staff.OWNER_ACCESS_RIGHT_STATE = state;
        QVERIFY(m_pDb->ModifyStaff(staff, false, "", ""));
        QCOMPARE(m_fx->AdminValue("SELECT CONCAT_WS('|', OWNER_ACCESS_RIGHT_STATE, MARRIAGESTATUS, STATUS) FROM ACM_owner"),
                 stored + "|2|1");
    }

    // A person stored with their rights to be written again: every controller
    // holding a card record of the person (a direct right, a door of the
    // role) is marked for rewriting, but the one left out; nothing is queued
    // as an edit of this client, and pending edits stay as they are.
    void rewriteMarksThePersonsControllersAndKeepsPendingOnes()
    {
        QVERIFY(m_pDb->AddStaff(MakeStaff("600")));
        GiveRights("600");
        QCOMPARE(m_fx->AdminExec("DELETE FROM ACM_ACCESS_RIGHT_REWRITE"), QString());
        QCOMPARE(m_fx->AdminExec("DELETE FROM ACM_ACCESS_ROLE_DOOR"), QString());
        QCOMPARE(m_fx->AdminExec("INSERT INTO ACM_ACCESS_ROLE_DOOR (DOOR_CODE, DEVICE_CODE, ROLE_CODE, Oper_Type) "
                                 "VALUES (0, 7, 4, 0), (1, 3, 4, 0), (0, 8, 9, 0)"),
                 QString());
        const QString strDeviceChanges = "`" + m_pDb->GetDeviceRightChangeTable() + "`";
        const QString strRoleChanges = "`" + m_pDb->GetRoleRightChangeTable() + "`";
        const QString strMarks = "SELECT CONCAT(OWNER_CODE, '|', DEVICE_CODE) FROM ACM_ACCESS_RIGHT_REWRITE "
                                 "ORDER BY OWNER_CODE, DEVICE_CODE";
        const QString strPending = "SELECT CONCAT_WS('|', DEVICE_CODE, Oper_Type) FROM " + strDeviceChanges
                                   + " UNION ALL SELECT CONCAT_WS('|', 'role', ROLE_CODE, Oper_Type) FROM "
                                   + strRoleChanges;

        QVERIFY2(m_pDb->ModifyStaff(MakeStaff("600"), true, "", "5"), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminColumn(strMarks), QStringList({"600|3", "600|7"}));
        QCOMPARE(m_fx->AdminColumn(strPending), QStringList());

        QCOMPARE(m_fx->AdminExec("INSERT INTO " + strDeviceChanges
                                 + " (OWNER_CODE, DOOR_CODE, DEVICE_CODE, TIME_TEMPLATE_ID, Oper_Type, RecNumber) "
                                   "VALUES ('600', 15, 3, '01010101', 3, 42)"),
                 QString());
        QVERIFY2(m_pDb->ModifyStaff(MakeStaff("600"), true, "", ""), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminColumn(strMarks), QStringList({"600|3", "600|5", "600|7"}));
        QCOMPARE(m_fx->AdminColumn(strPending), QStringList({"3|3"}));

        // A person without rights gets no marks and no error.
        QVERIFY(m_pDb->AddStaff(MakeStaff("601")));
        QVERIFY(m_pDb->ModifyStaff(MakeStaff("601"), true, "", ""));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_ACCESS_RIGHT_REWRITE WHERE OWNER_CODE = '601'"),
                 QString("0"));
        QCOMPARE(m_pDb->GetRightStaffCount(), 1);
    }

    // --- Queries -----------------------------------------------------------------------

    void readersDeriveTheRightState()
    {
        QVERIFY(m_pDb->AddStaff(MakeStaff("700")));  // only a role
        m_fx->AdminExec("UPDATE ACM_OWNER_EXIT SET ROLE_CODE = 4, ROLE_TIME_ID = '2' WHERE OWNER_CODE = '700'");
        QVERIFY(m_pDb->AddStaff(MakeStaff("701")));  // no summary row
        m_fx->AdminExec("DELETE FROM ACM_OWNER_EXIT WHERE OWNER_CODE = '701'");
        QVERIFY(m_pDb->AddStaff(MakeStaff("702")));  // door rights
        m_fx->AdminExec("UPDATE ACM_OWNER_EXIT SET DOOR_RIGHT_DOOR = '01FFFFFF:3:8' WHERE OWNER_CODE = '702'");
        m_fx->AdminExec("UPDATE ACM_owner SET OWNER_ACCESS_RIGHT_STATE = 1 WHERE OWNER_CODE = '700'");
        QVERIFY(m_pDb->AddStaff(MakeStaff("703")));  // removed
        m_fx->AdminExec("UPDATE ACM_owner SET STATUS = 0, SUPERPASSWORD = '1' WHERE OWNER_CODE = '703'");

        // A committed right of someone else: the legacy conversion that GetAllStaff
        // runs first then leaves the summary rows as they are.
        m_fx->AdminExec("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DEVICE_CODE, DOOR_CODE, TIME_TEMPLATE_ID) "
                        "VALUES ('elsewhere', 99, 8, '01FFFFFF')");
        std::vector<STAFF> persons;
        QVERIFY(m_pDb->GetAllStaff(&persons));
        m_fx->AdminExec("DELETE FROM ACM_ACCESS_DEVICE_RIGHT WHERE OWNER_CODE = 'elsewhere'");
        QMap<QString, STAFF> byCode;
        for (const STAFF& staff : persons)
            byCode.insert(staff.OWNER_CODE, staff);
        QCOMPARE(byCode.keys(), QStringList({"700", "701", "702"}));
        QCOMPARE(byCode["700"].OWNER_ACCESS_RIGHT_STATE, 1);
        QCOMPARE(byCode["700"].ROLE_CODE, QString("4"));
        QCOMPARE(byCode["701"].OWNER_ACCESS_RIGHT_STATE, 2);
        QCOMPARE(byCode["701"].ROLE_CODE, QString());
        QCOMPARE(byCode["702"].OWNER_ACCESS_RIGHT_STATE, 1);
        QCOMPARE(byCode["702"].DOOR_RIGHT_DOOR, QString("01FFFFFF:3:8"));
        // The stored state only follows the door rights.
        QCOMPARE(m_fx->AdminColumn("SELECT OWNER_ACCESS_RIGHT_STATE FROM ACM_owner WHERE STATUS = 1 ORDER BY OWNER_CODE"),
                 QStringList({"2", "2", "1"}));

        // Without the summary columns every record reads as holding nothing.
        persons.clear();
        QVERIFY(m_pDb->GetStaffBySql(&persons, "SELECT * FROM ACM_owner WHERE OWNER_CODE = '702'"));
        QCOMPARE(persons.size(), size_t(1));
        QCOMPARE(persons[0].ROLE_CODE, QString("0"));
        QCOMPARE(persons[0].OWNER_ACCESS_RIGHT_STATE, 2);
        QVERIFY(!m_pDb->GetStaffBySql(&persons, "SELECT * FROM no_such_table"));
        QCOMPARE(persons.size(), size_t(1));

        STAFF single;
        single.OWNER_CODE = "702";
        single.EDUCATIONAL = 9;  // the single read leaves it
        QVERIFY(m_pDb->GetStaff(&single));
        QCOMPARE(single.OWNER_Name, QString("Name 702"));
        QCOMPARE(single.EDUCATIONAL, 9);
    }

    void superPasswordCount()
    {
        for (const char* pCode : {"800", "801", "802"}) {
            const QString strCode = QString::fromLatin1(pCode);
            STAFF staff = MakeStaff(strCode);
            staff.SUPERPASSWORD = strCode == "802" ? "" : "4321";
            QVERIFY(m_pDb->AddStaff(staff));
        }
        QCOMPARE(m_pDb->GetSuperPasswordCount(""), 2);
        QCOMPARE(m_pDb->GetSuperPasswordCount("800"), 1);
        m_fx->AdminExec("UPDATE ACM_owner SET STATUS = 0 WHERE OWNER_CODE = '801'");
        QCOMPARE(m_pDb->GetSuperPasswordCount(""), 1);
    }

    // --- Photos ------------------------------------------------------------------------

    void photosAreStoredAndCached()
    {
        QVERIFY(m_pDb->AddStaff(MakeStaff("12")));
        QVERIFY(m_pDb->SaveStaffPicture("12", WriteImage("face.jpeg", "JPEG"), ""));
        QCOMPARE(m_fx->AdminValue("SELECT PIC_FORMAT FROM ACM_OWNER_PIC WHERE OWNER_CODE = '12'"), QString("JPEG"));
        QVERIFY(QFileInfo::exists(m_strPhotoDir + "/12.JPEG"));

        QVERIFY(m_pDb->SaveStaffPicture("12", WriteImage("nodot", "PNG"), ""));
        QCOMPARE(m_fx->AdminValue("SELECT PIC_FORMAT FROM ACM_OWNER_PIC WHERE OWNER_CODE = '12'"), QString("JPG"));
        QVERIFY(QFileInfo::exists(m_strPhotoDir + "/12.JPG"));

        WritePhotoFiles("12", {".PNG"});
        QString strPath;
        QVERIFY(m_pDb->GetStaffPicture("12", &strPath));
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(m_strPhotoDir + "/12.JPG?") + "\\d\\d$")
                     .match(strPath)
                     .hasMatch(),
                 qPrintable(strPath));

        QVERIFY(m_pDb->GetStaffPicture("13", &strPath));  // no file, no row
        QCOMPARE(strPath, QString());

        // A file that is no image of the accepted formats changes nothing.
        const QString strOther = m_fx->appDir.file("face.exe");
        m_fx->appDir.write("face.exe", "MZ");
        QVERIFY(!m_pDb->SaveStaffPicture("12", strOther, ""));
        QVERIFY(!m_pDb->GetLastError().isEmpty());
        QCOMPARE(m_fx->AdminValue("SELECT PIC_FORMAT FROM ACM_OWNER_PIC WHERE OWNER_CODE = '12'"), QString("JPG"));
        QVERIFY(!m_pDb->SaveStaffPicture("12", m_fx->appDir.file("missing.png"), ""));
    }

    // A new person, the departments its path needs and its photo are stored
    // together or not at all; a photo is cached only once it is stored.
    void personDepartmentsAndPhotoTogether()
    {
        const DEPARTMENT dept{"d9", "d9", "d9", "New\\Dept", ""};
        QVERIFY(!m_pDb->AddStaff(MakeStaff("41"), m_fx->appDir.file("missing.png"), {dept}));
        QVERIFY2(m_pDb->GetLastError().contains("missing.png"), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = '41'"), QString("0"));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_OWNER_EXIT WHERE OWNER_CODE = '41'"), QString("0"));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEPT WHERE DEPT_ID = 'd9'"), QString("0"));

        QVERIFY2(m_pDb->AddStaff(MakeStaff("41"), WriteImage("p41.png", "PNG"), {dept}),
                 qPrintable(m_pDb->GetLastError()));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_owner WHERE OWNER_CODE = '41'"), QString("1"));
        QCOMPARE(m_fx->AdminValue("SELECT COUNT(*) FROM ACM_DEPT WHERE DEPT_ID = 'd9'"), QString("1"));
        QCOMPARE(m_fx->AdminValue("SELECT PIC_FORMAT FROM ACM_OWNER_PIC WHERE OWNER_CODE = '41'"), QString("PNG"));
        QVERIFY(QFileInfo::exists(m_strPhotoDir + "/41.PNG"));

        QCOMPARE(m_fx->AdminExec("CREATE TRIGGER refuse_photo BEFORE INSERT ON ACM_OWNER_PIC FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'photo refused by the test'"),
                 QString());
        const bool bSaved = m_pDb->SaveStaffPicture("42", WriteImage("p42.png", "PNG"), "");
        const QString strError = m_pDb->GetLastError();
        m_fx->AdminExec("DROP TRIGGER refuse_photo");
        QVERIFY(!bSaved);
        QVERIFY(strError.contains("photo refused by the test"));
        QVERIFY(!QFileInfo::exists(m_strPhotoDir + "/42.PNG"));
    }

    void photoFilesStayInsideThePhotoFolder_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("ordinary") << "E-1042_a.b" << "E-1042_a.b";
        QTest::newRow("parent") << "../../evil" << "%2E.%2F..%2Fevil";
        QTest::newRow("dot dot") << ".." << "%2E.";
        QTest::newRow("absolute") << "/tmp/x" << "%2Ftmp%2Fx";
        QTest::newRow("percent") << "%2F" << "%252F";
        QTest::newRow("letters") << "Müller" << "Müller";
    }

    void photoFilesStayInsideThePhotoFolder()
    {
        QFETCH(QString, code);
        QFETCH(QString, fileName);
        QVERIFY(m_pDb->AddStaff(MakeStaff(code)));
        QVERIFY2(m_pDb->SaveStaffPicture(code, WriteImage("p.png", "PNG"), ""), qPrintable(m_pDb->GetLastError()));
        QCOMPARE(QDir(m_strPhotoDir).entryList(QDir::Files), QStringList({fileName + ".PNG"}));

        QDir(m_strPhotoDir).removeRecursively();
        QString strPath;
        QVERIFY(m_pDb->GetStaffPicture(code, &strPath));  // extracted again
        QCOMPARE(strPath, m_strPhotoDir + "/" + fileName + ".PNG");
        QVERIFY(QFileInfo::exists(strPath));

        QVERIFY(m_pDb->DeleteStaff(code));
        QVERIFY(m_pDb->DeleteStaff(code));
        QCOMPARE(QDir(m_strPhotoDir).entryList(QDir::Files), QStringList());
    }

    void aStoredFormatThatIsNoImageExtensionIsWrittenAsJpg()
    {
        QFile image(WriteImage("p.png", "PNG"));
        QVERIFY(image.open(QIODevice::ReadOnly));
        QSqlQuery query = m_fx->Admin();
        query.prepare("INSERT INTO ACM_OWNER_PIC (OWNER_CODE, OWNER_PIC, PIC_FORMAT) VALUES ('21', ?, '/../../X')");
        query.addBindValue(image.readAll());
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        QString strPath;
        QVERIFY(m_pDb->GetStaffPicture("21", &strPath));
        QCOMPARE(strPath, m_strPhotoDir + "/21.JPG");
        QCOMPARE(QDir(m_strPhotoDir).entryList(QDir::Files), QStringList({"21.JPG"}));
    }

    void aConfiguredPhotoFolderHoldsThePhotos()
    {
        const QString strFolder = m_fx->appDir.file("photos");  // set without its closing separator
        m_fx->SetConfigValue("Config.ini", "SystemSet/PersonPhoto", strFolder);
        m_pDb = m_fx->Start();
        m_fx->SetConfigValue("Config.ini", "SystemSet/PersonPhoto", "");
        QVERIFY(m_pDb->AddStaff(MakeStaff("31")));
        const bool bSaved = m_pDb->SaveStaffPicture("31", WriteImage("p.png", "PNG"), "");
        m_pDb = m_fx->Start();
        QVERIFY(bSaved);
        QCOMPARE(QDir(strFolder).entryList(QDir::Files), QStringList({"31.PNG"}));
    }

    void cleanupTestCase() { m_fx.Release(); }

private:
    // Device rights on controllers 3 and 5, role 4, and the summary, as the
    // commit of written rights leaves them.
    void GiveRights(const QString& strCode)
    {
        QCOMPARE(m_fx->AdminExec(QString("INSERT INTO ACM_ACCESS_DEVICE_RIGHT (OWNER_CODE, DOOR_CODE, DEVICE_CODE, "
                                         "TIME_TEMPLATE_ID, Oper_Type, RecNumber) VALUES ('%1', 15, 3, '01010101', 0, 42), "
                                         "('%1', 8, 5, '01FFFFFF', 0, 42)")
                                     .arg(strCode)),
                 QString());
        QCOMPARE(m_fx->AdminExec(QString("INSERT INTO ACM_ACCESS_ROLE_RIGHT (OWNER_CODE, ROLE_CODE, TIME_TEMPLATE_ID, "
                                         "Oper_Type, RecNumber) VALUES ('%1', 4, '2', 0, 42)")
                                     .arg(strCode)),
                 QString());
        m_fx->AdminExec(QString("UPDATE ACM_OWNER_EXIT SET ROLE_CODE = 4, ROLE_TIME_ID = '2', "
                                "DOOR_RIGHT_DOOR = '01010101:3:15,01FFFFFF:5:8' WHERE OWNER_CODE = '%1'")
                            .arg(strCode));
    }

    QString WriteImage(const QString& strName, const char* pFormat)
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString strPath = m_fx->appDir.file(strName);
        QFile::remove(strPath);
        [&] { QVERIFY(image.save(strPath, pFormat)); }();
        return strPath;
    }

    void WritePhotoFiles(const QString& strCode, const QStringList& extensions)
    {
        QDir().mkpath(m_strPhotoDir);
        for (const QString& strExtension : extensions)
            m_fx->appDir.write("PersonPhoto/" + strCode + strExtension, "x");
    }

    SharedDbFixture m_fx;
    CDataBase* m_pDb = nullptr;
    QString m_strPhotoDir;
};

QTEST_GUILESS_MAIN(TestPersons)
#include "tst_persons.moc"
