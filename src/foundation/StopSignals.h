#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT as a Qt signal: the handler only writes the signal's
// number into a pipe, and a socket notifier reads it on the thread that made
// this object, where stopRequested tells the program to end in order. A second
// stop signal while the first is being handled ends the process at once, as if
// nothing were installed.
//
// One per process (the handler has one pipe to write to); made after the
// application object, before the program's event loop runs.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject* pParent = nullptr);
    ~StopSignals() override;

    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the pipe or the handlers could not be set up.
    bool isInstalled() const { return m_pNotifier != nullptr; }

signals:
    void stopRequested(int nSignal);

private:
    void onReadable();

    QSocketNotifier* m_pNotifier = nullptr;
};
