/*
 * Fills a STAFF value from the three strings given and from fixed defaults, with its dates
 * reckoned from the current day.
 */
#include "PersonDefaults.h"

#include "IniConfigHelp.h"

#include <QDate>

STAFF NewStaffRecord(const QString& strId, const QString& strName, const QString& strCard)
{
    // Read once, so that the dates agree even when midnight passes during the call.
    const QDate today = QDate::currentDate();
    STAFF staff;
    staff.OWNER_CODE = strId;
    staff.OWNER_Name = strName;
    staff.CARD_NUMBER = strCard;
    staff.OWNER_SEX = 0;
    staff.CARD_TYPE = 0;
    staff.PASSWORD = IniConfigHelp::GetDefaultCardPwd();
    staff.CERTIFICATE_TYPE = 0;
    staff.MARRIAGESTATUS = 0;
    staff.POLITY_DEGREE = 0;
    staff.EDUCATIONAL = 1;
    staff.TYPE = 1;
    staff.USE_NUMBER = 255;
    staff.ORVOSTATUS = 0;
    staff.ATTSTATUS = 0;
    staff.OWNER_ACCESS_RIGHT_STATE = 2;
    staff.FirstEnter = 0;
    staff.bSpare = false;
    // On 29 February this gives 28 February, since the year 25 before a leap year is none.
    staff.OWNER_BIRTHDAY = today.addYears(-25);
    staff.JOB_DATE = today.addDays(-10);
    staff.START_DATE = today.addDays(-1);
    staff.END_DATE = today.addYears(40);
    staff.LEAVE_OFFICE_DATE = today.addYears(40);
    return staff;
}
