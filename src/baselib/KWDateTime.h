#pragma once

namespace KW_LOOM_KIT {

// A broken-down local date and time (full year, month 1..12), copied by value.
class CKWDateTime
{
public:
    CKWDateTime();
    explicit CKWDateTime(unsigned nSeconds);
    CKWDateTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond);
    ~CKWDateTime();

    static CKWDateTime Now();

    // Fills the fields from seconds since 1970 in local time.
    void SetTime(unsigned nSeconds);
    // Seconds since 1970 of the fields read as local time. Years after 2037 count
    // as 2037 (the controllers' clocks end there); a negative result gives 0.
    long long ToTime() const;
    // As ToTime, or 0 when the year is not 1900..3000, the month not 1..12 or a
    // further field is negative.
    static long long MakeTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond);

    int m_nYear;
    int m_nMonth;
    int m_nDay;
    int m_nHour;
    int m_nMinute;
    int m_nSecond;
};

}  // namespace KW_LOOM_KIT
