#include "SqlSpool.h"

#include "AppPaths.h"
#include "Language.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void AppendEscapedStatement(QString* pOut, QStringView statement)
{
    // Most statements hold none of the three: their runs go in whole.
    qsizetype nRun = 0;
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement[i];
        const char* pEscape = c == QLatin1Char('\\') ? "\\\\"
                              : c == QLatin1Char('\n') ? "\\n"
                              : c == QLatin1Char('\r') ? "\\r"
                                                        : nullptr;
        if (!pEscape)
            continue;
        pOut->append(statement.mid(nRun, i - nRun));
        pOut->append(QLatin1String(pEscape));
        nRun = i + 1;
    }
    pOut->append(statement.mid(nRun));
}

namespace {

const char kClearCommand[] = "clear;";
// First line of a spool whose statements are escaped, one per line. A spool
// without it was written before statements could hold line breaks: its lines
// are read as they stand. The line is an SQL comment, so a reader that does not
// know it resends nothing harmful.
const char kEscapedHeader[] = "-- orvo spool: escaped statements";
// A line is marked sent by writing this over its first characters.
const char kSentMark[] = "--";
// The line before a hand-off batch's statements: the batch ids (joined by
// ","), a space and the count of statement lines that follow. Kept with a
// count of 0 when the file is rewritten.
const char kBatchMark[] = "-- orvo batch ";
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

QString EscapeStatement(const QString& strStatement)
{
    QString strOut;
    AppendEscapedStatement(&strOut, strStatement);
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
        // A blank line is no statement: resending it would only fail. A
        // comment is a statement that was sent (SqlSpoolQueue marks them so).
        if (strLine.trimmed().isEmpty() || strLine.startsWith(QLatin1String(kSentMark)))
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

// Replaces the file at path by content: written beside it, synced, then renamed
// over it, so that a crash at any point leaves either the old file or the new
// one whole. Returns 0 or the error number.
int ReplaceFile(const QByteArray& path, const QByteArray& content)
{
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
    // The rename itself lasts only once the folder is synced.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int nDir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nDir >= 0) {
        ::fsync(nDir);
        ::close(nDir);
    }
    return 0;
}

// Rewrites an older spool in the escaped form, so that a failure half-way leaves
// the older spool as it was. Returns 0 or the error number.
int ConvertOlderSpool(const QString& strPath)
{
    QFile older(strPath);
    if (!older.open(QIODevice::ReadOnly | QIODevice::Text))
        return EACCES;
    const QByteArray content = EscapedSpool(StatementsOf(&older));
    older.close();
    return ReplaceFile(QFile::encodeName(strPath), content);
}

// Writes all of data at the end of fd; on a failure half-way the file is cut
// back to its former size, so that no half line is left. Returns 0 or errno.
int AppendAll(int fd, const QByteArray& data, off_t nFormerSize)
{
    qsizetype nWritten = 0;
    while (nWritten < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + nWritten, size_t(data.size() - nWritten));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int nError = n < 0 ? errno : EIO;
            if (::ftruncate(fd, nFormerSize) != 0)
                qWarning() << "SQL spool cannot be cut back, error" << errno;
            return nError;
        }
        nWritten += n;
    }
    return 0;
}

// A statement as the spool line gives it: without the ";" that ends it.
QString WithoutEndMark(QString strSql)
{
    strSql = strSql.trimmed();
    while (strSql.endsWith(QLatin1Char(';')))
        strSql.chop(1);
    return strSql.trimmed();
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

// --- SqlSpoolQueue ------------------------------------------------------------------

SqlSpoolQueue::SqlSpoolQueue(const QString& strName) : m_strName(strName) {}

SqlSpoolQueue::~SqlSpoolQueue()
{
    {
        QMutexLocker lock(&m_mutex);
        m_bStopSyncer = true;
        m_syncWake.wakeAll();
    }
    // What is appended is synced before the thread ends.
    if (m_syncer.joinable())
        m_syncer.join();
    CloseFile();
}

void SqlSpoolQueue::CloseFile()
{
    if (m_nAppendFd >= 0)
        ::close(m_nAppendFd);
    if (m_nMarkFd >= 0)
        ::close(m_nMarkFd);
    m_nAppendFd = m_nMarkFd = -1;
}

int SqlSpoolQueue::OpenFile()
{
    if (m_nAppendFd >= 0)
        return 0;
    const QByteArray path = QFile::encodeName(SpoolPath(m_strName, true));
    // Appends go through one descriptor kept open, marks through another: a
    // write at an offset on a descriptor opened for appending lands at the end.
    m_nAppendFd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kSpoolMode);
    if (m_nAppendFd < 0) {
        const int nError = errno;
        CloseFile();
        return nError;
    }
    ::fchmod(m_nAppendFd, kSpoolMode);
    m_nMarkFd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    return 0;
}

void SqlSpoolQueue::Load()
{
    QMutexLocker lock(&m_mutex);
    CloseFile();
    m_items.clear();
    m_batches.clear();
    m_nMarked = 0;
    const QString strPath = SpoolPath(m_strName, false);
    if (!QFileInfo::exists(strPath))
        return;
    if (FormatOf(strPath) == SpoolFormat::Older) {
        if (const int nError = ConvertOlderSpool(strPath)) {
            ReportOpenFailure(strPath, nError);
            return;
        }
    }
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        ReportOpenFailure(strPath, EACCES);
        return;
    }
    const QByteArray content = file.readAll();
    file.close();

    // A batch's lines are written in one piece after its name line; a batch
    // whose lines a crash cut short is dropped whole, name line and all, so
    // that the start hands it off again.
    qint64 nBatchOffset = -1;
    int nBatchLinesLeft = 0;
    size_t nBatchFirstItem = 0;
    int nBatchMarked = 0;
    QStringList lstBatch;
    qint64 nStart = 0;
    bool bFirst = true;
    auto cutBack = [&](qint64 nSize) {
        if (::truncate(QFile::encodeName(strPath).constData(), nSize) != 0)
            qWarning().noquote() << "SQL spool" << strPath << "cannot be cut back, error" << errno;
    };
    while (nStart < content.size()) {
        const qint64 nEnd = content.indexOf('\n', nStart);
        if (nEnd < 0)
            break;
        const QByteArray line = content.mid(nStart, nEnd - nStart);
        const qint64 nOffset = nStart;
        nStart = nEnd + 1;
        if (bFirst) {
            bFirst = false;
            if (line.trimmed() == kEscapedHeader)
                continue;
        }
        if (nBatchLinesLeft == 0 && line.startsWith(kBatchMark)) {
            const QList<QByteArray> parts = line.mid(int(sizeof kBatchMark) - 1).trimmed().split(' ');
            lstBatch.clear();
            for (const QByteArray& id : parts.front().split(',')) {
                if (!id.isEmpty()) {
                    lstBatch << QString::fromLatin1(id);
                    m_batches.push_back({lstBatch.back(), 0});
                }
            }
            nBatchLinesLeft = parts.size() > 1 ? std::max(0, parts.back().toInt()) : 0;
            nBatchOffset = nOffset;
            nBatchFirstItem = m_items.size();
            nBatchMarked = 0;
            continue;
        }
        if (nBatchLinesLeft > 0)
            --nBatchLinesLeft;
        if (line.startsWith(kSentMark)) {
            ++m_nMarked;
            ++nBatchMarked;
            continue;
        }
        const QString strSql = WithoutEndMark(UnescapeStatement(QString::fromUtf8(line)));
        if (!strSql.isEmpty())
            m_items.push_back({m_nNextId++, nOffset, strSql, false});
    }
    if (nBatchLinesLeft > 0) {
        m_items.erase(m_items.begin() + long(nBatchFirstItem), m_items.end());
        m_nMarked -= nBatchMarked;
        m_batches.erase(std::remove_if(m_batches.begin(), m_batches.end(),
                                       [&](const Batch& batch) { return lstBatch.contains(batch.strId); }),
                        m_batches.end());
        cutBack(nBatchOffset);
    } else if (nStart < content.size()) {
        // Written in one piece with its line end: a line without one was
        // cut short by a crash and is no statement.
        cutBack(nStart);
    }
    // What the file holds may not be on the disk yet (the process that wrote
    // it died before its sync): synced now, before anyone lets go of a copy.
    const int fd = ::open(QFile::encodeName(strPath).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        if (::fdatasync(fd) != 0)
            qWarning().noquote() << "SQL spool" << strPath << "cannot be synced, error" << errno;
        ::close(fd);
    }
}

quint64 SqlSpoolQueue::Append(const QStringList& statements, bool* pWritten)
{
    return Write({}, statements, true, pWritten);
}

quint64 SqlSpoolQueue::AppendBatch(const QStringList& batches, const QStringList& statements, bool* pWritten)
{
    return Write(batches, statements, false, pWritten);
}

quint64 SqlSpoolQueue::Write(const QStringList& batches, const QStringList& statements, bool bSync, bool* pWritten)
{
    if (pWritten)
        *pWritten = statements.isEmpty();
    if (statements.isEmpty())
        return 0;
    QMutexLocker lock(&m_mutex);
    int nError = OpenFile();
    QByteArray data;
    std::vector<qint64> offsets;
    // The size as the file has it: the offsets must be right even where
    // something else has written to the file.
    struct stat st {};
    if (nError == 0 && ::fstat(m_nAppendFd, &st) != 0)
        nError = errno;
    if (nError == 0) {
        if (st.st_size == 0)
            data = QByteArray(kEscapedHeader) + '\n';
        if (!batches.isEmpty())
            data += kBatchMark + batches.join(QLatin1Char(',')).toLatin1() + ' ' + QByteArray::number(statements.size())
                    + '\n';
        for (const QString& strSql : statements) {
            offsets.push_back(qint64(st.st_size) + data.size());
            data += EscapeStatement(strSql).toUtf8() + ";\n";
        }
        nError = AppendAll(m_nAppendFd, data, st.st_size);
        // On the disk before the caller lets go of its own copy. A sync that
        // fails leaves the lines out of the file, as a failed write does: they
        // are sent from the queue, and never a second time from the file. A
        // batch's sync comes later, from the queue's thread.
        if (nError == 0 && bSync && ::fdatasync(m_nAppendFd) != 0) {
            nError = errno;
            if (::ftruncate(m_nAppendFd, st.st_size) != 0)
                qWarning() << "SQL spool cannot be cut back, error" << errno;
        }
    }
    if (nError != 0) {
        if (!m_bAppendFailureTold)
            ReportOpenFailure(SpoolPath(m_strName, false), nError);
        else
            qWarning().noquote() << "SQL spool" << SpoolPath(m_strName, false) << "still cannot be written, error"
                                 << nError;
        m_bAppendFailureTold = true;
        // Opened again for the next statements: the file may have gone.
        CloseFile();
    } else {
        m_bAppendFailureTold = false;
        ++m_nAppends;
        if (bSync)
            m_nSyncedAppends = m_nAppends;
        for (const QString& strBatch : batches)
            m_batches.push_back({strBatch, m_nAppends});
        if (!bSync) {
            StartSyncer();
            m_syncWake.wakeAll();
        }
    }
    if (pWritten)
        *pWritten = nError == 0;
    const quint64 nFirst = m_nNextId;
    for (int i = 0; i < statements.size(); ++i)
        m_items.push_back({m_nNextId++, nError == 0 ? offsets[size_t(i)] : -1, statements[i], false});
    return nFirst;
}

QList<SqlSpoolQueue::Entry> SqlSpoolQueue::Pending() const
{
    QMutexLocker lock(&m_mutex);
    QList<Entry> entries;
    entries.reserve(int(m_items.size()));
    for (const Item& item : m_items)
        entries.append({item.nId, item.strSql, item.bTried});
    return entries;
}

bool SqlSpoolQueue::Next(quint64 nAfterId, Entry* pEntry) const
{
    QMutexLocker lock(&m_mutex);
    // Ids grow in the order of the items.
    const auto it = std::upper_bound(m_items.begin(), m_items.end(), nAfterId,
                                     [](quint64 nId, const Item& item) { return nId < item.nId; });
    if (it == m_items.end())
        return false;
    *pEntry = {it->nId, it->strSql, it->bTried};
    return true;
}

int SqlSpoolQueue::Count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_items.size());
}

bool SqlSpoolQueue::Contains(quint64 nId) const
{
    QMutexLocker lock(&m_mutex);
    return std::any_of(m_items.begin(), m_items.end(), [nId](const Item& item) { return item.nId == nId; });
}

std::deque<SqlSpoolQueue::Item>::iterator SqlSpoolQueue::Find(quint64 nId)
{
    return std::find_if(m_items.begin(), m_items.end(), [nId](const Item& item) { return item.nId == nId; });
}

void SqlSpoolQueue::MarkSent(quint64 nId)
{
    QMutexLocker lock(&m_mutex);
    const auto it = Find(nId);
    if (it == m_items.end())
        return;
    if (it->nOffset >= 0) {
        if (OpenFile() != 0 || m_nMarkFd < 0 || ::pwrite(m_nMarkFd, kSentMark, 2, off_t(it->nOffset)) != 2)
            qWarning().noquote() << "SQL spool" << m_strName << "cannot mark a sent statement, error" << errno;
        else
            ++m_nMarks;
        ++m_nMarked;
    }
    m_items.erase(it);
}

void SqlSpoolQueue::MarkTried(quint64 nId)
{
    QMutexLocker lock(&m_mutex);
    const auto it = Find(nId);
    if (it != m_items.end())
        it->bTried = true;
}

void SqlSpoolQueue::Compact()
{
    QMutexLocker lock(&m_mutex);
    const QString strPath = SpoolPath(m_strName, false);
    if (m_items.empty() && !m_batches.empty()) {
        // The batches' names stay until their senders let go of them.
        if (m_nMarked >= 1)
            Rewrite();
        return;
    }
    if (m_items.empty()) {
        if (m_nMarked > 0 && QFileInfo::exists(strPath)) {
            if (::truncate(QFile::encodeName(strPath).constData(), 0) != 0)
                qWarning().noquote() << "SQL spool" << strPath << "cannot be emptied, error" << errno;
            // The next append starts the file again, header first.
            CloseFile();
        }
        m_nMarked = 0;
        return;
    }
    // Rewriting costs the whole file: only once the marked lines are many and
    // more than those still to send.
    constexpr int kMarkedBeforeRewrite = 64;
    if (m_nMarked >= kMarkedBeforeRewrite && m_nMarked > int(m_items.size()))
        Rewrite();
}

bool SqlSpoolQueue::Rewrite()
{
    const QString strPath = SpoolPath(m_strName, true);
    QByteArray content = QByteArray(kEscapedHeader) + '\n';
    for (const Batch& batch : m_batches)
        content += kBatchMark + batch.strId.toLatin1() + " 0\n";
    std::vector<qint64> offsets;
    for (const Item& item : m_items) {
        offsets.push_back(content.size());
        content += EscapeStatement(item.strSql).toUtf8() + ";\n";
    }
    if (const int nError = ReplaceFile(QFile::encodeName(strPath), content)) {
        ReportOpenFailure(strPath, nError);
        return false;
    }
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i].nOffset = offsets[i];
    m_nMarked = 0;
    // The new file was synced whole.
    m_nSyncedAppends = m_nAppends;
    m_nSyncedMarks = m_nMarks;
    // The descriptors still name the file that was replaced.
    CloseFile();
    return true;
}

// --- The batches' sync -------------------------------------------------------------

void SqlSpoolQueue::StartSyncer()
{
    if (!m_syncer.joinable())
        m_syncer = std::thread([this] { SyncLoop(); });
}

void SqlSpoolQueue::SyncLoop()
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        while (!m_bStopSyncer && (m_nSyncedAppends >= m_nAppends || m_nSyncFailedAt == m_nAppends))
            m_syncWake.wait(&m_mutex);
        if (m_nSyncedAppends >= m_nAppends || (m_bStopSyncer && m_nSyncFailedAt == m_nAppends))
            return;
        SyncLocked(lock);
    }
}

bool SqlSpoolQueue::SyncLocked(QMutexLocker<QMutex>& lock)
{
    const quint64 nTarget = m_nAppends;
    const quint64 nMarkTarget = m_nMarks;
    // Synced outside the lock, so that appends go on meanwhile, through a
    // descriptor of its own: the file may be closed or replaced meanwhile.
    // A file replaced was synced whole by its rewrite.
    const int fd = m_nAppendFd >= 0 ? ::dup(m_nAppendFd) : -1;
    const std::function<void()> hold = m_syncHold;
    lock.unlock();
    if (hold)
        hold();
    int nError = 0;
    if (fd >= 0) {
        if (::fdatasync(fd) != 0)
            nError = errno;
        ::close(fd);
    }
    lock.relock();
    if (nError == 0) {
        m_nSyncedAppends = std::max(m_nSyncedAppends, nTarget);
        m_nSyncedMarks = std::max(m_nSyncedMarks, nMarkTarget);
        m_bSyncFailureTold = false;
    } else {
        m_nSyncFailedAt = nTarget;
        if (!m_bSyncFailureTold)
            qWarning().noquote() << "SQL spool" << m_strName << "cannot be synced, error" << nError
                                 << "; its hand-off batches stay with their senders";
        m_bSyncFailureTold = true;
    }
    m_syncDone.wakeAll();
    return nError == 0;
}

bool SqlSpoolQueue::Sync()
{
    QMutexLocker lock(&m_mutex);
    if (m_nSyncedAppends >= m_nAppends && m_nSyncedMarks >= m_nMarks)
        return true;
    return SyncLocked(lock);
}

QStringList SqlSpoolQueue::SyncedBatches() const
{
    QMutexLocker lock(&m_mutex);
    QStringList batches;
    for (const Batch& batch : m_batches)
        if (batch.nAppend != 0 && batch.nAppend <= m_nSyncedAppends)
            batches << batch.strId;
    return batches;
}

bool SqlSpoolQueue::HoldsBatch(const QString& strBatch) const
{
    QMutexLocker lock(&m_mutex);
    return std::any_of(m_batches.begin(), m_batches.end(),
                       [&](const Batch& batch) { return batch.strId == strBatch; });
}

void SqlSpoolQueue::ForgetBatches(const QStringList& batches)
{
    if (batches.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_batches.erase(std::remove_if(m_batches.begin(), m_batches.end(),
                                   [&](const Batch& batch) { return batches.contains(batch.strId); }),
                    m_batches.end());
}

void SqlSpoolQueue::ForgetLoadedBatches()
{
    QMutexLocker lock(&m_mutex);
    m_batches.erase(std::remove_if(m_batches.begin(), m_batches.end(),
                                   [](const Batch& batch) { return batch.nAppend == 0; }),
                    m_batches.end());
}

void SqlSpoolQueue::SetSyncHold(std::function<void()> hold)
{
    QMutexLocker lock(&m_mutex);
    m_syncHold = std::move(hold);
}

void WriteOperLog(const QString&, int, int, const QString&, const QString&) {}

void ProcessOperLogFiles() {}
