#pragma once

#include <QString>

// The one place that knows where "beside the executable" is. The client reads its
// configuration, language files, schema script, pages and sounds from there and
// keeps its photo, spool and database folders there. Tests point it at a
// temporary folder with SetApplicationDir.
namespace AppPaths {

// The application folder without a trailing separator.
QString ApplicationDir();

// Replaces the application folder for the rest of the process (tests only);
// an empty path returns to QCoreApplication::applicationDirPath().
void SetApplicationDir(const QString& strDir);

// ApplicationDir() + "/" + strName.
QString BesideExecutable(const QString& strName);

// The client's folder among the user's state files ($XDG_STATE_HOME, by default
// ~/.local/state, + "/orvoClient"), for what it keeps when the application
// folder cannot be written. Not created here.
QString UserStateDir();

}  // namespace AppPaths
