#pragma once

// A polling thread: serves a list of controller objects (not owned) and, when
// tasks were queued, lets each of them run its whole task queue. Every library
// call of a manager-owned controller therefore runs on its polling thread. The
// list mutex is held only to pick the next controller and to note it done,
// never across a controller call: adding a controller, or handing one over,
// never waits for a slow controller. A controller is deleted only by this
// thread between two controllers (or by the caller while the thread does not
// run), so the one being served lives until its queue has run.
//
// Waking: SetWorkPending marks work and ends the idle wait at once; the flag is
// cleared before a pass, so work queued during a pass is served by the next
// one, and a pass that stops early leaves the flag set for the controllers it
// skipped. Without work the thread looks again every 200 ms.
//
// Nobody waits for a running download: a controller taken away with
// RetireDevice, or a thread asked to stop, ends its task at the next card (the
// controller objects check between cards), and the thread lets the controller
// go at its next controller boundary, on its own thread.

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class DeviceOper;

class OrvoDeviceThread : public QThread
{
    Q_OBJECT

public:
    // nCleanup: when not 0 the destructor cleans up the controller library.
    explicit OrvoDeviceThread(QObject* parent = nullptr, int nCleanup = 0);
    ~OrvoDeviceThread() override;

    // Listed once per device ID.
    void AddDevice(DeviceOper* pDevice);
    // Takes the controller out of the list (not deleted), clearing its card and
    // password records first when bClearCards is set. Waits only when it is the
    // controller being served, until its tasks have run.
    void RemoveDevice(int nDeviceId, bool bClearCards);
    // Hands the controller over without waiting: the thread takes it out of
    // the list at its next controller boundary, clears its card and password
    // records when bClearCards is set, and deletes it (which logs it out). A
    // thread that is not running does all of it at once on the caller's
    // thread. The caller has asked the controller to stop (RequestStop) and
    // no longer reaches it.
    void RetireDevice(DeviceOper* pDevice, bool bClearCards);
    void SetWorkPending();
    void SetWorkPendingValue(bool bPending);
    bool HasWorkPending();
    void RequestStop();
    // Stop for good: before it ends, the thread logs out every controller it
    // serves (DeviceOper::Release), so that no controller call is left for the
    // GUI thread.
    void RequestShutdown();
    bool IsStopRequested() const { return m_bStop; }
    // Only the first time: stop, and empty the list.
    void StopAndClear();
    void Terminate();
    // The controllers served, in service order (a copy).
    QList<DeviceOper*> GetDevices();
    static QDateTime MakeDateTime(unsigned int nYear, unsigned int nMonth, unsigned int nDay, unsigned int nHour,
                                  unsigned int nMinute, unsigned int nSecond);

signals:
    void wtfinshed(int nThreadNumber);
    void DisconnectSignal(QString strIP);

public slots:
    void wfinished();

protected:
    void run() override;

private:
    // One pass over the list; false when it stopped before the end.
    bool RunPass();
    void OnDisconnect(const QString& strIP);
    // Lets the retired controllers go (on whichever thread runs it).
    void ReapRetired();
    void ReleaseAll();

    struct Retired
    {
        DeviceOper* pDevice;
        bool bClearCards;
    };

    int m_nThreadNumber = 0;
    std::atomic<bool> m_bStop{false};
    QMutex m_listMutex;
    QList<DeviceOper*> m_devices;
    QMutex m_workMutex;
    QWaitCondition m_workWake;
    bool m_bWorkPending = false;
    // Controllers handed over by RetireDevice (work mutex), and whether any wait.
    QList<Retired> m_retired;
    std::atomic<bool> m_bRetirePending{false};
    std::atomic<bool> m_bReleaseOnStop{false};
    // The controller whose tasks run now, and a count of list changes, so that
    // a pass sees positions moved under it (list mutex).
    DeviceOper* m_pServing = nullptr;
    quint64 m_nListChanges = 0;
    QWaitCondition m_servingDone;
    int m_nCleanup = 0;
};
