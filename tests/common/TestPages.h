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
// into the temporary application folder.
inline bool PutBuiltPages(const TempAppDir& dir)
{
    const QString strBuilt = QCoreApplication::applicationDirPath() + "/WebPage";
    bool bOk = true;
    QDirIterator it(strBuilt, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strFile = it.next();
        const QString strTarget = dir.file("WebPage/" + QDir(strBuilt).relativeFilePath(strFile));
        QDir().mkpath(QFileInfo(strTarget).path());
        bOk = QFile::copy(strFile, strTarget) && bOk;
    }
    return bOk;
}
