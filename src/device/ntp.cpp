// DeviceOper: the time zone of the controller's "NTP" configuration, which
// the door-parameter dialog reads and sets on an object of its own.

#include "DeviceOper.h"

#include "ControllerLib.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr const char* kNtpConfig = "NTP";
constexpr int kNtpWaitMs = 5000;
// The zone of an offset the controllers do not know: +8:00.
constexpr int kFallbackZone = 13;

}  // namespace

int DeviceOper::NtpZoneOfOffset(int nOffsetSeconds)
{
    const int* pBegin = std::begin(controllerlib::kNtpZoneOffsets);
    const int* pEnd = std::end(controllerlib::kNtpZoneOffsets);
    const int* pFound = std::find(pBegin, pEnd, nOffsetSeconds);
    return pFound == pEnd ? kFallbackZone : int(pFound - pBegin);
}

// The "NTP" record read into *pConfig: the step that failed, or Done.
DeviceOper::NtpStep DeviceOper::ReadNtpConfig(controllerlib::NtpConfig* pConfig)
{
    std::memset(static_cast<void*>(pConfig), 0, sizeof(*pConfig));
    pConfig->size = int32_t(sizeof(*pConfig));
    std::memset(m_pConfigBuffer.get(), 0, kConfigBufferSize);
    int nError = 0;
    if (!controllerlib::GetConfig(GetLoginHandle(), kNtpConfig, -1, m_pConfigBuffer.get(), kConfigBufferSize, &nError,
                                  kNtpWaitMs))
        return NtpStep::Transfer;
    int nParsed = 0;
    if (!controllerlib::ParseConfig(kNtpConfig, m_pConfigBuffer.get(), pConfig, int(sizeof(*pConfig)), &nParsed))
        return NtpStep::Format;
    return NtpStep::Done;
}

// The record packed and written: the step that failed, or Done. The write
// carries the length of the packed text, not the whole buffer.
DeviceOper::NtpStep DeviceOper::WriteNtpConfig(const controllerlib::NtpConfig& config)
{
    std::memset(m_pConfigBuffer.get(), 0, kConfigBufferSize);
    if (!controllerlib::PackConfig(kNtpConfig, &config, int(sizeof(config)), m_pConfigBuffer.get(), kConfigBufferSize))
        return NtpStep::Format;
    int nError = 0;
    int nRestart = 0;
    if (!controllerlib::SetConfig(GetLoginHandle(), kNtpConfig, -1, m_pConfigBuffer.get(),
                                  int(strnlen(m_pConfigBuffer.get(), kConfigBufferSize)), &nError, &nRestart,
                                  kNtpWaitMs))
        return NtpStep::Transfer;
    return NtpStep::Done;
}

bool DeviceOper::GetNtpTimeZone(int* pZone)
{
    if (GetLoginHandle() == 0 || !pZone)
        return false;
    controllerlib::NtpConfig config{};
    if (ReadNtpConfig(&config) != NtpStep::Done)
        return false;
    *pZone = config.time_zone;
    return true;
}

bool DeviceOper::SetNtpTimeZone(int nZone)
{
    if (GetLoginHandle() == 0)
        return false;
    controllerlib::NtpConfig config{};
    if (ReadNtpConfig(&config) != NtpStep::Done)
        return false;
    if (config.time_zone == nZone)
        return true;
    // Without a login nothing is written: the controller does not have the zone.
    if (GetLoginHandle() == 0)
        return false;
    config.time_zone = nZone;
    return WriteNtpConfig(config) == NtpStep::Done;
}

QString DeviceOper::SyncNtpTimeZone()
{
    if (GetLoginHandle() == 0)
        return QStringLiteral("we haven't login a device yet!");
    controllerlib::NtpConfig config{};
    const NtpStep read = ReadNtpConfig(&config);
    if (read == NtpStep::Transfer)
        return QStringLiteral("GetNewDevConfig=>%1 failed: %2...")
            .arg(QLatin1String(kNtpConfig))
            .arg(controllerlib::GetLastError());
    if (read == NtpStep::Format)
        return QStringLiteral("Parse NTP jason failed.");
    const int nZone = NtpZoneOfOffset(QDateTime::currentDateTime().offsetFromUtc());
    if (config.time_zone == nZone || GetLoginHandle() == 0)
        return QString();
    config.time_zone = nZone;
    const NtpStep written = WriteNtpConfig(config);
    if (written == NtpStep::Format)
        return QStringLiteral("Packet network json buffer failed.");
    if (written == NtpStep::Transfer)
        return QStringLiteral("SetupConfig=>%1 failed: %2...")
            .arg(QLatin1String(kNtpConfig))
            .arg(controllerlib::GetLastError());
    return QString();
}
