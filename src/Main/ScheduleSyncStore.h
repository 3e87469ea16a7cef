#pragma once

#include "BackgroundJob.h"
#include "ScheduleRecords.h"

#include <QString>

#include <vector>

// The controllers' reports of the time groups and holidays they wrote, stored
// on a thread of their own: an upload to a thousand controllers brings a
// report per controller and slot, and a transaction each froze the window for
// seconds. The reports are stored a part at a time, each part one
// transaction. A cancel (honoured between parts) or a failure keeps the parts
// stored and leaves the rest unstored: those controllers are offered the
// slots again at the next upload, so a slot is never taken as written by a
// controller that did not report it.
class ScheduleSyncStore : public BackgroundJob
{
public:
    enum class Outcome { Stored, Cancelled, Failed };

    // Reports per transaction.
    static constexpr int kWritesPerPart = 500;

    explicit ScheduleSyncStore(std::vector<SCHEDULE_WRITE> writes, QObject* parent = nullptr);
    ~ScheduleSyncStore() override;

    void Start();

    // After FinishedSignal:
    Outcome GetOutcome() const { return m_outcome; }
    // Reports stored of Total().
    int Stored() const { return m_nStored; }
    int Total() const { return int(m_writes.size()); }
    QString ErrorText() const { return m_strError; }

    // ProgressSignal: reports stored so far of Total().

private:
    void Run();

    const std::vector<SCHEDULE_WRITE> m_writes;
    Outcome m_outcome = Outcome::Stored;
    int m_nStored = 0;
    QString m_strError;
};
