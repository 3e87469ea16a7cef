// The heap's arenas capped for the process: threads that allocate share the
// few arenas instead of each keeping memory of its own resident.

#include "ProcessHeap.h"

#include <QtTest>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

class TestProcessHeap : public QObject
{
    Q_OBJECT

    // The arenas the heap reports (one <heap> element each).
    static int Arenas()
    {
        char* pText = nullptr;
        size_t nSize = 0;
        FILE* pStream = open_memstream(&pText, &nSize);
        if (!pStream)
            return -1;
        malloc_info(0, pStream);
        std::fclose(pStream);
        const int nArenas = int(QByteArray(pText, qsizetype(nSize)).count("<heap nr="));
        std::free(pText);
        return nArenas;
    }

private slots:
    // Sixteen threads, each allocating while the others hold their memory,
    // were given sixteen arenas; capped, they share kArenas.
    void threadsShareTheCappedArenas()
    {
        ProcessHeap::LimitArenas();
        std::vector<std::thread> threads;
        std::vector<void*> blocks(16, nullptr);
        // A thread's arena goes back to the heap when the thread ends: all
        // of them hold theirs until every one has allocated.
        std::atomic<int> nAllocated{0};
        for (size_t i = 0; i < blocks.size(); ++i)
            threads.emplace_back([&blocks, &nAllocated, i] {
                blocks[i] = std::malloc(4096);
                ++nAllocated;
                while (nAllocated < int(blocks.size()))
                    std::this_thread::yield();
            });
        for (std::thread& thread : threads)
            thread.join();
        for (void* pBlock : blocks)
            std::free(pBlock);
        const int nArenas = Arenas();
        QVERIFY(nArenas > 0);
        QVERIFY2(nArenas <= ProcessHeap::kArenas, qPrintable(QString::number(nArenas) + " arenas"));
    }
};

QTEST_APPLESS_MAIN(TestProcessHeap)
#include "tst_processheap.moc"
