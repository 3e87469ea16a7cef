#pragma once

// The door items of a right file: "time group:door" joined by ",", a door
// that several controllers share written "door@controller". Door and time
// group names may hold any character, so those the layout gives a meaning
// ("," between items, ":" before the door, "@" before the controller and "\"
// itself) are written with a "\" in front, and a tab or line break, which would
// split the cell, as "\t", "\n" or "\r". A "\" before any other character is
// a "\": files written before names were escaped read as they did. A role
// cell, "time group:role", escapes its two names the same way. An item with
// nothing before its ":" is at any time: the export writes "any time" so when
// a time group carries the name it otherwise writes for it. A time group that
// its name does not tell apart (it has none, or another group has it too) is
// written "@" and its number, which no escaped name can be.

#include <QString>
#include <QStringList>

namespace RightFileText {

// A door or time-group name as an item writes it.
QString Escape(const QString& strName);

// A time group written by its number.
QString NumberedTimeGroup(int nNumber);

// The items of a door cell, split at each "," that is not escaped; empty items
// are dropped. Each item is still escaped.
QStringList SplitItems(const QString& strCell);

struct DoorItem
{
    bool bTimeGroupNamed = false;  // the item has a time group before a ":"
    bool bAnyTime = false;         // the item has a ":" with nothing before it
    QString strTimeGroup;
    int nTimeGroup = 0;  // the time group's number when written "@N", else 0
    QString strDoor;
    int nDevice = 0;  // the controller written after "@", 0 when none
};

// An escaped item read: the time group before its last ":" that is not
// escaped (a time group may hold ":" itself), the door after it, and the
// controller after the door's last "@" that is not escaped when a number
// follows it.
DoorItem ParseDoorItem(const QString& strItem);

// A role cell read as ParseDoorItem reads a door item, without a controller:
// the role's name is strDoor ("@" is part of a role's name).
DoorItem ParseRoleItem(const QString& strItem);

}  // namespace RightFileText
