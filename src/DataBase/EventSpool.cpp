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
    if (fd >= 0)
        ::fchmod(fd, kSpoolMode);
    return fd;
}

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
    if (::fstat(fd, &info) == 0 && info.st_size == 0)
        bytes = kHeader;
    for (const SpooledEvent& event : events)
        bytes += ToLine(event) + '\n';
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
            continue;
        }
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
    if (m_pReader) {
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), m_pReader)) > 0)
            rest.append(chunk, qsizetype(n));
    }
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
    CountLines();
    return true;
}

QByteArray EventSpool::ToLine(const SpooledEvent& spooled)
{
    const ACCESS_CARDEVENT& e = spooled.event;
    const QJsonObject o{
        {QStringLiteral("alarm"), spooled.bAlarm},
        {QStringLiteral("ID"), e.ID},
        {QStringLiteral("EVENT_CHANNEL"), e.EVENT_CHANNEL},
        {QStringLiteral("DEVICE_CODE"), e.DEVICE_CODE},
        {QStringLiteral("CHANNEL_SEQ"), e.CHANNEL_SEQ},
        {QStringLiteral("CHANNEL_NAME"), e.CHANNEL_NAME},
        {QStringLiteral("DEVICE_NAME"), e.DEVICE_NAME},
        {QStringLiteral("READER_NAME"), e.READER_NAME},
        {QStringLiteral("UNIT_SEQ"), e.UNIT_SEQ},
        {QStringLiteral("SWIPE_TIME"), TimeValue(e.SWIPE_TIME)},
        {QStringLiteral("EVENT_SUBTYPE"), e.EVENT_SUBTYPE},
        {QStringLiteral("ALARM_TYPE"), e.ALARM_TYPE},
        {QStringLiteral("ALARM_STAT"), e.ALARM_STAT},
        {QStringLiteral("HANDEL_MESSAGE"), e.HANDEL_MESSAGE},
        {QStringLiteral("EVENT_STATUS"), e.EVENT_STATUS},
        {QStringLiteral("ATTENDANCE_FLAG"), e.ATTENDANCE_FLAG},
        {QStringLiteral("CARD_TYPE"), e.CARD_TYPE},
        {QStringLiteral("OPEN_TYPE"), e.OPEN_TYPE},
        {QStringLiteral("CARD_NUMBER"), e.CARD_NUMBER},
        {QStringLiteral("EVENT_TEXT2"), e.EVENT_TEXT2},
        {QStringLiteral("SWIPE_CODE"), e.SWIPE_CODE},
        {QStringLiteral("SWIPE_NAME"), e.SWIPE_NAME},
        {QStringLiteral("FINGERPRINT_SIZE"), e.FINGERPRINT_SIZE},
        {QStringLiteral("FINGERPRINT_DATA"), e.FINGERPRINT_DATA},
        {QStringLiteral("OWNER_NAME"), e.OWNER_NAME},
        {QStringLiteral("HANDLE_STAT"), e.HANDLE_STAT},
        {QStringLiteral("OPERATE_TIME"), TimeValue(e.OPERATE_TIME)},
        {QStringLiteral("MEMO"), e.MEMO},
        {QStringLiteral("OPEN_RESULT"), e.OPEN_RESULT},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool EventSpool::FromLine(const QByteArray& line, SpooledEvent* pSpooled)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    if (!o.value(QStringLiteral("alarm")).isBool())
        return false;
    pSpooled->bAlarm = o.value(QStringLiteral("alarm")).toBool();
    ACCESS_CARDEVENT& e = pSpooled->event;
    auto i = [&](const char* key, int fallback) { return o.value(QLatin1String(key)).toInt(fallback); };
    auto s = [&](const char* key) { return o.value(QLatin1String(key)).toString(); };
    e.ID = i("ID", 0);
    e.EVENT_CHANNEL = i("EVENT_CHANNEL", 0);
    e.DEVICE_CODE = i("DEVICE_CODE", -1);
    e.CHANNEL_SEQ = i("CHANNEL_SEQ", 0);
    e.CHANNEL_NAME = s("CHANNEL_NAME");
    e.DEVICE_NAME = s("DEVICE_NAME");
    e.READER_NAME = s("READER_NAME");
    e.UNIT_SEQ = i("UNIT_SEQ", 0);
    e.SWIPE_TIME = TimeFrom(o.value(QStringLiteral("SWIPE_TIME")));
    e.EVENT_SUBTYPE = i("EVENT_SUBTYPE", 0);
    e.ALARM_TYPE = i("ALARM_TYPE", -1);
    e.ALARM_STAT = i("ALARM_STAT", 0);
    e.HANDEL_MESSAGE = s("HANDEL_MESSAGE");
    e.EVENT_STATUS = i("EVENT_STATUS", 0);
    e.ATTENDANCE_FLAG = i("ATTENDANCE_FLAG", 0);
    e.CARD_TYPE = i("CARD_TYPE", -1);
    e.OPEN_TYPE = i("OPEN_TYPE", 0);
    e.CARD_NUMBER = s("CARD_NUMBER");
    e.EVENT_TEXT2 = s("EVENT_TEXT2");
    e.SWIPE_CODE = s("SWIPE_CODE");
    e.SWIPE_NAME = s("SWIPE_NAME");
    e.FINGERPRINT_SIZE = i("FINGERPRINT_SIZE", 0);
    e.FINGERPRINT_DATA = s("FINGERPRINT_DATA");
    e.OWNER_NAME = s("OWNER_NAME");
    e.HANDLE_STAT = i("HANDLE_STAT", -1);
    e.OPERATE_TIME = TimeFrom(o.value(QStringLiteral("OPERATE_TIME")));
    e.MEMO = s("MEMO");
    e.OPEN_RESULT = i("OPEN_RESULT", 0);
    return true;
}
