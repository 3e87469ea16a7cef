#pragma once

#include <functional>

// The readers' pauses and waits. The reader protocols are paced by time (a notice
// after a card, pauses between commands, the fingerprint device's prompts); every
// such wait keeps the GUI thread's events running, so pages and timers go on
// meanwhile. Tests run the readers' clock faster with SetTimeScale.
namespace ReaderWait {

// Handles events for nMsec.
void Pause(int nMsec);

// Handles events until done() is true or nMsec have passed; returns done().
bool Until(int nMsec, const std::function<bool()>& done);

// The interval of a reader timer of nMsec (at least 1 ms).
int TimerInterval(int nMsec);

// Every wait and reader timer takes nPercent of its length (tests only; 100 is
// real time).
void SetTimeScale(int nPercent);

}  // namespace ReaderWait
