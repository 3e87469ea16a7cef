/*
 * Searches the network for access controllers, lists the answers on a page and hands a chosen one
 * to the main window to be added or given other network settings. The search reports to the static
 * OnSearchDevice, which queues a copy to the dialog; OnSearchResult then filters it and appends it
 * to m_listFound. That list is what the page's later requests are looked up in, and an entry's
 * index plus one is its row number on the page. m_bSearching decides whether answers are still
 * taken, while m_bBusy marks the wait inside AutoSearchDev.
 */
#include "CAutoAddDev.h"

#include "DeviceOper.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "RecordFields.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <cstring>

namespace {

PageDialog::Frame AutoAddFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("AutoAddDev.html");
    frame.dialogSize = QSize(862, 472);
    frame.viewSize = QSize(862, 472);
    return frame;
}

// How often the busy wait of a new search looks whether the search was stopped.
constexpr int kBusyPollMs = 10;

bool IsAccessControllerType(const QString& strType)
{
    for (const char* pName : controllerlib::kDeviceTypeNames)
        if (strType == QLatin1String(pName))
            return true;
    return false;
}

// A text into a record's fixed field, cut to fit with its closing NUL.
template <size_t N>
void PutField(char (&field)[N], const QString& strText)
{
    // At most N - 1 bytes are kept, 15 for a field of 16, so the zeros set next always leave a
    // closing NUL and nothing of a longer earlier text.
    const QByteArray bytes = strText.toLatin1().left(int(N) - 1);
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

class AutoAddBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit AutoAddBridge(CAutoAddDev* pDialog) : PageBridge(pDialog), m_pAuto(pDialog) {}

public slots:
    void AutoSearchDev()
    {
        // AutoSearchDev runs an event loop of its own for a while, so it is deferred rather than
        // run inside the page's call.
        DeferPageCall(this, [this] {
            if (m_pAuto)
                m_pAuto->AutoSearchDev();
        });
    }
    void StopSearchDev()
    {
        // Called directly: m_bSearching falls at once, and the poll in a waiting AutoSearchDev
        // sees it and ends the wait.
        if (m_pAuto)
            m_pAuto->StopSearchDev();
    }
    void GetAutoSearchDlg()
    {
        if (m_pAuto)
            m_pAuto->GetAutoSearchDlg();
    }
    void AddDevice(QString strIP)
    {
        DeferPageCall(this, [this, strIP] {
            if (m_pAuto)
                m_pAuto->AddDevice(strIP);
        });
    }
    void OnSearchDlgClickModifyIp(QString strIP, QString strSubnet, QString strGateway)
    {
        DeferPageCall(this, [this, strIP, strSubnet, strGateway] {
            if (m_pAuto)
                m_pAuto->OnSearchDlgClickModifyIp(strIP, strSubnet, strGateway);
        });
    }
    void OnClickNext(QString str)
    {
        if (m_pAuto)
            m_pAuto->OnClickNext(str);
    }
    void OnClickManualAdd()
    {
        DeferPageCall(this, [this] {
            if (m_pAuto)
                m_pAuto->OnClickManualAdd();
        });
    }

private:
    QPointer<CAutoAddDev> m_pAuto;
};

}  // namespace

CAutoAddDev::CAutoAddDev(QWidget* pParent, MainWindowServices* pMain, PageHost* pHost)
    : PageDialog(pParent, AutoAddFrame(), pHost), m_pMain(pMain)
{
    setBridge(new AutoAddBridge(this));
}

CAutoAddDev::~CAutoAddDev()
{
    // The search joins its thread: no answer names this dialog afterwards.
    DeviceOper::StopSearchDevice();
}

void CAutoAddDev::OnPageLoadedSteps()
{
    ExcuteScript(QStringLiteral("initDevInfoList"));
}

// The result is a type number, not a count of doors: the four-door model gives 3. The tests look
// for a part of the model text and the first match wins, so their order matters. An unknown model
// gets 1, like the one-door models.
int CAutoAddDev::DoorTypeOfModel(const QString& strModel)
{
    if (strModel.contains(QLatin1String(controllerlib::kModelTwoDoor)))
        return 2;
    for (const char* pModel : controllerlib::kModelOneDoor)
        if (strModel.contains(QLatin1String(pModel)))
            return 1;
    if (strModel.contains(QLatin1String(controllerlib::kModelFourDoor)))
        return 3;
    return 1;
}

void CAutoAddDev::OnSearchDevice(const SEARCHED_DEVICE* pDevice, void* pUser)
{
    // An answer without a mac is dropped because the mac is what tells controllers apart in the
    // list.
    if (!pDevice || !pUser || FieldText(pDevice->mac).isEmpty()
        || !IsAccessControllerType(FieldText(pDevice->deviceType)))
        return;
    auto* pDialog = static_cast<CAutoAddDev*>(pUser);
    // The record is copied because the queued call runs after this callback has returned. With the
    // dialog as its context, Qt discards the call if the dialog is destroyed first.
    const SEARCHED_DEVICE copy = *pDevice;
    QMetaObject::invokeMethod(
        pDialog, [pDialog, copy] { pDialog->OnSearchResult(copy); }, Qt::QueuedConnection);
}

void CAutoAddDev::OnSearchResult(const SEARCHED_DEVICE& device)
{
    // Answers queued before a stop can still arrive after it and are dropped here.
    if (!m_bSearching)
        return;
    // Kept before the filters below, so GetAutoSearchDlg can show a controller that never entered
    // the list.
    m_lastFound = device;
    const QString strIP = FieldText(device.ip);
    QString strMessage;
    // An address the main window rejects is left out of the list; without a main window this check
    // is skipped.
    if (m_pMain && !m_pMain->CheckDevIPRepeat(-1, strIP, strMessage, false))
        return;
    const QString strMac = FieldText(device.mac);
    // A controller that answers several times is listed once, by its mac.
    for (const SEARCHED_DEVICE& found : m_listFound)
        if (FieldText(found.mac) == strMac)
            return;
    // The row is made before the append, hence the + 1: with three controllers listed the new one
    // gets number 4.
    const QVariantList row =
        PageRow(m_listFound.size() + 1, device, strIP, FieldText(device.subnetMask), FieldText(device.gateway));
    m_listFound.append(device);
    host()->emitRow(QStringLiteral("AddSearchDevToList"), row);
}

QVariantList CAutoAddDev::PageRow(int nNumber, const SEARCHED_DEVICE& device, const QString& strIP,
                                  const QString& strMask, const QString& strGateway) const
{
    // A port of 0 is shown as the default port, while the record in the list keeps its 0.
    return {uint(nNumber), FieldText(device.mac), strIP, strMask, strGateway,
            device.port == 0 ? kDefaultPort : int(device.port)};
}

void CAutoAddDev::AutoSearchDev()
{
    // A repeated request is ignored only during the wait below. Once that is over, or after a
    // stop, a request starts a fresh search with an empty list.
    if (m_bBusy && m_bSearching)
        return;
    m_bBusy = true;
    m_bSearching = false;
    DeviceOper::StopSearchDevice();
    m_listFound.clear();
    ExcuteScript(QStringLiteral("clearAllDevInfoList"));
    // The dialog goes along as the user pointer that OnSearchDevice casts back, so it must stay a
    // CAutoAddDev pointer.
    DeviceOper::StartSearchDevice(&CAutoAddDev::OnSearchDevice, this, 0);
    // Answers are queued to this dialog and handled when the loop below runs, by which time the
    // flag is true.
    m_bSearching = true;

    // The first answers come in while the call lasts; the search goes on after.
    QPointer<CAutoAddDev> pSelf(this);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kBusyPollMs);
    // A stop is noticed within about one poll interval. The dialog can also be destroyed while the
    // loop runs, so the guarded pointer is tested before the flag.
    connect(&poll, &QTimer::timeout, &loop, [&loop, pSelf] {
        if (!pSelf || !pSelf->m_bSearching)
            loop.quit();
    });
    // The time limit ends only the wait; m_bSearching stays true and later answers are still
    // listed.
    QTimer::singleShot(m_nBusyMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    if (pSelf)
        m_bBusy = false;
}

void CAutoAddDev::StopSearchDev()
{
    // The flag falls first, so that answers already queued are dropped when they are delivered.
    m_bSearching = false;
    DeviceOper::StopSearchDevice();
    close();
}

void CAutoAddDev::OnBtnClickClose()
{
    DeviceOper::StopSearchDevice();
    m_listFound.clear();
    close();
}

// Shows the latest answer as row 1, writing the default port into the kept record when the
// controller told none.
void CAutoAddDev::GetAutoSearchDlg()
{
    if (m_lastFound.port == 0)
        m_lastFound.port = kDefaultPort;
    ExcuteScript(QStringLiteral("AddDevInfoToList"),
                 {1, FieldText(m_lastFound.mac), FieldText(m_lastFound.ip), FieldText(m_lastFound.subnetMask),
                  FieldText(m_lastFound.gateway), int(m_lastFound.port)});
}

// Looks the controller up by address among those found and answers the page with one OnAddDev row:
// true when the main window took it, false when it refused, is absent or the address is not
// listed.
void CAutoAddDev::AddDevice(QString strIP)
{
    for (const SEARCHED_DEVICE& found : m_listFound) {
        if (FieldText(found.ip) != strIP)
            continue;
        DEVICE device;
        device.DEVICE_IP = FieldText(found.ip);
        // A controller that tells its port is reached there.
        if (found.port != 0)
            device.DEVICE_PORT = found.port;
        device.DEVICE_SN.clear();
        // A user or password that is empty or blank leaves the value a new DEVICE record starts
        // with.
        const QString strUser = FieldText(found.loginUser).trimmed();
        if (!strUser.isEmpty())
            device.DEVICE_LOGIN_USER = strUser;
        const QString strPwd = FieldText(found.loginPassword).trimmed();
        if (!strPwd.isEmpty())
            device.DEVICE_LOGIN_PWD = strPwd;
        device.SOFTWARE_VERSION = FieldText(found.softwareVersion);
        device.SUBNET_MASK = FieldText(found.subnetMask);
        device.GATEWAY = FieldText(found.gateway);
        device.DEVICE_Type = DoorTypeOfModel(FieldText(found.model));
        if (m_pMain && m_pMain->AddSearchedDevices(device)) {
            host()->emitRow(QStringLiteral("OnAddDev"), {true});
            return;
        }
        // Only the first entry with this address is tried; a refusal goes straight to the false
        // answer.
        break;
    }
    host()->emitRow(QStringLiteral("OnAddDev"), {false});
}

void CAutoAddDev::OnSearchDlgClickModifyIp(QString strIP, QString strSubnet, QString strGateway)
{
    if (!m_pMain)
        return;
    // A copy: the network dialog may hand a change back into the list meanwhile.
    const QList<SEARCHED_DEVICE> found = m_listFound;
    // The address, mask and gateway are passed on as the page sent them; the password and the mac
    // come from the search answer.
    for (const SEARCHED_DEVICE& device : found)
        if (FieldText(device.ip) == strIP)
            m_pMain->ShowSearchedDevNetConfig(strIP, strSubnet, strGateway, FieldText(device.loginPassword),
                                              FieldText(device.mac));
}

void CAutoAddDev::ModifyAutoDev(DEVICE de, QString)
{
    for (int n = 0; n < m_listFound.size(); ++n) {
        SEARCHED_DEVICE& device = m_listFound[n];
        // SEARCH_INFO has to carry the mac here, since the address may be the very thing that was
        // changed.
        if (FieldText(device.mac) != de.SEARCH_INFO)
            continue;
        PutField(device.gateway, de.GATEWAY);
        PutField(device.subnetMask, de.SUBNET_MASK);
        PutField(device.ip, de.DEVICE_IP);
        PutField(device.loginUser, de.DEVICE_LOGIN_USER);
        PutField(device.loginPassword, de.DEVICE_LOGIN_PWD);
        // Entries are not removed singly, so the index still gives the row the controller was
        // listed under: index 2 is row 3.
        host()->emitRow(QStringLiteral("ChangeSearchDevToList"),
                        {uint(n + 1), FieldText(device.mac), de.DEVICE_IP, de.SUBNET_MASK, de.GATEWAY,
                         int(device.port)});
    }
}

void CAutoAddDev::OnClickNext(QString) {}

void CAutoAddDev::OnClickManualAdd()
{
    // The search is ended and the dialog closed before the main window starts the manual adding,
    // which gets an empty text.
    m_bSearching = false;
    DeviceOper::StopSearchDevice();
    m_listFound.clear();
    close();
    if (m_pMain)
        m_pMain->OnAddManual(QString());
}

#include "CAutoAddDev.moc"
