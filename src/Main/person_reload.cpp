// OrvoClient: the person cache read again after the customer sync changed
// persons. At a site that is every person, so the read (and the card index
// over it) runs on a thread of its own with its own connection, and the new
// cache is swapped in here at once with its index. A person added, changed or
// deleted by the window while the read ran may be missing from what the read
// found, so such a read is dropped and taken again; so is a reload asked for
// meanwhile.

#include "OrvoClient.h"

#include "BackgroundJob.h"
#include "CDataBase.h"

#include <QThreadPool>

struct OrvoClient::StaffReloadRead
{
    bool bRead = false;
    QString strError;
    std::vector<STAFF> persons;
    QHash<QString, int> cardIndex;
};

void OrvoClient::ReloadStaffCache()
{
    if (m_pStaffReload) {
        m_bStaffReloadAgain = true;
        return;
    }
    m_bStaffReloadAgain = false;
    auto pRead = std::make_shared<StaffReloadRead>();
    const quint64 nGeneration = m_nStaffCacheGeneration;
    m_pStaffReload = std::make_unique<BackgroundJob>();
    BackgroundJob* pJob = m_pStaffReload.get();
    connect(
        pJob, &BackgroundJob::FinishedSignal, this,
        [this, pJob, pRead, nGeneration] {
            if (m_pStaffReload.get() != pJob)
                return;
            // The job's thread has emitted its last signal: it ends at once.
            const std::unique_ptr<BackgroundJob> pDone = std::move(m_pStaffReload);
            if (!pRead->bRead) {
                // A failed read keeps the persons the window had, and is told
                // once: the next sync reads again.
                m_bStaffReloadAgain = false;
                ShowDbError(pRead->strError);
                return;
            }
            if (nGeneration != m_nStaffCacheGeneration)
                m_bStaffReloadAgain = true;
            else
                TakeReloadedStaff(*pRead);
            if (m_bStaffReloadAgain)
                ReloadStaffCache();
        },
        Qt::QueuedConnection);
    emit StaffReloadStartingSignal(pJob);
    pJob->Start([pJob, pRead] {
        CDataBase* pDb = CDataBase::GetInstance();
        if (!pDb->GetAllStaff(&pRead->persons)) {
            pRead->strError = pDb->GetLastError();
            return;
        }
        pRead->cardIndex = StaffCardIndex(pRead->persons);
        pRead->bRead = true;
        pJob->Progress(1, 1);
    });
}

void OrvoClient::TakeReloadedStaff(StaffReloadRead& read)
{
    m_listStaffShow.clear();
    m_vecStaff.swap(read.persons);
    StaffCacheChanged();
    m_mapStaffByCard.swap(read.cardIndex);
    m_nStaffIndexSize = m_vecStaff.size();
    m_bStaffIndexValid = true;
    // The cards the index was read with are not kept: the first miss builds it again.
    m_staffIndexCards.clear();
    // Freeing every person of the old cache takes as long as reading them
    // took to build: that is done on a pool thread.
    auto pOld = std::make_shared<std::vector<STAFF>>(std::move(read.persons));
    QThreadPool::globalInstance()->start([pOld = std::move(pOld)]() mutable { pOld.reset(); });
    RefreshStaffPage();
    // The right list names persons of the cache: those gone go from it too.
    RefreshRightPage();
}
