#pragma once

// Stand-ins for the private database server's programs, so that a test can
// make its set-up or start fail in each way a real machine can: a program
// missing, the set-up program failing, the server stopping at once, the
// server never answering.

#include "LocalServerPrograms.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QString>

// Puts the stand-in strKind into strDir under the name the client looks for.
// Kinds: "mariadbd-never-run" (a server program that is not reached),
// "mariadb-install-db" (sets a data folder up as far as the client looks),
// "mariadb-install-db-fails" (begins it and fails with code 3, saying
// "[ERROR] Fake: cannot create the system tables" before lines of advice),
// "mariadbd-stops" (leaves a log whose last start failed with
// "[ERROR] Fake: cannot lock ./ibdata1", and ends),
// "mariadbd-slow" (runs on without opening its socket, the folder it was
// given on its command line). A server stand-in that runs leaves its process
// id in strDir/pid.
inline bool PutFakeProgram(const QString& strDir, const QString& strKind)
{
    static const QByteArray kMakesData =
        "for a; do case \"$a\" in --datadir=*) mkdir -p \"${a#--datadir=}/mysql\";; esac; done\n";
    static const QMap<QString, QPair<QString, QByteArray>> kinds = {
        {"mariadbd-never-run", {"mariadbd", "#!/bin/sh\nexit 1\n"}},
        {"mariadb-install-db", {"mariadb-install-db", "#!/bin/sh\n" + kMakesData}},
        // Its words as the set-up program's: the errors of the server it
        // ran, then advice and addresses.
        {"mariadb-install-db-fails",
         {"mariadb-install-db", "#!/bin/sh\n" + kMakesData
                                    + "echo 'Installing MariaDB/MySQL system tables ...'\n"
                                      "echo '2026-01-01  0:00:00 0 [ERROR] Fake: cannot create the system tables' >&2\n"
                                      "echo '2026-01-01  0:00:00 0 [ERROR] Aborting' >&2\n"
                                      "echo; echo 'Installation of system tables failed!  Examine the logs in'\n"
                                      "echo 'the data folder for more information.'\n"
                                      "echo 'Please check all of the above before submitting a bug report'\n"
                                      "echo 'at the bug tracker'\nexit 3\n"}},
        // Its log as a server leaves it after two failed starts.
        {"mariadbd-stops",
         {"mariadbd", "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\nfor a; do case \"$a\" in --log-error=*) cat > \"${a#--log-error=}\" <<'EOF'\n"
                      "2026-01-01  0:00:00 0 [Note] Starting MariaDB 10.11 as process 10\n"
                      "2026-01-01  0:00:00 0 [ERROR] Fake: trouble of an earlier start\n"
                      "2026-01-01  0:00:00 0 [ERROR] Aborting\n"
                      "2026-01-01  0:00:01 0 [Note] Starting MariaDB 10.11 as process 11\n"
                      "2026-01-01  0:00:01 0 [Note] InnoDB: Compressed tables use zlib\n"
                      "2026-01-01  0:00:01 0 [ERROR] Fake: cannot lock ./ibdata1\n"
                      "2026-01-01  0:00:01 0 [ERROR] Do you already have another server running?\n"
                      "2026-01-01  0:00:01 0 [ERROR] Aborting\n"
                      "EOF\n;; esac; done\nexit 1\n"}},
        {"mariadbd-slow",
         {"mariadbd", "#!/bin/bash\necho $$ > \"$(dirname \"$0\")/pid\"\nexec -a \"$0 $*\" sleep 600\n"}},
    };
    const auto it = kinds.find(strKind);
    if (it == kinds.end())
        return false;
    QFile file(strDir + "/" + it->first);
    return file.open(QIODevice::WriteOnly) && file.write(it->second) == it->second.size()
           && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// While it lives, the client looks for its server's programs in one folder
// only, and gives a server it started nStartWaitMs to answer (0: as always;
// a stand-in that never answers wants a short one).
class FakeServerPrograms
{
public:
    explicit FakeServerPrograms(const QString& strDir, int nStartWaitMs = 0)
    {
        LocalServerPrograms::SetSearchDirs({strDir});
        LocalServerPrograms::SetStartWaitMs(nStartWaitMs);
    }
    ~FakeServerPrograms()
    {
        LocalServerPrograms::SetSearchDirs({});
        LocalServerPrograms::SetStartWaitMs(0);
    }
    FakeServerPrograms(const FakeServerPrograms&) = delete;
    FakeServerPrograms& operator=(const FakeServerPrograms&) = delete;
};

// The private server of an application folder as an earlier run left it
// running, played by the test server: its folder set up, its process id that
// of a process that lives as long as this object, its socket a link to the
// test server's socket. The client finds it running and reaches the test
// server through it, whose port is not the one Config.ini or the operator
// gives. The folder goes with this object.
class BorrowedPrivateServer
{
public:
    BorrowedPrivateServer(const QString& strAppDir, const QString& strServerSocket)
        : m_strDir(strAppDir + "/LocalDataBase")
    {
        if (strServerSocket.isEmpty() || !QDir().mkpath(m_strDir + "/data/mysql"))
            return;
        m_process.start("sleep", {"600"});
        if (!m_process.waitForStarted(10000))
            return;
        QFile pid(m_strDir + "/mysqld.pid");
        m_bReady = pid.open(QIODevice::WriteOnly) && pid.write(QByteArray::number(m_process.processId())) > 0
                   && QFile::link(strServerSocket, m_strDir + "/mysqld.sock");
    }
    ~BorrowedPrivateServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
        QDir(m_strDir).removeRecursively();
    }
    BorrowedPrivateServer(const BorrowedPrivateServer&) = delete;
    BorrowedPrivateServer& operator=(const BorrowedPrivateServer&) = delete;

    bool ready() const { return m_bReady; }

private:
    QString m_strDir;
    QProcess m_process;
    bool m_bReady = false;
};
