// The page dialog frame with a real page: the view fills the dialog, the page
// gets the language pairs and its texts, and the page's title bar drags the
// window and its close button closes it.

#include "PageDialog.h"
#include "PageHost.h"
#include "PageProbe.h"
#include "TestPages.h"

#include <QtTest>

namespace {

class Dialog : public PageDialog
{
public:
    Dialog() : PageDialog(nullptr, MakeFrame()) {}

protected:
    void OnPageLoadedSteps() override { ExcuteScript("initDevInfoList"); }

private:
    static Frame MakeFrame()
    {
        Frame frame;
        frame.strPage = "dialogpage.html";
        frame.dialogSize = QSize(385, 460);
        frame.viewSize = QSize(382, 440);
        return frame;
    }
};

}  // namespace

class TestPageDialogWeb : public QObject
{
    Q_OBJECT

    TempAppDir m_dir;

private slots:
    void initTestCase()
    {
        m_dir.write("Lang_1.xml",
                    "<l><i name=\"ProductName\" value=\"Orvo T\xc3\xbcr\"/><i name=\"OK\" value=\"Okay\"/></l>");
        QVERIFY(PutTestPages(m_dir, ORVO_TEST_PAGES, {"dialogpage.html"}));
    }

    void pageComesUpWithItsTexts()
    {
        Dialog dialog;
        QCOMPARE(dialog.GetWebView()->size(), QSize(382, 440));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.GetWebView()->size(), QSize(385, 460));
        QVERIFY(dialog.WaitForPage());
        QCOMPARE(WaitForPageValue(dialog.GetWebView(), "document.getElementById('ok').textContent", "Okay"),
                 QString("Okay"));
        QCOMPARE(RunInPage(dialog.GetWebView(), "document.getElementById('title').textContent").toString(),
                 QString::fromUtf8("Orvo T\xc3\xbcr"));
        QCOMPARE(WaitForPageValue(dialog.GetWebView(), "String(extraSteps)", "1"), QString("1"));
    }

    void titleBarDragsAndCloseCloses()
    {
        Dialog dialog;
        dialog.move(200, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.WaitForPage());
        QWidget* pInput = dialog.GetWebView()->focusProxy();
        QVERIFY(pInput);

        // Press on the title bar, move the mouse by (30, 20), release: the
        // window follows (here by the page's moves; the offscreen window system
        // cannot move windows itself).
        QTest::mousePress(pInput, Qt::LeftButton, {}, QPoint(60, 15));
        QTest::mouseMove(pInput, QPoint(75, 25));
        QTest::mouseMove(pInput, QPoint(90, 35));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.pos(), QPoint(230, 220), 20000);
        QTest::mouseRelease(pInput, Qt::LeftButton, {}, QPoint(60, 15));

        ClickSlotButton(dialog.GetWebView(), "OnBtnClickClose");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
    }

    void aPageThatDoesNotLoadLeavesTheDialogUsable()
    {
        const int nOld = PageHost::loadTimeout();
        PageHost::setLoadTimeout(1000);
        PageDialog::Frame frame;
        frame.strPage = "Missing.html";
        frame.dialogSize = QSize(300, 200);
        PageDialog dialog(nullptr, frame);
        QVERIFY(!dialog.WaitForPage());
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        PageHost::setLoadTimeout(nOld);
    }
};

QTEST_MAIN(TestPageDialogWeb)
#include "tst_pagedialog_web.moc"
