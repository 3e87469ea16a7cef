// OrvoClient: the device-operation state that every waiting caller, the script
// queue and the status refresh look at, the progress hint of long operations,
// the registration of controllers with the controller manager, the target of
// the next controller task and the right downloads.

#include "OrvoClient.h"

#include "BackgroundJob.h"
#include "DeviceOperManager.h"
#include "Language.h"
#include "Prompts.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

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
    return m_nDevOperState != 0 || m_nOperDeviceCount > 0 || !m_pDevOperManager->IsIdle();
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
    m_pDevOperManager->AddTaskDownloadTimeGroup();
}

void OrvoClient::StartUploadHolidays()
{
    m_pDevOperManager->AddTaskDownloadHoliday();
}

void OrvoClient::StartUploadMuchCardOpenDoor()
{
    m_pDevOperManager->AddTaskDownloadComboCard();
}

void OrvoClient::QueueComboCardGroup(const COMBOCARD_GROUP& group)
{
    m_pDevOperManager->AddTaskDownloadComboCardGroup(group);
}

// --- Right downloads -------------------------------------------------------------

void OrvoClient::RunRightOperation(std::function<void()> queueTask)
{
    if (m_nDevOperState == 0) {
        BeginRightDownload(queueTask);
        return;
    }
    // The running batch steers its own next tasks; the target the caller set
    // for this download is taken up again once that batch has ended.
    m_queuedRightOperations.push_back({m_pDevOperManager->GetDeviceDoorMap(), std::move(queueTask)});
}

void OrvoClient::StartQueuedRightOperation()
{
    if (m_nDevOperState != 0 || m_queuedRightOperations.empty())
        return;
    QueuedRightOperation next = std::move(m_queuedRightOperations.front());
    m_queuedRightOperations.pop_front();
    m_pDevOperManager->SetDeviceDoorMap(next.target);
    BeginRightDownload(next.queueTask);
}

bool OrvoClient::WaitUntilDeviceIdle()
{
    bool bError = false;
    while (IsDeviceOperating(&bError) != 0) {
        QThread::msleep(2);
        QCoreApplication::processEvents();
    }
    return bError;
}

void OrvoClient::BeginRightDownload(const std::function<void()>& queueTask)
{
    // The state first: it stays 1 while the rows are prepared on the
    // manager's job, so a second download waits for this one; and a batch
    // that reaches no controller ends, and is committed, once they are.
    m_nDevOperState = 1;
    m_bDownloadError = false;
    queueTask();
}

void OrvoClient::StartDownloadStaff(QString strPersonID)
{
    RunRightOperation([this, strPersonID] { m_pDevOperManager->QueueDownloadPersonRight(strPersonID); });
}

void OrvoClient::StartDownloadStaffList(QList<QString> listPersonID)
{
    RunRightOperation([this, listPersonID] { m_pDevOperManager->QueueDownloadPersonsRight(listPersonID); });
}

void OrvoClient::StartDownloadRights()
{
    RunRightOperation([this] { m_pDevOperManager->QueueDownloadRight(1); });
}

void OrvoClient::StartDownloadPreparedRights(QList<int> controllers, QSet<int> controllersInService)
{
    // Nothing pending for the controllers: the download still goes out empty,
    // so that it ends (and commits) as one of the database's rows would.
    RunRightOperation([this, controllers, inService = std::move(controllersInService)]() mutable {
        m_pDevOperManager->QueueDownloadPreparedRights(controllers, std::move(inService));
    });
}

void OrvoClient::StartDownloadAllRights()
{
    RunRightOperation([this] { m_pDevOperManager->QueueDownloadRight(0); });
}

void OrvoClient::StartDownloadRightList()
{
    RunRightOperation([this] { m_pDevOperManager->QueueDownloadRightList(); });
}

void OrvoClient::CommitPendingRights()
{
    // The end of a download that reached no controller: the commit on the
    // right writer's thread, then the right page and the hint.
    RunRightOperation([this] { EndRightDownload(1, 1, false, QString()); });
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
    // An import, attendance build or export stops at its next row, person or part.
    if (m_pJob)
        m_pJob->Cancel();
}

void OrvoClient::ProcessOK()
{
    m_bHintOK = true;
}

bool OrvoClient::ShowProcessHint(int nTotal, int nDone, QString strText, QString, QString strResult)
{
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
    // A start lets pending events run once, after its own text: what they
    // show (the end of a commit that was quicker than this thread, say) is
    // newer and must stay on the hint.
    if (nDone == 0)
        QCoreApplication::processEvents();
    return true;
}
