#pragma once

#include "DeviceRecords.h"

#include <QList>
#include <QString>

#include <vector>

class PageDialog;

// The two door tables of the role editor and of one person's rights: the doors
// held (the page's selected table) and the others (its unselected table, which
// an area filter narrows). A door is known to the page by its id, the device
// code, "/" and the door number ("12/0").
//
// A door moved back returns to the list it came from: an added door to the free
// doors, a removed door to the held doors. So whatever the operator does, the
// added and removed lists hold exactly the changes against the opening.
//
// The page builds the rows itself from an id, the door's name and its
// controller's number (names repeat across controllers); it drops a row from
// the table it leaves, so only the row of the table a door enters is sent.
class DoorMoveTables
{
public:
    // The filter text that shows every door.
    static const QString kAllAreas;

    explicit DoorMoveTables(PageDialog* pDialog);

    // Starts an editing: pHeld is the owner's list of held doors, which the
    // moves change in place; freeDoors are the doors not held. Empties the
    // added and removed doors, the areas and the shown ids; the filter shows all.
    void Open(std::vector<DEVICE_DOOR>* pHeld, std::vector<DEVICE_DOOR> freeDoors);

    // Fills a table from the start: the held doors; the free doors.
    void SendHeld();
    void SendFree();
    // Reads all areas and offers each to the page's area filter.
    void SendAreas();

    void MoveIn(const QString& strId);
    void MoveOut(const QString& strId);
    // Moves the doors whose rows the table shows; doors the filter hides stay.
    void MoveAllIn();
    void MoveAllOut();
    // Shows in the unselected table only the doors of an area and the areas
    // below it; kAllAreas shows every door. The selected table is not touched.
    void ApplyAreaFilter(const QString& strAreaName);

    const std::vector<DEVICE_DOOR>& Added() const { return m_added; }
    const std::vector<DEVICE_DOOR>& Removed() const { return m_removed; }
    QString AreaFilter() const { return m_strAreaFilter; }

    static QString DoorId(const DEVICE_DOOR& door);
    // The controller column of a door's row.
    static QString ControllerText(const DEVICE_DOOR& door);

private:
    void SendHeldRow(const DEVICE_DOOR& door);
    void SendFreeRow(const DEVICE_DOOR& door);
    // Moves the door of id strId from one list to the end of another and sends
    // its row; false when the first list does not hold it.
    bool MoveOne(const QString& strId, std::vector<DEVICE_DOOR>& from, std::vector<DEVICE_DOOR>& to, bool bIn);
    // Moves every door of from whose row is shown (in shownIds) to to.
    void MoveShown(std::vector<DEVICE_DOOR>& from, std::vector<DEVICE_DOOR>& to, const QList<QString>& shownIds,
                   bool bIn);

    PageDialog* m_pDialog;
    std::vector<DEVICE_DOOR>* m_pHeld = nullptr;
    std::vector<DEVICE_DOOR> m_added;
    std::vector<DEVICE_DOOR> m_removed;
    std::vector<DEVICE_DOOR> m_free;
    QList<QString> m_shownFreeIds;
    QList<QString> m_shownHeldIds;
    QString m_strAreaFilter;
};
