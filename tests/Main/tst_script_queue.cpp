// The script queue of the started window: page calls in order, each tick
// until a few milliseconds are spent, a backlog at every turn; a call put in
// front, blanks refused; the monitoring lines of a tick in one
// call, only swipes thinned under a flood; shut before the start-up, and but
// for the monitoring lines while a controller operation runs and while its
// progress hint waits; the watchdog looked for on every open tick; the
// three-minute refresh of the controllers.

#include "ClientHarness.h"
#include "ProcessTable.h"
#include "SharedDbFixture.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <signal.h>

class TestScriptQueue : public QObject
{
    Q_OBJECT

    SharedDbFixture m_db;
    std::unique_ptr<ClientHarness> m_harness;

    OrvoClient& client() { return *m_harness->client; }
    FakePageHost* page() { return m_harness->page(); }

    // The window with the start-up run and its own queue timer stopped: the
    // test makes the ticks.
    bool StartWindow()
    {
        m_harness->Build({"verko", "autostart"});
        if (!m_harness->LoadPage() || !m_harness->Started())
            return false;
        client().findChild<QTimer*>("scriptQueueTimer")->stop();
        page()->clearReceived();
        return true;
    }

    void Tick() { OrvoClientTestAccess::Tick(client()); }

    // Each page call holds the window a millisecond, as a call with a large
    // argument does.
    void MakePageSlow()
    {
        page()->setDeliverHook([](const PageHost::Message&) {
            QElapsedTimer cost;
            cost.start();
            while (!cost.hasExpired(1)) {
            }
        });
    }

    QStringList TakeReceived()
    {
        const QStringList received = page()->receivedText();
        page()->clearReceived();
        return received;
    }

    static QStringList Calls(int nFrom, int nTo)
    {
        QStringList calls;
        for (int n = nFrom; n < nTo; ++n)
            calls << QString("call%1()").arg(n);
        return calls;
    }

private slots:
    void initTestCase()
    {
        if (m_db.Start("scriptqueue"))
            m_db->SetConfigValue("Config.ini", "SystemSet/AutoStartUser", "admin");
    }

    void cleanupTestCase()
    {
        m_db.Release();
        DestroyPageSingletons();
    }

    void init()
    {
        REQUIRE_TEST_DB(m_db->server);
        m_harness = std::make_unique<ClientHarness>();
    }

    void cleanup() { m_harness.reset(); }

    // A tick sends what waits, in order, until its few milliseconds are
    // spent: a short queue goes whole in one tick (states, lines and calls
    // alike), a backlog of slow calls is taken a part at a time, the rest
    // going on at the next turn of the event loop rather than at the next
    // regular tick, and the regular pace comes back once it has drained.
    void aTickSendsUntilItsTimeIsSpent_data()
    {
        QTest::addColumn<int>("nStates");
        QTest::addColumn<int>("nCalls");
        QTest::addColumn<bool>("bSlowPage");
        QTest::newRow("a short queue") << 0 << 30 << false;
        QTest::newRow("states before calls") << 150 << 20 << false;
        QTest::newRow("a backlog") << 300 << 520 << false;
        QTest::newRow("slow page calls") << 20 << 300 << true;
    }

    void aTickSendsUntilItsTimeIsSpent()
    {
        QFETCH(int, nStates);
        QFETCH(int, nCalls);
        QFETCH(bool, bSlowPage);
        QVERIFY(StartWindow());
        QTimer* pTimer = client().findChild<QTimer*>("scriptQueueTimer");
        const int nRegularMs = pTimer->interval();
        if (bSlowPage)
            MakePageSlow();
        QStringList expected;
        for (int n = 1; n <= nStates; ++n) {
            client().AppendExcuteScriptToBuff("changeTotalDoorIcon", {n, 1});
            expected << QString("changeTotalDoorIcon(%1, 1)").arg(n);
        }
        for (int n = 0; n < nCalls; ++n)
            client().AppendExcuteScriptToBuff(QString("call%1").arg(n));
        expected += Calls(0, nCalls);

        Tick();
        QStringList received = TakeReceived();
        QVERIFY(!received.isEmpty());
        QCOMPARE(received, expected.mid(0, received.size()));
        if (bSlowPage) {
            QVERIFY2(received.size() < expected.size(), "a tick of slow calls sent them all at once");
            QCOMPARE(pTimer->interval(), 0);
        } else if (received.size() < expected.size()) {
            // Only a loaded machine leaves part of the plain calls for later.
            QCOMPARE(pTimer->interval(), 0);
        } else {
            QCOMPARE(pTimer->interval(), nRegularMs);
        }
        for (int n = 0; n < expected.size() && OrvoClientTestAccess::QueueLength(client()) > 0; ++n) {
            Tick();
            received += TakeReceived();
        }
        QCOMPARE(received, expected);
        QCOMPARE(pTimer->interval(), nRegularMs);
        QVERIFY(!pTimer->isActive());
    }

    // With its timer running, a backlog drains without waiting for the
    // regular ticks.
    void aBacklogDrainsAtEveryTurn()
    {
        QVERIFY(StartWindow());
        QTimer* pTimer = client().findChild<QTimer*>("scriptQueueTimer");
        MakePageSlow();
        for (int n = 0; n < 300; ++n)
            client().AppendExcuteScriptToBuff(QString("call%1").arg(n));
        pTimer->start();
        // At the regular pace of a tick every 600 ms, a few calls a tick, the
        // backlog would take far longer than the wait's bound.
        QTRY_COMPARE_WITH_TIMEOUT(OrvoClientTestAccess::QueueLength(client()), 0, 20000);
        QCOMPARE(TakeReceived(), Calls(0, 300));
        QTRY_COMPARE_WITH_TIMEOUT(pTimer->interval(), 600, 20000);
    }

    void aCallPutInFrontAndBlanks()
    {
        QVERIFY(StartWindow());
        client().AppendExcuteScriptToBuff("second");
        client().AppendExcuteScriptToBuff("third");
        OrvoClientTestAccess::QueueFirst(client(), "first");
        client().AppendExcuteScriptToBuff("   ");
        client().AppendExcuteScriptToBuff("");
        OrvoClientTestAccess::QueueFirst(client(), " ");
        QCOMPARE(OrvoClientTestAccess::QueueLength(client()), 3);
        Tick();
        QCOMPARE(TakeReceived(), (QStringList{"first()", "second()", "third()"}));

        // Calls made at once are never held back.
        client().ExcuteScript("");
        client().ExcuteScript("now");
        QCOMPARE(TakeReceived(), QStringList{"now()"});
    }

    void shutBeforeTheStartUp()
    {
        m_harness->Build({"verko", "autostart"});
        client().AppendExcuteScriptToBuff("early");
        Tick();
        QCOMPARE(OrvoClientTestAccess::QueueLength(client()), 1);
    }

    void shutWhileAnOperationRunsOrItsHintWaits()
    {
        QVERIFY(StartWindow());
        const QString strWatchdog = m_harness->process.strWatchdog;
        QList<qint64> watchdogs = ProcessTable::ProcessesRunning(strWatchdog);
        QCOMPARE(watchdogs.size(), 1);
        // The watchdog went away; it is looked for again only on an open tick.
        ::kill(static_cast<pid_t>(watchdogs[0]), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessTable::ProcessesRunning(strWatchdog).isEmpty(), 20000);

        client().AppendExcuteScriptToBuff("waiting");
        OrvoClientTestAccess::SetDevOperState(client(), 1);
        QCOMPARE(client().IsDeviceOperating(), 1);
        Tick();
        client().ExcuteScript("direct");
        QCOMPARE(TakeReceived(), QStringList{"direct()"});
        QVERIFY(ProcessTable::ProcessesRunning(strWatchdog).isEmpty());

        // The operation ended, but its hint waits for OK or Cancel.
        OrvoClientTestAccess::SetDevOperState(client(), 0);
        client().ShowProcessHint(1, 0, "", "", "");
        QCOMPARE(client().IsDeviceOperating(), -1);
        Tick();
        QVERIFY(TakeReceived().isEmpty());

        OrvoClientTestAccess::ProcessOK(client());
        QCOMPARE(client().IsDeviceOperating(), 0);
        Tick();
        QCOMPARE(TakeReceived(), QStringList{"waiting()"});
        QTRY_COMPARE_WITH_TIMEOUT(ProcessTable::ProcessesRunning(strWatchdog).size(), 1, 20000);
    }

    // 1,000 swipes, one alarm in every 100 events and a controller gone
    // offline, all between two ticks: the next tick sends every waiting line in
    // one call, before the calls queued earlier, every alarm and offline line
    // among them, and as many swipes as the list shows, the newest; it says how
    // many swipes it skipped.
    void anAlarmLineIsNeverDroppedUnderAFlood()
    {
        QVERIFY(StartWindow());
        client().AppendExcuteScriptToBuff("queuedBefore");
        const QDateTime start(QDate(2026, 3, 2), QTime(8, 0));
        int nSwipes = 0;
        QStringList alarms;
        for (int n = 0; n < 1000; ++n) {
            ACCESS_CARDEVENT ev;
            ev.DEVICE_CODE = 11;
            ev.CHANNEL_NAME = "D11-0";
            ev.SWIPE_TIME = start.addSecs(n);
            if (n % 100 == 50) {
                ev.ALARM_TYPE = 5;  // break-in
                alarms << ev.SWIPE_TIME.toString("hh:mm:ss");
            } else {
                ev.ALARM_TYPE = 0;
                ev.OPEN_TYPE = 2;
                ev.EVENT_STATUS = 1;
                ev.CARD_NUMBER = QString("C%1").arg(n, 4, 10, QLatin1Char('0'));
                ++nSwipes;
            }
            client().ORVOListenMessageSlot("127.0.0.9", ev);
        }
        ACCESS_CARDEVENT offline;
        offline.DEVICE_CODE = 12;
        offline.ALARM_TYPE = 16;
        client().ORVOListenMessageSlot("127.0.0.12", offline);
        client().AppendExcuteScriptToBuff("afterTheLines");

        // The lines go in the first call of the tick; on a loaded machine that
        // call can spend the tick's budget, and the others follow in later ticks.
        Tick();
        for (int nTick = 0; nTick < 100 && page()->received().size() < 3; ++nTick)
            Tick();
        const QList<PageHost::Message> received = page()->received();
        QCOMPARE(received.size(), 3);
        QCOMPARE(received[0].strName, QString(ScriptQueue::kLinesFunction));
        QCOMPARE(received[1].strName, QString("queuedBefore"));
        QCOMPARE(received[2].strName, QString("afterTheLines"));
        const QVariantList lines = received[0].args.value(0).toList();
        QCOMPARE(received[0].args.value(1).toInt(), nSwipes - ScriptQueue::kCheckListLines);

        QStringList alarmTimes, swipeCards;
        int nOffline = 0;
        for (const QVariant& value : lines) {
            const QVariantList line = value.toList();
            QCOMPARE(line.size(), 8);
            const int nCategory = line[3].toInt();
            const bool bKept = line[7].toInt() == 1;
            if (nCategory == 1)
                alarmTimes << line[1].toString();
            else if (nCategory == 2)
                ++nOffline;
            else
                swipeCards << line[6].toString();
            QCOMPARE(bKept, nCategory != 0);
        }
        QCOMPARE(alarmTimes, alarms);
        QCOMPARE(nOffline, 1);
        // The newest swipes, in the order they came.
        QCOMPARE(swipeCards.size(), ScriptQueue::kCheckListLines);
        QCOMPARE(swipeCards.first(), QString("C0798"));
        QCOMPARE(swipeCards.last(), QString("C0999"));

        // The next batch counts from there.
        ACCESS_CARDEVENT swipe;
        swipe.DEVICE_CODE = 11;
        swipe.ALARM_TYPE = 0;
        swipe.OPEN_TYPE = 2;
        swipe.CARD_NUMBER = "C2000";
        client().ORVOListenMessageSlot("127.0.0.9", swipe);
        TakeReceived();
        Tick();
        QCOMPARE(page()->received().size(), 1);
        QCOMPARE(page()->received()[0].args.value(0).toList().size(), 1);
        QCOMPARE(page()->received()[0].args.value(1).toInt(), 0);
    }

    // While a controller operation runs, the other calls wait; the monitoring
    // lines go on.
    void theLinesGoOnWhileAnOperationRuns()
    {
        QVERIFY(StartWindow());
        client().AppendExcuteScriptToBuff("waiting");
        ACCESS_CARDEVENT alarm;
        alarm.DEVICE_CODE = 11;
        alarm.ALARM_TYPE = 4;  // door not closed
        alarm.CHANNEL_NAME = "D11-0";
        client().ORVOListenMessageSlot("127.0.0.9", alarm);
        OrvoClientTestAccess::SetDevOperState(client(), 1);
        Tick();
        QCOMPARE(m_harness->CallsOf(ScriptQueue::kLineFunction).size(), 1);
        QVERIFY(m_harness->CallsOf("waiting").isEmpty());

        OrvoClientTestAccess::SetDevOperState(client(), 0);
        page()->clearReceived();
        Tick();
        QCOMPARE(TakeReceived(), QStringList{"waiting()"});
    }

    void theProgressHintOfAnOperation_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("done");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("results");
        QTest::newRow("starts") << 1 << 0 << "" << "" << "Operation in progress." << QStringList{};
        QTest::newRow("two of three, an error") << 3 << 2 << "Writing" << "10.0.0.5 failed" << "Writing"
                                                << QStringList{"10.0.0.5 failed"};
        QTest::newRow("done") << 3 << 3 << "Writing" << "ok" << "Finish" << QStringList{"ok (last)"};
        QTest::newRow("nothing to do") << 0 << 0 << "Writing" << "" << "Finish" << QStringList{" (last)"};
    }

    void theProgressHintOfAnOperation()
    {
        QFETCH(int, total);
        QFETCH(int, done);
        QFETCH(QString, text);
        QFETCH(QString, result);
        QFETCH(QString, shown);
        QFETCH(QStringList, results);
        QVERIFY(StartWindow());
        QVERIFY(client().ShowProcessHint(total, done, text, "", result));
        QCOMPARE(m_harness->prompts.hintTexts, QStringList{shown});
        QCOMPARE(m_harness->prompts.hintResults, results);
        // Only the start of an operation makes the queue wait for the answer.
        QCOMPARE(client().IsDeviceOperating(), done == 0 ? -1 : 0);
    }

    // A start shows its own text and runs no pending event inside it: the end
    // of a commit that was quicker than the thread reporting its start comes
    // after, and the hint ends on "Finish".
    void aStartShowsItsTextBeforePendingEventsRun()
    {
        QVERIFY(StartWindow());
        QMetaObject::invokeMethod(
            &client(), [this] { client().ShowProcessHint(1, 1, "", "", ""); }, Qt::QueuedConnection);
        client().ShowProcessHint(1, 0, "", "", "");
        QCOMPARE(m_harness->prompts.hintTexts, (QStringList{"Operation in progress."}));
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->prompts.hintTexts, (QStringList{"Operation in progress.", "Finish"}),
                                  5000);
    }

    void theRefreshOfTheControllersWaitsForOperations()
    {
        QVERIFY(StartWindow());
        QTimerEvent refresh(OrvoClientTestAccess::StatusTimerId(client()));
        QCoreApplication::sendEvent(&client(), &refresh);
        QCOMPARE(TakeReceived(), QStringList{"CheckController()"});

        OrvoClientTestAccess::SetDevOperState(client(), 3);
        QCoreApplication::sendEvent(&client(), &refresh);
        QVERIFY(TakeReceived().isEmpty());
    }
};

QTEST_MAIN(TestScriptQueue)
#include "tst_script_queue.moc"
