// The shell on its real pages against the test server: the operator logs in on
// the login page and reaches the started main page, changes the password with
// the keyboard, locks and unlocks the screen; the page fills in the optional
// arguments of the window's slots; and each of the five pages is saved as a
// picture under the build's artifacts folder for a person to look at.

#include "CStartLoading.h"
#include "ClientHarness.h"
#include "DbTestFixture.h"
#include "PageProbe.h"
#include "QLockdlg.h"
#include "QLoginWidget.h"
#include "QServerConfigdlg.h"
#include "TestPages.h"

#include <QDir>
#include <QImage>
#include <QWebEngineView>
#include <QtTest>

#include <csignal>

namespace {

bool Save(QWidget* pWindow, const QString& strName)
{
    return SavePicture(pWindow, ORVO_ARTIFACT_DIR, strName);
}

// Finds an element by its id and hands one of its properties, with the value to wait for, to
// WaitForPageValue. Some callers drop the result and use the call only as a wait, others compare
// it, so the expected text then appears twice in the line. A property such as hidden is a boolean
// in the page and is compared here as the text "true" or "false".
QString Value(QWidget* pView, const QString& strId, const QString& strExpected, const char* pProperty = "textContent")
{
    return WaitForPageValue(pView, QString("document.getElementById('%1').%2").arg(strId, pProperty), strExpected);
}

// Sets the field's value directly, so the page sees no key or input events. The text goes between
// single quotes as it is and must therefore hold no single quote, backslash or line break. Both
// markers are filled by one arg call, so a "%1" inside the text would stay untouched.
void Type(QWidget* pView, const QString& strId, const QString& strText)
{
    RunInPage(pView, QString("document.getElementById('%1').value = %2").arg(strId, "'" + strText + "'"));
}

void Click(QWidget* pView, const QString& strId)
{
    RunInPage(pView, QString("document.getElementById('%1').click()").arg(strId));
}

}  // namespace

// The tests depend on their order: the first one creates m_client and logs in, and the next three
// use that same window and stop at once when it is null. The password changes on the way, from
// "Desk-42" set in initTestCase to "Lock-77", so a test added after the change has to use the new
// one.
class TestShellPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<DbTestFixture> m_db;
    // The client is given pointers to this object and to m_process. Both are declared before
    // m_client and so outlive it. The onExec handlers capture locals of their test by reference,
    // which is why each test that opens a dialog sets a handler of its own.
    FakePrompts m_prompts;
    FakeClientProcess m_process;
    std::unique_ptr<OrvoClient> m_client;

    QWidget* MainView() const { return m_client->centralWidget(); }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<DbTestFixture>("shellpages");
        // Leaves quietly when there is no server; init() then deals with that before each test.
        // Nothing below this line has been set up in that case.
        if (!m_db->server.available())
            return;
        QVERIFY(PutBuiltPages(m_db->appDir));
        CDataBase* pDb = m_db->Start();
        std::vector<SYS_USER_INFO> users;
        pDb->GetAllSysUser(&users);
        // The login test types the name "admin" with the password set here, so the first account
        // listed has to be that one. With an empty list, at() throws instead of reading past the
        // end.
        SYS_USER_INFO admin = users.at(0);
        admin.USER_PWD = "Desk-42";
        QVERIFY(pDb->ModifySysUser(admin));
        m_process.strWatchdog = "/nonexistent/ProtectOrvoClient";
    }

    void init() { REQUIRE_TEST_DB(m_db->server); }

    void cleanupTestCase()
    {
        // The client goes first, while the database and the page files it was started on still
        // exist. After a run without a server the pointer is null and the reset does nothing.
        m_client.reset();
        m_db.reset();
        DestroyPageSingletons();
    }

    void logInOnTheLoginPageAndReachTheMainPage()
    {
        bool bLoginShot = false;
        // Stands in for the modal run of the dialog: it shows the dialog, works its page and
        // returns the result code. It is set before the client is made, because the client asks
        // for its login through these prompts. Any dialog but the login gets 0, which is
        // QDialog::Rejected.
        m_prompts.onExec = [&](QDialog* pDialog) {
            auto* pLogin = qobject_cast<QLoginWidget*>(pDialog);
            if (!pLogin)
                return 0;
            pLogin->show();
            if (!pLogin->WaitForPage())
                return 0;
            QWidget* pView = pLogin->GetWebView();
            // Only a wait: the button's caption shows that the page has its texts before anything
            // is typed or pictured.
            Value(pView, "login", "Log in");
            Type(pView, "user", "admin");
            LetThePagePaint();
            bLoginShot = Save(pLogin, "login");
            Type(pView, "password", "Desk-42");
            Click(pView, "login");
            // Keeps events running until the dialog has a result. A rejected dialog also has the
            // result 0, so it looks like one still open, and the wait then lasts the full 20
            // seconds before 0 is returned.
            return QTest::qWaitFor([pLogin] { return pLogin->result() != 0; }, 20000) ? pLogin->result() : 0;
        };
        OrvoClientSetup setup;
        setup.pPrompts = &m_prompts;
        setup.pProcess = &m_process;
        setup.arguments = QStringList{"OrvoClient"};
        m_client = std::make_unique<OrvoClient>(nullptr, Qt::WindowFlags(), setup);

        QTRY_VERIFY_WITH_TIMEOUT(OrvoClientTestAccess::Started(*m_client), 20000);
        QVERIFY(bLoginShot);
        QCOMPARE(m_prompts.nExecs, 1);
        QVERIFY(m_prompts.boxes.isEmpty());
        QVERIFY(m_client->isVisible());
        QCOMPARE(Value(MainView(), "operatorName", "admin"), QString("admin"));
        QCOMPARE(Value(MainView(), "homeRole", "Manager"), QString("Manager"));
        QCOMPARE(Value(MainView(), "tab-home", "Home"), QString("Home"));
        // The exact time is not known beforehand, so "x" is just a value that will not match, and
        // only the date at the start of the text is checked.
        QVERIFY(Value(MainView(), "homeLoginTime", "x").startsWith(QDate::currentDate().toString("yyyy-MM-dd")));
        // The welcome panel of a first start.
        QCOMPARE(Value(MainView(), "guidePanel", "false", "hidden"), QString("false"));
        Click(MainView(), "guideOk");
        QCOMPARE(Value(MainView(), "guidePanel", "true", "hidden"), QString("true"));
        // The page measured its lists in the window's 790 pixels.
        QTRY_VERIFY_WITH_TIMEOUT(OrvoClientTestAccess::RowsPerPage(*m_client) != OrvoClient::kDefaultRowsPerPage,
                                 20000);
        // The wait above ends at any change from the default, even to a count that is too small,
        // so the lower bound is checked separately.
        QVERIFY2(OrvoClientTestAccess::RowsPerPage(*m_client) >= 15,
                 qPrintable(QString::number(OrvoClientTestAccess::RowsPerPage(*m_client))));
        LetThePagePaint();
        QVERIFY(Save(m_client.get(), "main_window"));
    }

    void changeThePasswordThenLockAndUnlock()
    {
        QVERIFY(m_client);
        m_prompts.boxes.clear();
        Click(MainView(), "btnChangePwd");
        QCOMPARE(Value(MainView(), "changePwdPanel", "false", "hidden"), QString("false"));
        Type(MainView(), "oldPwd", "Desk-42");
        Type(MainView(), "newPwd", "Lock-77");
        Type(MainView(), "newPwdAgain", "Lock-77");
        // The key press below goes to whatever element has the focus in the page, so one of the
        // panel's fields must have it first. The key itself is sent to the view's focus proxy
        // where there is one, as that widget takes the web view's keyboard input.
        RunInPage(MainView(), "document.getElementById('newPwdAgain').focus()");
        LetThePagePaint();
        QVERIFY(Save(m_client.get(), "main_window_change_password"));
        // Enter in a field confirms the panel on top.
        QTest::keyClick(MainView()->focusProxy() ? MainView()->focusProxy() : MainView(), Qt::Key_Return);
        // The whole list is compared, so a second message would fail too. The text has two spaces
        // before "Successful!".
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.texts(), QStringList{"Modify Password  Successful!"}, 20000);
        QCOMPARE(Value(MainView(), "changePwdPanel", "true", "hidden"), QString("true"));

        // The lock asks for the new password; the old one is refused.
        m_prompts.boxes.clear();
        bool bShot = false;
        bool bUnlocked = false;
        m_prompts.onExec = [&](QDialog* pDialog) {
            auto* pLock = qobject_cast<QLockdlg*>(pDialog);
            if (!pLock)
                return 0;
            pLock->show();
            if (!pLock->WaitForPage())
                return 0;
            QWidget* pView = pLock->GetWebView();
            Value(pView, "unlock", "Unlock");
            LetThePagePaint();
            bShot = Save(pLock, "lock");
            Type(pView, "password", "Desk-42");
            Click(pView, "unlock");
            // The new password is typed only after the refusal of the old one has been recorded;
            // otherwise the message could not be told from an answer to the second try.
            if (!QTest::qWaitFor([this] { return !m_prompts.boxes.isEmpty(); }, 20000))
                return 0;
            Type(pView, "password", "Lock-77");
            Click(pView, "unlock");
            bUnlocked = QTest::qWaitFor([pLock] { return !pLock->isVisible(); }, 20000);
            return pLock->result();
        };
        Click(MainView(), "btnLock");
        // The count goes on from the login's 1, so the lock makes it 2. It does not show that the
        // handler got to its end, hence the separate wait for bUnlocked.
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.nExecs, 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(bUnlocked, 20000);
        QVERIFY(bShot);
        QCOMPARE(m_prompts.texts(), QStringList{"Password is error."});
    }

    // Each row gives a call, the slot it should reach and the arguments expected there as JSON,
    // which tells the text "1" from the number 1. With QueryAlarmRecord, 20 alone arrives as
    // [20,0,1], while 20, 3, 7 arrives unchanged.
    void thePageFillsInOptionalArguments_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("received");
        QTest::newRow("door icons of all areas") << "IndexSlots.call('ListDoorIcon')" << "ListDoorIcon"
                                                 << "[\"\",\"\",1]";
        QTest::newRow("person deleted and written")
            << "IndexSlots.call('OnDeleteStaff', 'P-1')" << "OnDeleteStaff" << "[\"P-1\",true]";
        QTest::newRow("interlock with one door") << "IndexSlots.call('UploadDoorLockCfg', '12', '120')"
                                                 << "UploadDoorLockCfg" << "[\"12\",\"120\",\"\",1,1]";
        QTest::newRow("alarm page") << "IndexSlots.call('QueryAlarmRecord', 20)" << "QueryAlarmRecord"
                                    << "[20,0,1]";
        QTest::newRow("all given") << "IndexSlots.call('QueryAlarmRecord', 20, 3, 7)" << "QueryAlarmRecord"
                                   << "[20,3,7]";
    }

    void thePageFillsInOptionalArguments()
    {
        QFETCH(QString, call);
        QFETCH(QString, slot);
        QFETCH(QString, received);
        QVERIFY(m_client);
        // The window's slot is replaced inside the page by one that keeps its arguments.
        RunInPage(MainView(), QString("window.__seen = null; QtObject['%1'] = function () {"
                                      " window.__seen = JSON.stringify(Array.prototype.slice.call(arguments)); }")
                                  .arg(slot));
        // The replaced slot stays in the page after the row, so these calls no longer reach the
        // window until the page is loaded anew. Since __seen was set to null first, a call that
        // never arrives cannot pass on the previous row's arguments.
        RunInPage(MainView(), call);
        QCOMPARE(RunInPage(MainView(), "window.__seen").toString(), received);
    }

    // The engine's renderer of the main page dies (killed by the pid the page
    // reports): the page is loaded again and filled from the window's caches.
    void aCrashedRendererGivesBackAWorkingPage()
    {
        QVERIFY(m_client);
        auto* pView = qobject_cast<QWebEngineView*>(MainView());
        QVERIFY(pView);
        const qint64 nRenderer = pView->page()->renderProcessPid();
        QVERIFY(nRenderer > 0);
        // Marks the old page: "admin" can be read later only if the name was filled in again.
        RunInPage(MainView(), "document.getElementById('operatorName').textContent = 'gone'");

        ::kill(pid_t(nRenderer), SIGKILL);
        // The pid is 0 while no renderer runs, so being different from the old one is not enough.
        QTRY_VERIFY_WITH_TIMEOUT(pView->page()->renderProcessPid() > 0
                                     && pView->page()->renderProcessPid() != nRenderer,
                                 20000);
        QTRY_COMPARE_WITH_TIMEOUT(RunInPage(MainView(), "document.getElementById('operatorName').textContent")
                                      .toString(),
                                  QString("admin"), 20000);
        // The operator's name came back by a call of the page to the window
        // and the window's answer; the texts are there again.
        QCOMPARE(Value(MainView(), "tab-home", "Home"), QString("Home"));
        Click(MainView(), "guideOk");
        QCOMPARE(Value(MainView(), "guidePanel", "true", "hidden"), QString("true"));
    }

    void theLoadingAndServerPages()
    {
        CStartLoading loading(nullptr);
        loading.show();
        QVERIFY(loading.WaitForPage());
        loading.SetProgress(60);
        QCOMPARE(Value(loading.GetWebView(), "percent", "60 %"), QString("60 %"));
        LetThePagePaint();
        QVERIFY(Save(&loading, "loading"));

        // As a start shows it to an installation of the client's own server
        // (the empty address, which the field names): with the reason the
        // database could not be opened.
        m_db->SetConfigValue("Config.ini", "DataBase/HostName", "");
        // The same port as in the reason below. The handler waits for it in the port field as the
        // sign that the stored settings have arrived.
        m_db->SetConfigValue("Config.ini", "DataBase/Port", 3306);
        QServerConfigdlg server(nullptr, &m_prompts);
        const QString strReason = "The port 3306 of the client's own database server (Config.ini, DataBase/Port) is "
                                  "taken by another program; end that program or set a free port there.";
        // The handler only collects its findings in these locals. They are checked after
        // Config.ini is written back, because a failed check leaves the test at once and would
        // skip that.
        QString strShown;
        QString strPlaceholder;
        // True if the reason has a height, its text overflows its box by at most one pixel, and
        // the hint does not start above the content area. A text of 49 pixels in a box of 48
        // passes, one of 50 does not.
        bool bWhole = false;
        bool bShot = false;
        QString strBusy;
        bool bNothingToPress = false;
        bool bBusyShot = false;
        QString strIdle;
        m_prompts.onExec = [&](QDialog*) {
            server.show();
            Value(server.GetWebView(), "port", "3306", "value");
            strPlaceholder = Value(server.GetWebView(), "host", "This computer's own server", "placeholder");
            strShown = Value(server.GetWebView(), "reason", strReason);
            // Read whole, without scrolling, and the hint above it whole too.
            bWhole = RunInPage(server.GetWebView(),
                               "(function () { var r = document.getElementById('reason');"
                               " var c = document.querySelector('.content').getBoundingClientRect();"
                               " return r.offsetHeight > 0 && r.scrollHeight <= r.clientHeight + 1"
                               " && document.querySelector('.hint').getBoundingClientRect().top >= c.top; })()")
                         .toBool();
            LetThePagePaint();
            bShot = Save(&server, "server_settings");
            // While a Connect runs, nothing can be pressed again.
            server.ExcuteScript("OnSetBusy", {true});
            // The caption is awaited first, so the buttons are looked at only once the busy state
            // has reached the page.
            strBusy = Value(server.GetWebView(), "connect", "Connecting...");
            bNothingToPress = RunInPage(server.GetWebView(),
                                        "Array.prototype.every.call(document.querySelectorAll('button'),"
                                        " function (b) { return b.disabled; })")
                                  .toBool();
            LetThePagePaint();
            bBusyShot = Save(&server, "server_settings_connecting");
            server.ExcuteScript("OnSetBusy", {false});
            strIdle = Value(server.GetWebView(), "connect", "Connect");
            return 0;
        };
        // Unlike the login and lock handlers, the one above does not wait for the page to load, so
        // this must come before ExecConfig.
        QVERIFY(server.WaitForPage());
        const bool bAccepted = server.ExecConfig(strReason);
        m_db->WriteConfig(m_db->dbName());
        QVERIFY(!bAccepted);
        QVERIFY(bShot);
        QCOMPARE(strShown, strReason);
        QCOMPARE(strPlaceholder, QString("This computer's own server"));
        QVERIFY(bWhole);
        QCOMPARE(strBusy, QString("Connecting..."));
        QVERIFY(bNothingToPress);
        QVERIFY(bBusyShot);
        QCOMPARE(strIdle, QString("Connect"));
        // The stored password stays in its masked field.
        QCOMPARE(RunInPage(server.GetWebView(), "document.getElementById('password').type").toString(),
                 QString("password"));
    }
};

QTEST_MAIN(TestShellPages)
#include "tst_shell_pages.moc"
