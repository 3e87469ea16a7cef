// The message box over its real pages: every type's answers, time-outs and keys,
// texts shown as given, two callers of one type at once, pop-ups by id,
// questions asked without waiting, a parent that goes while the box is open, and
// pages that cannot come up (the plain box asks instead, and a failed pooled box
// loads its page again).

#include "AppPaths.h"
#include "CORVOMessageBox.h"
#include "CSystemHint.h"
#include "PageHost.h"
#include "PageProbe.h"
#include "TempAppDir.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// The box that currently runs for a caller, of the type, other than pNot.
std::function<bool(CORVOMessageBox*)> Running(int type, CORVOMessageBox* pNot = nullptr)
{
    return [type, pNot](CORVOMessageBox* pBox) {
        return pBox != pNot && pBox->IsRunning() && pBox->Type() == type;
    };
}

QString ShownText(CORVOMessageBox* pBox, const QString& strExpected)
{
    return WaitForPageValue(pBox->GetWebView(), "document.getElementById('message').textContent",
                            strExpected);
}

}  // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    // Pages must go before the application object does.
    void cleanupTestCase()
    {
        CORVOMessageBox::DestroyInstances();
        CSystemHint::DestroyInstance();
    }

    void answers_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("slot");  // the button the operator clicks; empty: wait
        QTest::addColumn<int>("timeoutAnswer");
        QTest::addColumn<int>("expected");
        QTest::newRow("alarm OK") << 0 << "OnBtnClickOK" << 0 << 1;
        QTest::newRow("alarm closed") << 0 << "OnBtnClickClose" << 0 << 0;
        QTest::newRow("query OK") << 1 << "OnBtnClickOK" << 0 << 1;
        QTest::newRow("query Cancel") << 1 << "OnBtnClickClose" << 0 << 0;
        QTest::newRow("notice OK") << 2 << "OnBtnClickOK" << 0 << 1;
        QTest::newRow("three buttons All") << 3 << "BtnClickAllOK" << 0 << 0x8000;
        QTest::newRow("three buttons selected") << 3 << "OnBtnClickOK" << 0 << 1;
        QTest::newRow("three buttons Cancel") << 3 << "OnBtnClickClose" << 0 << 0;
        QTest::newRow("time-out answers 0") << 1 << "" << 0 << 0;
        QTest::newRow("time-out answers OK") << 0 << "" << 1 << 1;
        QTest::newRow("time-out answers All") << 3 << "" << 0x8000 << 0x8000;
        QTest::newRow("time-out answer 2 closes") << 2 << "" << 2 << 0;
    }

    void answers()
    {
        QFETCH(int, type);
        QFETCH(QString, slot);
        QFETCH(int, timeoutAnswer);
        QFETCH(int, expected);
        const QString strText = QString("question of type %1").arg(type);
        if (slot.isEmpty()) {
            // Nobody answers: the box's one-second clock does, whether or not
            // its page has come up by then on a busy machine.
            QCOMPARE(CORVOMessageBox::ShowMessage(nullptr, "title", strText, type, false, 1, timeoutAnswer), expected);
            return;
        }
        QString strShown;
        WhenShown<CORVOMessageBox>(Running(type), [&](CORVOMessageBox* pBox) {
            strShown = ShownText(pBox, strText);
            ClickSlotButton(pBox->GetWebView(), slot);
        });
        QCOMPARE(CORVOMessageBox::ShowMessage(nullptr, "title", strText, type, false, 0, timeoutAnswer), expected);
        QCOMPARE(strShown, strText);
    }

    void answeringBeforeTheTimeOutWins()
    {
        WhenShown<CORVOMessageBox>(Running(1), [](CORVOMessageBox* pBox) {
            ShownText(pBox, "soon");
            ClickSlotButton(pBox->GetWebView(), "OnBtnClickOK");
        });
        QCOMPARE(CORVOMessageBox::ShowMessage(nullptr, "t", "soon", 1, false, 60, 0), 1);
        // The first question's time-out expires while the box asks the next
        // one: it must not answer that one.
        bool bOpenAfterExpiry = false;
        WhenShown<CORVOMessageBox>(Running(1), [&](CORVOMessageBox* pBox) {
            ShownText(pBox, "later");
            QVERIFY(QMetaObject::invokeMethod(pBox, "OnProcessMsgTimerDo"));
            bOpenAfterExpiry = pBox->isVisible() && pBox->IsRunning();
            ClickSlotButton(pBox->GetWebView(), "OnBtnClickClose");
        });
        QCOMPARE(CORVOMessageBox::ShowMessage(nullptr, "t", "later", 1), 0);
        QVERIFY(bOpenAfterExpiry);
    }

    void textsArriveAsTheyAre()
    {
        const QString strTitle = "it's a \"title\" \\ </script> T\u00fcr ";
        QString strTitleShown, strTextShown;
        const QString strExpectedText = "a\\b  c 'q' \"dq\" <b>x</b>";
        WhenShown<CORVOMessageBox>(Running(0), [&](CORVOMessageBox* pBox) {
            strTextShown = ShownText(pBox, strExpectedText);
            strTitleShown = RunInPage(pBox->GetWebView(), "document.getElementById('title').textContent").toString();
            ClickSlotButton(pBox->GetWebView(), "OnBtnClickOK");
        });
        CORVOMessageBox::ShowMessage(nullptr, strTitle, "  a\\b\r\nc 'q' \"dq\" <b>x</b>\n ", 0);
        // Line ends become blanks; the text is trimmed, the title is not.
        QCOMPARE(strTextShown, strExpectedText);
        QCOMPARE(strTitleShown, strTitle);
    }

    void twoCallersOfOneTypeGetTheirOwnAnswers()
    {
        int nSecond = -1;
        QString strFirstShown, strSecondShown;
        WhenShown<CORVOMessageBox>(Running(1), [&](CORVOMessageBox* pFirst) {
            ShownText(pFirst, "first question");
            WhenShown<CORVOMessageBox>(Running(1, pFirst), [&](CORVOMessageBox* pSecond) {
                strSecondShown = ShownText(pSecond, "second question");
                ClickSlotButton(pSecond->GetWebView(), "OnBtnClickClose");
            });
            // A second caller asks while the first box is still open.
            nSecond = CORVOMessageBox::ShowMessage(nullptr, "t", "second question", 1);
            strFirstShown = ShownText(pFirst, "first question");
            ClickSlotButton(pFirst->GetWebView(), "OnBtnClickOK");
        });
        const int nFirst = CORVOMessageBox::ShowMessage(nullptr, "t", "first question", 1);
        QCOMPARE(nFirst, 1);
        QCOMPARE(nSecond, 0);
        QCOMPARE(strFirstShown, QString("first question"));
        QCOMPARE(strSecondShown, QString("second question"));
    }

    void keys_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("returnAnswers");
        QTest::newRow("alarm") << 0 << true;
        QTest::newRow("query") << 1 << true;
        QTest::newRow("notice") << 2 << false;
        QTest::newRow("unknown type 7 is a notice") << 7 << false;
        QTest::newRow("three buttons") << 3 << false;
    }

    void keys()
    {
        QFETCH(int, type);
        QFETCH(bool, returnAnswers);
        bool bOpenAfterEscape = false;
        bool bOpenAfterReturn = false;
        QString strPage;
        // Any unknown type is shown by the notice box.
        WhenShown<CORVOMessageBox>(Running(type == 7 ? 2 : type), [&](CORVOMessageBox* pBox) {
            strPage = pBox->GetWebView()->property("url").toUrl().fileName();
            QTest::keyClick(pBox, Qt::Key_Escape);
            bOpenAfterEscape = pBox->isVisible();
            QTest::keyClick(pBox, Qt::Key_Return);
            bOpenAfterReturn = pBox->isVisible();
            if (bOpenAfterReturn)
                pBox->OnBtnClickClose();
        });
        const int nResult = CORVOMessageBox::ShowMessage(nullptr, "t", "keys", type);
        QVERIFY(bOpenAfterEscape);
        QCOMPARE(bOpenAfterReturn, !returnAnswers);
        QCOMPARE(nResult, returnAnswers ? 1 : 0);
        if (type == 7)
            QCOMPARE(strPage, QString("SystemOK.html"));
    }

    void popUpsById()
    {
        int nRepeat = -1, nNoId = -1;
        WhenShown<CORVOMessageBox>(Running(1), [&](CORVOMessageBox* pFirst) {
            // The same id again while it is on screen: refused at once.
            nRepeat = CORVOMessageBox::ShowMessageWithId(nullptr, "t", "again", 1, false, 0, 0, 5);
            // Id 0 never blocks.
            WhenShown<CORVOMessageBox>(Running(1, pFirst), [](CORVOMessageBox* pBox) {
                ClickSlotButton(pBox->GetWebView(), "OnBtnClickOK");
            });
            nNoId = CORVOMessageBox::ShowMessageWithId(nullptr, "t", "no id", 1, false, 0, 0, 0);
            ClickSlotButton(pFirst->GetWebView(), "OnBtnClickOK");
        });
        QCOMPARE(CORVOMessageBox::ShowMessageWithId(nullptr, "t", "event 5", 1, false, 0, 0, 5), 1);
        QCOMPARE(nRepeat, 0);
        QCOMPARE(nNoId, 1);

        // Answered: the id can be shown again; a time-out answers it.
        QCOMPARE(CORVOMessageBox::ShowMessageWithId(nullptr, "t", "event 5", 1, false, 1, 1, 5), 1);
    }

    // Questions asked without waiting: the call returns before any answer, the
    // boxes are open side by side and hold no other window, each answer comes
    // as soon as it is given, whatever the others wait for.
    void questionsWithoutWaiting()
    {
        QStringList answers;
        const auto ask = [&answers](const QString& strText, int nId, int nTimeout = 0) {
            CORVOMessageBox::AskWithId(nullptr, "confirm", strText, 1, nTimeout, 0, nId,
                                       [&answers, strText](int nAnswer) {
                                           answers << QString("%1=%2").arg(strText).arg(nAnswer);
                                       });
        };
        const auto openBox = [](CORVOMessageBox* pNot) {
            CORVOMessageBox* pFound = nullptr;
            for (QWidget* pWidget : QApplication::topLevelWidgets()) {
                auto* pBox = qobject_cast<CORVOMessageBox*>(pWidget);
                if (pBox && pBox != pNot && pBox->isVisible() && pBox->IsRunning())
                    pFound = pBox;
            }
            return pFound;
        };

        ask("door 110", 110);
        QVERIFY(answers.isEmpty());
        CORVOMessageBox* pFirst = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pFirst = openBox(nullptr)) != nullptr, 20000);
        QCOMPARE(ShownText(pFirst, "door 110"), QString("door 110"));
        QVERIFY(!pFirst->isModal());

        ask("door 111", 111);
        CORVOMessageBox* pSecond = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pSecond = openBox(pFirst)) != nullptr, 20000);
        QCOMPARE(ShownText(pSecond, "door 111"), QString("door 111"));
        // The second lies beside the first, not over it.
        QVERIFY(pSecond->pos() != pFirst->pos());

        // The same door again while its question is open: "no" at once.
        ask("door 110 again", 110);
        QCOMPARE(answers, QStringList{"door 110 again=0"});

        // The first is answered while the second still waits.
        const QPointer<CORVOMessageBox> pFirstGuard(pFirst);
        ClickSlotButton(pFirst->GetWebView(), "OnBtnClickOK");
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 20000);
        QCOMPARE(answers.last(), QString("door 110=1"));
        QVERIFY(pSecond->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!pFirstGuard, 20000);

        // Its door can be asked again; nobody answers, the time-out does.
        ask("door 110 later", 110, 1);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, 20000);
        QCOMPARE(answers.last(), QString("door 110 later=0"));

        ClickSlotButton(pSecond->GetWebView(), "OnBtnClickClose");
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 4, 20000);
        QCOMPARE(answers.last(), QString("door 111=0"));
    }

    void hidingTheParent()
    {
        CSystemHint* pHint = CSystemHint::GetInstance();
        pHint->show();
        QWidget parent;
        parent.show();
        bool bParentHidden = false, bHintHidden = false;
        WhenShown<CORVOMessageBox>(Running(0), [&](CORVOMessageBox* pBox) {
            bParentHidden = !parent.isVisible();
            bHintHidden = !pHint->isVisible();
            pBox->OnBtnClickOK();
        });
        CORVOMessageBox::ShowMessage(&parent, "error", "hidden parent", 0, true, 0, 0);
        QVERIFY(bParentHidden);
        QVERIFY(bHintHidden);
        QVERIFY(parent.isVisible());
        QVERIFY(!pHint->isVisible());  // the hint stays hidden

        // Without a parent nothing is hidden.
        pHint->show();
        WhenShown<CORVOMessageBox>(Running(0), [&](CORVOMessageBox* pBox) {
            bHintHidden = !pHint->isVisible();
            pBox->OnBtnClickOK();
        });
        CORVOMessageBox::ShowMessage(nullptr, "error", "no parent", 0, true, 0, 0);
        QVERIFY(!bHintHidden);
        pHint->hide();
    }

    // The window that asked goes while its box is open (the nested loop runs
    // its owner's slots); the box must not touch it afterwards.
    void parentGoneWhileTheBoxIsOpen_data()
    {
        QTest::addColumn<bool>("byId");
        QTest::addColumn<bool>("withoutPage");
        QTest::addColumn<int>("expected");
        QTest::newRow("pooled box") << false << false << 1;
        // A box by id is the parent's child and goes with it: no answer.
        QTest::newRow("box by id") << true << false << 0;
        // The plain box asks on its own and still gets the answer.
        QTest::newRow("box by id asked without its page") << true << true << 1;
    }
    void parentGoneWhileTheBoxIsOpen()
    {
        QFETCH(bool, byId);
        QFETCH(bool, withoutPage);
        QFETCH(int, expected);
        std::unique_ptr<TempAppDir> pNoPages(withoutPage ? new TempAppDir : nullptr);
        auto* pParent = new QWidget;
        pParent->show();
        if (withoutPage) {
            WhenShown<QMessageBox>([](QMessageBox*) { return true; }, [&](QMessageBox* pBox) {
                delete pParent;
                pBox->button(QMessageBox::Ok)->click();
            });
        } else {
            WhenShown<CORVOMessageBox>(Running(0), [&](CORVOMessageBox* pBox) {
                const QPointer<CORVOMessageBox> pGuard(pBox);
                ShownText(pBox, "parent goes");
                delete pParent;
                if (pGuard)
                    ClickSlotButton(pBox->GetWebView(), "OnBtnClickOK");
            });
        }
        const int nResult = byId
            ? CORVOMessageBox::ShowMessageWithId(pParent, "error", "parent goes", 0, true, 0, 0, 31)
            : CORVOMessageBox::ShowMessage(pParent, "error", "parent goes", 0, true, 0, 0);
        QCOMPARE(nResult, expected);
        CSystemHint::GetInstance()->hide();
    }

    // No page can come up: every message still reaches the operator, in a plain
    // box, with its answers and time-out. Once the pages are back, a pooled box
    // whose page failed loads it again.
    void aBoxWithoutItsPageAsksInAPlainBox()
    {
        const int nOld = PageHost::loadTimeout();
        PageHost::setLoadTimeout(1000);
        CORVOMessageBox::DestroyInstances();
        QString strShown;
        const auto answer = [&](QMessageBox::StandardButton button) {
            WhenShown<QMessageBox>([](QMessageBox*) { return true; }, [&, button](QMessageBox* pBox) {
                strShown = pBox->windowTitle() + "|" + pBox->text();
                pBox->button(button)->click();
            });
        };
        {
            // The alarm and query pages are missing; the notice page never sets
            // up its channel.
            TempAppDir dir;
            QDir().mkpath(dir.file("WebPage"));
            dir.write("WebPage/SystemOK.html", "<!DOCTYPE html><html><body><p>no channel</p></body></html>");

            answer(QMessageBox::Ok);
            QCOMPARE(CORVOMessageBox::ShowMessage(nullptr, "error", "disk full", 0), 1);
            QCOMPARE(strShown, QString("error|disk full"));

            answer(QMessageBox::Cancel);
            QCOMPARE(CORVOMessageBox::ShowMessageWithId(nullptr, "confirm", "open door?", 1, false, 0, 0, 9), 0);
            QCOMPARE(strShown, QString("confirm|open door?"));

            // Nobody answers: the time-out does; the id is free again.
            QCOMPARE(CORVOMessageBox::ShowMessageWithId(nullptr, "t", "never", 2, false, 1, 1, 9), 1);

            // A question asked without waiting gets a plain box that waits for
            // nobody either.
            int nAnswer = -1;
            answer(QMessageBox::Ok);
            CORVOMessageBox::AskWithId(nullptr, "confirm", "open door 12?", 1, 0, 0, 12,
                                       [&nAnswer](int n) { nAnswer = n; });
            QCOMPARE(nAnswer, -1);
            QTRY_COMPARE_WITH_TIMEOUT(nAnswer, 1, 20000);
            QCOMPARE(strShown, QString("confirm|open door 12?"));
        }
        PageHost::setLoadTimeout(nOld);

        strShown.clear();
        WhenShown<CORVOMessageBox>(Running(0), [&](CORVOMessageBox* pBox) {
            strShown = ShownText(pBox, "pages are back");
            ClickSlotButton(pBox->GetWebView(), "OnBtnClickOK");
        });
        QCOMPARE(CORVOMessageBox::ShowMessage(nullptr, "error", "pages are back", 0), 1);
        QCOMPARE(strShown, QString("pages are back"));
        CORVOMessageBox::DestroyInstances();
    }

    void destroyingThePoolTwice()
    {
        CORVOMessageBox* pOld = CORVOMessageBox::GetInstance(0);
        QVERIFY(pOld);
        CORVOMessageBox::DestroyInstances();
        CORVOMessageBox::DestroyInstances();
        CORVOMessageBox* pNew = CORVOMessageBox::GetInstance(1);
        QVERIFY(pNew);
        QCOMPARE(pNew->Type(), 1);
        CORVOMessageBox::DestroyInstances();
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
