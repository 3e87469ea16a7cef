// The manager's polling threads against the controller emulator: a dropped
// connection logs in and listens again, a slow controller holds up no other
// thread, 85 controllers share a pool of 81 threads, a controller removed
// while its events flow is never reached again, nobody waits for a running
// download (removal, shutdown), a controller that goes silent ends its
// download, and one that went offline is logged in again by itself.

#include "EmulatorDevices.h"
#include "Language.h"
#include "RightRows.h"
#include "RightsFixture.h"
#include "TempAppDir.h"

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// nCount persons, each with door 0 of controller 1 and a card of their own.
std::vector<ACCESSRIGHT> PersonRows(int nCount)
{
    QStringList lines;
    for (int i = 0; i < nCount; ++i)
        lines << QString("P%1 mask=8 tt=01FFFFFF card=%2").arg(i, 4, 10, QChar('0')).arg(0x5000 + i, 0, 16);
    return RightRows(lines);
}

int CardsHeld(EmulatorProcess& emulator, int nIndex)
{
    return emulator.Dump(nIndex).value("cards").toArray().size();
}

bool BatchEnded(const QSignalSpy& progress)
{
    return !progress.isEmpty() && progress.last().at(1).toInt() == progress.last().at(2).toInt()
           && !progress.last().at(0).toString().isEmpty();
}

QStringList ErrorReports(const QSignalSpy& progress, const QString& strIP)
{
    QStringList reports;
    for (const QVariantList& args : progress) {
        if (args.at(0).toString() == strIP && !args.at(3).toString().isEmpty())
            reports << args.at(3).toString();
    }
    return reports;
}

// Every answer of the controller comes this late: a download of kSlowCards
// cards takes many seconds, and one card still gets through in time.
constexpr int kSlowAnswerMs = 20;
constexpr int kSlowCards = 300;

}  // namespace

class TestPolling : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void droppedConnectionLogsInAndListensAgain();
    void dropDuringBatchWaitsForItsEnd();
    void slowControllerHoldsUpNoOther();
    void workQueuedDuringAPassIsServed();
    void listChangesDoNotWaitForAHeldCall();
    void eightyFiveControllersShareTheirThreads();
    void removedControllerIsNeverReached();
    void removalDuringADownloadReturnsAtOnce_data();
    void removalDuringADownloadReturnsAtOnce();
    void silentControllerEndsItsDownload();
    void shutdownDuringADownloadEnds();
    void offlineControllerIsLoggedInAgain();

private:
    // Registers the emulator's controllers 0..n-1 as codes 1..n and starts
    // listening on each; false when not all of them got there.
    bool ListenOn(EmulatorProcess& emulator, int nCount, int nDoors);

    DeviceOperManager* m_pManager = nullptr;
    std::unique_ptr<TempAppDir> m_pAppDir;
};

void TestPolling::init()
{
    m_pAppDir = std::make_unique<TempAppDir>();
    m_pManager = DeviceOperManager::Instance();
}

void TestPolling::cleanup()
{
    DeviceOperManager::ReleaseInstance();
    m_pManager = nullptr;
    m_pAppDir.reset();
}

bool TestPolling::ListenOn(EmulatorProcess& emulator, int nCount, int nDoors)
{
    QSignalSpy messages(m_pManager, &DeviceOperManager::OpereMessageSignal);
    for (int i = 0; i < nCount; ++i) {
        DEVICE device = EmulatedDevice(emulator, i, i + 1, nDoors);
        m_pManager->AddDevice(&device);
        m_pManager->DispatchTaskToDevice(MakeTask(OPER_TASK_START_LISTEN), i + 1);
    }
    return QTest::qWaitFor([&] { return CountMessages(messages, OPER_MSG_SUCCESS, OPER_TASK_START_LISTEN) == nCount; },
                           20000);
}

void TestPolling::droppedConnectionLogsInAndListensAgain()
{
    EmulatorProcess emulator(QList<int>{2});
    QVERIFY(emulator.IsReady());
    QVERIFY(ListenOn(emulator, 1, 2));
    const QString ip = emulator.Address(0);
    EventLog events(m_pManager);
    QSignalSpy messages(m_pManager, &DeviceOperManager::OpereMessageSignal);

    const long lOldHandle = m_pManager->FindDevice(1)->GetLoginHandle();
    QVERIFY(emulator.Command(EmulatorCommand("drop", 0)).value("ok").toBool());
    // Logged out and in again, listening restarted: a swipe arrives.
    QTRY_COMPARE_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_SUCCESS, OPER_TASK_START_LISTEN), 1, 20000);
    QCOMPARE(events.Count(ip, 16), 0);
    QVERIFY(m_pManager->FindDevice(1)->IsLogin());
    // The login reported what a first login reports: a restarted controller
    // has other door states, and the window takes the new login.
    const long lNewHandle = m_pManager->FindDevice(1)->GetLoginHandle();
    QVERIFY(lNewHandle != lOldHandle);
    QCOMPARE(CountMessages(messages, OPER_MSG_REPEAT_ENTER_CFG, OPER_TASK_LOGIN), 1);
    for (const QVariantList& args : messages) {
        if (args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>() == OPER_MSG_REPEAT_ENTER_CFG)
            QVERIFY(args.at(2).toString().section('#', 0, 0).endsWith("=" + QString::number(lNewHandle)));
    }
    QCOMPARE(CountMessages(messages, OPER_MSG_DOOR_STATUS, OPER_TASK_LOGIN), 1);
    emulator.Command(EmulatorCommand("swipe", 0, {{"card", "CAFE01"}, {"door", 1}, {"reader", 1}}));
    QTRY_COMPARE_WITH_TIMEOUT(events.Count(ip, 0), 1, 20000);

    // A start-listen task while listening: stopped (task 15), started (task 14).
    messages.clear();
    m_pManager->DispatchTaskToDevice(MakeTask(OPER_TASK_START_LISTEN, "again"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_SUCCESS, OPER_TASK_START_LISTEN), 1, 20000);
    QCOMPARE(messages.at(0).at(3).value<DEVICE_OPER_TASK_TYPE>(), OPER_TASK_STOP_LISTEN);
    QCOMPARE(messages.at(1).at(2).toString(), QString("again"));

    // A controller that stays away after a drop: the relogin fails, and the
    // offline event follows the failure reports.
    messages.clear();
    emulator.Command(EmulatorCommand("refuse", 0, {{"on", true}}));
    QTRY_COMPARE_WITH_TIMEOUT(events.Count(ip, 16), 1, 20000);
    QCOMPARE(CountMessages(messages, OPER_MSG_FAILED, OPER_TASK_LOGIN), 1);
    QCOMPARE(CountMessages(messages, OPER_MSG_NOT_LOGIN, OPER_TASK_START_LISTEN), 1);
    QVERIFY(!m_pManager->FindDevice(1)->IsLogin());
}

// A disconnect while a batch runs is served once the batch has ended.
void TestPolling::dropDuringBatchWaitsForItsEnd()
{
    EmulatorProcess emulator(QList<int>{1});
    QVERIFY(emulator.IsReady());
    QVERIFY(ListenOn(emulator, 1, 1));
    // A second controller that never reports keeps the batch open.
    DEVICE silent = MakeDevice(2, NowhereAddress(0), 1);
    m_pManager->AddDevice(&silent);
    m_pManager->FindDevice(2)->GetThread()->RequestStop();
    const QString ip = emulator.Address(0);

    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);
    QSignalSpy messages(m_pManager, &DeviceOperManager::OpereMessageSignal);
    EventLog events(m_pManager);
    m_pManager->DispatchTask(MakeTask(OPER_TASK_SYNC_TIME));
    QTRY_COMPARE_WITH_TIMEOUT(progress.count(), 2, 20000);
    QCOMPARE(progress.at(1).at(0).toString(), ip);
    QVERIFY(!m_pManager->IsIdle());

    emulator.Command(EmulatorCommand("drop", 0));
    // Nothing is done for the dropped controller while the batch runs.
    QTRY_COMPARE_WITH_TIMEOUT(m_pManager->GetDeferredOfflineList(), QStringList{ip}, 20000);
    QCOMPARE(CountMessages(messages, OPER_MSG_SUCCESS, OPER_TASK_START_LISTEN), 0);
    QVERIFY(m_pManager->FindDevice(1)->IsLogin());

    m_pManager->DeviceProcessSlot(NowhereAddress(0), 1, 1, QString());
    QVERIFY(m_pManager->IsIdle());
    QVERIFY(m_pManager->GetDeferredOfflineList().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_SUCCESS, OPER_TASK_START_LISTEN), 1, 20000);
    emulator.Command(EmulatorCommand("swipe", 0, {{"card", "CAFE03"}, {"door", 0}, {"reader", 1}}));
    QTRY_COMPARE_WITH_TIMEOUT(events.Count(ip, 0), 1, 20000);
}

// A controller that answers too late fails its own call on its own thread;
// the other controllers' tasks run meanwhile.
void TestPolling::slowControllerHoldsUpNoOther()
{
    EmulatorProcess emulator(QList<int>{1, 1});
    QVERIFY(emulator.IsReady());
    QVERIFY(ListenOn(emulator, 2, 1));
    QVERIFY(m_pManager->FindDevice(1)->GetThread() != m_pManager->FindDevice(2)->GetThread());
    const QString slow = emulator.Address(0), quick = emulator.Address(1);
    emulator.Command(EmulatorCommand("slow", 0, {{"ms", 3500}}));

    QSignalSpy messages(m_pManager, &DeviceOperManager::OpereMessageSignal);
    m_pManager->DispatchTaskToDevice(MakeTask(OPER_TASK_CONTROL_DOOR, "0", "0"), 1);
    m_pManager->DispatchTaskToDevice(MakeTask(OPER_TASK_CONTROL_DOOR, "0", "0"), 2);
    QTRY_COMPARE_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_SUCCESS, OPER_TASK_CONTROL_DOOR, quick), 1, 20000);
    QCOMPARE(CountMessages(messages, OPER_MSG_FAILED, OPER_TASK_CONTROL_DOOR, slow), 0);
    QTRY_COMPARE_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_FAILED, OPER_TASK_CONTROL_DOOR, slow), 1, 20000);
    QCOMPARE(messages.at(0).at(0).toString(), quick + "01");
}

// A task queued for a controller that the running pass has already served is
// run by the next pass, without waiting for further work.
void TestPolling::workQueuedDuringAPassIsServed()
{
    EmulatorProcess emulator(QList<int>{1, 1});
    QVERIFY(emulator.IsReady());
    DeviceOper quick;
    DeviceOper slow;
    OrvoDeviceThread thread;
    // The thread ends before the controllers it serves, also when a check fails.
    const std::unique_ptr<OrvoDeviceThread, void (*)(OrvoDeviceThread*)> stop(&thread, [](OrvoDeviceThread* p) {
        p->RequestStop();
        p->wait();
    });
    DEVICE quickDevice = EmulatedDevice(emulator, 0, 1, 1);
    DEVICE slowDevice = EmulatedDevice(emulator, 1, 2, 1);
    quick.SetDeviceInfo(&quickDevice);
    slow.SetDeviceInfo(&slowDevice);
    QStringList results;
    for (DeviceOper* pDevice : {&quick, &slow}) {
        connect(pDevice, &DeviceOper::OpereMessageSignal, this,
                [&results](QString strIP, DEVICE_OPERATOR_MESSAGE_TYPE, QString, DEVICE_OPER_TASK_TYPE task) {
                    if (task == OPER_TASK_CONTROL_DOOR)
                        results << strIP;
                });
        thread.AddDevice(pDevice);
        pDevice->MoveToThread(&thread);
    }
    emulator.Command(EmulatorCommand("slow", 1, {{"ms", 300}}));
    quick.PushTask(MakeTask(OPER_TASK_CONTROL_DOOR, "0", "0"));
    slow.PushTask(MakeTask(OPER_TASK_CONTROL_DOOR, "0", "0"));
    thread.SetWorkPending();
    thread.start();

    // The quick controller is done; the slow one is still at its login.
    QTRY_COMPARE_WITH_TIMEOUT(results, QStringList{emulator.Address(0) + "01"}, 20000);
    quick.PushTask(MakeTask(OPER_TASK_CONTROL_DOOR, "0", "1"));
    thread.SetWorkPending();
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 3, 20000);
    QCOMPARE(results.last(), emulator.Address(0) + "02");
}

// A controller holds the answer to a call: the window's thread adds another
// controller to the same polling thread and hands the held one over while the
// call still runs; the call then ends on its own thread, which lets the
// controller go and serves the other.
void TestPolling::listChangesDoNotWaitForAHeldCall()
{
    EmulatorProcess emulator(QList<int>{1, 1});
    QVERIFY(emulator.IsReady());
    DeviceOper added;
    auto* pHeld = new DeviceOper;
    bool bHeldGone = false;
    connect(pHeld, &QObject::destroyed, this, [&bHeldGone] { bHeldGone = true; }, Qt::QueuedConnection);
    OrvoDeviceThread thread;
    const std::unique_ptr<OrvoDeviceThread, void (*)(OrvoDeviceThread*)> stop(&thread, [](OrvoDeviceThread* p) {
        p->RequestStop();
        p->wait();
    });
    DEVICE heldDevice = EmulatedDevice(emulator, 0, 1, 1);
    DEVICE addedDevice = EmulatedDevice(emulator, 1, 2, 1);
    pHeld->SetDeviceInfo(&heldDevice);
    added.SetDeviceInfo(&addedDevice);
    QStringList results;
    for (DeviceOper* pDevice : {pHeld, &added}) {
        connect(pDevice, &DeviceOper::OpereMessageSignal, this,
                [&results](QString strIP, DEVICE_OPERATOR_MESSAGE_TYPE emType, QString, DEVICE_OPER_TASK_TYPE task) {
                    if (task == OPER_TASK_CONTROL_DOOR)
                        results << QString("%1 %2").arg(strIP).arg(int(emType));
                });
    }
    thread.AddDevice(pHeld);
    pHeld->MoveToThread(&thread);
    pHeld->PushTask(MakeTask(OPER_TASK_CONTROL_DOOR, "0", "0"));
    thread.SetWorkPending();
    thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 20000);

    // Logged in; its next call waits for an answer the controller holds.
    QVERIFY(emulator.Command(EmulatorCommand("slow", 0, {{"ms", 60000}})).value("ok").toBool());
    pHeld->PushTask(MakeTask(OPER_TASK_CONTROL_DOOR, "0", "1"));
    thread.SetWorkPending();
    QTRY_COMPARE_WITH_TIMEOUT(emulator.Command(EmulatorCommand("delayed", 0)).value("count").toInt(), 1, 20000);

    thread.AddDevice(&added);
    // Still running: the add did not wait for it.
    QCOMPARE(pHeld->GetTaskCount(), 1);
    added.MoveToThread(&thread);
    thread.RetireDevice(pHeld, false);

    // The call ends as a failure of its own, and its thread lets it go.
    QTRY_VERIFY_WITH_TIMEOUT(bHeldGone, 20000);
    QCOMPARE(thread.GetDevices(), QList<DeviceOper*>{&added});
    QCOMPARE(results, (QStringList{emulator.Address(0) + "01 3", emulator.Address(0) + "02 4"}));
    added.PushTask(MakeTask(OPER_TASK_CONTROL_DOOR, "0", "0"));
    thread.SetWorkPending();
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 3, 20000);
    QCOMPARE(results.last(), emulator.Address(1) + "01 3");
}

void TestPolling::eightyFiveControllersShareTheirThreads()
{
    constexpr int kCount = 85;
    QList<int> doors;
    for (int i = 0; i < kCount; ++i)
        doors << 1;
    EmulatorProcess emulator(doors);
    QVERIFY(emulator.IsReady());
    std::vector<int> ids;
    for (int i = 0; i < kCount; ++i) {
        DEVICE device = EmulatedDevice(emulator, i, i + 1, 1);
        m_pManager->AddDevice(&device);
        ids.push_back(i + 1);
    }
    QCOMPARE(m_pManager->GetThreadCount(), 81);
    QCOMPARE(m_pManager->FindDevice(82)->GetThread(), m_pManager->GetThreadAt(0));
    QCOMPARE(m_pManager->FindDevice(85)->GetThread(), m_pManager->GetThreadAt(3));

    QSignalSpy messages(m_pManager, &DeviceOperManager::OpereMessageSignal);
    m_pManager->AddTaskLoginDevices(ids);
    QCOMPARE(m_pManager->GetPendingList().size(), kCount);
    QTRY_COMPARE_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_REPEAT_ENTER_CFG, OPER_TASK_LOGIN), kCount, 30000);
    for (int id : ids)
        QVERIFY(m_pManager->FindDevice(id)->IsLogin());
    // Every login task has ended: no controller is awaited any more.
    QTRY_VERIFY_WITH_TIMEOUT(m_pManager->GetPendingList().isEmpty(), 20000);
}

// Events flow from four controllers while two of them are removed: no event of
// a removed controller goes out after its removal, and nothing crashes.
void TestPolling::removedControllerIsNeverReached()
{
    EmulatorProcess emulator(QList<int>{4, 4, 4, 4});
    QVERIFY(emulator.IsReady());
    QVERIFY(ListenOn(emulator, 4, 4));
    EventLog events(m_pManager);
    QVERIFY(emulator.Command({{"cmd", "flood"}, {"kind", "mixed"}, {"count", 2000}, {"rate", 2000}})
                .value("ok")
                .toBool());
    QTRY_VERIFY_WITH_TIMEOUT(events.Count(emulator.Address(3), 0) > 10, 20000);

    m_pManager->RemoveDevice(emulator.Address(2), true, false);
    m_pManager->RemoveDevice(emulator.Address(3), true, false);
    QCOMPARE(m_pManager->GetDeviceCount(), 2);
    // The callback thread hands events over in order: once two more of
    // controller 0 have come, an event of controller 3 that had passed the
    // registry just before its removal has come too.
    QCoreApplication::processEvents();
    const int nFence = events.Count(emulator.Address(0), 0) + 2;
    QTRY_VERIFY_WITH_TIMEOUT(events.Count(emulator.Address(0), 0) >= nFence, 20000);
    const int nBefore = events.Count(emulator.Address(3), 0);
    QTRY_COMPARE_WITH_TIMEOUT(events.Count(emulator.Address(0), 0), 1000, 20000);
    QCOMPARE(events.Count(emulator.Address(3), 0), nBefore);
}

void TestPolling::removalDuringADownloadReturnsAtOnce_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("deleted") << true;
    QTest::newRow("changed (logged out)") << false;
}

// The controller is taken away while it writes its cards: the removal returns
// at once, the download stops at its next card, the batch ends with an error
// for it, and what was not confirmed was not written.
void TestPolling::removalDuringADownloadReturnsAtOnce()
{
    QFETCH(bool, deleted);
    // A right download notes in the database what it is about to write.
    RightsFixture fx("poll_download");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    Q_UNUSED(pDb);
    EmulatorProcess emulator(QList<int>{1});
    QVERIFY(emulator.IsReady());
    QVERIFY(ListenOn(emulator, 1, 1));
    const QString ip = emulator.Address(0);
    QPointer<DeviceOper> pDevice = m_pManager->FindDevice(1);
    bool bGone = false;
    connect(pDevice, &QObject::destroyed, this, [&bGone] { bGone = true; }, Qt::QueuedConnection);
    emulator.Command(EmulatorCommand("slow", 0, {{"ms", kSlowAnswerMs}}));
    QSignalSpy messages(m_pManager, &DeviceOperManager::OpereMessageSignal);
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);

    m_pManager->AddTaskDownloadRightVector(PersonRows(kSlowCards));
    QTRY_VERIFY_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_CARD_WRITTEN, OPER_TASK_DOWNLOAD_CHANGED_RIGHT) > 0,
                             20000);
    m_pManager->RemoveDevice(ip, deleted, false);
    QVERIFY2(CardsHeld(emulator, 0) < kSlowCards / 2, "the removal waited for the download");

    QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    QVERIFY(!ErrorReports(progress, ip).isEmpty());
    if (deleted) {
        QCOMPARE(m_pManager->GetDeviceCount(), 0);
        QCOMPARE(ErrorReports(progress, ip), QStringList{QString::fromUtf8(TranslateText("device removed!"))});
        // Its thread let it go, and the download did not go on.
        QTRY_VERIFY_WITH_TIMEOUT(bGone, 20000);
        QVERIFY(CardsHeld(emulator, 0) < kSlowCards / 2);
    } else {
        // Every card on the controller was confirmed; the others stay pending.
        const int nConfirmed = CountMessages(messages, OPER_MSG_CARD_WRITTEN, OPER_TASK_DOWNLOAD_CHANGED_RIGHT);
        QCOMPARE(CardsHeld(emulator, 0), nConfirmed);
        QVERIFY(nConfirmed < kSlowCards / 2);
        QCOMPARE(CountMessages(messages, OPER_MSG_FAILED, OPER_TASK_DOWNLOAD_CHANGED_RIGHT), 1);
        QVERIFY(!bGone);
    }
}

// A controller that stays connected but answers nothing: its download ends as
// failed after three cards, not after every card has waited out its calls.
void TestPolling::silentControllerEndsItsDownload()
{
    constexpr int kCards = 20;
    // A right download notes in the database what it is about to write.
    RightsFixture fx("poll_download");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    Q_UNUSED(pDb);
    EmulatorProcess emulator(QList<int>{1});
    QVERIFY(emulator.IsReady());
    QVERIFY(ListenOn(emulator, 1, 1));
    const QString ip = emulator.Address(0);
    // Later than any card call waits.
    emulator.Command(EmulatorCommand("slow", 0, {{"ms", 3000}}));
    QSignalSpy messages(m_pManager, &DeviceOperManager::OpereMessageSignal);
    QSignalSpy progress(m_pManager, &DeviceOperManager::DeviceProcessSignal);

    m_pManager->AddTaskDownloadRightVector(PersonRows(kCards));
    QTRY_VERIFY_WITH_TIMEOUT(BatchEnded(progress), 20000);
    const QStringList reports = ErrorReports(progress, ip);
    QCOMPARE(reports.filter(QString::fromUtf8(TranslateText("Update failure!"))).size(),
             DeviceOper::kSilentCardsToGiveUp);
    QCOMPARE(reports.size(), DeviceOper::kSilentCardsToGiveUp + 1);
    QVERIFY2(reports.last().contains(QString::number(kCards - DeviceOper::kSilentCardsToGiveUp)),
             qPrintable(reports.last()));
    QCOMPARE(CountMessages(messages, OPER_MSG_CARD_WRITTEN, OPER_TASK_DOWNLOAD_CHANGED_RIGHT), 0);
    bool bEnd = false;
    for (const QVariantList& args : messages)
        bEnd = bEnd
               || (args.at(1).value<DEVICE_OPERATOR_MESSAGE_TYPE>() == OPER_MSG_FAILED
                   && args.at(2).toString() == QString("1/%1/-1/").arg(kCards));
    QVERIFY(bEnd);
    emulator.Command(EmulatorCommand("slow", 0, {{"ms", 0}}));
}

// Closing the client while a download runs: the manager goes at once, and the
// download did not run to its end first.
void TestPolling::shutdownDuringADownloadEnds()
{
    // A right download notes in the database what it is about to write.
    RightsFixture fx("poll_download");
    REQUIRE_TEST_DB(fx.server);
    START_CLEAN(fx, pDb);
    Q_UNUSED(pDb);
    EmulatorProcess emulator(QList<int>{1});
    QVERIFY(emulator.IsReady());
    QVERIFY(ListenOn(emulator, 1, 1));
    emulator.Command(EmulatorCommand("slow", 0, {{"ms", kSlowAnswerMs}}));
    QSignalSpy messages(m_pManager, &DeviceOperManager::OpereMessageSignal);
    m_pManager->AddTaskDownloadRightVector(PersonRows(kSlowCards));
    QTRY_VERIFY_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_CARD_WRITTEN, OPER_TASK_DOWNLOAD_CHANGED_RIGHT) > 0,
                             20000);

    DeviceOperManager::ReleaseInstance();
    m_pManager = nullptr;
    QVERIFY2(CardsHeld(emulator, 0) < kSlowCards / 2, "the shutdown waited for the download");
}

// A controller that went away is tried again by itself once it answers, with
// no task from anyone; a controller that stayed online is left alone.
void TestPolling::offlineControllerIsLoggedInAgain()
{
    EmulatorProcess emulator(QList<int>{1, 1});
    QVERIFY(emulator.IsReady());
    QVERIFY(ListenOn(emulator, 2, 1));
    const QString away = emulator.Address(0), online = emulator.Address(1);
    QSignalSpy messages(m_pManager, &DeviceOperManager::OpereMessageSignal);

    QVERIFY(emulator.Command(EmulatorCommand("refuse", 0, {{"on", true}})).value("ok").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_FAILED, OPER_TASK_LOGIN, away) > 0, 20000);
    QVERIFY(!m_pManager->FindDevice(1)->IsLogin());
    QVERIFY(emulator.Command(EmulatorCommand("refuse", 0, {{"on", false}})).value("ok").toBool());

    // A fresh login, reported in its stages, and listening again.
    QTRY_VERIFY_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_REPEAT_ENTER_CFG, OPER_TASK_LOGIN, away) == 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(CountMessages(messages, OPER_MSG_SUCCESS, OPER_TASK_START_LISTEN, away) == 1, 20000);
    QVERIFY(m_pManager->FindDevice(1)->IsLogin());
    QCOMPARE(CountMessages(messages, OPER_MSG_REPEAT_ENTER_CFG, OPER_TASK_LOGIN, online), 0);
    QCOMPARE(CountMessages(messages, OPER_MSG_FAILED, OPER_TASK_LOGIN, online), 0);
}

QTEST_GUILESS_MAIN(TestPolling)
#include "tst_polling.moc"
