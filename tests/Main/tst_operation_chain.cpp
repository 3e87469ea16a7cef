// The window's operations of several steps (OperationChain): steps one after
// another, a step that waits going on from its continuation from the event
// loop, a step's thread, Cancel at a step boundary, and a stop that ends every
// operation in order without a further step or its end.

#include "BackgroundJob.h"
#include "OperationChain.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <optional>

using Operation = OperationChain::Operation;
using End = OperationChain::End;

class TestOperationChain : public QObject
{
    Q_OBJECT

private slots:
    // Steps that end at once run in the same call; a step that waits goes
    // on once its continuation is called, not inside that call but from the
    // event loop; a step's thread is not the window's.
    void stepsRunOneAfterAnother()
    {
        OperationChain chain;
        QStringList log;
        std::function<void()> resume;
        std::atomic<QThread*> pWorkThread{nullptr};
        std::optional<End> end;
        int nEnds = 0;
        chain.Start({[&](Operation& op) {
                         log << "first";
                         op.Next();
                     },
                     [&](Operation& op) {
                         log << "waits";
                         resume = op.Later();
                     },
                     [&](Operation& op) {
                         log << "on a thread";
                         op.RunOnThread([&](BackgroundJob&) { pWorkThread = QThread::currentThread(); });
                     },
                     [&](Operation& op) {
                         log << "last";
                         op.Next();
                     }},
                    [&](End how) {
                        end = how;
                        ++nEnds;
                    });
        QCOMPARE(log, QStringList({"first", "waits"}));
        QCOMPARE(chain.Count(), 1);
        resume();
        QCOMPARE(log.size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(log, QStringList({"first", "waits", "on a thread", "last"}), 5000);
        QVERIFY(pWorkThread.load() && pWorkThread.load() != QThread::currentThread());
        QCOMPARE(chain.Count(), 0);
        QCOMPARE(nEnds, 1);
        QCOMPARE(*end, End::Done);
        // A continuation called again changes nothing.
        resume();
        QTest::qWait(0);
        QCOMPARE(log.size(), 4);
        QCOMPARE(nEnds, 1);
    }

    // Finish ends an operation at the step that calls it.
    void aStepEndsItsOperation()
    {
        OperationChain chain;
        QStringList log;
        std::optional<End> end;
        chain.Start({[&](Operation& op) {
                         log << "refused";
                         op.Finish();
                     },
                     [&](Operation&) { log << "never"; }},
                    [&](End how) { end = how; });
        QCOMPARE(log, QStringList{"refused"});
        QCOMPARE(*end, End::Done);
        QCOMPARE(chain.Count(), 0);
    }

    // Cancel ends every operation in flight at its next step boundary: the
    // step under way runs to its end, no later step starts.
    void cancelEndsAtTheStepBoundary()
    {
        OperationChain chain;
        QStringList log;
        std::function<void()> resume;
        QList<End> ends;
        const auto step = [&](const QString& strName, bool bWait) {
            return [&, strName, bWait](Operation& op) {
                log << strName + (op.IsCancelled() ? " (cancelled)" : QString());
                if (bWait)
                    resume = op.Later();
                else
                    op.Next();
            };
        };
        chain.Start({step("a1", true), step("a2", false)}, [&](End how) { ends << how; });
        chain.Start({step("b1", false)}, [&](End how) { ends << how; });
        QCOMPARE(ends, QList<End>{End::Done});
        chain.CancelAll();
        resume();
        QTRY_COMPARE_WITH_TIMEOUT(ends, (QList<End>{End::Done, End::Cancelled}), 5000);
        QCOMPARE(log, QStringList({"a1", "b1"}));
        // A later operation is not touched by an earlier cancel.
        chain.Start({step("c1", false)}, [&](End how) { ends << how; });
        QCOMPARE(ends.last(), End::Done);
    }

    // A stop ends every operation in the order started, none told, none
    // going on: a continuation called later, a thread's end, an operation
    // started afterwards change nothing; the thread is asked to stop.
    void aStopEndsEveryOperationWithoutAFurtherStep()
    {
        QStringList log;
        int nEnds = 0;
        std::function<void()> resume;
        QSemaphore working, go;
        std::atomic<bool> bAskedToStop{false};
        {
            OperationChain chain;
            chain.Start({[&](Operation& op) { resume = op.Later(); }, [&](Operation&) { log << "after the wait"; }},
                        [&](End) { ++nEnds; });
            chain.Start({[&](Operation& op) {
                             op.RunOnThread([&](BackgroundJob& job) {
                                 working.release();
                                 go.acquire();
                                 bAskedToStop = !job.Progress(1, 2);
                             });
                         },
                         [&](Operation&) { log << "after the thread"; }},
                        [&](End) { ++nEnds; });
            working.acquire();
            QCOMPARE(chain.Count(), 2);
            chain.StopAll();
            QCOMPARE(chain.Count(), 0);
            QVERIFY(chain.IsStopped());
            resume();
            chain.Start({[&](Operation&) { log << "started after the stop"; }}, [&](End) { ++nEnds; });
            go.release();
            QTest::qWait(0);
            // The chain goes with its thread waited for.
        }
        QVERIFY(bAskedToStop);
        QVERIFY(log.isEmpty());
        QCOMPARE(nEnds, 0);
    }
};

QTEST_MAIN(TestOperationChain)
#include "tst_operation_chain.moc"
