// The main window before and without its start-up: what its page may call, the
// keys, the close that must be confirmed, the question box whose answer goes
// back to the page, the drag, maximising and the page's row count.

#include "ClientHarness.h"
#include "OrvoClientBridge.h"
#include "TempAppDir.h"

#include <QMetaMethod>
#include <QScreen>
#include <QSettings>
#include <QtTest>

// Drives the built client window through a fake page host. A test plays a slot call as the page
// would, or sends a key, a close or a resize, then checks the scripts the page received, the boxes
// the prompts recorded, the settings file or the window's own state. The page's log accumulates,
// so tests that load the page drain it with takeReceived before the action they measure. init
// gives a test its own folder and window, and cleanup removes them in the opposite order.
// Functions ending in _data supply the rows that the test of the same name fetches.
class TestWindowChrome : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempAppDir> m_dir;
    // Declared after m_dir, so it is also destroyed before it if cleanup has not run.
    std::unique_ptr<ClientHarness> m_harness;

    OrvoClient& client() { return *m_harness->client; }
    FakePageHost* page() { return m_harness->page(); }

    // Everything the page received since the last look.
    QStringList takeReceived()
    {
        // The list is copied before the log is cleared, so a second call returns just what arrived
        // in between.
        const QStringList received = page()->receivedText();
        page()->clearReceived();
        return received;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<TempAppDir>();
        m_harness = std::make_unique<ClientHarness>();
        // The page's load does not reach the start-up here (it would open the
        // database): the window stays as built.
        m_harness->Build();
        // A null slot drops whatever the client had connected to this signal, so finishLoad(true)
        // in the tests does not run it. Qt removes existing connections only, so this has to
        // follow Build.
        QObject::disconnect(page(), &PageHost::loaded, &client(), nullptr);
    }

    void cleanup()
    {
        // The window goes first because its destruction still writes SystemSet/StartApp to
        // Config.ini in the folder. In the test that already destroyed the harness this reset does
        // nothing.
        m_harness.reset();
        m_dir.reset();
    }

    void cleanupTestCase() { DestroyPageSingletons(); }

    void thePageReachesExactlyThePageFacingOperations()
    {
        QCOMPARE(page()->bridgeName(), QString("QtObject"));
        QStringList offered;
        const QMetaObject* pMeta = page()->bridge()->metaObject();
        // Starting at methodOffset leaves out what the bridge inherits, such as deleteLater from
        // QObject, so the count covers the bridge's own methods.
        for (int i = pMeta->methodOffset(); i < pMeta->methodCount(); ++i) {
            const QMetaMethod method = pMeta->method(i);
            // Signals are public too, so access alone is not enough to pick out the slots.
            if (method.access() == QMetaMethod::Public && method.methodType() == QMetaMethod::Slot)
                offered << QString::fromLatin1(method.methodSignature());
        }
        // An exact count makes a slot added to or removed from the bridge fail here, even when it
        // is not named below; the number has to change together with the bridge.
        QCOMPARE(offered.size(), 105);
        // A family with optional arguments is one slot with all of them.
        for (const char* signature :
             {"ListDoorIcon(QString,QString,int)", "OnDeleteStaff(QString,bool)",
              "UploadDoorLockCfg(QString,QString,QString,int,int)", "QueryAlarmRecord(int,int,int)",
              "ModifyPwd(QString,QString)", "IsLockDlg(QString)", "OnLogoutOrvo(int)", "PowerOn()"})
            QVERIFY2(offered.contains(signature), signature);
        // moc lists a slot with default arguments once more for each shorter form. Such a form
        // would appear here as ListDoorIcon() and also raise the count above.
        QVERIFY(!offered.contains("ListDoorIcon()"));
        // Results of controllers, live events and background jobs stay with the window.
        for (const char* name : {"OnLoadFinished", "DeviceProcessSlot", "OpereMessageSlot", "ORVOListenMessageSlot",
                                 "ORVOListenMessagesSlot",
                                 "GetCardRightSlot", "CheckDevIsOK", "SqlHelperSendFinshedResult",
                                 "OnProcessMsgTimerDo", "ExcuteScript", "ProcessOK"})
            QVERIFY2(!page()->playPageCall(name, {}), name);
        // Tried again with an argument, so that the refusal cannot be put down to the empty
        // argument list.
        QVERIFY(!page()->playPageCall("OnLoadFinished", {true}));

        QVariant result;
        QVERIFY(page()->playPageCall("PowerOn", {}, &result));
        QCOMPARE(result.toBool(), true);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << QStringList{"SetReturn()"};
        // The keypad's Enter carries KeypadModifier, so a handler that insists on no modifiers at
        // all would miss it.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QStringList{"SetReturn()"};
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << QStringList{"OnCheckAllselect()"};
        // Ctrl+A has to match exactly: with Shift added the page hears nothing.
        QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                      << QStringList{};
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << QStringList{};
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, expected);
        page()->finishLoad(true);
        // Discards what the load itself produced, so the comparison below sees the key's effect
        // alone.
        takeReceived();
        QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        // sendEvent delivers before it returns and needs neither focus nor a visible window, so
        // the page's log can be read at once.
        QCoreApplication::sendEvent(&client(), &event);
        QCOMPARE(takeReceived(), expected);
    }

    void closeIsRefusedUntilConfirmed()
    {
        client().show();
        QVERIFY(QTest::qWaitForWindowExposed(&client()));
        // The window refuses this close by itself; the way out is the page's own close button,
        // which asks first.
        client().close();  // Alt+F4 and the window system's close
        QVERIFY(client().isVisible());

        // The answer the next box will give: 0 is Cancel and 1 is OK, as in the rows of
        // messageBoxesForThePage.
        m_harness->prompts.answers = {0};
        QVERIFY(page()->playPageCall("OnBtnClickClose"));
        QVERIFY(client().isVisible());
        QCOMPARE(m_harness->prompts.boxes.last().strText, QString("confirm exit system"));
        QCOMPARE(m_harness->prompts.boxes.last().nType, 1);

        m_harness->prompts.answers = {1};
        QVERIFY(page()->playPageCall("OnBtnClickClose"));
        QVERIFY(!client().isVisible());
    }

    // The box types are 0 for an error, 1 for a question and 2 for a notice. Just the question
    // sends its answer back to the page, and Cancel is reported as 0 rather than left silent.
    void messageBoxesForThePage_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("reply");
        QTest::newRow("alert") << "OnAlert" << 1 << "error" << 0 << QStringList{};
        QTest::newRow("notice") << "OnOK" << 1 << "info" << 2 << QStringList{};
        QTest::newRow("question, OK") << "OnConfirm" << 1 << "confirm" << 1 << QStringList{"SetAlertReturn(1)"};
        QTest::newRow("question, Cancel") << "OnConfirm" << 0 << "confirm" << 1
                                          << QStringList{"SetAlertReturn(0)"};
    }

    void messageBoxesForThePage()
    {
        QFETCH(QString, slot);
        QFETCH(int, answer);
        QFETCH(QString, title);
        QFETCH(int, type);
        QFETCH(QStringList, reply);
        page()->finishLoad(true);
        takeReceived();
        // One answer for one box; the size check below confirms that the call opened no second
        // one.
        m_harness->prompts.answers = {answer};
        // The page's text is shown as it is, not looked up.
        QVERIFY(page()->playPageCall(slot, {"Delete the 3 persons?"}));
        QCOMPARE(m_harness->prompts.boxes.size(), 1);
        QCOMPARE(m_harness->prompts.boxes[0].strTitle, title);
        QCOMPARE(m_harness->prompts.boxes[0].strText, QString("Delete the 3 persons?"));
        QCOMPARE(m_harness->prompts.boxes[0].nType, type);
        QCOMPARE(takeReceived(), reply);
    }

    void dragMovesOnlyANormalWindow()
    {
        client().move(100, 100);
        client().show();
        QVERIFY(QTest::qWaitForWindowExposed(&client()));
        QVERIFY(page()->playPageCall("OnTitleLBDown", {"30", "12"}));
        // The pointer went from (30, 12) to (50, 20), a shift of (20, 8), which takes the window
        // from (100, 100) to (120, 108).
        QVERIFY(page()->playPageCall("OnTitleLBMove", {"50", "20"}));
        QVERIFY(page()->playPageCall("OnTitleLBUp", {"50", "20"}));
        // The window system may apply a move later, so the position is polled instead of read
        // once.
        QTRY_COMPARE_WITH_TIMEOUT(client().pos(), QPoint(120, 108), 20000);

        client().showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(client().isMaximized(), 20000);
        const QPoint maximized = client().pos();
        QVERIFY(page()->playPageCall("OnTitleLBDown", {"30", "12"}));
        // A normal window would shift by (170, 138) here; a maximised one has to stay where it is.
        QVERIFY(page()->playPageCall("OnTitleLBMove", {"200", "150"}));
        QCOMPARE(client().pos(), maximized);
    }

    void maximiseAndRestoreTellThePage()
    {
        page()->finishLoad(true);
        client().show();
        QVERIFY(QTest::qWaitForWindowExposed(&client()));
        takeReceived();
        QVERIFY(page()->playPageCall("OnBtnClickMax"));
        QTRY_VERIFY_WITH_TIMEOUT(client().isMaximized(), 20000);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The page is told the full screen size less 2 and 3 pixels: a 1920 by 1080 screen gives
        // showMaximizedWnd(1, 1918, 1077). The check uses contains because the resize can send
        // other scripts as well.
        QVERIFY(page()->receivedText().contains(
            QString("showMaximizedWnd(1, %1, %2)").arg(screen.width() - 2).arg(screen.height() - 3)));
        takeReceived();
        // The same slot toggles: called on a maximised window it restores it, and the script then
        // starts with 0.
        QVERIFY(page()->playPageCall("OnBtnClickMax"));
        QTRY_VERIFY_WITH_TIMEOUT(!client().isMaximized(), 20000);
        QVERIFY(page()->receivedText().contains("showMaximizedWnd(0, 1022, 788)"));
    }

    void thePageMeasuresItsRowsOnEveryResize()
    {
        page()->finishLoad(true);
        takeReceived();
        // Before the page has measured anything the window already holds a usable default.
        QCOMPARE(OrvoClientTestAccess::RowsPerPage(client()), int(OrvoClient::kDefaultRowsPerPage));
        client().show();
        client().resize(900, 700);
        // The window asks the page to measure; the page's answer comes back separately through
        // OnSetOnePageCounts, played below.
        QTRY_VERIFY_WITH_TIMEOUT(page()->receivedText().contains("GetnRecordsOnePage(0)"), 20000);

        // A page that is not laid out yet reports no rows: the lists keep
        // dividing by a usable count.
        QVERIFY(page()->playPageCall("OnSetOnePageCounts", {0, 0}));
        QCOMPARE(OrvoClientTestAccess::RowsPerPage(client()), int(OrvoClient::kDefaultRowsPerPage));
        QVERIFY(page()->playPageCall("OnSetOnePageCounts", {-3, 0}));
        // The first number becomes the row count: 17, not 5.
        QVERIFY(page()->playPageCall("OnSetOnePageCounts", {17, 5}));
        QCOMPARE(OrvoClientTestAccess::RowsPerPage(client()), 17);
    }

    void smallSlots()
    {
        page()->finishLoad(true);
        takeReceived();
        QVERIFY(page()->playPageCall("SetDisplaylargeguilddlg", {"0"}));
        // Read back through a separate QSettings object, so the value must have reached
        // Config.ini's settings and not just a member of the window.
        QCOMPARE(QSettings(m_dir->file("Config.ini"), QSettings::IniFormat)
                     .value("SystemSet/Displaylargeguilddlg")
                     .toString(),
                 QString("0"));
        QVERIFY(page()->playPageCall("OnCallScript"));
        QVERIFY(page()->playPageCall("OnSeOperShow"));
        // The list comparison also fixes the order of the two scripts and rules out extra ones,
        // including from the settings call before them.
        QCOMPARE(takeReceived(), (QStringList{"callAlarm()", "SeOperShow()"}));
    }

    // The program's name counts as the first entry. Fewer than three entries lead to the page's
    // login; with three or more, the second and third must be exactly verko and autostart, in that
    // order and case, and anything after them is ignored. Otherwise the login is abandoned.
    void commandLineDecidesTheLogin_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("route");
        // The routes travel as int because a test column needs a type known to Qt's meta-type
        // system.
        const int page = int(OrvoClient::LoginRoute::Page);
        const int automatic = int(OrvoClient::LoginRoute::Automatic);
        const int abandon = int(OrvoClient::LoginRoute::Abandon);
        QTest::newRow("none") << QStringList{"OrvoClient"} << page;
        QTest::newRow("one extra") << QStringList{"OrvoClient", "verko"} << page;
        QTest::newRow("the pair") << QStringList{"OrvoClient", "verko", "autostart"} << automatic;
        QTest::newRow("the pair and more") << QStringList{"OrvoClient", "verko", "autostart", "x"} << automatic;
        QTest::newRow("swapped") << QStringList{"OrvoClient", "autostart", "verko"} << abandon;
        QTest::newRow("case differs") << QStringList{"OrvoClient", "Verko", "autostart"} << abandon;
        QTest::newRow("two others") << QStringList{"OrvoClient", "a", "b"} << abandon;
    }

    void commandLineDecidesTheLogin()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, route);
        QCOMPARE(int(OrvoClient::LoginRouteOf(arguments)), route);
    }

    void destroyingTheWindowRecordsAnOrderlyEnd()
    {
        // Starts from 1, so the 0 found afterwards can only come from the window's destruction.
        QSettings(m_dir->file("Config.ini"), QSettings::IniFormat).setValue("SystemSet/StartApp", "1");
        m_harness.reset();
        QCOMPARE(QSettings(m_dir->file("Config.ini"), QSettings::IniFormat).value("SystemSet/StartApp").toString(),
                 QString("0"));
    }
};

QTEST_MAIN(TestWindowChrome)
#include "tst_window_chrome.moc"
