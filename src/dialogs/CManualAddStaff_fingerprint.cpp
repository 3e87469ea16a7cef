// The person dialog's fingerprints: up to three templates, enrolled on the USB
// fingerprint device beside the operator (three samples merged) or on the
// fingerprint reader of a controller (a capture task, the template coming back
// as a live event), and the sample images kept under the person's id.

#include "CManualAddStaff.h"

#include "AppPaths.h"
#include "CardReadOper.h"
#include "DeviceOperManager.h"
#include "EffectSoundPlayer.h"
#include "FingerprintReader.h"
#include "Helpers.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "Prompts.h"
#include "ReaderWait.h"
#include "SoundPlayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

// Samples taken per enrolment, and also the number of image files per slot that
// ClearTempFingerImages and MoveFingerImages walk through, so a change here reaches all three.
constexpr int kSamples = 3;
// Counts failures in a row for one sample: after three repeats, the fourth failure ends the
// enrolment.
constexpr int kSampleRetries = 3;
// A capture request on a controller waits this long after the one before,
// unless that one's template has arrived.
constexpr qint64 kControllerCaptureSpacingMsec = 20000;
// The live event that carries a fingerprint a controller captured.
constexpr int kFingerprintCaptured = 10;

// The name holds slot and sample but no person, so an image left from another opening looks like
// one of this person's. ClearTempFingerImages and MoveFingerImages count both numbers from 1.
QString TempFingerImage(int nSlot, int nSample)
{
    return QStringLiteral("%1/PersonfingPrint_%2_%3.bmp").arg(AppPaths::ApplicationDir()).arg(nSlot).arg(nSample);
}

// A controller's reader as the page names it: device code, door code and reader number.
QString ReaderId(const DEVICE& device, const DEVICE_DOOR& door, bool bOut)
{
    // Type 3 devices number the reader as the door. The others have two readers per door: door 2
    // of device 7 gives "7/2/4" for in and "7/2/5" for out, while on a type 3 device it gives
    // "7/2/2".
    const int nReader = device.DEVICE_Type == 3 ? door.DOOR_CODE : door.DOOR_CODE * 2 + (bOut ? 1 : 0);
    return QStringLiteral("%1/%2/%3").arg(device.DEVICE_CODE).arg(door.DOOR_CODE).arg(nReader);
}

}  // namespace

// Splits at most n bytes of hex text into pairs, each followed by a space: "0A1B2C" with n = 2
// gives "0A 1B ". A text shorter than n bytes just ends the loop early.
QString CManualAddStaff::FormatHexBytes(const QString& strText, int n)
{
    QString strOut;
    for (int i = 0; i < n && i * 2 < strText.size(); ++i)
        strOut += strText.mid(i * 2, 2) + QLatin1Char(' ');
    return strOut;
}

// Callers test for success first, so the success code has no text here. A code without its own
// text is shown with its number.
QString CManualAddStaff::FingerprintErrorText(int nResult)
{
    switch (nResult) {
    case -1: return Tr("NO FOUND DEVICE");
    case 48: return Tr("Collect FingerPrint timeout");
    case 49: return Tr("compound fail");
    case 54: return Tr("FingerPrint is null");
    case 100: return Tr("FingerPrint initialize error");
    case 134: return Tr("image TimeOut");
    case 145: return Tr("image too up");
    case 146: return Tr("image too down");
    case 147: return Tr("image too left");
    case 148: return Tr("image too right");
    case 149: return Tr("image too wet");
    case 150: return Tr("image too dry");
    case 151: return Tr("image too small");
    default: return Tr("FingerPrint Device Read error, error code:") + QString::number(nResult);
    }
}

QString CManualAddStaff::FingerImageFolder()
{
    const QString strFolder = IniConfigHelp().GetFingerPrintImg();
    return strFolder.isEmpty() ? AppPaths::BesideExecutable(QStringLiteral("FingerImg")) : strFolder;
}

// QString::arg fills the lowest marker first, so the encoded id, as %4, goes in last although it
// leads the file name. A percent sign in it can then not be taken for the slot or sample marker.
// Slot 2, sample 3 ends in "_2_3.bmp".
QString CManualAddStaff::StoredFingerImage(const QString& strFolder, const QString& strPersonID, int nSlot,
                                           int nSample)
{
    // The person id is encoded as the photos' names are: no id leads out of the folder.
    return QStringLiteral("%1/%4_%2_%3.bmp").arg(strFolder).arg(nSlot).arg(nSample).arg(PersonFileName(strPersonID));
}

// Created at first use and owned by the dialog: callers get a plain pointer and must not delete
// it.
FingerprintReader* CManualAddStaff::FingerDevice()
{
    if (!m_pFingerDevice)
        m_pFingerDevice = std::make_unique<FingerprintReader>();
    return m_pFingerDevice.get();
}

// Waits up to nMsec, or less when m_bStop is set meanwhile. False means the enrolment was stopped,
// and the caller has to leave instead of going on with the device or the page.
bool CManualAddStaff::Pump(int nMsec)
{
    ReaderWait::Until(nMsec, [this] { return m_bStop; });
    return !m_bStop;
}

// The key goes through the translation, so each language can name its own sound file. A relative
// name is looked up beside the executable.
void CManualAddStaff::PlaySound(const char* pKey)
{
    if (!m_pSound)
        m_pSound = std::make_unique<EffectSoundPlayer>();
    const QString strFile = Tr(pKey);
    m_pSound->play(QFileInfo(strFile).isAbsolute() ? strFile : AppPaths::BesideExecutable(strFile));
}

// --- The reader list ----------------------------------------------------------------

void CManualAddStaff::RefreshFingerprintReaders()
{
    IniConfigHelp ini;
    m_strCollectType = ini.GetCollectFingerPrintType();
    m_strFingerReaderId = ini.GetFingerPrintReader();
    bool bFound = false;
    // The page's list is emptied first, or a second refresh would show the readers twice.
    EmitToPage(QStringLiteral("ClearFingerPrintReaderInfoToList"), {});

    std::vector<DEVICE>* pDevices = nullptr;
    m_pMain->GetDeviceList(&pDevices);
    if (pDevices) {
        for (const DEVICE& device : *pDevices) {
            for (const DEVICE_DOOR& door : device.doors) {
                if (door.ENABLE == 0)
                    continue;
                // A door can give two entries, one for each direction. A reader whose type is not
                // 1 is passed over.
                for (const bool bOut : {false, true}) {
                    if ((bOut ? door.OUT_READER_TYEP : door.IN_READER_TYPE) != 1)
                        continue;
                    const QString strId = ReaderId(device, door, bOut);
                    if (strId == m_strFingerReaderId)
                        bFound = true;
                    const QString strName = door.DOOR_NAME + "/" + (bOut ? door.OUT_READER_NAME : door.IN_READER_NAME);
                    ExcuteScript(QStringLiteral("InsertFingerPrintReader"), {strName, strId});
                }
            }
        }
    }
    // Sent after the readers, so that the saved id can match an entry the page already has.
    ExcuteScript(QStringLiteral("SetFingerPrintCollectType"), {m_strCollectType, m_strFingerReaderId});

    if (m_strFingerReaderId.isEmpty())
        return;
    m_readerIdParts = m_strFingerReaderId.split(QLatin1Char('/'));
    // The controller is prepared only when the saved choice is collection on a controller and its
    // reader is still among those just listed.
    if (m_readerIdParts.size() >= 3 && m_strCollectType == QLatin1String("0") && bFound)
        PrepareController();
}

// Reads the first two parts of m_readerIdParts unchecked: callers make sure beforehand that the id
// has three.
void CManualAddStaff::PrepareController()
{
    // A reader of a controller the window no longer knows is left alone.
    DEVICE* pDevice = m_pMain->FindDeviceByID(m_readerIdParts[0]);
    if (!pDevice || !m_pDeviceManager)
        return;
    m_pDeviceManager->AddDevice(pDevice);
    m_pDeviceManager->SetOneDeviceDoors(m_readerIdParts[0], m_readerIdParts[1]);
}

void CManualAddStaff::OnSetFingerPrintCollectType(QString CollectType, QString readID)
{
    // The choice is held in the members for now; CompleteSave writes it to the settings once the
    // person is stored.
    m_strCollectType = CollectType;
    m_strFingerReaderId = readID;
    if (readID.isEmpty())
        return;
    m_readerIdParts = readID.split(QLatin1Char('/'));
    // An id such as "none" splits into a single part and names no controller to prepare.
    if (m_readerIdParts.size() < 3)
        return;
    PrepareController();
}

// --- Enrolment ----------------------------------------------------------------------

void CManualAddStaff::OnFingerPrintLoad()
{
    // A stop left from an earlier enrolment would otherwise end this one at its first wait.
    m_bStop = false;
    StopCardReader();
    // "0" collects on a controller's reader, "1" on the USB device. Any other value, an empty
    // setting included, asks the operator to choose.
    if (m_strCollectType == QLatin1String("0")) {
        CaptureOnController();
    } else if (m_strCollectType == QLatin1String("1")) {
        EnrollOnUsbDevice();
    } else {
        m_pPrompts->ShowMessage(this, QStringLiteral("please select finger deivce !"),
                                QStringLiteral("please select finger deivce !"), 0);
    }
}

void CManualAddStaff::ConnectDeviceManager()
{
    // Each capture connects anew. Without this, a second capture would have every signal delivered
    // twice.
    DisconnectDeviceManager();
    if (!m_pDeviceManager)
        return;
    connect(m_pDeviceManager, &DeviceOperManager::ListenMessageSignal, this, &CManualAddStaff::ORVOListenMessageSlot);
    connect(m_pDeviceManager, &DeviceOperManager::OpereMessageSignal, this, &CManualAddStaff::OpereMessageSlot);
}

void CManualAddStaff::DisconnectDeviceManager()
{
    if (!m_pDeviceManager)
        return;
    disconnect(m_pDeviceManager, &DeviceOperManager::ListenMessageSignal, this,
               &CManualAddStaff::ORVOListenMessageSlot);
    disconnect(m_pDeviceManager, &DeviceOperManager::OpereMessageSignal, this, &CManualAddStaff::OpereMessageSlot);
}

void CManualAddStaff::CaptureOnController()
{
    // StartControllerCapture indexes the door and reader parts without a check, so an incomplete
    // id has to stop here.
    if (m_strFingerReaderId == QLatin1String("none") || m_readerIdParts.size() < 3) {
        m_pPrompts->ShowMessage(this, QStringLiteral("please select fingerreader !"),
                                QStringLiteral("please select fingerreader !"), 0);
        return;
    }
    m_nCaptureCounter = 0;
    // The controller takes one capture at a time: a request waits for the one
    // before unless its template has come meanwhile.
    const qint64 nSince = m_lastControllerCapture.msecsTo(QDateTime::currentDateTime());
    // With the last request 5 seconds ago, this waits the remaining 15. An arriving template sets
    // m_lastControllerCapture back a day, which makes the condition true and ends the wait early.
    if (nSince < kControllerCaptureSpacingMsec) {
        ReaderWait::Until(int(kControllerCaptureSpacingMsec - nSince), [this] {
            return m_bStop
                   || m_lastControllerCapture.msecsTo(QDateTime::currentDateTime()) >= kControllerCaptureSpacingMsec;
        });
    }
    if (m_bStop)
        return;
    m_lastControllerCapture = QDateTime::currentDateTime();
    StartControllerCapture();
    // The template is not returned here: it comes through ORVOListenMessageSlot, during this wait
    // or after it.
    Pump(2000);
}

void CManualAddStaff::StartControllerCapture()
{
    // OnFingerPrintLoad stopped the card reader already, but the wait for the spacing may lie in
    // between, and StartReadCard could have started it again.
    StopCardReader();
    // Connected before the task is queued, so that no answer to it can be missed.
    ConnectDeviceManager();
    m_nCaptureDoor = m_readerIdParts[1].toInt();
    m_nCaptureReader = m_readerIdParts[2].toInt();
    if (m_bStop)
        return;
    // Set before the task is handed over: ORVOListenMessageSlot drops a template that arrives
    // while this is false.
    m_bCaptureRequested = true;
    if (m_pDeviceManager)
        m_pDeviceManager->AddTaskCollectFingerprint(m_readerIdParts[0].toInt(), m_nCaptureDoor, m_nCaptureReader);
    PlaySound("fingerprint1.wav");
}

// A device code of 0 or more decides alone. A negative one means the message carries no code, and
// the sender's IP is compared with that of the chosen controller; OpereMessageSlot passes -1 for
// this reason.
bool CManualAddStaff::FromCaptureController(const QString& strIP, int nDeviceCode)
{
    if (m_readerIdParts.size() < 3)
        return false;
    if (nDeviceCode >= 0)
        return nDeviceCode == m_readerIdParts[0].toInt();
    const DEVICE* pDevice = m_pMain->FindDeviceByID(m_readerIdParts[0]);
    return pDevice && pDevice->DEVICE_IP == strIP;
}

void CManualAddStaff::ORVOListenMessageSlot(QString strIP, ACCESS_CARDEVENT orvoMessage)
{
    // Only the fingerprint this dialog asked the chosen controller for: a
    // capture at another controller's door of the same number, or one nobody
    // here asked for, belongs to someone else.
    if (!m_bCaptureRequested || orvoMessage.ALARM_TYPE != kFingerprintCaptured
        || !FromCaptureController(strIP, orvoMessage.DEVICE_CODE)
        || orvoMessage.CHANNEL_SEQ != m_readerIdParts[1].toInt())
        return;
    // One request takes one template: a repeated event is ignored from here on.
    m_bCaptureRequested = false;
    // Worked out before storing, with the same correction StoreTemplate makes, so the page is told
    // the slot that is really filled. A next slot of 0, as after deleting all fingerprints, gives
    // 1 in both places.
    const int nSlot = m_nNextSlot >= 1 && m_nNextSlot <= 3 ? m_nNextSlot : 1;
    StoreTemplate(orvoMessage.FINGERPRINT_DATA);
    // A day back is far beyond the spacing, so the next capture starts without waiting.
    m_lastControllerCapture = QDateTime::currentDateTime().addDays(-1);
    ++m_nCaptureCounter;
    // The event brings a template but no image, hence the empty path.
    AddFingerPrintInfo(QString(), 1, nSlot);
    PlaySound("fingerprint3.wav");
    AdvanceNextSlot();
}

void CManualAddStaff::OpereMessageSlot(QString strIP, DEVICE_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage,
                                       DEVICE_OPER_TASK_TYPE task)
{
    // The manager reports on other tasks and controllers too; those messages are not for the
    // enrolment.
    if (task != OPER_TASK_COLLECT_FINGERPRINT || !FromCaptureController(strIP, -1))
        return;
    // The request is over, so a template that still turns up later is not taken as its answer.
    if (emMsgType == OPER_MSG_NOT_LOGIN || emMsgType == OPER_MSG_FAILED)
        m_bCaptureRequested = false;
    if (emMsgType == OPER_MSG_NOT_LOGIN) {
        m_pPrompts->ShowMessage(this, QStringLiteral("error"), strMessage, 0);
    } else if (emMsgType == OPER_MSG_FAILED) {
        if (strMessage.contains(QLatin1String("SendCollectFingerPrintCmd")))
            ShowError(Tr("SendCollectFingerPrintCmdERROR"));
        else
            ShowError(strMessage);
    } else {
        // Other messages are no failure: the request stays open and the spacing keeps its start.
        return;
    }
    // The spacing starts again at the failure, so a new attempt waits up to the full 20 seconds.
    m_lastControllerCapture = QDateTime::currentDateTime();
    ExcuteScript(QStringLiteral("OnShowbtnReLoadFinger"));
}

void CManualAddStaff::EnrollOnUsbDevice()
{
    FingerprintReader* pDevice = FingerDevice();
    m_nCaptureCounter = 0;
    QString strSamplePath;
    QString strTemplate;
    if (!Pump(100))
        return;

    // Ends an enrolment without a template: ReadTemplate is called for 0 samples and its result
    // ignored. The page is told only when the operator has not stopped it himself.
    const auto endEnrolment = [&](bool bTellPage) {
        pDevice->ReadTemplate(&strTemplate, 0);
        if (bTellPage)
            ExcuteScript(QStringLiteral("OnShowbtnReLoadFinger"));
    };

    int nSample = 0;
    int nRetries = 0;
    // nSample moves on only after a good sample, so a failed one is taken again under the same
    // number.
    while (nSample < kSamples) {
        const int nResult = pDevice->EnrollWithImages(&strSamplePath, nSample, m_nNextSlot);
        // Looked at before the result: after a stop, an error from the device is of no interest to
        // the operator.
        if (m_bStop) {
            endEnrolment(false);
            return;
        }
        if (nResult != FingerprintReader::kResultOk) {
            m_pPrompts->ShowMessage(this, Tr("deivce error"), FingerprintErrorText(nResult), 0);
            // A missing device ends at once, since repeating cannot help.
            if (nResult == FingerprintReader::kResultNoDevice || nRetries >= kSampleRetries) {
                endEnrolment(true);
                return;
            }
            ++nRetries;
            continue;
        }
        // The retries are counted per sample: trouble with the first leaves the second its full
        // number.
        nRetries = 0;
        AddFingerPrintInfo(strSamplePath, 0, m_nNextSlot);
        // After the last sample there is no finger to wait for and no prompt to show, so the loop
        // ends before both.
        if (++nSample == kSamples)
            break;
        if (!Pump(1000))
            return;
        // The finger must be lifted between samples, so that each one is a new placement. nSample
        // is already raised here: 1 after the first sample.
        if (!pDevice->WaitFingerLeave(nSample)) {
            endEnrolment(!m_bStop);
            return;
        }
        if (!Pump(1000))
            return;
        ExcuteScript(QStringLiteral("ResetFingerPrintHintInfo"), {Tr("please collection  fingerprint again ")});
        if (!Pump(500))
            return;
    }

    // Merges the three samples into the one template that is stored.
    const int nResult = pDevice->ReadTemplate(&strTemplate, kSamples);
    if (nResult == FingerprintReader::kResultOk) {
        const int nSlot = m_nNextSlot >= 1 && m_nNextSlot <= 3 ? m_nNextSlot : 1;
        // Stored before the page is told, because AddFingerPrintInfo sends the fingerprint count
        // as it stands then. The next slot moves on last, since StoreTemplate still needs the
        // current one.
        StoreTemplate(strTemplate);
        ++m_nCaptureCounter;
        AddFingerPrintInfo(strSamplePath, 1, nSlot);
        PlaySound("fingerprint3.wav");
        ExcuteScript(QStringLiteral("OnShowbtnReLoadFinger"));
        AdvanceNextSlot();
    } else if (!m_bStop) {
        m_pPrompts->ShowMessage(this, Tr("deivce error"), FingerprintErrorText(nResult), 0);
        ExcuteScript(QStringLiteral("OnShowbtnReLoadFinger"));
    }
}

void CManualAddStaff::StoreTemplate(const QString& strTemplate)
{
    // Slots run from 1 to 3 and the array from 0. Anything outside falls back to slot 1, such as
    // the 0 that OnDeleteFingerPint leaves after clearing all.
    if (m_nNextSlot < 1 || m_nNextSlot > 3)
        m_nNextSlot = 1;
    m_strFinger[m_nNextSlot - 1] = strTemplate;
    m_nFingerCount = std::min(m_nFingerCount + 1, 3);
}

void CManualAddStaff::AdvanceNextSlot()
{
    // Goes 1, 2, 3 and back to 1, so a fourth fingerprint in a row replaces the first.
    m_nNextSlot = m_nNextSlot >= 3 ? 1 : m_nNextSlot + 1;
}

// nFinished is 0 for a single sample taken and 1 once the template is stored.
void CManualAddStaff::AddFingerPrintInfo(const QString& strPath, int nFinished, int nSlot)
{
    ExcuteScript(QStringLiteral("AddFingerPrintInfo"), {strPath, nFinished, m_nFingerCount, nSlot});
}

void CManualAddStaff::StopReadFinger()
{
    StopEnrolment();
    DisconnectDeviceManager();
}

// An index from 1 to 3 clears that slot, and the next enrolment fills it: after deleting 2, the
// new template goes into 2. Any other index clears all three.
void CManualAddStaff::OnDeleteFingerPint(int nFingerIndex)
{
    if (nFingerIndex >= 1 && nFingerIndex <= 3) {
        // A slot already empty does not count.
        if (!m_strFinger[nFingerIndex - 1].isEmpty())
            m_nFingerCount = std::max(m_nFingerCount - 1, 0);
        m_strFinger[nFingerIndex - 1].clear();
        m_nNextSlot = nFingerIndex;
        return;
    }
    for (QString& strFinger : m_strFinger)
        strFinger.clear();
    m_nFingerCount = 0;
    m_nNextSlot = 0;
}

// --- The sample images --------------------------------------------------------------

void CManualAddStaff::ClearTempFingerImages()
{
    QDir().mkpath(FingerImageFolder());
    // Images left from an earlier opening would otherwise be filed by MoveFingerImages under the
    // next person saved.
    for (int nSlot = 1; nSlot <= 3; ++nSlot)
        for (int nSample = 1; nSample <= kSamples; ++nSample)
            QFile::remove(TempFingerImage(nSlot, nSample));
}

void CManualAddStaff::MoveFingerImages(QString strOldID, QString strNewID)
{
    // A new person has no old id. Taking the new one for it skips the renaming part below.
    if (strOldID.isEmpty())
        strOldID = strNewID;
    QString strFolder = FingerImageFolder();
    // If the folder cannot be created, the images go to the application's own folder.
    if (!QDir().mkpath(strFolder))
        strFolder = AppPaths::ApplicationDir();
    for (int nSlot = 1; nSlot <= 3; ++nSlot) {
        for (int nSample = 1; nSample <= kSamples; ++nSample) {
            const QString strStored = StoredFingerImage(strFolder, strNewID, nSlot, nSample);
            const QString strTemp = TempFingerImage(nSlot, nSample);
            bool bFresh = false;
            if (QFile::exists(strTemp)) {
                // QFile::rename does not overwrite, so the earlier image has to go first.
                QFile::remove(strStored);
                bFresh = QFile::rename(strTemp, strStored);
                QFile::remove(strTemp);
            }
            if (strNewID == strOldID)
                continue;
            // A sample taken in this opening is newer than the old id's image of
            // the same slot and sample: it stays, the old image goes.
            const QString strOld = StoredFingerImage(strFolder, strOldID, nSlot, nSample);
            if (!QFile::exists(strOld))
                continue;
            // When the id changes from A1 to B2, A1's image of slot 1, sample 1 becomes B2's,
            // unless a fresh sample has just taken that name.
            if (!bFresh) {
                QFile::remove(strStored);
                QFile::rename(strOld, strStored);
            }
            QFile::remove(strOld);
        }
    }
}
