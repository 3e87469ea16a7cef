#include "SqlSpool.h"

#include "AppPaths.h"
#include "Language.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kClearCommand[] = "clear;";
// The spool holds statements with the customer's card data: owner only.
constexpr mode_t kSpoolMode = S_IRUSR | S_IWUSR;

// The DATA folder beside the executable, or the application folder itself when
// DATA is missing (and, for a writer, cannot be created).
QString SpoolFolder(bool bCreate)
{
    const QString strApp = AppPaths::ApplicationDir();
    const QString strData = strApp + "/DATA";
    if (QFileInfo(strData).isDir())
        return strData;
    if (bCreate && QDir().mkpath(strData))
        return strData;
    return strApp;
}

QString SpoolPath(const QString& strName, bool bCreate)
{
    return SpoolFolder(bCreate) + "/DATA_" + strName + ".data";
}

void ReportOpenFailure(const QString& strPath, int nError)
{
    const QString strCaption = TranslateToQString("error");
    const QString strText = TranslateToQString("Open File") + TranslateToQString("failure")
        + QString::number(nError);
    qWarning().noquote() << "SQL spool" << strPath << "cannot be opened, error" << nError;
    emit SqlSpoolNotifier::instance()->openFailed(strCaption, strText);
}

}  // namespace

SqlSpoolNotifier* SqlSpoolNotifier::instance()
{
    static SqlSpoolNotifier* s_pNotifier = [] {
        auto* pNotifier = new SqlSpoolNotifier;
        if (QCoreApplication* pApp = QCoreApplication::instance())
            pNotifier->moveToThread(pApp->thread());
        return pNotifier;
    }();
    return s_pNotifier;
}

void AppendSqlSpool(const QString& strName, const QString& strStatement)
{
    const QString strPath = SpoolPath(strName, true);
    const QByteArray path = QFile::encodeName(strPath);

    if (strStatement == QLatin1String(kClearCommand)) {
        // The file stays, empty; a spool that never existed is not created.
        if (QFileInfo::exists(strPath) && ::truncate(path.constData(), 0) != 0)
            qWarning().noquote() << "SQL spool" << strPath << "cannot be emptied, error" << errno;
        return;
    }

    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kSpoolMode);
    if (fd < 0) {
        ReportOpenFailure(strPath, errno);
        return;
    }
    // An older spool may have been created with looser rights.
    ::fchmod(fd, kSpoolMode);

    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ReportOpenFailure(strPath, EBADF);
        return;
    }
    if (strStatement.isEmpty())
        return;
    QTextStream out(&file);
    out << strStatement << ";\n";
    out.flush();
}

void ReadSqlSpool(const QString& strName, QStringList* pList)
{
    if (!pList)
        return;
    pList->clear();
    const QString strPath = SpoolPath(strName, false);
    if (!QFileInfo::exists(strPath))
        return;

    const int fd = ::open(QFile::encodeName(strPath).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(fd);
        ReportOpenFailure(strPath, EISDIR);
        return;
    }
    if (fd < 0) {
        ReportOpenFailure(strPath, errno);
        return;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ReportOpenFailure(strPath, EBADF);
        return;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString strLine = in.readLine();
        // A blank line is no statement: resending it would only fail.
        if (!strLine.trimmed().isEmpty())
            pList->append(strLine);
    }
}

void WriteOperLog(const QString&, int, int, const QString&, const QString&) {}

void ProcessOperLogFiles() {}
