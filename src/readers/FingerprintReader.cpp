/*
 * Takes fingerprint samples through a library loaded at run time, prompts the user by sound and
 * merges the samples into a template. The constructor settles the library path and Load resolves
 * the functions; one that is missing is null, which the methods test before they call it.
 * EnrollWithImages takes and saves a sample, WaitFingerLeave waits for the finger to be lifted,
 * and ReadTemplate merges the samples and closes the device. They share the handle m_nDevice,
 * where 0 means closed, and stopRequested, which ends the sampling loops and their waits early.
 */
#include "FingerprintReader.h"

#include "AppPaths.h"
#include "CSerialPort.h"
#include "EffectSoundPlayer.h"
#include "Helpers.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "ReaderNotifier.h"
#include "ReaderWait.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibrary>

#include <vector>

namespace {

// The serial variant: COM1 at 57600 baud, 8 data bits, no parity, one stop bit.
constexpr int kSerialBaudRate = 57600;
constexpr int kSerialDataBits = 8;

// One sample: attempts while no finger is read, and the waits around them.
constexpr int kSampleAttempts = 7;
constexpr int kPromptWaitMsec = 20000;
constexpr int kBeforeSampleMsec = 10;
constexpr int kRetryWaitMsec = 1000;
constexpr int kRetryExtraMsec = 200;
constexpr int kAfterImageMsec = 1000;
constexpr int kAfterSaveMsec = 100;
// Statuses of a sample that end the attempts.
constexpr int kFirstFatalStatus = 145;
constexpr int kLastFatalStatus = 150;

// Waiting for the finger to leave.
constexpr int kLeaveAttempts = 15;
constexpr int kLeaveSoundMsec = 2000;
constexpr int kLeavePauseMsec = 1000;

// Merging.
constexpr int kSamplesPerFinger = 3;
constexpr int kShortestUsableTemplate = 11;
constexpr int kTemplateBytes = 256;

// A blank image: the device fills what it did not see with this grey value.
constexpr unsigned char kBlankGrey = 0xD0;
constexpr int kBlankProbe = 37700;
constexpr int kBlankFrom = 37960;
constexpr int kBlankTail = 12;

const char* const kBoxTitle = "NO";

bool IsFatal(int nStatus)
{
    return nStatus >= kFirstFatalStatus && nStatus <= kLastFatalStatus;
}

// Tests one pixel first, then scans from kBlankFrom up to the last kBlankTail bytes, which are
// left out. A single differing byte among those tested makes the image count as not blank. The
// vector must hold FP_IMAGE_BYTES bytes.
bool IsBlank(const std::vector<unsigned char>& image)
{
    if (image[kBlankProbe] != kBlankGrey)
        return false;
    for (int i = kBlankFrom; i < FP_IMAGE_BYTES - kBlankTail; ++i) {
        if (image[size_t(i)] != kBlankGrey)
            return false;
    }
    return true;
}

void Announce(const QString& strText)
{
    emit ReaderNotifier::instance()->informationBox(QString::fromLatin1(kBoxTitle), strText);
}

}  // namespace

const char* const FingerprintReader::kDefaultLibrary = "liborvo_fingerprint.so";

FingerprintReader::FingerprintReader(const QString& strLibraryPath)
    : FingerprintReader(strLibraryPath, std::make_unique<EffectSoundPlayer>())
{
}

FingerprintReader::FingerprintReader(const QString& strLibraryPath, std::unique_ptr<SoundPlayer> pPlayer)
    : m_pSerialPort(std::make_unique<CSerialPort>()), m_pPlayer(std::move(pPlayer))
{
    // A null player is replaced by the default one, so the other methods use m_pPlayer without a
    // test.
    if (!m_pPlayer)
        m_pPlayer = std::make_unique<EffectSoundPlayer>();
    QString strPath = strLibraryPath;
    // The caller's path comes first, then the configured one, then the default library beside the
    // executable.
    if (strPath.isEmpty())
        strPath = IniConfigHelp().GetFingerPrintLibrary();
    if (strPath.isEmpty())
        strPath = AppPaths::BesideExecutable(QString::fromLatin1(kDefaultLibrary));
    Load(strPath);
}

FingerprintReader::~FingerprintReader()
{
    // Closed while m_pCloseDevice still points into the loaded library; after unload() the pointer
    // could no longer be called.
    CloseDevice();
    if (m_pLibrary)
        m_pLibrary->unload();
}

void FingerprintReader::Load(const QString& strLibraryPath)
{
    // Only the file named: a relative name would be searched for along the
    // library path, where anything could answer to it.
    const QFileInfo file(strLibraryPath);
    auto pLibrary = std::make_unique<QLibrary>(file.absoluteFilePath());
    if (!file.isAbsolute() || !file.isFile() || !pLibrary->load()) {
        Announce(QStringLiteral("DLL is not loaded!"));
        return;
    }
    m_pLibrary = std::move(pLibrary);
    auto resolve = [this](const char* pName) {
        QFunctionPointer pFunction = m_pLibrary->resolve(pName);
        // A missing function does not end the loading: the others are still resolved, and a
        // message goes out for each missing name.
        if (!pFunction)
            Announce(QStringLiteral("Linke to %1 Function is not OK!!!!").arg(QLatin1String(pName)));
        return pFunction;
    };
    m_pOpenDevice = reinterpret_cast<FpOpenDeviceFn>(resolve(FP_OPEN_DEVICE));
    m_pCloseDevice = reinterpret_cast<FpCloseDeviceFn>(resolve(FP_CLOSE_DEVICE));
    m_pReadInfo = reinterpret_cast<FpReadInfoFn>(resolve(FP_READ_INFO));
    m_pFetchImage = reinterpret_cast<FpFetchImageFn>(resolve(FP_FETCH_IMAGE));
    m_pMergeTwoSamples = reinterpret_cast<FpMergeTwoSamplesFn>(resolve(FP_MERGE_TWO_SAMPLES));
    m_pTakeSample = reinterpret_cast<FpTakeSampleFn>(resolve(FP_TAKE_SAMPLE));
    m_pMergeSamples = reinterpret_cast<FpMergeSamplesFn>(resolve(FP_MERGE_SAMPLES));
}

bool FingerprintReader::OpenDevice()
{
    // An open device is kept, so the methods can call this freely before they use the handle.
    if (m_nDevice == 0 && m_pOpenDevice)
        m_nDevice = m_pOpenDevice();
    return m_nDevice != 0;
}

void FingerprintReader::CloseDevice()
{
    if (m_nDevice != 0 && m_pCloseDevice)
        m_pCloseDevice(m_nDevice);
    // Reset even without a close function to call, so that the next OpenDevice asks for a new
    // handle.
    m_nDevice = 0;
}

void FingerprintReader::Play(const char* pSoundKey)
{
    // The sound files lie beside the executable, named through the language table.
    const QString strFile = QString::fromUtf8(TranslateText(pSoundKey));
    m_pPlayer->play(QFileInfo(strFile).isAbsolute() ? strFile : AppPaths::BesideExecutable(strFile));
}

void FingerprintReader::Wait(int nMsec)
{
    ReaderWait::Until(nMsec, [this] { return stopRequested; });
}

// nMsec is the upper limit: the wait ends as soon as the prompt has finished, or at once where
// nothing plays.
void FingerprintReader::WaitForPrompt(int nMsec)
{
    ReaderWait::Until(nMsec, [this] { return stopRequested || !m_pPlayer->isPlaying(); });
}

// Takes sample nSample, counted from 0, and saves its image. *pImagePath is written when the image
// was saved and otherwise left alone; the return value is the status of the last step reached.
int FingerprintReader::EnrollWithImages(QString* pImagePath, int nSample, int nFingerSlot)
{
    stopRequested = false;
    const char* pPrompt = nSample == 0 ? "fingerprint1.wav" : "fingerprintAgain.wav";
    if (!OpenDevice() || !m_pTakeSample)
        return kResultNoDevice;

    int nStatus = kResultNoDevice;
    for (int nAttempt = 0; nAttempt < kSampleAttempts && !stopRequested; ++nAttempt) {
        Play(pPrompt);
        Wait(kBeforeSampleMsec);
        nStatus = m_pTakeSample(m_nDevice, static_cast<unsigned char>(nSample));
        // Lets the prompt finish, for 20 seconds at most, before the sound is started again or the
        // image fetched.
        WaitForPrompt(kPromptWaitMsec);
        // Status 147 lies within 145 to 150 and ends the loop just as a success does; a status
        // outside that range is tried again, up to 7 attempts in all.
        if (nStatus == kResultOk || IsFatal(nStatus))
            break;
        Play(pPrompt);
        Wait(kRetryWaitMsec);
        Wait(kRetryExtraMsec);
    }

    // Filled with 0, which differs from the blank grey 0xD0, so an image that was not fetched does
    // not pass for a blank one.
    std::vector<unsigned char> image(FP_IMAGE_BYTES, 0);
    if (!stopRequested && nStatus == kResultOk) {
        nStatus = m_pFetchImage ? m_pFetchImage(m_nDevice, image.data()) : kResultNoDevice;
        Wait(kAfterImageMsec);
        WaitForPrompt(kPromptWaitMsec);
    }
    // The library may report success for an image on which it saw nothing; such a sample is turned
    // down here, before it is saved.
    if (nStatus == kResultOk && IsBlank(image))
        nStatus = kResultUnusable;
    // A sample stopped before its image was fetched has no image to save.
    if (nStatus == kResultOk && !stopRequested) {
        const QString strPath = SaveImage(image.data(), nSample, nFingerSlot);
        if (strPath.isEmpty())
            return kResultNotSaved;
        *pImagePath = strPath;
        Wait(kAfterSaveMsec);
    }
    return nStatus;
}

QString FingerprintReader::SaveImage(const unsigned char* pImage, int nSample, int nFingerSlot)
{
    // A 24-bit bitmap, each grey value in all three colours.
    QImage bitmap(FP_IMAGE_WIDTH, FP_IMAGE_HEIGHT, QImage::Format_RGB888);
    for (int y = 0; y < FP_IMAGE_HEIGHT; ++y) {
        // Rows are reached through scanLine because QImage pads them to a 4-byte boundary. The
        // source has no padding: x = 5 in row 2 is byte 2 * FP_IMAGE_WIDTH + 5 and fills bytes 15
        // to 17 of the bitmap's line.
        uchar* pLine = bitmap.scanLine(y);
        for (int x = 0; x < FP_IMAGE_WIDTH; ++x) {
            const uchar nGrey = pImage[y * FP_IMAGE_WIDTH + x];
            pLine[3 * x] = pLine[3 * x + 1] = pLine[3 * x + 2] = nGrey;
        }
    }
    // Finger slot 2 and sample 0 give PersonfingPrint_2_1.bmp: the name counts samples from 1.
    const QString strPath = QStringLiteral("%1/PersonfingPrint_%2_%3.bmp")
                                .arg(AppPaths::ApplicationDir())
                                .arg(nFingerSlot)
                                .arg(nSample + 1);
    // The earlier image of this slot and sample goes first, so that a failed save does not leave
    // the old picture under the name.
    QFile::remove(strPath);
    return bitmap.save(strPath, "BMP") ? strPath : QString();
}

// Finds out whether the finger is still there by sampling again and again. False means the loop
// ended without a failed sample: after 15 tries, by a stop request or for want of a device.
bool FingerprintReader::WaitFingerLeave(int nSample)
{
    stopRequested = false;
    OpenDevice();
    for (int nAttempt = 0; nAttempt < kLeaveAttempts && !stopRequested && m_nDevice != 0 && m_pTakeSample;
         ++nAttempt) {
        Play("fingerprintLeave.wav");
        int nStatus = m_pTakeSample(m_nDevice, static_cast<unsigned char>(nSample));
        WaitForPrompt(kLeaveSoundMsec);
        // A status from 145 to 150 is not taken as a lifted finger; it is treated like a good
        // sample and the loop goes on.
        if (IsFatal(nStatus))
            nStatus = kResultOk;
        // No finger could be sampled: it has been lifted.
        if (nStatus != kResultOk)
            return true;
        Wait(kLeavePauseMsec);
    }
    return false;
}

int FingerprintReader::ReadTemplate(QString* pTemplate, int nSampleCount)
{
    // Fewer than three samples are not merged: the device is closed and kResultOk returned with
    // *pTemplate untouched, so that result alone does not mean a template was written.
    if (nSampleCount < kSamplesPerFinger) {
        CloseDevice();
        return kResultOk;
    }
    OpenDevice();
    stopRequested = false;
    if (m_nDevice == 0 || !m_pMergeSamples)
        return kResultNoDevice;
    unsigned char buffer[FP_TEMPLATE_BUFFER_BYTES] = {};
    unsigned char nLength = 0;
    int nStatus = m_pMergeSamples(m_nDevice, kSamplesPerFinger, buffer, &nLength);
    // Closed whatever the merge returned; the next call that needs the device opens it again.
    CloseDevice();
    // A reported length of 10 turns success into kResultUnusable, while 11 passes.
    if (nStatus == kResultOk && nLength < kShortestUsableTemplate)
        nStatus = kResultUnusable;
    // nLength serves the check above and does not limit the text, which is made from 256 bytes.
    // The buffer started zero-filled, so bytes the library did not write appear as zeros.
    if (nStatus == kResultOk)
        *pTemplate = BytesToHexString(reinterpret_cast<const char*>(buffer), kTemplateBytes);
    return nStatus;
}

// Returns 1 when the port was opened, 0 when Open refused, which includes a port that is already
// open, and -1 without a port object.
int FingerprintReader::OpenSerial()
{
    if (!m_pSerialPort)
        return -1;
    return m_pSerialPort->Open(m_nComPort, kSerialBaudRate, 0, kSerialDataBits, 0) ? 1 : 0;
}
