// OrvoClient: the progress reports of controller batches (rights, schedules,
// records, card read-back, clock, firmware): the progress hint, the errors, the
// controller-by-controller upgrade and right drawing, and the end of a right
// download, which commits what the controllers confirmed. The confirmations
// and the commit are stored by the right writer on a thread of its own, in
// that order, so that the window stays live at any size of site. Also the
// lookups of a controller by its address that the result slots use.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "Language.h"
#include "Prompts.h"
#include "RightSyncWriter.h"

namespace {

// The device-operation states that run controller after controller.
constexpr int kStateDownload = 1;
constexpr int kStateUpgrade = 2;
constexpr int kStateDrawRights = 3;
// A batch that reached no controller ends with this in place of an error.
const QLatin1String kNoRun("norun");
const QString kAllDoors = QStringLiteral("0123");

}  // namespace

int OrvoClient::GetDeviceIdByIP(QString strIP) const
{
    const DEVICE* pDevice = CachedDeviceByIP(strIP);
    return pDevice ? pDevice->DEVICE_CODE : 0;
}

QString OrvoClient::GetDoorCodesByIP(QString strIP) const
{
    QString strCodes;
    if (const DEVICE* pDevice = CachedDeviceByIP(strIP))
        for (const DEVICE_DOOR& door : pDevice->doors)
            strCodes += QString::number(door.DOOR_CODE);
    return strCodes;
}

QString OrvoClient::GetDoorNameByIP(QString strIP, int nDoor) const
{
    if (const DEVICE* pDevice = CachedDeviceByIP(strIP))
        for (const DEVICE_DOOR& door : pDevice->doors)
            if (door.DOOR_CODE == nDoor)
                return door.DOOR_NAME;
    return QString();
}

void OrvoClient::DeviceProcessSlot(QString strIP, int nProgress, int nTotalSize, QString strErrorMsg)
{
    const bool bError = !strErrorMsg.isEmpty() && strErrorMsg != kNoRun;
    const QString strErrorLine = strIP + QLatin1Char('/') + strErrorMsg;
    const QString strInProgress = QString::fromUtf8(TranslateText("Operation in progress."));
    const auto hint = [&](int nDone, const QString& strResult) {
        ShowProcessHint(nTotalSize, nDone, strInProgress, QString(), strResult);
    };

    if (nProgress != nTotalSize) {
        if (bError && m_nDevOperState == kStateDownload)
            m_bDownloadError = true;
        hint(nProgress, bError ? strErrorLine : QString());
        return;
    }

    // The next controller of an upgrade or a right drawing. Its id leaves the
    // list before its task goes out: a task that reaches no controller ends
    // its batch inside the call, and that end takes the next id.
    if (m_nDevOperState == kStateUpgrade && !m_upgradeQueue.isEmpty()) {
        const QString strNext = m_upgradeQueue.takeFirst();
        m_pDevOperManager->SetOneDeviceDoors(strNext, kAllDoors);
        m_pDevOperManager->AddTaskUpgrade(m_strUpgradeFile);
        hint(nProgress - 1, bError ? strErrorLine : QString());
        return;
    }
    if (m_nDevOperState == kStateUpgrade) {
        m_nDevOperState = 0;
        // Started after this report's hint, from the event loop.
        QMetaObject::invokeMethod(this, &OrvoClient::StartQueuedRightOperation, Qt::QueuedConnection);
    }
    if (m_nDevOperState == kStateDrawRights) {
        // The read has ended: what it told (a read cut short or refused by
        // the controller) is said now, the last one's too.
        m_strDrawingDevice.clear();
        if (!m_strOperResult.isEmpty()) {
            hint(nProgress - 1, m_strOperResult);
            m_strOperResult.clear();
        }
        if (!m_drawRightsQueue.isEmpty()) {
            QueueCardRightRead(m_drawRightsQueue.takeFirst());
            hint(nProgress - 1, bError ? strErrorLine : QString());
            return;
        }
        // The last read: the drawing goes on once its cards are stored.
        hint(nProgress - 1, bError ? strErrorLine : QString());
        EndDrawnCards(DownloadEnd{nTotalSize, nProgress, bError, strErrorLine});
        return;
    }

    if (m_nDevOperState == kStateDownload) {
        // While the download's rows are still being prepared, no controller
        // has its task yet: this end is that of a batch the controllers were
        // running before (a time-group upload, say). Taken as the download's
        // own, its commit would run beside the preparation and the real end
        // would come with no download awaiting it, leaving what the
        // controllers took uncommitted. The written slots of that batch are
        // stored when the download has ended.
        if (m_pDevOperManager->IsPreparingRights()) {
            hint(nProgress - 1, bError ? strErrorLine : QString());
            return;
        }
        EndRightDownload(nTotalSize, nProgress, bError, strErrorLine);
        return;
    }
    // The slots the controllers reported written are stored before the
    // batch ends on the hint.
    if (StartScheduleStore()) {
        m_pendingScheduleEnd = DownloadEnd{nTotalSize, nProgress, bError, strErrorLine};
        return;
    }
    EndBatchHint(nTotalSize, nProgress, bError, strErrorLine, QString());
}

void OrvoClient::EndRightDownload(int nTotalSize, int nProgress, bool bError, const QString& strErrorLine)
{
    if (bError)
        m_bDownloadError = true;
    // What the controllers confirmed is committed, person by person and
    // role changes included, whatever else the batch reported; the rest
    // waits for the next download. The commit follows the batch's
    // confirmations on the writer's thread; the download is running
    // until it has ended (RightCommitFinished), so nothing new starts
    // meanwhile and the hint stays open.
    // Asked before the hint, which may let events run: a request that comes
    // meanwhile finds the commit under way and waits in the queue for its end.
    m_pendingDownloadEnd = DownloadEnd{nTotalSize, nProgress, bError, strErrorLine};
    RightWriter()->RequestCommit();
    ShowProcessHint(nTotalSize, nProgress - 1, TranslateToQString("Operation in progress."), QString(), QString());
}

void OrvoClient::EndBatchHint(int nTotalSize, int nProgress, bool bError, const QString& strErrorLine,
                              const QString& strDbError)
{
    const QString strInProgress = QString::fromUtf8(TranslateText("Operation in progress."));
    if (!strDbError.isEmpty())
        ShowProcessHint(nTotalSize, nProgress - 1, strInProgress, QString(), strDbError);
    if (!m_strOperResult.isEmpty()) {
        ShowProcessHint(nTotalSize, nProgress - 1, strInProgress, QString(), m_strOperResult);
        m_strOperResult.clear();
    }
    if (bError)
        ShowProcessHint(nTotalSize, nProgress, strInProgress, QString(), strErrorLine);
    else
        ShowProcessHint(nTotalSize, nProgress, QString(), QString(), QString());
}

// --- The right writer ------------------------------------------------------------------

RightSyncWriter* OrvoClient::RightWriter()
{
    if (m_pRightWriter)
        return m_pRightWriter.get();
    m_pRightWriter = std::make_unique<RightSyncWriter>(CDataBase::GetInstance());
    connect(m_pRightWriter.get(), &RightSyncWriter::CommitProgressSignal, this, &OrvoClient::RightCommitProgress);
    connect(m_pRightWriter.get(), &RightSyncWriter::CommitFinishedSignal, this, &OrvoClient::RightCommitFinished);
    // A confirmation the database did not take leaves its row pending: the
    // download's summary says so, and it does not count as a clean download.
    connect(m_pRightWriter.get(), &RightSyncWriter::ConfirmationsFailedSignal, this,
            [this](int nCount, QString strError) {
                if (m_nDevOperState == kStateDownload)
                    m_bDownloadError = true;
                m_strOperResult += TranslateToQString("Card confirmations not stored; those rights stay pending:")
                                   + QStringLiteral(" %1, ").arg(nCount) + strError + QStringLiteral("\r\n");
            });
    m_pRightWriter->Start();
    return m_pRightWriter.get();
}

void OrvoClient::StopRightWriter()
{
    if (!m_pRightWriter)
        return;
    disconnect(m_pRightWriter.get(), nullptr, this, nullptr);
    // What the controllers confirmed is stored before the database goes; a
    // commit still running is given up (the next start makes it).
    if (!m_pRightWriter->Stop())
        qWarning() << "right confirmations left pending at exit";
    m_pRightWriter.reset();
}

void OrvoClient::QueueRightConfirmation(const QStringList& parts)
{
    QString strError;
    if (!RightWriter()->AddConfirmation(parts[0].toInt(), parts[1],
                                        parts.size() > 2 ? parts[2] : QStringLiteral("-1"), &strError, parts.value(4)))
        m_strOperResult += strError + QStringLiteral("\r\n");
}

void OrvoClient::RightCommitProgress(int nDone, int nTotal)
{
    if (!m_pendingDownloadEnd)
        return;
    // Only the text changes: the download started long before. Shown as a
    // progress of its batch, a one-controller download's (done 0 of 1) would
    // count as an operation starting, forget an OK or Cancel the operator
    // gave meanwhile, and let events run inside this report: reports that
    // came together would then nest, the commit's end among them, and the
    // outer ones would put their text back over its "Finish".
    m_pPrompts->SetHintText(TranslateToQString("Storing the written rights:")
                            + QStringLiteral(" %1/%2").arg(nDone + 1).arg(nTotal));
}

void OrvoClient::RightCommitFinished(bool bOk, const QString& strError)
{
    if (!m_pendingDownloadEnd)
        return;
    const DownloadEnd end = *m_pendingDownloadEnd;
    m_pendingDownloadEnd.reset();
    CDataBase* pDb = CDataBase::GetInstance();
    // The customer's change records whose rights were written go to their
    // history; after an error they stay, and so does the running sync.
    if (m_bSyncDownload && !m_bDownloadError)
        pDb->LMTQFinishedChangePerson();
    else if (m_bSyncDownload)
        EndSyncAfterFailedDownload();
    m_bSyncDownload = false;
    // This download's outcome goes to its own operation alone: what did not
    // reach a controller, or was not committed, stays pending.
    const bool bError = m_bDownloadError || !bOk;
    const std::function<void(bool)> done = std::move(m_runningDownloadDone);
    m_runningDownloadDone = nullptr;
    RefreshRightPage();
    m_nDevOperState = 0;
    EndBatchHint(end.nTotalSize, end.nProgress, end.bError, end.strErrorLine,
                 bOk ? QString() : (strError.isEmpty() ? pDb->GetLastError() : strError));
    StartQueuedRightOperation();
    // Time groups or holidays written within the download's batch.
    StartScheduleStore();
    // The operation goes on from the event loop (OperationChain).
    if (done)
        done(bError);
}
