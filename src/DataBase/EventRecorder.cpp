#include "EventRecorder.h"

#include "CDataBase.h"
#include "EventSpool.h"
#include "Language.h"
#include "StatementLane.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <chrono>

#include <pthread.h>

namespace {

// Events per batch: one multi-row statement per table.
constexpr size_t kBatchSize = 1000;

// How many of the queue's first events make a batch of at most kBatchSize
// rows for each table: door records and alarms go in statements of their own,
// so a batch of mixed events takes up to that many of each.
size_t BatchOf(const std::deque<SpooledEvent>& queue)
{
    size_t nDoors = 0;
    size_t nAlarms = 0;
    size_t nTake = 0;
    for (const SpooledEvent& event : queue) {
        size_t& nKind = event.bAlarm ? nAlarms : nDoors;
        if (nKind == kBatchSize)
            break;
        ++nKind;
        ++nTake;
    }
    return nTake;
}
// How often the server is asked again while it is away.
constexpr auto kRetryInterval = std::chrono::milliseconds(1000);
// A server that does not answer a connect within this is away.
constexpr int kProbeConnectSeconds = 3;

}  // namespace

EventRecorder::EventRecorder(CDataBase* pDataBase, const QString& strSpoolPath, QObject* parent)
    : QObject(parent), m_pDataBase(pDataBase), m_strSpoolPath(strSpoolPath)
{
}

EventRecorder::~EventRecorder()
{
    Stop();
}

void EventRecorder::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        return;
    m_bStop = false;
    m_thread = std::thread([this] { Run(); });
}

void EventRecorder::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void EventRecorder::AddOpenDoorRecords(std::vector<ACCESS_CARDEVENT> vecEvent)
{
    Add(false, std::move(vecEvent));
}

void EventRecorder::AddAlarmRecords(std::vector<ACCESS_CARDEVENT> vecEvent)
{
    Add(true, std::move(vecEvent));
}

void EventRecorder::Add(bool bAlarm, std::vector<ACCESS_CARDEVENT> vecEvent)
{
    if (vecEvent.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (ACCESS_CARDEVENT& event : vecEvent)
            m_queue.push_back(SpooledEvent{bAlarm, std::move(event)});
    }
    m_wake.notify_one();
}

EventRecorder::Counts EventRecorder::GetCounts() const
{
    Counts counts;
    counts.nStored = m_nStored.load();
    counts.nRefused = m_nRefused.load();
    counts.nSpooled = m_nSpooled.load();
    counts.nUnreadable = m_nUnreadable.load();
    std::lock_guard<std::mutex> lock(m_mutex);
    counts.nQueued = qint64(m_queue.size());
    return counts;
}

// --- The recorder's thread -----------------------------------------------------------

void EventRecorder::Run()
{
    pthread_setname_np(pthread_self(), "OrvoRecorder");
    using Clock = std::chrono::steady_clock;
    m_pSpool = std::make_unique<EventSpool>(m_strSpoolPath);
    m_pAlarmLane = std::make_unique<StatementLane>("OrvoRecorderAlm");
    // Both connections open before the first event comes: a connect and the
    // session's set-up took as long as the first batches' statements.
    m_pAlarmLane->Begin([this] { m_pDataBase->OpenThreadConnection(); });
    m_pDataBase->OpenThreadConnection();
    m_nSpooled = m_pSpool->Count();
    // What an earlier run spooled is tried at once.
    Clock::time_point nextRetry = Clock::now();
    // One vector for every batch: a fresh one of a flood's batch size cost
    // the recorder its pages again each time.
    std::vector<SpooledEvent> batch;
    for (;;) {
        batch.clear();
        bool bStopping = false;
        const bool bHolding = !m_pSpool->IsEmpty();
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // While events wait in the spool, new ones join them there a batch
            // at a time, until the next retry.
            if (!m_bStop && bHolding)
                m_wake.wait_until(lock, nextRetry, [this] { return m_bStop || m_queue.size() >= kBatchSize; });
            else if (!m_bStop)
                m_wake.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
            const size_t nTake = m_bStop || bHolding ? m_queue.size() : BatchOf(m_queue);
            batch.assign(std::make_move_iterator(m_queue.begin()),
                         std::make_move_iterator(m_queue.begin() + long(nTake)));
            m_queue.erase(m_queue.begin(), m_queue.begin() + long(nTake));
            bStopping = m_bStop && m_queue.empty();
        }

        if (bHolding) {
            // Older events first: the spool goes out before anything new.
            if (!m_bAway || bStopping || Clock::now() >= nextRetry) {
                DrainSpool();
                nextRetry = Clock::now() + kRetryInterval;
            }
            if (!m_pSpool->IsEmpty()) {
                SpoolEvents(std::move(batch));
                if (bStopping)
                    break;
                continue;
            }
        }
        if (!batch.empty()) {
            size_t nDone = 0;
            if (Store(batch, &nDone) == Outcome::Away) {
                SpoolEvents(std::vector<SpooledEvent>(std::make_move_iterator(batch.begin() + long(nDone)),
                                                      std::make_move_iterator(batch.end())));
                nextRetry = Clock::now() + kRetryInterval;
            }
        }
        if (bStopping)
            break;
    }
    m_pAlarmLane.reset();
    m_pSpool.reset();
}

void EventRecorder::SpoolEvents(std::vector<SpooledEvent> events)
{
    if (events.empty())
        return;
    QString strError;
    if (!m_pSpool->Append(events, &strError)) {
        // Neither the server nor the disk takes them: they are lost, and the
        // operator must know.
        qWarning().noquote() << "live events lost:" << events.size() << strError;
        emit EventsRefusedSignal(int(events.size()), strError);
        m_nRefused += qint64(events.size());
    }
    m_nSpooled = m_pSpool->Count();
}

bool EventRecorder::DrainSpool()
{
    for (;;) {
        int nUnreadable = 0;
        const std::vector<SpooledEvent> events = m_pSpool->ReadNext(int(kBatchSize), &nUnreadable);
        m_nUnreadable += nUnreadable;
        if (events.empty()) {
            QString strError;
            m_pSpool->Keep(0, &strError);
            m_nSpooled = m_pSpool->Count();
            return m_pSpool->IsEmpty();
        }
        size_t nDone = 0;
        if (Store(events, &nDone) == Outcome::Away) {
            QString strError;
            if (!m_pSpool->Keep(nDone, &strError))
                qWarning().noquote() << "live-event spool not shortened:" << strError;
            m_nSpooled = m_pSpool->Count();
            return false;
        }
    }
}

EventRecorder::Outcome EventRecorder::Store(const std::vector<SpooledEvent>& events, size_t* pDone)
{
    *pDone = 0;
    if (events.empty())
        return Outcome::Done;
    if (m_bAway && !ServerAnswers())
        return Outcome::Away;
    if (StoreGroup(events, 0, events.size())) {
        m_nStored += qint64(events.size());
        *pDone = events.size();
        SetAway(false, QString());
        return Outcome::Done;
    }
    // Something was not stored. Either the server went away (everything is
    // sent again later; what did arrive is then a duplicate), or it refused
    // particular events: those are found one by one.
    if (!ServerAnswers()) {
        SetAway(true, m_strStoreError);
        return Outcome::Away;
    }
    return StoreOneByOne(events, pDone);
}

EventRecorder::Outcome EventRecorder::StoreOneByOne(const std::vector<SpooledEvent>& events, size_t* pDone)
{
    int nRefused = 0;
    QStringList errors;
    Outcome outcome = Outcome::Done;
    size_t i = 0;
    for (; i < events.size(); ++i) {
        if (StoreGroup(events, i, i + 1)) {
            ++m_nStored;
            continue;
        }
        const QString strError = m_strStoreError;
        if (!ServerAnswers()) {
            SetAway(true, strError);
            outcome = Outcome::Away;
            break;
        }
        ++nRefused;
        if (!errors.contains(strError))
            errors << strError;
    }
    *pDone = i;
    if (nRefused > 0) {
        m_nRefused += nRefused;
        qWarning().noquote() << "live events refused by the database:" << nRefused << errors.join(QLatin1Char(' '));
        emit EventsRefusedSignal(nRefused, errors.join(QLatin1Char('\n')));
    }
    if (outcome == Outcome::Done)
        SetAway(false, QString());
    return outcome;
}

// One batch call per table, the two at once; the events of each table keep
// their order (a table's batches go one after another on one connection).
bool EventRecorder::StoreGroup(const std::vector<SpooledEvent>& events, size_t nFirst, size_t nEnd)
{
    std::vector<ACCESS_CARDEVENT> doors;
    std::vector<ACCESS_CARDEVENT> alarms;
    doors.reserve(nEnd - nFirst);
    alarms.reserve(nEnd - nFirst);
    for (size_t i = nFirst; i < nEnd; ++i)
        (events[i].bAlarm ? alarms : doors).push_back(events[i].event);
    bool bAlarmsOk = true;
    QString strAlarmError;
    if (!alarms.empty()) {
        m_pAlarmLane->Begin([&] {
            bAlarmsOk = m_pDataBase->AddAlarmRecords(std::move(alarms));
            if (!bAlarmsOk)
                strAlarmError = m_pDataBase->GetLastError();
        });
    }
    bool bDoorsOk = true;
    QString strDoorError;
    if (!doors.empty()) {
        bDoorsOk = m_pDataBase->AddOpenDoorRecords(std::move(doors));
        if (!bDoorsOk)
            strDoorError = m_pDataBase->GetLastError();
    }
    // The lane reads the batch's alarms until it is done with them.
    m_pAlarmLane->Wait();
    QStringList errors;
    for (const QString& strError : {strDoorError, strAlarmError}) {
        if (!strError.isEmpty() && !errors.contains(strError))
            errors << strError;
    }
    m_strStoreError = errors.join(QLatin1Char('\n'));
    return bDoorsOk && bAlarmsOk;
}

void EventRecorder::SetAway(bool bAway, const QString& strError)
{
    if (bAway == m_bAway)
        return;
    m_bAway = bAway;
    if (bAway)
        qWarning().noquote() << "database away, live events go to the spool:" << strError;
    emit DatabaseAwaySignal(bAway, strError);
}

// Asked on a connection of its own, so that the recorder's connection and its
// error texts stay as the last statement left them, and nothing is reported.
bool EventRecorder::ServerAnswers()
{
    const QString strName = QStringLiteral("orvo_recorder_probe_%1").arg(quintptr(this), 0, 16);
    bool bAnswers = false;
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(m_pDataBase->ThreadConnection(), strName);
        QString strOptions = db.connectOptions();
        if (!strOptions.isEmpty())
            strOptions += QLatin1Char(';');
        db.setConnectOptions(strOptions + QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(kProbeConnectSeconds));
        if (db.open()) {
            QSqlQuery query(db);
            bAnswers = query.exec(QStringLiteral("SELECT 1"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(strName);
    return bAnswers;
}
