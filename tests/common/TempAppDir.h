#pragma once

#include "AppPaths.h"

#include <QFile>
#include <QTemporaryDir>

// Points the client's application folder at a fresh temporary folder for the
// lifetime of the object.
class TempAppDir
{
public:
    TempAppDir() { AppPaths::SetApplicationDir(m_dir.path()); }
    ~TempAppDir() { AppPaths::SetApplicationDir(QString()); }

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
    QTemporaryDir m_dir;
};
