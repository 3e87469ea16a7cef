#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <vector>

class MainWindowServices;
struct TIME_GROUP;

// The time groups a dialog offered its page, each with the store of its slot
// as listed. A dialog that writes a time group (a right, a door's schedule)
// names the store it listed, and the database checks the slot still holds it
// in the write's transaction (CDataBase::HoldsListedTimeGroup): a group freed
// and given again, or changed, since the list was made is not written under
// the new one's hours.
namespace ListedTimeGroups {

// The store of the time group slot strTimeZone (decimal) as listed, for the
// store to compare with the slot's: none for no time group ("0") or no list
// given; a number the list did not show gets one no slot holds.
std::optional<qint64> ListedVersion(const std::optional<std::vector<TIME_GROUP>>& listed,
                                    const QString& strTimeZone);

// The list once a store found slot nSlot changed: the window's entry read
// again from the database, and the list with it as it is stored now.
std::vector<TIME_GROUP> Relisted(MainWindowServices* pMain, std::vector<TIME_GROUP> listed, int nSlot);

// The list with each slot of slotNumbers as it is stored now: a slot whose
// stored entry is not the one listed (another name or store, freed, or named
// since) is read again as Relisted does; the others are left alone. A slot
// that cannot be read stays as listed. *pbChanged: some slot was read again.
std::vector<TIME_GROUP> Refreshed(MainWindowServices* pMain, std::vector<TIME_GROUP> listed,
                                  const QList<int>& slotNumbers, bool* pbChanged);

}  // namespace ListedTimeGroups
