// DeviceOper: the controller's clock, read and set to this PC's time. The
// controller keeps its clock as wall-clock time of its own time zone, which is
// what these calls read and write.

#include "DeviceOper.h"

#include "ControllerLib.h"
#include "Language.h"

#include <QDateTime>

namespace {

// Reads the controller's clock as text and sets it, either to this PC's time or to a time the
// caller gives. The three clock methods work on the current login handle and make no write while
// it is zero or negative. They share m_errorTexts, which each of them clears first, so texts of an
// earlier call must be fetched before the next one. The wait below bounds the reads; the writes
// pass none.
constexpr int kClockWaitMs = 3000;

}  // namespace

// Pads with zeros to a fixed width and checks no ranges: 2024, 3, 7, 9, 5, 0 gives "2024-03-07
// 09:05:00".
QString DeviceOper::FormatDeviceTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    const QChar zero(QLatin1Char('0'));
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(nYear, 4, 10, zero)
        .arg(nMonth, 2, 10, zero)
        .arg(nDay, 2, 10, zero)
        .arg(nHour, 2, 10, zero)
        .arg(nMinute, 2, 10, zero)
        .arg(nSecond, 2, 10, zero);
}

namespace {

QString FormatTime(const controllerlib::DeviceTime& t)
{
    return DeviceOper::FormatDeviceTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

// An empty result means no login or a failed read; only the missing login leaves a text in
// m_errorTexts and sends a message.
QString DeviceOper::GetDeviceTime()
{
    m_errorTexts.clear();
    if (GetLoginHandle() <= 0) {
        const QString strText = tr("Please login first!");
        m_errorTexts.append(strText);
        Emit(OPER_MSG_FAILED, strText, OPER_TASK_GET_DEVICE_INFO);
        return QString();
    }
    controllerlib::DeviceTime time{};
    if (!controllerlib::GetDeviceTime(GetLoginHandle(), &time, kClockWaitMs))
        return QString();
    return FormatTime(time);
}

bool DeviceOper::SyncDeviceTime(bool bReport)
{
    const QDateTime now = QDateTime::currentDateTime();
    GetDeviceTime();
    QString strOld;
    controllerlib::DeviceTime old{};
    // The old time only serves the success message, so a failed read leaves it empty and does not
    // stop the write.
    if (controllerlib::GetDeviceTime(GetLoginHandle(), &old, kClockWaitMs))
        strOld = FormatTime(old);

    controllerlib::DeviceTime time{};
    time.year = now.date().year();
    time.month = now.date().month();
    time.day = now.date().day();
    time.hour = now.time().hour();
    time.minute = now.time().minute();
    time.second = now.time().second();

    // Drops what GetDeviceTime left, or a missing login would be listed twice.
    m_errorTexts.clear();
    if (GetLoginHandle() <= 0) {
        m_errorTexts.append(QStringLiteral("Please login first!"));
        return false;
    }
    if (!controllerlib::SetDeviceTime(GetLoginHandle(), &time)) {
        const QString strFailure = QString::fromUtf8(TranslateText("Setting time is failure."));
        m_errorTexts.append(strFailure);
        // The text is kept for the caller either way; bReport decides only about the signal.
        if (bReport)
            Emit(OPER_MSG_FAILED, strFailure, OPER_TASK_SYNC_TIME);
        return false;
    }
    if (bReport)
        Emit(OPER_MSG_SUCCESS,
             QString::fromUtf8(TranslateText("Setting time is sucessful.")) + QLatin1Char(' ') + strOld
                 + QStringLiteral("--> ") + FormatTime(time),
             OPER_TASK_SYNC_TIME);
    return true;
}

// Sends no signal: the caller learns the outcome from the result and, when the write failed, from
// m_errorTexts.
bool DeviceOper::SetDeviceTime(const controllerlib::DeviceTime& time)
{
    m_errorTexts.clear();
    if (GetLoginHandle() <= 0)
        return false;
    if (!controllerlib::SetDeviceTime(GetLoginHandle(), &time)) {
        m_errorTexts.append(QStringLiteral("%1 %2...")
                                .arg(QString::fromUtf8(TranslateText("Set Device Time failed:")))
                                .arg(controllerlib::GetLastError()));
        return false;
    }
    return true;
}
