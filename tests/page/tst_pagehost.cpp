// The ordered path of a page host, told with the fake host: what a window sends
// waits for the page, keeps its order, and is dropped when the page never comes.

#include "FakePageHost.h"
#include "PageLanguage.h"
#include "TempAppDir.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

class Bridge : public QObject
{
    Q_OBJECT

public:
    QStringList heard;

public slots:
    void Note(QString strText, int nValue) { heard << QString("%1/%2").arg(strText).arg(nValue); }
    int Twice(int n) { return 2 * n; }

private slots:
    void Hidden() { heard << "hidden"; }
};

class TestPageHost : public QObject
{
    Q_OBJECT

    TempAppDir m_dir;

private slots:
    void initTestCase()
    {
        m_dir.write("Lang_1.xml",
                    "<l><i name=\"OK\" value=\"Okay\"/><i name=\"Cancel\" value=\"Abort\"/>"
                    "<i name=\"All\" value=\"Everything\"/></l>");
    }

    void callsWaitForThePageAndKeepTheirOrder()
    {
        FakePageHost host;
        host.load("X.html");
        host.callPage("first", {1});
        host.emitRow("row", {"a", 2});
        host.callPage("second");
        QVERIFY(host.received().isEmpty());
        QVERIFY(!host.isReady());

        // The page's own set-up runs before what was sent while it loaded.
        connect(&host, &PageHost::loaded, &host, [&host](bool bOk) {
            if (bOk)
                host.callPage("setUp");
        });
        host.finishLoad(true);
        QCOMPARE(host.receivedText(), (QStringList{"setUp()", "first(1)", "row(a, 2)", "second()"}));
        QCOMPARE(host.received().at(2).kind, PageHost::Kind::Signal);

        host.callPage("third", {"x"});
        QCOMPARE(host.receivedText().last(), QString("third(x)"));
    }

    void aReloadHoldsCallsForTheNewPage()
    {
        FakePageHost host;
        host.load("X.html");
        host.finishLoad(true);
        ReloadWebView(&host, "X.html");
        QCOMPARE(host.loadCount(), 2);
        host.callPage("afterReload");
        QVERIFY(host.received().isEmpty());
        host.finishLoad(true);
        QCOMPARE(host.receivedText(), QStringList{"afterReload()"});
    }

    void aFailedPageDropsCalls()
    {
        FakePageHost host;
        QSignalSpy loaded(&host, &PageHost::loaded);
        host.load("X.html");
        host.callPage("lost");
        host.finishLoad(false);
        host.callPage("lostToo");
        QVERIFY(host.received().isEmpty());
        QVERIFY(host.hasFailed());
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.at(0).at(0).toBool(), false);
        QVERIFY(!host.waitUntilReady());
    }

    void aPageThatNeverComesUpFailsInBoundedTime()
    {
        const int nOld = PageHost::loadTimeout();
        PageHost::setLoadTimeout(150);
        FakePageHost host;
        QSignalSpy loaded(&host, &PageHost::loaded);
        host.load("X.html");
        // The wait ends because the load bound gave the page up, not by a
        // guard of the wait: the bound says so, once.
        QTest::ignoreMessage(QtWarningMsg, "page did not come up within 150 ms");
        QVERIFY(!host.waitUntilReady());
        PageHost::setLoadTimeout(nOld);
        QVERIFY(host.hasFailed());
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.at(0).at(0).toBool(), false);
    }

    // A message box whose page cannot come up asks in a plain box after the
    // load bound: the product keeps it short; a test run on a loaded machine
    // sets its own through the environment. Read at the start, so a process of
    // this test says what it got.
    void theLoadBoundIsShortUnlessTheRunSetsIt_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        QTest::newRow("the product") << QString() << 1 << 15000;
        QTest::newRow("a test run") << "45000" << 45000 << 45000;
        QTest::newRow("not a number") << "soon" << 1 << 15000;
    }
    void theLoadBoundIsShortUnlessTheRunSetsIt()
    {
        QFETCH(QString, environment);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("ORVO_PAGE_LOAD_TIMEOUT_MS");
        if (!environment.isNull())
            env.insert("ORVO_PAGE_LOAD_TIMEOUT_MS", environment);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"loadBoundOfThisProcess"});
        QVERIFY(child.waitForFinished(20000));
        const QRegularExpressionMatch said =
            QRegularExpression("load bound: (\\d+)").match(QString::fromUtf8(child.readAll()));
        QVERIFY2(said.hasMatch(), "the child did not say its bound");
        const int nBound = said.captured(1).toInt();
        QVERIFY2(nBound >= lowest && nBound <= highest, qPrintable(said.captured(0)));
    }
    void loadBoundOfThisProcess() { qInfo("load bound: %d", PageHost::loadTimeout()); }

    void languagePairsGoInKeyOrder()
    {
        PushLangPairs(nullptr);  // does nothing
        FakePageHost host;
        host.load("X.html");
        host.finishLoad(true);
        PushLangPairs(&host);
        QCOMPARE(host.receivedText(), (QStringList{"addLangPair(All, Everything)",
                                                   "addLangPair(Cancel, Abort)",
                                                   "addLangPair(OK, Okay)"}));
    }

    void pageCallsReachPublicSlotsOnly()
    {
        FakePageHost host;
        Bridge bridge;
        host.setBridge(&bridge, "QtObject");
        QVERIFY(host.playPageCall("Note", {"x", "7"}));
        QVariant result;
        QVERIFY(host.playPageCall("Twice", {21}, &result));
        QCOMPARE(result.toInt(), 42);
        QVERIFY(!host.playPageCall("Hidden"));
        QVERIFY(!host.playPageCall("Note", {"too few"}));
        QCOMPARE(bridge.heard, QStringList{"x/7"});
    }
};

QTEST_MAIN(TestPageHost)
#include "tst_pagehost.moc"
