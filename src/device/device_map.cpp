// DeviceOper: construction and destruction, the controller's address and
// account, the device map, and the small accessors and reporters.

#include "DeviceOper.h"

#include "CardEntry.h"
#include "ControllerLib.h"
#include "DeviceTaskData.h"
#include "DeviceMapKeys.h"
#include "Helpers.h"
#include "Language.h"
#include "OrvoDeviceThread.h"

#include <QReadLocker>
#include <QWriteLocker>

#include <algorithm>
#include <cstring>

namespace {

// Copies a text into one of the NUL-terminated Latin-1 buffers the library
// calls get. A text that does not fit, or holds a character Latin-1 lacks, is
// not copied: a cut or altered address or password would reach another
// controller or fail in a way nobody could explain.
template <size_t N>
bool CopyLatin1(const QString& strText, char (&buffer)[N])
{
    // Zeroing the whole buffer supplies the terminating NUL, which the copy below does not write,
    // and leaves an empty text after a refusal. A buffer of 16 takes at most 15 characters.
    std::memset(buffer, 0, N);
    if (strText.size() > int(N) - 1)
        return false;
    // Has to come before toLatin1, which would put a substitute for such a character without
    // reporting it.
    for (const QChar c : strText) {
        if (c.unicode() > 0xFF)
            return false;
    }
    const QByteArray bytes = strText.toLatin1();
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    return true;
}

// nMax is the longest text that fits, so callers pass the buffer size less one for the NUL.
QString AccountProblem(const char* szWhat, int nMax)
{
    return QString(TranslateText("The %1 of the controller is longer than %2 characters or holds characters a "
                                 "controller cannot take."))
        .arg(QString::fromUtf8(TranslateText(szWhat)))
        .arg(nMax);
}

}  // namespace

// The trailing parentheses zero the configuration buffer.
DeviceOper::DeviceOper(QObject* parent)
    : QObject(parent), m_pConfigBuffer(new char[kConfigBufferSize]())
{
    using namespace DeviceMapKeys;
    // These keys exist from the start with empty values, so GetDeviceMapValue returns an empty
    // text for them and not the caller's default, even before a device is set.
    for (const char* key : {deviceName, deviceID, door1ID, door2ID, door3ID, door4ID})
        m_deviceMap.insert(QString::fromLatin1(key), QString());
    // Translated once here; the members keep this wording for the life of the object unless they
    // are assigned again.
    m_strAddFailure = QString::fromUtf8(TranslateText("Add failure!"));
    m_strUpdateFailure = QString::fromUtf8(TranslateText("Update failure!"));
    m_strDeleteFailure = QString::fromUtf8(TranslateText("Delete failure!"));
    m_strUpgradeFileFailure = QString::fromUtf8(TranslateText("Confirmed the file is right!"));
}

DeviceOper::~DeviceOper()
{
    Release();
}

// Ends the object's work in a fixed order: first the flags that ask running work to stop, then the
// queue, then listening, then the login. The destructor calls it too, so it has to bear being run
// a second time: the queue is then empty and the handle 0.
void DeviceOper::Release()
{
    m_bDestroying = true;
    m_lLogoutHandle = 0;
    m_bLogoutRequested = true;
    m_bDropTasksRequested = true;
    m_bReloginRequested = false;
    {
        // Secrets are overwritten before the list is cleared, as clearing only frees the memory.
        // The lock ends with this block, before listening and login are ended.
        QWriteLocker lock(&m_lock);
        for (DEVICE_TASK& task : m_tasks)
            WipeTaskSecrets(task);
        m_tasks.clear();
    }
    if (m_bListenWanted)
        StopListen(QString(), false);
    if (m_lLoginHandle.load() != 0)
        LogoutDevice();
    // Set to 0 whatever LogoutDevice did, so that no later call finds the old handle.
    m_lLoginHandle = 0;
}

// --- Address, account and device map -------------------------------------------------

bool DeviceOper::SetDeviceInfo(DEVICE* pDevice)
{
    if (!pDevice)
        return false;
    {
        // One lock spans account and map, so no reader gets in between a new address and the map
        // of the previous device.
        QWriteLocker lock(&m_lock);
        m_strIP = pDevice->DEVICE_IP;
        // Only the low 16 bits count: 65537 would become port 1.
        m_nPort = quint16(pDevice->DEVICE_PORT & 0xFFFF);
        m_strUser = pDevice->DEVICE_LOGIN_USER;
        m_strPwd = pDevice->DEVICE_LOGIN_PWD;
        SetLibraryAccount(m_strIP, m_strUser, m_strPwd);
        RewriteDeviceMap(pDevice);
    }
    // False means that the library's copies of the account are blank. The address, the device ID
    // and the map have been taken over all the same.
    return m_strAccountProblem.isEmpty();
}

void DeviceOper::UpdateDeviceMap(DEVICE* pDevice)
{
    if (!pDevice)
        return;
    // Refreshes the map and the device ID only; address, port and account stay as they are.
    QWriteLocker lock(&m_lock);
    RewriteDeviceMap(pDevice);
}

// Entries are only inserted or overwritten: the keys of a door that went away
// keep their last values. Door keys go by door index, role codes by door code.
void DeviceOper::RewriteDeviceMap(DEVICE* pDevice)
{
    using namespace DeviceMapKeys;
    // Runs with the write lock held, which both callers take.
    m_nDeviceID = pDevice->DEVICE_CODE;
    m_deviceMap.insert(deviceID, QString::number(pDevice->DEVICE_CODE));
    m_deviceMap.insert(deviceName, pDevice->DEVICE_Memo);

    // Sorts the caller's own door list in place. The order matters below: the attendance text and
    // the reader numbers follow the door codes, not the door indexes.
    std::stable_sort(pDevice->doors.begin(), pDevice->doors.end(), &DeviceOper::DoorCodeLess);
    QString strAttendance;
    int nReader = 0;
    for (const DEVICE_DOOR& door : pDevice->doors) {
        strAttendance += door.READERS_ATTENDANCE;
        m_deviceMap.insert(doorNAMEROLECODES + QString::number(door.DOOR_CODE), door.ROLE_IDS + ",");
        // Reader numbers run on across the doors and skip disabled readers: a first door with both
        // readers gets 1 and 2, and a second door with only an out reader gets 3.
        if (door.IN_READER_ENABLE != 0)
            m_deviceMap.insert(READE_NAME + QString::number(++nReader), door.IN_READER_NAME);
        if (door.OUT_READER_ENABLE != 0)
            m_deviceMap.insert(READE_NAME + QString::number(++nReader), door.OUT_READER_NAME);
        const int i = door.DOOR_INDEX;
        // A door with an index outside the key tables still counts for roles, readers and
        // attendance, which are handled above; it only gets no keys by index.
        if (i < 0 || i >= kDoorKeyDoors)
            continue;
        m_deviceMap.insert(doorIDKeys[i], QString::number(door.DOOR_CODE));
        m_deviceMap.insert(doorNAMEKeys[i], door.DOOR_NAME);
        // Stored as an unsigned 16-bit number, so a -1 would read back as 65535.
        m_deviceMap.insert(doorINTYPEKeys[i], QString::number(quint16(door.IN_READER_TYPE)));
        m_deviceMap.insert(doorOUTTYPEKeys[i], QString::number(quint16(door.OUT_READER_TYEP)));
        m_deviceMap.insert(doorOPENDOORTYPETYPEKeys[i], QString::number(door.OPEN_MODE));
        m_deviceMap.insert(doorHOLDINTERVALKeys[i], QString::number(uint(door.LOCK_HOLD_DURATION)));
        m_deviceMap.insert(doorCLOSETIMEOUTKeys[i], QString::number(uint(door.CLOSE_TIMEOUT)));
        m_deviceMap.insert(doorALWAYSOPENTIMEIDXKeys[i], door.OPEN_TIME_TEMP);
        m_deviceMap.insert(doorHOLIDAYTIMEIDXKeys[i], door.HOLIDAY_TIME_TEMP);
        m_deviceMap.insert(doorOPENDOORMODEKeys[i], QString::number(quint16(door.OPEN_DOOR_MODE)));
        m_deviceMap.insert(doorREPEATENTERKeys[i], QString::number(door.REPEAT_ENTER));
    }
    m_deviceMap.insert(DOORISATTATTDANCE, strAttendance);
}

// Brings the map in line with settings of one door without rewriting the rest. A negative value
// means "leave this one as it is"; a door outside the key tables is ignored.
void DeviceOper::NoteDoorSettings(int nDoor, int nOpenMode, int nRepeatEnter)
{
    using namespace DeviceMapKeys;
    if (nDoor < 0 || nDoor >= kDoorKeyDoors)
        return;
    QWriteLocker lock(&m_lock);
    if (nOpenMode >= 0)
        m_deviceMap.insert(QString::fromLatin1(doorOPENDOORTYPETYPEKeys[nDoor]), QString::number(nOpenMode));
    if (nRepeatEnter >= 0)
        m_deviceMap.insert(QString::fromLatin1(doorREPEATENTERKeys[nDoor]), QString::number(nRepeatEnter));
}

// Unlike NoteDoorSettings, overwrites all four values, so the door passed in must have each of
// them filled. The number formats have to match those of RewriteDeviceMap, as readers see the same
// keys.
void DeviceOper::NoteDoorParameters(int nDoor, const DEVICE_DOOR& door)
{
    using namespace DeviceMapKeys;
    if (nDoor < 0 || nDoor >= kDoorKeyDoors)
        return;
    QWriteLocker lock(&m_lock);
    m_deviceMap.insert(QString::fromLatin1(doorHOLDINTERVALKeys[nDoor]), QString::number(uint(door.LOCK_HOLD_DURATION)));
    m_deviceMap.insert(QString::fromLatin1(doorCLOSETIMEOUTKeys[nDoor]), QString::number(uint(door.CLOSE_TIMEOUT)));
    m_deviceMap.insert(QString::fromLatin1(doorALWAYSOPENTIMEIDXKeys[nDoor]), door.OPEN_TIME_TEMP);
    m_deviceMap.insert(QString::fromLatin1(doorHOLIDAYTIMEIDXKeys[nDoor]), door.HOLIDAY_TIME_TEMP);
}

// Take the stamp before reading a door and hand it to DoorReadingCurrent afterwards. A queued task
// that will write the door makes the reading stale from the outset.
qint64 DeviceOper::DoorReadingStamp(int nDoor) const
{
    QReadLocker lock(&m_lock);
    if (nDoor >= 0 && nDoor < kMaxDoors)
        for (const DEVICE_TASK& task : m_tasks)
            if (DoorsWrittenBy(task) & (1 << nDoor))
                return kDoorReadingStale;
    return m_nDoorWrites;
}

qint64 DeviceOper::DoorWriteCount() const
{
    QReadLocker lock(&m_lock);
    return m_nDoorWrites;
}

// A reading holds as long as the door was not written after its stamp: with stamp 5, a last write
// numbered 5 is still current and one numbered 7 is not. Writes to other doors do not matter.
bool DeviceOper::DoorReadingCurrent(int nDoor, qint64 nStamp) const
{
    // Tested ahead of the sign, so this special stamp is accepted whatever its value.
    if (nStamp == kDoorReadingAlways)
        return true;
    if (nStamp < 0)
        return false;
    QReadLocker lock(&m_lock);
    return nDoor < 0 || nDoor >= kMaxDoors || m_lastDoorWrite[nDoor] <= nStamp;
}

// Returns a copy, which later changes to the map do not reach.
QMap<QString, QString> DeviceOper::GetDeviceMap() const
{
    QReadLocker lock(&m_lock);
    return m_deviceMap;
}

QString DeviceOper::GetDeviceMapValue(const QString& strKey, const QString& strDefault) const
{
    QReadLocker lock(&m_lock);
    return m_deviceMap.value(strKey, strDefault);
}

QString DeviceOper::DoorName(int nDoor) const
{
    if (nDoor < 0 || nDoor >= kMaxDoors)
        return QString();
    return GetDeviceMapValue(DeviceMapKeys::doorNAMEKeys[nDoor]);
}

QString DeviceOper::GetDeviceIP() const
{
    QReadLocker lock(&m_lock);
    return m_strIP;
}

// The task at the head of the queue counts as the current one; 0 stands for an empty queue.
int DeviceOper::GetCurrentTaskType() const
{
    QReadLocker lock(&m_lock);
    return m_tasks.isEmpty() ? 0 : m_tasks.first().nTaskType;
}

int DeviceOper::GetTaskCount() const
{
    QReadLocker lock(&m_lock);
    return m_tasks.size();
}

QList<DEVICE_TASK> DeviceOper::GetTasks() const
{
    QReadLocker lock(&m_lock);
    return m_tasks;
}

// moveToThread must be called from the thread the object lives in at that moment, and works only
// for an object without a parent.
void DeviceOper::MoveToThread(OrvoDeviceThread* pThread)
{
    m_pThread = pThread;
    moveToThread(pThread);
}

void DeviceOper::SetLoginInfo(const QString& strIP, const QString& strPort, const QString& strUser,
                              const QString& strPwd)
{
    // Listening is stopped while the old port and account are still in place, and before the lock
    // is taken.
    if (m_bListenWanted)
        StopListen(QString(), false);
    QWriteLocker lock(&m_lock);
    // Text that is not a number gives port 0. The address that GetDeviceIP returns, and that
    // signals carry, is not changed here.
    m_nPort = quint16(strPort.toInt() & 0xFFFF);
    SetLibraryAccount(strIP, strUser, strPwd);
}

// The Latin-1 copies the library calls get; with the write lock held.
void DeviceOper::SetLibraryAccount(const QString& strIP, const QString& strUser, const QString& strPwd)
{
    // The checks stop at the first text that does not fit, so one problem is reported at a time,
    // and an empty problem text means that all three were copied.
    m_strAccountProblem.clear();
    if (!CopyLatin1(strIP, m_szIP))
        m_strAccountProblem = AccountProblem("address", int(sizeof(m_szIP)) - 1);
    else if (!CopyLatin1(strUser, m_szUser))
        m_strAccountProblem = AccountProblem("user name", int(sizeof(m_szUser)) - 1);
    else if (!CopyLatin1(strPwd, m_szPwd))
        m_strAccountProblem = AccountProblem("password", int(sizeof(m_szPwd)) - 1);
    // All or nothing: a new address must not stay next to a missing user name or password.
    if (!m_strAccountProblem.isEmpty()) {
        std::memset(m_szIP, 0, sizeof(m_szIP));
        std::memset(m_szUser, 0, sizeof(m_szUser));
        std::memset(m_szPwd, 0, sizeof(m_szPwd));
    }
}

// --- Reporting ------------------------------------------------------------------------

void DeviceOper::Emit(DEVICE_OPERATOR_MESSAGE_TYPE emType, const QString& strText, int nTaskType)
{
    // GetDeviceIP takes the read lock, so this must not be called with the write lock held: the
    // thread would wait for itself.
    EmitAt(GetDeviceIP(), emType, strText, nTaskType);
}

// For messages that must carry a given address, whatever address the object holds now. Takes no
// lock.
void DeviceOper::EmitAt(const QString& strIP, DEVICE_OPERATOR_MESSAGE_TYPE emType, const QString& strText,
                        int nTaskType)
{
    emit OpereMessageSignal(strIP, emType, strText, DEVICE_OPER_TASK_TYPE(nTaskType));
}

void DeviceOper::ReportMessage(int nMsgType, const QString& strText)
{
    // The type is that of the task at the head of the queue at this moment, so report before the
    // task is removed.
    Emit(DEVICE_OPERATOR_MESSAGE_TYPE(nMsgType), strText, GetCurrentTaskType());
}

QString DeviceOper::GetErrorText()
{
    if (m_errorTexts.size() < 2)
        return QString();
    // Fetching the joined texts empties the list, so they are handed out once.
    const QString strText = m_errorTexts.join(QStringLiteral("\r\n"));
    m_errorTexts.clear();
    return strText;
}

QString DeviceOper::BytesToHex(const unsigned char* pData, int nLength)
{
    // A null pointer or a length of zero or less gives an empty text.
    if (!pData || nLength <= 0)
        return QString();
    return BytesToHexString(reinterpret_cast<const char*>(pData), nLength);
}

// Sorts by owner upwards and, within one owner, by device downwards: device 5 comes before device
// 3. Equal rows compare false both ways, as sorting requires.
bool DeviceOper::RightRowLess(const ACCESSRIGHT& a, const ACCESSRIGHT& b)
{
    if (a.OWNER_CODE != b.OWNER_CODE)
        return a.OWNER_CODE < b.OWNER_CODE;
    return a.DEVICE_CODE > b.DEVICE_CODE;
}

// Doors with equal codes keep their order, because RewriteDeviceMap uses a stable sort.
bool DeviceOper::DoorCodeLess(const DEVICE_DOOR& a, const DEVICE_DOOR& b)
{
    return a.DOOR_CODE < b.DOOR_CODE;
}
