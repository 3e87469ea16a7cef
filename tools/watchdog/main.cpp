// ProtectOrvoClient: the client's watchdog. The client starts it beside its own
// executable; it looks for the client every second and starts it again
// ("verko" "autostart") when the client has gone without an orderly end, that
// is while Config.ini SystemSet/StartApp is still "1". A client that was closed
// writes "0" on its way out: the watchdog then has nothing left to do and ends.
//
//   ProtectOrvoClient [--interval-ms N]

#include "AppPaths.h"
#include "IniConfigHelp.h"
#include "ProcessTable.h"
#include "StopSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QProcess>
#include <QTimer>

namespace {

QString ClientProgram()
{
    return AppPaths::BesideExecutable(QStringLiteral("OrvoClient"));
}

// One look at the client; false when the watchdog is to end.
bool Watch()
{
    if (!ProcessTable::ProcessesRunning(ClientProgram()).isEmpty())
        return true;
    if (IniConfigHelp().GetStartApp() != QLatin1String("1"))
        return false;
    // The restarted client finds this watchdog running and starts no other.
    if (!QProcess::startDetached(ClientProgram(), {QStringLiteral("verko"), QStringLiteral("autostart")}))
        qWarning().noquote() << "ProtectOrvoClient: cannot start" << ClientProgram();
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Starts the client again when it has gone."));
    parser.addHelpOption();
    const QCommandLineOption intervalOption(QStringLiteral("interval-ms"),
                                            QStringLiteral("How often to look for the client."),
                                            QStringLiteral("ms"), QStringLiteral("1000"));
    parser.addOption(intervalOption);
    parser.process(app);
    const int nInterval = qMax(100, parser.value(intervalOption).toInt());

    // Told to stop (a shutdown stops everything), it stops: reviving the client
    // then would only fight the shutdown.
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, &QCoreApplication::quit);

    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &app, [] {
        if (!Watch())
            QCoreApplication::quit();
    });
    timer.start(nInterval);
    return app.exec();
}
