#include "CDevNetConfig.h"

#include "CDataBase.h"
#include "ControllerCalls.h"
#include "DeviceOper.h"
#include "Helpers.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"
#include "RecordFields.h"

#include <QCloseEvent>
#include <QList>
#include <QPair>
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

// One change: what the controller is to take, then what it took, what was
// stored and, when the database refused, what was put back.
struct CDevNetConfig::Change
{
    DEVICE device;  // then as changed
    bool bInDataBase = false;
    bool bControllerWork = false;
    bool bWriteNetwork = false;
    QString strAddress;
    QString strMask;
    QString strGateway;
    QString strLoginPwd;
    QString strNewPwd;
    int nRestartPauseMs = 0;
    // The controller as it was: the address the search knows a found
    // controller by, and where a refused store puts a registered one back.
    QString strOldIP;
    QString strOldMask;
    QString strOldGateway;
    QString strOldPwd;

    // The version the store left (device.nRowVersion is the one read).
    qint64 nStoredVersion = 0;
    // The login password the client keeps was corrected.
    bool bPasswordCorrected = false;

    bool bChanged = false;
    bool bRestart = false;
    bool bNetworkTaken = false;
    bool bPasswordTaken = false;
    // Language keys of what the controller answered, each with whether it is
    // good news; said together in one box.
    QList<QPair<const char*, bool>> told;
    bool bStored = true;
    // Refused for another client's store since the dialog read the controller.
    bool bOvertaken = false;
    QString strDbError;
    bool bPutBack = false;
};

CDevNetConfig::CDevNetConfig(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, NetConfigFrame(), pHost), m_pMain(pMain),
      m_pPrompts(pPrompts ? pPrompts : Prompts::Standard()), m_pCalls(new ControllerCalls(this))
{
    setBridge(new NetConfigBridge(this));
}

// A change still running ends first, with its store.
CDevNetConfig::~CDevNetConfig() = default;

bool CDevNetConfig::IsWorking() const
{
    return m_pCalls->IsRunning();
}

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
    // A read of an earlier opening is waited for no more; a running change
    // is this dialog's controller's.
    if (m_bReading)
        AbandonReading();
    if (m_pCalls->RefusedWhileRunning(m_pPrompts, this))
        return false;
    if (bInDataBase && m_pMain) {
        // A registered controller as stored now: another client may have
        // changed its address or password since the window read it.
        const int nCode = device.DEVICE_CODE;
        const QString strName = CDataBase::DeviceRowName(device);
        if (!m_pMain->ReloadDeviceRecord(nCode)) {
            m_pPrompts->ShowMessage(this, Tr("error"),
                                    Tr("DB OPERATOR error:") + CDataBase::GetInstance()->GetLastError(), 0);
            return false;
        }
        const DEVICE* pStored = m_pMain->FindDeviceByID(QString::number(nCode));
        if (!pStored) {
            m_pPrompts->ShowMessage(this, Tr("error"),
                                    CDataBase::OtherOperatorText(CDataBase::VersionedRow::Controller,
                                                                 CDataBase::RowAtVersion::Gone, strName),
                                    0);
            return false;
        }
        device = *pStored;
    }
    m_nReadVersion = device.nRowVersion;
    if (!device.SUBNET_MASK.isEmpty()) {
        Fill(device, device.SUBNET_MASK, device.GATEWAY, bInDataBase);
        return true;
    }
    struct Read
    {
        bool bRead = false;
        QString strMask;
        QString strGateway;
    };
    auto pRead = std::make_shared<Read>();
    m_bReading = true;
    m_pCalls->Run(
        [device, pRead] {
            std::unique_ptr<DeviceOper> pOper = LoginTo(device);
            pRead->bRead = pOper->IsLogin() && pOper->GetNetworkCfg(&pRead->strMask, &pRead->strGateway).isEmpty();
            pOper->LogoutDevice();
        },
        [this, device, bInDataBase, pRead] {
            m_bReading = false;
            if (pRead->bRead) {
                Fill(device, pRead->strMask, pRead->strGateway, bInDataBase);
                return;
            }
            ShowError("NET WORK GET ERROR!");
            // A found controller is still worth setting up: its address is
            // what the operator came to change.
            if (bInDataBase)
                close();
            else
                Fill(device, device.SUBNET_MASK, device.GATEWAY, bInDataBase);
        });
    return true;
}

void CDevNetConfig::Fill(const DEVICE& device, const QString& strMask, const QString& strGateway, bool bInDataBase)
{
    m_strCurIP = device.DEVICE_IP;
    m_strSearchInfo = device.SEARCH_INFO;
    m_strSubnet = strMask;
    m_strGateway = strGateway;
    m_nDeviceCode = device.DEVICE_CODE;
    m_strDeviceId = QString::number(device.DEVICE_CODE);
    m_strCurPwd = device.DEVICE_LOGIN_PWD;
    m_bInDataBase = bInDataBase;
    SendData();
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
    if (m_pCalls->RefusedWhileRunning(m_pPrompts, this))
        return;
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

    auto pChange = std::make_shared<Change>();
    Change& change = *pChange;
    DEVICE& device = change.device;
    if (m_bInDataBase) {
        if (m_pMain)
            device = m_pMain->GetDeviceByID(m_strDeviceId.toInt());
        device.nRowVersion = m_nReadVersion;
        // Before anything reaches the controller: a controller another
        // client changed or deleted since the dialog read it is not written.
        CDataBase* pDb = CDataBase::GetInstance();
        bool bOvertaken = false;
        if (!pDb->DeviceAtVersion(device, &bOvertaken)) {
            m_pPrompts->ShowMessage(this, Tr("error"),
                                    bOvertaken ? pDb->GetLastError()
                                               : Tr("DB OPERATOR error:") + pDb->GetLastError(),
                                    0);
            if (bOvertaken)
                TakeStoredAfterRefusal();
            return;
        }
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
    // The window may not take a new address or password of this controller
    // now; asked before the controller is called.
    if (m_bInDataBase && m_pMain) {
        DEVICE connection = device;
        if (bNewIP)
            connection.DEVICE_IP = strNewIP;
        if (!strNewPwd.isEmpty())
            connection.DEVICE_LOGIN_PWD = strNewPwd;
        else if (!strLoginPwd.isEmpty())
            connection.DEVICE_LOGIN_PWD = strLoginPwd;
        if (const QString strRefusal = m_pMain->ConnectionEditRefusal(connection); !strRefusal.isEmpty()) {
            m_pPrompts->ShowMessage(this, Tr("error"), strRefusal, 0);
            return;
        }
    }

    change.strOldIP = m_strCurIP;
    change.strOldMask = device.SUBNET_MASK.isEmpty() ? m_strSubnet : device.SUBNET_MASK;
    change.strOldGateway = device.GATEWAY.isEmpty() ? m_strGateway : device.GATEWAY;
    QString strCurPwd = m_strCurPwd;
    if (!strLoginPwd.isEmpty() && strLoginPwd != m_strCurPwd) {
        device.DEVICE_LOGIN_PWD = strLoginPwd;
        strCurPwd = strLoginPwd;
        change.bChanged = true;
        change.bPasswordCorrected = true;
    }

    change.strOldPwd = device.DEVICE_LOGIN_PWD;

    // A new mask or gateway is the controller's as much as a new address is.
    const bool bNewNetwork = strMask != m_strSubnet || strGateway != m_strGateway;
    change.bInDataBase = m_bInDataBase;
    change.bControllerWork = bNewIP || bNewNetwork || (!strNewPwd.isEmpty() && strNewPwd != strCurPwd);
    change.bWriteNetwork = !strNewIP.isEmpty() || bNewNetwork;
    change.strAddress = strNewIP.isEmpty() ? m_strCurIP : strNewIP;
    change.strMask = strMask;
    change.strGateway = strGateway;
    change.strLoginPwd = strLoginPwd;
    change.strNewPwd = strNewPwd;
    change.nRestartPauseMs = m_nRestartPauseMs;
    if (!change.bControllerWork) {
        // Nothing for the controller: the store alone, at once.
        RunChange(&change);
        ChangeEnded(change);
        return;
    }
    m_pCalls->Run([pChange] { RunChange(pChange.get()); }, [this, pChange] { ChangeEnded(*pChange); });
}

void CDevNetConfig::RunChange(Change* pChange)
{
    Change& change = *pChange;
    DEVICE& device = change.device;
    if (change.bControllerWork) {
        std::unique_ptr<DeviceOper> pOper = LoginTo(device);
        if (change.bWriteNetwork) {
            if (!pOper->SetNetworkCfg(change.strAddress, change.strMask, change.strGateway).isEmpty()) {
                change.told.append({"NET WORK SET ERROR!", false});
            } else {
                change.told.append({"NET WORK SET OK!", true});
                device.DEVICE_IP = change.strAddress;
                device.SUBNET_MASK = change.strMask;
                device.GATEWAY = change.strGateway;
                change.bNetworkTaken = true;
            }
        }
        if (!change.strNewPwd.isEmpty()) {
            if (!pOper->ModifyDevicePassword(device.DEVICE_LOGIN_USER, change.strLoginPwd, change.strNewPwd)
                     .isEmpty()) {
                change.told.append({"PASSWORD SET ERROR!", false});
            } else {
                device.DEVICE_LOGIN_PWD = change.strNewPwd;
                change.told.append({"PASSWORD WORK SET OK!", true});
                change.bPasswordTaken = true;
            }
        }
        change.bRestart = change.bNetworkTaken || change.bPasswordTaken;
        // A controller that took none of it proves nothing of the login
        // password typed: nothing is stored.
        change.bChanged = change.bRestart;
        if (change.bRestart)
            pOper->RebootDevice();
        pOper->LogoutDevice();
        // The restarted controller is given its moment before the window
        // registers it again and logs in.
        if (change.bRestart)
            QThread::msleep(ulong(kRestartFirstPauseMs + change.nRestartPauseMs));
    }
    if (!change.bChanged || !change.bInDataBase)
        return;
    // The controller has changed already: the database takes what changed
    // of it alone (the address, mask and gateway; the password), and only
    // while the controller is still as the dialog read it.
    CDataBase* pDb = CDataBase::GetInstance();
    change.bStored = pDb->ModifyDeviceNetwork(device, change.bNetworkTaken,
                                              change.bPasswordTaken || change.bPasswordCorrected, &change.bOvertaken,
                                              &change.nStoredVersion);
    if (change.bStored)
        return;
    change.strDbError = pDb->GetLastError();
    // Left at its new address or password, the controller would be looked
    // for where it no longer is from the next start on: it goes back to what
    // the database holds.
    if (change.bRestart)
        change.bPutBack = PutBack(change);
}

bool CDevNetConfig::PutBack(const Change& change)
{
    std::unique_ptr<DeviceOper> pOper = LoginTo(change.device);
    if (!pOper->IsLogin()) {
        // Still restarting: one more moment.
        pOper.reset();
        QThread::msleep(ulong(kRestartFirstPauseMs + change.nRestartPauseMs));
        pOper = LoginTo(change.device);
    }
    bool bBack = pOper->IsLogin();
    if (bBack && change.bNetworkTaken)
        bBack = pOper->SetNetworkCfg(change.strOldIP, change.strOldMask, change.strOldGateway).isEmpty();
    // Back to the password the change logged in with, the one it had.
    if (bBack && change.bPasswordTaken)
        bBack = pOper->ModifyDevicePassword(change.device.DEVICE_LOGIN_USER, change.strNewPwd, change.strOldPwd)
                    .isEmpty();
    if (pOper->IsLogin()) {
        pOper->RebootDevice();
        pOper->LogoutDevice();
        QThread::msleep(ulong(kRestartFirstPauseMs + change.nRestartPauseMs));
    }
    return bBack;
}

void CDevNetConfig::ChangeEnded(const Change& change)
{
    QStringList lines;
    bool bFailed = false;
    for (const auto& told : change.told) {
        // What the controller took and then gave back is not news.
        if (change.bStored || !told.second)
            lines << Tr(told.first);
        bFailed = bFailed || !told.second;
    }
    if (!change.bStored) {
        bFailed = true;
        lines << (change.bOvertaken ? change.strDbError : Tr("DB OPERATOR error:") + change.strDbError);
        if (change.bRestart)
            lines << Tr(change.bPutBack ? "The controller is back on the address and password it had."
                                        : "The controller runs the new address or password, which are not stored: "
                                          "the client looks for it at the stored address with the stored password.");
    }
    // One box says it all: what took, what was refused.
    if (!lines.isEmpty())
        m_pPrompts->ShowMessage(this, Tr(bFailed ? "error" : "OK"), lines.join(QLatin1Char('\n')), bFailed ? 0 : 2);
    if (!change.bStored) {
        // Nothing is stored: the window keeps what it had (or, when another
        // client stored the controller, takes it as stored), the dialog what
        // the operator typed, to try again or close.
        if (change.bOvertaken)
            TakeStoredAfterRefusal();
        return;
    }
    if (change.bChanged) {
        m_strCurPwd = change.device.DEVICE_LOGIN_PWD;
        if (change.bInDataBase) {
            m_nReadVersion = change.nStoredVersion;
            // The window takes the controller as stored.
            DEVICE stored;
            if (m_pMain
                && CDataBase::GetInstance()->ReadStoredDevice(change.device.DEVICE_CODE, &stored)
                       == CDataBase::RowRead::Read) {
                m_pMain->ModifyDevice(false, stored);
            } else if (m_pMain) {
                DEVICE current = m_pMain->GetDeviceByID(change.device.DEVICE_CODE);
                if (current.DEVICE_CODE == change.device.DEVICE_CODE) {
                    current.DEVICE_IP = change.device.DEVICE_IP;
                    current.SUBNET_MASK = change.device.SUBNET_MASK;
                    current.GATEWAY = change.device.GATEWAY;
                    current.DEVICE_LOGIN_PWD = change.device.DEVICE_LOGIN_PWD;
                    current.nRowVersion = change.nStoredVersion;
                    m_pMain->ModifyDevice(false, current);
                }
            }
        } else if (m_pMain) {
            m_pMain->ModifySearchedDevice(change.device, change.strOldIP);
        }
    }
    // A controller that took none of it is as it was: the dialog stays with
    // what the operator typed, to try again or close.
    if (!change.bControllerWork || change.bRestart)
        close();
}

void CDevNetConfig::TakeStoredAfterRefusal()
{
    if (!m_pMain || !m_pMain->ReloadDeviceRecord(m_nDeviceCode))
        return;
    const DEVICE* pStored = m_pMain->FindDeviceByID(QString::number(m_nDeviceCode));
    if (!pStored)
        return;
    // The page is not filled again: it keeps what the operator typed.
    m_strCurIP = pStored->DEVICE_IP;
    if (!pStored->SUBNET_MASK.isEmpty()) {
        m_strSubnet = pStored->SUBNET_MASK;
        m_strGateway = pStored->GATEWAY;
    }
    m_strCurPwd = pStored->DEVICE_LOGIN_PWD;
    m_nReadVersion = pStored->nRowVersion;
}

void CDevNetConfig::AbandonReading()
{
    m_bReading = false;
    m_pCalls->Abandon(nullptr);
}

void CDevNetConfig::closeEvent(QCloseEvent* pEvent)
{
    // Closed while the controller is read: nothing is shown or said of it. A
    // change goes on and says its outcome.
    if (m_bReading)
        AbandonReading();
    PageDialog::closeEvent(pEvent);
}

void CDevNetConfig::OnBtnClickOK()
{
    ShowError("PASSWORD SET ERROR!");
}

void CDevNetConfig::OnClickNext(QString) {}

#include "CDevNetConfig.moc"
