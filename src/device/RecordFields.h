#pragma once

// Fields of the controller library's records as the controller objects read
// them: a NUL-terminated Latin-1 text never read past its field, and a time
// record taken as the wall-clock time it holds.

#include "ControllerRecords.h"

#include <QDateTime>
#include <QString>

#include <cstring>

inline QString FieldText(const char* pField, size_t nSize)
{
    return QString::fromLatin1(pField, qsizetype(strnlen(pField, nSize)));
}

template <size_t N>
QString FieldText(const char (&field)[N])
{
    return FieldText(field, N);
}

inline QDateTime WallClock(const controllerlib::DeviceTime& t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}
