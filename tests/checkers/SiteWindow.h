/*
 * Turns dialog calls into changes of the in-memory caches, and both the caches and the stored
 * tables into sorted text that can be compared line by line. The department, batch and clear
 * overrides hand the call to the fake window first and then edit persons or operIds, while the
 * other overrides add their own entry to the calls list. CachedLines and StoredLines pass their
 * records through the same formatting functions, so a field added to one of those shows on both
 * sides at once. The database is reached through the one CDataBase instance, for the batch store
 * as well as for both listings.
 */
#pragma once

// The window of the refusal checker: the fake window keeping its caches as
// the program's window keeps them for the calls of the person, rights,
// schedule and multi-card dialogs, and every cache as lines of text beside
// the same read from the database as the window reads it at a start.

#include "CBatchModifyStaff.h"
#include "CDataBase.h"
#include "FakeMainWindow.h"
#include "RightEncoding.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

// The fake window keeping its caches as the program's window keeps them for
// the calls of these dialogs: departments renamed or removed in its persons,
// the batch person edit stored person by person, the doors of a person's
// rights split as its right dialog offers them. A commit of pending rights is
// only asked for here; the checker makes it once the save has ended.
class SiteWindow : public FakeMainWindow
{
public:
    // The persons ticked on the person page.
    QStringList operIds;
    // Set by CommitPendingRights and not reset in this class, so whoever acts on it has to clear
    // it before waiting for the next request.
    bool bCommitAsked = false;

    // Persons are matched by department path alone; strDeptID goes to the base call but plays no
    // part in the match. The comparison is for the whole path, so a person in a department below
    // the removed one keeps theirs.
    void RemoveStaffDepartment(QString strDeptID, QString strFullName) override
    {
        FakeMainWindow::RemoveStaffDepartment(strDeptID, strFullName);
        const QString strName = Single(strFullName);
        for (STAFF& staff : persons)
            if (staff.DEPT_FULL_NAME == strName)
                staff.DEPT_FULL_NAME = staff.DEPT_ID = QString();
    }
    // DEPT_ID receives the new path just as DEPT_FULL_NAME does, so after a rename both fields
    // hold the same text. Neither id argument is used for the match, which is on the whole old
    // path.
    void RenameStaffDepartment(QString strDeptID, QString strNewFullName, QString strDeptID2,
                               QString strOldFullName) override
    {
        FakeMainWindow::RenameStaffDepartment(strDeptID, strNewFullName, strDeptID2, strOldFullName);
        const QString strOld = Single(strOldFullName);
        for (STAFF& staff : persons)
            if (staff.DEPT_FULL_NAME == strOld)
                staff.DEPT_FULL_NAME = staff.DEPT_ID = Single(strNewFullName);
    }
    // Works in two passes: the first stores each ticked person and sorts the ids into stored and
    // refused, the second brings the cache up to date for the stored ones. With three ids ticked
    // and the second refused, one text is returned, operIds keeps the second id, and the download
    // entry names the first and third.
    QStringList BatchModifyStaff(QDateTime start, QDateTime end, bool bAccess, bool bAttendance,
                                 QString strDepartment) override
    {
        FakeMainWindow::BatchModifyStaff(start, end, bAccess, bAttendance, strDepartment);
        QStringList refused, refusedIds, storedIds;
        CDataBase* pDb = CDataBase::GetInstance();
        const StaffFields fields = CBatchModifyStaff::Fields(start, end, bAccess, bAttendance, strDepartment);
        // The exchange empties operIds before the first store, and the loop runs over the list
        // taken out. An id without a cached person is skipped and ends up neither refused nor
        // stored, so it also loses its tick.
        for (const QString& strId : std::exchange(operIds, {})) {
            STAFF* pStaff = FindStaff(strId, QString(), QString());
            if (!pStaff)
                continue;
            // The error text is fetched right after the failed store, before another database call
            // could replace it. A refusal does not stop the loop; the remaining persons are still
            // tried.
            if (!pDb->StoreStaffFields(strId, fields)) {
                refused << QStringLiteral("%1(%2): %3").arg(pStaff->OWNER_Name, strId, pDb->GetLastError());
                refusedIds << strId;
                continue;
            }
            storedIds << strId;
        }
        // The persons as stored now, or the fields stored over the cached ones.
        std::vector<STAFF> stored;
        // An empty list after a failed read makes the search below miss for every id, which leads
        // each person to the fallback of applying the fields.
        if (!pDb->ReadStoredStaffs(storedIds, &stored))
            stored.clear();
        for (const QString& strId : storedIds) {
            STAFF* pStaff = FindStaff(strId, QString(), QString());
            const auto read = std::find_if(stored.begin(), stored.end(),
                                           [&](const STAFF& staff) { return staff.OWNER_CODE == strId; });
            // The stored row replaces the whole cached person, so values beyond the batch fields
            // are refreshed too. ApplyTo covers an id that the read did not return.
            if (read != stored.end())
                *pStaff = *read;
            else
                fields.ApplyTo(pStaff);
        }
        // Refused persons stay selected, so calling the batch again retries just those.
        operIds = refusedIds;
        // No download is noted when every store was refused or nothing was ticked.
        if (!storedIds.isEmpty())
            calls << QStringLiteral("StartDownloadStaffList(%1)").arg(storedIds.join(','));
        return refused;
    }
    void ClearOperIDs() override
    {
        FakeMainWindow::ClearOperIDs();
        operIds.clear();
    }
    void CommitPendingRights() override
    {
        calls << "CommitPendingRights()";
        bCommitAsked = true;
    }
    // Walks the window's controllers, not the rights, so a right for a controller missing from
    // devices adds no door to either list. The doors are appended without clearing the output
    // lists, which the caller must therefore pass in empty if it wants this split alone.
    int SplitRightDoors(const std::vector<ACCESSRIGHT>& vecRights, std::vector<DEVICE_DOOR>* pSelected,
                        std::vector<DEVICE_DOOR>* pUnselected) override
    {
        calls << QString("SplitRightDoors(%1 rights)").arg(vecRights.size());
        for (const DEVICE& device : devices) {
            // The first right for the controller decides; a second one for the same controller
            // would be ignored. Without a right, all of its doors go to the unselected list.
            const auto right = std::find_if(vecRights.begin(), vecRights.end(),
                                            [&](const ACCESSRIGHT& r) { return r.DEVICE_CODE == device.DEVICE_CODE; });
            for (const DEVICE_DOOR& door : device.doors) {
                const bool bHeld =
                    right != vecRights.end() && (right->DOOR_CODE & RightEncoding::DoorMask(door.DOOR_CODE)) != 0;
                (bHeld ? pSelected : pUnselected)->push_back(door);
            }
        }
        return 1;
    }

    // A time group or holiday another client stored, as this window holds it
    // after its next start: nothing tells a window of other clients' entries
    // before.
    void LearnScheduleSlot(bool bHoliday, int nSlot)
    {
        // The length is remembered so that entries the reload adds to calls can be cut off again:
        // with 4 entries before and 5 after, the fifth is dropped. The reload stands for a
        // restart, not for something a dialog asked for.
        const qsizetype nCalls = calls.size();
        if (bHoliday)
            ReloadHolidayRecord(nSlot);
        else
            ReloadTimeGroupRecord(nSlot);
        calls = calls.mid(0, nCalls);
    }

    // Department paths occur with doubled and with single backslashes; this brings both to the
    // single form so that they compare equal. A path that is already single passes through
    // unchanged.
    static QString Single(QString strPath) { return strPath.replace(QLatin1String("\\\\"), QLatin1String("\\")); }
};

// What the window's caches hold, one line per record, and the same read from
// the database as the window reads it at a start.
inline QStringList PersonLines(const std::vector<STAFF>& persons)
{
    QStringList lines;
    for (const STAFF& s : persons)
        lines << QStringLiteral("person %1/%2/%3/%4/%5/%6/%7/%8")
                     .arg(s.OWNER_CODE, s.OWNER_Name, s.CARD_NUMBER, SiteWindow::Single(s.DEPT_FULL_NAME),
                          s.START_DATE.toString(Qt::ISODate), s.END_DATE.toString(Qt::ISODate))
                     .arg(s.ORVOSTATUS)
                     .arg(s.ATTSTATUS);
    return lines;
}
inline QStringList GroupLines(const std::vector<TIME_GROUP>& groups)
{
    QStringList lines;
    for (const TIME_GROUP& g : groups) {
        // The days keep the order they have in the group, so the same days in another order give a
        // different line.
        QStringList days;
        for (const TIME_GROUP_DAY& d : g.days)
            days << QStringLiteral("%1:%2-%3,%4-%5")
                        .arg(d.DAY_ENABLE)
                        .arg(d.TIME_START1, d.TIME_END1, d.TIME_START2, d.TIME_END2);
        lines << QStringLiteral("time group %1/%2/%3/%4/%5")
                     .arg(g.GROUP_NUMBNER)
                     .arg(g.GROUP_NAME)
                     .arg(g.REPEAT_TYPE)
                     .arg(g.MEMO, days.join(' '));
    }
    return lines;
}
inline QStringList HolidayLines(const std::vector<HOLIDAY>& holidays)
{
    QStringList lines;
    for (const HOLIDAY& h : holidays)
        lines << QStringLiteral("holiday %1/%2/%3/%4/%5/%6")
                     .arg(h.HOLIDAY_NUMBNER)
                     .arg(h.HOLIDAY_NAME, h.MEMO, h.START_DATE.toString(Qt::ISODate), h.END_DATE.toString(Qt::ISODate))
                     .arg(h.HOLIDAY_TYPE);
    return lines;
}
inline QString RulesLine(const ATTENDANCE_PARAMETER& p)
{
    // Numbers are filled in before the times, since each arg call replaces the lowest markers
    // still left; a new field needs its marker and its argument moved together.
    return QStringLiteral("rules %1,%2,%3,%4,%5,%6,%7,%8/%9-%10/%11-%12/%13")
        .arg(p.LATENUMBERISLATE)
        .arg(p.LATENUMBERISAWAY)
        .arg(p.LATEAWAYQAUALDAY)
        .arg(p.LEAVENUMBERISEARLY)
        .arg(p.LEAVENUMBERISAWAY)
        .arg(p.LEAVEAWAYQAUALDAY)
        .arg(p.NUMBERISOVER)
        .arg(p.CARDEVENTNUMBER)
        .arg(p.WORKTIME1, p.OFFWORKTIME1, p.WORKTIME2, p.OFFWORKTIME2, p.SATSUNATT);
}
inline QStringList RoleLines(const std::vector<ACCESS_ROLE>& roles)
{
    QStringList lines;
    for (const ACCESS_ROLE& role : roles) {
        QStringList doors;
        for (const DEVICE_DOOR& door : role.doors)
            doors << QStringLiteral("%1/%2").arg(door.DEVICE_CODE).arg(door.DOOR_CODE);
        // Sorting makes the order in which doors were read irrelevant. It is a text sort, so 10/1
        // comes before 2/1, which does no harm because both sides sort alike.
        doors.sort();
        lines << QStringLiteral("role %1/%2/%3").arg(role.ROLE_CODE).arg(role.ROLE_NAME, doors.join(','));
    }
    return lines;
}
inline QStringList ComboLines(const std::vector<COMBOCARD_GROUP>& groups)
{
    QStringList lines;
    for (const COMBOCARD_GROUP& g : groups) {
        QStringList smalls;
        // Members are sorted within a small group, but the small groups keep their positions:
        // moving a person from the first to the second changes the line. An empty small group
        // still adds an empty entry, which holds its place.
        for (int i = 0; i < kComboSmallGroups; ++i) {
            QStringList members;
            for (const COMBOCARD_PERSON& p : g.SMALLGROUP_PERSONS[size_t(i)])
                members << QStringLiteral("%1:%2").arg(p.OWNER_CODE).arg(p.OPENTYPE);
            members.sort();
            smalls << members.join(',');
        }
        lines << QStringLiteral("group %1/%2/%3/%4,%5,%6,%7/%8")
                     .arg(g.GROUP_ID)
                     .arg(g.ENABLE ? 1 : 0)
                     .arg(g.VALIDPERSONCOUNT)
                     .arg(g.SMALLGROUP1_VALIDPERSONCOUNT)
                     .arg(g.SMALLGROUP2_VALIDPERSONCOUNT)
                     .arg(g.SMALLGROUP3_VALIDPERSONCOUNT)
                     .arg(g.SMALLGROUP4_VALIDPERSONCOUNT)
                     .arg(smalls.join(' '));
    }
    return lines;
}
// The prefix tells apart two caches of the same departments, the tree and the person dialog's
// list, once their lines are mixed and sorted.
inline QStringList DepartmentLines(const std::vector<DEPARTMENT>& departments, const QString& strWhose)
{
    QStringList lines;
    for (const DEPARTMENT& d : departments)
        lines << strWhose + SiteWindow::Single(d.FULL_NAME);
    return lines;
}

// The card-check settings, which the database object keeps for the readers.
inline QString CardCheckLine(const QString& strSettings)
{
    return QStringLiteral("card check ") + strSettings;
}

// Sorting at the end hides differences in cache order, while a record cached twice still gives two
// lines and so shows as a difference.
inline QStringList CachedLines(const SiteWindow& main)
{
    QStringList lines = PersonLines(main.persons) + GroupLines(main.timeGroups) + HolidayLines(main.holidays)
                        + RoleLines(main.roles) + ComboLines(main.groups)
                        + DepartmentLines(main.departments, "department ");
    lines << RulesLine(main.attendanceRules);
    // These values come from the database object's getters, not from the window, and must be
    // joined in the same type, password, slot order as the query in StoredLines.
    const CDataBase* pDb = CDataBase::GetInstance();
    lines << CardCheckLine(QStringLiteral("%1/%2/%3")
                               .arg(pDb->GetCheckCardType())
                               .arg(pDb->GetCheckCardPassword())
                               .arg(pDb->GetPsamCardSlot()));
    for (const QString& strName : main.staffDlgDepartments)
        lines << "person dialog department " + SiteWindow::Single(strName);
    lines.sort();
    return lines;
}

inline QStringList StoredLines()
{
    CDataBase* pDb = CDataBase::GetInstance();
    std::vector<STAFF> persons;
    std::vector<TIME_GROUP> groups;
    std::vector<HOLIDAY> holidays;
    std::vector<ACCESS_ROLE> roles;
    std::vector<COMBOCARD_GROUP> combos;
    std::vector<DEPARTMENT> departments;
    ATTENDANCE_PARAMETER rules;
    // The chain stops at the first read that fails, so the error text belongs to that read. The
    // single line returned then takes the place of the whole listing.
    if (!pDb->GetAllStaff(&persons) || !pDb->GetAllTimeGroup(&groups) || !pDb->GetAllHoliday(&holidays)
        || !pDb->GetAllMuchCardOpenDoor(&combos) || !pDb->GetAllDepartment(&departments)
        || !pDb->GetAttendanceParameter(&rules))
        return {"not read: " + pDb->GetLastError()};
    pDb->GetAllRole(&roles);
    // RoleLines prints the doors of each role, so they are filled in here before the lines are
    // made.
    for (ACCESS_ROLE& role : roles)
        pDb->GetRoleDoors(&role);
    // The stored departments are listed twice, once per prefix, because the person dialog's list
    // is expected to name the same departments as the tree.
    QStringList lines = PersonLines(persons) + GroupLines(groups) + HolidayLines(holidays) + RoleLines(roles)
                        + ComboLines(combos) + DepartmentLines(departments, "department ")
                        + DepartmentLines(departments, "person dialog department ");
    lines << RulesLine(rules);
    // Queried from the table directly, since the getters used in CachedLines would only compare
    // the object's values with themselves.
    lines << CardCheckLine(pDb->QueryFirstValue(
        "SELECT CONCAT(CHECKCARD_TYPE, '/', CHECKCARD_PASSWORD, '/', PSAMCARD_SLOT) FROM ACM_SYS_CHECKCARD_INFO "
        "WHERE CITY_ID = '0'",
        0));
    lines.sort();
    return lines;
}
