// The registry behind every handle of the controller library: numbering and
// where the objects it lets go end their lives.

#include "HandleRegistry.h"

#include <QTest>

#include <chrono>
#include <future>
#include <thread>

using namespace controllerlib;

namespace {

struct Entry
{
    long owner = 0;
};

using Registry = HandleRegistry<long, Entry>;

// Dies looking up the registry it sat in, from another thread. Were it to die
// with that registry's lock held, the look-up could not finish in time.
struct Probe
{
    std::shared_ptr<HandleRegistry<long, Probe>> registry;
    bool* lookedUp = nullptr;
    ~Probe()
    {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        std::thread([r = registry, done] {
            r->Find(1);
            done->set_value();
        }).detach();
        *lookedUp = finished.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    }
};

}  // namespace

class TestHandleRegistry : public QObject
{
    Q_OBJECT

private slots:
    void numbersAreNeverGivenTwice();
    void takeIfLeavesTheOthers();
    void takenObjectsDieOutsideTheLock();
};

void TestHandleRegistry::numbersAreNeverGivenTwice()
{
    Registry r;
    QCOMPARE(r.Add(std::make_shared<Entry>()), 1L);
    QCOMPARE(r.Add(std::make_shared<Entry>()), 2L);
    QVERIFY(r.Take(2));
    QVERIFY(!r.Take(2));
    QCOMPARE(r.TakeAll().size(), size_t(1));

    // A reserved number is spent even when nothing is put under it, and it is
    // unknown until something is.
    const long reserved = r.Reserve();
    QCOMPARE(reserved, 3L);
    QVERIFY(!r.Find(reserved));
    QCOMPARE(r.Add(std::make_shared<Entry>()), 4L);
    r.Put(reserved, std::make_shared<Entry>(Entry{7}));
    QCOMPARE(r.Find(reserved)->owner, 7L);
    QVERIFY(r.Find(4));
    QVERIFY(!r.Find(0));
}

void TestHandleRegistry::takeIfLeavesTheOthers()
{
    Registry r;
    for (long owner : {1L, 2L, 1L, 3L})
        r.Add(std::make_shared<Entry>(Entry{owner}));
    const Registry::Map taken = r.TakeIf([](const Entry& e) { return e.owner == 1; });
    QCOMPARE(taken.size(), size_t(2));
    QVERIFY(taken.count(1) && taken.count(3));
    QVERIFY(!r.Find(1) && !r.Find(3));
    QCOMPARE(r.Find(2)->owner, 2L);
    QCOMPARE(r.Find(4)->owner, 3L);
}

void TestHandleRegistry::takenObjectsDieOutsideTheLock()
{
    auto registry = std::make_shared<HandleRegistry<long, Probe>>();
    bool lookedUp[4] = {false, false, false, false};
    for (bool& flag : lookedUp) {
        auto probe = std::make_shared<Probe>();
        probe->registry = registry;
        probe->lookedUp = &flag;
        registry->Add(probe);
    }
    registry->Take(1);
    QVERIFY(lookedUp[0]);
    registry->TakeIf([](const Probe&) { return true; });
    QVERIFY(lookedUp[1] && lookedUp[2] && lookedUp[3]);

    bool lastLookedUp = false;
    auto last = std::make_shared<Probe>();
    last->registry = registry;
    last->lookedUp = &lastLookedUp;
    registry->Add(std::move(last));
    registry->TakeAll();
    QVERIFY(lastLookedUp);
}

QTEST_GUILESS_MAIN(TestHandleRegistry)
#include "tst_handleregistry.moc"
