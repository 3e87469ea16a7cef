// OrvoClient: the controllers of the installation with their doors, kept in
// m_vecDevice: adding (by hand, from the search, by import), changing and
// deleting them in step with the database and the controller manager, the
// checks that keep addresses and ids unique, the lookups, and the rows of the
// device list.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "Helpers.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "Prompts.h"

#include <QRegularExpression>

namespace {

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

// The door type with the most doors, and the door digits a new controller is
// registered with whatever its type.
constexpr int kFourDoorType = 3;
const QString kAllDoorDigits = QStringLiteral("0123");
// Marks a door-configuration task as the first one of a newly added controller.
const QLatin1String kFirstConfigSuffix("F");

}  // namespace

// The doors of a controller by its door type: one or two doors with an in and
// an out reader, four doors with an in reader each; another type has none.
// Door n takes names[n] when the list gives one, else the default name.
void OrvoClient::BuildDoors(DEVICE* pDevice, const QStringList& names)
{
    const int nDoors = pDevice->DEVICE_Type == 1 ? 1 : pDevice->DEVICE_Type == 2 ? 2
                       : pDevice->DEVICE_Type == kFourDoorType                 ? 4
                                                                               : 0;
    pDevice->doors.clear();
    if (nDoors == 0)
        return;
    const QString strBase = QString::number(pDevice->DEVICE_CODE) + QLatin1Char('_') + Tr("DefaultDoorname");
    QStringList doorNames;
    for (int n = 0; n < nDoors; ++n) {
        DEVICE_DOOR door;
        door.DEVICE_CODE = pDevice->DEVICE_CODE;
        door.DOOR_CODE = n;
        door.DOOR_INDEX = n;
        door.DOOR_NAME = names.value(n);
        if (door.DOOR_NAME.isEmpty())
            door.DOOR_NAME = nDoors == 1 ? strBase : strBase + QLatin1Char('_') + QString::number(n + 1);
        door.AREANAME.clear();
        door.IN_READER_NAME = Tr("In");
        if (nDoors == 4) {
            // Four doors have one reader each.
            door.OUT_READER_ENABLE = 0;
            door.OUT_READER_NAME.clear();
        } else {
            door.OUT_READER_NAME = Tr("Out");
        }
        doorNames << door.DOOR_NAME;
        pDevice->doors.push_back(door);
    }
    pDevice->CONTROL_DOORS = doorNames.join(QLatin1Char(';'));
}

// --- Cache and its index ---------------------------------------------------------
// Live events look their controller up by code and address, a thousand times a
// second: through indexes of the first position of each, built again when the
// cache changed. A hit is checked against the cache, so a rearranged cache
// (sorted elsewhere) is noticed too.

void OrvoClient::DeviceCacheChanged()
{
    m_bDeviceIndexValid = false;
}

void OrvoClient::RebuildDeviceIndex()
{
    m_mapDeviceByCode.clear();
    m_mapDeviceByIP.clear();
    // From the back, so that the first of equal keys stays.
    for (int n = int(m_vecDevice.size()) - 1; n >= 0; --n) {
        m_mapDeviceByCode.insert(m_vecDevice[size_t(n)].DEVICE_CODE, n);
        m_mapDeviceByIP.insert(m_vecDevice[size_t(n)].DEVICE_IP, n);
    }
    m_nDeviceIndexSize = m_vecDevice.size();
    m_bDeviceIndexValid = true;
}

DEVICE* OrvoClient::CachedDevice(int nDeviceId)
{
    for (int nPass = 0; nPass < 2; ++nPass) {
        if (!m_bDeviceIndexValid || m_nDeviceIndexSize != m_vecDevice.size())
            RebuildDeviceIndex();
        const int n = m_mapDeviceByCode.value(nDeviceId, -1);
        if (n < 0)
            return nullptr;
        if (m_vecDevice[size_t(n)].DEVICE_CODE == nDeviceId)
            return &m_vecDevice[size_t(n)];
        m_bDeviceIndexValid = false;
    }
    return nullptr;
}

DEVICE* OrvoClient::CachedDeviceByIP(const QString& strIP)
{
    for (int nPass = 0; nPass < 2; ++nPass) {
        if (!m_bDeviceIndexValid || m_nDeviceIndexSize != m_vecDevice.size())
            RebuildDeviceIndex();
        const int n = m_mapDeviceByIP.value(strIP, -1);
        if (n < 0)
            return nullptr;
        if (m_vecDevice[size_t(n)].DEVICE_IP == strIP)
            return &m_vecDevice[size_t(n)];
        m_bDeviceIndexValid = false;
    }
    return nullptr;
}

const DEVICE* OrvoClient::CachedDeviceByIP(const QString& strIP) const
{
    for (const DEVICE& device : m_vecDevice)
        if (device.DEVICE_IP == strIP)
            return &device;
    return nullptr;
}

void OrvoClient::RebuildDevShowList()
{
    m_listDevShow.clear();
    for (DEVICE& device : m_vecDevice)
        m_listDevShow.append(&device);
}

QVariantList OrvoClient::DeviceRow(const DEVICE& device) const
{
    // An area list of separators only names no area.
    static const QRegularExpression kNoArea(QStringLiteral("^[;\\s]*$"));
    const QString strAreas = kNoArea.match(device.DOOR_AREA_NAMES).hasMatch() ? QString() : device.DOOR_AREA_NAMES;
    return {device.DEVICE_CODE, device.DEVICE_SN, device.ENABLE, device.DEVICE_IP, strAreas, device.CONTROL_DOORS};
}

void OrvoClient::ShowDbError()
{
    OnAlert(Tr("DB OPERATOR error:") + CDataBase::GetInstance()->GetLastError());
}

// --- Adding, changing, deleting ----------------------------------------------------

bool OrvoClient::RefusedAsRepeat(const DEVICE& device, bool bCompareId)
{
    for (const DEVICE& cached : m_vecDevice) {
        if (SameIpAddress(cached.DEVICE_IP, device.DEVICE_IP)) {
            OnAlert(Tr("Device IP  cannot repeat!"));
            return true;
        }
        if (bCompareId && cached.DEVICE_CODE == device.DEVICE_CODE) {
            OnAlert(Tr("Device id  cannot repeat!"));
            return true;
        }
    }
    return false;
}

void OrvoClient::AddDoorConfigTask(const DEVICE& device, bool bFirst)
{
    const QString strDoors = DoorDigitsOf(device.DEVICE_Type);
    if (strDoors.isEmpty())
        return;
    m_pDevOperManager->AddTaskSetDoorCfg(bFirst ? strDoors + kFirstConfigSuffix : strDoors,
                                   device.DEVICE_CODE);
}

bool OrvoClient::AddManualDevice(bool bClearCards, DEVICE device, bool bAdd, bool bLogin)
{
    if (bAdd) {
        if (RefusedAsRepeat(device, true))
            return false;
        m_vecDevice.push_back(device);
        DeviceCacheChanged();
        if (device.ENABLE != 0) {
            m_pDevOperManager->AddDevice(&m_vecDevice.back());
            m_pDevOperManager->AddDeviceDoors(device.DEVICE_CODE, kAllDoorDigits);
            if (bLogin) {
                m_pDevOperManager->AddTaskLogin(device.DEVICE_CODE);
                AddDoorConfigTask(device, true);
                if (bClearCards)
                    m_pDevOperManager->AddTaskClearCard(device.DEVICE_CODE);
            }
        }
        RebuildDevShowList();
        ExcuteScript(QStringLiteral("SetListTotalNum"), {kDeviceListType, int(m_vecDevice.size())});
        ExcuteScript(QStringLiteral("SetListTotalNumNoPageIndex"),
                     {kDeviceListType, int(m_listDevShow.size()), m_nDevPageIdx});
        if (m_nDevPageRows >= m_nCountOnePage) {
            // The page is full: the last page is shown instead.
            ExcuteScript(QStringLiteral("clearAllDevListItem"));
            GetPageRecords(kDeviceListType, m_nCountOnePage, int(m_listDevShow.size()) / m_nCountOnePage + 1);
            return true;
        }
        ++m_nDevPageRows;
    }
    EmitPageRow(QStringLiteral("AddDevToList"), DeviceRow(device));
    return true;
}

bool OrvoClient::AddSearchedDevices(DEVICE device)
{
    if (RefusedAsRepeat(device, false))
        return false;
    // The number is the database's, taken in the store: other clients add
    // controllers too, and this cache is read at start-up only. It stays
    // above every number cached here, so that the controller never meets one
    // of them (another client may have deleted it meanwhile). Stored first: a
    // controller the database refused is neither listed nor logged in.
    if (!CDataBase::GetInstance()->AddDeviceWithNextCode(&device, GetNextDeviceID(),
                                                         [](DEVICE* pDevice) { BuildDoors(pDevice, {}); })) {
        ShowDbError();
        return false;
    }
    if (!AddManualDevice(false, device, true, true))
        return false;
    ListDoorIcon(QString(), QString(), 1);
    return true;
}

size_t OrvoClient::ReplaceCachedDevice(DEVICE& device, bool bKeepDoorSettings, bool* pbRelogin)
{
    *pbRelogin = false;
    size_t nPos = m_vecDevice.size();
    for (size_t n = 0; n < m_vecDevice.size(); ++n) {
        const DEVICE& cached = m_vecDevice[n];
        if (cached.DEVICE_CODE != device.DEVICE_CODE)
            continue;
        if (!SameConnection(cached, device)) {
            m_pDevOperManager->RemoveDevice(cached.DEVICE_IP, false, false);
            device.LOGIN_ID = 0;
            *pbRelogin = true;
            if (device.ENABLE == 0)
                m_loginDueDevices.insert(device.DEVICE_CODE);
            else
                m_loginDueDevices.remove(device.DEVICE_CODE);
        } else {
            device.LOGIN_ID = cached.LOGIN_ID;
        }
        // The doors keep the state the controller last reported.
        if (!cached.doors.empty()) {
            for (size_t d = 0; d < device.doors.size(); ++d)
                device.doors[d].DOOR_STATE = cached.doors[std::min(d, cached.doors.size() - 1)].DOOR_STATE;
        }
        // Anti-passback and interlock are not the dialogs' to change: a door
        // keeps them (the database keeps anti-passback too), and the
        // door-configuration write that follows sends the door's own. A
        // record read from the database brings the stored anti-passback.
        for (DEVICE_DOOR& door : device.doors) {
            if (bKeepDoorSettings)
                door.REPEAT_ENTER = 0;
            door.DOOR_LOCK = 0;
            for (const DEVICE_DOOR& before : cached.doors) {
                if (before.DOOR_CODE != door.DOOR_CODE)
                    continue;
                if (bKeepDoorSettings)
                    door.REPEAT_ENTER = before.REPEAT_ENTER;
                door.DOOR_LOCK = before.DOOR_LOCK;
                if (!bKeepDoorSettings)
                    door.OPEN_DOOR_MODE = before.OPEN_DOOR_MODE;
            }
        }
        nPos = n;
        m_vecDevice.erase(m_vecDevice.begin() + std::ptrdiff_t(n));
        break;
    }
    m_vecDevice.insert(m_vecDevice.begin() + std::ptrdiff_t(nPos), device);
    DeviceCacheChanged();
    RebuildDevShowList();
    return nPos;
}

void OrvoClient::ModifyDevice(bool bClearCards, DEVICE device)
{
    bool bRelogin = false;
    const size_t nPos = ReplaceCachedDevice(device, true, &bRelogin);
    ReRegisterDevice(device.DEVICE_CODE);
    if (bRelogin && device.ENABLE != 0)
        m_pDevOperManager->AddTaskLogin(device.DEVICE_CODE);
    m_pDevOperManager->UpdateDeviceInfo(&m_vecDevice[nPos]);
    AddDoorConfigTask(device, false);
    if (bClearCards)
        m_pDevOperManager->AddTaskClearCard(device.DEVICE_CODE);
    EmitPageRow(QStringLiteral("ChangeDevToList"), DeviceRow(device));
    ListDoorIcon(QString(), QString(), 1);
}

bool OrvoClient::ReloadDeviceRecord(int nDeviceId)
{
    return ReadDeviceAgain(nDeviceId, true);
}

bool OrvoClient::ReadDeviceAgain(int nDeviceId, bool bShow)
{
    CDataBase* pDb = CDataBase::GetInstance();
    DEVICE stored;
    switch (pDb->ReadStoredDevice(nDeviceId, &stored)) {
    case CDataBase::RowRead::Read:
        TakeStoredDevice(stored, bShow);
        return true;
    case CDataBase::RowRead::Gone:
        // Another client deleted it: the window lets go of it as after a
        // delete of its own (one of its own under way does that itself).
        if (CachedDevice(nDeviceId) && !IsDeviceDeleting(nDeviceId))
            ForgetDeletedDevice(QString::number(nDeviceId));
        return true;
    case CDataBase::RowRead::Failed:
        break;
    }
    return false;
}

void OrvoClient::TakeStoredDevice(DEVICE stored, bool bShow)
{
    const DEVICE* pCached = CachedDevice(stored.DEVICE_CODE);
    if (!pCached)
        return;
    // What the device list and the door icons show of a controller.
    const auto doorsShown = [](const DEVICE& device) {
        QStringList doors{QString::number(device.ENABLE)};
        for (const DEVICE_DOOR& door : device.doors)
            doors << QString::number(door.ENABLE) + door.DOOR_NAME + QLatin1Char('@') + door.AREANAME;
        return doors;
    };
    const QVariantList rowBefore = DeviceRow(*pCached);
    const QStringList doorsBefore = doorsShown(*pCached);
    // Nothing is sent to the controller: the record is what the database
    // holds, and the manager's copy (what a later write sends) takes it. A
    // controller the manager works with is logged in again where it stands
    // now.
    const bool bRegistered = m_pDevOperManager->FindDevice(stored.DEVICE_CODE) != nullptr;
    bool bRelogin = false;
    const size_t nPos = ReplaceCachedDevice(stored, false, &bRelogin);
    if (bRegistered) {
        if (bRelogin) {
            ReRegisterDevice(stored.DEVICE_CODE);
            if (stored.ENABLE != 0)
                m_pDevOperManager->AddTaskLogin(stored.DEVICE_CODE);
        }
        m_pDevOperManager->UpdateDeviceInfo(&m_vecDevice[nPos]);
    }
    if (!bShow)
        return;
    if (DeviceRow(stored) != rowBefore)
        EmitPageRow(QStringLiteral("ChangeDevToList"), DeviceRow(stored));
    if (doorsShown(stored) != doorsBefore)
        ListDoorIcon(QString(), QString(), stored.ENABLE == 1 ? 1 : 0);
}

// --- Checks and lookups ----------------------------------------------------------

bool OrvoClient::CheckDevIsOK(DEVICE Device, bool bModify)
{
    for (const DEVICE& cached : m_vecDevice) {
        if (bModify && cached.DEVICE_CODE == Device.DEVICE_CODE)
            continue;
        if (SameIpAddress(cached.DEVICE_IP, Device.DEVICE_IP)) {
            OnAlert(Tr("Device IP  cannot repeat!"));
            return false;
        }
        if (!bModify && cached.DEVICE_CODE == Device.DEVICE_CODE) {
            OnAlert(Tr("Device id  cannot repeat!"));
            return false;
        }
    }
    return true;
}

bool OrvoClient::CheckDevIPRepeat(int nDeviceId, QString strIP, QString& strMessage, bool bShow)
{
    for (const DEVICE& cached : m_vecDevice) {
        if (cached.DEVICE_CODE == nDeviceId || !SameIpAddress(cached.DEVICE_IP, strIP))
            continue;
        strMessage = Tr("Device IP  cannot repeat!");
        if (bShow)
            m_pPrompts->ShowMessage(this, Tr("error"), strMessage, 0);
        return false;
    }
    return true;
}

int OrvoClient::GetNextDeviceID() const
{
    int nLargest = 0;
    for (const DEVICE& device : m_vecDevice)
        nLargest = std::max(nLargest, device.DEVICE_CODE);
    return nLargest + 1;
}

DEVICE OrvoClient::GetDeviceByID(int nDeviceId) const
{
    for (const DEVICE& device : m_vecDevice)
        if (device.DEVICE_CODE == nDeviceId)
            return device;
    return DEVICE();
}

DEVICE* OrvoClient::FindDeviceByID(QString strDeviceId)
{
    if (strDeviceId.trimmed().isEmpty())
        return nullptr;
    return CachedDevice(strDeviceId.trimmed().toInt());
}

void OrvoClient::CachedDeviceChanged(int nDeviceId)
{
    // The door-configuration task writes each door's state from the manager's
    // copy: a state stored and cached but left out of it would be written
    // back over the controller unseen.
    if (DEVICE* pDevice = CachedDevice(nDeviceId))
        m_pDevOperManager->UpdateDeviceInfo(pDevice);
}

DEVICE_DOOR* OrvoClient::FindDoorByName(QString strDoorName)
{
    if (strDoorName.trimmed().isEmpty())
        return nullptr;
    for (DEVICE& device : m_vecDevice)
        for (DEVICE_DOOR& door : device.doors)
            if (door.DOOR_NAME == strDoorName)
                return &door;
    return nullptr;
}

void OrvoClient::ShowSearchedDevNetConfig(QString strIP, QString strMask, QString strGateway, QString strPwd,
                                          QString strSearchKey)
{
    DEVICE device;
    // The number of controllers, not the largest id: the dialog offers it.
    device.DEVICE_CODE = int(m_vecDevice.size()) + 1;
    device.DEVICE_IP = strIP;
    device.SUBNET_MASK = strMask;
    device.GATEWAY = strGateway;
    device.SEARCH_INFO = strSearchKey;
    device.DEVICE_LOGIN_PWD = strPwd.isEmpty() ? IniConfigHelp::GetDefaultDevicePwd() : strPwd;
    OpenDevNetConfigDlg(device, false);
}
