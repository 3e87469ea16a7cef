#pragma once

class MainWindowServices;

// Waits until the main window reports that no controller operation runs (and
// its progress hint was answered), polling every 11 ms while the event loop
// keeps running, so pages, controller results and the hint's buttons are served
// meanwhile. Returns the download-error flag the window reports at the end.
bool WaitUntilDeviceIdle(MainWindowServices* pMain);
