#pragma once

#include <QString>

// What the main window does with processes: it ends the program, starts it
// again after a logout, and keeps the watchdog running. The standard one acts on
// this process and its folder; tests hand the window one that records instead.
class ClientProcess
{
public:
    virtual ~ClientProcess();

    // Ends the program: its event loop returns.
    virtual void Quit();
    // Starts this program's executable again, detached and without arguments.
    virtual bool StartAgain();
    // The watchdog's executable, "ProtectOrvoClient" beside this program's.
    virtual QString WatchdogProgram() const;

    // Whether any process runs WatchdogProgram().
    bool IsWatchdogRunning() const;

    static ClientProcess* Standard();
};
