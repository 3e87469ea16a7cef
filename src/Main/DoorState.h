#pragma once

// The state word of a cached door (DEVICE_DOOR::DOOR_STATE), kept by the task
// results and live events of the main window and drawn as its door icon.
namespace DoorState {

constexpr int Known = 0x01;      // the state is known
constexpr int LoggedIn = 0x02;   // the controller is logged in
constexpr int OpenKnown = 0x04;  // open or closed is known: open unless Closed
constexpr int Closed = 0x08;
constexpr int Monitored = 0x10;  // the controller listens

// The values the window writes; the monitored bit is kept beside them.
constexpr int Offline = Known;
constexpr int Online = Known | LoggedIn;
constexpr int Open = Known | LoggedIn | OpenKnown;
constexpr int Shut = Known | LoggedIn | OpenKnown | Closed;

// The door is now open or closed, as the controller reported.
constexpr int WithDoor(int nState, bool bOpen)
{
    return (nState & Monitored) | (bOpen ? Open : Shut);
}

}  // namespace DoorState
