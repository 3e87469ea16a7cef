#include "CDevDoorParameter.h"

#include "CDataBase.h"
#include "DeviceOper.h"
#include "DialogMessages.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

#include <cstring>

namespace {

PageDialog::Frame DoorParameterFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("DevDoorParameter.html");
    frame.dialogSize = QSize(730, 580);
    frame.viewSize = QSize(730, 580);
    return frame;
}

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

// Door states as the controller and the cached door keep them.
constexpr int kStateNormal = 0;
constexpr int kStateClosed = 1;
constexpr int kStateOpen = 2;
// Door report actions of the main window.
constexpr int kReportOpened = 1;
constexpr int kReportClosed = 2;

constexpr int kNoSchedule = 255;
constexpr int kMaxHoldMs = 600000;
constexpr int kMinHoldMs = 250;
constexpr int kDefaultHoldMs = 2000;
constexpr int kMaxCloseSeconds = 9999;
constexpr int kDefaultCloseSeconds = 60;

class DoorParameterBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit DoorParameterBridge(CDevDoorParameter* pDialog) : PageBridge(pDialog), m_pDoorDlg(pDialog) {}

public slots:
    void OnAddCDevDoorParameter(QVariantList qListDev)
    {
        DeferPageCall(this, [this, qListDev] {
            if (m_pDoorDlg)
                m_pDoorDlg->OnAddCDevDoorParameter(qListDev);
        });
    }
    void OnClickNext(QString str)
    {
        if (m_pDoorDlg)
            m_pDoorDlg->OnClickNext(str);
    }

private:
    QPointer<CDevDoorParameter> m_pDoorDlg;
};

}  // namespace

const QStringList& CDevDoorParameter::TimeZoneNames()
{
    static const QStringList names{
        "GMT+00:00", "GMT+01:00", "GMT+02:00", "GMT+03:00", "GMT+03:30", "GMT+04:00", "GMT+04:30",
        "GMT+05:00", "GMT+05:30", "GMT+05:45", "GMT+06:00", "GMT+06:30", "GMT+07:00", "GMT+08:00",
        "GMT+09:00", "GMT+09:30", "GMT+10:00", "GMT+11:00", "GMT+12:00", "GMT+13:00", "GMT-01:00",
        "GMT-02:00", "GMT-03:00", "GMT-03:30", "GMT-04:00", "GMT-05:00", "GMT-06:00", "GMT-07:00",
        "GMT-08:00", "GMT-09:00", "GMT-10:00", "GMT-11:00", "GMT-12:00"};
    return names;
}

int CDevDoorParameter::BoundHoldTime(int nMs)
{
    if (nMs > kMaxHoldMs)
        return kMaxHoldMs;
    return nMs < kMinHoldMs ? kDefaultHoldMs : nMs;
}

int CDevDoorParameter::BoundCloseTimeout(int nSeconds)
{
    if (nSeconds > kMaxCloseSeconds)
        return kDefaultCloseSeconds;
    return nSeconds < 0 ? 0 : nSeconds;
}

CDevDoorParameter::CDevDoorParameter(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts,
                                     PageHost* pHost)
    : PageDialog(pParent, DoorParameterFrame(), pHost), m_pMain(pMain),
      m_pPrompts(pPrompts ? pPrompts : Prompts::Standard())
{
    setBridge(new DoorParameterBridge(this));
}

CDevDoorParameter::~CDevDoorParameter()
{
    DropController();
}

bool CDevDoorParameter::IsControllerLoggedIn() const
{
    return m_pOper && m_pOper->IsLogin();
}

void CDevDoorParameter::DropController()
{
    if (!m_pOper)
        return;
    m_pOper->LogoutDevice();
    m_pOper.reset();
}

void CDevDoorParameter::ShowError(const QString& strText)
{
    m_pPrompts->ShowMessage(this, Tr("error"), strText, 0);
}

void CDevDoorParameter::ClearTimeGroupInfo()
{
    host()->emitRow(QStringLiteral("ClearTimeGroupToList"), {});
}

void CDevDoorParameter::AddTimeGroupInfo(QVariantList qList)
{
    host()->emitRow(QStringLiteral("AddTimeGroupInfoToList"), qList);
}

bool CDevDoorParameter::OpenDoorParameter(DEVICE* pDevice, QString strDoor)
{
    // A login left from an opening that was never closed goes first.
    DropController();
    m_nDoor = strDoor.toInt();
    std::memset(&m_info, 0, sizeof(m_info));
    m_pDoor = nullptr;
    m_nNtpZone = -1;
    if (!pDevice)
        return false;
    for (DEVICE_DOOR& door : pDevice->doors) {
        if (door.DOOR_CODE == m_nDoor) {
            m_pDoor = &door;
            break;
        }
    }
    if (!m_pDoor)
        return false;

    m_pOper = std::make_unique<DeviceOper>();
    m_pOper->SetDeviceInfo(pDevice);
    m_pOper->LoginDevice(false);
    if (!m_pOper->GetDoorAccessControlCfg(m_nDoor, &m_info)) {
        ShowError(Tr("NET WORK GET ERROR!"));
        DropController();
        return false;
    }
    const QString strClock = m_pOper->GetDeviceTime();
    m_pDoor->OPEN_DOOR_MODE = short(m_info.open_method);
    int nZone = -1;
    if (!m_pOper->GetNtpTimeZone(&nZone)) {
        ShowError(Tr("NET WORK GET ERROR!"));
        DropController();
        return false;
    }
    m_nNtpZone = nZone;

    ExcuteScript(QStringLiteral("NTPTimeTimeZoneSelectClear"));
    const QStringList& zones = TimeZoneNames();
    for (int n = 0; n < zones.size(); ++n)
        ExcuteScript(QStringLiteral("NTPTimeTimeZoneSelectAdd"), {QString::number(n), zones[n]});

    m_pDevice = pDevice;
    m_nDeviceCode = pDevice->DEVICE_CODE;
    host()->emitRow(QStringLiteral("SetData"), PageValues(strClock));
    return true;
}

QVariantList CDevDoorParameter::PageValues(const QString& strClock) const
{
    QVariantList values;
    for (int n = 0; n < 23; ++n)
        values << QStringLiteral("0");
    const auto text = [](int nValue) { return QVariant(QString::number(nValue)); };
    values[0] = m_pDoor->DOOR_NAME;
    values[1] = text(m_info.hold_time);
    values[2] = text(m_info.close_timeout);
    values[3] = text(IndexToGroup(m_info.always_open_index));
    values[4] = text(IndexToGroup(m_info.holiday_index));
    values[5] = text(m_info.break_in_alarm);
    values[6] = text(m_info.repeat_enter_alarm);
    values[7] = text(m_info.not_closed_alarm);
    values[8] = text(m_info.duress_alarm);
    values[9] = text(m_info.door_sensor);
    values[10] = text(m_info.first_card_enable);
    values[11] = text(m_info.first_card_status);
    values[12] = text(IndexToGroup(m_info.first_card_index));
    const bool bAutoRemote = m_info.auto_remote_capable != 0 && m_info.auto_remote_enable != 0;
    values[13] = bAutoRemote ? QStringLiteral("1") : QString::number(m_info.remote_check);
    values[14] = text(m_info.door_state);
    if (strClock.isEmpty()) {
        values[15] = Tr("Get controller time failed!");
    } else {
        values[15] = strClock.mid(0, 4).toInt();
        values[16] = strClock.mid(5, 2).toInt();
        values[17] = strClock.mid(8, 2).toInt();
        values[18] = strClock.mid(11, 2).toInt();
        values[19] = strClock.mid(14, 2).toInt();
        values[20] = strClock.mid(17, 2).toInt();
    }
    if (bAutoRemote && m_info.auto_remote_index != kNoSchedule)
        values[21] = text(IndexToGroup(m_info.auto_remote_index));
    values[22] = text(m_nNtpZone);
    return values;
}

DEVICE* CDevDoorParameter::CurrentDevice()
{
    // The main window's cache may have been rebuilt while the dialog was
    // open: the controller is looked up again by its number.
    if (m_pMain)
        return m_pMain->FindDeviceByID(QString::number(m_nDeviceCode));
    return m_pDevice;
}

void CDevDoorParameter::OnAddCDevDoorParameter(QVariantList qListDev)
{
    DEVICE* pDevice = m_pDevice ? CurrentDevice() : nullptr;
    DEVICE_DOOR* pDoor = nullptr;
    if (pDevice) {
        for (DEVICE_DOOR& door : pDevice->doors)
            if (door.DOOR_CODE == m_nDoor)
                pDoor = &door;
    }
    if (!pDoor || !m_pOper) {
        // The controller went from the list, or the dialog was not opened on one.
        ShowError(Tr("DoorParameter set error!"));
        DropController();
        close();
        return;
    }
    // The form goes on top of the controller's record as it is now, not as it
    // was at the opening: what another write changed meanwhile (the opening
    // method) stays, and a refusal puts back what the controller really had.
    CFG_ACCESS_EVENT_INFO now{};
    if (m_pOper->GetDoorAccessControlCfg(m_nDoor, &now))
        m_info = now;
    const auto at = [&qListDev](int n) { return qListDev.value(n).toInt(); };
    const int nOldState = pDoor->OPEN_MODE;
    const int nNewState = at(0);
    // What the controller holds now: it goes back there when the database
    // refuses what the controller took.
    const auto held = m_info;
    const int nHold = BoundHoldTime(at(2));
    const int nClose = BoundCloseTimeout(at(3));

    m_info.door_state = nNewState;
    m_info.hold_time = nHold;
    m_info.close_timeout = nClose;
    m_info.always_open_index = GroupToIndex(at(4));
    m_info.holiday_index = GroupToIndex(at(5));
    m_info.break_in_alarm = at(6);
    m_info.not_closed_alarm = at(7);
    m_info.duress_alarm = at(8);
    m_info.door_sensor = at(9);
    m_info.first_card_enable = at(10);
    m_info.first_card_status = at(11);
    m_info.first_card_index = GroupToIndex(at(12));
    m_info.remote_check = at(13);
    if (m_info.remote_check != 0) {
        const int nGroup = at(15);
        if (nGroup == kNoSchedule) {
            // Verification at all times.
            m_info.remote_check = 1;
            m_info.auto_remote_enable = 0;
            m_info.auto_remote_index = kNoSchedule;
        } else {
            // Verification during that schedule only.
            m_info.remote_check = 0;
            m_info.auto_remote_enable = 1;
            m_info.auto_remote_index = GroupToIndex(nGroup);
        }
    } else {
        m_info.auto_remote_enable = 0;
    }
    const bool bSetClock = at(14) != 0;
    const int nZone = at(16);

    // The controller first: the stored door and the window's cache take the
    // door's values only once the controller holds them, so the screen never
    // shows a door setting the door does not have. A refusal keeps the dialog,
    // its login and what the operator typed.
    if (!m_pOper->SetDoorAccessControlCfg(QString::number(m_nDoor), m_info)) {
        m_info = held;
        ShowError(Tr("DoorParameter set error!"));
        return;
    }

    // The cached door keeps its hold time and close timeout unsigned.
    const auto applyDoor = [&](DEVICE_DOOR& door) {
        door.OPEN_MODE = nNewState;
        door.LOCK_HOLD_DURATION = nHold;
        door.CLOSE_TIMEOUT = nClose;
        door.CFG_VALUE1 = nHold;
        door.CFG_VALUE2 = nClose;
        door.OPEN_TIME_TEMP = QString::number(at(4));
        door.HOLIDAY_TIME_TEMP = QString::number(at(5));
    };
    DEVICE changed = *pDevice;
    for (DEVICE_DOOR& door : changed.doors)
        if (door.DOOR_CODE == m_nDoor)
            applyDoor(door);
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->ModifyDevice(changed)) {
        // The controller goes back to the stored values: left with the new ones
        // it would run what no list shows, until the next door write silently
        // put the stored ones back.
        const QString strDbError = Tr("DB OPERATOR error:") + pDb->GetLastError();
        const bool bBack = m_pOper->SetDoorAccessControlCfg(QString::number(m_nDoor), held);
        ShowError(strDbError + QLatin1Char('\n') + DoorAfterRefusedStore(bBack));
        if (bBack)
            m_info = held;
        else
            ReportDoorState(*pDevice, *pDoor, nOldState, nNewState);
        return;
    }
    applyDoor(*pDoor);
    ReportDoorState(*pDevice, *pDoor, nOldState, nNewState);

    // Zone and clock are the controller's alone: the door is stored whatever
    // becomes of them, and a failure leaves the dialog open to try again.
    bool bOk = true;
    if (nZone != m_nNtpZone) {
        bOk = m_pOper->SetNtpTimeZone(nZone);
        if (bOk)
            m_nNtpZone = nZone;
    }
    if (bOk && bSetClock)
        bOk = m_pOper->SyncDeviceTime(false);
    if (!bOk) {
        ShowError(Tr("DoorParameter set error!"));
        return;
    }
    m_pPrompts->ShowMessage(this, Tr("OK"), Tr("DoorParameter set ok!"), 2);
    DropController();
    close();
}

void CDevDoorParameter::ReportDoorState(const DEVICE& device, const DEVICE_DOOR& door, int nOldState, int nNewState)
{
    // What the controller now does at the door is shown.
    int nAction = 0;
    if (nNewState == kStateClosed || (nNewState == kStateNormal && nOldState == kStateOpen))
        nAction = kReportClosed;
    else if (nNewState == kStateOpen)
        nAction = kReportOpened;
    if (nAction != 0 && m_pMain)
        m_pMain->ShowDoorControlResult(door.DEVICE_CODE, door.DOOR_CODE, device.DEVICE_IP, door.DOOR_NAME, nAction);
}

void CDevDoorParameter::OnClickNext(QString) {}

void CDevDoorParameter::keyPressEvent(QKeyEvent* pEvent)
{
    // The controller login ends with the close button or a save, not by a key.
    if (pEvent->key() == Qt::Key_Escape)
        return;
    PageDialog::keyPressEvent(pEvent);
}

void CDevDoorParameter::closeEvent(QCloseEvent* pEvent)
{
    DropController();
    PageDialog::closeEvent(pEvent);
}

#include "CDevDoorParameter.moc"
