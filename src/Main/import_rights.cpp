// OrvoClient: the right import. Each row of the file names a person, the doors
// the person may open (each with a time group) and optionally a role; every
// row becomes pending right changes of this client, which then go to the
// controllers concerned. The import only adds rights, widens them or changes
// the time group of a door already granted. A row is stored whole or not at
// all, and a refused row is named in the import's report: an unknown person,
// door or role, or a door name several controllers share unless the row says
// which (door@controller, or the controller in column 5). Door items are read
// as the export escapes them (RightFileText.h). The rows are
// stored on a thread of their own; the download follows here, for the
// controllers of the rows stored.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "BackgroundJob.h"
#include "ImportFile.h"
#include "Language.h"
#include "RightEncoding.h"
#include "RightFileText.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <map>
#include <utility>
#include <vector>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

const QString kAllDoors = QStringLiteral("0123");
const QString kNoRights = QStringLiteral("FFFFFFFF");
// Oper_Type of a pending change row that removes the right.
constexpr int kRemoved = 3;

// A door item of a file written before names were escaped: "time group:name"
// split at its last ":"; an item without ":" is a name alone.
struct Item
{
    bool bTimeGroupNamed = false;
    QString strTimeGroup;
    QString strName;
};

Item SplitItem(const QString& strItem)
{
    Item item;
    const qsizetype nColon = strItem.lastIndexOf(QLatin1Char(':'));
    if (nColon < 0) {
        item.strName = strItem;
        return item;
    }
    item.strTimeGroup = strItem.left(nColon);
    item.strName = strItem.mid(nColon + 1);
    item.bTimeGroupNamed = !item.strTimeGroup.isEmpty();
    return item;
}

// The doors of a door item: on the controller the item names, else on the
// row's controller (column 5) when it names one, else on any.
std::vector<const DEVICE_DOOR*> ItemDoors(const std::vector<DEVICE>& devices, const QString& strItem,
                                          RightFileText::DoorItem& item, int nRowDevice)
{
    item = RightFileText::ParseDoorItem(strItem);
    std::vector<const DEVICE_DOOR*> doors;
    if (item.nDevice == 0 || nRowDevice == 0 || nRowDevice == item.nDevice)
        doors = OrvoClient::DoorsNamedExactly(devices, item.strDoor, item.nDevice > 0 ? item.nDevice : nRowDevice);
    if (!doors.empty())
        return doors;
    // A file written before names were escaped: "@N" may be part of the name,
    // and a "" was no escape.
    if (item.nDevice > 0) {
        doors = OrvoClient::DoorsNamedExactly(devices, item.strDoor + QLatin1Char('@') + QString::number(item.nDevice),
                                              nRowDevice);
        if (!doors.empty()) {
            item.strDoor += QLatin1Char('@') + QString::number(item.nDevice);
            item.nDevice = 0;
            return doors;
        }
    }
    if (strItem.contains(QLatin1Char('\\'))) {
        const Item legacy = SplitItem(strItem);
        doors = OrvoClient::DoorsNamed(devices, legacy.strName, nRowDevice);
        if (!doors.empty()) {
            item.bTimeGroupNamed = legacy.bTimeGroupNamed;
            item.bAnyTime = false;
            item.nTimeGroup = 0;
            item.strTimeGroup = legacy.strTimeGroup;
            item.strDoor = legacy.strName;
            item.nDevice = 0;
        }
    }
    return doors;
}

// Copies of the window's caches the rows are looked up in: the rows' thread
// never reads the window's own lists, which the page may change meanwhile.
struct RightImportLookup
{
    QHash<QString, QString> ownerById;
    QHash<QString, QString> ownerByName;  // the first person of each name
    std::vector<DEVICE> devices;
    std::vector<ACCESS_ROLE> roles;
    std::vector<TIME_GROUP> timeGroups;

    // The person of a row, looked up as the person cache does: by id, or by
    // name when the id is blank.
    QString Owner(const QString& strId, const QString& strName) const
    {
        if (!strId.trimmed().isEmpty())
            return ownerById.value(strId);
        if (!strName.trimmed().isEmpty())
            return ownerByName.value(strName);
        return QString();
    }
    bool HasDevice(int nDevice) const
    {
        for (const DEVICE& device : devices)
            if (device.DEVICE_CODE == nDevice)
                return true;
        return false;
    }
    bool HasTimeGroup(int nNumber) const
    {
        return std::any_of(timeGroups.begin(), timeGroups.end(),
                           [nNumber](const TIME_GROUP& group) { return group.GROUP_NUMBNER == nNumber; });
    }
    // The numbers of the time groups named strName.
    QList<int> TimeGroupsNamed(const QString& strName) const
    {
        QList<int> numbers;
        for (const TIME_GROUP& group : timeGroups)
            if (group.GROUP_NAME == strName)
                numbers << group.GROUP_NUMBNER;
        return numbers;
    }
    const ACCESS_ROLE* Role(const QString& strName) const
    {
        if (!strName.isEmpty())
            for (const ACCESS_ROLE& role : roles)
                if (role.ROLE_NAME == strName)
                    return &role;
        return nullptr;
    }
    const ACCESS_ROLE* RoleOfCode(int nCode) const
    {
        for (const ACCESS_ROLE& role : roles)
            if (role.ROLE_CODE == nCode)
                return &role;
        return nullptr;
    }
};

// The rows of a right file, on the import's thread. A row's change rows are
// stored together or not at all; pTargets gathers the controllers of the rows
// stored.
void ImportRightRows(BackgroundJob& job, ImportFile& file, const RightImportLookup& lookup,
                     QMap<int, QString>* pTargets)
{
    CDataBase* pDb = CDataBase::GetInstance();
    const QString strDbError = Tr("DB OPERATOR error:");

    // The time group a door item without one takes: the last one named.
    bool bTimeGroupLooked = false;
    int nTimeGroup = 0;
    QString strTimePair = QStringLiteral("00");
    int nRoleCode = 0;
    // The export's name of "any time" where no time group has it.
    const QString strAnyTime = Tr("Default");
    // Takes the item's time group into nTimeGroup (*pbTaken) unless the item
    // names none and one was named before; "" when so, else why the row is
    // refused: a name no time group has (one deleted since the export) or
    // several have would give the door another time than the file's.
    const auto lookUpTimeGroup = [&](const RightFileText::DoorItem& item, bool* pbTaken) {
        *pbTaken = false;
        if (!item.bTimeGroupNamed && !item.bAnyTime && bTimeGroupLooked)
            return QString();
        int nFound = 0;
        const QList<int> named = lookup.TimeGroupsNamed(item.strTimeGroup);
        // "@N" of a file written before numbers were: a group of that name.
        if (item.nTimeGroup > 0 && named.size() != 1) {
            if (!lookup.HasTimeGroup(item.nTimeGroup))
                return Tr("No such time group:") + QStringLiteral(" ") + item.strTimeGroup;
            nFound = item.nTimeGroup;
        } else if (item.bTimeGroupNamed && !(named.isEmpty() && item.strTimeGroup == strAnyTime)) {
            if (named.isEmpty())
                return Tr("No such time group:") + QStringLiteral(" ") + item.strTimeGroup;
            if (named.size() > 1)
                return Tr("Several time groups have this name:") + QStringLiteral(" ") + item.strTimeGroup;
            nFound = named.front();
        }
        nTimeGroup = nFound;
        bTimeGroupLooked = true;
        *pbTaken = true;
        return QString();
    };

    file.StoreRows(job, [&](int nRow) {
        const QString strId = file.Cell(nRow, 1);
        const QString strOwner = lookup.Owner(strId, file.Cell(nRow, 2));
        if (strOwner.isEmpty()) {
            if (!file.RowIsBlank(nRow))
                file.Report(nRow, strId, Tr("person is not exist"));
            return false;
        }
        // The working values as they were: a refused row leaves them so.
        const bool bLookedBefore = bTimeGroupLooked;
        const int nTimeGroupBefore = nTimeGroup;
        const QString strTimePairBefore = strTimePair;
        const int nRoleBefore = nRoleCode;
        const auto refuse = [&](const QString& strProblem) {
            file.Report(nRow, strOwner, strProblem);
            bTimeGroupLooked = bLookedBefore;
            nTimeGroup = nTimeGroupBefore;
            strTimePair = strTimePairBefore;
            nRoleCode = nRoleBefore;
        };
        // A controller named in column 5 is where the row's doors are.
        int nRowDevice = 0;
        if (!file.Cell(nRow, 5).trimmed().isEmpty()) {
            nRowDevice = file.Cell(nRow, 5).trimmed().toInt();
            if (nRowDevice < 1 || !lookup.HasDevice(nRowDevice)) {
                refuse(Tr("Device ID error:") + file.Cell(nRow, 5));
                return false;
            }
        }

        // The row's change rows, one per controller it touches, written together.
        std::map<int, ACCESSRIGHT> rights;
        QSet<int> rowDevices;
        QString strProblem;
        for (const QString& strText : RightFileText::SplitItems(file.Cell(nRow, 3))) {
            RightFileText::DoorItem item;
            const std::vector<const DEVICE_DOOR*> doors = ItemDoors(lookup.devices, strText, item, nRowDevice);
            if (doors.size() != 1) {
                strProblem = (doors.empty() ? Tr("No such door:") : Tr("Several controllers have this door; write it as door@controller:"))
                             + QStringLiteral(" ") + item.strDoor;
                break;
            }
            const DEVICE_DOOR* pDoor = doors.front();
            bool bTaken = false;
            strProblem = lookUpTimeGroup(item, &bTaken);
            if (!strProblem.isEmpty())
                break;
            if (bTaken)
                strTimePair = RightEncoding::LegacyTimePair(nTimeGroup);

            auto it = rights.find(pDoor->DEVICE_CODE);
            if (it == rights.end()) {
                ACCESSRIGHT right;
                right.DEVICE_CODE = pDoor->DEVICE_CODE;
                right.OWNER_CODE = strOwner;
                if (pDb->GetStaffRight(&right, 0, true) != 1) {
                    strProblem = strDbError + pDb->GetLastError();
                    break;
                }
                it = rights.emplace(pDoor->DEVICE_CODE, right).first;
            }
            ACCESSRIGHT& right = it->second;
            const int nDoorBit = RightEncoding::DoorMask(pDoor->DOOR_CODE);
            if (right.TIME_TEMPLATE_ID.isEmpty()) {
                right.DOOR_CODE = nDoorBit;
                right.TIME_TEMPLATE_ID = RightEncoding::SetDoorPair(kNoRights, pDoor->DOOR_CODE, strTimePair);
                right.Oper_Type = 1;
            } else {
                // A right whose removal is pending grants nothing any more: the
                // door of the file is all the person is to keep there.
                if (right.Oper_Type == kRemoved) {
                    right.DOOR_CODE = 0;
                    right.TIME_TEMPLATE_ID = kNoRights;
                    right.Oper_Type = 2;
                }
                right.DOOR_CODE |= nDoorBit;
                right.TIME_TEMPLATE_ID =
                    RightEncoding::SetDoorPair(right.TIME_TEMPLATE_ID, pDoor->DOOR_CODE, strTimePair);
                if (right.Oper_Type != 1)
                    right.Oper_Type = 2;
            }
            rowDevices.insert(pDoor->DEVICE_CODE);
        }
        if (!strProblem.isEmpty()) {
            refuse(strProblem);
            return false;
        }

        std::vector<std::pair<ACCESSRIGHT, int>> changes;
        for (const auto& entry : rights)
            changes.emplace_back(entry.second, 0);

        const QString strRoleCell = file.Cell(nRow, 4);
        if (!strRoleCell.isEmpty()) {
            const RightFileText::DoorItem item = RightFileText::ParseRoleItem(strRoleCell);
            const ACCESS_ROLE* pRole = nullptr;
            if (!item.strDoor.isEmpty()) {
                pRole = lookup.Role(item.strDoor);
                if (!pRole) {
                    refuse(Tr("No such role:") + QStringLiteral(" ") + item.strDoor);
                    return false;
                }
                nRoleCode = pRole->ROLE_CODE;
            }
            // Roles are numbered from 1: a row that names none before any role
            // was named has no role to give.
            if (nRoleCode >= 1) {
                bool bTaken = false;
                const QString strTimeProblem = lookUpTimeGroup(item, &bTaken);
                if (!strTimeProblem.isEmpty()) {
                    refuse(strTimeProblem);
                    return false;
                }
                ACCESSRIGHT right;
                right.DEVICE_CODE = nRoleCode;
                right.OWNER_CODE = strOwner;
                if (pDb->GetStaffRight(&right, 1, true) != 1) {
                    refuse(strDbError + pDb->GetLastError());
                    return false;
                }
                // A person who holds a role keeps it. One whose role's
                // removal is pending holds none any more: the file's role
                // takes the place of the removal, and the controllers of the
                // role left are written with it.
                const bool bRemoving = right.RIGHT_SOURCE == 1 && right.Oper_Type == kRemoved;
                if (right.TIME_TEMPLATE_ID.isEmpty() || bRemoving) {
                    const int nLeft = bRemoving ? right.DEVICE_CODE : 0;
                    right.DEVICE_CODE = nRoleCode;
                    right.TIME_TEMPLATE_ID = QString::number(nTimeGroup);
                    right.Oper_Type = bRemoving ? 2 : 1;
                    changes.emplace_back(right, 1);
                    for (const int nCode : {nRoleCode, nLeft})
                        if (const ACCESS_ROLE* pOfCode = nCode > 0 ? lookup.RoleOfCode(nCode) : nullptr)
                            for (const DEVICE_DOOR& door : pOfCode->doors)
                                rowDevices.insert(door.DEVICE_CODE);
                }
            }
        }

        if (!changes.empty() && !pDb->SaveRightChanges(changes)) {
            refuse(strDbError + pDb->GetLastError());
            return false;
        }
        for (int nDevice : rowDevices)
            if (!pTargets->contains(nDevice))
                pTargets->insert(nDevice, kAllDoors);
        return !changes.empty();
    });
}

}  // namespace

std::vector<const DEVICE_DOOR*> OrvoClient::DoorsNamed(const QString& strName, int nDeviceId) const
{
    return DoorsNamed(m_vecDevice, strName, nDeviceId);
}

// The doors of the cached controllers whose name is strName, on controller
// nDeviceId only when it is not 0. A name written "name@controller" (as the
// right export writes a name that several controllers share) names its
// controller itself.
std::vector<const DEVICE_DOOR*> OrvoClient::DoorsNamed(const std::vector<DEVICE>& devices, const QString& strName,
                                                       int nDeviceId)
{
    std::vector<const DEVICE_DOOR*> doors;
    const auto collect = [&](const QString& strDoor, int nDevice) {
        for (const DEVICE_DOOR* pDoor : DoorsNamedExactly(devices, strDoor, nDevice))
            doors.push_back(pDoor);
    };
    const qsizetype nAt = strName.lastIndexOf(QLatin1Char('@'));
    if (nAt > 0 && nDeviceId == 0) {
        bool bNumber = false;
        const int nNamed = strName.mid(nAt + 1).toInt(&bNumber);
        if (bNumber && nNamed > 0) {
            collect(strName.left(nAt), nNamed);
            if (!doors.empty())
                return doors;
        }
    }
    if (!strName.trimmed().isEmpty())
        collect(strName, nDeviceId);
    return doors;
}

std::vector<const DEVICE_DOOR*> OrvoClient::DoorsNamedExactly(const std::vector<DEVICE>& devices,
                                                              const QString& strName, int nDeviceId)
{
    std::vector<const DEVICE_DOOR*> doors;
    for (const DEVICE& device : devices) {
        if (nDeviceId != 0 && device.DEVICE_CODE != nDeviceId)
            continue;
        for (const DEVICE_DOOR& door : device.doors)
            if (door.DOOR_NAME == strName)
                doors.push_back(&door);
    }
    return doors;
}

void OrvoClient::OnImportRight()
{
    if (RefuseWhileJobRuns())
        return;
    auto pFile = std::make_shared<ImportFile>(m_pPrompts, this);
    if (!pFile->Open({"Please notice: this function only import valid right data", QString(), 3,
                      {"Staff Number", "Staff Name", "Door"}}))
        return;

    auto pLookup = std::make_shared<RightImportLookup>();
    for (const STAFF& staff : m_vecStaff) {
        pLookup->ownerById.insert(staff.OWNER_CODE, staff.OWNER_CODE);
        if (!pLookup->ownerByName.contains(staff.OWNER_Name))
            pLookup->ownerByName.insert(staff.OWNER_Name, staff.OWNER_CODE);
    }
    pLookup->devices = m_vecDevice;
    pLookup->roles = m_vecRole;
    pLookup->timeGroups = m_vecTimeGroup;
    // The controllers of the rows stored, all doors each.
    auto pTargets = std::make_shared<QMap<int, QString>>();

    RunFileImport(
        pFile,
        [pFile, pLookup, pTargets](BackgroundJob& job) { ImportRightRows(job, *pFile, *pLookup, pTargets.get()); },
        [this, pFile, pTargets] {
            pFile->Close();
            pFile->Finish();
            if (pTargets->isEmpty()) {
                CommitPendingRights();
                return;
            }
            SetOperDevices(*pTargets);
            StartDownloadRights();
        });
}
