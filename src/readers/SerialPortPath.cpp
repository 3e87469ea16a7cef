/*
 * Builds device paths from one process-wide pattern, which SetPattern replaces through the
 * reference Pattern() returns.
 */
#include "SerialPortPath.h"

namespace {

const char* const kDefaultPattern = "/dev/ttyS%1";

QString& Pattern()
{
    static QString strPattern = QString::fromLatin1(kDefaultPattern);
    return strPattern;
}

}  // namespace

namespace SerialPortPath {

QString DevicePath(int nPort)
{
    // A copy, because replace() edits in place and would use up the shared pattern's %1.
    QString strPath = Pattern();
    return strPath.replace(QLatin1String("%1"), QString::number(nPort - 1));
}

void SetPattern(const QString& strPattern)
{
    Pattern() = strPattern.isEmpty() ? QString::fromLatin1(kDefaultPattern) : strPattern;
}

}  // namespace SerialPortPath
