#pragma once

// What the main window holds against what the database holds and what its page
// shows: every cache of the window (persons and their card index, the right
// list, controllers and doors with each door's state and anti-passback, the
// controller manager's copy of them, roles, time groups, holidays, multi-card
// groups, the department tree of its department dialog) and the ids the window
// would act on, which are only ever ids the page shows ticked. Each comparison
// gives "" when all agree, else the first disagreement in words.

#include "CAreaManager.h"
#include "CDataBase.h"
#include "CDepartmentManager.h"
#include "CManualAdd.h"
#include "CManualAddNext.h"
#include "ClientHarness.h"
#include "Helpers.h"
#include "DeviceMapKeys.h"
#include "DeviceOper.h"
#include "DeviceOperManager.h"
#include "PageProbe.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <vector>

namespace WindowCaches {

// "a, b | c" for a readable difference.
inline QString Listed(const QStringList& items)
{
    return items.isEmpty() ? QStringLiteral("(none)") : items.join(QStringLiteral(" | "));
}

template <class T, class Key>
QString CompareKeyed(const char* pWhat, const std::vector<T>& cached, const std::vector<T>& stored, Key key)
{
    QStringList cachedKeys, storedKeys;
    for (const T& item : cached)
        cachedKeys << key(item);
    for (const T& item : stored)
        storedKeys << key(item);
    cachedKeys.sort();
    storedKeys.sort();
    if (cachedKeys == storedKeys)
        return QString();
    return QStringLiteral("%1: the window holds %2, the database %3")
        .arg(QLatin1String(pWhat), Listed(cachedKeys), Listed(storedKeys));
}

// A multi-card group as the window lists it: its id, version, switch, counts
// and each small group's members (the persons holding their cards).
inline QString ComboKey(const COMBOCARD_GROUP& group)
{
    QStringList smalls;
    for (const std::vector<COMBOCARD_PERSON>& members : group.SMALLGROUP_PERSONS) {
        QStringList persons;
        for (const COMBOCARD_PERSON& member : members)
            persons << member.OWNER_CODE;
        persons.sort();
        smalls << persons.join(',');
    }
    return QStringLiteral("%1@%2/%3/%4,%5,%6,%7/%8")
        .arg(group.GROUP_ID)
        .arg(group.nRowVersion)
        .arg(group.ENABLE ? 1 : 0)
        .arg(group.VALIDPERSONCOUNT)
        .arg(group.VALIDGROUPCOUNT)
        .arg(group.SMALLGROUP1_VALIDPERSONCOUNT)
        .arg(group.SMALLGROUP2_VALIDPERSONCOUNT)
        .arg(smalls.join(' '));
}

// The texts of message boxes.
inline QStringList TextsOf(const QList<FakePrompts::Box>& boxes)
{
    QStringList texts;
    for (const FakePrompts::Box& box : boxes)
        texts << box.strText;
    return texts;
}

// The person cache against the database: each stored person once, with the
// stored id, name, card and department.
inline QString Persons(OrvoClient& client)
{
    std::vector<STAFF> stored;
    if (!CDataBase::GetInstance()->GetAllStaff(&stored))
        return QStringLiteral("persons: not read: ") + CDataBase::GetInstance()->GetLastError();
    return CompareKeyed("persons", OrvoClientTestAccess::PersonCache(client), stored, [](const STAFF& staff) {
        return QStringList{staff.OWNER_CODE, staff.OWNER_Name, staff.CARD_NUMBER, staff.DEPT_FULL_NAME}.join("/");
    });
}

// The card index: every card of every person's card list, swiped as written,
// in either letter case, in its one form (CardNumberKey) and without its
// leading zeros, finds the first person of the cache whose list holds it in
// any form, as a swipe at a door would.
inline QString CardIndex(OrvoClient& client)
{
    const std::vector<STAFF> persons = OrvoClientTestAccess::PersonCache(client);
    QHash<QString, QString> firstHolder;
    for (const STAFF& staff : persons)
        for (const QString& strKey : CardNumberKeys(staff.CARD_NUMBER))
            if (!firstHolder.contains(strKey))
                firstHolder.insert(strKey, staff.OWNER_CODE);
    QSet<QString> seen;
    for (const STAFF& staff : persons) {
        for (const QString& strListed : staff.CARD_NUMBER.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString strCard = strListed.trimmed();
            const QString strKey = CardNumberKey(strCard);
            if (strKey.isEmpty() || seen.contains(strCard))
                continue;
            seen.insert(strCard);
            QString strShort = strKey;
            while (strShort.size() > 1 && strShort.startsWith(QLatin1Char('0')))
                strShort.remove(0, 1);
            QString strHex;
            const QStringList swiped{strCard.toUpper(), strCard.toLower(), strKey,
                                     NormaliseCardNumber(strCard, strHex) ? strShort : strKey};
            for (const QString& strSwiped : swiped) {
                const STAFF* pFound = client.FindStaffByCard(strSwiped);
                const QString strHolder = firstHolder.value(strKey);
                if (!pFound || pFound->OWNER_CODE != strHolder)
                    return QStringLiteral("card index: card %1 (of %2's \"%3\") finds %4, the cache gives it to %5")
                        .arg(strSwiped, staff.OWNER_CODE, staff.CARD_NUMBER,
                             pFound ? pFound->OWNER_CODE : QStringLiteral("nobody"), strHolder);
            }
        }
    }
    return QString();
}

// The controller manager's copy of each cached controller it holds (what a
// write of the doors' configuration sends): each door's state and
// anti-passback as the window holds them.
inline QString ManagerCopies(OrvoClient& client)
{
    for (const DEVICE& device : OrvoClientTestAccess::DeviceCache(client)) {
        const DeviceOper* pOper = DeviceOperManager::Instance()->FindDevice(device.DEVICE_CODE);
        if (!pOper)
            continue;
        const QMap<QString, QString> copy = pOper->GetDeviceMap();
        for (const DEVICE_DOOR& door : device.doors) {
            if (door.DOOR_INDEX < 0 || door.DOOR_INDEX >= DeviceMapKeys::kDoorKeyDoors)
                continue;
            const QString strCached = QStringLiteral("%1/%2").arg(door.OPEN_MODE).arg(door.REPEAT_ENTER);
            const QString strCopy = copy.value(DeviceMapKeys::doorOPENDOORTYPETYPEKeys[door.DOOR_INDEX]) + '/'
                                    + copy.value(DeviceMapKeys::doorREPEATENTERKeys[door.DOOR_INDEX]);
            if (strCached != strCopy)
                return QStringLiteral("door %1 of controller %2 (state/anti-passback): the window holds %3, the "
                                      "controller manager's copy %4")
                    .arg(door.DOOR_CODE)
                    .arg(device.DEVICE_CODE)
                    .arg(strCached, strCopy);
        }
    }
    return QString();
}

inline QString Others(OrvoClient& client)
{
    CDataBase* pDb = CDataBase::GetInstance();
    QString strDiff;
    std::vector<DEVICE*> devices;
    pDb->GetAllDevice(&devices);
    std::vector<DEVICE> storedDevices;
    for (DEVICE* pDevice : devices) {
        storedDevices.push_back(*pDevice);
        delete pDevice;
    }
    strDiff = CompareKeyed("controllers", OrvoClientTestAccess::DeviceCache(client), storedDevices,
                           [](const DEVICE& device) {
                               // A door's state and anti-passback as well.
                               QStringList doors;
                               for (const DEVICE_DOOR& door : device.doors)
                                   doors << QStringLiteral("%1=%2@%3/%4/%5")
                                                .arg(door.DOOR_CODE)
                                                .arg(door.DOOR_NAME, door.AREANAME)
                                                .arg(door.OPEN_MODE)
                                                .arg(door.REPEAT_ENTER);
                               return QStringLiteral("%1/%2/%3").arg(device.DEVICE_CODE).arg(device.DEVICE_IP,
                                                                                           doors.join(","));
                           });
    if (!strDiff.isEmpty())
        return strDiff;
    strDiff = ManagerCopies(client);
    if (!strDiff.isEmpty())
        return strDiff;
    std::vector<ACCESS_ROLE> roles;
    pDb->GetAllRole(&roles);
    strDiff = CompareKeyed("roles", OrvoClientTestAccess::Roles(client), roles, [](const ACCESS_ROLE& role) {
        return QStringLiteral("%1/%2").arg(role.ROLE_CODE).arg(role.ROLE_NAME);
    });
    if (!strDiff.isEmpty())
        return strDiff;
    std::vector<TIME_GROUP> groups;
    pDb->GetAllTimeGroup(&groups);
    strDiff = CompareKeyed("time groups", OrvoClientTestAccess::TimeGroups(client), groups, [](const TIME_GROUP& g) {
        return QStringLiteral("%1/%2").arg(g.GROUP_NUMBNER).arg(g.GROUP_NAME);
    });
    if (!strDiff.isEmpty())
        return strDiff;
    std::vector<HOLIDAY> holidays;
    pDb->GetAllHoliday(&holidays);
    strDiff = CompareKeyed("holidays", OrvoClientTestAccess::Holidays(client), holidays, [](const HOLIDAY& h) {
        return QStringLiteral("%1/%2").arg(h.HOLIDAY_NUMBNER).arg(h.HOLIDAY_NAME);
    });
    if (!strDiff.isEmpty())
        return strDiff;
    std::vector<COMBOCARD_GROUP> combos;
    if (!pDb->GetAllMuchCardOpenDoor(&combos))
        return QStringLiteral("multi-card groups: not read: ") + pDb->GetLastError();
    strDiff = CompareKeyed("multi-card groups", OrvoClientTestAccess::ComboCards(client), combos, ComboKey);
    if (!strDiff.isEmpty())
        return strDiff;
    std::vector<DEPARTMENT> departments;
    pDb->GetAllDepartment(&departments);
    strDiff = CompareKeyed("departments", *client.GetDepartmentManagerDlg()->GetDeptList(), departments,
                           [](const DEPARTMENT& d) { return d.FULL_NAME; });
    if (!strDiff.isEmpty())
        return strDiff;
    // The area tree the controller dialog offers, once that dialog is made.
    const CManualAdd* pAdd = OrvoClientTestAccess::ManualAddIfMade(client);
    if (!pAdd || !pAdd->GetNextPage() || !pAdd->GetNextPage()->GetAreaManager())
        return QString();
    std::vector<AREA> areas;
    pDb->GetAllArea(&areas);
    return CompareKeyed("areas", pAdd->GetNextPage()->GetAreaManager()->GetAreaList(), areas,
                        [](const AREA& a) { return a.AREAR_ID + QLatin1Char('/') + a.FULL_NAME; });
}

// The right list against the database: it lists, in the cache's order, every
// cached person the database gives rights, and each cached person holds the
// role, role time and door rights stored for it (none when it has none).
inline QString RightList(OrvoClient& client)
{
    QMap<QString, QString> stored;
    if (CDataBase::GetInstance()->GetStaffRightInfoMap(&stored) < 0)
        return QStringLiteral("right list: not read: ") + CDataBase::GetInstance()->GetLastError();
    QStringList expected;
    for (const STAFF& staff : OrvoClientTestAccess::PersonCache(client)) {
        const QString strStored = stored.value(staff.OWNER_CODE);
        const QString strCached = staff.ROLE_CODE + QLatin1Char('@') + staff.ROLE_TIME_ID + QLatin1Char('@')
                                  + staff.DOOR_RIGHT_DOOR;
        if (!strStored.isEmpty())
            expected << staff.OWNER_CODE;
        const bool bSame = strStored.isEmpty()
                               ? staff.DOOR_RIGHT_DOOR.isEmpty() && staff.ROLE_CODE.toInt() == 0
                               : strCached == strStored;
        if (!bSame)
            return QStringLiteral("rights of %1: the window holds %2, the database %3")
                .arg(staff.OWNER_CODE, strCached, strStored.isEmpty() ? QStringLiteral("none") : strStored);
    }
    const QStringList listed = OrvoClientTestAccess::RightIds(client);
    if (listed != expected)
        return QStringLiteral("right list: the window lists %1, the database gives rights to %2")
            .arg(Listed(listed), Listed(expected));
    return QString();
}

// The rows the person page shows, as [id, name, card] and whether ticked.
struct ShownPerson
{
    QString strId, strName, strCard;
    bool bTicked = false;
};

inline QList<ShownPerson> ShownPersons(QWidget* pView)
{
    const QString strRows = RunInPage(pView, QStringLiteral(
                                                 "JSON.stringify(Array.from(document.querySelectorAll('#staffList tbody "
                                                 "tr')).filter(function (r) { return r.dataset.id !== undefined; })"
                                                 ".map(function (r) { const b = r.querySelector('.col-check input');"
                                                 " return [r.dataset.id, r.cells[2].textContent, r.cells[3]"
                                                 ".textContent, !!(b && b.checked)]; }))"))
                                .toString();
    QList<ShownPerson> shown;
    for (const QJsonValue& row : QJsonDocument::fromJson(strRows.toUtf8()).array()) {
        const QJsonArray cells = row.toArray();
        shown.append({cells[0].toString(), cells[1].toString(), cells[2].toString(), cells[3].toBool()});
    }
    return shown;
}

// The person page against the database: every row it shows is a stored person
// with its stored name and card; the ids the window holds for an operation are
// ticked on the page.
inline QString PersonPage(OrvoClient& client, QWidget* pView)
{
    std::vector<STAFF> stored;
    CDataBase::GetInstance()->GetAllStaff(&stored);
    QMap<QString, const STAFF*> byId;
    for (const STAFF& staff : stored)
        byId.insert(staff.OWNER_CODE, &staff);
    QSet<QString> ticked;
    QSet<QString> rows;
    for (const ShownPerson& person : ShownPersons(pView)) {
        const STAFF* pStored = byId.value(person.strId);
        if (!pStored)
            return QStringLiteral("person page: shows %1, which the database does not hold").arg(person.strId);
        if (rows.contains(person.strId))
            return QStringLiteral("person page: shows %1 twice").arg(person.strId);
        rows.insert(person.strId);
        // The page shows a name and a card as text, a tab or a line break folded.
        if (person.strName.simplified() != pStored->OWNER_Name.simplified() || person.strCard != pStored->CARD_NUMBER)
            return QStringLiteral("person page: %1 shown as %2/%3, stored as %4/%5")
                .arg(person.strId, person.strName, person.strCard, pStored->OWNER_Name, pStored->CARD_NUMBER);
        if (person.bTicked)
            ticked.insert(person.strId);
    }
    for (const QString& strId : OrvoClientTestAccess::OperIds(client))
        if (!ticked.contains(strId))
            return QStringLiteral("ticked ids: the window holds %1, which the page does not show ticked").arg(strId);
    return QString();
}

// Everything, the page waited for (it draws what the window queued a moment
// later): "" once all agree, else the last disagreement seen within the bound.
inline QString Difference(OrvoClient& client, QWidget* pView)
{
    QString strDiff = Persons(client);
    if (strDiff.isEmpty())
        strDiff = CardIndex(client);
    if (strDiff.isEmpty())
        strDiff = Others(client);
    if (strDiff.isEmpty())
        strDiff = RightList(client);
    if (!strDiff.isEmpty())
        return strDiff;
    QTest::qWaitFor([&] { return (strDiff = PersonPage(client, pView)).isEmpty(); }, 20000);
    return strDiff;
}

}  // namespace WindowCaches
