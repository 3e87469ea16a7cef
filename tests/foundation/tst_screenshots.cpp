// Renders the message boxes and the progress hint offscreen into PNG files under
// the build's artifacts folder, for a person to look at.

#include "CORVOMessageBox.h"
#include "CSystemHint.h"
#include "PageProbe.h"

#include <QDir>
#include <QImage>
#include <QtTest>

namespace {

// Opens each type of message box and the progress hint with a sample text, waits until the page
// holds that text and has painted, and saves a picture of the window. ShowMessage returns only
// once the box is closed, so the work on an open box is handed to WhenShown beforehand and runs
// during that call. The hint does not block, and its test runs straight through.
bool Save(QWidget* pWindow, const QString& strName)
{
    return SavePicture(pWindow, ORVO_ARTIFACT_DIR, strName);
}

}  // namespace

class TestScreenshots : public QObject
{
    Q_OBJECT

private slots:
    // Pages must go before the application object does.
    void cleanupTestCase()
    {
        CORVOMessageBox::DestroyInstances();
        CSystemHint::DestroyInstance();
    }

    void messageBoxes_data()
    {
        QTest::addColumn<int>("type");
        // Becomes the picture's name, so it has to differ from row to row.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("alarm") << 0 << "messagebox_alarm" << "error"
                               << "The controller 192.168.1.20 did not answer. Check its network cable and try again.";
        QTest::newRow("query") << 1 << "messagebox_query" << "confirm" << "Delete the selected 3 persons?";
        QTest::newRow("notice") << 2 << "messagebox_notice" << "info" << "Rights were written to 4 controllers.";
        QTest::newRow("three buttons") << 3 << "messagebox_three_buttons" << "confirm"
                                       << "Write the rights to all controllers or only to the selected ones?";
    }

    void messageBoxes()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // Stays false when the handler does not run or the picture is not saved; checked once the
        // box has closed.
        bool bPainted = false;
        WhenShown<CORVOMessageBox>(
            [type](CORVOMessageBox* pBox) { return pBox->IsRunning() && pBox->Type() == type; },
            [&](CORVOMessageBox* pBox) {
                WaitForPageValue(pBox->GetWebView(), "document.getElementById('message').textContent", text);
                // The text being in the page does not mean it is drawn yet, so the picture waits
                // for the painting.
                LetThePagePaint();
                bPainted = Save(pBox, name);
                // Lets the ShowMessage call below return; which answer it gives does not matter
                // here.
                pBox->OnBtnClickClose();
            });
        CORVOMessageBox::ShowMessage(nullptr, title, text, type);
        QVERIFY(bPainted);
    }

    void progressHint()
    {
        CSystemHint* pHint = CSystemHint::GetInstance();
        QVERIFY(pHint->WaitForPage());
        const QString strText = "Operation in progress. Writing rights: 12 of 40 controllers done.";
        pHint->SetHintText(strText);
        QCOMPARE(WaitForPageValue(pHint->GetWebView(), "document.getElementById('hint').textContent", strText),
                 strText);
        LetThePagePaint();
        QVERIFY(Save(pHint, "progress_hint"));
        // The hint is a shared instance that outlives this test, so it is not left on screen.
        pHint->hide();
    }
};

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
