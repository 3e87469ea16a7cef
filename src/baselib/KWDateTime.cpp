/*
 * Converts between seconds since 1970 and local calendar fields, with localtime_r in one direction
 * and mktime in the other. Now and SetTime add 1900 to the year and 1 to the month, and
 * LocalToSeconds takes both off again for ToTime and MakeTime. The fields are stored without a
 * range check.
 */
#include "KWDateTime.h"

#include <ctime>

namespace KW_LOOM_KIT {

namespace {

constexpr int kLastYear = 2037;

long long LocalToSeconds(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    std::tm t {};
    // The year 2040 is cut to 2037 and stored as 137; month, day and time are kept.
    t.tm_year = (nYear > kLastYear ? kLastYear : nYear) - 1900;
    t.tm_mon = nMonth - 1;
    t.tm_mday = nDay;
    t.tm_hour = nHour;
    t.tm_min = nMinute;
    t.tm_sec = nSecond;
    // A negative value lets mktime work out whether daylight saving applies.
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t));
}

}  // namespace

CKWDateTime::CKWDateTime()
    : m_nYear(0), m_nMonth(0), m_nDay(0), m_nHour(0), m_nMinute(0), m_nSecond(0)
{
}

CKWDateTime::CKWDateTime(unsigned nSeconds) : CKWDateTime()
{
    SetTime(nSeconds);
}

CKWDateTime::CKWDateTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
    : m_nYear(nYear), m_nMonth(nMonth), m_nDay(nDay), m_nHour(nHour), m_nMinute(nMinute),
      m_nSecond(nSecond)
{
}

CKWDateTime::~CKWDateTime() = default;

CKWDateTime CKWDateTime::Now()
{
    CKWDateTime now;
    const std::time_t t = std::time(nullptr);
    std::tm local {};
    if (localtime_r(&t, &local)) {
        now = CKWDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec);
    }
    return now;
}

void CKWDateTime::SetTime(unsigned nSeconds)
{
    const std::time_t t = static_cast<std::time_t>(nSeconds);
    std::tm local {};
    // On failure the fields keep their earlier values, which are zeros when the constructor calls
    // this.
    if (!localtime_r(&t, &local))
        return;
    *this = CKWDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

long long CKWDateTime::ToTime() const
{
    const long long nSeconds = LocalToSeconds(m_nYear, m_nMonth, m_nDay, m_nHour, m_nMinute, m_nSecond);
    return nSeconds < 0 ? 0 : nSeconds;
}

long long CKWDateTime::MakeTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    // Day 0 passes and mktime normalises it: day 0 of March 2024 becomes 29 February.
    if (nYear < 1900 || nYear > 3000 || nMonth < 1 || nMonth > 12 || nDay < 0 || nHour < 0
        || nMinute < 0 || nSecond < 0)
        return 0;
    return LocalToSeconds(nYear, nMonth, nDay, nHour, nMinute, nSecond);
}

}  // namespace KW_LOOM_KIT
