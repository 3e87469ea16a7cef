// The real page host with a real page: order and exactness of what the page
// receives, no text turning into script, slot results by callback, navigation
// kept to our own pages, and pages that fail or never come up.

#include "PageLanguage.h"
#include "PageProbe.h"
#include "TestPages.h"
#include "WebEngineHost.h"

#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Handed to the host as the object behind "QtObject", so a page can call its public slots. Twice
// gives the page something to compute and Report sends a value back, which lets a test check the
// round trip from C++ alone.
class TestBridge : public QObject
{
    Q_OBJECT

public:
    QVariantList reported;

public slots:
    int Twice(int n) { return 2 * n; }
    void Report(QVariant value) { reported << value; }
};

// Registered with QDesktopServices::setUrlHandler, which calls the slot by its name with the QUrl
// instead of opening the desktop's browser. The slot must therefore stay invokable, be named
// "open" and take one QUrl.
class BrowserRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// Each text is sent both as a call argument and as a row field and must come back unchanged. The
// texts written as UTF-8 bytes go through fromUtf8, since QStringLiteral would turn each escaped
// byte into a character of its own. The last one holds U+2028, which JSON allows raw but older
// JavaScript took as the end of a line inside a string literal.
const QStringList kTexts = {
    QStringLiteral("plain"),
    QStringLiteral("double \" and single ' quotes"),
    QStringLiteral("back\\slash \\\\ and \\n"),
    QStringLiteral("</script><script>window.pwned = 1;</script>"),
    QStringLiteral("'); window.pwned = 1; ('"),
    QStringLiteral("\"); window.pwned = 1; (\""),
    QString::fromUtf8("T\xc3\xbcr \xe9\x97\xa8 \xe2\x9c\x93 \xf0\x9f\x9a\xaa"),
    QString::fromUtf8("line\xe2\x80\xa8separator and\nnewline"),
};

}  // namespace

// Each test makes its own host on the shared window, loads a page and then looks at it from both
// sides: RunInPage reads the page's state, while the loaded spy and the bridge show what reached
// C++. What the page does arrives asynchronously, so such values are polled for up to 20 seconds
// instead of being read once.
class TestWebEngineHost : public QObject
{
    Q_OBJECT

    TempAppDir m_dir;
    QWidget m_window;

    // The caller deletes the host at the end of its test. A failed check returns from the test
    // before that delete, and then m_window, as the parent, still frees the host.
    WebEngineHost* NewHost(TestBridge* pBridge)
    {
        auto* pHost = new WebEngineHost(&m_window);
        pHost->setBridge(pBridge, "QtObject");
        return pHost;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(PutTestPages(m_dir, ORVO_TEST_PAGES, {"hostpage.html", "never.html", "late.html"}));
        m_window.resize(400, 300);
        m_window.show();
    }

    void pageReceivesCallsAndRowsInOrderAndExactly()
    {
        TestBridge bridge;
        WebEngineHost* pHost = NewHost(&bridge);
        QSignalSpy loaded(pHost, &PageHost::loaded);
        QVERIFY(pHost->load("hostpage.html"));

        // Sent before the page is up: held, then delivered in this order.
        QJsonArray expected;
        // Two entries per text, with different numbers so that a call and a row cannot be taken
        // for each other: i = 3 gives ["call", text, 3] and then ["row", text, 30]. The eight
        // texts make sixteen entries.
        for (int i = 0; i < kTexts.size(); ++i) {
            pHost->callPage("record", {kTexts[i], i});
            pHost->emitRow("row", {kTexts[i], i * 10});
            expected.append(QJsonArray{"call", kTexts[i], i});
            expected.append(QJsonArray{"row", kTexts[i], i * 10});
        }
        QVERIFY(pHost->waitUntilReady());
        QCOMPARE(loaded.count(), 1);
        // Compact, because JSON.stringify writes no spaces either: the two sides are compared as
        // whole strings, so order, escaping and number types all have to agree.
        const QString strExpected = QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact));
        QTRY_COMPARE_WITH_TIMEOUT(RunInPage(pHost->widget(), "JSON.stringify(received)").toString(),
                                  strExpected, 20000);
        // Several of the texts would set window.pwned if they ever ran as script. The typeof test
        // gives "undefined" for an unset property.
        QCOMPARE(RunInPage(pHost->widget(), "typeof window.pwned").toString(), QString("undefined"));
        delete pHost;
    }

    void textMeantAsScriptStaysText()
    {
        TestBridge bridge;
        WebEngineHost* pHost = NewHost(&bridge);
        pHost->load("hostpage.html");
        QVERIFY(pHost->waitUntilReady());
        const QString strAttack = "<img src=x onerror=\"window.pwned = 2\"><b>bold</b>";
        pHost->callPage("show", {strAttack});
        QTRY_COMPARE_WITH_TIMEOUT(RunInPage(pHost->widget(), "document.getElementById('out').textContent").toString(),
                                  strAttack, 20000);
        // Had the text been parsed as HTML, there would be an img and a b element below the output
        // element, and textContent would read just "bold".
        QCOMPARE(RunInPage(pHost->widget(), "document.querySelectorAll('#out *').length").toInt(), 0);
        QCOMPARE(RunInPage(pHost->widget(), "typeof window.pwned").toString(), QString("undefined"));

        // Only the functions the page offered can be called: built-ins and the
        // page's own helpers reach nothing.
        pHost->callPage("eval", {"window.pwned = 3"});
        pHost->callPage("setTimeout", {"window.pwned = 3", 0});
        pHost->callPage("Function", {"window.pwned = 3"});
        pHost->callPage("notOffered");
        // Calls keep their order, so this one marks the end: once the page shows "after", it has
        // already been handed the four calls before it, and the check of window.pwned comes late
        // enough to notice them.
        pHost->callPage("show", {"after"});
        QTRY_COMPARE_WITH_TIMEOUT(RunInPage(pHost->widget(), "document.getElementById('out').textContent").toString(),
                                  QString("after"), 20000);
        QCOMPARE(RunInPage(pHost->widget(), "typeof window.pwned").toString(), QString("undefined"));
        delete pHost;
    }

    void pageGetsSlotResultsByCallback()
    {
        TestBridge bridge;
        WebEngineHost* pHost = NewHost(&bridge);
        pHost->load("hostpage.html");
        QVERIFY(pHost->waitUntilReady());
        // Compares the whole list, so a value reported twice fails as well as a wrong one. Nothing
        // is called from here: the page itself starts the exchange once its channel is up.
        QTRY_COMPARE_WITH_TIMEOUT(bridge.reported, QVariantList{42}, 20000);
        delete pHost;
    }

    void webLinksGoToTheBrowserAndThePageStays()
    {
        BrowserRecorder browser;
        QDesktopServices::setUrlHandler("https", &browser, "open");
        // Mail links get the recorder too, although none is expected: one handed on would land in
        // browser.opened and break the count of 2 below, instead of starting a mail program on the
        // test machine.
        QDesktopServices::setUrlHandler("mailto", &browser, "open");
        TestBridge bridge;
        WebEngineHost* pHost = NewHost(&bridge);
        pHost->load("hostpage.html");
        QVERIFY(pHost->waitUntilReady());
        // Made after the page is ready, so the first load is not counted. A count of 0 at the end
        // then means that no click and no script led to another load.
        QSignalSpy loaded(pHost, &PageHost::loaded);

        RunInPage(pHost->widget(), "document.getElementById('web').click()");
        QTRY_COMPARE_WITH_TIMEOUT(browser.opened, QList<QUrl>{QUrl("https://example.com/help")}, 20000);
        RunInPage(pHost->widget(), "document.getElementById('webNewWindow').click()");
        QTRY_COMPARE_WITH_TIMEOUT(browser.opened.size(), 2, 20000);
        QCOMPARE(browser.opened.last(), QUrl("https://example.com/new"));
        // Only web links: mail and other schemes are not handed on.
        RunInPage(pHost->widget(), "document.getElementById('mail').click()");
        // Navigation by script to a file outside our pages is refused.
        RunInPage(pHost->widget(), "location.href = 'file:///etc/hostname'");

        // The page must still answer after the mail click and the refused navigation. Waiting for
        // this text also gives a wrongly opened link time to be recorded before the count is
        // checked.
        pHost->callPage("show", {"still here"});
        QTRY_COMPARE_WITH_TIMEOUT(RunInPage(pHost->widget(), "document.getElementById('out').textContent").toString(),
                                  QString("still here"), 20000);
        QCOMPARE(browser.opened.size(), 2);
        QVERIFY(pHost->isReady());
        QCOMPARE(loaded.count(), 0);
        // The handlers are global to the process and point to the local recorder, so they must be
        // gone before it is destroyed.
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("mailto");
        delete pHost;
    }

    void onlyOurOwnPagesLoad_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("up and out") << "../Lang_1.xml";
        QTest::newRow("system file") << "file:///etc/hostname";
        QTest::newRow("web page") << "https://example.com/";
        QTest::newRow("missing page") << "Missing.html";
    }

    void onlyOurOwnPagesLoad()
    {
        QFETCH(QString, page);
        // Lies one level above the page directory, so "../Lang_1.xml" names a file that exists.
        // The refusal then comes from where the file is, not from its absence.
        m_dir.write("Lang_1.xml", "<l/>");
        TestBridge bridge;
        WebEngineHost* pHost = NewHost(&bridge);
        QSignalSpy loaded(pHost, &PageHost::loaded);
        QVERIFY(!pHost->load(page));
        // No event loop runs between load and this check: for a refused page, loaded(false) has to
        // be emitted before load returns.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.at(0).at(0).toBool(), false);
        QVERIFY(!pHost->waitUntilReady());
        delete pHost;
    }

    void aPageWithoutChannelFailsInBoundedTime()
    {
        const int nOld = PageHost::loadTimeout();
        // The time-out is static and so holds for every host in the process. It is put back
        // straight after the wait, ahead of the remaining checks, because a failing check returns
        // at once and would leave later tests with the short bound.
        PageHost::setLoadTimeout(1500);
        TestBridge bridge;
        WebEngineHost* pHost = NewHost(&bridge);
        QSignalSpy loaded(pHost, &PageHost::loaded);
        pHost->load("never.html");
        pHost->callPage("record", {"lost"});
        // The wait ends because the load bound gave the page up, not by a
        // guard of the wait: the bound says so, once.
        QTest::ignoreMessage(QtWarningMsg, "page did not come up within 1500 ms");
        // The message announced above is also required: QtTest fails a test whose ignored message
        // never came.
        QVERIFY(!pHost->waitUntilReady());
        PageHost::setLoadTimeout(nOld);
        QVERIFY(pHost->hasFailed());
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.at(0).at(0).toBool(), false);
        delete pHost;
    }

    // The page loaded, the load time-out passed, then its channel came up: the
    // page works and is taken.
    void aPageWhoseChannelComesUpLateIsTaken()
    {
        const int nOld = PageHost::loadTimeout();
        PageHost::setLoadTimeout(500);
        TestBridge bridge;
        WebEngineHost* pHost = NewHost(&bridge);
        QSignalSpy loaded(pHost, &PageHost::loaded);
        pHost->load("late.html");
        QVERIFY(!pHost->waitUntilReady());
        // The document itself has finished loading, so the failed wait above was due to the
        // channel alone. That is the state this test needs before it brings the channel up.
        QCOMPARE(WaitForPageValue(pHost->widget(), "document.readyState", "complete"), QString("complete"));
        PageHost::setLoadTimeout(nOld);

        RunInPage(pHost->widget(), "bringUp()");
        QTRY_VERIFY_WITH_TIMEOUT(pHost->isReady(), 20000);
        // Looks at the last signal and not at the count, because giving up after the time-out
        // reports a failure before the page comes up.
        QCOMPARE(loaded.last().at(0).toBool(), true);
        pHost->callPage("record", {"late"});
        QTRY_COMPARE_WITH_TIMEOUT(RunInPage(pHost->widget(), "JSON.stringify(received)").toString(),
                                  QString("[[\"call\",\"late\"]]"), 20000);
        delete pHost;
    }

    void reloadBringsUpAFreshPage()
    {
        TestBridge bridge;
        WebEngineHost* pHost = NewHost(&bridge);
        QSignalSpy loaded(pHost, &PageHost::loaded);
        pHost->load("hostpage.html");
        QVERIFY(pHost->waitUntilReady());
        pHost->callPage("record", {"old page"});
        ReloadWebView(pHost, QUrl::fromLocalFile(m_dir.file("WebPage/hostpage.html")).toString());
        // Sent straight after the reload, while the new page is still loading. It has to be held
        // for that page and not go to the old one, whose list of received calls disappears with
        // it. That is why the expected list holds "new page" alone.
        pHost->callPage("record", {"new page"});
        QVERIFY(pHost->waitUntilReady());
        // One signal for each page that came up: the first load and the reload.
        QCOMPARE(loaded.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(RunInPage(pHost->widget(), "JSON.stringify(received)").toString(),
                                  QString("[[\"call\",\"new page\"]]"), 20000);
        delete pHost;
    }
};

// Widgets need a full QApplication, which this macro creates. The .moc include must follow the
// classes, as they are declared in a source file and not in a header.
QTEST_MAIN(TestWebEngineHost)
#include "tst_webenginehost.moc"
