/*
 * Stores the controllers' reports in parts on the job's thread. Run passes each part to the
 * database and raises the stored count only once the part was accepted, so the count stays right
 * after a cancel or failure.
 */
#include "ScheduleSyncStore.h"

#include "CDataBase.h"

#include <algorithm>

ScheduleSyncStore::ScheduleSyncStore(std::vector<SCHEDULE_WRITE> writes, QObject* parent)
    : BackgroundJob(parent), m_writes(std::move(writes))
{
}

ScheduleSyncStore::~ScheduleSyncStore()
{
    Stop();
}

void ScheduleSyncStore::Start()
{
    BackgroundJob::Start([this] { Run(); });
}

void ScheduleSyncStore::Run()
{
    CDataBase* pDb = CDataBase::GetInstance();
    const size_t nTotal = m_writes.size();
    for (size_t nFrom = 0; nFrom < nTotal; nFrom += kWritesPerPart) {
        if (!Progress(m_nStored, int(nTotal))) {
            m_outcome = Outcome::Cancelled;
            return;
        }
        const auto first = m_writes.begin() + std::ptrdiff_t(nFrom);
        // The last part may be shorter: 1200 reports go as 500, 500 and 200.
        const std::vector<SCHEDULE_WRITE> part(first, first + std::ptrdiff_t(std::min(nTotal - nFrom,
                                                                                      size_t(kWritesPerPart))));
        if (!pDb->SetSchedulesSyncOK(part)) {
            m_outcome = Outcome::Failed;
            m_strError = pDb->GetLastError();
            return;
        }
        m_nStored += int(part.size());
    }
    // The loop reports before each part, so the last part's count is still due. A cancel seen here
    // changes nothing, as all is stored.
    Progress(m_nStored, int(nTotal));
}
