// The operator against the test server: the login check, the password change,
// the screen lock that follows it, and the logout.

#include "ClientHarness.h"
#include "QLockdlg.h"
#include "QLoginWidget.h"
#include "SharedDbFixture.h"

#include <QtTest>

namespace {

// Checks the password as the database holds it now, not as the window or the lock remembers it.
// The compare goes through VerifySysUserPassword, so the tests do not rest on the form the
// password is stored in.
bool StoredPasswordIs(const QString& strUser, const QString& strPwd)
{
    return CDataBase::VerifySysUserPassword(CDataBase::GetInstance()->GetSysUserPassword(strUser), strPwd);
}

}  // namespace

// The login tests drive a QLoginWidget directly; the others start the window as "desk" and act
// through playPageCall, as the page would. Results are read in up to three places: the boxes
// shown, the calls the page received, and the stored row. All tests share one database and one
// account row, which init puts back, while each gets a harness of its own.
class TestOperator : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    // Made in init and dropped in cleanup, so it is null between tests; the accessors below
    // dereference it without a check.
    std::unique_ptr<ClientHarness> m_harness;

    OrvoClient& client() { return *m_harness->client; }
    FakePageHost* page() { return m_harness->page(); }
    FakePrompts& prompts() { return m_harness->prompts; }

    // The window started for the operator "desk" with the password "Old-pw 1".
    bool StartAsDesk()
    {
        // The user to start as has to be stored before Build, which starts the window with the
        // autostart argument.
        m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "desk");
        m_harness->Build({"verko", "autostart"});
        return m_harness->LoadPage() && m_harness->Started();
    }

private slots:
    void initTestCase()
    {
        CDataBase* pDb = m_db.Start("operator");
        // Without a database the set-up ends here without a failure; REQUIRE_TEST_DB in init then
        // decides for each test.
        if (!pDb)
            return;
        // Type 1 is the one the page shows as "Operation"; tests that set type 0 expect "Manager".
        QVERIFY(pDb->AddSysUser("desk", "Old-pw 1", "", "", 1, QDateTime(), "", ""));
    }

    void cleanupTestCase()
    {
        m_db.Release();
        DestroyPageSingletons();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        // Tests change the password, type, area and memo of the shared row, so all four are put
        // back before each one.
        SetOperatorPassword("desk", "Old-pw 1");
        QCOMPARE(m_db->AdminExec("UPDATE ACM_SYS_USER SET USER_TYPE = 1, MANAGE_AREA = '', USER_MEMO = '' "
                                 "WHERE USER_ID = 'desk'"),
                 QString());
        m_harness = std::make_unique<ClientHarness>();
    }

    void cleanup()
    {
        m_harness.reset();
        // The database object outlives the test: a statement hold left set would run its callback
        // on a later test's UPDATE.
        if (CDataBase* pDb = CDataBase::GetInstance())
            pDb->SetStatementHold(QString(), {});
    }

    // One accepted row, and refusals that are each near to a match. Many MySQL collations take
    // "Desk" or "desk " as equal to "desk", so the exact match cannot be left to such a compare.
    // The last row makes sure that an unknown user does not match an empty password.
    void loginComparesExactly_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right") << "desk" << "Old-pw 1" << true;
        QTest::newRow("user id in other case") << "Desk" << "Old-pw 1" << false;
        QTest::newRow("user id with trailing blank") << "desk " << "Old-pw 1" << false;
        QTest::newRow("password in other case") << "desk" << "old-pw 1" << false;
        QTest::newRow("password with trailing blank") << "desk" << "Old-pw 1 " << false;
        QTest::newRow("empty password") << "desk" << "" << false;
        QTest::newRow("nobody") << "nobody" << "" << false;
    }

    void loginComparesExactly()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        // The login dialog needs only the harness's prompts, so no window is built here.
        QLoginWidget login(nullptr, &prompts(), new FakePageHost);
        QCOMPARE(login.CheckUser(user, password), accepted);
        QCOMPARE(login.GetCurrentUser().USER_ID, accepted ? user : QString());

        // The page's login button: 1 after a login, 4 with the error box after a refusal.
        login.OnBtnLogin(user, password);
        QCOMPARE(login.result(), accepted ? 1 : 4);
        // The boxes are counted over both calls: a refused CheckUser must not add one of its own
        // to that of the button.
        QCOMPARE(prompts().boxes.size(), accepted ? 0 : 1);
        if (!accepted)
            QCOMPARE(prompts().boxes[0].strText, QString("Username or password is error."));
    }

    void aLoginStoresItsTimeAndKeepsThePassword()
    {
        QLoginWidget login(nullptr, &prompts(), new FakePageHost);
        // The stored time has whole seconds. A login at 10:00:05.7 is stored as 10:00:05, which
        // would lie before an exact start time; one second back gives 10:00:04.7.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(login.CheckUser("desk", "Old-pw 1"));
        const QDateTime stored = QDateTime::fromString(
            m_db->AdminValue("SELECT USER_LOGINTIME FROM ACM_SYS_USER WHERE USER_ID='desk'"), "yyyy-MM-dd hh:mm:ss");
        QVERIFY(stored >= before);
        QVERIFY(StoredPasswordIs("desk", "Old-pw 1"));
        // An accepted CheckUser alone does not set the dialog's result: closing it gives 0, not
        // the 1 of the login button.
        login.Close();
        QCOMPARE(login.result(), 0);
    }

    // Another operator demotes the account and notes it while the login
    // reads it: the login stores its time alone, and the other change stands.
    void aLoginStoresNothingButItsTime()
    {
        QLoginWidget login(nullptr, &prompts(), new FakePageHost);
        // The callback runs when the login's own UPDATE comes up, after the login has read the
        // account, so the other change falls between read and write. None lets the UPDATE go on.
        CDataBase::GetInstance()->SetStatementHold("UPDATE ACM_SYS_USER", [this] {
            m_db->AdminExec("UPDATE ACM_SYS_USER SET USER_TYPE = 0, USER_MEMO = 'theirs' WHERE USER_ID = 'desk'");
            return CDataBase::StatementFault::None;
        });
        QVERIFY(login.CheckUser("desk", "Old-pw 1"));
        // A login that wrote back the whole account as it had read it would leave "1/" here.
        QCOMPARE(m_db->AdminValue("SELECT CONCAT(USER_TYPE, '/', USER_MEMO) FROM ACM_SYS_USER WHERE USER_ID='desk'"),
                 QString("0/theirs"));
        QVERIFY(!m_db->AdminValue("SELECT USER_LOGINTIME FROM ACM_SYS_USER WHERE USER_ID='desk'").isEmpty());
        QVERIFY(StoredPasswordIs("desk", "Old-pw 1"));
    }

    // Another operator reset the password after the login read it: the
    // change is refused once, the other password stands and is the one the
    // lock asks for; the change dialog stays open.
    void aPasswordResetElsewhereIsNotStoredOver()
    {
        QVERIFY(StartAsDesk());
        // The reset comes after the window's login, so "Old-pw 1" is right by what the window read
        // and wrong by what is stored. The type changes too, which shows below whether the account
        // was read again.
        SetOperatorPassword("desk", "Reset-pw 3");
        QCOMPARE(m_db->AdminExec("UPDATE ACM_SYS_USER SET USER_TYPE = 0 WHERE USER_ID = 'desk'"), QString());
        page()->clearReceived();
        QVERIFY(page()->playPageCall("ModifyPwd", {"Old-pw 1", "New-pw 2"}));
        QCOMPARE(prompts().texts(), QStringList{"desk: Another operator changed the password of this account since it "
                                                "logged in here. Nothing was saved; the password stored now is the one "
                                                "to use."});
        QCOMPARE(prompts().boxes[0].strTitle, QString("error"));
        QVERIFY(m_harness->CallsOf("HideChangePwdDlg").isEmpty());
        QVERIFY(StoredPasswordIs("desk", "Reset-pw 3"));
        QCOMPARE(m_db->AdminValue("SELECT USER_TYPE FROM ACM_SYS_USER WHERE USER_ID='desk'"), QString("0"));
        // The operator is the account as stored now.
        QVERIFY(page()->playPageCall("GetUserInfo"));
        // value(0) gives an empty string when no call came, so the check fails with a message
        // instead of reading past the list.
        QVERIFY2(m_harness->CallsOf("GetUserInfo").value(0).startsWith("GetUserInfo(desk, Manager, "),
                 qPrintable(m_harness->CallsOf("GetUserInfo").value(0)));
        QVERIFY(page()->playPageCall("IsLockDlg", {"Reset-pw 3"}));
        QVERIFY(OrvoClientTestAccess::Lock(client())->IsUnlocked());
    }

    // Another operator changed the account's type and area, not its
    // password: the new password is stored alone, and their change stands.
    void aPasswordChangeStoresThePasswordAlone()
    {
        QVERIFY(StartAsDesk());
        // The window still holds type 1 and an empty area from its login; storing the whole
        // account would turn "0/Theirs" back into "1/".
        QCOMPARE(m_db->AdminExec("UPDATE ACM_SYS_USER SET USER_TYPE = 0, MANAGE_AREA = 'Theirs' WHERE USER_ID = 'desk'"),
                 QString());
        QVERIFY(page()->playPageCall("ModifyPwd", {"Old-pw 1", "New-pw 2"}));
        QCOMPARE(prompts().texts(), QStringList{"Modify Password  Successful!"});
        QVERIFY(StoredPasswordIs("desk", "New-pw 2"));
        QCOMPARE(m_db->AdminValue("SELECT CONCAT(USER_TYPE, '/', MANAGE_AREA) FROM ACM_SYS_USER WHERE USER_ID='desk'"),
                 QString("0/Theirs"));
    }

    void passwordChangeThenUnlock()
    {
        QVERIFY(StartAsDesk());
        page()->clearReceived();

        QVERIFY(page()->playPageCall("ModifyPwd", {"wrong", "New-pw 2"}));
        QCOMPARE(prompts().texts(), QStringList{"Old password is error."});
        QVERIFY(StoredPasswordIs("desk", "Old-pw 1"));
        QVERIFY(m_harness->CallsOf("HideChangePwdDlg").isEmpty());

        // texts() gathers every box since the last clear, so the refusal above has to go before
        // the next compare.
        prompts().boxes.clear();
        QVERIFY(page()->playPageCall("ModifyPwd", {"Old-pw 1", "New-pw 2"}));
        QCOMPARE(prompts().texts(), QStringList{"Modify Password  Successful!"});
        QCOMPARE(prompts().boxes[0].strTitle, QString("info"));
        // The count covers both tries: the refused one must not have closed the page's dialog.
        QCOMPARE(m_harness->CallsOf("HideChangePwdDlg").size(), 1);
        QVERIFY(StoredPasswordIs("desk", "New-pw 2"));

        // The lock asks for the new password in the same run; no empty unlock.
        QLockdlg* pLock = OrvoClientTestAccess::Lock(client());
        prompts().boxes.clear();
        QDialog* pRun = nullptr;
        QList<bool> stillLocked;
        // Called in place of the dialog's modal run, so the test can play the operator while the
        // lock is up. stillLocked gets four entries: one after Escape and close, and one after
        // each of the three wrong passwords.
        prompts().onExec = [&](QDialog* pDialog) {
            pRun = pDialog;
            pDialog->show();
            // Escape rejects a plain QDialog and close() hides it; the lock must stay visible
            // through both, and without a box.
            QTest::keyClick(pDialog, Qt::Key_Escape);
            pDialog->close();
            stillLocked << pDialog->isVisible();
            for (const char* pTry : {"Old-pw 1", "", "New-pw 2 "}) {
                page()->playPageCall("IsLockDlg", {pTry});
                stillLocked << pDialog->isVisible();
            }
            // No entry is added for the right password; that it opened the lock is checked after
            // the run.
            page()->playPageCall("IsLockDlg", {"New-pw 2"});
            return pDialog->result();
        };
        QVERIFY(page()->playPageCall("ShowLockDlg", {1}));
        QCOMPARE(prompts().nExecs, 1);
        QCOMPARE(pRun, static_cast<QDialog*>(pLock));
        QCOMPARE(stillLocked, (QList<bool>{true, true, true, true}));
        QCOMPARE(prompts().texts(), (QStringList{"Password is error.", "Password is error.", "Password is error."}));
        QVERIFY(!pLock->isVisible());
        QVERIFY(pLock->IsUnlocked());

        // Locked again, the lock is shut until the password is typed once more.
        prompts().onExec = [](QDialog* pDialog) {
            // This run ends with the lock still shut, so ShowLockDlg returns while it is visible.
            // The unlock of the run before must not let close() through.
            pDialog->show();
            pDialog->close();
            return pDialog->isVisible() ? 0 : 1;
        };
        QVERIFY(page()->playPageCall("ShowLockDlg", {1}));
        QVERIFY(pLock->isVisible());
        pLock->GetLockPwd("New-pw 2");
        QVERIFY(!pLock->isVisible());
    }

    void aPasswordTheDatabaseRefusesIsReported()
    {
        QVERIFY(StartAsDesk());
        // With the table renamed away, the password change meets a real database error.
        QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_SYS_USER TO ACM_SYS_USER_AWAY"), QString());
        // The result is not checked here: a failing QVERIFY would leave the test before the table
        // has its name back, and the later tests need it.
        page()->playPageCall("ModifyPwd", {"Old-pw 1", "New-pw 3"});
        QCOMPARE(m_db->AdminExec("RENAME TABLE ACM_SYS_USER_AWAY TO ACM_SYS_USER"), QString());

        QCOMPARE(prompts().boxes.size(), 1);
        QCOMPARE(prompts().boxes[0].strTitle, QString("error"));
        // The server may report the table name in lower case, hence the compare without case.
        QVERIFY2(prompts().boxes[0].strText.startsWith("DB OPERATOR error:")
                     && prompts().boxes[0].strText.contains("acm_sys_user", Qt::CaseInsensitive),
                 qPrintable(prompts().boxes[0].strText));
        QVERIFY(m_harness->CallsOf("HideChangePwdDlg").isEmpty());
        QVERIFY(StoredPasswordIs("desk", "Old-pw 1"));
        // The lock still knows the password that is stored.
        QVERIFY(page()->playPageCall("IsLockDlg", {"Old-pw 1"}));
        QVERIFY(OrvoClientTestAccess::Lock(client())->IsUnlocked());
    }

    void theOperatorOnThePage()
    {
        QVERIFY(StartAsDesk());
        page()->clearReceived();
        QVERIFY(page()->playPageCall("GetUserInfo"));
        const QString strToday = QDate::currentDate().toString("yyyy-MM-dd");
        // Only the start of the call is compared, up to the day, as the time of the login is not
        // known to the test.
        QVERIFY2(page()->receivedText().value(0).startsWith("GetUserInfo(desk, Operation, " + strToday),
                 qPrintable(page()->receivedText().value(0)));
    }

    void logoutAsksAndStartsAgain()
    {
        QVERIFY(StartAsDesk());
        // The answer given to the confirm box: 0 declines the logout, 1 further down accepts it.
        prompts().answers = {0};
        QVERIFY(page()->playPageCall("OnLogoutOrvo", {1}));
        QCOMPARE(prompts().boxes.last().strText, QString("confirm Logout system"));
        QCOMPARE(m_harness->process.nRestarts, 0);
        QCOMPARE(m_harness->process.nQuits, 0);
        // close() returns false when the window ignores the close event, which it must do until a
        // logout is confirmed.
        QVERIFY(!client().close());

        prompts().answers = {1};
        QVERIFY(page()->playPageCall("OnLogoutOrvo", {1}));
        // The harness's process object counts restarts and quits, so the test goes on after the
        // logout and can see that close() is now accepted.
        QCOMPARE(m_harness->process.nRestarts, 1);
        QCOMPARE(m_harness->process.nQuits, 1);
        QVERIFY(client().close());
    }
};

QTEST_MAIN(TestOperator)
#include "tst_operator.moc"
