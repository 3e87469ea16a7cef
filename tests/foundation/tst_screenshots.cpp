// Renders the message boxes and the progress hint offscreen into PNG files under
// the build's artifacts folder, for a person to look at.

#include "CORVOMessageBox.h"
#include "CSystemHint.h"
#include "PageProbe.h"

#include <QDir>
#include <QImage>
#include <QtTest>

namespace {

// Gives the renderer time to paint what the page shows now.
void LetThePagePaint()
{
    QTest::qWait(600);
}

// Saves the window as it shows and checks that the page was painted: the middle
// of the card is opaque.
bool Save(QWidget* pWindow, const QString& strName)
{
    QDir().mkpath(ORVO_ARTIFACT_DIR);
    const QImage image = pWindow->grab().toImage();
    const QString strFile = QString(ORVO_ARTIFACT_DIR "/%1.png").arg(strName);
    if (!image.save(strFile))
        return false;
    qInfo().noquote() << "wrote" << strFile;
    return qAlpha(image.pixel(image.width() / 2, image.height() / 2)) == 255;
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
        bool bPainted = false;
        WhenShown<CORVOMessageBox>(
            [type](CORVOMessageBox* pBox) { return pBox->IsRunning() && pBox->Type() == type; },
            [&](CORVOMessageBox* pBox) {
                WaitForPageValue(pBox->GetWebView(), "document.getElementById('message').textContent", text);
                LetThePagePaint();
                bPainted = Save(pBox, name);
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
        pHint->hide();
    }
};

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
