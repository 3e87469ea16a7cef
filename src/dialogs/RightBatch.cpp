#include "RightBatch.h"

#include "CDataBase.h"
#include "MainWindowServices.h"
#include "PersonRecords.h"
#include "RightEncoding.h"
#include "ScheduleRecords.h"

#include <QCoreApplication>

namespace {

const QString kAllDoors = QStringLiteral("0123");
const QString kNoDoors = QStringLiteral("FFFFFFFF");
const int kDoorsPerController = 4;

// The mask text ("0110") as the stored number.
int MaskValue(const QString& strMask)
{
    return strMask.toInt(nullptr, 2);
}

// A template brought to its eight characters, the time code at every door the
// mask text marks.
QString WithTimeCode(const QString& strTemplate, const QString& strMask, const QString& strTimeCode)
{
    QString strResult = (strTemplate + kNoDoors).left(8);
    for (int k = 0; k < kDoorsPerController; ++k)
        if (strMask.at(k) == QLatin1Char('1'))
            strResult = RightEncoding::SetDoorPair(strResult, k, strTimeCode);
    return strResult;
}

QString DeviceKey(const QString& strPerson, int nDevice)
{
    return QStringLiteral("%1,%2").arg(strPerson).arg(nDevice);
}

QString StoredValue(int nMask, const QString& strTemplate, qint64 nRecNumber)
{
    return QStringLiteral("%1,%2,%3").arg(nMask).arg(strTemplate).arg(nRecNumber);
}

}  // namespace

bool RightBatch::ReadSelection(const QVariantList& arrSelStaffs, const QVariantList& arrSelDoors, int nRoleSelect,
                               Selection* pSelection)
{
    const int nPersons = arrSelStaffs.isEmpty() ? 0 : int(arrSelStaffs.at(0).toUInt());
    const int nDoors = arrSelDoors.isEmpty() ? 0 : arrSelDoors.at(0).toInt();
    if (nPersons < 1 || (nDoors < 1 && nRoleSelect < 1))
        return false;

    Selection selection;
    // A count larger than the list stops at the list's end.
    for (int i = 1; i <= nPersons && i < arrSelStaffs.size(); ++i)
        selection.persons << arrSelStaffs.at(i).toString();
    selection.nDoorCount = std::max(nDoors, 0);
    for (int i = 0; i < nDoors && 2 * i + 2 < arrSelDoors.size(); ++i) {
        const int nDevice = arrSelDoors.at(2 * i + 1).toInt();
        const int nDoor = arrSelDoors.at(2 * i + 2).toInt();
        if (nDoor < 0 || nDoor >= kDoorsPerController)
            continue;
        QString& strMask = selection.doorMasks[nDevice];
        if (strMask.isEmpty())
            strMask = QStringLiteral("0000");
        strMask[nDoor] = QLatin1Char('1');
    }
    selection.nRoleSelect = nRoleSelect;
    if (selection.persons.isEmpty())
        return false;
    *pSelection = selection;
    return true;
}

RightBatch::RightBatch(MainWindowServices* pMain, const Selection& selection)
    : m_pMain(pMain), m_pDb(CDataBase::GetInstance()), m_sel(selection)
{
}

QString RightBatch::TimeCode(const QString& strTimeZone)
{
    bool bOk = false;
    int nGroup = strTimeZone.toInt(&bOk);
    if (!bOk || nGroup < 0 || nGroup > 255)
        nGroup = 0;
    return QStringLiteral("%1").arg(nGroup, 2, 16, QLatin1Char('0'));
}

void RightBatch::Preload()
{
    const qint64 nPersons = m_sel.persons.size();
    if (nPersons * m_sel.nDoorCount > kPreloadDevicePairsAbove) {
        m_pDb->GetAllRightMap(&m_deviceRights, 0);
        if (!m_deviceRights.isEmpty() && m_pDb->GetPendingRightKeys(&m_pendingDevice, 0) < 0)
            m_deviceRights.clear();   // unknown pending rows: one at a time is safe
    }
    if (nPersons > kPreloadPersonsAbove) {
        m_pDb->GetAllRightMap(&m_roleRights, 1);
        if (!m_roleRights.isEmpty() && m_pDb->GetPendingRightKeys(&m_pendingRole, 1) < 0)
            m_roleRights.clear();
    }
}

bool RightBatch::Write(const ACCESSRIGHT& right, int nRightType, bool bQueued)
{
    return bQueued ? m_pDb->AddRightChangeToBatch(right, nRightType) : m_pDb->SaveRightChange(right, nRightType);
}

void RightBatch::Collect(bool bOk)
{
    // Only a step that failed adds its text: an error stays in the database
    // object until the next call that clears it, and must not be listed again
    // for every later step.
    if (!bOk && !m_pDb->GetLastError().isEmpty())
        m_strError += m_pDb->GetLastError() + QStringLiteral("\r\n");
}

void RightBatch::Touch(int nDevice)
{
    if (!m_touched.contains(nDevice))
        m_touched.insert(nDevice, kAllDoors);
}

bool RightBatch::Flush()
{
    const bool bOk = m_pDb->FlushRightChangeBatch();
    Collect(bOk);
    return bOk;
}

void RightBatch::Grant(QString strTimeZone)
{
    if (strTimeZone.isEmpty())
        strTimeZone = QStringLiteral("0");
    Preload();
    QCoreApplication::processEvents();

    const QString strTimeCode = TimeCode(strTimeZone);
    for (const QString& strPerson : m_sel.persons)
        for (auto it = m_sel.doorMasks.cbegin(); it != m_sel.doorMasks.cend(); ++it)
            GrantDevice(strPerson, it.key(), it.value(), strTimeCode);
    if (m_sel.nRoleSelect > 0)
        for (const QString& strPerson : m_sel.persons)
            GrantRole(strPerson, strTimeZone);
    AddRoleControllers();
    Flush();
    m_deviceRights.clear();
    m_roleRights.clear();
}

void RightBatch::GrantDevice(const QString& strPerson, int nDevice, const QString& strSelected,
                             const QString& strTimeCode)
{
    const QString strComposed = WithTimeCode(kNoDoors, strSelected, strTimeCode);
    ACCESSRIGHT right;
    right.OWNER_CODE = strPerson;
    right.DEVICE_CODE = nDevice;
    right.DOOR_CODE = MaskValue(strSelected);
    right.TIME_TEMPLATE_ID = strComposed;

    bool bOk = true;
    const QString strKey = DeviceKey(strPerson, nDevice);
    if (DevicePreloaded(strKey)) {
        const QString strStored = m_deviceRights.value(strKey);
        if (strStored.isEmpty()) {
            right.Oper_Type = 1;
            right.RecNumber = -1;
            bOk = Write(right, 0, true);
            m_deviceRights.insert(strKey, StoredValue(right.DOOR_CODE, strComposed, -1));
        } else {
            const QStringList fields = strStored.split(QLatin1Char(','));
            const QString strTemplate = fields.value(1);
            if (strTemplate != strComposed) {
                right.Oper_Type = 2;
                right.DOOR_CODE |= fields.value(0).trimmed().toInt();
                right.TIME_TEMPLATE_ID = WithTimeCode(strTemplate, strSelected, strTimeCode);
                right.RecNumber = fields.value(2).trimmed().toLongLong();
                bOk = Write(right, 0, true);
                // A person named twice finds the merged right the second time.
                m_deviceRights.insert(strKey, StoredValue(right.DOOR_CODE, right.TIME_TEMPLATE_ID, right.RecNumber));
            }
        }
    } else {
        ACCESSRIGHT stored;
        stored.OWNER_CODE = strPerson;
        stored.DEVICE_CODE = nDevice;
        bOk = m_pDb->GetStaffRight(&stored, 0, true) != 0;
        if (bOk) {
            right.RIGHT_SOURCE = stored.RIGHT_SOURCE;
            if (!stored.TIME_TEMPLATE_ID.isEmpty()) {
                right.Oper_Type = 2;
                right.TIME_TEMPLATE_ID = WithTimeCode(stored.TIME_TEMPLATE_ID, strSelected, strTimeCode);
                right.DOOR_CODE |= stored.DOOR_CODE;
                right.RecNumber = stored.RecNumber;
            } else {
                right.Oper_Type = 1;
                right.RecNumber = -1;
            }
            // A read that failed writes nothing: the row would overwrite a right
            // it has not seen.
            bOk = Write(right, 0, false);
        }
    }
    Collect(bOk);
    Touch(nDevice);
}

void RightBatch::GrantRole(const QString& strPerson, const QString& strTimeZone)
{
    const int nRole = m_sel.nRoleSelect;
    ACCESSRIGHT right;
    right.DEVICE_CODE = nRole;
    right.OWNER_CODE = strPerson;
    right.TIME_TEMPLATE_ID = strTimeZone;

    bool bOk = true;
    if (RolePreloaded(strPerson)) {
        const QString strStored = m_roleRights.value(strPerson);
        bool bWrite = true;
        if (strStored.isEmpty()) {
            right.Oper_Type = 1;
            right.RecNumber = -1;
        } else {
            const QStringList fields = strStored.split(QLatin1Char(','));
            const QString strStoredRole = fields.value(0).trimmed();
            right.RecNumber = fields.value(2).trimmed().toLongLong();
            right.Oper_Type = 2;
            if (strStoredRole != QString::number(nRole)) {
                if (m_bWriteOldRole)
                    right.OLD_ROLE_CODE = strStoredRole;
            } else if (fields.value(1) == strTimeZone) {
                bWrite = false;
            }
        }
        if (bWrite) {
            bOk = Write(right, 1, true);
            m_roleRights.insert(strPerson, StoredValue(nRole, strTimeZone, right.RecNumber));
        }
    } else {
        ACCESSRIGHT stored;
        stored.OWNER_CODE = strPerson;
        bOk = m_pDb->GetStaffRight(&stored, 1, true) != 0;
        if (bOk) {
            right.RIGHT_SOURCE = stored.RIGHT_SOURCE;
            if (!stored.TIME_TEMPLATE_ID.isEmpty()) {
                if (m_bWriteOldRole)
                    right.OLD_ROLE_CODE = QString::number(stored.DEVICE_CODE);
                right.Oper_Type = 2;
                right.RecNumber = stored.RecNumber;
            } else {
                right.Oper_Type = 1;
                right.RecNumber = -1;
            }
            bOk = Write(right, 1, false);
        }
    }
    Collect(bOk);
}

void RightBatch::AddRoleControllers()
{
    if (m_sel.nRoleSelect <= 0)
        return;
    std::vector<ACCESS_ROLE>* pRoles = nullptr;
    m_pMain->GetRoleList(&pRoles);
    if (!pRoles)
        return;
    for (const ACCESS_ROLE& role : *pRoles)
        if (role.ROLE_CODE == m_sel.nRoleSelect)
            for (const DEVICE_DOOR& door : role.doors)
                Touch(door.DEVICE_CODE);
}

void RightBatch::Revoke()
{
    Preload();
    QCoreApplication::processEvents();

    if (m_sel.nRoleSelect > 0)
        for (const QString& strPerson : m_sel.persons)
            RevokeRole(strPerson);
    AddRoleControllers();
    m_roleRights.clear();

    QMap<int, QString> keep;
    for (auto it = m_sel.doorMasks.cbegin(); it != m_sel.doorMasks.cend(); ++it) {
        QString strKeep = it.value();
        for (QChar& c : strKeep)
            c = c == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
        keep.insert(it.key(), strKeep);
    }
    for (const QString& strPerson : m_sel.persons)
        for (auto it = keep.cbegin(); it != keep.cend(); ++it)
            RevokeDevice(strPerson, it.key(), it.value());
    Flush();
    m_deviceRights.clear();
}

void RightBatch::RevokeRole(const QString& strPerson)
{
    const int nRole = m_sel.nRoleSelect;
    ACCESSRIGHT right;
    right.DEVICE_CODE = nRole;
    right.OWNER_CODE = strPerson;
    right.TIME_TEMPLATE_ID = QStringLiteral("0");
    right.Oper_Type = 3;

    bool bOk = true;
    if (RolePreloaded(strPerson)) {
        const QStringList fields = m_roleRights.value(strPerson).split(QLatin1Char(','));
        if (fields.value(0).trimmed() == QString::number(nRole)) {
            right.RecNumber = fields.value(2).trimmed().toLongLong();
            bOk = Write(right, 1, true);
            m_roleRights.remove(strPerson);
        }
    } else {
        ACCESSRIGHT stored;
        stored.OWNER_CODE = strPerson;
        bOk = m_pDb->GetStaffRight(&stored, 1, true) != 0;
        if (bOk && !stored.TIME_TEMPLATE_ID.isEmpty() && stored.DEVICE_CODE == nRole) {
            stored.Oper_Type = 3;
            bOk = Write(stored, 1, false);
        }
    }
    Collect(bOk);
}

void RightBatch::RevokeDevice(const QString& strPerson, int nDevice, const QString& strKeep)
{
    bool bOk = true;
    bool bFound = false;
    StoredRight stored;
    int nSource = 2;
    const QString strKey = DeviceKey(strPerson, nDevice);
    const bool bPreloaded = DevicePreloaded(strKey);
    if (bPreloaded) {
        const QString strStored = m_deviceRights.value(strKey);
        if (!strStored.isEmpty()) {
            const QStringList fields = strStored.split(QLatin1Char(','));
            stored = {fields.value(0).trimmed().toInt(), fields.value(1), fields.value(2).trimmed().toLongLong()};
            bFound = true;
        }
    } else {
        ACCESSRIGHT read;
        read.OWNER_CODE = strPerson;
        read.DEVICE_CODE = nDevice;
        bOk = m_pDb->GetStaffRight(&read, 0, true) != 0;
        if (bOk && !read.TIME_TEMPLATE_ID.isEmpty()) {
            stored = {read.DOOR_CODE, read.TIME_TEMPLATE_ID, read.RecNumber};
            nSource = read.RIGHT_SOURCE;
            bFound = true;
        }
    }

    if (bFound) {
        QString strHeld = RightEncoding::MaskText(stored.nMask);
        QString strTemplate = stored.strTemplate;
        bool bTaken = false;
        for (int k = 0; k < kDoorsPerController; ++k) {
            if (strKeep.at(k) == QLatin1Char('0') && strHeld.at(k) == QLatin1Char('1')) {
                strHeld[k] = QLatin1Char('0');
                strTemplate = RightEncoding::SetDoorPair(strTemplate, k, QStringLiteral("FF"));
                bTaken = true;
            }
        }
        if (bTaken) {
            ACCESSRIGHT right;
            right.OWNER_CODE = strPerson;
            right.DEVICE_CODE = nDevice;
            right.DOOR_CODE = MaskValue(strHeld);
            right.Oper_Type = right.DOOR_CODE > 0 ? 2 : 3;
            right.TIME_TEMPLATE_ID = strTemplate;
            right.RecNumber = stored.nRecNumber;
            right.RIGHT_SOURCE = nSource;
            bOk = Write(right, 0, bPreloaded);
            if (bPreloaded)
                m_deviceRights.insert(strKey, StoredValue(right.DOOR_CODE, strTemplate, right.RecNumber));
        }
    }
    Collect(bOk);
    Touch(nDevice);
}

bool RightBatch::HandOver()
{
    if (!m_touched.isEmpty()) {
        m_pMain->SetOperDevices(m_touched);
        m_pMain->StartDownloadRights();
        return true;
    }
    m_pDb->CommitRoleRightChanges();
    m_pMain->RefreshRightPage();
    return false;
}
