// OrvoClient: the right import. Each row of the file names a person, the doors
// the person may open (each with a time group) and optionally a role; every
// row becomes pending right changes of this client, which then go to the
// controllers concerned. The import only adds rights, widens them or changes
// the time group of a door already granted.

#include "OrvoClient.h"

#include "CDataBase.h"
#include "ImportFile.h"
#include "Language.h"
#include "RightEncoding.h"

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

const QString kAllDoors = QStringLiteral("0123");
const QString kNoRights = QStringLiteral("FFFFFFFF");
// Oper_Type of a pending change row that removes the right.
constexpr int kRemoved = 3;

// An item "time group:name" split at its last ":"; an item without ":" is a
// name alone.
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

}  // namespace

void OrvoClient::OnImportRight()
{
    ImportFile file(m_pPrompts, this);
    if (!file.Open({"Please notice: this function only import valid right data", QString(), 3,
                    {"Staff Number", "Staff Name", "Door"}}))
        return;

    CDataBase* pDb = CDataBase::GetInstance();
    const QString strDbError = Tr("DB OPERATOR error:");
    const int nRows = file.RowCount();

    // The time group a door item without one takes: the last one named.
    bool bTimeGroupLooked = false;
    int nTimeGroup = 0;
    QString strTimePair = QStringLiteral("00");
    int nRoleCode = 0;
    QMap<int, QString> mapTarget;
    const auto lookUpTimeGroup = [&](const Item& item) {
        if (!item.bTimeGroupNamed && bTimeGroupLooked)
            return false;
        nTimeGroup = GetTimeGroupNoByName(item.strTimeGroup);
        bTimeGroupLooked = true;
        return true;
    };
    const auto addTarget = [&mapTarget](int nDeviceId) {
        if (!mapTarget.contains(nDeviceId))
            mapTarget.insert(nDeviceId, kAllDoors);
    };

    for (int nRow = 2; nRow <= nRows; ++nRow) {
        const STAFF* pStaff = FindStaff(file.Cell(nRow, 1), file.Cell(nRow, 2), QString());
        if (!pStaff)
            continue;
        const QString strOwner = pStaff->OWNER_CODE;
        // This row's errors; the hint keeps those of the rows before.
        QString strErrors;
        const auto dbError = [&]() { strErrors += strDbError + pDb->GetLastError() + QStringLiteral("\r\n"); };

        for (const QString& strText : file.Cell(nRow, 3).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const Item item = SplitItem(strText);
            const DEVICE_DOOR* pDoor = FindDoorByName(item.strName);
            if (!pDoor)
                continue;
            if (lookUpTimeGroup(item))
                strTimePair = RightEncoding::LegacyTimePair(nTimeGroup);

            ACCESSRIGHT right;
            right.DEVICE_CODE = pDoor->DEVICE_CODE;
            right.OWNER_CODE = strOwner;
            if (pDb->GetStaffRight(&right, 0, true) != 1) {
                dbError();
                break;
            }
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
                }
                right.DOOR_CODE |= nDoorBit;
                right.TIME_TEMPLATE_ID =
                    RightEncoding::SetDoorPair(right.TIME_TEMPLATE_ID, pDoor->DOOR_CODE, strTimePair);
                right.Oper_Type = 2;
            }
            if (!pDb->SaveRightChange(right, 0)) {
                dbError();
                continue;
            }
            addTarget(pDoor->DEVICE_CODE);
        }

        const QString strRoleCell = file.Cell(nRow, 4);
        if (!strRoleCell.isEmpty()) {
            const Item item = SplitItem(strRoleCell);
            const ACCESS_ROLE* pRole = nullptr;
            if (!item.strName.isEmpty()) {
                pRole = GetRole(item.strName);
                if (!pRole)
                    continue;
                nRoleCode = pRole->ROLE_CODE;
            }
            // Roles are numbered from 1: a row that names none before any role
            // was named has no role to give.
            if (nRoleCode < 1)
                continue;
            lookUpTimeGroup(item);

            ACCESSRIGHT right;
            right.DEVICE_CODE = nRoleCode;
            right.OWNER_CODE = strOwner;
            if (pDb->GetStaffRight(&right, 1, true) != 1) {
                dbError();
                ShowProcessHint(nRows - 1, nRow - 2, QString(), QString(), strErrors);
                break;
            }
            // A person who holds a role keeps it.
            if (right.TIME_TEMPLATE_ID.isEmpty()) {
                right.DEVICE_CODE = nRoleCode;
                right.TIME_TEMPLATE_ID = QString::number(nTimeGroup);
                right.Oper_Type = 1;
                if (!pDb->SaveRightChange(right, 1))
                    dbError();
                else if (pRole)
                    for (const DEVICE_DOOR& door : pRole->doors)
                        addTarget(door.DEVICE_CODE);
            }
        }
        ShowProcessHint(nRows - 1, nRow - 2, QString(), QString(), strErrors);
    }
    file.Close();

    if (!mapTarget.isEmpty()) {
        SetOperDevices(mapTarget);
        StartDownloadRights();
        return;
    }
    QString strResult = QStringLiteral("ok");
    if (pDb->CommitRoleRightChanges() != 1)
        strResult = strDbError + pDb->GetLastError();
    RefreshRightPage();
    ShowProcessHint(nRows, nRows, QString(), QString(), strResult);
}
