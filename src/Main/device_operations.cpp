// OrvoClient: the device-operation state that the script queue and the status
// refresh look at, the progress hint of long operations, the registration of
// controllers with the controller manager, the target of the next controller
// task and the right downloads, each the step of an operation (OperationChain)
// that goes on from that download's own outcome.

#include "OrvoClient.h"

#include "BackgroundJob.h"
#include "DeviceOperManager.h"
#include "Language.h"
#include "OperationChain.h"
#include "Prompts.h"

#include <QSet>

QString OrvoClient::DoorDigitsOf(int nDeviceType)
{
    switch (nDeviceType) {
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("01");
    case 3:
        return QStringLiteral("0123");
    default:
        return QString();
    }
}

void OrvoClient::RegisterDevicesForLogin(const QList<int>& listDeviceId)
{
    m_strOperResult.clear();
    m_pDevOperManager->ClearDeviceFilter();
    QMap<int, QString> mapDoors;
    const QSet<int> wanted(listDeviceId.cbegin(), listDeviceId.cend());
    for (DEVICE& device : m_vecDevice) {
        if (wanted.contains(device.DEVICE_CODE))
            RegisterDeviceForLogin(&device, &mapDoors);
    }
    m_pDevOperManager->SetDeviceDoorMap(mapDoors);
}

void OrvoClient::RegisterDeviceForLogin(DEVICE* pDevice, QMap<int, QString>* pDoors)
{
    m_pDevOperManager->AddDevice(pDevice);
    // A controller of an unknown door type is registered but gets no task.
    const QString strDoors = DoorDigitsOf(pDevice->DEVICE_Type);
    if (!strDoors.isEmpty())
        pDoors->insert(pDevice->DEVICE_CODE, strDoors);
}

void OrvoClient::ReRegisterDevice(int nDeviceId)
{
    DEVICE* pDevice = CachedDevice(nDeviceId);
    if (!pDevice)
        return;
    // A controller that comes back while an operation runs must not take that
    // operation's summary or aim its next tasks elsewhere: it is registered
    // only, its login is queued for it alone.
    if (IsOperationRunning()) {
        m_pDevOperManager->AddDevice(pDevice);
        return;
    }
    m_strOperResult.clear();
    m_pDevOperManager->ClearDeviceFilter();
    m_pDevOperManager->AddDevice(pDevice);
    const QString strDoors = DoorDigitsOf(pDevice->DEVICE_Type);
    m_pDevOperManager->AddDeviceDoors(nDeviceId, strDoors.isEmpty() ? QStringLiteral("0") : strDoors);
}

bool OrvoClient::IsOperationRunning() const
{
    return m_nDevOperState != 0 || m_nOperDeviceCount > 0 || !m_pDevOperManager->IsIdle()
           || !m_queuedRightOperations.empty() || m_pOperations->Count() > 0;
}

bool OrvoClient::RefuseWhileOperationRuns()
{
    // An operation that steers the controllers' batches itself (an upgrade,
    // a drawing) would take the end of another one's batch for its own: the
    // other would never end. A job counts too: its end starts work of its own.
    if (!IsOperationRunning() && !m_pJob)
        return false;
    OnAlert(TranslateToQString("Another operation is still running. Try again when it has finished."));
    return true;
}

// --- Target of the next controller task --------------------------------------------

void OrvoClient::ClearOperDevices()
{
    m_strOperResult.clear();
    m_pDevOperManager->ClearDeviceFilter();
}

void OrvoClient::SetOperDevices(const QMap<int, QString>& mapDoors)
{
    m_pDevOperManager->SetDeviceDoorMap(mapDoors);
}

void OrvoClient::AddOperDevice(QString strDeviceId, QString strDoors)
{
    m_pDevOperManager->SetOneDeviceDoors(strDeviceId, strDoors);
}

// Uploads of the schedule tables and multi-card groups: each writes what the
// database holds as still to be written to the controllers of the target set.
void OrvoClient::StartUploadTimeGroups()
{
    if (!RefuseDownloadOnUnreadControllers())
        m_pDevOperManager->AddTaskDownloadTimeGroup();
}

void OrvoClient::StartUploadHolidays()
{
    if (!RefuseDownloadOnUnreadControllers())
        m_pDevOperManager->AddTaskDownloadHoliday();
}

void OrvoClient::StartUploadMuchCardOpenDoor()
{
    if (!RefuseDownloadOnUnreadControllers())
        m_pDevOperManager->AddTaskDownloadComboCard();
}

void OrvoClient::QueueComboCardGroup(const COMBOCARD_GROUP& group)
{
    if (!RefuseDownloadOnUnreadControllers())
        m_pDevOperManager->AddTaskDownloadComboCardGroup(group);
}

// --- Right downloads -------------------------------------------------------------

void OrvoClient::RunRightOperation(std::function<void()> queueTask, std::function<void(bool bError)> done,
                                   quint64 nHolder)
{
    if (m_nDevOperState == 0
        || (m_nDevOperState == kStateHeld && nHolder != 0 && nHolder == m_nControllersHeldBy)) {
        BeginRightDownload(queueTask, std::move(done));
        return;
    }
    // The running batch steers its own next tasks; the target the caller set
    // for this download is taken up again once that batch has ended.
    m_queuedRightOperations.push_back({m_pDevOperManager->GetDeviceDoorMap(), std::move(queueTask), std::move(done)});
}

void OrvoClient::StartRightOperation(std::function<void()> queueTask)
{
    m_pOperations->Start({[this, queueTask = std::move(queueTask)](OperationChain::Operation& operation) {
        const std::function<void()> next = operation.Later();
        RunRightOperation(queueTask, [next](bool) { next(); });
    }});
}

void OrvoClient::StartQueuedRightOperation()
{
    if (m_nDevOperState != 0 || m_queuedRightOperations.empty())
        return;
    QueuedRightOperation next = std::move(m_queuedRightOperations.front());
    m_queuedRightOperations.pop_front();
    if (next.held) {
        m_nDevOperState = kStateHeld;
        m_nControllersHeldBy = next.nHold;
        next.held();
        return;
    }
    m_pDevOperManager->SetDeviceDoorMap(next.target);
    BeginRightDownload(next.queueTask, std::move(next.done));
}

quint64 OrvoClient::HoldControllers(OperationChain::Operation& operation)
{
    const quint64 nHold = ++m_nLastHold;
    if (m_nDevOperState == 0) {
        m_nDevOperState = kStateHeld;
        m_nControllersHeldBy = nHold;
        operation.Next();
        return nHold;
    }
    QueuedRightOperation waiting;
    waiting.nHold = nHold;
    waiting.held = operation.Later();
    m_queuedRightOperations.push_back(std::move(waiting));
    return nHold;
}

void OrvoClient::ReleaseControllers(quint64 nHold)
{
    if (m_nDevOperState != kStateHeld || nHold == 0 || nHold != m_nControllersHeldBy)
        return;
    m_nDevOperState = 0;
    m_nControllersHeldBy = 0;
    StartQueuedRightOperation();
}

void OrvoClient::BeginRightDownload(const std::function<void()>& queueTask, std::function<void(bool bError)> done)
{
    // The state first: it stays 1 while the rows are prepared on the
    // manager's job, so a second download waits for this one; and a batch
    // that reaches no controller ends, and is committed, once they are.
    m_nDevOperState = 1;
    m_nControllersHeldBy = 0;
    m_bDownloadError = false;
    m_runningDownloadDone = std::move(done);
    // Its end (the refusal's, then) commits and tells the caller.
    if (RefuseDownloadOnUnreadControllers())
        return;
    queueTask();
}

void OrvoClient::StartDownloadStaff(QString strPersonID)
{
    StartRightOperation([this, strPersonID] { m_pDevOperManager->QueueDownloadPersonRight(strPersonID); });
}

void OrvoClient::StartDownloadStaffList(QList<QString> listPersonID)
{
    StartRightOperation([this, listPersonID] { m_pDevOperManager->QueueDownloadPersonsRight(listPersonID); });
}

void OrvoClient::StartDownloadRights()
{
    StartRightOperation([this] { m_pDevOperManager->QueueDownloadRight(1); });
}

void OrvoClient::StartDownloadRights(std::function<void(DownloadOutcome)> done)
{
    // The caller's part (a dialog's) runs at this operation's end, with the
    // download's own outcome; a cancel on the hint is told to it as such.
    auto pError = std::make_shared<bool>(false);
    m_pOperations->Start(
        {[this, pError](OperationChain::Operation& operation) {
            const std::function<void()> next = operation.Later();
            RunRightOperation([this] { m_pDevOperManager->QueueDownloadRight(1); },
                              [pError, next](bool bError) {
                                  *pError = bError;
                                  next();
                              });
        }},
        [pError, done = std::move(done)](OperationChain::End end) {
            if (*pError)
                done(DownloadOutcome::Failed);
            else
                done(end == OperationChain::End::Cancelled ? DownloadOutcome::Cancelled : DownloadOutcome::Written);
        });
}

void OrvoClient::StartDownloadPreparedRights(QList<int> controllers, QSet<int> controllersInService)
{
    // Nothing pending for the controllers: the download still goes out empty,
    // so that it ends (and commits) as one of the database's rows would.
    StartRightOperation([this, controllers, inService = std::move(controllersInService)]() mutable {
        m_pDevOperManager->QueueDownloadPreparedRights(controllers, std::move(inService));
    });
}

void OrvoClient::StartDownloadAllRights()
{
    StartRightOperation([this] { m_pDevOperManager->QueueDownloadRight(0); });
}

void OrvoClient::StartDownloadRightList()
{
    StartRightOperation([this] { m_pDevOperManager->QueueDownloadRightList(); });
}

void OrvoClient::CommitPendingRights()
{
    // The end of a download that reached no controller: the commit on the
    // right writer's thread, then the right page and the hint.
    StartRightOperation([this] { EndRightDownload(1, 1, false, QString()); });
}

// --- State and progress hint -----------------------------------------------------

int OrvoClient::IsDeviceOperating(bool* pbError) const
{
    if (pbError)
        *pbError = m_bDownloadError;
    if (m_bHintOK || m_bHintCancel)
        return m_nDevOperState;
    return -1;
}

void OrvoClient::ProcessCancel()
{
    m_bHintCancel = true;
    // An import, attendance build or export stops at its next row, person or
    // part; an operation of several steps at the end of the step under way.
    if (m_pJob)
        m_pJob->Cancel();
    m_pOperations->CancelAll();
}

void OrvoClient::ProcessOK()
{
    m_bHintOK = true;
}

bool OrvoClient::ShowProcessHint(int nTotal, int nDone, QString strText, QString, QString strResult)
{
    // No events run here: what the page asked for meanwhile comes after the
    // step that opens the hint, never inside it.
    if (nDone == 0) {
        m_bHintCancel = false;
        m_bHintOK = false;
    }
    const int nPercent = nTotal > 0 ? static_cast<int>(static_cast<double>(nDone) / nTotal * 100.0) : 100;
    if (strText.isEmpty())
        strText = QString::fromUtf8(TranslateText("Operation in progress."));
    if (nPercent >= 100)
        strText = QString::fromUtf8(TranslateText("Finish"));
    if (nTotal < 0 || nPercent >= 100)
        m_pPrompts->AddHintResult(strResult, true, this);
    else if (!strResult.isEmpty())
        m_pPrompts->AddHintResult(strResult, false, this);
    m_pPrompts->SetHintText(strText);
    return true;
}
