#include "RightBatch.h"

#include "PersonRecords.h"
#include "RightEncoding.h"
#include "ScheduleRecords.h"

#include <QSet>

namespace {

const QString kAllDoors = QStringLiteral("0123");
const QString kNoDoors = QStringLiteral("FFFFFFFF");
const int kDoorsPerController = 4;
const short kOperAdded = 1;
const short kOperChanged = 2;
const short kOperDeleted = 3;
const int kFromChangeTable = 1;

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

RightBatch::RightBatch(const Selection& selection, const std::vector<ACCESS_ROLE>& roles, QObject* parent)
    : BackgroundJob(parent), m_sel(selection)
{
    // A person named twice is one person: the second naming would only repeat
    // the first.
    QSet<QString> seen;
    for (const QString& strPerson : m_sel.persons) {
        if (!seen.contains(strPerson)) {
            seen.insert(strPerson);
            m_persons << strPerson;
        }
    }
    if (m_sel.nRoleSelect > 0) {
        for (const ACCESS_ROLE& role : roles)
            if (role.ROLE_CODE == m_sel.nRoleSelect)
                for (const DEVICE_DOOR& door : role.doors)
                    m_roleControllers << door.DEVICE_CODE;
    }
    for (auto it = m_sel.doorMasks.cbegin(); it != m_sel.doorMasks.cend(); ++it)
        m_touched.insert(it.key(), kAllDoors);
    for (const int nDevice : m_roleControllers)
        m_touched.insert(nDevice, kAllDoors);
}

RightBatch::~RightBatch()
{
    Stop();
}

QString RightBatch::TimeCode(const QString& strTimeZone)
{
    bool bOk = false;
    int nGroup = strTimeZone.toInt(&bOk);
    if (!bOk || nGroup < 0 || nGroup > 255)
        nGroup = 0;
    return QStringLiteral("%1").arg(nGroup, 2, 16, QLatin1Char('0'));
}

void RightBatch::StartGrant(QString strTimeZone, std::optional<qint64> listedVersion)
{
    m_listedVersion = listedVersion;
    Start(true, strTimeZone.isEmpty() ? QStringLiteral("0") : strTimeZone);
}

void RightBatch::StartRevoke()
{
    Start(false, QString());
}

void RightBatch::Start(bool bGrant, const QString& strTimeZone)
{
    BackgroundJob::Start([this, bGrant, strTimeZone] { Run(bGrant, strTimeZone); });
}

void RightBatch::Run(bool bGrant, QString strTimeZone)
{
    CDataBase* pDb = CDataBase::GetInstance();
    const int nPersons = int(m_persons.size());

    // Above the thresholds the earlier dialogs read the committed tables whole
    // and left out a right that would not change.
    m_bDevicesPreloaded = qint64(m_sel.persons.size()) * m_sel.nDoorCount > kPreloadDevicePairsAbove;
    m_bRolesPreloaded = m_sel.persons.size() > kPreloadPersonsAbove;
    if (IsCancelled()) {
        m_outcome = CDataBase::BatchOutcome::Cancelled;
        return;
    }

    QMap<int, QString> keep;
    for (auto it = m_sel.doorMasks.cbegin(); it != m_sel.doorMasks.cend(); ++it) {
        QString strKeep = it.value();
        for (QChar& c : strKeep)
            c = c == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
        keep.insert(it.key(), strKeep);
    }
    const QString strTimeCode = TimeCode(strTimeZone);
    // What a first grant gives on each controller is the same for every
    // person: made once, each row shares it.
    std::vector<Granted> granted;
    granted.reserve(size_t(m_sel.doorMasks.size()));
    for (auto it = m_sel.doorMasks.cbegin(); it != m_sel.doorMasks.cend(); ++it)
        granted.push_back({it.key(), it.value(), MaskValue(it.value()), WithTimeCode(kNoDoors, it.value(), strTimeCode)});

    // What the persons hold is read in the store's transaction, a part at a
    // time, their pending rows locked until the store ends: a right of the
    // same persons that another edit stored meanwhile (the person's rights
    // dialog, an import) is built on, not overwritten by what an earlier
    // read found. A deadlock's victim reads again as it runs again.
    const QList<int> devices = m_sel.doorMasks.keys();
    const auto make = [&](int nFrom, int nTo, std::vector<CDataBase::BatchRows>* pRows) {
        // The slot is share-locked with the first part until the store
        // ends: a group freed and given again, or changed, since the dialog
        // listed it is not granted under the new one's hours.
        if (nFrom == 0 && bGrant && m_listedVersion && strTimeZone.toInt() > 0
            && !pDb->HoldsListedTimeGroup(strTimeZone.toInt(), *m_listedVersion, &m_bTimeGroupChanged))
            return false;
        const QStringList persons = m_persons.mid(nFrom, nTo - nFrom);
        m_deviceRights.clear();
        m_roleRights.clear();
        if (!pDb->ReadBatchRights(persons, devices, 0, &m_deviceRights, true)
            || (m_sel.nRoleSelect > 0 && !pDb->ReadBatchRights(persons, {}, 1, &m_roleRights, true)))
            return false;
        pRows->reserve(size_t(persons.size()));
        for (const QString& strPerson : persons) {
            CDataBase::BatchRows& person = pRows->emplace_back();
            person.strPerson = strPerson;
            if (bGrant)
                GrantPerson(strPerson, granted, strTimeCode, strTimeZone, &person);
            else
                RevokePerson(strPerson, keep, &person);
        }
        return true;
    };

    // Which controllers are in service is read before the download is
    // prepared with the store; the download's own read checks them again.
    const bool bDownload = !m_touched.isEmpty();
    const bool bServiceRead = !bDownload || pDb->ReadControllersInService(&m_inService);
    const QString strServiceError = bServiceRead ? QString() : pDb->GetLastError();
    m_outcome = pDb->StoreRightBatch(
        nPersons, make, [this, nPersons](int nDone) { return Progress(nDone, nPersons); }, &m_refused, bDownload);
    m_deviceRights.clear();
    m_roleRights.clear();
    if (m_outcome == CDataBase::BatchOutcome::Failed)
        m_strError = pDb->GetLastError();
    if (m_outcome == CDataBase::BatchOutcome::Stored && bDownload && !bServiceRead) {
        m_strListError = strServiceError;
        if (m_strListError.isEmpty())
            m_strListError = QStringLiteral("the controllers in service could not be read");
        m_inService.clear();
    }
}

void RightBatch::GrantPerson(const QString& strPerson, const std::vector<Granted>& granted,
                             const QString& strTimeCode, const QString& strTimeZone, CDataBase::BatchRows* pRows)
{
    pRows->deviceRows.reserve(granted.size());
    for (const Granted& grant : granted) {
        const QString& strSelected = grant.strMask;
        const QString& strComposed = grant.strComposed;
        // Made in its place: a batch has a row per person and controller.
        CDataBase::BatchRight& right = pRows->deviceRows.emplace_back();
        right.DEVICE_CODE = grant.nDevice;
        right.DOOR_CODE = grant.nMask;
        right.TIME_TEMPLATE_ID = strComposed;
        // With no right held yet (a first grant) no key is made for a row.
        const auto stored = m_deviceRights.isEmpty() ? m_deviceRights.cend()
                                                     : m_deviceRights.constFind(DeviceKey(strPerson, grant.nDevice));
        if (stored == m_deviceRights.cend()) {
            right.Oper_Type = kOperAdded;
            right.RecNumber = -1;
        } else {
            const bool bCommittedAndPreloaded = m_bDevicesPreloaded && stored->RIGHT_SOURCE != kFromChangeTable;
            if (bCommittedAndPreloaded && stored->TIME_TEMPLATE_ID == strComposed) {
                pRows->deviceRows.pop_back();
                continue;
            }
            right.Oper_Type = kOperChanged;
            right.DOOR_CODE |= stored->DOOR_CODE;
            right.TIME_TEMPLATE_ID = WithTimeCode(stored->TIME_TEMPLATE_ID, strSelected, strTimeCode);
            right.RecNumber = stored->RecNumber;
        }
    }

    if (m_sel.nRoleSelect <= 0)
        return;
    CDataBase::BatchRight right;
    right.DEVICE_CODE = m_sel.nRoleSelect;
    right.TIME_TEMPLATE_ID = strTimeZone;
    const auto stored = m_roleRights.constFind(strPerson);
    if (stored == m_roleRights.cend()) {
        right.Oper_Type = kOperAdded;
        right.RecNumber = -1;
    } else {
        const QString strStoredRole = QString::number(stored->DEVICE_CODE);
        const bool bSameRole = stored->DEVICE_CODE == m_sel.nRoleSelect;
        if (m_bRolesPreloaded && stored->RIGHT_SOURCE != kFromChangeTable) {
            if (bSameRole && stored->TIME_TEMPLATE_ID == strTimeZone)
                return;
            if (!bSameRole && m_bWriteOldRole)
                right.OLD_ROLE_CODE = strStoredRole;
        } else if (m_bWriteOldRole) {
            right.OLD_ROLE_CODE = strStoredRole;
        }
        right.Oper_Type = kOperChanged;
        right.RecNumber = stored->RecNumber;
    }
    pRows->roleRows.push_back(right);
}

void RightBatch::RevokePerson(const QString& strPerson, const QMap<int, QString>& keep, CDataBase::BatchRows* pRows)
{
    if (m_sel.nRoleSelect > 0) {
        const auto stored = m_roleRights.constFind(strPerson);
        if (stored != m_roleRights.cend() && stored->DEVICE_CODE == m_sel.nRoleSelect) {
            CDataBase::BatchRight right = *stored;
            right.Oper_Type = kOperDeleted;
            // The committed tables read whole carried no time group along.
            if (m_bRolesPreloaded && stored->RIGHT_SOURCE != kFromChangeTable)
                right.TIME_TEMPLATE_ID = QStringLiteral("0");
            pRows->roleRows.push_back(right);
        }
    }

    for (auto it = keep.cbegin(); it != keep.cend(); ++it) {
        const auto stored = m_deviceRights.constFind(DeviceKey(strPerson, it.key()));
        if (stored == m_deviceRights.cend())
            continue;
        const QString& strKeep = it.value();
        QString strHeld = RightEncoding::MaskText(stored->DOOR_CODE);
        QString strTemplate = stored->TIME_TEMPLATE_ID;
        bool bTaken = false;
        for (int k = 0; k < kDoorsPerController; ++k) {
            if (strKeep.at(k) == QLatin1Char('0') && strHeld.at(k) == QLatin1Char('1')) {
                strHeld[k] = QLatin1Char('0');
                strTemplate = RightEncoding::SetDoorPair(strTemplate, k, QStringLiteral("FF"));
                bTaken = true;
            }
        }
        if (!bTaken)
            continue;
        CDataBase::BatchRight right;
        right.DEVICE_CODE = it.key();
        right.DOOR_CODE = MaskValue(strHeld);
        right.Oper_Type = right.DOOR_CODE > 0 ? kOperChanged : kOperDeleted;
        right.TIME_TEMPLATE_ID = strTemplate;
        right.RecNumber = stored->RecNumber;
        pRows->deviceRows.push_back(right);
    }
}
