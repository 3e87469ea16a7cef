// DeviceOper: firmware upgrade. The library sends the file on a thread of the
// upgrade's own and reports the progress there; the controller object turns
// the reports into DeviceProcessSignal (0 to 99 percent, -1 done, -2 failed).

#include "DeviceOper.h"

#include "ControllerLib.h"

#include <QThread>

#include <algorithm>

namespace {

// Progress reports count in percent of this total.
constexpr int kProgressTotal = 100;
constexpr int kLastPercent = 99;
constexpr int kProgressDone = -1;
constexpr int kProgressFailed = -2;
// The controller writes the image into its flash and restarts after the last
// byte; the end is reported once it has had time for that. The waits block
// only the upgrade's own thread.
constexpr int kFinishPauseMs = 2000;
constexpr int kFinishPauses = 2;

}  // namespace

bool DeviceOper::StartUpgrade(const QString& strFilePath)
{
    StopUpgrade();
    const QString strIP = GetDeviceIP();
    if (strFilePath.isEmpty()) {
        emit DeviceProcessSignal(strIP, kProgressFailed, kProgressTotal, m_strUpgradeFileFailure);
        return false;
    }
    const QByteArray path = strFilePath.toLocal8Bit();
    const long lHandle =
        controllerlib::StartUpgrade(GetLoginHandle(), 0, path.constData(), &DeviceOper::UpgradeProgressCallback, this);
    m_lUpgradeHandle = lHandle;
    if (lHandle == 0) {
        emit DeviceProcessSignal(strIP, kProgressFailed, kProgressTotal, m_strUpgradeFileFailure);
        return false;
    }
    if (!controllerlib::SendUpgrade(lHandle))
        emit DeviceProcessSignal(strIP, kProgressFailed, kProgressTotal, m_strUpgradeFileFailure);
    else
        emit DeviceProcessSignal(strIP, 0, kProgressTotal, QString());
    return true;
}

void DeviceOper::StopUpgrade()
{
    const long lHandle = m_lUpgradeHandle.exchange(0);
    if (lHandle != 0)
        controllerlib::StopUpgrade(lHandle);
}

void DeviceOper::UpgradeProgressCallback(long lLoginHandle, long lUpgradeHandle, int nTotalSize, int nSendSize,
                                         void* pUser)
{
    if (pUser)
        static_cast<DeviceOper*>(pUser)->OnUpgradeProgress(lLoginHandle, lUpgradeHandle, nTotalSize, nSendSize);
}

void DeviceOper::OnUpgradeProgress(long lLoginHandle, long lUpgradeHandle, int nTotalSize, int nSendSize)
{
    if (lLoginHandle == 0 || lLoginHandle != GetLoginHandle() || lUpgradeHandle == 0)
        return;
    const QString strIP = GetDeviceIP();
    if (nTotalSize == 0) {
        if (nSendSize == kProgressDone) {
            for (int i = 0; i < kFinishPauses; ++i)
                QThread::msleep(kFinishPauseMs);
            emit DeviceProcessSignal(strIP, kProgressDone, kProgressTotal, QString());
        } else if (nSendSize == kProgressFailed) {
            emit DeviceProcessSignal(strIP, kProgressFailed, kProgressTotal, m_strUpgradeFileFailure);
        }
        return;
    }
    if (nTotalSize < 0)
        return;
    const qint64 nPercent = qint64(nSendSize) * kProgressTotal / nTotalSize;
    emit DeviceProcessSignal(strIP, int(std::clamp<qint64>(nPercent, 0, kLastPercent)), kProgressTotal, QString());
}
