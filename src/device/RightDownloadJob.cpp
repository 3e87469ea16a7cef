#include "RightDownloadJob.h"

#include "CDataBase.h"
#include "DeviceOper.h"
#include "Language.h"

#include <QSet>

#include <algorithm>
#include <chrono>

namespace {

// How often StopNow interrupts the job's statement again: a cancel that came
// just before the job began its next statement would otherwise miss it.
constexpr auto kInterruptAgain = std::chrono::milliseconds(250);

}  // namespace

RightDownloadJob::RightDownloadJob(ReadRows read, std::vector<ACCESSRIGHT> rows, bool bReadRoleDoors,
                                   QList<RightTarget> targets, std::optional<QSet<int>> inServiceAtRead,
                                   QObject* parent)
    : BackgroundJob(parent),
      m_read(std::move(read)),
      m_rows(std::move(rows)),
      m_bReadRoleDoors(bReadRoleDoors),
      m_targets(std::move(targets)),
      m_inServiceAtRead(std::move(inServiceAtRead))
{
}

RightDownloadJob::~RightDownloadJob()
{
    StopNow();
}

void RightDownloadJob::Start()
{
    BackgroundJob::Start([this] { Run(); });
}

void RightDownloadJob::StopNow()
{
    Cancel();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (IsRunning() && !m_bEnded) {
            const qint64 nConnection = m_nConnection;
            lock.unlock();
            if (nConnection > 0)
                CDataBase::GetInstance()->InterruptStatementOf(nConnection);
            lock.lock();
            m_ended.wait_for(lock, kInterruptAgain, [this] { return m_bEnded; });
        }
    }
    Stop();
}

void RightDownloadJob::Run()
{
    CDataBase* pDb = CDataBase::GetInstance();
    {
        const qint64 nConnection = pDb->ThreadConnectionId();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nConnection = nConnection;
    }
    std::shared_ptr<RoleDoorLists> pRoleDoors;
    // An earlier download's end the database refused to note is noted before
    // the read: what noting it marks for rewriting is among what this one
    // writes (noted at the controller's next download instead, the marks
    // would wait for one more download).
    for (const RightTarget& target : m_targets) {
        if (target.pUnnotedEnd && !IsCancelled())
            target.pUnnotedEnd->Note(pDb);
    }
    m_strReadError = ReadForControllersInService(pDb, m_read, &m_rows, &m_targets, [this] { return IsCancelled(); });
    if (!m_strReadError.isEmpty())
        std::vector<ACCESSRIGHT>().swap(m_rows);
    // Rows read before this job were prepared for the controllers in service
    // then; one put back since is left to the next download.
    if (m_inServiceAtRead)
        m_targets.erase(std::remove_if(m_targets.begin(), m_targets.end(),
                                       [this](const RightTarget& target) {
                                           return !m_inServiceAtRead->contains(target.nDeviceId);
                                       }),
                        m_targets.end());
    if (m_bReadRoleDoors && !IsCancelled() && m_strReadError.isEmpty()) {
        // Without them nothing is written: a cache's lists may lag behind
        // another client's change of a role's doors.
        pRoleDoors = std::make_shared<RoleDoorLists>();
        if (!pDb->GetRoleDoorLists(&pRoleDoors->touching, &pRoleDoors->held)) {
            m_strReadError = RoleDoorsReadFailure(pDb->GetLastError());
            std::vector<ACCESSRIGHT>().swap(m_rows);
        }
    }
    if (!IsCancelled() && m_strReadError.isEmpty()) {
        m_result = Prepare(std::move(m_rows), m_targets, pRoleDoors.get(),
                           [this](int nDone, int nTotal) { return Progress(nDone, nTotal); });
        m_strReadError = m_result.strError;
    }
    // Rows no controller took go here, not on the window's thread.
    if (m_result.byDevice.isEmpty())
        m_result.pRights.reset();
    std::vector<ACCESSRIGHT>().swap(m_rows);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bEnded = true;
    m_nConnection = 0;
    m_ended.notify_all();
}

QString RightDownloadJob::RoleDoorsReadFailure(const QString& strError)
{
    return TranslateToQString("The doors of the roles could not be read:") + QLatin1Char(' ')
           + (strError.isEmpty() ? QStringLiteral("read failed") : strError);
}

QString RightDownloadJob::ReadForControllersInService(CDataBase* pDb, const ReadRows& read,
                                                      std::vector<ACCESSRIGHT>* pRows, QList<RightTarget>* pTargets,
                                                      const std::function<bool()>& cancelled)
{
    const auto stopped = [&] { return cancelled && cancelled(); };
    // A controller out of service is written by no download: the rows its
    // persons have stay pending until it is back (the database leaves it out
    // of what it prepares). The rows are prepared for the controllers in
    // service as they are at the read; which those were is only known to lie
    // between what was read before it and after it.
    QSet<int> before, after;
    if (!stopped() && !pDb->ReadControllersInService(&before))
        return pDb->GetLastError();
    // Rows half read would write some controllers and leave the rest pending
    // unseen: a failed read prepares nothing.
    if (read && !stopped() && !read(pDb, pRows)) {
        const QString strError = pDb->GetLastError();
        return strError.isEmpty() ? QStringLiteral("read failed") : strError;
    }
    if (!stopped() && !pDb->ReadControllersInService(&after))
        return pDb->GetLastError();
    pTargets->erase(std::remove_if(pTargets->begin(), pTargets->end(),
                                   [&](const RightTarget& target) {
                                       return !before.contains(target.nDeviceId) || !after.contains(target.nDeviceId);
                                   }),
                    pTargets->end());
    return QString();
}

PreparedRights RightDownloadJob::Prepare(std::vector<ACCESSRIGHT>&& rows, const QList<RightTarget>& targets,
                                         const RoleDoorLists* pRoleDoors,
                                         const std::function<bool(int nDone, int nTotal)>& progress)
{
    PreparedRights prepared;
    prepared.pRights = std::make_shared<const std::vector<ACCESSRIGHT>>(std::move(rows));
    // Only a replaced or dropped card asks for owners: most downloads never read them.
    QList<qint64> candidates;
    for (const quint32 nNumber : DeviceOper::RemovalCandidates(*prepared.pRights))
        candidates << qint64(nNumber);
    const QStringList dropped = DeviceOper::DroppedCardNumbers(*prepared.pRights);
    const int nTotal = int(targets.size());
    for (int i = 0; i < nTotal; ++i) {
        if (progress && !progress(i, nTotal))
            break;
        const RightTarget& target = targets.at(i);
        QMultiHash<quint32, QString> owners;
        // Without the owners a removal could take a card that another person
        // holds now: a failed read prepares nothing, and the download fails
        // as one whose rows could not be read.
        CDataBase* pDb = CDataBase::GetInstance();
        QMultiHash<qint64, QString> read;
        QMultiHash<QString, QString> holders;
        if ((!candidates.isEmpty() && !pDb->GetRecordOwners(target.nDeviceId, candidates, &read))
            || (!dropped.isEmpty() && !pDb->GetCardHolders(target.nDeviceId, dropped, &holders))) {
            const QString strError = pDb->GetLastError();
            prepared = PreparedRights();
            prepared.strError = strError.isEmpty() ? QStringLiteral("read failed") : strError;
            return prepared;
        }
        for (auto it = read.cbegin(); it != read.cend(); ++it)
            owners.insert(quint32(it.key()), it.value());
        QMultiHash<quint32, QString> cardHolders;
        for (auto it = holders.cbegin(); it != holders.cend(); ++it) {
            const quint32 nRecord = DeviceOper::CardRecordNumber(it.key());
            cardHolders.insert(nRecord, it.value());
            owners.insert(nRecord, it.value());
        }
        std::shared_ptr<DeviceTaskData> pData = DeviceOper::PickRights(
            prepared.pRights, target.nDeviceId, target.strRoleDoors, owners, pRoleDoors, target.deviceMapRoles);
        pData->cardHolders = std::move(cardHolders);
        prepared.targets << target.nDeviceId;
        if (!pData->rightRows.empty())
            prepared.byDevice.insert(target.nDeviceId, std::move(pData));
    }
    if (progress)
        progress(nTotal, nTotal);
    return prepared;
}
