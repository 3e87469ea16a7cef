/*
 * Resolves the folders the client works from. One mutex guards the override, and paths beside the
 * executable go through ApplicationDir, so they follow it.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_lock;
QString g_override;
}  // namespace

namespace AppPaths {

QString ApplicationDir()
{
    {
        QMutexLocker lock(&g_lock);
        if (!g_override.isEmpty())
            return g_override;
    }
    return QCoreApplication::applicationDirPath();
}

void SetApplicationDir(const QString& strDir)
{
    QMutexLocker lock(&g_lock);
    g_override = strDir;
    // "/tmp/a//" ends as "/tmp/a"; the size test leaves a lone "/" whole.
    while (g_override.size() > 1 && g_override.endsWith('/'))
        g_override.chop(1);
}

QString BesideExecutable(const QString& strName)
{
    return ApplicationDir() + "/" + strName;
}

QString UserStateDir()
{
    QString strBase = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable reads as empty, which is not absolute either.
    if (!QDir::isAbsolutePath(strBase))
        strBase = QDir::homePath() + "/.local/state";
    return QDir::cleanPath(strBase + "/orvoClient");
}

}  // namespace AppPaths
