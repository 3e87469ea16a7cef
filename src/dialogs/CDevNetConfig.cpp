#include "CDevNetConfig.h"

#include "CDataBase.h"
#include "DeviceOper.h"
#include "Helpers.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"
#include "RecordFields.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace {

PageDialog::Frame NetConfigFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("DevNetConfig.html");
    frame.dialogSize = QSize(385, 460);
    frame.viewSize = QSize(382, 440);
    return frame;
}

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

// The controller's restart is given a moment before the wait proper.
constexpr int kRestartFirstPauseMs = 20;

class NetConfigBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit NetConfigBridge(CDevNetConfig* pDialog) : PageBridge(pDialog), m_pNet(pDialog) {}

public slots:
    void OnDevConfig(QVariantList qListDev)
    {
        DeferPageCall(this, [this, qListDev] {
            if (m_pNet)
                m_pNet->OnDevConfig(qListDev);
        });
    }
    void OnBtnClickOK()
    {
        DeferPageCall(this, [this] {
            if (m_pNet)
                m_pNet->OnBtnClickOK();
        });
    }
    void OnClickNext(QString str)
    {
        if (m_pNet)
            m_pNet->OnClickNext(str);
    }

private:
    QPointer<CDevNetConfig> m_pNet;
};

}  // namespace

CDevNetConfig::CDevNetConfig(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, NetConfigFrame(), pHost), m_pMain(pMain),
      m_pPrompts(pPrompts ? pPrompts : Prompts::Standard())
{
    setBridge(new NetConfigBridge(this));
}

CDevNetConfig::~CDevNetConfig() = default;

void CDevNetConfig::ShowError(const char* pKey)
{
    m_pPrompts->ShowMessage(this, Tr("error"), Tr(pKey), 0);
}

void CDevNetConfig::ShowOK(const char* pKey)
{
    m_pPrompts->ShowMessage(this, Tr("OK"), Tr(pKey), 2);
}

std::unique_ptr<DeviceOper> CDevNetConfig::LoginTo(DEVICE device)
{
    auto pOper = std::make_unique<DeviceOper>();
    pOper->SetDeviceInfo(&device);
    pOper->LoginDevice(false);
    return pOper;
}

bool CDevNetConfig::OpenSearchedDevNetConfig(const controllerlib::SearchedDevice& record, int nDeviceCode)
{
    DEVICE device;
    device.DEVICE_CODE = nDeviceCode;
    device.DEVICE_IP = FieldText(record.ip);
    device.SUBNET_MASK = FieldText(record.subnetMask);
    device.GATEWAY = FieldText(record.gateway);
    device.SEARCH_INFO = FieldText(record.mac);
    const QString strPwd = FieldText(record.loginPassword);
    device.DEVICE_LOGIN_PWD = strPwd.isEmpty() ? IniConfigHelp::GetDefaultDevicePwd() : strPwd;
    return OpenDevNetConfig(device, false);
}

bool CDevNetConfig::OpenDevNetConfig(DEVICE device, bool bInDataBase)
{
    QString strMask = device.SUBNET_MASK;
    QString strGateway = device.GATEWAY;
    if (strMask.isEmpty()) {
        std::unique_ptr<DeviceOper> pOper = LoginTo(device);
        QString strReadMask, strReadGateway;
        const bool bRead = pOper->IsLogin() && pOper->GetNetworkCfg(&strReadMask, &strReadGateway).isEmpty();
        pOper->LogoutDevice();
        pOper.reset();
        if (!bRead) {
            ShowError("NET WORK GET ERROR!");
            // A found controller is still worth setting up: its address is
            // what the operator came to change.
            if (bInDataBase)
                return false;
        } else {
            strMask = strReadMask;
            strGateway = strReadGateway;
        }
    }

    m_strCurIP = device.DEVICE_IP;
    m_strSearchInfo = device.SEARCH_INFO;
    m_strSubnet = strMask;
    m_strGateway = strGateway;
    m_nDeviceCode = device.DEVICE_CODE;
    m_strDeviceId = QString::number(device.DEVICE_CODE);
    m_strCurPwd = device.DEVICE_LOGIN_PWD;
    m_bInDataBase = bInDataBase;
    SendData();
    return true;
}

void CDevNetConfig::SendData()
{
    QVariantMap map;
    map.insert(QStringLiteral("DeviceID"), m_nDeviceCode);
    map.insert(QStringLiteral("DeviceCurIP"), m_strCurIP);
    map.insert(QStringLiteral("SubNet"), m_strSubnet);
    map.insert(QStringLiteral("GetWay"), m_strGateway);
    // The page keeps it in a masked field only.
    map.insert(QStringLiteral("DeviceCurPwd"), m_strCurPwd);
    map.insert(QStringLiteral("bDbHas"), m_bInDataBase ? QStringLiteral("1") : QStringLiteral("0"));
    host()->emitRow(QStringLiteral("SetData"), {map});
}

void CDevNetConfig::OnDevConfig(QVariantList qListDev)
{
    const QString strNewIP = qListDev.value(0).toString().trimmed();
    const QString strMask = qListDev.value(1).toString().trimmed();
    const QString strGateway = qListDev.value(2).toString().trimmed();
    const QString strLoginPwd = qListDev.value(3).toString();
    const QString strNewPwd = qListDev.value(4).toString();
    if (strMask.isEmpty() || strGateway.isEmpty()) {
        ShowError("SubNet and GetWay is not null");
        return;
    }
    // Every address reaches the controller as dotted IPv4, whatever the page
    // let through.
    int nAddress = 0;
    for (const QString& strAddress : {strNewIP, strMask, strGateway}) {
        if (!strAddress.isEmpty() && !IpTextToNumber(nAddress, strAddress.toStdString())) {
            ShowError("The IP address, subnet mask and gateway must each be four numbers from 0 to 255 joined by dots.");
            return;
        }
    }

    DEVICE device;
    if (m_bInDataBase) {
        if (m_pMain)
            device = m_pMain->GetDeviceByID(m_strDeviceId.toInt());
    } else {
        device.DEVICE_IP = m_strCurIP;
        device.SUBNET_MASK = m_strSubnet;
        device.GATEWAY = m_strGateway;
        device.DEVICE_LOGIN_PWD = m_strCurPwd;
        device.SEARCH_INFO = m_strSearchInfo;
        m_strDeviceId = QStringLiteral("-2");
    }

    const bool bNewIP = !strNewIP.isEmpty() && strNewIP != m_strCurIP;
    if (bNewIP && m_pMain) {
        QString strMessage;
        if (!m_pMain->CheckDevIPRepeat(m_strDeviceId.toInt(), strNewIP, strMessage, true))
            return;
    }

    bool bChanged = false;
    if (!strLoginPwd.isEmpty() && strLoginPwd != m_strCurPwd) {
        device.DEVICE_LOGIN_PWD = strLoginPwd;
        m_strCurPwd = strLoginPwd;
        bChanged = true;
    }

    // A new mask or gateway is the controller's as much as a new address is.
    const bool bNewNetwork = strMask != m_strSubnet || strGateway != m_strGateway;
    bool bKeepOpen = false;
    if (bNewIP || bNewNetwork || (!strNewPwd.isEmpty() && strNewPwd != m_strCurPwd)) {
        std::unique_ptr<DeviceOper> pOper = LoginTo(device);
        bool bRestart = false;
        if (!strNewIP.isEmpty() || bNewNetwork) {
            const QString strAddress = strNewIP.isEmpty() ? m_strCurIP : strNewIP;
            if (!pOper->SetNetworkCfg(strAddress, strMask, strGateway).isEmpty()) {
                ShowError("NET WORK SET ERROR!");
            } else {
                ShowOK("NET WORK SET OK!");
                device.DEVICE_IP = strAddress;
                device.SUBNET_MASK = strMask;
                device.GATEWAY = strGateway;
                bChanged = true;
                bRestart = true;
            }
        }
        if (!strNewPwd.isEmpty()) {
            if (!pOper->ModifyDevicePassword(device.DEVICE_LOGIN_USER, strLoginPwd, strNewPwd).isEmpty()) {
                ShowError("PASSWORD SET ERROR!");
            } else {
                device.DEVICE_LOGIN_PWD = strNewPwd;
                ShowOK("PASSWORD WORK SET OK!");
                bChanged = true;
                bRestart = true;
            }
        }
        if (bRestart)
            pOper->RebootDevice();
        pOper->LogoutDevice();
        // A controller that took none of it is as it was: the dialog stays with
        // what the operator typed, to try again or close.
        bKeepOpen = !bRestart;
        if (bRestart) {
            hide();
            QThread::msleep(kRestartFirstPauseMs);
            QCoreApplication::processEvents();
            QThread::msleep(ulong(m_nRestartPauseMs));
            QCoreApplication::processEvents();
        }
        pOper.reset();
    }

    if (bChanged) {
        if (m_bInDataBase) {
            // The controller has changed already: a store that failed is said,
            // or the client would look for it where it no longer is.
            if (!CDataBase::GetInstance()->ModifyDevice(device))
                m_pPrompts->ShowMessage(this, Tr("error"),
                                        Tr("DB OPERATOR error:") + CDataBase::GetInstance()->GetLastError(), 0);
            if (m_pMain)
                m_pMain->ModifyDevice(false, device);
        } else if (m_pMain) {
            m_pMain->ModifySearchedDevice(device, m_strCurIP);
        }
    }
    if (!bKeepOpen)
        close();
}

void CDevNetConfig::OnBtnClickOK()
{
    ShowError("PASSWORD SET ERROR!");
}

void CDevNetConfig::OnClickNext(QString) {}

#include "CDevNetConfig.moc"
