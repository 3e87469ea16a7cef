// The second client of the right interleaving checker, in a process of its
// own: its own database connection (the change tables of the address given),
// its own controller manager and right writer, on the checker's database and
// controller emulator.
//
//     interleaving-client <database> <client address>
//
// It reads one line at a time on stdin and starts it at once: a step of
// InterleavingClient ("grant P1 2 12 0101FFFF", "commit", "quiet", ...) or
//   connect <base address> <port> <password>   the emulator's controllers taken up
//   reset                                       quiet, the controllers let go
//   record <controller> <0|1>                   the manager's record out of or in service
//   remove <controller>                         a controller another client deleted
//   exit
// Each line is answered on stdout by one line "@@ {json}": the notes and the
// failures since the last answer, and whether the last commit failed. The
// downloads and commits a step started go on after its answer. It ends on
// "exit", when stdin closes, or when the checker that started it ends.

#include "InterleavingClient.h"
#include "PersonLifeSteps.h"
#include "RoleDeleteSteps.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <csignal>
#include <deque>
#include <iostream>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

class ClientProcess
{
public:
    ClientProcess(CDataBase* pDb, RightsFixture& fx) : m_client(pDb, fx)
    {
        // The role deletes first: they see a new sequence's reset and pass it on.
        RoleDeleteSteps::Attach(m_client);
        PersonLifeSteps::Attach(m_client);
    }

    // A line read; taken at once unless a line is being taken (a step's waits
    // run the event loop), then after it.
    void Take(const QString& strLine)
    {
        m_lines.push_back(strLine);
        if (m_bBusy)
            return;
        m_bBusy = true;
        while (!m_lines.empty() && !m_bExit) {
            const QString strNext = m_lines.front();
            m_lines.pop_front();
            Handle(strNext);
        }
        m_bBusy = false;
        if (m_bExit)
            QCoreApplication::exit(0);
    }

private:
    void Handle(const QString& strLine)
    {
        const QStringList words = strLine.split(' ', Qt::SkipEmptyParts);
        const QString strWhat = words.value(0);
        if (strWhat.isEmpty())
            return;
        if (strWhat == "exit") {
            m_client.Disconnect();
            m_bExit = true;
        } else if (strWhat == "connect") {
            m_client.Connect(words.value(1), words.value(2).toInt(), words.value(3));
        } else if (strWhat == "reset") {
            m_client.Disconnect();
            m_client.TakeNotes();
            m_client.TakeFailures();
        } else if (strWhat == "record") {
            m_client.ServiceRecord(words.value(1).toInt(), words.value(2) == "1");
        } else if (strWhat == "remove") {
            m_client.RemoveRecord(words.value(1).toInt());
        } else {
            m_client.Step(words);
        }
        QJsonArray notes;
        for (const QStringList& note : m_client.TakeNotes())
            notes.append(QJsonArray::fromStringList(note));
        const QJsonObject answer{{"notes", notes},
                                 {"failures", QJsonArray::fromStringList(m_client.TakeFailures())},
                                 {"commitFailed", m_client.LastCommitFailed()}};
        std::cout << "@@ " << QJsonDocument(answer).toJson(QJsonDocument::Compact).constData() << std::endl;
    }

    InterleavingClient m_client;
    std::deque<QString> m_lines;
    bool m_bBusy = false;
    bool m_bExit = false;
};

}  // namespace

int main(int argc, char* argv[])
{
    // Ends with the checker that started it, whatever becomes of the pipe.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1)
        return 1;
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::cerr << "usage: interleaving-client <database> <client address>" << std::endl;
        return 2;
    }
    RightsFixture fx("interleaving_client", arguments[1]);
    QString strError;
    CDataBase* pDb = fx.StartClean(strError);
    // Its own change tables from now on; what its controllers confirmed in a
    // run that ended before its commit (a client killed by the checker) is
    // committed, as a client's start does with its own.
    if (!pDb || !pDb->UseChangeTablesOf(arguments[2]) || pDb->CommitRightChanges() != 1) {
        std::cerr << "database: " << qPrintable(pDb ? pDb->GetLastError() : strError) << std::endl;
        return 1;
    }
    ClientProcess client(pDb, fx);
    // Stdin is read as it comes, on the event loop; each whole line is taken.
    // End of input is "exit".
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t nRead = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (nRead <= 0) {
            input.setEnabled(false);
            client.Take("exit");
            return;
        }
        pending.append(buffer, nRead);
        for (qsizetype nEnd = pending.indexOf('\n'); nEnd >= 0; nEnd = pending.indexOf('\n')) {
            const QString strLine = QString::fromUtf8(pending.left(nEnd));
            pending.remove(0, nEnd + 1);
            client.Take(strLine);
        }
    });
    std::cout << "@@ {\"ready\":true}" << std::endl;
    return app.exec();
}
