#include "CDevDoorParameter.h"

#include "CDataBase.h"
#include "ControllerCalls.h"
#include "DeviceOper.h"
#include "DialogMessages.h"
#include "Language.h"
#include "ListedTimeGroups.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMap>
#include <QPointer>

#include <algorithm>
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

// What the opening reads from the controller, on the call's thread.
struct CDevDoorParameter::OpeningRead
{
    int nDoor = 0;
    bool bAccessRead = false;
    CFG_ACCESS_EVENT_INFO info{};
    QString strClock;
    bool bZoneRead = false;
    int nZone = -1;
};

// One save: what the page sent and what the dialog knew at the press, then
// what became of it on the call's thread.
struct CDevDoorParameter::Save
{
    int nDoor = 0;
    QVariantList form;
    // The record as the dialog knew it; then as the controller held it before
    // the write (it goes back there when the database refuses what the
    // controller took).
    CFG_ACCESS_EVENT_INFO held{};
    // The cached door with the form's values: what is stored of it is the
    // dialog's share alone (ModifyDoorParameters), so an edit of the same
    // controller made while the call runs stays.
    DEVICE_DOOR door;
    QString strIP;
    int nZone = -1;
    bool bSetZone = false;
    bool bSetClock = false;
    // The time groups the form names: slot -> the store the dialog listed.
    QMap<int, qint64> groups;

    CFG_ACCESS_EVENT_INFO written{};
    bool bWriteTried = false;
    bool bWritten = false;
    bool bStored = false;
    // A time group named is no longer the one listed.
    bool bGroupChanged = false;
    // The controller, and the version it was read at and left at by the store.
    int nDeviceCode = 0;
    QString strDeviceName;
    qint64 nReadVersion = 0;
    qint64 nStoredVersion = 0;
    // Another client stored the controller since the dialog read it.
    bool bOvertaken = false;
    QString strDbError;
    bool bPutBack = false;
    bool bZoneSet = false;
    bool bClockSet = false;
};

namespace {

// The form's positions on top of the controller's record.
void ApplyForm(const QVariantList& qListDev, CFG_ACCESS_EVENT_INFO* pInfo)
{
    const auto at = [&qListDev](int n) { return qListDev.value(n).toInt(); };
    CFG_ACCESS_EVENT_INFO& info = *pInfo;
    info.door_state = at(0);
    info.hold_time = CDevDoorParameter::BoundHoldTime(at(2));
    info.close_timeout = CDevDoorParameter::BoundCloseTimeout(at(3));
    info.always_open_index = CDevDoorParameter::GroupToIndex(at(4));
    info.holiday_index = CDevDoorParameter::GroupToIndex(at(5));
    info.break_in_alarm = at(6);
    info.not_closed_alarm = at(7);
    info.duress_alarm = at(8);
    info.door_sensor = at(9);
    info.first_card_enable = at(10);
    info.first_card_status = at(11);
    // A first-card group chosen while first card is off names nothing: the
    // door keeps the one it has.
    if (info.first_card_enable != 0)
        info.first_card_index = CDevDoorParameter::GroupToIndex(at(12));
    info.remote_check = at(13);
    if (info.remote_check != 0) {
        const int nGroup = at(15);
        if (nGroup == kNoSchedule) {
            // Verification at all times.
            info.remote_check = 1;
            info.auto_remote_enable = 0;
            info.auto_remote_index = kNoSchedule;
        } else {
            // Verification during that schedule only.
            info.remote_check = 0;
            info.auto_remote_enable = 1;
            info.auto_remote_index = CDevDoorParameter::GroupToIndex(nGroup);
        }
    } else {
        info.auto_remote_enable = 0;
    }
}

// The cached door's share of the form (its hold time and close timeout are
// kept unsigned there).
void ApplyFormToDoor(const QVariantList& qListDev, DEVICE_DOOR* pDoor)
{
    const auto at = [&qListDev](int n) { return qListDev.value(n).toInt(); };
    const int nHold = CDevDoorParameter::BoundHoldTime(at(2));
    const int nClose = CDevDoorParameter::BoundCloseTimeout(at(3));
    pDoor->OPEN_MODE = at(0);
    pDoor->LOCK_HOLD_DURATION = nHold;
    pDoor->CLOSE_TIMEOUT = nClose;
    pDoor->CFG_VALUE1 = nHold;
    pDoor->CFG_VALUE2 = nClose;
    pDoor->OPEN_TIME_TEMP = QString::number(at(4));
    pDoor->HOLIDAY_TIME_TEMP = QString::number(at(5));
}

}  // namespace

CDevDoorParameter::CDevDoorParameter(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts,
                                     PageHost* pHost)
    : PageDialog(pParent, DoorParameterFrame(), pHost), m_pMain(pMain),
      m_pPrompts(pPrompts ? pPrompts : Prompts::Standard()), m_pCalls(new ControllerCalls(this))
{
    setBridge(new DoorParameterBridge(this));
}

CDevDoorParameter::~CDevDoorParameter()
{
    // A call still running ends first (its step is whole: controller and
    // database together); the login goes after it.
    delete m_pCalls;
    m_pCalls = nullptr;
    if (m_pOper && m_pOper->IsLogin())
        m_pOper->LogoutDevice();
}

bool CDevDoorParameter::IsControllerLoggedIn() const
{
    return m_pOper && m_pOper->IsLogin();
}

bool CDevDoorParameter::IsWorking() const
{
    return m_pCalls->IsRunning();
}

void CDevDoorParameter::DropController()
{
    if (!m_pOper)
        return;
    m_pCalls->LogOut(std::move(m_pOper));
    m_pOper.reset();
}

void CDevDoorParameter::KeepLoginIfOpen()
{
    if (m_bClosedMidCall)
        DropController();
}

void CDevDoorParameter::ShowError(const QString& strText)
{
    m_pPrompts->ShowMessage(this, Tr("error"), strText, 0);
}

void CDevDoorParameter::InitTimeGroupList(const std::vector<TIME_GROUP>& vecGroups)
{
    m_listedGroups = vecGroups;
    ClearTimeGroupInfo();
    for (const TIME_GROUP& group : vecGroups)
        AddTimeGroupInfo({group.GROUP_NUMBNER, group.GROUP_NAME});
}

void CDevDoorParameter::ClearTimeGroupInfo()
{
    host()->emitRow(QStringLiteral("ClearTimeGroupToList"), {});
}

void CDevDoorParameter::AddTimeGroupInfo(QVariantList qList)
{
    host()->emitRow(QStringLiteral("AddTimeGroupInfoToList"), qList);
}

void CDevDoorParameter::RefreshTimeGroups(const QList<int>& slotNumbers)
{
    if (!m_pMain || slotNumbers.isEmpty())
        return;
    bool bChanged = false;
    std::vector<TIME_GROUP> listed = ListedTimeGroups::Refreshed(m_pMain, *m_listedGroups, slotNumbers, &bChanged);
    // The page keeps what the operator chose in its selects.
    if (bChanged)
        InitTimeGroupList(listed);
}

QList<int> CDevDoorParameter::ChosenTimeGroups(const QVariantList& qListDev)
{
    QList<int> positions{4, 5};
    if (qListDev.value(10).toInt() != 0)
        positions << 12;
    if (qListDev.value(13).toInt() != 0)
        positions << 15;
    QList<int> groups;
    for (const int nPosition : positions) {
        const int nGroup = qListDev.value(nPosition).toInt();
        if (nGroup != kNoSchedule && !groups.contains(nGroup))
            groups << nGroup;
    }
    return groups;
}

QList<int> CDevDoorParameter::HeldTimeGroups(const CFG_ACCESS_EVENT_INFO& info)
{
    QList<int> groups;
    for (const int nIndex : {info.always_open_index, info.holiday_index, info.first_card_index, info.auto_remote_index}) {
        const int nGroup = IndexToGroup(nIndex);
        if (nIndex != kNoSchedule && nGroup > 0 && !groups.contains(nGroup))
            groups << nGroup;
    }
    return groups;
}

bool CDevDoorParameter::OpenDoorParameter(DEVICE* pDevice, QString strDoor)
{
    // A read of an earlier opening is waited for no more; a running save
    // works on this dialog's door and login.
    if (m_bReading)
        AbandonReading();
    if (m_pCalls->RefusedWhileRunning(m_pPrompts, this))
        return false;
    // A login left from an opening that was never closed goes first.
    DropController();
    m_nDoor = strDoor.toInt();
    std::memset(&m_info, 0, sizeof(m_info));
    m_nNtpZone = -1;
    m_bClosedMidCall = false;
    m_pDevice = nullptr;
    if (!pDevice)
        return false;
    // The controller as stored now: another client may have changed a door
    // since the window read it. The window's record is read again in place.
    const int nCode = pDevice->DEVICE_CODE;
    const QString strName = CDataBase::DeviceRowName(*pDevice);
    if (m_pMain) {
        if (!m_pMain->ReloadDeviceRecord(nCode)) {
            ShowError(Tr("DB OPERATOR error:") + CDataBase::GetInstance()->GetLastError());
            return false;
        }
        pDevice = m_pMain->FindDeviceByID(QString::number(nCode));
        if (!pDevice) {
            ShowError(CDataBase::OtherOperatorText(CDataBase::VersionedRow::Controller, CDataBase::RowAtVersion::Gone,
                                                   strName));
            return false;
        }
    }
    const bool bDoor = std::any_of(pDevice->doors.cbegin(), pDevice->doors.cend(),
                                   [this](const DEVICE_DOOR& door) { return door.DOOR_CODE == m_nDoor; });
    if (!bDoor)
        return false;
    m_nReadVersion = pDevice->nRowVersion;

    m_pDevice = pDevice;
    m_nDeviceCode = pDevice->DEVICE_CODE;
    auto pOper = std::make_shared<DeviceOper>();
    pOper->SetDeviceInfo(pDevice);
    m_pOper = pOper;
    auto pRead = std::make_shared<OpeningRead>();
    pRead->nDoor = m_nDoor;
    m_bReading = true;
    m_pCalls->Run(
        [pOper, pRead] {
            pOper->LoginDevice(false);
            pRead->bAccessRead = pOper->GetDoorAccessControlCfg(pRead->nDoor, &pRead->info);
            if (!pRead->bAccessRead)
                return;
            pRead->strClock = pOper->GetDeviceTime();
            pRead->bZoneRead = pOper->GetNtpTimeZone(&pRead->nZone);
        },
        [this, pRead] { OpeningEnded(*pRead); });
    return true;
}

void CDevDoorParameter::AbandonReading()
{
    m_bReading = false;
    m_pCalls->Abandon(std::move(m_pOper));
    m_pOper.reset();
}

void CDevDoorParameter::OpeningEnded(const OpeningRead& read)
{
    m_bReading = false;
    if (!read.bAccessRead) {
        ShowError(Tr("NET WORK GET ERROR!"));
        DropController();
        close();
        return;
    }
    m_info = read.info;
    DEVICE* pDevice = nullptr;
    DEVICE_DOOR* pDoor = CurrentDoor(&pDevice);
    if (!pDoor) {
        // The controller went from the window's list while it was read.
        DropController();
        close();
        return;
    }
    pDoor->OPEN_DOOR_MODE = short(m_info.open_method);
    if (!read.bZoneRead) {
        ShowError(Tr("NET WORK GET ERROR!"));
        DropController();
        close();
        return;
    }
    m_nNtpZone = read.nZone;
    // The door's schedules under the names their slots hold now, not those
    // of a list another client has overtaken.
    RefreshTimeGroups(HeldTimeGroups(m_info));

    ExcuteScript(QStringLiteral("NTPTimeTimeZoneSelectClear"));
    const QStringList& zones = TimeZoneNames();
    for (int n = 0; n < zones.size(); ++n)
        ExcuteScript(QStringLiteral("NTPTimeTimeZoneSelectAdd"), {QString::number(n), zones[n]});
    host()->emitRow(QStringLiteral("SetData"), PageValues(pDoor->DOOR_NAME, read.strClock));
}

QVariantList CDevDoorParameter::PageValues(const QString& strDoorName, const QString& strClock) const
{
    QVariantList values;
    for (int n = 0; n < 23; ++n)
        values << QStringLiteral("0");
    const auto text = [](int nValue) { return QVariant(QString::number(nValue)); };
    values[0] = strDoorName;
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
    // open or a call ran: the controller is looked up again by its number.
    if (m_pMain)
        return m_pMain->FindDeviceByID(QString::number(m_nDeviceCode));
    return m_pDevice;
}

DEVICE_DOOR* CDevDoorParameter::CurrentDoor(DEVICE** ppDevice)
{
    DEVICE* pDevice = m_pDevice ? CurrentDevice() : nullptr;
    *ppDevice = pDevice;
    if (!pDevice)
        return nullptr;
    DEVICE_DOOR* pDoor = nullptr;
    for (DEVICE_DOOR& door : pDevice->doors)
        if (door.DOOR_CODE == m_nDoor)
            pDoor = &door;
    return pDoor;
}

void CDevDoorParameter::OnAddCDevDoorParameter(QVariantList qListDev)
{
    if (m_pCalls->RefusedWhileRunning(m_pPrompts, this))
        return;
    DEVICE* pDevice = nullptr;
    DEVICE_DOOR* pDoor = CurrentDoor(&pDevice);
    if (!pDoor || !m_pOper) {
        // The controller went from the list, or the dialog was not opened on one.
        ShowError(Tr("DoorParameter set error!"));
        DropController();
        close();
        return;
    }
    // A group the page did not list (a number the controller held for a
    // group deleted before the opening) names nothing the operator chose.
    QMap<int, qint64> chosen;
    for (const int nGroup : ChosenTimeGroups(qListDev)) {
        const qint64 nVersion = ListedTimeGroups::ListedVersion(m_listedGroups, QString::number(nGroup)).value_or(-1);
        if (nVersion < 0) {
            ShowError(Tr("No such time group:") + QLatin1Char(' ') + QString::number(nGroup));
            return;
        }
        chosen.insert(nGroup, nVersion);
    }
    auto pSave = std::make_shared<Save>();
    pSave->nDoor = m_nDoor;
    pSave->form = qListDev;
    pSave->held = m_info;
    pSave->door = *pDoor;
    ApplyFormToDoor(qListDev, &pSave->door);
    pSave->strIP = pDevice->DEVICE_IP;
    pSave->nZone = qListDev.value(16).toInt();
    pSave->bSetZone = pSave->nZone != m_nNtpZone;
    pSave->bSetClock = qListDev.value(14).toInt() != 0;
    pSave->groups = chosen;
    pSave->nDeviceCode = m_nDeviceCode;
    pSave->strDeviceName = CDataBase::DeviceRowName(*pDevice);
    pSave->nReadVersion = m_nReadVersion;

    // The controller first: the stored door and the window's cache take the
    // door's values only once the controller holds them, so the screen never
    // shows a door setting the door does not have. The form goes on top of the
    // controller's record as it is now, not as it was at the opening: what
    // another write changed meanwhile (the opening method) stays, and a
    // refusal puts back what the controller really had.
    std::shared_ptr<DeviceOper> pOper = m_pOper;
    m_pCalls->Run(
        [pOper, pSave] {
            Save& save = *pSave;
            CFG_ACCESS_EVENT_INFO now{};
            if (pOper->GetDoorAccessControlCfg(save.nDoor, &now))
                save.held = now;
            save.written = save.held;
            ApplyForm(save.form, &save.written);
            const QString strDoor = QString::number(save.nDoor);
            // Stored here, with the write: a save is whole even when the
            // dialog or the window goes before its end is shown. The time
            // groups the form names are checked in the store's transaction
            // before the controller is written, their slots share-locked
            // until the door is stored: a group another client freed and gave
            // again, or changed, since the dialog listed it never reaches the
            // door, where it would open or verify at hours nobody chose. A
            // transaction run again (a deadlock's victim) checks again but
            // does not write the controller twice.
            CDataBase* pDb = CDataBase::GetInstance();
            save.bStored = pDb->RunInTransaction([&] {
                // The controller first, locked to the commit: a door or a
                // schedule another client stored since the dialog read the
                // controller is neither written over on the door nor in the
                // database.
                if (!pDb->HoldsRowVersion(CDataBase::VersionedRow::Controller, QString::number(save.nDeviceCode),
                                          save.nReadVersion, save.strDeviceName, &save.bOvertaken))
                    return false;
                for (auto it = save.groups.cbegin(); it != save.groups.cend(); ++it)
                    if (!pDb->HoldsListedTimeGroup(it.key(), it.value(), &save.bGroupChanged))
                        return false;
                if (!save.bWriteTried) {
                    save.bWriteTried = true;
                    save.bWritten = pOper->SetDoorAccessControlCfg(strDoor, save.written);
                }
                return save.bWritten && pDb->ModifyDoorParameters(save.door, &save.nStoredVersion);
            });
            if (!save.bStored) {
                save.strDbError = pDb->GetLastError();
                // The controller goes back to the stored values: left with the
                // new ones it would run what no list shows, until the next
                // door write silently put the stored ones back.
                if (save.bWritten)
                    save.bPutBack = pOper->SetDoorAccessControlCfg(strDoor, save.held);
                return;
            }
            // Zone and clock are the controller's alone: the door is stored
            // whatever becomes of them.
            save.bZoneSet = !save.bSetZone || pOper->SetNtpTimeZone(save.nZone);
            save.bClockSet = !save.bSetClock || (save.bZoneSet && pOper->SyncDeviceTime(false));
        },
        [this, pSave] { SaveEnded(*pSave); });
}

void CDevDoorParameter::SaveEnded(const Save& save)
{
    const int nNewState = save.form.value(0).toInt();
    // A refusal keeps the dialog, its login and what the operator typed.
    if (save.bOvertaken) {
        // Nothing reached the controller or the database: the operator reads
        // why, and the window takes the controller as stored now, which the
        // next press goes from.
        m_info = save.held;
        ShowError(save.strDbError);
        if (m_pMain && m_pMain->ReloadDeviceRecord(m_nDeviceCode))
            if (const DEVICE* pDevice = m_pMain->FindDeviceByID(QString::number(m_nDeviceCode)))
                m_nReadVersion = pDevice->nRowVersion;
        KeepLoginIfOpen();
        return;
    }
    if (save.bGroupChanged && !(save.bWritten && !save.bPutBack)) {
        // Nothing of the save took: the operator reads why, and the list
        // shows the groups the form named as they are stored now.
        m_info = save.held;
        ShowError(save.strDbError);
        RefreshTimeGroups(save.groups.keys());
        KeepLoginIfOpen();
        return;
    }
    if (save.bWriteTried && !save.bWritten) {
        m_info = save.held;
        ShowError(Tr("DoorParameter set error!"));
        KeepLoginIfOpen();
        return;
    }
    DEVICE* pDevice = nullptr;
    DEVICE_DOOR* pDoor = CurrentDoor(&pDevice);
    // The door's state before the save, as the window knows it.
    const int nOldState = pDoor ? pDoor->OPEN_MODE : nNewState;
    const DEVICE_DOOR reported = pDoor ? *pDoor : save.door;
    const QString strIP = pDevice ? pDevice->DEVICE_IP : save.strIP;
    // The dialog's record is what the controller runs now: the new settings
    // only when it took them and did not take the stored ones back.
    const bool bRunsNew = save.bStored || (save.bWritten && !save.bPutBack);
    m_info = bRunsNew ? save.written : save.held;
    if (!save.bStored) {
        const QString strWhy = save.bGroupChanged ? save.strDbError : Tr("DB OPERATOR error:") + save.strDbError;
        ShowError(strWhy + QLatin1Char('\n') + DoorAfterRefusedStore(!bRunsNew));
        if (bRunsNew)
            ReportDoorState(strIP, reported, nOldState, nNewState);
        if (save.bGroupChanged)
            RefreshTimeGroups(save.groups.keys());
        KeepLoginIfOpen();
        return;
    }
    m_nReadVersion = save.nStoredVersion;
    if (pDoor) {
        ApplyFormToDoor(save.form, pDoor);
        // The window's record is at the version this store left, unless it
        // was read again meanwhile.
        if (pDevice->nRowVersion == save.nReadVersion)
            pDevice->nRowVersion = save.nStoredVersion;
        if (m_pMain)
            m_pMain->CachedDeviceChanged(m_nDeviceCode);
    }
    ReportDoorState(strIP, reported, nOldState, nNewState);
    if (save.bSetZone && save.bZoneSet)
        m_nNtpZone = save.nZone;
    // A zone or clock refused leaves the dialog open to try again; the door
    // settings took, and the operator reads so.
    if (!save.bZoneSet || !save.bClockSet) {
        const char* pRefused = save.bZoneSet        ? "The controller refused to set its clock."
                               : save.bSetClock ? "The controller refused the time zone; its clock was not set."
                                                : "The controller refused the time zone.";
        ShowError(Tr("The door settings are stored and the door runs them.") + QLatin1Char('\n') + Tr(pRefused));
        KeepLoginIfOpen();
        return;
    }
    m_pPrompts->ShowMessage(this, Tr("OK"), Tr("DoorParameter set ok!"), 2);
    DropController();
    close();
}

void CDevDoorParameter::ReportDoorState(const QString& strIP, const DEVICE_DOOR& door, int nOldState, int nNewState)
{
    // What the controller now does at the door is shown.
    int nAction = 0;
    if (nNewState == kStateClosed || (nNewState == kStateNormal && nOldState == kStateOpen))
        nAction = kReportClosed;
    else if (nNewState == kStateOpen)
        nAction = kReportOpened;
    if (nAction != 0 && m_pMain)
        m_pMain->ShowDoorControlResult(door.DEVICE_CODE, door.DOOR_CODE, strIP, door.DOOR_NAME, nAction);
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
    // A read nobody waits for ends alone and gives up its login; a running
    // save keeps the login it works with and ends it itself.
    if (m_bReading)
        AbandonReading();
    else if (m_pCalls->IsRunning())
        m_bClosedMidCall = true;
    else
        DropController();
    PageDialog::closeEvent(pEvent);
}

#include "CDevDoorParameter.moc"
