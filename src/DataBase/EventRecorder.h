#pragma once

// The live-event recorder: every door record and alarm the main window hands
// over reaches the database, also when a hundred controllers talk at once or
// the server restarts meanwhile. The Add calls return at once; a thread of the
// recorder's own stores the events in order, in batches, on its own database
// connection (CDataBase::AddOpenDoorRecords), and the alarms of each batch
// beside them on a second connection (AddAlarmRecords): the server stores the
// two tables at once, each in the order the events came.
//
// While the server cannot be reached the events go to the spool (EventSpool.h)
// and the recorder asks the server again every second; once it answers, the
// spool is sent first, in order, then what came meanwhile. An event that had
// arrived before the server went away is a duplicate under the events' unique
// keys and counts as stored, so nothing is stored twice. An event the server
// refuses for any other reason is reported once and not sent again.
//
// Start it after the database object, stop it (or delete it) before the
// database object goes.

#include "DeviceRecords.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CDataBase;
class EventSpool;
class StatementLane;
struct SpooledEvent;

class EventRecorder : public QObject
{
    Q_OBJECT

public:
    // pDataBase: the started database object. strSpoolPath: the spool file
    // (empty: DATA/LiveEvents.spool beside the executable).
    explicit EventRecorder(CDataBase* pDataBase, const QString& strSpoolPath = QString(),
                           QObject* parent = nullptr);
    ~EventRecorder() override;

    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // Starts the recorder's thread; what an earlier run spooled is sent first.
    void Start();
    // Stores what is queued (into the spool when the server is away) and ends
    // the thread. Start may follow again.
    void Stop();

    // Taken by value: a caller that hands its vector over moves the events.
    void AddOpenDoorRecords(std::vector<ACCESS_CARDEVENT> vecEvent);
    void AddAlarmRecords(std::vector<ACCESS_CARDEVENT> vecEvent);

    struct Counts
    {
        qint64 nStored = 0;    // in the database (new, or there already)
        qint64 nRefused = 0;   // refused by the server, reported, dropped
        qint64 nSpooled = 0;   // waiting in the spool for the server
        qint64 nQueued = 0;    // handed over, not yet sent
        qint64 nUnreadable = 0;  // spool lines that could not be read back
    };
    Counts GetCounts() const;

signals:
    // The server stopped answering (bAway, with the reason) and the events go
    // to the spool; or it answers again (!bAway). Once per change.
    void DatabaseAwaySignal(bool bAway, QString strError);
    // Events the server refused for a reason other than the connection.
    void EventsRefusedSignal(int nCount, QString strError);

private:
    enum class Outcome
    {
        Done,    // every event stored or refused
        Away,    // the server went away; the events from nDone on are not stored
    };

    void Add(bool bAlarm, std::vector<ACCESS_CARDEVENT> vecEvent);
    void Run();
    // Sends the events in order; on Away *pDone tells how many of them are done.
    Outcome Store(const std::vector<SpooledEvent>& events, size_t* pDone);
    Outcome StoreOneByOne(const std::vector<SpooledEvent>& events, size_t* pDone);
    bool StoreGroup(const std::vector<SpooledEvent>& events, size_t nFirst, size_t nEnd);
    bool DrainSpool();
    void SpoolEvents(std::vector<SpooledEvent> events);
    void SetAway(bool bAway, const QString& strError);
    bool ServerAnswers();

    CDataBase* m_pDataBase;
    QString m_strSpoolPath;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<SpooledEvent> m_queue;
    bool m_bStop = false;
    std::thread m_thread;

    // The recorder's thread only.
    std::unique_ptr<EventSpool> m_pSpool;
    bool m_bAway = false;
    // The alarms go to the server on a connection of their own while the door
    // records go on the recorder's: the server stores the two tables at once.
    std::unique_ptr<StatementLane> m_pAlarmLane;
    // Why the last StoreGroup failed, from both connections.
    QString m_strStoreError;

    std::atomic<qint64> m_nStored{0};
    std::atomic<qint64> m_nRefused{0};
    std::atomic<qint64> m_nSpooled{0};
    std::atomic<qint64> m_nUnreadable{0};
};
