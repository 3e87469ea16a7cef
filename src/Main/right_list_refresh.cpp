// OrvoClient: the right list read again after every change of rights (a
// commit, a download's end, a role deleted). At a site the read is every
// person's rights, so it runs on a thread of its own with its own connection.
// The job also lays what it found beside a copy of the cached persons' rights:
// it hands back only the persons whose rights differ and the ids that hold
// rights, in cache order, so that the window's thread changes those few
// persons, swaps in the list and sends only the page shown again. The copy is
// taken a slice at a time with the window answering between slices (one pass
// over a site's persons held it 150 to 380 ms on a loaded machine), and begun
// again when the cache changes meanwhile; the read starts once it is whole. A
// change asked for while the copy is taken is read by that read; one asked for
// while the read runs, or a person cache changed meanwhile (the copy no longer
// matches it), reads once more after it, so that the list ends as the
// database stands after the last change.

#include "OrvoClient.h"

#include "BackgroundJob.h"
#include "CDataBase.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThreadPool>
#include <QTimer>

namespace {

constexpr int kRightList = 7;

}  // namespace

struct OrvoClient::StaffRights
{
    QString strRole;
    QString strRoleTime;
    QString strDoorRight;
};

namespace {

// A cached person's rights as the read starts.
struct CachedRights
{
    QString strCode;
    OrvoClient::StaffRights rights;
    bool bNamed = false;  // door or role names made for the page
};

}  // namespace

// What the read found: the persons whose rights differ from the copy (by
// position in the cache) and the ids holding rights, or why it failed.
struct OrvoClient::RightListRead
{
    std::vector<CachedRights> cached;
    size_t nCached = 0;
    // The count of the cache's changes the copy was taken under.
    quint64 nGeneration = 0;
    bool bRead = false;
    QString strError;
    std::vector<std::pair<size_t, OrvoClient::StaffRights>> changed;
    QList<QString> changedCodes;
    QList<QString> holders;
};

namespace {

const QString kNoRole = QStringLiteral("0");

void CompareWithTheCache(OrvoClient::RightListRead& read, const QHash<QString, OrvoClient::StaffRights>& found)
{
    read.holders.reserve(found.size());
    for (size_t n = 0; n < read.cached.size(); ++n) {
        const CachedRights& cached = read.cached[n];
        const auto it = found.constFind(cached.strCode);
        if (it == found.cend()) {
            // Rights gone: the person is kept with none, its names forgotten.
            if (!cached.rights.strDoorRight.isEmpty() || cached.rights.strRole != kNoRole
                || !cached.rights.strRoleTime.isEmpty() || cached.bNamed) {
                read.changed.emplace_back(n, OrvoClient::StaffRights{kNoRole, QString(), QString()});
                read.changedCodes << cached.strCode;
            }
            continue;
        }
        const OrvoClient::StaffRights& rights = it.value();
        if (rights.strRole != cached.rights.strRole || rights.strRoleTime != cached.rights.strRoleTime
            || rights.strDoorRight != cached.rights.strDoorRight) {
            read.changed.emplace_back(n, rights);
            read.changedCodes << cached.strCode;
        }
        read.holders << cached.strCode;
    }
}

}  // namespace

bool OrvoClient::CacheStandsAsCopied(const RightListRead& read) const
{
    // The changes are counted, but a cache changed without that count must
    // still never have a read given to the wrong person or past its end.
    if (m_vecStaff.size() != read.nCached)
        return false;
    for (size_t n = 0; n < read.changed.size(); ++n)
        if (m_vecStaff[read.changed[n].first].OWNER_CODE != read.changedCodes[qsizetype(n)])
            return false;
    return true;
}

bool OrvoClient::CopyCachedRightsSlice(RightListRead& read) const
{
    // Persons deleted, stored or changed since the copy began may stand
    // elsewhere now: it begins again.
    if (read.nGeneration != m_nStaffCacheGeneration || read.cached.size() > m_vecStaff.size()) {
        read.cached.clear();
        read.nGeneration = m_nStaffCacheGeneration;
    }
    if (read.cached.capacity() < m_vecStaff.size())
        read.cached.reserve(m_vecStaff.size());
    QElapsedTimer slice;
    slice.start();
    while (read.cached.size() < m_vecStaff.size()) {
        const STAFF& staff = m_vecStaff[read.cached.size()];
        read.cached.push_back({staff.OWNER_CODE,
                               {staff.ROLE_CODE, staff.ROLE_TIME_ID, staff.DOOR_RIGHT_DOOR},
                               !staff.RIGHT_DOOR_NAMES.isEmpty() || !staff.ROLE_RIGHT_TEXT.isEmpty()});
        if (read.cached.size() % m_rightCopySlice.nStep == 0 && slice.elapsed() >= m_rightCopySlice.nMs)
            return false;
    }
    read.nCached = read.cached.size();
    return true;
}

void OrvoClient::RefreshRightPage()
{
    if (m_pRightRefresh) {
        // While the copy is taken the read has not begun: it finds this change.
        if (!m_bRightRefreshCopying)
            m_bRightRefreshAgain = true;
        return;
    }
    m_bRightRefreshAgain = false;
    auto pRead = std::make_shared<RightListRead>();
    pRead->nGeneration = m_nStaffCacheGeneration;
    m_pRightRefresh = std::make_unique<BackgroundJob>();
    BackgroundJob* pJob = m_pRightRefresh.get();
    connect(
        pJob, &BackgroundJob::FinishedSignal, this,
        [this, pJob, pRead] {
            if (m_pRightRefresh.get() != pJob)
                return;
            // The job's thread has emitted its last signal: it ends at once.
            const std::unique_ptr<BackgroundJob> pDone = std::move(m_pRightRefresh);
            if (!pRead->bRead)
                // The list stays as it was rather than showing every person without rights.
                ShowDbError(pRead->strError);
            else if (pRead->nGeneration != m_nStaffCacheGeneration || !CacheStandsAsCopied(*pRead))
                // Persons deleted, stored or changed meanwhile may hold other
                // rights than the read found, and stand elsewhere in the
                // cache: it is taken again.
                m_bRightRefreshAgain = true;
            else
                ShowRightList(pRead->changed, pRead->holders);
            if (m_bRightRefreshAgain)
                RefreshRightPage();
        },
        Qt::QueuedConnection);
    const auto startRead = [pJob, pRead] {
        pJob->Start([pRead] {
            CDataBase* pDb = CDataBase::GetInstance();
            QMap<QString, QString> mapRights;
            if (pDb->GetStaffRightInfoMap(&mapRights) < 0) {
                pRead->strError = pDb->GetLastError();
                return;
            }
            QHash<QString, StaffRights> found;
            found.reserve(mapRights.size());
            for (auto it = mapRights.cbegin(); it != mapRights.cend(); ++it) {
                const QString& strValue = it.value();
                found.insert(it.key(), {strValue.section(QLatin1Char('@'), 0, 0),
                                        strValue.section(QLatin1Char('@'), 1, 1),
                                        strValue.section(QLatin1Char('@'), 2)});
            }
            CompareWithTheCache(*pRead, found);
            // The copy goes with this thread, not with the window's.
            std::vector<CachedRights>().swap(pRead->cached);
            pRead->bRead = true;
        });
    };
    // A small cache is copied at once and read without a turn of the loop.
    if (CopyCachedRightsSlice(*pRead)) {
        startRead();
        return;
    }
    m_bRightRefreshCopying = true;
    // Goes with the job, whichever way it ends.
    auto* pSlices = new QTimer(pJob);
    pSlices->setInterval(0);
    connect(pSlices, &QTimer::timeout, pJob, [this, pRead, pSlices, startRead] {
        if (!CopyCachedRightsSlice(*pRead))
            return;
        pSlices->stop();
        m_bRightRefreshCopying = false;
        startRead();
    });
    pSlices->start();
}

void OrvoClient::ShowRightList(const std::vector<std::pair<size_t, StaffRights>>& changed, QList<QString>& holders)
{
    EmitPageRow(QStringLiteral("ReInitStaffRightList"), {});
    // The cache is as the copy was (no change came in between): these are
    // the persons whose rights differ, their names made again when shown.
    for (const auto& [nPosition, right] : changed) {
        STAFF& staff = m_vecStaff[nPosition];
        staff.ROLE_CODE = right.strRole;
        staff.ROLE_TIME_ID = right.strRoleTime;
        staff.DOOR_RIGHT_DOOR = right.strDoorRight;
        staff.ROLE_RIGHT_TEXT.clear();
        staff.RIGHT_DOOR_NAMES.clear();
    }
    m_listRightStaffID.swap(holders);
    // Letting go of the list before is a count dropped on every id of it,
    // counts the read's thread touched last: at a site that held the window
    // longer than the copy. It is done on a pool thread.
    QThreadPool::globalInstance()->start([before = std::move(holders)]() mutable { before = QList<QString>(); });
    GetPageRecords(kRightList, m_nCountOnePage, m_nRightPageIdx);
    m_nRightCount = int(m_listRightStaffID.size());
    if (m_nRightPageIdx < 2)
        ExcuteScript(QStringLiteral("SetListTotalNum"), {kRightList, m_nRightCount});
    else
        ExcuteScript(QStringLiteral("SetListTotalNumNoPageIndex"), {kRightList, m_nRightCount, m_nRightPageIdx});
}
