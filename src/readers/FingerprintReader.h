#pragma once

#include "FingerprintDeviceApi.h"

#include <QString>

#include <memory>

class CSerialPort;
class QLibrary;
class SoundPlayer;

// The USB fingerprint device on the operator's desk, through its library loaded
// at run time. Enrolment takes three samples of a finger with spoken prompts,
// saves each sample as a bitmap for the page, and asks the device for the merged
// template. Runs on the GUI thread; its waits keep events running, so the dialog
// can set stopRequested from a slot to end a wait early.
class FingerprintReader
{
public:
    // Results besides the device's own statuses.
    static constexpr int kResultOk = 0;
    static constexpr int kResultNoDevice = -1;       // or, for a sample, no image yet
    static constexpr int kResultNotSaved = -2;       // the sample's image could not be written
    static constexpr int kResultUnusable = 151;      // a blank image or a template too short to use
    // The library this program installs beside the executable: it finds no device.
    static const char* const kDefaultLibrary;

    // Loads the library from strLibraryPath, which must be absolute; empty means
    // the FingerPrintLibrary setting, or kDefaultLibrary beside the executable.
    // Failures are announced through ReaderNotifier; every operation then fails
    // with kResultNoDevice. Prompts play through pPlayer, or the sound device.
    explicit FingerprintReader(const QString& strLibraryPath = QString());
    FingerprintReader(const QString& strLibraryPath, std::unique_ptr<SoundPlayer> pPlayer);
    ~FingerprintReader();

    FingerprintReader(const FingerprintReader&) = delete;
    FingerprintReader& operator=(const FingerprintReader&) = delete;

    // Takes sample nSample (0 to 2) of the finger in nFingerSlot and saves its
    // image; *pImagePath is set when the result is kResultOk.
    int EnrollWithImages(QString* pImagePath, int nSample, int nFingerSlot);
    // Waits until the finger has been lifted; false when it stayed, the device
    // went or a stop was requested.
    bool WaitFingerLeave(int nSample);
    // With nSampleCount 3 merges the samples into *pTemplate (hex); with fewer
    // only releases the device and returns kResultOk.
    int ReadTemplate(QString* pTemplate, int nSampleCount);
    // Opens the serial variant's port; -1 without a serial port object.
    int OpenSerial();

    // Set by the dialog to end a running wait or sample; each operation clears it.
    bool stopRequested = false;

private:
    void Load(const QString& strLibraryPath);
    bool OpenDevice();
    void CloseDevice();
    void Play(const char* pSoundKey);
    // Handles events for nMsec, or until a stop is requested.
    void Wait(int nMsec);
    // Handles events until the prompt has finished, at most nMsec.
    void WaitForPrompt(int nMsec);
    QString SaveImage(const unsigned char* pImage, int nSample, int nFingerSlot);

    int m_nComPort = 1;
    std::unique_ptr<CSerialPort> m_pSerialPort;
    int m_nDevice = 0;
    FpOpenDeviceFn m_pOpenDevice = nullptr;
    FpCloseDeviceFn m_pCloseDevice = nullptr;
    FpReadInfoFn m_pReadInfo = nullptr;
    FpFetchImageFn m_pFetchImage = nullptr;
    FpMergeTwoSamplesFn m_pMergeTwoSamples = nullptr;
    FpTakeSampleFn m_pTakeSample = nullptr;
    FpMergeSamplesFn m_pMergeSamples = nullptr;
    std::unique_ptr<QLibrary> m_pLibrary;
    std::unique_ptr<SoundPlayer> m_pPlayer;
};
