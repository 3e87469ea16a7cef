// DeviceOperManager: right downloads whose rows are read and picked off the
// GUI thread. The reads are those of the add-task members (add_tasks.cpp);
// the job (RightDownloadJob) runs them on its own connection, and once it has
// ended the controllers of the selection get their prepared tasks here.
// Downloads are prepared one after the other, so they reach the controllers
// in the order they were asked for.

#include "DeviceOperManager.h"

#include "CDataBase.h"
#include "DeviceTaskData.h"
#include "Language.h"
#include "RightDownloadJob.h"

void DeviceOperManager::QueueDownloadPersonRight(const QString& strPersonCode)
{
    QueuePreparation(NewTask(OPER_TASK_DOWNLOAD_PERSON_RIGHT, strPersonCode),
                     PersonRightRead(strPersonCode, GetDeviceIdList()), {}, true);
}

void DeviceOperManager::QueueDownloadRight(int nFlag)
{
    // A full download writes the committed rights as its read found them: a
    // commit between its read and its end must not be lost on the controllers.
    const auto pCommitBases = nFlag != 0 ? nullptr : std::make_shared<QHash<int, qint64>>();
    QueuePreparation(
        NewTask(nFlag != 0 ? OPER_TASK_DOWNLOAD_CHANGED_RIGHT : OPER_TASK_DOWNLOAD_ALL_RIGHT),
        RightsRead(nFlag, nFlag != 0 ? GetDeviceIdList() : SelectedDeviceIdList(), pCommitBases), {}, true, pCommitBases);
}

void DeviceOperManager::QueueDownloadPersonsRight(const QList<QString>& listPersonCode)
{
    QueuePreparation(NewTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT), PersonsRightRead(listPersonCode, GetDeviceIdList()),
                     {}, true);
}

void DeviceOperManager::QueueDownloadPreparedRights(const QList<int>& controllers, QSet<int> inServiceAtStore)
{
    QueuePreparation(NewTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT), PreparedRightsRead(controllers), {}, true, {},
                     std::move(inServiceAtStore));
}

void DeviceOperManager::QueueDownloadRightList()
{
    std::vector<ACCESSRIGHT> rows;
    rows.swap(m_vecRight);
    QueuePreparation(NewTask(OPER_TASK_DOWNLOAD_CHANGED_RIGHT), {}, std::move(rows), true);
}

void DeviceOperManager::QueuePreparation(const DEVICE_TASK& task, RightRead read, std::vector<ACCESSRIGHT> rows,
                                         bool bReadRoleDoors, std::shared_ptr<const QHash<int, qint64>> pCommitBases,
                                         std::optional<QSet<int>> inServiceAtRead)
{
    Preparation preparation;
    preparation.nSerial = ++m_nPreparationSerial;
    preparation.pCommitBases = std::move(pCommitBases);
    preparation.task = task;
    preparation.selection = CurrentSelection();
    preparation.pJob = std::make_shared<RightDownloadJob>(std::move(read), std::move(rows), bReadRoleDoors,
                                                          RightTargets(preparation.selection),
                                                          std::move(inServiceAtRead));
    RightDownloadJob* pJob = preparation.pJob.get();
    const int nSerial = preparation.nSerial;
    connect(pJob, &BackgroundJob::ProgressSignal, this, &DeviceOperManager::RightsPreparingSignal,
            Qt::QueuedConnection);
    connect(
        pJob, &BackgroundJob::FinishedSignal, this, [this, nSerial] { RightsPrepared(nSerial); },
        Qt::QueuedConnection);
    m_preparing.push_back(std::move(preparation));
    StartNextPreparation();
    // The opening report only once the download is queued: the progress hint
    // it opens may let events run, and a request among them queues behind it.
    emit DeviceProcessSignal(QString(), 0, 1, QString());
}

void DeviceOperManager::StartNextPreparation()
{
    if (m_preparing.empty() || m_preparing.front().bStarted)
        return;
    m_preparing.front().bStarted = true;
    m_preparing.front().pJob->Start();
}

void DeviceOperManager::RightsPrepared(int nSerial)
{
    // A job cancelled and gone (StopAll) hands nothing out.
    if (m_preparing.empty() || m_preparing.front().nSerial != nSerial)
        return;
    Preparation preparation = std::move(m_preparing.front());
    m_preparing.pop_front();
    // The job's thread has emitted its last signal: it ends at once.
    PreparedRights prepared = preparation.pJob->TakeResult();
    const QString strReadError = preparation.pJob->ReadError();
    preparation.pJob.reset();
    if (!strReadError.isEmpty()) {
        ReportRightReadFailure(strReadError);
        StartNextPreparation();
        return;
    }
    // The job has ended: its read's counts are complete.
    CarryCommitBases(preparation.pCommitBases, &prepared);
    // A download that reaches no controller ends inside this call, and its
    // end may ask for the next download: that one queues behind the others.
    HandOut(preparation.task, preparation.selection, &prepared, true);
    StartNextPreparation();
}

void DeviceOperManager::CarryCommitBases(const std::shared_ptr<const QHash<int, qint64>>& pCommitBases,
                                         PreparedRights* pPrepared)
{
    if (!pCommitBases)
        return;
    for (auto it = pPrepared->byDevice.begin(); it != pPrepared->byDevice.end(); ++it) {
        auto pData = std::make_shared<DeviceTaskData>(*it.value());
        pData->nRightCommitsBase = pCommitBases->value(it.key(), -1);
        it.value() = std::move(pData);
    }
    // Only a full download carries the counts: it reaches every controller
    // prepared for, also one without rows, whose end makes it hold exactly
    // what the database grants there (nothing).
    for (const int nDevice : pPrepared->targets) {
        if (pPrepared->byDevice.contains(nDevice))
            continue;
        auto pData = std::make_shared<DeviceTaskData>();
        pData->pRightList = pPrepared->pRights;
        pData->nRightCommitsBase = pCommitBases->value(nDevice, -1);
        pPrepared->byDevice.insert(nDevice, std::move(pData));
    }
}

void DeviceOperManager::CancelPreparations()
{
    std::deque<Preparation> preparing;
    preparing.swap(m_preparing);
    for (Preparation& preparation : preparing) {
        disconnect(preparation.pJob.get(), nullptr, this, nullptr);
        preparation.pJob->StopNow();
    }
}

void DeviceOperManager::ReportRightReadFailure(const QString& strError)
{
    ReportReadFailure(QString::fromUtf8(TranslateText("The rights to download could not be read:")) + QLatin1Char(' ')
                      + strError);
}

void DeviceOperManager::ReportReadFailure(const QString& strText)
{
    // Alone it ends its own batch as failed; beside a running batch it is a
    // failed step of that batch, whose end then counts as failed.
    emit DeviceProcessSignal(QString(), m_pending.isEmpty() ? 1 : 0, 1, strText);
}

void DeviceOperManager::RefuseDownload(const QString& strText)
{
    emit DeviceProcessSignal(QString(), 0, 1, QString());
    ReportReadFailure(strText);
}
