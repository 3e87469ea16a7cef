// Card numbers from the customer's card-change table (sync type 1): a person
// without a card takes the newest card code listed for the person's job number,
// unless another person holds that card.

#include "SyncTestFixture.h"

#include <QtTest>

class TestSyncCardNumbers : public QObject
{
    Q_OBJECT

private slots:
    void newestCardIsTakenOver()
    {
        SyncFixture fx("cards");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(1);
        CDataBase* pDb = fx.local.Start();
        QVERIFY2(pDb->GetSyncError().isEmpty(), qPrintable(pDb->GetSyncError()));
        QVERIFY(fx.local.AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER) VALUES "
                                   "('O''Neil', 'Neil', ''), ('P2', 'Two', ''), ('P3', 'Three', '777')")
                    .isEmpty());
        QVERIFY(fx.CustomerExec("INSERT INTO qcardchange VALUES ('O''Neil', 'A1', '2024-01-01 00:00:00'), "
                                "('O''Neil', ' a3', '2024-03-01 00:00:00'), ('O''Neil', 'A2', '2024-02-01 00:00:00'), "
                                "('P3', 'B1', '2024-01-01 00:00:00')")
                    .isEmpty());

        STAFF neil;
        neil.OWNER_CODE = "O'Neil";
        // The customer's number is kept whole, in the one case cards are stored in.
        QVERIFY2(pDb->SyncStaffCardNumber(&neil), qPrintable(pDb->GetLastError()));
        QCOMPARE(neil.CARD_NUMBER, QString("A3"));
        QCOMPARE(fx.local.AdminValue("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'O''Neil'"), QString("A3"));

        // Nobody listed: nothing changes, and that is no failure.
        STAFF two;
        two.OWNER_CODE = "P2";
        QVERIFY(pDb->SyncStaffCardNumber(&two));
        QCOMPARE(two.CARD_NUMBER, QString());

        // A person with a card is left alone, without asking the customer.
        int nStatements = 0;
        pDb->SetSyncStatementRunner([&](QSqlQuery&, const QString&, CDataBase::SyncFailure*) {
            ++nStatements;
            return false;
        });
        STAFF three;
        three.OWNER_CODE = "P3";
        three.CARD_NUMBER = "777";
        QVERIFY(pDb->SyncStaffCardNumber(&three));
        QCOMPARE(nStatements, 0);
        QCOMPARE(three.CARD_NUMBER, QString("777"));
        pDb->SetSyncStatementRunner(nullptr);
    }

    void cardOfAnotherPersonIsRefused()
    {
        SyncFixture fx("held");
        REQUIRE_SYNC_DB(fx);
        fx.ConfigureSqlServer(1);
        CDataBase* pDb = fx.local.Start();
        QVERIFY(fx.local.AdminExec("INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, CARD_NUMBER) VALUES "
                                   "('P1', 'One', ''), ('P2', 'Two', 'ab12'), ('P3', 'Three', '')")
                    .isEmpty());
        QVERIFY(fx.CustomerExec("INSERT INTO qcardchange VALUES ('P1', 'AB12', '2024-01-01 00:00:00'), "
                                "('P3', 'C3', '2024-01-01 00:00:00')")
                    .isEmpty());

        STAFF one;
        one.OWNER_CODE = "P1";
        QVERIFY(!pDb->SyncStaffCardNumber(&one));
        QVERIFY2(pDb->GetLastError().contains("AB12") && pDb->GetLastError().contains("Two")
                     && pDb->GetLastError().contains("P2"),
                 qPrintable(pDb->GetLastError()));
        QCOMPARE(one.CARD_NUMBER, QString());
        QCOMPARE(fx.local.AdminValue("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'P1'"), QString());

        // The list goes on past the refusal and collects it.
        std::vector<STAFF> staff(2);
        staff[0].OWNER_CODE = "P1";
        staff[1].OWNER_CODE = "P3";
        QVERIFY(!pDb->SyncStaffCardNumbers(&staff));
        QVERIFY(pDb->GetLastError().contains("P2"));
        QCOMPARE(staff[1].CARD_NUMBER, QString("C3"));
        QCOMPARE(fx.local.AdminValue("SELECT CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = 'P3'"), QString("C3"));
    }
};

QTEST_GUILESS_MAIN(TestSyncCardNumbers)
#include "tst_sync_card_numbers.moc"
