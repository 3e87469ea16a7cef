// Operator accounts with hashed passwords, and the card-check settings with their
// history, against the real server.

#include "DbTestFixture.h"

#include <QtTest>

// Runs operator accounts and card-check settings through CDataBase and checks each result twice:
// by what its methods return and by what the fixture's own SQL reads from the tables. Each test
// builds its own fixture under its own name, requires the server, and only then calls Start, which
// seeds one account and one settings row; the expected counts include those. The account tests
// follow a password from plain text to a hash that verifies. The settings tests follow a row from
// being in force (CITY_ID 0) to being history (CITY_ID 1), and check that the getters agree with
// the table after stores that succeed, fail or are refused.
class TestSysUsers : public QObject
{
    Q_OBJECT

private slots:
    void accountsAreReadAndRewritten()
    {
        DbTestFixture fx("users");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        QVERIFY(pDb->GetLastError().isEmpty());

        // Quote and backslash would break or change a statement that doesn't escape them, and %8
        // and %1 are place markers to QString::arg, so a text put in before a later arg call would
        // come back altered.
        const QString strMemo = "O'Brien \\ 50%_ %8 %1";
        const QDateTime loginTime(QDate(2024, 3, 5), QTime(7, 8, 9));
        QVERIFY(pDb->AddSysUser("op1", "start'pw", "Area\\Hall", "Dept", 1, loginTime, "10.0.0.9", strMemo));

        // One blank entry is there beforehand, so the size below is 3: the blank one, the seeded
        // account and op1.
        std::vector<SYS_USER_INFO> users(1);  // the list is appended to, not cleared
        QVERIFY(pDb->GetAllSysUser(&users));
        QCOMPARE(users.size(), size_t(3));
        SYS_USER_INFO op;
        for (const SYS_USER_INFO& user : users)
            if (user.USER_ID == "op1")
                op = user;
        QCOMPARE(op.MANAGE_AREA, QString("Area\\Hall"));
        QCOMPARE(op.USER_TYPE, 1);
        QCOMPARE(op.USER_LOGINTIME, loginTime);
        QCOMPARE(op.USER_MEMO, strMemo);
        // Nothing holds the password itself.
        QVERIFY(op.USER_PWD != "start'pw");
        QVERIFY(CDataBase::VerifySysUserPassword(op.USER_PWD, "start'pw"));
        // Differs from the password in the case of the last letter alone.
        QVERIFY(!CDataBase::VerifySysUserPassword(op.USER_PWD, "start'pW"));
        // A stored plain text doesn't verify even against itself, so an account whose password was
        // never hashed can't log in by this check.
        QVERIFY(!CDataBase::VerifySysUserPassword("start'pw", "start'pw"));

        // A login writes back the record it read: the hash stays the same hash.
        const QString strHash = op.USER_PWD;
        op.USER_LOGINTIME = QDateTime(QDate(2024, 4, 1), QTime(12, 0, 0));
        QVERIFY(pDb->ModifySysUser(op));
        QCOMPARE(pDb->GetSysUserPassword("op1"), strHash);
        QCOMPARE(fx.AdminValue("SELECT CONCAT(USER_LOGINTIME, '|', USER_MEMO) FROM ACM_SYS_USER WHERE USER_ID = 'op1'"),
                 "2024-04-01 12:00:00|" + strMemo);

        // A password change hands in the new password in plain text.
        op.USER_PWD = "new pw";
        // USER_PWD carries either form: the hash read earlier was stored unchanged, while this
        // plain text has to be hashed on the way in.
        QVERIFY(pDb->ModifySysUser(op));
        const QString strNewHash = pDb->GetSysUserPassword("op1");
        QVERIFY(CDataBase::VerifySysUserPassword(strNewHash, "new pw"));
        QVERIFY(!CDataBase::VerifySysUserPassword(strNewHash, "start'pw"));

        // Ids are values, not statement text.
        op.USER_ID = "op1' OR '1'='1";
        QVERIFY(pDb->ModifySysUser(op));
        // op1 is the one account of type 1. Were the id taken as a condition, the seeded account
        // would get type 1 as well and the count would be 2; an insert under the unknown id would
        // give 2 too.
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_SYS_USER WHERE USER_TYPE = 1"), QString("1"));
        QCOMPARE(pDb->GetSysUserPassword("nobody"), QString());
        // Deleting an id that matches no row still succeeds. Both accounts remain; as a condition,
        // the id would have matched them all and left 0.
        QVERIFY(pDb->DeleteSysUser("op1' OR '1'='1"));
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_SYS_USER"), QString("2"));
        QVERIFY(pDb->DeleteSysUser("op1"));
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_SYS_USER"), QString("1"));

        QCOMPARE(fx.AdminExec("DELETE FROM ACM_SYS_USER"), QString());
        std::vector<SYS_USER_INFO> none;
        // An empty table is a successful read of nothing, not a failure.
        QVERIFY(pDb->GetAllSysUser(&none));
        QVERIFY(none.empty());
    }

    void plainPasswordsOfAnOlderDatabaseBecomeHashes()
    {
        DbTestFixture fx("plainpwd");
        REQUIRE_TEST_DB(fx.server);
        fx.Start();
        // An older database: a narrow password column holding plain text.
        QCOMPARE(fx.AdminExec("UPDATE ACM_SYS_USER SET USER_PWD = 'secret' WHERE USER_ID = 'admin'"), QString());
        // Narrowed only after the plain text is in: a longer value still in the column would be
        // cut or make the change fail.
        QCOMPARE(fx.AdminExec("ALTER TABLE ACM_SYS_USER MODIFY COLUMN USER_PWD varchar(20)"), QString());
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_SYS_USER (USER_ID, USER_PWD, USER_LOGINTIME) VALUES "
                              "('op', 'op''s', 'not a time')"),
                 QString());

        // This start does the conversion. A hash cut to the column's 20 characters would not
        // verify below, so the check covers its storage as well.
        CDataBase* pDb = fx.Start();
        QVERIFY2(pDb->GetLastError().isEmpty(), qPrintable(pDb->GetLastError()));
        std::vector<SYS_USER_INFO> users;
        QVERIFY(pDb->GetAllSysUser(&users));
        QCOMPARE(users.size(), size_t(2));
        for (const SYS_USER_INFO& user : users) {
            const QString strPlain = user.USER_ID == "admin" ? "secret" : "op's";
            QVERIFY(user.USER_PWD != strPlain);
            QVERIFY2(CDataBase::VerifySysUserPassword(user.USER_PWD, strPlain), qPrintable(user.USER_ID));
            // A login time that can't be parsed reads as an invalid date and doesn't fail the
            // list.
            if (user.USER_ID == "op")
                QVERIFY(!user.USER_LOGINTIME.isValid());
        }
        // A later start leaves the hashes alone.
        const QStringList hashes = fx.AdminColumn("SELECT USER_PWD FROM ACM_SYS_USER ORDER BY USER_ID");
        fx.Start();
        QCOMPARE(fx.AdminColumn("SELECT USER_PWD FROM ACM_SYS_USER ORDER BY USER_ID"), hashes);
    }

    void checkCardSettingsKeepTheirHistory()
    {
        DbTestFixture fx("checkcard");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        // The start read the seeded settings.
        QCOMPARE(pDb->GetCheckCardType(), 1);
        QCOMPARE(pDb->GetCheckCardPassword(), QString("3A4780564DAE7AF1"));
        QCOMPARE(pDb->GetPsamCardSlot(), 0);

        CHECKCARD_INFO info;
        // 9 differs from both seeded values, 1 and 0, so a field the read leaves untouched shows
        // up.
        info.CHECKCARD_TYPE = 9;
        info.PSAMCARD_SLOT = 9;
        QVERIFY(pDb->GetCheckCardInfo(&info));
        QCOMPARE(info.CHECKCARD_TYPE, 1);
        QCOMPARE(info.CHECKCARD_PASSWORD, QString("3A4780564DAE7AF1"));
        QCOMPARE(info.PSAMCARD_SLOT, 0);

        CHECKCARD_INFO first;
        first.CHECKCARD_TYPE = 2;
        first.CHECKCARD_PASSWORD = "K1'\\";
        first.PSAMCARD_SLOT = 1;
        QVERIFY(pDb->SetCheckCardInfo(first));
        CHECKCARD_INFO second;
        second.CHECKCARD_TYPE = 1;
        second.CHECKCARD_PASSWORD = "K2";
        second.PSAMCARD_SLOT = 2;
        QVERIFY(pDb->SetCheckCardInfo(second));
        QVERIFY(pDb->GetLastError().isEmpty());
        QCOMPARE(pDb->GetCheckCardType(), 1);
        QCOMPARE(pDb->GetCheckCardPassword(), QString("K2"));
        QCOMPARE(pDb->GetPsamCardSlot(), 2);

        // Each store moves the row in force from CITY_ID 0 to 1 and adds its own. The seeded row
        // and K1 therefore begin with 10, and K2, in force, with 00.
        QCOMPARE(fx.AdminColumn("SELECT CONCAT(CITY_ID, COMPANY_ID, '|', CHECKCARD_TYPE, '|', CHECKCARD_PASSWORD, '|', "
                                "PSAMCARD_SLOT) FROM ACM_SYS_CHECKCARD_INFO ORDER BY ID"),
                 QStringList({"10|1|3A4780564DAE7AF1|0", "10|2|K1'\\|1", "00|1|K2|2"}));
        QCOMPARE(fx.AdminValue("SELECT USER_LOGINIP FROM ACM_SYS_CHECKCARD_INFO WHERE CITY_ID = '0'"),
                 pDb->GetLocalIp());
        CHECKCARD_INFO read;
        QVERIFY(pDb->GetCheckCardInfo(&read));
        QCOMPARE(read.CHECKCARD_PASSWORD, QString("K2"));
        QCOMPARE(read.PSAMCARD_SLOT, 2);

        // Newest first, appended to what the list holds.
        QList<STRING_PAIR> history;
        history.append(STRING_PAIR{"x", "y"});
        QVERIFY(pDb->GetCheckCardPasswordHistory(&history));
        // The entry already there plus three settings; the ones in force count as the newest
        // history entry.
        QCOMPARE(history.size(), 4);
        QCOMPARE(history.at(0).first, QString("x"));
        QCOMPARE(history.at(1).first, QString("K2"));
        QCOMPARE(history.at(2).first, QString("K1'\\"));
        QCOMPARE(history.at(3).first, QString("3A4780564DAE7AF1"));
        QVERIFY(QDateTime::fromString(history.at(1).second, "yyyy-MM-dd hh:mm:ss").isValid());
    }

    void failedStoreKeepsTheCurrentSettings()
    {
        DbTestFixture fx("ccfail");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        // The insert of the new settings fails after the old ones were marked
        // history.
        QCOMPARE(fx.AdminExec("CREATE TRIGGER refuse_checkcard BEFORE INSERT ON ACM_SYS_CHECKCARD_INFO FOR EACH ROW "
                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"),
                 QString());
        CHECKCARD_INFO info;
        info.CHECKCARD_TYPE = 2;
        info.CHECKCARD_PASSWORD = "NEW";
        info.PSAMCARD_SLOT = 3;
        // The trigger refuses inserts only, so the update that marks the old row goes through
        // first and has to be undone.
        QVERIFY(!pDb->SetCheckCardInfo(info));
        QVERIFY(pDb->GetLastError().contains("refused"));
        // The getters must not take on new values before the store has succeeded.
        QCOMPARE(pDb->GetCheckCardPassword(), QString("3A4780564DAE7AF1"));

        CHECKCARD_INFO current;
        QVERIFY(pDb->GetCheckCardInfo(&current));
        QCOMPARE(current.CHECKCARD_PASSWORD, QString("3A4780564DAE7AF1"));
        // With the marking left in place this would be 0, and no settings would be in force.
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_SYS_CHECKCARD_INFO WHERE CITY_ID = '0'"), QString("1"));

        // The next store succeeds and leaves no error behind.
        QCOMPARE(fx.AdminExec("DROP TRIGGER refuse_checkcard"), QString());
        QVERIFY(pDb->SetCheckCardInfo(info));
        QVERIFY(pDb->GetLastError().isEmpty());
        // The seeded row, now history, and the new one; the failed attempt left no row.
        QCOMPARE(fx.AdminValue("SELECT COUNT(*) FROM ACM_SYS_CHECKCARD_INFO"), QString("2"));
    }

    // Another client stored settings of its own since this one read them: the
    // store is refused, and this client's readers go on with the settings in
    // force, the other client's.
    void storeOverAnotherClientsChangeTakesTheirs()
    {
        DbTestFixture fx("ccother");
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = fx.Start();
        CHECKCARD_INFO read;
        QVERIFY(pDb->GetCheckCardInfo(&read));
        // Written past this client, which still holds the seeded values when it stores.
        QCOMPARE(fx.AdminExec("UPDATE ACM_SYS_CHECKCARD_INFO SET CHECKCARD_TYPE = 3, CHECKCARD_PASSWORD = 'THEIRS', "
                              "PSAMCARD_SLOT = 2 WHERE CITY_ID = '0'"),
                 QString());
        CHECKCARD_INFO mine = read;
        mine.CHECKCARD_TYPE = 2;
        mine.CHECKCARD_PASSWORD = "MINE";
        // The second argument is what the edit started from. It no longer matches the row in
        // force, so the store is refused.
        QVERIFY(!pDb->SetCheckCardInfo(mine, &read));
        QVERIFY(pDb->GetLastError().contains("changed meanwhile"));
        // The refusal itself brings the getters up to date; no read comes between.
        QCOMPARE(QString("%1/%2/%3").arg(pDb->GetCheckCardType()).arg(pDb->GetCheckCardPassword()).arg(pDb->GetPsamCardSlot()),
                 QString("3/THEIRS/2"));
        // Still a single row in force: the refused store neither made theirs history nor added its
        // own.
        QCOMPARE(fx.AdminColumn("SELECT CONCAT(CITY_ID, '|', CHECKCARD_PASSWORD) FROM ACM_SYS_CHECKCARD_INFO"),
                 QStringList{"0|THEIRS"});
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestSysUsers)
#include "tst_sys_users.moc"
