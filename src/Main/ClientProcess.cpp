#include "ClientProcess.h"

#include "AppPaths.h"
#include "ProcessTable.h"

#include <QCoreApplication>
#include <QProcess>

ClientProcess::~ClientProcess() = default;

void ClientProcess::Quit()
{
    // Not quit(): Qt 6 first asks every window to close and drops the request
    // when one refuses, as the lock does; and outside the application's own
    // loop quit() does nothing at all. exit() also ends a dialog's loop that
    // is running, and one opened later returns at once.
    QCoreApplication::exit(0);
}

bool ClientProcess::StartAgain()
{
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}

QString ClientProcess::WatchdogProgram() const
{
    return AppPaths::BesideExecutable(QStringLiteral("ProtectOrvoClient"));
}

bool ClientProcess::IsWatchdogRunning() const
{
    return !ProcessTable::ProcessesRunning(WatchdogProgram()).isEmpty();
}

ClientProcess* ClientProcess::Standard()
{
    static ClientProcess standard;
    return &standard;
}
