#pragma once

#include "AppPaths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

// Points the client's application folder at a fresh temporary folder for the
// lifetime of the object. A private database server that code under test
// started in the folder is ended with it, by its process id: it would outlive
// the test on its port with its folder gone.
class TempAppDir
{
public:
    TempAppDir() { AppPaths::SetApplicationDir(m_dir.path()); }
    ~TempAppDir()
    {
        EndPrivateServer();
        AppPaths::SetApplicationDir(QString());
    }

    QString path() const { return m_dir.path(); }
    QString file(const QString& strName) const { return m_dir.filePath(strName); }

    void write(const QString& strName, const QByteArray& content) const
    {
        QFile f(file(strName));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(content);
    }
    QByteArray read(const QString& strName) const
    {
        QFile f(file(strName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    void EndPrivateServer() const
    {
        const pid_t pid = pid_t(read("LocalDataBase/mysqld.pid").trimmed().toLongLong());
        if (pid <= 0)
            return;
        // Only the server of this folder: the number may belong to another
        // process by now.
        QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(m_dir.path().toUtf8()))
            return;
        if (::kill(pid, SIGTERM) != 0)
            return;
        // It writes its tables out first; the folder goes only after that.
        const QDeadlineTimer deadline(20000);
        while (::kill(pid, 0) == 0 && !deadline.hasExpired())
            QThread::msleep(20);
        if (::kill(pid, 0) == 0)
            ::kill(pid, SIGKILL);
    }

    QTemporaryDir m_dir;
};
