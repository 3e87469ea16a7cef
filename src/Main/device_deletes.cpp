// OrvoClient: deleting controllers. A controller's delete takes its rights,
// role doors and pending changes along and edits the right summary of every
// person that named it: at a large site a second or more of database work. It
// runs on a thread of its own (its own connection, one transaction per
// controller) while the window stays live, and only once the database has
// committed does the window let go of the controller: the manager, the cache,
// then the page. Deletes asked for while one runs wait for their turn; a
// controller on its way out is neither deleted again nor changed meanwhile.
// A window that closes waits for the transaction under way; what had not
// started by then is not started.

#include "OrvoClient.h"

#include "BackgroundJob.h"
#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "Language.h"

#include <memory>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

const char* const kBeingDeleted = "The controller is being deleted.";

// What became of one controller of a request, told by the delete's thread.
struct DeleteOutcome
{
    QString strId;
    bool bDeleted = false;
    QString strError;
};

}  // namespace

bool OrvoClient::IsDeviceDeleting(int nDeviceId) const
{
    for (const DeviceDeleteRequest& request : m_deviceDeletes)
        for (const QString& strId : request.ids)
            if (strId.toInt() == nDeviceId)
                return true;
    return false;
}

bool OrvoClient::RefusedWhileDeleting(int nDeviceId)
{
    if (!IsDeviceDeleting(nDeviceId))
        return false;
    OnAlert(Tr(kBeingDeleted));
    return true;
}

void OrvoClient::OnDeleteDev(QString strIP)
{
    // The page passes the device id.
    const int nDeviceId = strIP.toInt();
    if (RefusedWhileDeleting(nDeviceId))
        return;
    DeleteDevices({strIP}, nullptr, false);
}

void OrvoClient::DeleteDevices(const QStringList& ids, std::function<void()> after, bool bShowProgress)
{
    // A controller the window does not hold has nothing to delete: the page
    // is told at once, as after a delete.
    QStringList cached;
    for (const QString& strId : ids) {
        if (CachedDevice(strId.toInt()))
            cached << strId;
        else
            ForgetDeletedDevice(strId);
    }
    if (cached.isEmpty()) {
        if (after)
            after();
        return;
    }
    m_deviceDeletes.push_back({cached, std::move(after), bShowProgress});
    StartNextDeviceDeletes();
}

void OrvoClient::StartNextDeviceDeletes()
{
    // One at a time: a request made while a refusal is on screen waits too.
    if (m_pDeleteJob || m_deviceDeletes.empty())
        return;
    const DeviceDeleteRequest& request = m_deviceDeletes.front();
    const QStringList ids = request.ids;
    auto pOutcomes = std::make_shared<std::vector<DeleteOutcome>>();
    m_pDeleteJob = std::make_unique<BackgroundJob>();
    BackgroundJob* pJob = m_pDeleteJob.get();

    if (request.bShowProgress)
        connect(
            pJob, &BackgroundJob::ProgressSignal, this,
            [this, pJob](int nDone, int nTotal) {
                if (m_pDeleteJob.get() == pJob)
                    ShowJobProgress(nDone, nTotal);
            },
            Qt::QueuedConnection);
    connect(
        pJob, &BackgroundJob::FinishedSignal, this,
        [this, pJob, pOutcomes] {
            if (m_pDeleteJob.get() != pJob)
                return;
            // The thread has emitted its last signal: it ends at once.
            std::unique_ptr<BackgroundJob> pDone = std::move(m_pDeleteJob);
            DeviceDeleteRequest finished = std::move(m_deviceDeletes.front());
            m_deviceDeletes.erase(m_deviceDeletes.begin());
            for (const DeleteOutcome& outcome : *pOutcomes) {
                if (outcome.bDeleted)
                    ForgetDeletedDevice(outcome.strId);
                else
                    ShowDbError(outcome.strError);
            }
            if (finished.after)
                finished.after();
            StartNextDeviceDeletes();
        },
        Qt::QueuedConnection);

    pJob->Start([pJob, ids, pOutcomes] {
        CDataBase* pDb = CDataBase::GetInstance();
        for (int n = 0; n < ids.size(); ++n) {
            // A window that closes stops here, between two controllers.
            if (!pJob->Progress(n, int(ids.size())))
                return;
            DeleteOutcome outcome;
            outcome.strId = ids[n];
            outcome.bDeleted = pDb->DeleteDevice(ids[n]);
            // The last error is the thread's own: read here, not on the window's thread.
            if (!outcome.bDeleted)
                outcome.strError = pDb->GetLastError();
            pOutcomes->push_back(outcome);
            // The rest of a batch waits for the operator, who was told why.
            if (!outcome.bDeleted)
                return;
        }
    });
}

void OrvoClient::ForgetDeletedDevice(const QString& strId)
{
    const int nDeviceId = strId.toInt();
    for (auto it = m_vecDevice.begin(); it != m_vecDevice.end(); ++it) {
        if (it->DEVICE_CODE != nDeviceId)
            continue;
        m_pDevOperManager->RemoveDevice(it->DEVICE_IP, true, false);
        m_vecDevice.erase(it);
        DeviceCacheChanged();
        break;
    }
    RebuildDevShowList();
    ExcuteScript(QStringLiteral("SetListTotalNumNoPageIndex"),
                 {kDeviceListType, int(m_listDevShow.size()), m_nDevPageIdx});
    ExcuteScript(QStringLiteral("DeleteRepeatAndDoorLoack"), {strId});
}
