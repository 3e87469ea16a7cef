#pragma once

// The main window as the dialogs see it, recording what they ask of it, so a
// dialog's logic is tested without the whole window. Each family of dialogs
// keeps its calls in its own block, as in MainWindowServices.

#include "MainWindowServices.h"

#include <QString>
#include <QStringList>

class FakeMainWindow : public MainWindowServices
{
public:
    // Every call in order, as "Name(arguments)", for tests that check the order.
    QStringList calls;

    // --- Controller registration: LAN search, manual adding, areas -------------

    // --- Controller settings: network, door parameters, open modes -------------

    // --- Person dialog and saving a person ---------------------------------------

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // --- Time groups, holidays and the attendance rules -------------------------

    // --- Multi-card groups -------------------------------------------------------

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // --- Roles and one person's rights -------------------------------------------
};
