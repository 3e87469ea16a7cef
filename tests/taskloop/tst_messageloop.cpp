// Message loops, the loop registry and the worker thread (loop 4): tasks bound
// to member functions run in order on the worker, posts from many threads all
// arrive, and the worker stops and is joined with tasks still queued.

#include "KWConcreteTask.h"
#include "KWEvent.h"
#include "KWMessageLoop.h"
#include "KWMessageLoopManager.h"
#include "KWSystem.h"
#include "KWThreadEx.h"
#include "MessageLoopId.h"
#include "WorkerLoop.h"

#include <QProcess>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

using namespace Quillmoor;
using KW_LOOM_KIT::CKWSystem;

namespace {

// The steady clock never goes backwards, so times taken on different threads can be compared.
double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Stands in for the database object: its jobs are member functions taking copies.
class Recorder
{
public:
    struct Entry
    {
        int nValue;
        unsigned nThread;
        double dStart;
        double dEnd;
    };

    // The start is taken before the lock and the end while holding it, so the span covers the
    // whole job, any wait for the lock included. Entries stand in the order in which the jobs got
    // the lock.
    int Record(int nValue)
    {
        const double dStart = NowMs();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({nValue, CKWSystem::GetCurrentThreadId(), dStart, NowMs()});
        return nValue;
    }
    int RecordFrom(int nPoster, int nSeq)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posts.emplace_back(nPoster, nSeq);
        return 0;
    }
    // Holds the worker busy until the gate opens. The mutex is not held during the wait, so the
    // test can still read the entries. The final entry 0 shows that the job ran to its end.
    int Block(KW_LOOM_KIT::CKWEvent* pStarted, KW_LOOM_KIT::CKWEvent* pGate)
    {
        pStarted->Set();
        pGate->Wait(KW_LOOM_KIT::KW_INFINITE);
        return Record(0);
    }
    // The token comes by value, so a queued task owns a reference and its use count tells how many
    // tasks are still alive.
    int Keep(std::shared_ptr<int> pToken)
    {
        return Record(*pToken);
    }

    // Returns a copy made under the lock, because the worker may append while the test is still
    // looking.
    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    std::vector<std::pair<int, int>> Posts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_posts;
    }

private:
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::vector<std::pair<int, int>> m_posts;
};

// Child process: the address space is limited so that no thread stack can be
// mapped; Start must come back with its failure instead of waiting.
int StartWithoutMemory()
{
    long nPages = 0;
    // The first number in statm is the size of the whole address space in pages.
    std::ifstream("/proc/self/statm") >> nPages;
    // Leaves 2 MiB above the present size, less than a usual thread stack of 8 MiB. With 50000
    // pages of 4096 bytes the limit is 204800000 + 2097152 = 206897152 bytes.
    const rlim_t nLimit = static_cast<rlim_t>(nPages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + 2 * 1024 * 1024;
    const rlimit limit {nLimit, nLimit};
    // If the limit cannot be set, no start= line is printed and the parent's comparison fails, so
    // the case does not pass untested.
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
    const auto worker = CKWThreadEx_Qt::Create(CKWMessageLoop::LOOP_TYPE_THREAD, 0);
    const int nResult = worker->Start();
    std::printf("start=%d\n", nResult);
    // _Exit does not flush the stdio buffers; without this the parent would read nothing from the
    // pipe.
    std::fflush(stdout);
    // Nothing more may run in this starved process, exit handlers included.
    std::_Exit(0);
}

}  // namespace

// Every test runs with a worker that init() has started and registered as ML_WORKER, and cleanup()
// checks that it is gone from the registry. The registry is shared by the whole process, so a test
// that adds another loop must take it out again.
class TestMessageLoop : public QObject
{
    Q_OBJECT

    std::shared_ptr<CKWThreadEx_Qt> m_worker;

private slots:
    void initTestCase()
    {
        // Before the registry exists there is nothing to walk.
        CKWMessageLoopManager::WalkLoops();
    }

    void init()
    {
        m_worker = StartWorkerLoop();
        QVERIFY(m_worker);
    }
    void cleanup()
    {
        // After the stop test the worker has already been stopped, so this call has to bear a
        // second stop.
        StopWorkerLoop(m_worker);
        QVERIFY(!CKWMessageLoopManager::Instance()->GetLoop(ML_WORKER));
    }

    void memberTasksRunInOrderOnTheWorker()
    {
        const auto pManager = CKWMessageLoopManager::Instance();
        const auto pLoop = pManager->GetLoop(ML_WORKER);
        QCOMPARE(pLoop, m_worker->GetMessageLoop());
        QVERIFY(pLoop->GetThreadId() != 0);
        QVERIFY(!pManager->IsLoopThread(ML_WORKER));
        // No main loop is registered here, which holds only because the test that adds one also
        // removes it.
        QVERIFY(!pManager->GetLoop(ML_MAIN));

        Recorder recorder;
        for (int n = 1; n <= 3; ++n)
            QVERIFY(PostTaskToLoop(ML_WORKER, MakeMemberTask(&Recorder::Record, &recorder, n)));
        // The tasks hold a plain pointer to the recorder, so the test waits for them before the
        // recorder goes out of scope.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Entries().size(), size_t(3), 20000);

        const auto entries = recorder.Entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i].nValue, int(i + 1));
            QCOMPARE(entries[i].nThread, pLoop->GetThreadId());
            QVERIFY(entries[i].nThread != CKWSystem::GetCurrentThreadId());
            // One after the other, never side by side.
            if (i > 0)
                QVERIFY(entries[i].dStart >= entries[i - 1].dEnd);
        }

        // Idle again, a post wakes it at once; a task may post to its own loop.
        std::atomic<bool> bInside {false};
        // The flag is atomic because the worker writes it and this thread reads it. The inner post
        // would hang if the loop kept its queue locked while running a task.
        QVERIFY(PostTaskToLoop(ML_WORKER, std::make_shared<CKWConcreteTask<void>>([&] {
            bInside = CKWMessageLoopManager::Instance()->IsLoopThread(ML_WORKER);
            PostTaskToLoop(ML_WORKER, MakeMemberTask(&Recorder::Record, &recorder, 4));
        })));
        // Entry 4 is posted after the flag was set, so once it has arrived the flag can be
        // checked.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Entries().size(), size_t(4), 20000);
        QVERIFY(bInside.load());
    }

    void postsFromManyThreadsAllArrive()
    {
        Recorder recorder;
        constexpr int kPosters = 4;
        constexpr int kEach = 40;
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p) {
            // p is captured by value: the thread outlives the pass of the loop that started it.
            posters.emplace_back([&recorder, p] {
                for (int s = 0; s < kEach; ++s)
                    PostTaskToLoop(ML_WORKER, MakeMemberTask(&Recorder::RecordFrom, &recorder, p, s));
            });
        }
        for (auto& poster : posters)
            poster.join();
        // 4 posters with 40 tasks each make 160.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Posts().size(), size_t(kPosters * kEach), 20000);
        // next[p] is the sequence number due from poster p. Posters may mix freely, so (0,0),
        // (1,0), (0,1) is fine, while (0,1) before (0,0) fails because next[0] is still 0.
        std::vector<int> next(kPosters, 0);
        for (const auto& post : recorder.Posts()) {
            QCOMPARE(post.second, next[post.first]);  // each poster's tasks keep their order
            ++next[post.first];
        }
    }

    void stopEndsAfterRunningTaskAndDropsTheRest()
    {
        Recorder recorder;
        KW_LOOM_KIT::CKWEvent started;
        KW_LOOM_KIT::CKWEvent gate;
        started.Create(0, 1);
        gate.Create(0, 1);
        QVERIFY(PostTaskToLoop(ML_WORKER, MakeMemberTask(&Recorder::Block, &recorder, &started, &gate)));
        // The worker must be inside Block before more is posted; from here on new tasks can only
        // queue up behind it.
        QCOMPARE(started.Wait(2000), KW_LOOM_KIT::KW_WAIT_OBJECT_0);

        auto pToken = std::make_shared<int>(5);
        for (int n = 0; n < 10; ++n)
            QVERIFY(PostTaskToLoop(ML_WORKER, MakeMemberTask(&Recorder::Keep, &recorder, pToken)));
        // One reference is held here and one by each of the 10 queued tasks.
        QCOMPARE(pToken.use_count(), 11L);

        // The running task may end only once the stop has begun: the loop
        // refuses new tasks from then on. What the probe posts before is queued
        // and dropped with the rest.
        const auto pLoop = m_worker->GetMessageLoop();
        // Needs a thread of its own: the stop below waits for the running task, and that task
        // waits for the gate, so opening the gate after the stop would never happen. A refused
        // post is the sign that the stop has begun.
        std::thread opener([&] {
            while (pLoop->PostTask(MakeMemberTask(&Recorder::Record, &recorder, 9)))
                std::this_thread::yield();
            gate.Set();
        });
        QCOMPARE(StopWorkerLoop(m_worker), 0);
        opener.join();

        // The running task finished; the queued ones were dropped, not run.
        QCOMPARE(recorder.Entries().size(), size_t(1));
        // Back to the test's own reference: the queued tasks were destroyed, not just left lying
        // in the queue.
        QCOMPARE(pToken.use_count(), 1L);
        // Announced before the call that logs it; the test also fails if the warning does not
        // come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No message loop 4 is running"));
        QVERIFY(!PostTaskToLoop(ML_WORKER, MakeMemberTask(&Recorder::Record, &recorder, 9)));
        // pLoop keeps the loop object alive after its thread has ended, and a direct post is
        // refused just like one through the registry.
        QVERIFY(!pLoop->PostTask(MakeMemberTask(&Recorder::Record, &recorder, 9)));
        QCOMPARE(recorder.Entries().size(), size_t(1));
    }

    void postToUnregisteredLoopFailsCleanly()
    {
        Recorder recorder;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No message loop 1 is running"));
        QVERIFY(!PostTaskToLoop(ML_MAIN, MakeMemberTask(&Recorder::Record, &recorder, 1)));
        // The failed post must not have created or registered a loop on the way.
        QVERIFY(!CKWMessageLoopManager::Instance()->GetLoop(ML_MAIN));
    }

    void setLoopTwiceKeepsTheSecond()
    {
        const auto pManager = CKWMessageLoopManager::Instance();
        const auto pFirst = CKWMessageLoop::Create(CKWMessageLoop::LOOP_TYPE_THREAD);
        const auto pSecond = CKWMessageLoop::Create(CKWMessageLoop::LOOP_TYPE_THREAD);
        pManager->SetLoop(pFirst, ML_TEST);
        pManager->SetLoop(pSecond, ML_TEST);
        QCOMPARE(pManager->GetLoop(ML_TEST), pSecond);
        // Only the test still holds the first loop, so the registry let go of it when the second
        // took its place.
        QCOMPARE(pFirst.use_count(), 1L);
        CKWMessageLoopManager::WalkLoops();
        QCOMPARE(pManager->RemoveLoop(ML_TEST), pSecond);
        QVERIFY(!pManager->GetLoop(ML_TEST));
    }

    void qtControlRunsMainLoopTasksOnTheGuiThread()
    {
        const auto pManager = CKWMessageLoopManager::Instance();
        const auto pLoop = CKWMessageLoop::Create(CKWMessageLoop::LOOP_TYPE_QT);
        pManager->SetLoop(pLoop, ML_MAIN);
        Recorder recorder;
        std::thread poster([&] {
            for (int n = 1; n <= 3; ++n)
                PostTaskToLoop(ML_MAIN, MakeMemberTask(&Recorder::Record, &recorder, n));
        });
        // The poster has finished before this thread handles events again. The tasks therefore
        // wait in the loop until the event processing of the next line runs them here.
        poster.join();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Entries().size(), size_t(3), 20000);
        for (const auto& entry : recorder.Entries())
            QCOMPARE(entry.nThread, CKWSystem::GetCurrentThreadId());
        QCOMPARE(recorder.Entries().back().nValue, 3);
        // Leaves the registry without a main loop, as other tests expect.
        pManager->RemoveLoop(ML_MAIN);
    }

    void startTwiceStartsOneThread()
    {
        const auto pLoop = m_worker->GetMessageLoop();
        const unsigned nThread = pLoop->GetThreadId();
        // Starting a running worker counts as success, and the unchanged thread id shows that no
        // second thread took over.
        QCOMPARE(m_worker->Start(), 0);
        QCOMPARE(pLoop->GetThreadId(), nThread);
    }

    void startThatCannotCreateItsThreadReturns()
    {
        QProcess child;
        // The test runs itself as a child because the limit applies to a whole process and, with
        // the hard limit lowered too, would starve the tests that follow.
        child.start(QCoreApplication::applicationFilePath(), {"--start-without-memory"});
        // A Start that waits forever for its missing thread shows up here as a timeout.
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("start=-1"));
    }
};

int main(int argc, char** argv)
{
    // Handled before Qt is set up, so the child stays small and QTest does not see an option it
    // does not know.
    if (argc > 1 && std::strcmp(argv[1], "--start-without-memory") == 0)
        return StartWithoutMemory();
    QCoreApplication app(argc, argv);
    TestMessageLoop test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_messageloop.moc"
