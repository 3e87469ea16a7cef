#include "ClientProcess.h"

#include "AppPaths.h"
#include "ProcessTable.h"

#include <QCoreApplication>
#include <QProcess>

ClientProcess::~ClientProcess() = default;

void ClientProcess::Quit()
{
    QCoreApplication::quit();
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
