// The page dialog frame with a fake page: what it sends after the page has
// loaded, how the page drags and closes it, and Escape.

#include "FakePageHost.h"
#include "PageBridge.h"
#include "PageDialog.h"
#include "TempAppDir.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Runs the dialog frame against a fake host that records the scripts sent to the page and plays
// the calls a page would make. Each test that builds a dialog first waits for its load request,
// then either reports the load's result with finishLoad or plays page calls. This subclass adds
// one load step of its own, to show where such a step falls among the frame's scripts and how
// often it runs.
class Dialog : public PageDialog
{
public:
    Dialog(FakePageHost* pHost, const QString& strObjectName = "QtObject")
        : PageDialog(nullptr, MakeFrame(strObjectName), pHost)
    {
    }
    int nExtraSteps = 0;

protected:
    void OnPageLoadedSteps() override
    {
        ++nExtraSteps;
        ExcuteScript("initDevInfoList");
    }

private:
    // Static because it runs while the base class is being constructed, before this class's own
    // members exist.
    static Frame MakeFrame(const QString& strObjectName)
    {
        Frame frame;
        frame.strPage = "DevNetConfig.html";
        frame.dialogSize = QSize(385, 460);
        frame.viewSize = QSize(382, 440);
        frame.strObjectName = strObjectName;
        return frame;
    }
};

}  // namespace

class TestPageDialog : public QObject
{
    Q_OBJECT

    TempAppDir m_dir;

private slots:
    void initTestCase()
    {
        // ProductName becomes the window title. The pairs reach the page sorted by name, OK first,
        // although the file lists them the other way round.
        m_dir.write("Lang_1.xml",
                    "<l><i name=\"ProductName\" value=\"Orvo\"/><i name=\"OK\" value=\"Okay\"/></l>");
    }

    void frameAndLoadSteps()
    {
        auto* pHost = new FakePageHost;
        Dialog dialog(pHost, "QtLockDlgObject");
        QCOMPARE(dialog.size(), QSize(385, 460));
        QCOMPARE(dialog.windowTitle(), QString("Orvo"));
        QVERIFY(dialog.isModal());
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
        // The dialog is the host's parent and deletes it, so the tests create hosts with new and
        // never delete them.
        QCOMPARE(pHost->parent(), &dialog);

        QTRY_COMPARE_WITH_TIMEOUT(pHost->loadCount(), 1, 20000);
        QCOMPARE(pHost->loadedPage(), QString("DevNetConfig.html"));
        QCOMPARE(pHost->bridgeName(), QString("QtLockDlgObject"));
        QVERIFY(qobject_cast<PageBridge*>(pHost->bridge()));

        // A script given before the load is held back and goes out after all the load steps, as
        // the last entry below.
        dialog.ExcuteScript("early", {1});
        pHost->finishLoad(true);
        QVERIFY(dialog.IsPageLoaded());
        QCOMPARE(pHost->receivedText(),
                 (QStringList{"addLangPair(OK, Okay)", "addLangPair(ProductName, Orvo)",
                              "resetEditUserPageUIText()", "initDevInfoList()", "early(1)"}));

        // A reload by the page runs the load steps again.
        pHost->clearReceived();
        pHost->load("DevNetConfig.html");
        pHost->finishLoad(true);
        QCOMPARE(dialog.nExtraSteps, 2);
        // Two language pairs, the text reset and the extra step; the early script is not sent
        // again.
        QCOMPARE(pHost->receivedText().size(), 4);
    }

    void aFailedPageGetsNoLoadSteps()
    {
        auto* pHost = new FakePageHost;
        Dialog dialog(pHost);
        QTRY_COMPARE_WITH_TIMEOUT(pHost->loadCount(), 1, 20000);
        // A failed load runs no steps, sends no scripts and makes WaitForPage return false.
        pHost->finishLoad(false);
        QVERIFY(!dialog.IsPageLoaded());
        QVERIFY(!dialog.WaitForPage());
        QCOMPARE(dialog.nExtraSteps, 0);
        QVERIFY(pHost->received().isEmpty());
    }

    void titleBarDragMovesTheWindow_data()
    {
        QTest::addColumn<QString>("downX");
        QTest::addColumn<QString>("downY");
        QTest::addColumn<QPoint>("moveTo");
        // With the window at (100, 100), pressing at (30, 12) and moving to (50, 20) shifts it by
        // (20, 8), to (120, 108).
        QTest::addColumn<QPoint>("expected");
        // The window system cannot move windows here, so the page's moves do.
        QTest::newRow("anchor stays under the mouse") << "30" << "12" << QPoint(50, 20) << QPoint(120, 108);
        // The press counts as (0, 0), so the move to (5, 6) shifts the window by exactly that.
        QTest::newRow("text that is no number counts as 0") << "x" << "" << QPoint(5, 6) << QPoint(105, 106);
    }

    void titleBarDragMovesTheWindow()
    {
        QFETCH(QString, downX);
        QFETCH(QString, downY);
        QFETCH(QPoint, moveTo);
        QFETCH(QPoint, expected);
        auto* pHost = new FakePageHost;
        Dialog dialog(pHost);
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_COMPARE_WITH_TIMEOUT(pHost->loadCount(), 1, 20000);
        QVERIFY(pHost->playPageCall("OnTitleLBDown", {downX, downY}));
        QVERIFY(pHost->playPageCall("OnTitleLBMove", {QString::number(moveTo.x()), QString::number(moveTo.y())}));
        // The release coordinates do not move the window; it stays where the last move put it.
        QVERIFY(pHost->playPageCall("OnTitleLBUp", {"0", "0"}));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.pos(), expected, 20000);
    }

    void closeButtonAndEscapeClose()
    {
        auto* pHost = new FakePageHost;
        Dialog dialog(pHost);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_COMPARE_WITH_TIMEOUT(pHost->loadCount(), 1, 20000);
        QVERIFY(pHost->playPageCall("OnBtnClickClose"));
        QVERIFY(!dialog.isVisible());

        // Closing only hides the dialog, so the same object can be shown again for the Escape
        // check.
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }

    void theBridgeOffersOnlyTheFrameSlots()
    {
        auto* pHost = new FakePageHost;
        Dialog dialog(pHost);
        QTRY_COMPARE_WITH_TIMEOUT(pHost->loadCount(), 1, 20000);
        // These can be called from C++ but must stay out of the page's reach; playPageCall returns
        // false for a call the bridge does not offer.
        QVERIFY(!pHost->playPageCall("OnLoadFinished", {true}));
        QVERIFY(!pHost->playPageCall("ExcuteScript", {"x"}));
        QVERIFY(!pHost->playPageCall("accept"));
    }
};

QTEST_MAIN(TestPageDialog)
#include "tst_pagedialog.moc"
