// Tasks and task queues: order, batches, and the trace lines.

#include "KWConcreteTask.h"
#include "KWMessageLoop.h"
#include "KWTaskQueue.h"
#include "MessageLoopId.h"
#include "TaskTrace.h"

#include <QtTest>

#include <stdexcept>
#include <vector>

using namespace Quillmoor;

namespace {

// Shared with CaptureLines through a global because a Qt message handler is a plain function
// pointer and can carry no state of its own.
QStringList g_lines;

// Collects debug messages that carry the trace prefix. Everything else is dropped, not passed on,
// as long as this handler is installed.
void CaptureLines(QtMsgType type, const QMessageLogContext&, const QString& strText)
{
    if (type == QtDebugMsg && strText.startsWith("[TaskInfo--"))
        g_lines << strText;
}

// The task keeps a reference to the vector, so the vector must outlive the task's run; the number
// is copied.
CKWTaskPtr AppendTask(std::vector<int>& order, int n)
{
    return std::make_shared<CKWConcreteTask<void>>([&order, n] { order.push_back(n); });
}

}  // namespace

class TestTaskQueue : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test function and each data row, so trace settings made by one
    // row do not reach the next.
    void cleanup()
    {
        SetTaskTraceEnabled(0);
        SetTaskLogLevel(1);
    }

    void tasksRunInPushOrderOnePerCall()
    {
        CKWTaskQueue queue;
        std::vector<int> order;
        for (int n = 1; n <= 3; ++n)
            queue.Push(AppendTask(order, n));
        QVERIFY(!queue.IsEmpty());
        QCOMPARE(queue.ExecuteOne(), 1);
        QCOMPARE(order, std::vector<int>({1}));
        QCOMPARE(queue.ExecuteOne(), 1);
        QCOMPARE(queue.ExecuteOne(), 1);
        QCOMPARE(queue.ExecuteOne(), 0);
        QCOMPARE(order, std::vector<int>({1, 2, 3}));
        QVERIFY(queue.IsEmpty());
    }

    // Task 1 pushes task 4 while 2 and 3 are already waiting, so 4 has to run last. The push comes
    // from inside ExecuteOne and must not block there.
    void taskPostedWhileRunningWaitsForTheBatch()
    {
        CKWTaskQueue queue;
        std::vector<int> order;
        queue.Push(std::make_shared<CKWConcreteTask<void>>([&] {
            order.push_back(1);
            queue.Push(AppendTask(order, 4));
        }));
        queue.Push(AppendTask(order, 2));
        queue.Push(AppendTask(order, 3));
        while (queue.ExecuteOne()) {
        }
        QCOMPARE(order, std::vector<int>({1, 2, 3, 4}));
    }

    void queueReleasesUnrunTasks()
    {
        // The use count shows how many closures are alive: 1 for this local pointer, plus 1 for
        // each queued lambda that holds a copy.
        auto pToken = std::make_shared<int>(0);
        {
            CKWTaskQueue queue;
            queue.Push(std::make_shared<CKWConcreteTask<int>>([pToken] { return *pToken; }));
            // A null push must not disturb the queue; the count of 2 below comes from the token
            // and the one real task.
            queue.Push(nullptr);
            QCOMPARE(pToken.use_count(), 2L);
            queue.Clear();
            QCOMPARE(pToken.use_count(), 1L);
            // Left in the queue on purpose, so that the queue's destructor has to release it at
            // the end of the block.
            queue.Push(std::make_shared<CKWConcreteTask<int>>([pToken] { return *pToken; }));
        }
        QCOMPARE(pToken.use_count(), 1L);
    }

    void loopIgnoresEmptyTaskAndLoopWithoutControlRefuses()
    {
        const auto pLoop = CKWMessageLoop::Create(CKWMessageLoop::LOOP_TYPE_THREAD);
        QVERIFY(!pLoop->PostTask(nullptr));
        QVERIFY(pLoop->AreQueuesEmpty());

        // Type 9 yields a loop object without a control. Such a loop must refuse tasks instead of
        // storing them, and Run must return -1 at once.
        const auto pBroken = CKWMessageLoop::Create(9);
        QVERIFY(!pBroken->GetControl());
        std::vector<int> order;
        QVERIFY(!pBroken->PostTask(AppendTask(order, 1)));
        QVERIFY(pBroken->AreQueuesEmpty());
        QCOMPARE(pBroken->Run(), -1);
    }

    void throwingTaskStaysInside()
    {
        CKWTaskQueue queue;
        queue.Push(std::make_shared<CKWConcreteTask<int>>([]() -> int { throw std::runtime_error("boom"); }));
        // Has to be announced before the task runs. QtTest also fails the test if the warning
        // never comes, so this checks the message as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("exception: boom"));
        QCOMPARE(queue.ExecuteOne(), 1);
    }

    void loopTraceNames_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("main") << 1 << "ML_MAIN";
        QTest::newRow("helper") << 2 << "ML_HELPER";
        QTest::newRow("sdk") << 3 << "ML_SDK";
        // Id 4 lies between named ids and still has to give UNKNOWN, just like 77.
        QTest::newRow("worker") << 4 << "UNKNOWN";
        QTest::newRow("test") << 5 << "ML_TEST";
        QTest::newRow("other") << 77 << "UNKNOWN";
    }
    void loopTraceNames()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        // The empty function is never called, as only the name lookup is tested. The braces keep
        // this from being parsed as a function declaration.
        CKWConcreteTask<void> task {std::function<void()>()};
        task.SetLoopId(id);
        QCOMPARE(QString(task.GetLoopName()), name);
    }

    // The kinds are listed in the order the lines must appear. Level 2 adds Queue Cost and Destroy
    // to the two lines of level 1, and a task whose own level is above the set level prints
    // nothing.
    void traceLinesFollowFlagAndLevel_data()
    {
        QTest::addColumn<int>("enabled");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("taskLevel");
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("off") << 0 << 2 << 1 << QStringList();
        QTest::newRow("level 1") << 1 << 1 << 1 << QStringList({"PostMessage", "Execute Cost"});
        QTest::newRow("level 2") << 1 << 2 << 1
                                 << QStringList({"PostMessage", "Queue Cost", "Execute Cost", "Destroy"});
        QTest::newRow("level 0") << 1 << 0 << 0 << QStringList();
        QTest::newRow("task above level") << 1 << 1 << 2 << QStringList();
    }
    void traceLinesFollowFlagAndLevel()
    {
        QFETCH(int, enabled);
        QFETCH(int, level);
        QFETCH(int, taskLevel);
        QFETCH(QStringList, kinds);
        SetTaskTraceEnabled(enabled);
        SetTaskLogLevel(level);
        g_lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(&CaptureLines);
        {
            CKWTaskQueue queue;
            auto pTask = std::make_shared<CKWConcreteTask<int>>([] { return 0; });
            pTask->SetLoopId(ML_WORKER);
            pTask->SetFile("DataBase/DataBaseOper");
            pTask->SetLine(120);
            pTask->SetTaskName("&CDataBase::Task_LMTQSyncCardEvent");
            pTask->SetCallerName("CDataBase::LMTQSyncCardEvent");
            pTask->SetLogLevel(taskLevel);
            pTask->TracePost();
            queue.Push(pTask);
            // Gives up the test's own reference, which leaves the queue as owner, so the Destroy
            // line can appear while the handler is still installed.
            pTask.reset();
            queue.ExecuteOne();
        }
        // Restored before the first check, because a failing check returns from the function at
        // once and would leave the handler in place.
        qInstallMessageHandler(previous);

        // The checks below index g_lines by the position in kinds, so a difference in size has to
        // stop the test here.
        QCOMPARE(g_lines.size(), kinds.size());
        for (int i = 0; i < kinds.size(); ++i) {
            QVERIFY2(g_lines[i].contains("|【UNKNOWN        】|【" + kinds[i].leftJustified(15) + "】|"),
                     qPrintable(g_lines[i]));
            QVERIFY(g_lines[i].contains("<&CDataBase::Task_LMTQSyncCardEvent>"));
        }
        if (kinds.contains("PostMessage"))
            QVERIFY(g_lines[0].endsWith("called by <CDataBase::LMTQSyncCardEvent> at file "
                                        "DataBase/DataBaseOper, line 120."));
        // Gives -1 for rows without an execute line. Otherwise it is also the index in g_lines,
        // whose time must have two decimals, as in "0.05 ms".
        const int nExecute = kinds.indexOf("Execute Cost");
        if (nExecute >= 0)
            QVERIFY(QRegularExpression(R"(\| *\d+\.\d\d ms\|<)").match(g_lines[nExecute]).hasMatch());
    }
};

QTEST_GUILESS_MAIN(TestTaskQueue)
#include "tst_taskqueue.moc"
