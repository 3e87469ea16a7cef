#pragma once

// What the page dialogs ask of the main window: its caches, its controller
// target filter and the controller tasks it queues, the lists it redraws. The
// main window (OrvoClient) implements it; tests of a dialog hand in a fake
// (tests/dialogs/FakeMainWindow.h) or the real window on fake pages.
//
// Each family of dialogs keeps its calls in its own block below; a call more
// than one family needs lives in the first block that took it.
class MainWindowServices
{
public:
    virtual ~MainWindowServices() = default;

    // --- Controller registration: LAN search, manual adding, areas -------------

    // --- Controller settings: network, door parameters, open modes -------------

    // --- Person dialog and saving a person ---------------------------------------

    // --- Cards: card check, card password, card loss, batch persons, card ranges -

    // --- Time groups, holidays and the attendance rules -------------------------

    // --- Multi-card groups -------------------------------------------------------

    // --- Rights: copying, batch grant and revoke ---------------------------------

    // --- Roles and one person's rights -------------------------------------------
};
