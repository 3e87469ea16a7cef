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
// First line of a spool whose statements are escaped, one per line. A spool
// without it was written before statements could hold line breaks: its lines
// are read as they stand. The line is an SQL comment, so a reader that does not
// know it resends nothing harmful.
const char kEscapedHeader[] = "-- orvo spool: escaped statements";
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

// One statement on one line: backslashes, line feeds and carriage returns
// become \\, \n and \r, so a value with a line break cannot end the statement
// early and turn its rest into a statement of its own.
QString EscapeStatement(const QString& strStatement)
{
    QString strOut;
    strOut.reserve(strStatement.size());
    for (const QChar c : strStatement) {
        if (c == QLatin1Char('\\'))
            strOut += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            strOut += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            strOut += QLatin1String("\\r");
        else
            strOut += c;
    }
    return strOut;
}

QString UnescapeStatement(const QString& strLine)
{
    QString strOut;
    strOut.reserve(strLine.size());
    for (int i = 0; i < strLine.size(); ++i) {
        const QChar c = strLine.at(i);
        if (c != QLatin1Char('\\') || i + 1 == strLine.size()) {
            strOut += c;
            continue;
        }
        const QChar next = strLine.at(++i);
        if (next == QLatin1Char('n'))
            strOut += QLatin1Char('\n');
        else if (next == QLatin1Char('r'))
            strOut += QLatin1Char('\r');
        else
            strOut += next;  // "\\", and any other pair as its second character
    }
    return strOut;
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

namespace {

enum class SpoolFormat { Empty, Escaped, Older };

// What the spool at strPath holds: nothing yet (or no file), escaped
// statements, or lines of an older spool.
SpoolFormat FormatOf(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() == 0)
        return SpoolFormat::Empty;
    const QByteArray firstLine = file.readLine().trimmed();
    return firstLine == kEscapedHeader ? SpoolFormat::Escaped : SpoolFormat::Older;
}

// Reads the statements of an open spool file, as stored or unescaped.
QStringList StatementsOf(QFile* pFile)
{
    QStringList statements;
    QTextStream in(pFile);
    bool bEscaped = false;
    bool bFirst = true;
    while (!in.atEnd()) {
        const QString strLine = in.readLine();
        if (bFirst) {
            bFirst = false;
            if (strLine.trimmed() == QLatin1String(kEscapedHeader)) {
                bEscaped = true;
                continue;
            }
        }
        // A blank line is no statement: resending it would only fail.
        if (strLine.trimmed().isEmpty())
            continue;
        statements.append(bEscaped ? UnescapeStatement(strLine) : strLine);
    }
    return statements;
}

QByteArray EscapedSpool(const QStringList& statements)
{
    QString strText = QLatin1String(kEscapedHeader) + QLatin1Char('\n');
    for (const QString& strStatement : statements)
        strText += EscapeStatement(strStatement) + QLatin1Char('\n');
    return strText.toUtf8();
}

// Rewrites an older spool in the escaped form, beside it and then over it, so
// that a failure half-way leaves the older spool as it was. Returns 0 or the
// error number.
int ConvertOlderSpool(const QString& strPath)
{
    QFile older(strPath);
    if (!older.open(QIODevice::ReadOnly | QIODevice::Text))
        return EACCES;
    const QByteArray content = EscapedSpool(StatementsOf(&older));
    older.close();

    const QByteArray path = QFile::encodeName(strPath);
    const QByteArray temporary = path + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kSpoolMode);
    if (fd < 0)
        return errno;
    ::fchmod(fd, kSpoolMode);
    qsizetype nWritten = 0;
    while (nWritten < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + nWritten, size_t(content.size() - nWritten));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        nWritten += n;
    }
    const int nError = nWritten == content.size() && ::fsync(fd) == 0 ? 0 : (errno ? errno : EIO);
    ::close(fd);
    if (nError != 0 || ::rename(temporary.constData(), path.constData()) != 0) {
        const int nFailure = nError ? nError : errno;
        ::unlink(temporary.constData());
        return nFailure;
    }
    return 0;
}

}  // namespace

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

    const SpoolFormat format = FormatOf(strPath);
    if (format == SpoolFormat::Older && !strStatement.isEmpty()) {
        if (const int nError = ConvertOlderSpool(strPath)) {
            ReportOpenFailure(strPath, nError);
            return;
        }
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
    if (format == SpoolFormat::Empty)
        out << kEscapedHeader << "\n";
    out << EscapeStatement(strStatement) << ";\n";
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
    *pList = StatementsOf(&file);
}

void WriteOperLog(const QString&, int, int, const QString&, const QString&) {}

void ProcessOperLogFiles() {}
