// The base library under the task library: its primitives as the task library
// and the loading code rely on them.

#include "KWDateTime.h"
#include "KWEvent.h"
#include "KWMutex.h"
#include "KWStreamConvert.h"
#include "KWSystem.h"
#include "KWThread.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <thread>

using namespace KW_LOOM_KIT;

namespace {

// Checks the base library's string conversion, dates, locks, events, threads and system helpers
// through their return values, including what they answer to null, closed or undersized input. The
// thread tests run CountingRoutine, which raises this shared counter and then stops at an event
// used as a gate, so a test decides when the thread may end. A test that reads the counter must
// zero it first, since it survives from one test to the next. TryLockFromOtherThread gives the
// mutex tests an outside view of who holds the lock.
std::atomic<int> g_nRuns {0};

// Counts before it waits, so a start is recorded even while the gate is shut. A null parameter
// means no gate, and 7 is the exit code the thread test reads back.
unsigned CountingRoutine(void* pParam)
{
    ++g_nRuns;
    auto* pGate = static_cast<CKWEvent*>(pParam);
    if (pGate)
        pGate->Wait(KW_INFINITE);
    return 7;
}

// 1 when another thread can take the mutex (it leaves it again at once), else 0.
int TryLockFromOtherThread(CKWMutex& mutex)
{
    int nResult = -1;
    // The attempt needs a thread of its own: the mutex is recursive, so the holder's TryLock would
    // succeed. Unlock runs on that same thread, and join makes nResult ready to read without an
    // atomic.
    std::thread([&] {
        nResult = mutex.TryLock();
        if (nResult)
            mutex.Unlock();
    }).join();
    return nResult;
}

}  // namespace

class TestBaseLib : public QObject
{
    Q_OBJECT

private slots:
    void streamConvertRoundTripsAndRefusesNull()
    {
        // An empty text still yields a terminated buffer, unlike the null source at the end of
        // this test.
        CKWStreamConvert empty(L"", KW_CP_ACP);
        QVERIFY(empty.GetMultiByte() != nullptr);
        QCOMPARE(empty.GetMultiByte()[0], '\0');

        const wchar_t* text = L"Tür 1 – Süd";
        CKWStreamConvert toUtf8(text, KW_CP_UTF8);
        QCOMPARE(QString::fromUtf8(toUtf8.GetMultiByte()), QString::fromWCharArray(text));
        CKWStreamConvert back(toUtf8.GetMultiByte(), KW_CP_UTF8);
        QCOMPARE(back.ToWString(), std::wstring(text));

        // The bytes 0xFF and 0xFE never occur in UTF-8. The whole text is given up as empty, and
        // the readable " bad" is not kept.
        CKWStreamConvert invalid("\xff\xfe bad", KW_CP_UTF8);
        QVERIFY(invalid.GetWide() != nullptr);
        QCOMPARE(invalid.ToWString(), std::wstring());

        CKWStreamConvert refused;
        // A null source returns null and leaves neither form behind.
        QVERIFY(refused.SetWide(nullptr, KW_CP_ACP) == nullptr);
        QVERIFY(refused.GetMultiByte() == nullptr && refused.GetWide() == nullptr);
    }

    void dateTimeCapsAndChecks_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("valid");
        // 2024 is a leap year, so 29 February is a real date.
        QTest::newRow("ordinary") << 2024 << 2 << 29 << true;
        QTest::newRow("year 3001") << 3001 << 1 << 1 << false;
        QTest::newRow("year 1899") << 1899 << 12 << 31 << false;
        QTest::newRow("month 13") << 2024 << 13 << 1 << false;
        QTest::newRow("month 0") << 2024 << 0 << 1 << false;
        QTest::newRow("negative day") << 2024 << 5 << -1 << false;
    }
    void dateTimeCapsAndChecks()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(bool, valid);
        const long long nSeconds = CKWDateTime::MakeTime(year, month, day, 12, 0, 0);
        // MakeTime reports a refused date as 0 seconds, so a non-zero result stands for a valid
        // one.
        QCOMPARE(nSeconds != 0, valid);
        if (valid)
            QCOMPARE(nSeconds, CKWDateTime(year, month, day, 12, 0, 0).ToTime());
    }

    void dateTimeBeyond2037CountsAs2037()
    {
        // Just the year is capped: 31 December 2099 gives the same seconds as 31 December 2037. A
        // signed 32-bit count of seconds since 1970 runs out in January 2038.
        QCOMPARE(CKWDateTime(2099, 12, 31, 12, 0, 0).ToTime(), CKWDateTime(2037, 12, 31, 12, 0, 0).ToTime());
        const CKWDateTime now = CKWDateTime::Now();
        const QDateTime local = QDateTime::currentDateTime();
        QCOMPARE(now.m_nYear, local.date().year());
        QCOMPARE(now.m_nMonth, local.date().month());
        // Goes from fields to seconds and back, which must restore the same local date and time.
        const CKWDateTime back(static_cast<unsigned>(CKWDateTime(2030, 6, 15, 8, 30, 5).ToTime()));
        QCOMPARE(back.m_nYear, 2030);
        QCOMPARE(back.m_nDay, 15);
        QCOMPARE(back.m_nSecond, 5);
    }

    void mutexIsRecursiveAndExcludesOthers()
    {
        CKWMutex mutex;
        mutex.Lock();
        QCOMPARE(mutex.TryLock(), 1);
        QCOMPARE(TryLockFromOtherThread(mutex), 0);
        mutex.Unlock();
        // The holder had locked twice, so one Unlock leaves it still holding the mutex; the second
        // one frees it.
        QCOMPARE(TryLockFromOtherThread(mutex), 0);
        mutex.Unlock();
        QCOMPARE(TryLockFromOtherThread(mutex), 1);
    }

    void scopedLockLeavesOnceAfterEarlyUnlock()
    {
        CKWMutex mutex;
        {
            // The constructor takes the lock; Unlock and Lock may then be alternated inside the
            // scope.
            CKWAutoMutexLock lock(mutex);
            lock.Unlock();
            QCOMPARE(TryLockFromOtherThread(mutex), 1);
            lock.Lock();
            QCOMPARE(TryLockFromOtherThread(mutex), 0);
            lock.Unlock();
        }
        // Left exactly once by the early Unlock, not again by the destructor: a
        // second leave of a recursive mutex would be undefined.
        mutex.Lock();
        QCOMPARE(TryLockFromOtherThread(mutex), 0);
        mutex.Unlock();
        QCOMPARE(TryLockFromOtherThread(mutex), 1);
    }

    void eventStatesAndResets()
    {
        CKWEvent event;
        // Before Create there is no event to wait on or set: Wait fails at once instead of
        // blocking, and Set returns 0.
        QCOMPARE(event.Wait(0), KW_WAIT_FAILED);
        QCOMPARE(event.Set(), 0);

        // The first argument is the initial state and the second selects manual reset, so this
        // event starts unset and resets itself after one successful wait.
        event.Create(0, 0);
        QCOMPARE(event.Wait(10), KW_WAIT_TIMEOUT);
        event.Set();
        QCOMPARE(event.Wait(0), KW_WAIT_OBJECT_0);
        QCOMPARE(event.Wait(0), KW_WAIT_TIMEOUT);  // automatic reset

        // Create on an existing event replaces both its state and its reset mode, without a Close
        // in between.
        event.Create(1, 1);
        QCOMPARE(event.Wait(0), KW_WAIT_OBJECT_0);
        QCOMPARE(event.Wait(0), KW_WAIT_OBJECT_0);  // manual reset stays set
        event.Reset();
        QCOMPARE(event.Wait(0), KW_WAIT_TIMEOUT);

        // Once closed, the event answers as it did before its first Create.
        QCOMPARE(event.Close(), 1);
        QCOMPARE(event.Set(), 0);
        QCOMPARE(event.Wait(0), KW_WAIT_FAILED);
    }

    void eventWakesAnotherThreadAndCloseReleasesWaiter()
    {
        CKWEvent event;
        event.Create(0, 0);
        std::atomic<int> nResult {-2};
        std::thread waiter([&] { nResult = event.Wait(KW_INFINITE); });
        // Gives the waiter time to block first. If it is late the result is the same, because the
        // event stays set until someone waits on it.
        QTest::qWait(20);
        event.Set();
        waiter.join();
        QCOMPARE(nResult.load(), KW_WAIT_OBJECT_0);

        // The first waiter used up the automatic-reset event, so this one blocks until Close ends
        // the wait with a failure.
        std::thread closed([&] { nResult = event.Wait(KW_INFINITE); });
        QTest::qWait(20);
        event.Close();
        closed.join();
        QCOMPARE(nResult.load(), KW_WAIT_FAILED);
    }

    void threadStartsOnceAndIsJoined()
    {
        g_nRuns = 0;
        CKWEvent gate;
        // Starts unset and with manual reset: the routine is held until Set, and the gate then
        // stays open.
        gate.Create(0, 1);
        CKWThread thread;
        QCOMPARE(thread.Wait(0), KW_WAIT_FAILED);
        unsigned nId = 0;
        QCOMPARE(thread.Create(0, &CountingRoutine, &gate, 0, &nId), 1);
        QVERIFY(nId != 0);
        QVERIFY(nId != CKWSystem::GetCurrentThreadId());
        // A second Create while the thread runs also returns 1 but starts nothing, which the count
        // of 1 below proves. The id pointer may be null.
        QCOMPARE(thread.Create(0, &CountingRoutine, &gate, 0, nullptr), 1);
        QVERIFY(thread.IsRunning());
        QCOMPARE(thread.Wait(20), KW_WAIT_TIMEOUT);

        // Taken before the wait, so that the exit code and a second wait can be tried after the
        // thread object has joined.
        const KW_THREAD_HANDLE hThread = thread.GetState();
        gate.Set();
        QCOMPARE(thread.Wait(KW_INFINITE), KW_WAIT_OBJECT_0);
        QVERIFY(!thread.IsRunning());
        QCOMPARE(g_nRuns.load(), 1);
        QCOMPARE(hThread->GetExitCode(), 7u);
        QCOMPARE(hThread->Wait(0), KW_WAIT_OBJECT_0);  // a second waiter is told too
    }

    void threadThatCannotBeCreatedReportsIt()
    {
        CKWThread thread;
        // A stack below the system's minimum is refused.
        QCOMPARE(thread.Create(1, &CountingRoutine, nullptr, 0, nullptr), 0);
        QVERIFY(!thread.IsRunning());
    }

    void threadObjectMayGoFirst()
    {
        g_nRuns = 0;
        CKWEvent gate;
        gate.Create(0, 1);
        KW_THREAD_HANDLE hThread;
        {
            // Goes out of scope while its routine is still held at the gate. A destructor that
            // waited for the thread without limit would hang here, as the gate opens afterwards.
            CKWThread thread;
            thread.Create(0, &CountingRoutine, &gate, 0, nullptr);
            hThread = thread.GetState();
        }
        gate.Set();
        // The wait also keeps gate, a local of this test, alive until the routine has finished
        // with it.
        QCOMPARE(hThread->Wait(2000), KW_WAIT_OBJECT_0);
        QCOMPARE(g_nRuns.load(), 1);
    }

    void loadDllTakesAbsoluteSharedLibrariesOnly_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("null") << QByteArray();
        QTest::newRow("too short") << QByteArray(".so");
        QTest::newRow("bare name") << QByteArray("libkw_sample_module.so");
        QTest::newRow("relative path") << QByteArray("lib/libkw_sample_module.so");
        QTest::newRow("upper-case suffix") << QByteArray(SAMPLE_MODULE_PATH).replace(".so", ".SO");
        // This path is absolute but has no .so suffix; the next row has both and lacks the file.
        QTest::newRow("not a library") << QByteArray("/etc/hostname");
        QTest::newRow("missing") << QByteArray("/nonexistent/libnothing.so");
    }
    void loadDllTakesAbsoluteSharedLibrariesOnly()
    {
        QFETCH(QByteArray, name);
        // constData of a null QByteArray points to an empty string, so the null case has to be
        // passed explicitly.
        QVERIFY(CKWSystem::LoadDll(name.isNull() ? nullptr : name.constData()) == nullptr);
    }

    void loadDllLoadsAndFindsItsFolder()
    {
        const KW_MODULE module = CKWSystem::LoadDll(SAMPLE_MODULE_PATH);
        QVERIFY(module != nullptr);
        using Answer = int (*)();
        // The cast must match the C function's real signature, since a looked-up symbol carries no
        // type.
        const auto pAnswer = reinterpret_cast<Answer>(CKWSystem::GetSymbol(module, "kw_sample_answer"));
        QVERIFY(pAnswer != nullptr);
        QCOMPARE(pAnswer(), 42);
        QVERIFY(CKWSystem::GetSymbol(module, "no_such_symbol") == nullptr);

        char folder[512];
        QVERIFY(CKWSystem::GetModuleDirectory(module, folder, sizeof(folder)) > 0);
        QCOMPARE(QString(folder), QFileInfo(SAMPLE_MODULE_PATH).absolutePath() + "/");
        char tiny[4];
        // A path that does not fit gives 0 and an empty string, not a truncated folder name.
        QCOMPARE(CKWSystem::GetModuleDirectory(module, tiny, sizeof(tiny)), 0);
        QCOMPARE(tiny[0], '\0');
        QCOMPARE(CKWSystem::FreeDll(module), 1);

        // A null module stands for the running program, so its own folder is returned.
        QVERIFY(CKWSystem::GetModuleDirectory(nullptr, folder, sizeof(folder)) > 0);
        QCOMPARE(QString(folder), QCoreApplication::applicationDirPath() + "/");
    }

    void formatStringNeverWritesPastItsBuffer()
    {
        char buffer[16];
        std::memset(buffer, 'X', sizeof(buffer));
        // The full text, controller-12345, has 16 characters. A size of 8 leaves room for 7 and
        // the terminator, and the result is the 7 written, where snprintf would return 16.
        const int nWritten = CKWSystem::FormatString(buffer, 8, "%s-%d", "controller", 12345);
        QCOMPARE(nWritten, 7);
        QCOMPARE(QByteArray(buffer), QByteArray("control"));
        for (size_t i = 8; i < sizeof(buffer); ++i)
            QCOMPARE(buffer[i], 'X');
        QCOMPARE(CKWSystem::FormatString(buffer, sizeof(buffer), "%d:%s", 7, "ok"), 4);
        QCOMPARE(QByteArray(buffer), QByteArray("7:ok"));
        QCOMPARE(CKWSystem::FormatString(nullptr, 4, "x"), -1);

        std::memset(buffer, 'X', sizeof(buffer));
        // The size includes the terminator: 4 bytes hold "abc" and a zero, and the byte after them
        // stays untouched.
        CKWSystem::StrCopy(buffer, 4, "abcdef");
        QCOMPARE(QByteArray(buffer), QByteArray("abc"));
        QCOMPARE(buffer[4], 'X');
    }

    void strCompareIsUnsigned()
    {
        QCOMPARE(CKWSystem::StrCompare("abc", "abc"), 0);
        // The result is exactly -1, 0 or 1, not a difference of characters; a text that is a
        // prefix of the other sorts first.
        QCOMPARE(CKWSystem::StrCompare("abc", "abd"), -1);
        QCOMPARE(CKWSystem::StrCompare("abc", "ab"), 1);
        QCOMPARE(CKWSystem::StrCompare("\xe4", "z"), 1);  // 0xE4 above 'z' as unsigned
    }
};

// The guiless main still creates a QCoreApplication, which applicationDirPath needs, but requires
// no display.
QTEST_GUILESS_MAIN(TestBaseLib)
#include "tst_baselib.moc"
