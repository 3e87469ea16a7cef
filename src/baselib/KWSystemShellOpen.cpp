// Kept apart from KWSystem.cpp: the desktop's file handlers are reached through
// QtGui, which the GUI-free libraries do not link.

#include "KWSystem.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace KW_LOOM_KIT {

int CKWSystem::ShellOpen(const char* file)
{
    if (!file || !*file)
        return 0;
    // A file URL, never a command line: whatever the name holds stays a name.
    const QString strPath = QFileInfo(QString::fromLocal8Bit(file)).absoluteFilePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(strPath)) ? 1 : 0;
}

}  // namespace KW_LOOM_KIT
