#pragma once

// The settings dialogs call their controller off the window's thread: a test
// waits, with the event loop turning, until the dialog's calls have ended, and
// sees the window's thread turn while a call runs.

#include <QTest>
#include <QTimer>

#include <memory>

template <class Dialog>
bool CallsEnded(const Dialog& dialog)
{
    return QTest::qWaitFor([&dialog] { return !dialog.IsWorking(); }, 20000);
}

// True when a call queued on the window's thread now runs while the dialog's
// controller call is still running.
template <class Dialog>
bool TurnsWhileWorking(Dialog* pDialog)
{
    struct Seen
    {
        bool bTurned = false;
        bool bWorking = false;
    };
    auto pSeen = std::make_shared<Seen>();
    QTimer::singleShot(0, pDialog, [pSeen, pDialog] {
        pSeen->bTurned = true;
        pSeen->bWorking = pDialog->IsWorking();
    });
    return QTest::qWaitFor([pSeen] { return pSeen->bTurned; }, 20000) && pSeen->bWorking;
}
