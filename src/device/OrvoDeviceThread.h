#pragma once

// A polling thread: serves a list of controller objects (not owned) and, when
// tasks were queued, lets each of them run its whole task queue. Every library
// call of a manager-owned controller therefore runs on its polling thread, under
// the thread's list mutex; adding or removing a controller waits until the one
// being served has run its queue empty.
//
// Waking: SetWorkPending marks work and ends the idle wait at once; the flag is
// cleared before a pass, so work queued during a pass is served by the next
// one, and a pass that stops early leaves the flag set for the controllers it
// skipped. Without work the thread looks again every 200 ms.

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
    // password records first when bClearCards is set.
    void RemoveDevice(int nDeviceId, bool bClearCards);
    void SetWorkPending();
    void SetWorkPendingValue(bool bPending);
    bool HasWorkPending();
    void RequestStop();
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

    int m_nThreadNumber = 0;
    std::atomic<bool> m_bStop{false};
    QMutex m_listMutex;
    QList<DeviceOper*> m_devices;
    QMutex m_workMutex;
    QWaitCondition m_workWake;
    bool m_bWorkPending = false;
    std::atomic<bool> m_bListChanging{false};
    int m_nCleanup = 0;
};
