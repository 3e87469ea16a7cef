/*
 * Registers a controller by hand, or changes a stored one, over two pages. OpenAddDevice or
 * OpenModifyDevice runs first and sets m_nModify, which later decides between inserting and
 * updating. OnClickNext checks the first page's fields, copies them into m_device and gives way to
 * the second page, m_pNext. SaveDevice then takes the door and reader lists, turns them into door
 * records, writes the database and only after that updates the main window. m_opened keeps the
 * controller as it was read, to fill in door parameters the pages do not carry.
 */
#include "CManualAdd.h"

#include "CDataBase.h"
#include "CManualAddNext.h"
#include "Helpers.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QPointer>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

PageDialog::Frame FirstFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("ManualAddDev.html");
    frame.dialogSize = QSize(589, 439);
    frame.viewSize = QSize(589, 432);
    return frame;
}

class ManualAddBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit ManualAddBridge(CManualAdd* pDialog) : PageBridge(pDialog), m_pFirst(pDialog) {}

public slots:
    void OnClickNext(QVariantMap qMapDev)
    {
        // The map is captured by copy because the slot's argument is gone once the slot returns.
        // The dialog may be gone too when the deferred call runs, so the QPointer is tested inside
        // it.
        DeferPageCall(this, [this, qMapDev] {
            if (m_pFirst)
                m_pFirst->OnClickNext(qMapDev);
        });
    }
    void OnClickLocalManger() {}

private:
    QPointer<CManualAdd> m_pFirst;
};

// What a change of the controller leaves of a present door as stored: its
// parameters (the door-parameter dialog's and the door page's) and
// anti-passback.
void KeepDoorParameters(const DEVICE_DOOR& stored, DEVICE_DOOR* pDoor)
{
    // Name, area, enable flag and readers are left alone: those are what the operator edits on the
    // second page.
    pDoor->OPEN_MODE = stored.OPEN_MODE;
    pDoor->LOCK_HOLD_DURATION = stored.LOCK_HOLD_DURATION;
    pDoor->CLOSE_TIMEOUT = stored.CLOSE_TIMEOUT;
    pDoor->OPEN_TIME_TEMP = stored.OPEN_TIME_TEMP;
    pDoor->HOLIDAY_TIME_TEMP = stored.HOLIDAY_TIME_TEMP;
    pDoor->SECTION_TIME_TEMP = stored.SECTION_TIME_TEMP;
    pDoor->REPEAT_ENTER = stored.REPEAT_ENTER;
}

}  // namespace

const QString CManualAdd::kDefaultIP = QStringLiteral("192.168.1.200");

// The second page gets a host made here, or null without a factory, and the factory itself as
// well.
CManualAdd::CManualAdd(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost,
                       const std::function<PageHost*()>& makeHost)
    : PageDialog(pParent, FirstFrame(), pHost), m_pMain(pMain), m_pPrompts(pPrompts)
{
    setBridge(new ManualAddBridge(this));
    // Made once with this dialog (the pages keep their state between uses).
    m_pNext = new CManualAddNext(this, pMain, pPrompts, makeHost ? makeHost() : nullptr, makeHost);
}

void CManualAdd::ShowError(const QString& strText)
{
    m_pPrompts->ShowMessage(this, Tr("error"), strText, 0);
}

// Starts a new controller. Both pages go to add mode, and the working record is emptied so that
// nothing of a controller edited earlier gets into the new one.
void CManualAdd::OpenAddDevice(int nDeviceCode, QString strIP)
{
    if (strIP.isEmpty())
        strIP = kDefaultIP;
    ExcuteScript(QStringLiteral("InitNum"), {nDeviceCode, strIP});
    m_pNext->SetEditMode(0);
    m_nModify = 0;
    m_nNextDeviceId = nDeviceCode;
    m_device = DEVICE();
}

bool CManualAdd::OpenModifyDevice(const DEVICE& given)
{
    // The controller as stored now, not as the window read it once: another
    // client may have changed it since. The record given may be the
    // window's own, which the read replaces: only its number is kept.
    const int nCode = given.DEVICE_CODE;
    // Taken before the reload: afterwards the given reference may point to a record that no longer
    // exists, and the name is still needed for the message below.
    const QString strName = CDataBase::DeviceRowName(given);
    if (m_pMain && !m_pMain->ReloadDeviceRecord(nCode)) {
        ShowError(Tr("DB OPERATOR error:") + CDataBase::GetInstance()->GetLastError());
        return false;
    }
    // Without a main window there is no list to look in, so the given record is used as it is.
    const DEVICE* pStored = m_pMain ? m_pMain->FindDeviceByID(QString::number(nCode)) : &given;
    if (!pStored) {
        ShowError(CDataBase::OtherOperatorText(CDataBase::VersionedRow::Controller, CDataBase::RowAtVersion::Gone,
                                               strName));
        return false;
    }
    // Copied at once, since the pointer leads into the window's own list, which a later reload may
    // replace.
    const DEVICE device = *pStored;
    m_device = device;
    // Two copies with different uses: m_device takes the operator's edits, m_opened stays as read.
    m_opened = device;
    // Type 2 is "two two", type 3 "four one", and every other value is shown as "one two". The
    // page gets the translated text, which OnClickNext compares with the same translations to get
    // the type back.
    const char* pLayout = device.DEVICE_Type == 2 ? "two two" : device.DEVICE_Type == 3 ? "four one" : "one two";
    m_pNext->SendInitList(device.DEVICE_Type, device.DEVICE_CODE);
    m_pNext->SetEditMode(1);
    m_nModify = 1;
    m_pNext->OpenDevice(device);

    QVariantMap values;
    values.insert(QStringLiteral("selected"), Tr(pLayout));
    values.insert(QStringLiteral("ControllerSNEdit"), device.DEVICE_CODE);
    values.insert(QStringLiteral("DevSNEdit"), device.DEVICE_SN);
    values.insert(QStringLiteral("DevIPEdit"), device.DEVICE_IP);
    values.insert(QStringLiteral("DevPortEdit"), device.DEVICE_PORT);
    values.insert(QStringLiteral("DevLocalSelect"), QString());
    values.insert(QStringLiteral("RemarksEdit"), device.DEVICE_Memo);
    values.insert(QStringLiteral("DevUserEdit"), device.DEVICE_LOGIN_USER);
    values.insert(QStringLiteral("DevPWDEdit"), device.DEVICE_LOGIN_PWD);
    host()->emitRow(QStringLiteral("SetData"), {values});
    return true;
}

std::vector<TREE_NODE_PATH> CManualAdd::GetAreaTree() const
{
    return m_pNext->GetAreaTree();
}

bool CManualAdd::RefreshAreas()
{
    return m_pNext->RefreshAreas();
}

// Apart from the door list, which StoreDevice builds anew, m_device is not touched until every
// check has passed. A refusal returns with the first page still open.
void CManualAdd::OnClickNext(QVariantMap qMapDev)
{
    m_device.doors.clear();
    std::string strSelected = qMapDev.value(QStringLiteral("selected")).toString().toStdString();
    const QString strLayout = QString::fromStdString(TrimSpaces(strSelected));
    // The order of the table decides which message comes first when several fields are empty.
    // Serial number and remarks are not in it and may stay empty.
    static const std::pair<const char*, const char*> kRequired[] = {
        {"ControllerSNEdit", "Device Code is not null"}, {"DevIPEdit", "IP is not null"},
        {"DevPortEdit", "Port is not null"},             {"DevUserEdit", "Login user can not be null"},
        {"DevPWDEdit", "Login password can not be null"}};
    for (const auto& [pKey, pMessage] : kRequired) {
        // The text is not trimmed here: a controller number or port made of blanks passes this
        // test and is refused by the conversion below.
        if (qMapDev.value(QLatin1String(pKey)).toString().isEmpty()) {
            ShowError(Tr(pMessage));
            return;
        }
    }

    // The page checks these too, but what reaches the register and the
    // controller library is decided here: "x7" is no controller number, and a
    // port above 65535 reaches no controller.
    bool bNumber = false;
    // toInt clears bNumber for text with other characters and for numbers too large for an int, so
    // both are refused along with 0 and negatives.
    const int nCode = qMapDev.value(QStringLiteral("ControllerSNEdit")).toString().trimmed().toInt(&bNumber);
    if (!bNumber || nCode < 1) {
        ShowError(Tr("The controller number must be a whole number above 0."));
        return;
    }
    const QString strIP = qMapDev.value(QStringLiteral("DevIPEdit")).toString().trimmed();
    // Only receives the converted address; the record keeps the text.
    int nAddress = 0;
    if (!IpTextToNumber(nAddress, strIP.toStdString())) {
        ShowError(Tr("The IP address must be four numbers from 0 to 255 joined by dots."));
        return;
    }
    const int nPort = qMapDev.value(QStringLiteral("DevPortEdit")).toString().trimmed().toInt(&bNumber);
    if (!bNumber || nPort < 1 || nPort > 65535) {
        ShowError(Tr("The port must be a number from 1 to 65535."));
        return;
    }
    m_device.DEVICE_CODE = nCode;
    m_device.DEVICE_SN = qMapDev.value(QStringLiteral("DevSNEdit")).toString();
    m_device.DEVICE_IP = strIP;
    m_device.DEVICE_PORT = nPort;

    m_device.DEVICE_LOGIN_USER = qMapDev.value(QStringLiteral("DevUserEdit")).toString();
    m_device.DEVICE_LOGIN_PWD = qMapDev.value(QStringLiteral("DevPWDEdit")).toString();
    m_device.DEVICE_Memo = qMapDev.value(QStringLiteral("RemarksEdit")).toString();

    static const std::pair<const char*, int> kLayouts[] = {{"four one", 3}, {"one two", 1}, {"two two", 2}};
    // A text that matches no layout leaves the type as it was and sends the second page no new
    // list. StoreDevice sets the type again from what the second page returns.
    for (const auto& [pKey, nType] : kLayouts) {
        if (strLayout == Tr(pKey)) {
            m_device.DEVICE_Type = nType;
            m_pNext->SendInitList(nType, m_device.DEVICE_CODE);
            break;
        }
    }

    // The pages change places only when the window accepts the controller; otherwise this one
    // stays with its input.
    if (m_pMain->CheckDevIsOK(m_device, m_nModify != 0)) {
        m_pNext->show();
        hide();
    }
}

void CManualAdd::OnClickLocalManger() {}

// Reads two flat lists by position: five values a door (enabled, name, open mode, hold time, area)
// and three a reader (name, type, attendance). Entries missing from a list read as 0 or empty
// text. nDoorCount must be above 0, as it divides the reader count.
void CManualAdd::BuildDoorList(const QVariantList& doors, const QVariantList& readers, int nDoorCount,
                               int nReaderCount)
{
    m_device.CONTROL_DOORS.clear();
    m_device.DOOR_AREA_NAMES.clear();
    // With 2 doors and 4 readers, 4 / 2 = 2: each door takes six values, so door 1 has its
    // entrance reader at 6 to 8 and its exit reader at 9 to 11. With 4 doors and 4 readers the
    // quotient is 1, and door 3 starts at 9.
    const bool bTwoReaders = nReaderCount / nDoorCount == 2;
    bool bAnyEnabled = false;
    for (int j = 0; j < nDoorCount; ++j) {
        DEVICE_DOOR door;
        door.DEVICE_CODE = m_device.DEVICE_CODE;
        door.DOOR_CODE = j;
        door.DOOR_INDEX = j;
        door.DOOR_NAME = doors.value(5 * j + 1).toString();
        door.ENABLE = doors.value(5 * j).toInt();
        door.OPEN_MODE = doors.value(5 * j + 2).toInt();
        door.LOCK_HOLD_DURATION = doors.value(5 * j + 3).toInt();
        door.CLOSE_TIMEOUT = doors.value(5 * j + 3).toInt();
        door.AREANAME = doors.value(5 * j + 4).toString();
        door.IN_READER_ENABLE = 1;
        door.OUT_READER_ENABLE = 1;
        // Each name is followed by a semicolon, the last one too: "A;B;".
        m_device.CONTROL_DOORS += door.DOOR_NAME + QLatin1Char(';');
        m_device.DOOR_AREA_NAMES += door.AREANAME + QLatin1Char(';');
        if (bTwoReaders) {
            const int nBase = 6 * j;
            door.IN_READER_NAME = readers.value(nBase).toString();
            door.IN_READER_TYPE = short(readers.value(nBase + 1).toInt());
            door.OUT_READER_NAME = readers.value(nBase + 3).toString();
            door.OUT_READER_TYEP = short(readers.value(nBase + 4).toInt());
            // The two attendance texts are joined, entrance first: "1" and "0" give "10".
            door.READERS_ATTENDANCE = readers.value(nBase + 2).toString() + readers.value(nBase + 5).toString();
        } else {
            const int nBase = 3 * j;
            door.IN_READER_NAME = readers.value(nBase).toString();
            door.IN_READER_TYPE = short(readers.value(nBase + 1).toInt());
            door.OUT_READER_TYEP = 0;
            door.READERS_ATTENDANCE = readers.value(nBase + 2).toString();
        }
        bAnyEnabled = bAnyEnabled || door.ENABLE != 0;
        m_device.doors.push_back(door);
    }
    // One enabled door is enough to enable the controller. StoreDevice overrides this for a new
    // controller.
    m_device.ENABLE = bAnyEnabled ? 1 : 0;
}

bool CManualAdd::SaveDevice(QString strType, QVariantList qListDoor, QVariantList qListCon, int nModify,
                            bool bClearRightDataInDevice)
{
    // The mode set at the opening, m_nModify, decides instead. The dialog closes only after a
    // successful store, so a refusal leaves the pages for another press.
    Q_UNUSED(nModify);
    if (!StoreDevice(strType, qListDoor, qListCon, bClearRightDataInDevice))
        return false;
    close();
    return true;
}

void CManualAdd::TakeStoredAfterRefusal()
{
    // What the pages do not show (mask, gateway, version, project password,
    // master card) and the version come from the controller as stored now;
    // the pages keep what the operator typed for another press.
    if (!m_pMain || !m_pMain->ReloadDeviceRecord(m_device.DEVICE_CODE))
        return;
    const DEVICE* pStored = m_pMain->FindDeviceByID(QString::number(m_device.DEVICE_CODE));
    if (!pStored)
        return;
    // Starts from the stored record and lays the typed fields over it, so whatever the pages do
    // not show is current at the next press.
    DEVICE taken = *pStored;
    for (const auto field : {&DEVICE::DEVICE_SN, &DEVICE::DEVICE_IP, &DEVICE::DEVICE_LOGIN_USER,
                             &DEVICE::DEVICE_LOGIN_PWD, &DEVICE::DEVICE_Memo})
        taken.*field = m_device.*field;
    taken.DEVICE_PORT = m_device.DEVICE_PORT;
    taken.DEVICE_Type = m_device.DEVICE_Type;
    // The fallback copy moves along, so door parameters kept after the next store are the ones
    // stored now.
    m_opened = *pStored;
    m_device = taken;
}

bool CManualAdd::StoreDevice(const QString& strType, const QVariantList& qListDoor, const QVariantList& qListCon,
                             bool bClearRightDataInDevice)
{
    CDataBase* pDb = CDataBase::GetInstance();
    m_device.DEVICE_Type = strType.toInt();
    m_device.CARD_NUM = 1;
    m_device.PWD_NUM = 1;
    m_device.RECORD_NUM = 1;
    m_device.doors.clear();
    // Type 1 has one door with two readers, type 2 two doors with four, type 3 four doors with
    // four. Any other type leaves the door list empty.
    switch (m_device.DEVICE_Type) {
    case 1: BuildDoorList(qListDoor, qListCon, 1, 2); break;
    case 2: BuildDoorList(qListDoor, qListCon, 2, 4); break;
    case 3: BuildDoorList(qListDoor, qListCon, 4, 4); break;
    default: break;
    }

    // Declining drops only the clearing; the store goes on.
    if (bClearRightDataInDevice
        && m_pPrompts->ShowMessage(this, Tr("confirm"), Tr("Are you sure to clear right Data in the Device?"), 1)
               != 1)
        bClearRightDataInDevice = false;

    // The database first: the window registers (and logs in) only a controller
    // that is stored, and a refusal is shown instead of being lost.
    if (m_nModify != 0) {
        QString strMessage;
        if (!m_pMain->CheckDevIPRepeat(m_device.DEVICE_CODE, m_device.DEVICE_IP, strMessage, true))
            return false;
        if (const QString strRefusal = m_pMain->ConnectionEditRefusal(m_device); !strRefusal.isEmpty()) {
            ShowError(strRefusal);
            return false;
        }
        // Stored only while the controller is as the dialog read it; the
        // doors' parameters stay as stored.
        bool bOvertaken = false;
        if (!pDb->ModifyDevice(m_device, &bOvertaken)) {
            if (!bOvertaken) {
                ShowError(Tr("DB OPERATOR error:") + pDb->GetLastError());
                return false;
            }
            // Shown before the reload, whose own database work could replace the last error.
            ShowError(pDb->GetLastError());
            TakeStoredAfterRefusal();
            return false;
        }
        // The window takes the controller as stored: its doors keep their
        // schedules and hold times, which the door records built here lack.
        DEVICE stored = m_device;
        if (pDb->ReadStoredDevice(m_device.DEVICE_CODE, &stored) != CDataBase::RowRead::Read) {
            // Set again in case the failed read filled part of it. Doors are then matched by
            // number: when one door became two, door 0 gets its old parameters back and door 1
            // keeps the values built from the page.
            stored = m_device;
            for (DEVICE_DOOR& door : stored.doors)
                for (const DEVICE_DOOR& before : m_opened.doors)
                    if (before.DOOR_CODE == door.DOOR_CODE)
                        KeepDoorParameters(before, &door);
        }
        m_pMain->ModifyDevice(false, stored);
        return true;
    }
    // A new controller is stored enabled even when all its doors are off, unlike an edited one.
    m_device.ENABLE = 1;
    // Asked again although OnClickNext did so: the window's list may have changed while the second
    // page was open.
    if (!m_pMain->CheckDevIsOK(m_device, false))
        return false;
    if (!pDb->AddDevice(m_device)) {
        ShowError(Tr("DB OPERATOR error:") + pDb->GetLastError());
        return false;
    }
    if (!m_pMain->AddManualDevice(bClearRightDataInDevice, m_device, true, true)) {
        // The window refused it after all (it said why): the stored row goes
        // again, so that the database holds no controller the window lacks.
        pDb->DeleteDevice(QString::number(m_device.DEVICE_CODE));
        return false;
    }
    m_pMain->ListDoorIcon(QString(), QString(), 1);
    return true;
}

void CManualAdd::AddNextDevice()
{
    m_nNextDeviceId = m_pMain->GetNextDeviceID();
    m_pMain->OnAddManual(QString::number(m_nNextDeviceId));
}

#include "CManualAdd.moc"
