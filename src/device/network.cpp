// DeviceOper: the controller's network settings ("Network") and its account
// password, used by the network dialog on an object of its own after a login,
// and by the password task. Results are texts: "" on success, else what went
// wrong, as the dialog shows it.

#include "DeviceOper.h"

#include "ControllerLib.h"
#include "RecordFields.h"
#include "DeviceOperManager.h"

#include <QHostAddress>

#include <cstring>

namespace {

constexpr const char* kNetworkConfig = "Network";
constexpr int kNetworkWriteWaitMs = 1000;
constexpr int kPasswordWaitMs = 3000;

// A text that fills a NUL-terminated Latin-1 field: false when it is longer
// than the field holds or has a character Latin-1 lacks. Nothing is cut: a cut
// address or password would be another one.
template <size_t N>
bool FitsField(const QString& strText, const char (&)[N])
{
    if (strText.size() > int(N) - 1)
        return false;
    for (const QChar c : strText) {
        if (c.unicode() > 0xFF || c.unicode() == 0)
            return false;
    }
    return true;
}

template <size_t N>
void CopyField(const QString& strText, char (&field)[N])
{
    const QByteArray bytes = strText.toLatin1();
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), std::min(size_t(bytes.size()), N - 1));
}

// An IPv4 address in dotted decimal, as the controller takes it.
bool IsIpv4Text(const QString& strText)
{
    QHostAddress address;
    return address.setAddress(strText) && address.protocol() == QAbstractSocket::IPv4Protocol
           && address.toString() == strText;
}

QString AddressProblem(const QString& strText)
{
    return QStringLiteral("\"%1\" is not an IPv4 address.").arg(strText);
}

// Zeroes a record that held a password before it goes out of scope.
class AccountRecordGuard
{
public:
    explicit AccountRecordGuard(controllerlib::AccountRecord* pRecord) : m_pRecord(pRecord) {}
    ~AccountRecordGuard() { std::memset(static_cast<void*>(m_pRecord), 0, sizeof(*m_pRecord)); }
    AccountRecordGuard(const AccountRecordGuard&) = delete;
    AccountRecordGuard& operator=(const AccountRecordGuard&) = delete;

private:
    controllerlib::AccountRecord* m_pRecord;
};

}  // namespace

QString DeviceOper::GetNetworkCfg(QString* pMask, QString* pGateway)
{
    controllerlib::NetworkConfig config{};
    if (GetLoginHandle() == 0)
        return QStringLiteral("we haven't login a device yet!");
    controllerlib::SetMessageCallback(&DeviceOperManager::MessageCallback, DeviceOperManager::Instance());
    int nError = 0;
    if (!controllerlib::GetConfig(GetLoginHandle(), kNetworkConfig, -1, m_pConfigBuffer.get(), kConfigBufferSize,
                                  &nError, 0))
        return QStringLiteral("GetConfig=>%1 failed: %2...")
            .arg(QLatin1String(kNetworkConfig))
            .arg(controllerlib::GetLastError());
    int nParsed = 0;
    if (!controllerlib::ParseConfig(kNetworkConfig, m_pConfigBuffer.get(), &config, int(sizeof(config)), &nParsed))
        return QStringLiteral("Parse network jason failed.");
    if (config.ipAddress[0] == '\0' || config.subnetMask[0] == '\0' || config.gateway[0] == '\0')
        return QStringLiteral("Invalidate ip parameters.");
    if (pMask)
        *pMask = FieldText(config.subnetMask);
    if (pGateway)
        *pGateway = FieldText(config.gateway);
    return QString();
}

QString DeviceOper::SetNetworkCfg(const QString& strIP, const QString& strMask, const QString& strGateway)
{
    for (const QString& strAddress : {strIP, strMask, strGateway}) {
        if (!IsIpv4Text(strAddress))
            return AddressProblem(strAddress);
    }
    QString strMask0;
    QString strGateway0;
    const QString strRead = GetNetworkCfg(&strMask0, &strGateway0);
    if (!strRead.isEmpty())
        return strRead;

    // The record read just now; only the address fields change.
    controllerlib::NetworkConfig config{};
    int nParsed = 0;
    if (!controllerlib::ParseConfig(kNetworkConfig, m_pConfigBuffer.get(), &config, int(sizeof(config)), &nParsed))
        return QStringLiteral("Parse network jason failed.");
    config.interfaceValid = 1;
    CopyField(strIP, config.ipAddress);
    CopyField(strMask, config.subnetMask);
    CopyField(strGateway, config.gateway);

    std::memset(m_pConfigBuffer.get(), 0, kConfigBufferSize);
    if (!controllerlib::PackConfig(kNetworkConfig, &config, int(sizeof(config)), m_pConfigBuffer.get(),
                                   kConfigBufferSize))
        return QStringLiteral("Packet network json buffer failed.");
    int nError = 0;
    int nRestart = 0;
    if (!controllerlib::SetConfig(GetLoginHandle(), kNetworkConfig, -1, m_pConfigBuffer.get(), kConfigBufferSize,
                                  &nError, &nRestart, kNetworkWriteWaitMs))
        return QStringLiteral("SetupConfig=>%1 failed: %2...")
            .arg(QLatin1String(kNetworkConfig))
            .arg(controllerlib::GetLastError());
    return QString();
}

QString DeviceOper::ModifyDevicePassword(const QString& strUser, const QString& strOldPwd, const QString& strNewPwd)
{
    controllerlib::AccountRecord fresh{};
    controllerlib::AccountRecord old{};
    AccountRecordGuard freshGuard(&fresh);
    AccountRecordGuard oldGuard(&old);
    if (!FitsField(strUser, old.userName))
        return QStringLiteral("The user name is longer than %1 characters or holds characters a controller "
                              "cannot take.")
            .arg(sizeof(old.userName) - 1);
    if (!FitsField(strOldPwd, old.password) || !FitsField(strNewPwd, fresh.password))
        return QStringLiteral("The password is longer than %1 characters or holds characters a controller "
                              "cannot take.")
            .arg(sizeof(fresh.password) - 1);
    for (controllerlib::AccountRecord* pRecord : {&fresh, &old}) {
        pRecord->size = int32_t(sizeof(controllerlib::AccountRecord));
        CopyField(strUser, pRecord->userName);
    }
    CopyField(strOldPwd, old.password);
    CopyField(strNewPwd, fresh.password);
    if (!controllerlib::AccountOperate(GetLoginHandle(), controllerlib::ACCOUNT_CHANGE_PASSWORD, &fresh, &old,
                                       nullptr, kPasswordWaitMs))
        return QStringLiteral("%1 %2").arg(QStringLiteral("Modify password failed:")).arg(controllerlib::GetLastError());
    return QString();
}
