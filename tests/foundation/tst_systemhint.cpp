// The progress hint over its real page: texts in order, "Finish" first, the
// collected error texts in one box, and its buttons.

#include "CORVOMessageBox.h"
#include "CSystemHint.h"
#include "Language.h"
#include "PageProbe.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Drives the one shared hint window through its public calls and checks it at both ends: the
// SetTitleName2 signal records what was sent, and the page's elements show what arrived. The tests
// all use the instance fetched in initTestCase, so cleanup hides it between them and a test that
// connects to its signals has to disconnect again. The error tests also have a message box
// answered by a callback while AddResult is still running.
QString HintShown(CSystemHint* pHint, const QString& strExpected)
{
    return WaitForPageValue(pHint->GetWebView(), "document.getElementById('hint').textContent", strExpected);
}

// Takes the first argument of each emission, in sending order. It suits only signals that carry at
// least one argument, since at(0) needs an entry.
QStringList Texts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& args : spy)
        texts << args.at(0).toString();
    return texts;
}

}  // namespace

class TestSystemHint : public QObject
{
    Q_OBJECT

    CSystemHint* m_pHint = nullptr;

private slots:
    // Pages must go before the application object does.
    void cleanupTestCase()
    {
        CORVOMessageBox::DestroyInstances();
        // m_pHint is not reset here, so nothing may use it afterwards; cleanup() is no longer
        // called at this point.
        CSystemHint::DestroyInstance();
    }

    void initTestCase()
    {
        m_pHint = CSystemHint::GetInstance();
        QCOMPARE(CSystemHint::GetInstance(), m_pHint);
        // Fetching the instance must not show it; the page loads while the window is still hidden.
        QVERIFY(!m_pHint->isVisible());
        QVERIFY(m_pHint->WaitForPage());
    }

    void cleanup() { m_pHint->hide(); }

    void textsReachThePageInOrder()
    {
        QSignalSpy sent(m_pHint, &CSystemHint::SetTitleName2);
        m_pHint->SetHintText("Operation in progress. 1/3");
        QVERIFY(m_pHint->isVisible());
        m_pHint->SetHintText("Operation in progress. 2/3");
        m_pHint->SetHintText("Operation in progress. 3/3");
        m_pHint->SetHintText("Operation in progress. 3/3");  // the same text is sent once
        // An empty text adds no emission, so the five calls give three.
        m_pHint->SetHintText("");
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 3, 20000);
        QCOMPARE(Texts(sent), (QStringList{"Operation in progress. 1/3", "Operation in progress. 2/3",
                                           "Operation in progress. 3/3"}));
        // The page is updated asynchronously, so its text is waited for. The empty text has not
        // blanked it.
        QCOMPARE(HintShown(m_pHint, "Operation in progress. 3/3"), QString("Operation in progress. 3/3"));
    }

    void finishOvertakesWaitingTexts()
    {
        QSignalSpy sent(m_pHint, &CSystemHint::SetTitleName2);
        const QString strFinish = QString::fromUtf8(TranslateText("Finish"));
        for (int i = 0; i < 20; ++i)
            m_pHint->SetHintText(QString("step %1").arg(i));
        // How many of the twenty steps have gone out by now is not fixed, so later counts are
        // relative: "Finish" makes one more, "after" two. A step that still waited would push the
        // count higher.
        const int nBefore = sent.count();
        // No event loop runs before the next check, so the signal has to be emitted inside this
        // call.
        m_pHint->SetHintText(strFinish);
        QCOMPARE(sent.count(), nBefore + 1);  // at once
        QCOMPARE(Texts(sent).last(), strFinish);
        QCOMPARE(HintShown(m_pHint, strFinish), strFinish);
        // Nothing that waited follows: the next text sent is the next one given.
        m_pHint->SetHintText("after");
        QTRY_COMPARE_WITH_TIMEOUT(Texts(sent).last(), QString("after"), 20000);
        QCOMPARE(sent.count(), nBefore + 2);
    }

    void collectedErrorsInOneBox_data()
    {
        QTest::addColumn<QStringList>("results");  // the last one is given with last set
        QTest::addColumn<bool>("lastSet");
        QTest::addColumn<QString>("box");          // empty: no box
        QTest::newRow("all ok") << QStringList{"ok", "ok", "ok"} << true << "";
        // An "ok" after an error brings up the box even without last set.
        QTest::newRow("an error, then ok") << QStringList{"E", "ok"} << false << "E;";
        // Each error is followed by a semicolon; the empty result adds nothing, and its last flag
        // triggers the box.
        QTest::newRow("two errors, batch ends") << QStringList{"A", "B", ""} << true << "A;B;";
        QTest::newRow("blanks only") << QStringList{"  "} << false << "";
        // The blank between the errors does not trigger the box, so A and B stay collected after
        // the loop.
        QTest::newRow("errors wait for the end") << QStringList{"A", " ", "B"} << false << "";
    }

    void collectedErrorsInOneBox()
    {
        QFETCH(QStringList, results);
        QFETCH(bool, lastSet);
        QFETCH(QString, box);
        QWidget parent;
        parent.show();
        // strShown stays empty if no box appears, which is what the rows with an empty box column
        // expect.
        QString strShown, strTitle;
        bool bParentHidden = false;
        // Set up before any result is added, because the box opens and closes within AddResult:
        // the text is compared right after the loop, without a wait.
        QPointer<QTimer> pWaiting = WhenShown<CORVOMessageBox>(
            [](CORVOMessageBox* pBox) { return pBox->IsRunning() && pBox->Type() == MESSAGEBOX_ALARM; },
            [&](CORVOMessageBox* pBox) {
                // Read while the box is open; the parent is visible again once AddResult has
                // returned.
                bParentHidden = !parent.isVisible();
                strShown = WaitForPageValue(pBox->GetWebView(), "document.getElementById('message').textContent", box);
                strTitle = RunInPage(pBox->GetWebView(), "document.getElementById('title').textContent").toString();
                pBox->OnBtnClickOK();
            });
        for (int i = 0; i < results.size(); ++i)
            m_pHint->AddResult(results[i], lastSet && i == results.size() - 1, &parent);
        // Without a box the watcher is still waiting and holds references to locals here. If it is
        // already gone, the QPointer is null and the delete does nothing.
        delete pWaiting;
        QCOMPARE(strShown, box);
        if (!box.isEmpty()) {
            QCOMPARE(strTitle, QString::fromUtf8(TranslateText("error")));
            QVERIFY(bParentHidden);
            QVERIFY(parent.isVisible());
        }
        // Whatever is still collected goes out with the end of the next batch.
        pWaiting = WhenShown<CORVOMessageBox>([](CORVOMessageBox* pBox) { return pBox->IsRunning(); },
                                              [](CORVOMessageBox* pBox) { pBox->OnBtnClickOK(); });
        // Empties the shared hint for later tests. After the "errors wait for the end" row this
        // call brings out A and B, and the second watcher closes that box.
        m_pHint->AddResult("ok", true, nullptr);
        delete pWaiting;
    }

    void buttonsAndKeys()
    {
        QStringList heard;
        connect(m_pHint, &CSystemHint::Cancel, this, [&heard] { heard << "Cancel"; });
        connect(m_pHint, &CSystemHint::OK, this, [&heard] { heard << "OK"; });
        connect(m_pHint, &CSystemHint::ClearInfo, this, [&heard] { heard << "ClearInfo"; });

        m_pHint->SetHintText("buttons");
        QCOMPARE(HintShown(m_pHint, "buttons"), QString("buttons"));
        // Escape neither hides the hint nor emits a signal; the list compared after the close
        // click would show one.
        QTest::keyClick(m_pHint, Qt::Key_Escape);
        QVERIFY(m_pHint->isVisible());

        ClickSlotButton(m_pHint->GetWebView(), "OnBtnClickClose");
        QTRY_VERIFY_WITH_TIMEOUT(!m_pHint->isVisible(), 20000);
        // Closing emits Cancel before ClearInfo, while OK further down emits ClearInfo first.
        QCOMPARE(heard, (QStringList{"Cancel", "ClearInfo"}));
        QCOMPARE(HintShown(m_pHint, ""), QString());

        heard.clear();
        m_pHint->SetHintText("buttons again");
        ClickSlotButton(m_pHint->GetWebView(), "OnBtnClickOK");
        QTRY_VERIFY_WITH_TIMEOUT(!m_pHint->isVisible(), 20000);
        QCOMPARE(heard, (QStringList{"ClearInfo", "OK"}));
        // The hint outlives this function and the lambdas refer to the local list, so the
        // connections are cut here.
        disconnect(m_pHint, nullptr, this, nullptr);
    }
};

QTEST_MAIN(TestSystemHint)
#include "tst_systemhint.moc"
