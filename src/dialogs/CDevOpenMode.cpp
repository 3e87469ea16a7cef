#include "CDevOpenMode.h"

#include "CDataBase.h"
#include "CModeTimeGroup.h"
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

CDevOpenMode::CDevOpenMode(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost,
                           PageHost* pTimeZoneHost)
    : PageDialog(pParent, {QStringLiteral("DevOpenMode.html"), QSize(380, 292), QSize(380, 290)}, pHost),
      m_pMain(pMain), m_pPrompts(pPrompts ? pPrompts : Prompts::Standard())
{
    setBridge(new DevOpenModeBridge(this));
    m_pModeTimeGroup = new CModeTimeGroup(this, m_pPrompts, pTimeZoneHost);
}

CDevOpenMode::~CDevOpenMode()
{
    delete m_pModeTimeGroup;
}

void CDevOpenMode::EmitOpenModeData(const QString& strDoorName, const QString& strMethod, const QString& strSection)
{
    host()->emitRow(QStringLiteral("SetOpenModeData"),
                    {strDoorName, strMethod, strSection, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
}

bool CDevOpenMode::OpenDevOpenMode(DEVICE* pDevice, QString strDoor)
{
    m_nDoorNo = strDoor.toInt();
    m_pDoor = nullptr;
    if (!pDevice)
        return false;
    DEVICE_DOOR* pDoor = nullptr;
    for (DEVICE_DOOR& door : pDevice->doors)
        if (door.DOOR_CODE == m_nDoorNo) {
            pDoor = &door;
            break;
        }
    if (!pDoor)
        return false;

    // The controller object gets a copy: taking a record it sorts its doors,
    // and the window's cached door must stay where it is.
    ReleaseController();
    m_pDeviceOper = std::make_unique<DeviceOper>();
    DEVICE device = *pDevice;
    m_pDeviceOper->SetDeviceInfo(&device);
    m_info = CFG_ACCESS_EVENT_INFO{};
    const bool bRead =
        m_pDeviceOper->LoginDevice(false) > 0 && m_pDeviceOper->GetDoorAccessControlCfg(m_nDoorNo, &m_info) != 0;
    if (!bRead) {
        ShowErrorText(m_pPrompts, this, "NET WORK GET ERROR!");
        ReleaseController();
        return false;
    }

    if (m_info.open_method == 0)
        m_info.open_method = kMethodDefault;
    m_pDoor = pDoor;
    m_pDoor->OPEN_DOOR_MODE = static_cast<short>(m_info.open_method);
    m_pDevice = pDevice;
    m_nDeviceCode = pDevice->DEVICE_CODE;
    EmitOpenModeData(m_pDoor->DOOR_NAME, QString::number(m_info.open_method),
                     QString::number(m_pDoor->SECTION_TIME_TEMP.toInt()));
    return true;
}

void CDevOpenMode::SetAccessControlRecord(CFG_ACCESS_EVENT_INFO info)
{
    m_info = info;
}

void CDevOpenMode::ResetOpenMode(QString strDoorName)
{
    m_nDoorNo = -1;
    m_pDevice = nullptr;
    m_pDoor = nullptr;
    EmitOpenModeData(strDoorName, QStringLiteral("0"), QStringLiteral("0"));
}

void CDevOpenMode::OnClickNext(QString) {}

void CDevOpenMode::OnTimeZoneSelect()
{
    m_pModeTimeGroup->OpenModeTimeGroup(m_info);
    m_pModeTimeGroup->show();
}

bool CDevOpenMode::SwitchMultiCardGroup(int nMethod, QString* pError)
{
    if (nMethod == kMethodBySection || m_nDoorNo < 0)
        return true;
    const bool bEnable = nMethod == kMethodMultiCard;
    const QString strGroupId = ComboCardGroupId(m_nDoorNo, m_nDeviceCode);
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->SetMuchCardOpenDoorEnable(strGroupId, bEnable)) {
        *pError = pDb->GetLastError();
        return false;
    }
    m_pMain->SetMuchCardOpenDoorStatus(strGroupId, bEnable);
    return true;
}

void CDevOpenMode::OnAddCDevOpenMode(QVariantList qList)
{
    const int nMethod = qList.value(0).toInt();
    if (m_nDoorNo < 0 || !m_pDeviceOper || !m_pDeviceOper->IsLogin()) {
        ShowErrorText(m_pPrompts, this, "Login device error!");
        ReleaseController();
        close();
        return;
    }
    // The method goes on top of the controller's record as it is now, with the
    // sections this dialog read or the operator confirmed: what another write
    // changed meanwhile (the door parameters) stays.
    CFG_ACCESS_EVENT_INFO now{};
    if (m_pDeviceOper->GetDoorAccessControlCfg(m_nDoorNo, &now) != 0) {
        std::memcpy(now.time_sections, m_info.time_sections, sizeof now.time_sections);
        m_info = now;
    }
    // A refusal keeps the dialog, its login and the method chosen.
    const int nHeldMethod = m_info.open_method;
    m_info.open_method = nMethod;
    if (!m_pDeviceOper->SetDoorAccessControlCfg(QString::number(m_nDoorNo), m_info)) {
        m_info.open_method = nHeldMethod;
        ShowErrorText(m_pPrompts, this, "OpenMode set error!");
        return;
    }
    // The door's multi-card group follows the method the controller took, the
    // window's list the group the database took. A group the database does not
    // switch puts the controller back to the method it had: the next door write
    // would do so anyway, unseen.
    QString strDbError;
    if (!SwitchMultiCardGroup(nMethod, &strDbError)) {
        m_info.open_method = nHeldMethod;
        const bool bBack = m_pDeviceOper->SetDoorAccessControlCfg(QString::number(m_nDoorNo), m_info);
        if (!bBack)
            m_info.open_method = nMethod;
        ShowDbError(m_pPrompts, this, strDbError + QLatin1Char('\n') + DoorAfterRefusedStore(bBack));
        return;
    }
    if (m_pDoor)
        m_pDoor->OPEN_DOOR_MODE = static_cast<short>(nMethod);
    m_pPrompts->ShowMessage(this, QString::fromUtf8(TranslateText("OK")),
                            QString::fromUtf8(TranslateText("OpenMode set ok!")), 2);
    ReleaseController();
    close();
}

void CDevOpenMode::ReleaseController()
{
    if (m_pDeviceOper && m_pDeviceOper->IsLogin())
        m_pDeviceOper->LogoutDevice();
    m_pDeviceOper.reset();
}

void CDevOpenMode::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Escape)
        return;
    PageDialog::keyPressEvent(pEvent);
}

void CDevOpenMode::closeEvent(QCloseEvent* pEvent)
{
    // The window's controller cache may change once the dialog is gone.
    ReleaseController();
    m_pDevice = nullptr;
    m_pDoor = nullptr;
    PageDialog::closeEvent(pEvent);
}

#include "CDevOpenMode.moc"
