/*
 * Keeps the doors of one editing in four lists and mirrors each move to the page by script calls.
 * The selected table stands for the held and added doors, the unselected one for the free and
 * removed doors. Open must run first, because the held list is the owner's and its pointer is null
 * until then. Rows go out between framing calls, and each row sent also updates the lists of shown
 * ids, from which the moves of a whole table learn which doors the operator can see.
 */
#include "DoorMoveTables.h"

#include "CDataBase.h"
#include "Language.h"
#include "PageDialog.h"
#include "PageHost.h"
#include "PersonRecords.h"

#include <algorithm>

const QString DoorMoveTables::kAllAreas = QStringLiteral("all");

namespace {

// The framing the page gets around the rows of its two tables.
constexpr int kRefill = 0;
constexpr int kRowsEnd = 2;
constexpr int kMoveBegin = 3;

}  // namespace

DoorMoveTables::DoorMoveTables(PageDialog* pDialog) : m_pDialog(pDialog), m_strAreaFilter(kAllAreas) {}

QString DoorMoveTables::DoorId(const DEVICE_DOOR& door)
{
    return QString::number(door.DEVICE_CODE) + QLatin1Char('/') + QString::number(door.DOOR_CODE);
}

// Sends nothing to the page; the Send methods do that afterwards. The vector behind pHeld must
// outlive the editing, since the moves write through the pointer. A free door moved in goes to
// m_added and not into pHeld, so the doors held at any moment are *pHeld together with Added().
void DoorMoveTables::Open(std::vector<DEVICE_DOOR>* pHeld, std::vector<DEVICE_DOOR> freeDoors)
{
    m_pHeld = pHeld;
    m_added.clear();
    m_removed.clear();
    m_free = std::move(freeDoors);
    m_shownFreeIds.clear();
    m_shownHeldIds.clear();
    m_strAreaFilter = kAllAreas;
}

void DoorMoveTables::SendHeld()
{
    m_pDialog->ExcuteScript(QStringLiteral("SetSelectedDoorCMD"), {kRefill});
    for (const DEVICE_DOOR& door : *m_pHeld)
        SendHeldRow(door);
    m_pDialog->ExcuteScript(QStringLiteral("SetSelectedDoorCMD"), {kRowsEnd});
}

void DoorMoveTables::SendFree()
{
    m_pDialog->ExcuteScript(QStringLiteral("SetUnSelectedDoorCMD"), {kRefill});
    for (const DEVICE_DOOR& door : m_free)
        SendFreeRow(door);
    m_pDialog->ExcuteScript(QStringLiteral("SetUnSelectedDoorCMD"), {kRowsEnd});
}

void DoorMoveTables::SendAreas()
{
    std::vector<AREA> areas;
    CDataBase::GetInstance()->GetAllArea(&areas);
    for (const AREA& area : areas) {
        // Paths read from older installations may still carry the doubled
        // backslashes of their SQL text.
        QString strPath = area.FULL_NAME;
        strPath.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        m_pDialog->ExcuteScript(QStringLiteral("SetAreaName"), {strPath});
    }
}

QString DoorMoveTables::ControllerText(const DEVICE_DOOR& door)
{
    // Door names repeat across controllers ("Entrance" on each): the
    // controller's number tells the rows apart.
    return QString::number(door.DEVICE_CODE);
}

// Keeps the two id lists apart: the id enters the held ones and leaves the free ones, where
// removeAll does nothing if it was not shown. SendFreeRow is the mirror image.
void DoorMoveTables::SendHeldRow(const DEVICE_DOOR& door)
{
    const QString strId = DoorId(door);
    m_pDialog->ExcuteScript(QStringLiteral("SetSelectedDoor"), {strId, door.DOOR_NAME, ControllerText(door)});
    m_shownHeldIds.append(strId);
    m_shownFreeIds.removeAll(strId);
}

void DoorMoveTables::SendFreeRow(const DEVICE_DOOR& door)
{
    const QString strId = DoorId(door);
    m_pDialog->ExcuteScript(QStringLiteral("SetUnSelectedDoor"), {strId, door.DOOR_NAME, ControllerText(door)});
    m_shownFreeIds.append(strId);
    m_shownHeldIds.removeAll(strId);
}

// The two lists must be different objects, or push_back could move the storage under the iterator.
// The row is sent before the erase, while the iterator still points at the door.
bool DoorMoveTables::MoveOne(const QString& strId, std::vector<DEVICE_DOOR>& from, std::vector<DEVICE_DOOR>& to,
                             bool bIn)
{
    const auto it = std::find_if(from.begin(), from.end(), [&](const DEVICE_DOOR& d) { return DoorId(d) == strId; });
    if (it == from.end())
        return false;
    to.push_back(*it);
    bIn ? SendHeldRow(*it) : SendFreeRow(*it);
    from.erase(it);
    return true;
}

void DoorMoveTables::MoveIn(const QString& strId)
{
    m_pDialog->ExcuteScript(QStringLiteral("SetSelectedDoorCMD"), {kMoveBegin});
    // The second search runs only when the first finds nothing. Say door "12/0" was held at the
    // opening and moved out: it sits in m_removed, so m_free misses it and the second call puts it
    // back into the held list. Added() and Removed() are then both without it, as if nothing had
    // happened.
    if (MoveOne(strId, m_free, m_added, true) || MoveOne(strId, m_removed, *m_pHeld, true))
        m_pDialog->ExcuteScript(QStringLiteral("SetSelectedDoorCMD"), {kRowsEnd});
}

void DoorMoveTables::MoveOut(const QString& strId)
{
    m_pDialog->ExcuteScript(QStringLiteral("SetUnSelectedDoorCMD"), {kMoveBegin});
    if (MoveOne(strId, *m_pHeld, m_removed, false) || MoveOne(strId, m_added, m_free, false))
        m_pDialog->ExcuteScript(QStringLiteral("SetUnSelectedDoorCMD"), {kRowsEnd});
}

// The ids must be a copy and not one of the member lists, because sending a row changes those
// during the walk.
void DoorMoveTables::MoveShown(std::vector<DEVICE_DOOR>& from, std::vector<DEVICE_DOOR>& to,
                               const QList<QString>& shownIds, bool bIn)
{
    for (auto it = from.begin(); it != from.end();) {
        if (!shownIds.contains(DoorId(*it))) {
            ++it;
            continue;
        }
        to.push_back(*it);
        bIn ? SendHeldRow(*it) : SendFreeRow(*it);
        // The erase returns the door after the removed one, so this branch must not advance the
        // iterator itself.
        it = from.erase(it);
    }
}

void DoorMoveTables::MoveAllIn()
{
    m_pDialog->ExcuteScript(QStringLiteral("SetSelectedDoorCMD"), {kMoveBegin});
    // Each row sent leaves the shown free ids: walk a copy.
    const QList<QString> shown = m_shownFreeIds;
    MoveShown(m_free, m_added, shown, true);
    MoveShown(m_removed, *m_pHeld, shown, true);
    m_pDialog->ExcuteScript(QStringLiteral("SetSelectedDoorCMD"), {kRowsEnd});
}

void DoorMoveTables::MoveAllOut()
{
    m_pDialog->ExcuteScript(QStringLiteral("SetUnSelectedDoorCMD"), {kMoveBegin});
    // Copied for the same reason as in MoveAllIn: each free row sent takes its id out of
    // m_shownHeldIds.
    const QList<QString> shown = m_shownHeldIds;
    MoveShown(*m_pHeld, m_removed, shown, false);
    MoveShown(m_added, m_free, shown, false);
    m_pDialog->ExcuteScript(QStringLiteral("SetUnSelectedDoorCMD"), {kRowsEnd});
}

void DoorMoveTables::ApplyAreaFilter(const QString& strAreaName)
{
    if (strAreaName == m_strAreaFilter)
        return;
    const bool bShowAll = strAreaName == kAllAreas;
    m_pDialog->host()->emitRow(QStringLiteral("ClearUnSelectedDoorInfoToList"), {});
    // Only the unselected table is filled again: the selected one still shows
    // its rows, and moving them all out takes them all.
    m_shownFreeIds.clear();

    // The backslash makes a path match itself and the areas below it only:
    // "A\B" takes "A\B\C" but not "A\BC".
    QString strPrefix = strAreaName;
    if (strAreaName != TranslateToQString("All"))
        strPrefix += QLatin1Char('\\');

    m_pDialog->ExcuteScript(QStringLiteral("SetUnSelectedDoorCMD"), {kRefill});
    // Removed doors belong to this table as much as the free ones, so both lists are filtered. The
    // door's own path gets a backslash too: a door directly in "A\B" becomes "A\B\" and matches
    // that prefix.
    for (const std::vector<DEVICE_DOOR>* pList : {&m_free, &m_removed}) {
        for (const DEVICE_DOOR& door : *pList) {
            if (bShowAll || (door.AREANAME + QLatin1Char('\\')).startsWith(strPrefix))
                SendFreeRow(door);
        }
    }
    m_pDialog->ExcuteScript(QStringLiteral("SetUnSelectedDoorCMD"), {kRowsEnd});
    // Kept with its backslash: choosing the same area again refreshes the table.
    m_strAreaFilter = strPrefix;
}
