#pragma once

// Controller times (the controller keeps UTC) as this PC's local time, the
// last few remembered. The live events of a site's controllers come in the
// same seconds, and each conversion costs the C library a look at the
// time-zone file; a time converted once is not converted again while it is
// remembered. Any thread may ask.

#include <QDateTime>
#include <QMutex>

#include <array>

class RecentLocalTimes
{
public:
    template <typename Convert>
    QDateTime Local(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, Convert convert)
    {
        const bool bKeyed = nYear > 0 && nYear < 10000 && nMonth > 0 && nMonth <= 12 && nDay > 0 && nDay <= 31
                            && nHour >= 0 && nHour < 24 && nMinute >= 0 && nMinute < 60 && nSecond >= 0
                            && nSecond < 60;
        if (!bKeyed)
            return convert();
        const qint64 nKey = ((((qint64(nYear) * 13 + nMonth) * 32 + nDay) * 24 + nHour) * 60 + nMinute) * 60 + nSecond;
        Entry& entry = m_entries[size_t(nKey % qint64(kEntries))];
        {
            QMutexLocker lock(&m_mutex);
            if (entry.nKey == nKey)
                return entry.local;
        }
        const QDateTime local = convert();
        QMutexLocker lock(&m_mutex);
        entry.nKey = nKey;
        entry.local = local;
        return local;
    }

private:
    // A few minutes of a flood's seconds, spread over the controllers.
    static constexpr int kEntries = 1024;
    struct Entry
    {
        qint64 nKey = -1;
        QDateTime local;
    };
    QMutex m_mutex;
    std::array<Entry, kEntries> m_entries;
};
