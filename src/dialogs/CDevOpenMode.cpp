#include "CDevOpenMode.h"

#include "CDataBase.h"
#include "CModeTimeGroup.h"
#include "ControllerCalls.h"
#include "DeferToDialog.h"
#include "DeviceOper.h"
#include "DialogMessages.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <cstring>

namespace {

class DevOpenModeBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit DevOpenModeBridge(CDevOpenMode* pDialog) : PageBridge(pDialog), m_pOpenMode(pDialog) {}

public slots:
    void OnClickNext(QString) {}
    void OnAddCDevOpenMode(QVariantList qList)
    {
        DeferToDialog(this, m_pOpenMode, [=](CDevOpenMode* p) { p->OnAddCDevOpenMode(qList); });
    }
    void OnTimeZoneSelect()
    {
        DeferToDialog(this, m_pOpenMode, [](CDevOpenMode* p) { p->OnTimeZoneSelect(); });
    }

private:
    QPointer<CDevOpenMode> m_pOpenMode;
};

}  // namespace

// One save: what the dialog knew at the press, then what became of it on the
// call's thread.
struct CDevOpenMode::Save
{
    int nDoor = 0;
    int nMethod = 0;
    CFG_ACCESS_EVENT_INFO base{};
    // The multi-card group the method switches, when it switches one.
    bool bSwitch = false;
    bool bEnable = false;
    QString strGroupId;

    // The record written, and the method it had before.
    CFG_ACCESS_EVENT_INFO record{};
    int nHeldMethod = 0;
    bool bWritten = false;
    bool bSwitched = true;
    QString strDbError;
    bool bPutBack = false;
};

CDevOpenMode::CDevOpenMode(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost,
                           PageHost* pTimeZoneHost)
    : PageDialog(pParent, {QStringLiteral("DevOpenMode.html"), QSize(380, 292), QSize(380, 290)}, pHost),
      m_pMain(pMain), m_pPrompts(pPrompts ? pPrompts : Prompts::Standard()), m_pCalls(new ControllerCalls(this))
{
    setBridge(new DevOpenModeBridge(this));
    m_pModeTimeGroup = new CModeTimeGroup(this, m_pPrompts, pTimeZoneHost);
}

CDevOpenMode::~CDevOpenMode()
{
    // A call still running ends first (its step is whole: controller and
    // database together); the login goes after it.
    delete m_pCalls;
    m_pCalls = nullptr;
    if (m_pDeviceOper && m_pDeviceOper->IsLogin())
        m_pDeviceOper->LogoutDevice();
    delete m_pModeTimeGroup;
}

bool CDevOpenMode::IsWorking() const
{
    return m_pCalls->IsRunning();
}

void CDevOpenMode::EmitOpenModeData(const QString& strDoorName, const QString& strMethod, const QString& strSection)
{
    host()->emitRow(QStringLiteral("SetOpenModeData"),
                    {strDoorName, strMethod, strSection, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
}

bool CDevOpenMode::OpenDevOpenMode(DEVICE* pDevice, QString strDoor)
{
    // A read of an earlier opening is waited for no more; a running save
    // works on this dialog's door and login.
    if (m_bReading)
        AbandonReading();
    if (m_pCalls->RefusedWhileRunning(m_pPrompts, this))
        return false;
    m_nDoorNo = strDoor.toInt();
    if (!pDevice)
        return false;
    const bool bDoor = std::any_of(pDevice->doors.cbegin(), pDevice->doors.cend(),
                                   [this](const DEVICE_DOOR& door) { return door.DOOR_CODE == m_nDoorNo; });
    if (!bDoor)
        return false;

    // The controller object gets a copy: taking a record it sorts its doors,
    // and the window's cached door must stay where it is.
    ReleaseController();
    m_bClosedMidCall = false;
    auto pOper = std::make_shared<DeviceOper>();
    DEVICE device = *pDevice;
    pOper->SetDeviceInfo(&device);
    m_pDeviceOper = pOper;
    m_info = CFG_ACCESS_EVENT_INFO{};
    m_pDevice = pDevice;
    m_nDeviceCode = pDevice->DEVICE_CODE;
    struct Read
    {
        bool bRead = false;
        CFG_ACCESS_EVENT_INFO info{};
    };
    auto pRead = std::make_shared<Read>();
    const int nDoor = m_nDoorNo;
    m_bReading = true;
    m_pCalls->Run(
        [pOper, pRead, nDoor] {
            pRead->bRead = pOper->LoginDevice(false) > 0 && pOper->GetDoorAccessControlCfg(nDoor, &pRead->info) != 0;
        },
        [this, pRead] { OpeningEnded(pRead->bRead, pRead->info); });
    return true;
}

void CDevOpenMode::AbandonReading()
{
    m_bReading = false;
    m_pCalls->Abandon(std::move(m_pDeviceOper));
    m_pDeviceOper.reset();
}

void CDevOpenMode::OpeningEnded(bool bRead, const CFG_ACCESS_EVENT_INFO& info)
{
    m_bReading = false;
    if (!bRead) {
        ShowErrorText(m_pPrompts, this, "NET WORK GET ERROR!");
        ReleaseController();
        close();
        return;
    }
    DEVICE_DOOR* pDoor = CurrentDoor();
    if (!pDoor) {
        // The controller went from the window's list while it was read.
        ReleaseController();
        close();
        return;
    }
    m_info = info;
    if (m_info.open_method == 0)
        m_info.open_method = kMethodDefault;
    pDoor->OPEN_DOOR_MODE = static_cast<short>(m_info.open_method);
    EmitOpenModeData(pDoor->DOOR_NAME, QString::number(m_info.open_method),
                     QString::number(pDoor->SECTION_TIME_TEMP.toInt()));
}

DEVICE_DOOR* CDevOpenMode::CurrentDoor()
{
    // The main window's cache may have been rebuilt while a call ran: the
    // controller is looked up again by its number.
    DEVICE* pDevice = m_pMain ? m_pMain->FindDeviceByID(QString::number(m_nDeviceCode)) : m_pDevice;
    if (!pDevice || m_nDoorNo < 0)
        return nullptr;
    for (DEVICE_DOOR& door : pDevice->doors)
        if (door.DOOR_CODE == m_nDoorNo)
            return &door;
    return nullptr;
}

void CDevOpenMode::SetAccessControlRecord(CFG_ACCESS_EVENT_INFO info)
{
    m_info = info;
}

void CDevOpenMode::ResetOpenMode(QString strDoorName)
{
    m_nDoorNo = -1;
    m_pDevice = nullptr;
    EmitOpenModeData(strDoorName, QStringLiteral("0"), QStringLiteral("0"));
}

void CDevOpenMode::OnClickNext(QString) {}

void CDevOpenMode::OnTimeZoneSelect()
{
    // The sections are the record's, which the running call replaces.
    if (m_pCalls->RefusedWhileRunning(m_pPrompts, this))
        return;
    m_pModeTimeGroup->OpenModeTimeGroup(m_info);
    m_pModeTimeGroup->show();
}

void CDevOpenMode::OnAddCDevOpenMode(QVariantList qList)
{
    if (m_pCalls->RefusedWhileRunning(m_pPrompts, this))
        return;
    const int nMethod = qList.value(0).toInt();
    if (m_nDoorNo < 0 || !m_pDeviceOper || !m_pDeviceOper->IsLogin()) {
        ShowErrorText(m_pPrompts, this, "Login device error!");
        ReleaseController();
        close();
        return;
    }
    auto pSave = std::make_shared<Save>();
    pSave->nDoor = m_nDoorNo;
    pSave->nMethod = nMethod;
    pSave->base = m_info;
    // The door's multi-card group follows the method the controller took.
    pSave->bSwitch = nMethod != kMethodBySection;
    pSave->bEnable = nMethod == kMethodMultiCard;
    pSave->strGroupId = ComboCardGroupId(m_nDoorNo, m_nDeviceCode);
    std::shared_ptr<DeviceOper> pOper = m_pDeviceOper;
    m_pCalls->Run(
        [pOper, pSave] {
            Save& save = *pSave;
            // The method goes on top of the controller's record as it is now,
            // with the sections this dialog read or the operator confirmed:
            // what another write changed meanwhile (the door parameters) stays.
            CFG_ACCESS_EVENT_INFO now{};
            save.record = save.base;
            if (pOper->GetDoorAccessControlCfg(save.nDoor, &now) != 0) {
                std::memcpy(now.time_sections, save.base.time_sections, sizeof now.time_sections);
                save.record = now;
            }
            save.nHeldMethod = save.record.open_method;
            save.record.open_method = save.nMethod;
            const QString strDoor = QString::number(save.nDoor);
            save.bWritten = pOper->SetDoorAccessControlCfg(strDoor, save.record);
            if (!save.bWritten || !save.bSwitch)
                return;
            // Switched here, with the write: a save is whole even when the
            // dialog goes before its end is shown. A group the database does
            // not switch puts the controller back to the method it had: the
            // next door write would do so anyway, unseen.
            CDataBase* pDb = CDataBase::GetInstance();
            save.bSwitched = pDb->SetMuchCardOpenDoorEnable(save.strGroupId, save.bEnable);
            if (save.bSwitched)
                return;
            save.strDbError = pDb->GetLastError();
            CFG_ACCESS_EVENT_INFO back = save.record;
            back.open_method = save.nHeldMethod;
            save.bPutBack = pOper->SetDoorAccessControlCfg(strDoor, back);
        },
        [this, pSave] { SaveEnded(*pSave); });
}

void CDevOpenMode::SaveEnded(const Save& save)
{
    m_info = save.record;
    // A refusal keeps the dialog, its login and the method chosen.
    if (!save.bWritten) {
        m_info.open_method = save.nHeldMethod;
        ShowErrorText(m_pPrompts, this, "OpenMode set error!");
        KeepLoginIfOpen();
        return;
    }
    if (!save.bSwitched) {
        if (save.bPutBack)
            m_info.open_method = save.nHeldMethod;
        ShowDbError(m_pPrompts, this, save.strDbError + QLatin1Char('\n') + DoorAfterRefusedStore(save.bPutBack));
        KeepLoginIfOpen();
        return;
    }
    // The window's list follows the group the database took.
    if (save.bSwitch)
        m_pMain->SetMuchCardOpenDoorStatus(save.strGroupId, save.bEnable);
    if (DEVICE_DOOR* pDoor = CurrentDoor())
        pDoor->OPEN_DOOR_MODE = static_cast<short>(save.nMethod);
    m_pPrompts->ShowMessage(this, QString::fromUtf8(TranslateText("OK")),
                            QString::fromUtf8(TranslateText("OpenMode set ok!")), 2);
    ReleaseController();
    close();
}

void CDevOpenMode::ReleaseController()
{
    if (m_pDeviceOper)
        m_pCalls->LogOut(std::move(m_pDeviceOper));
    m_pDeviceOper.reset();
}

void CDevOpenMode::KeepLoginIfOpen()
{
    if (m_bClosedMidCall)
        ReleaseController();
}

void CDevOpenMode::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Escape)
        return;
    PageDialog::keyPressEvent(pEvent);
}

void CDevOpenMode::closeEvent(QCloseEvent* pEvent)
{
    // A read nobody waits for ends alone and gives up its login; a running
    // save keeps the login it works with, ends it itself and finds its door
    // again by the controller's number.
    if (m_bReading) {
        AbandonReading();
    } else if (m_pCalls->IsRunning()) {
        m_bClosedMidCall = true;
    } else {
        ReleaseController();
        // The window's controller cache may change once the dialog is gone.
        m_pDevice = nullptr;
    }
    PageDialog::closeEvent(pEvent);
}

#include "CDevOpenMode.moc"
