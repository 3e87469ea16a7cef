#pragma once

// Puts the build's shared page script and stylesheet and the given test pages
// into the WebPage folder of a temporary application folder, so that tests with
// pages of their own never touch the build's WebPage folder.

#include "TempAppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

inline bool PutTestPages(const TempAppDir& dir, const QString& strSourceFolder, const QStringList& pages)
{
    QDir().mkpath(dir.file("WebPage"));
    const QString strBuilt = QCoreApplication::applicationDirPath() + "/WebPage/";
    bool bOk = true;
    for (const QString& strFile : {QStringLiteral("page.js"), QStringLiteral("style.css")})
        bOk = QFile::copy(strBuilt + strFile, dir.file("WebPage/" + strFile)) && bOk;
    for (const QString& strFile : pages)
        bOk = QFile::copy(strSourceFolder + "/" + strFile, dir.file("WebPage/" + strFile)) && bOk;
    return bOk;
}

// Puts the build's whole WebPage folder (every page, script, style and image)
// into the application folder strAppDir.
inline bool PutBuiltPagesInto(const QString& strAppDir)
{
    const QString strBuilt = QCoreApplication::applicationDirPath() + "/WebPage";
    bool bOk = true;
    QDirIterator it(strBuilt, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strFile = it.next();
        const QString strTarget = strAppDir + "/WebPage/" + QDir(strBuilt).relativeFilePath(strFile);
        QDir().mkpath(QFileInfo(strTarget).path());
        bOk = QFile::copy(strFile, strTarget) && bOk;
    }
    return bOk;
}

// The same into the temporary application folder.
inline bool PutBuiltPages(const TempAppDir& dir)
{
    return PutBuiltPagesInto(dir.path());
}

// Adds a script to the end of a page file of a temporary application folder
// (a test's hook into the pages it starts).
inline bool AppendToPageFile(const QString& strFile, const QByteArray& script)
{
    QFile file(strFile);
    return file.open(QIODevice::Append) && file.write("\n" + script) == script.size() + 1;
}

// For page.js: every page says on the client's error output ("page shown:"
// and its path) when it becomes visible.
inline const QByteArray kPageShownHook = "(function () {\n"
                                         "  function tell() { if (!document.hidden) console.error('page shown: ' + location.pathname); }\n"
                                         "  document.addEventListener('visibilitychange', tell);\n"
                                         "  tell();\n"
                                         "})();\n";
