/*
 * Keeps events in a text file, one JSON line each, and hands them back from the front in batches.
 * Append adds lines at the end; ReadNext leaves its reader open and remembers the raw lines of its
 * batch; Keep then rewrites the file from the batch's unfinished lines and what the reader has not
 * reached. Each batch must be settled with Keep before the next ReadNext or Append, since both
 * forget the remembered lines and Keep would leave those events out of the file. The event count
 * follows each change of the file.
 */
#include "EventSpool.h"

#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Events carry card numbers and names: owner only.
constexpr mode_t kSpoolMode = S_IRUSR | S_IWUSR;
// Compared byte for byte, newline included: after a change here the header of an existing spool
// would count as an event and then as unreadable.
const QByteArray kHeader = QByteArrayLiteral("ORVO-LIVE-EVENTS 1\n");

QString ErrnoText(int nError)
{
    return QString::fromLocal8Bit(std::strerror(nError));
}

// Opens (creating owner-only when missing) for writing; -1 with errno set on failure.
int OpenOwnerOnly(const QString& strPath, int nFlags)
{
    const QByteArray path = QFile::encodeName(strPath);
    const int fd = ::open(path.constData(), nFlags | O_WRONLY | O_CREAT | O_CLOEXEC, kSpoolMode);
    // The mode given to open applies only to a file it creates, less the umask; this sets it on an
    // existing file too.
    if (fd >= 0)
        ::fchmod(fd, kSpoolMode);
    return fd;
}

// One write may take fewer bytes than asked, so the loop goes on where it stopped: 4 of 10 bytes
// taken leaves 6 for the next round. An interrupted call is repeated; a write of 0 bytes counts as
// a failure.
bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qint64 nLeft = bytes.size();
    while (nLeft > 0) {
        const ssize_t n = ::write(fd, p, size_t(nLeft));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        nLeft -= n;
    }
    return true;
}

// Milliseconds fit a JSON number exactly up to 2^53. An invalid time becomes null, which TimeFrom
// turns back into an invalid time.
QJsonValue TimeValue(const QDateTime& time)
{
    return time.isValid() ? QJsonValue(double(time.toMSecsSinceEpoch())) : QJsonValue();
}

QDateTime TimeFrom(const QJsonValue& value)
{
    return value.isDouble() ? QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble())) : QDateTime();
}

}  // namespace

EventSpool::EventSpool(const QString& strPath) : m_strPath(strPath.isEmpty() ? DefaultPath() : strPath)
{
    CountLines();
}

EventSpool::~EventSpool()
{
    CloseReader();
}

QString EventSpool::DefaultPath()
{
    return AppPaths::BesideExecutable(QStringLiteral("DATA/LiveEvents.spool"));
}

// Counts unreadable lines too, as nothing is parsed here. A file that cannot be opened, such as a
// missing one, counts as 0.
void EventSpool::CountLines()
{
    m_nCount = 0;
    QFile file(m_strPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line != kHeader && !line.trimmed().isEmpty())
            ++m_nCount;
    }
}

bool EventSpool::Append(const std::vector<SpooledEvent>& events, QString* pError)
{
    if (events.empty())
        return true;
    CloseReader();
    QDir().mkpath(QFileInfo(m_strPath).absolutePath());
    const int fd = OpenOwnerOnly(m_strPath, O_APPEND);
    if (fd < 0) {
        if (pError)
            *pError = m_strPath + ": " + ErrnoText(errno);
        return false;
    }
    QByteArray bytes;
    struct stat info {};
    // Only an empty or newly created file gets the header, in the same buffer as its first events.
    if (::fstat(fd, &info) == 0 && info.st_size == 0)
        bytes = kHeader;
    for (const SpooledEvent& event : events)
        bytes += ToLine(event) + '\n';
    // True only after fsync, so that the caller may forget the events. The errno is saved next
    // because close can change it.
    const bool bOk = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int nError = errno;
    ::close(fd);
    if (!bOk) {
        if (pError)
            *pError = m_strPath + ": " + ErrnoText(nError);
        // Part of the lines may have reached the file; count what is there.
        CountLines();
        return false;
    }
    m_nCount += qint64(events.size());
    return true;
}

bool EventSpool::EnsureOpenForReading()
{
    if (m_pReader)
        return true;
    m_pReader = std::fopen(QFile::encodeName(m_strPath).constData(), "rb");
    return m_pReader != nullptr;
}

void EventSpool::CloseReader()
{
    if (m_pReader)
        std::fclose(m_pReader);
    m_pReader = nullptr;
    m_lastLines.clear();
}

// Only readable events count towards nMax. An empty result means the end of the file or a file
// that could not be opened.
std::vector<SpooledEvent> EventSpool::ReadNext(int nMax, int* pUnreadable)
{
    std::vector<SpooledEvent> events;
    m_lastLines.clear();
    if (!EnsureOpenForReading())
        return events;
    QByteArray line;
    char chunk[4096];
    while (int(events.size()) < nMax && std::fgets(chunk, sizeof(chunk), m_pReader)) {
        line += chunk;
        // fgets hands over at most 4095 bytes at a time, so a line of 10000 bytes is put together
        // in three rounds. At the end of the file a last line without a newline is taken as it is.
        if (!line.endsWith('\n') && !std::feof(m_pReader))
            continue;
        const QByteArray complete = line;
        line.clear();
        if (complete == kHeader || complete.trimmed().isEmpty())
            continue;
        SpooledEvent event;
        if (!FromLine(complete.trimmed(), &event)) {
            if (pUnreadable)
                ++*pUnreadable;
            // Not remembered in m_lastLines, so the next successful Keep drops the line from the
            // file.
            continue;
        }
        // The added newline keeps a cut-off last line from running into the next one when Keep
        // writes it back.
        m_lastLines.push_back(complete.endsWith('\n') ? complete : complete + '\n');
        events.push_back(std::move(event));
    }
    return events;
}

bool EventSpool::Keep(size_t nDone, QString* pError)
{
    QByteArray rest;
    for (size_t i = nDone; i < m_lastLines.size(); ++i)
        rest += m_lastLines[i];
    // Reads on from the same stream position where ReadNext stopped, so no line is lost or
    // doubled.
    if (m_pReader) {
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), m_pReader)) > 0)
            rest.append(chunk, qsizetype(n));
    }
    // Clears m_lastLines as well, so it must follow the copying above. The next ReadNext opens the
    // new file at its front.
    CloseReader();
    if (rest.isEmpty()) {
        QFile::remove(m_strPath);
        m_nCount = 0;
        return true;
    }
    // The rest replaces the file in one step: a crash leaves the old file or
    // the new one, never a mix.
    const QString strTemp = m_strPath + QStringLiteral(".tmp");
    const int fd = OpenOwnerOnly(strTemp, O_TRUNC);
    // The data is synced before the rename, so the spool's name does not come to stand for content
    // that is not yet on the disk.
    bool bOk = fd >= 0 && WriteAll(fd, kHeader + rest) && ::fsync(fd) == 0;
    int nError = errno;
    if (fd >= 0)
        ::close(fd);
    if (bOk && ::rename(QFile::encodeName(strTemp).constData(), QFile::encodeName(m_strPath).constData()) != 0) {
        bOk = false;
        nError = errno;
    }
    if (!bOk) {
        QFile::remove(strTemp);
        if (pError)
            *pError = m_strPath + ": " + ErrnoText(nError);
        // The old file stays whole: what was stored from it is sent again and
        // counts as stored then.
        CountLines();
        return false;
    }
    // Counted anew, not reduced by nDone, because unreadable lines skipped by the read are gone
    // too.
    CountLines();
    return true;
}

namespace {

// The fields of an event in a spool line, by their names in the record.
struct IntField
{
    const char* szKey;
    int ACCESS_CARDEVENT::*pMember;
};
struct TextField
{
    const char* szKey;
    QString ACCESS_CARDEVENT::*pMember;
};
struct TimeField
{
    const char* szKey;
    QDateTime ACCESS_CARDEVENT::*pMember;
};

// The keys are the file format: a renamed key makes lines already spooled lose that field. A field
// missing from these tables is neither written nor read back.
const IntField kIntFields[] = {
    {"ID", &ACCESS_CARDEVENT::ID},
    {"EVENT_CHANNEL", &ACCESS_CARDEVENT::EVENT_CHANNEL},
    {"DEVICE_CODE", &ACCESS_CARDEVENT::DEVICE_CODE},
    {"CHANNEL_SEQ", &ACCESS_CARDEVENT::CHANNEL_SEQ},
    {"UNIT_SEQ", &ACCESS_CARDEVENT::UNIT_SEQ},
    {"EVENT_SUBTYPE", &ACCESS_CARDEVENT::EVENT_SUBTYPE},
    {"ALARM_TYPE", &ACCESS_CARDEVENT::ALARM_TYPE},
    {"ALARM_STAT", &ACCESS_CARDEVENT::ALARM_STAT},
    {"EVENT_STATUS", &ACCESS_CARDEVENT::EVENT_STATUS},
    {"ATTENDANCE_FLAG", &ACCESS_CARDEVENT::ATTENDANCE_FLAG},
    {"CARD_TYPE", &ACCESS_CARDEVENT::CARD_TYPE},
    {"OPEN_TYPE", &ACCESS_CARDEVENT::OPEN_TYPE},
    {"FINGERPRINT_SIZE", &ACCESS_CARDEVENT::FINGERPRINT_SIZE},
    {"HANDLE_STAT", &ACCESS_CARDEVENT::HANDLE_STAT},
    {"OPEN_RESULT", &ACCESS_CARDEVENT::OPEN_RESULT},
};
const TextField kTextFields[] = {
    {"CHANNEL_NAME", &ACCESS_CARDEVENT::CHANNEL_NAME},
    {"DEVICE_NAME", &ACCESS_CARDEVENT::DEVICE_NAME},
    {"READER_NAME", &ACCESS_CARDEVENT::READER_NAME},
    {"HANDEL_MESSAGE", &ACCESS_CARDEVENT::HANDEL_MESSAGE},
    {"CARD_NUMBER", &ACCESS_CARDEVENT::CARD_NUMBER},
    {"EVENT_TEXT2", &ACCESS_CARDEVENT::EVENT_TEXT2},
    {"SWIPE_CODE", &ACCESS_CARDEVENT::SWIPE_CODE},
    {"SWIPE_NAME", &ACCESS_CARDEVENT::SWIPE_NAME},
    {"FINGERPRINT_DATA", &ACCESS_CARDEVENT::FINGERPRINT_DATA},
    {"OWNER_NAME", &ACCESS_CARDEVENT::OWNER_NAME},
    {"MEMO", &ACCESS_CARDEVENT::MEMO},
};
const TimeField kTimeFields[] = {
    {"SWIPE_TIME", &ACCESS_CARDEVENT::SWIPE_TIME},
    {"OPERATE_TIME", &ACCESS_CARDEVENT::OPERATE_TIME},
};

const char* const kAlarmKey = "alarm";

}  // namespace

// Compact JSON has no line breaks, and those inside a text are escaped, so an event stays on one
// line.
QByteArray EventSpool::ToLine(const SpooledEvent& spooled)
{
    const ACCESS_CARDEVENT& e = spooled.event;
    QJsonObject o{{QLatin1String(kAlarmKey), spooled.bAlarm}};
    for (const IntField& f : kIntFields)
        o.insert(QLatin1String(f.szKey), e.*f.pMember);
    for (const TextField& f : kTextFields)
        o.insert(QLatin1String(f.szKey), e.*f.pMember);
    for (const TimeField& f : kTimeFields)
        o.insert(QLatin1String(f.szKey), TimeValue(e.*f.pMember));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A field the line lacks keeps the value of a new record.
bool EventSpool::FromLine(const QByteArray& line, SpooledEvent* pSpooled)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    // A line without a true or false here is refused, since its table would be unknown. The record
    // is untouched until this check has passed.
    if (!o.value(QLatin1String(kAlarmKey)).isBool())
        return false;
    pSpooled->bAlarm = o.value(QLatin1String(kAlarmKey)).toBool();
    ACCESS_CARDEVENT& e = pSpooled->event;
    for (const IntField& f : kIntFields)
        e.*f.pMember = o.value(QLatin1String(f.szKey)).toInt(e.*f.pMember);
    for (const TextField& f : kTextFields)
        e.*f.pMember = o.value(QLatin1String(f.szKey)).toString(e.*f.pMember);
    for (const TimeField& f : kTimeFields) {
        const QJsonValue value = o.value(QLatin1String(f.szKey));
        // A missing key keeps the present value, while null sets an invalid time, as TimeValue
        // wrote it.
        if (!value.isUndefined())
            e.*f.pMember = TimeFrom(value);
    }
    return true;
}
