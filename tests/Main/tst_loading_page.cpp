// The loading page between the login and the main window: the progress it
// shows and how it hands over to the main window at 100.

#include "CStartLoading.h"
#include "FakePageHost.h"
#include "TempAppDir.h"

#include <QMainWindow>
#include <QtTest>

// Each row of the table gives a progress value, the calls the page must then receive and whether
// the main window takes over; the slot plays it on a fresh window and loading page with a fake
// page host.
class TestLoadingPage : public QObject
{
    Q_OBJECT

    TempAppDir m_dir;

private slots:
    void progress_data()
    {
        QTest::addColumn<int>("progress");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("handsOver");
        QTest::newRow("below 0 shows 0") << -5 << QStringList{"InsertProGrade(0)"} << false;
        QTest::newRow("on the way") << 48 << QStringList{"InsertProGrade(48)"} << false;
        QTest::newRow("done") << 100 << QStringList{"InsertProGrade(100)", "InsertProGrade(0)"} << true;
        // Too large a value reaches the page as it is, while -5 is raised to 0; the closing 0
        // belongs to the hand-over.
        QTest::newRow("beyond 100") << 130 << QStringList{"InsertProGrade(130)", "InsertProGrade(0)"} << true;
    }

    void progress()
    {
        QFETCH(int, progress);
        QFETCH(QStringList, calls);
        QFETCH(bool, handsOver);
        QMainWindow window;
        auto* pPage = new FakePageHost;
        CStartLoading loading(&window, pPage);
        QTRY_COMPARE_WITH_TIMEOUT(pPage->loadCount(), 1, 20000);
        pPage->finishLoad(true);
        // Calls made while the page loaded would otherwise stand in front of those SetProgress
        // makes.
        pPage->clearReceived();
        loading.show();

        loading.SetProgress(progress);
        QCOMPARE(pPage->receivedText(), calls);
        QCOMPARE(loading.isVisible(), !handsOver);
        QCOMPARE(window.isVisible(), handsOver);
    }
};

QTEST_MAIN(TestLoadingPage)
#include "tst_loading_page.moc"
