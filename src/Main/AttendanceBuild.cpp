/*
 * Turns swipes into judged attendance days. Run, on the job's thread, fetches the persons and days
 * of the range, crosses each part of persons with all the days, has the swipes read into those
 * records, passes them to Judge and stores them. Judge touches no database: it works in place on
 * the vector, so the swipes must be in the records before it and the store must follow it.
 * Outcome, counts and error text stay in members for the window to read once the job has finished.
 */
#include "AttendanceBuild.h"

#include "CDataBase.h"

#include <QStringList>
#include <QTime>

#include <algorithm>

namespace {

// Persons per part: one read of their swipes and one transaction of their
// days. The swipes of the range are scanned once per part, so parts are
// large; the days of a part stay a few megabytes.
constexpr int kPersonsPerPart = 250;

// A time of day moved by some minutes, kept inside its day: a limit past
// midnight would compare before the morning's swipes.
QString LimitText(const QTime& base, int nMinutes)
{
    // The clamp works on seconds of the day: 23:50 plus 30 minutes is 87600, cut to 86399, which
    // gives "23:59:59".
    const int nSeconds = base.msecsSinceStartOfDay() / 1000 + nMinutes * 60;
    return QTime(0, 0).addSecs(std::clamp(nSeconds, 0, 24 * 3600 - 1)).toString("hh:mm:ss");
}

// Whole minutes from a to b (times "hh:mm:ss"); at least 1.
int MinutesBetween(const QString& strFrom, const QString& strTo)
{
    const int nMinutes =
        QTime::fromString(strFrom, "hh:mm:ss").secsTo(QTime::fromString(strTo, "hh:mm:ss")) / 60;
    // Division drops the seconds, so 40 seconds come to 0 and are reported as 1; 08:30:00 to
    // 08:41:50 gives 11.
    return nMinutes == 0 ? 1 : nMinutes;
}

// These numbers go straight into CHECKIN_RESULT and CHECKOUT_RESULT. kLateOrEarly means late on
// the check-in side and early on the check-out side.
enum CheckResult { kNormal = 0, kLateOrEarly = 1, kAbsent = 2, kOvertime = 3 };

}  // namespace

AttendanceBuild::AttendanceBuild(const RECORD_QUERY_CONDITION& condition, const ATTENDANCE_PARAMETER& rules,
                                 QObject* parent)
    : BackgroundJob(parent), m_condition(condition), m_rules(rules)
{
}

AttendanceBuild::~AttendanceBuild()
{
    // Run uses this object's members, which are gone by the time the base destructor starts, so
    // the stop has to happen here.
    Stop();
}

void AttendanceBuild::Start()
{
    BackgroundJob::Start([this] { Run(); });
}

void AttendanceBuild::Run()
{
    CDataBase* pDb = CDataBase::GetInstance();
    // Takes the error text at once, before another database call can replace it. Parts stored
    // earlier stay stored, and m_nDone still counts their persons.
    const auto fail = [&] {
        m_outcome = Outcome::Failed;
        m_strError = pDb->GetLastError();
    };
    std::vector<ATTENDANCE_PERSON_RECORD> persons;
    std::vector<std::pair<QString, int>> days;
    if (!pDb->ReadAttendancePersons(m_condition, &persons, &days) || !pDb->DeleteAttendanceOfOthers(m_condition))
        return fail();
    m_nTotal = int(persons.size());
    Progress(0, m_nTotal);

    std::vector<ATTENDANCE_PERSON_RECORD> part;
    for (size_t nFrom = 0; nFrom < persons.size(); nFrom += kPersonsPerPart) {
        // A cancel that comes while the last part is in work meets no further check, and the
        // outcome stays Built.
        if (IsCancelled()) {
            m_outcome = Outcome::Cancelled;
            break;
        }
        // With 600 persons the parts are 0 to 249, 250 to 499 and 500 to 599.
        const size_t nTo = std::min(persons.size(), nFrom + kPersonsPerPart);
        QStringList codes;
        part.clear();
        for (size_t i = nFrom; i < nTo; ++i) {
            codes << persons[i].PERSON_CODE;
            // One copy per person is re-dated for each day, so 250 persons over 31 days make 7750
            // records, grouped by person.
            ATTENDANCE_PERSON_RECORD record = persons[i];
            for (const auto& day : days) {
                record.CHECK_DATE = day.first;
                record.ATT_TYPE = day.second;
                part.push_back(record);
            }
        }
        if (!pDb->ReadAttendanceSwipes(m_condition, codes, &part))
            return fail();
        Judge(part, m_rules);
        if (!pDb->ReplaceAttendancePersonDays(m_condition, codes, &part))
            return fail();
        // Counted only after the store succeeded, so a failed part never shows as done.
        m_nDone = int(nTo);
        Progress(m_nDone, m_nTotal);
    }
}

void AttendanceBuild::Judge(std::vector<ATTENDANCE_PERSON_RECORD>& days, const ATTENDANCE_PARAMETER& rules)
{
    const QTime workStart = QTime::fromString(rules.WORKTIME1, "hh:mm");
    const QTime workEnd = QTime::fromString(rules.OFFWORKTIME1, "hh:mm");
    // The rules hold "hh:mm"; the seconds are added so that both sides of the text comparisons
    // have the same length.
    const QString strWorkStart = workStart.toString("hh:mm:ss");
    const QString strWorkEnd = workEnd.toString("hh:mm:ss");
    const QString strLate = LimitText(workStart, rules.LATENUMBERISLATE);
    const QString strLateAbsent = LimitText(workStart, rules.LATENUMBERISAWAY);
    const QString strEarly = LimitText(workEnd, -rules.LEAVENUMBERISEARLY);
    const QString strEarlyAbsent = LimitText(workEnd, -rules.LEAVENUMBERISAWAY);
    const QString strOver = LimitText(workEnd, rules.NUMBERISOVER);

    // Times "hh:mm:ss" compare as text in time order.
    for (ATTENDANCE_PERSON_RECORD& day : days) {
        if (day.ATT_TYPE == 0)
            continue;
        day.Check_DAY = 0;
        // Equal times are a single swipe, kept as the check-in only. A lone swipe at the end of a
        // workday therefore counts as a very late arrival with no check-out.
        if (day.CHECKOUT_TIME == day.CHECKIN_TIME)
            day.CHECKOUT_TIME.clear();

        if (day.ATT_TYPE >= 2) {
            // A rest day or holiday counts only with both swipes, as overtime.
            if (day.CHECKIN_TIME.isEmpty()) {
                day.CHECKIN_RESULT = kAbsent;
                // Type 0 takes the day out of the count and also past the absence cap at the end
                // of the loop.
                day.ATT_TYPE = 0;
            } else {
                day.CHECKIN_RESULT = kOvertime;
            }
            if (day.CHECKOUT_TIME.isEmpty()) {
                day.CHECKOUT_RESULT = kAbsent;
                day.ATT_TYPE = 0;
            } else {
                day.CHECKOUT_RESULT = kOvertime;
                // The whole span counts here, with no overtime limit: 09:00:00 to 12:30:00 gives
                // 210.
                day.CHECKOUT_OVERTIME = MinutesBetween(day.CHECKIN_TIME, day.CHECKOUT_TIME);
            }
        } else {
            if (day.CHECKIN_TIME.isEmpty()) {
                day.CHECKIN_RESULT = kAbsent;
                // AWAY_DAY counts half days. The check-in side sets it and the check-out side adds
                // to it, so two missing swipes make 2, a full day.
                day.AWAY_DAY = 1;
            } else if (day.CHECKIN_TIME > strLateAbsent) {
                day.CHECKIN_RESULT = kAbsent;
                day.CHECKIN_LATETIME = 0;
                day.AWAY_DAY = rules.LATEAWAYQAUALDAY;
                day.Check_DAY = 1;
            } else if (day.CHECKIN_TIME > strLate) {
                day.CHECKIN_RESULT = kLateOrEarly;
                // Lateness runs from the start of work, not from the limit: with work at 08:30 and
                // a limit of 5 minutes, 08:35:00 is still normal and 08:40:00 is 10 minutes late.
                day.CHECKIN_LATETIME = MinutesBetween(strWorkStart, day.CHECKIN_TIME);
                day.Check_DAY = 1;
            } else {
                day.CHECKIN_RESULT = kNormal;
                day.Check_DAY = 1;
            }

            if (day.CHECKOUT_TIME.isEmpty()) {
                day.CHECKOUT_RESULT = kAbsent;
                day.AWAY_DAY += 1;
            } else if (day.CHECKOUT_TIME < strEarlyAbsent) {
                // The absence limit is tested before the early one, because a time before it would
                // usually pass the early test as well.
                day.CHECKOUT_RESULT = kAbsent;
                day.CHECKOUT_EARLYTIME = 0;
                day.AWAY_DAY += rules.LEAVEAWAYQAUALDAY;
                day.Check_DAY = 1;
            } else if (day.CHECKOUT_TIME < strEarly) {
                day.CHECKOUT_RESULT = kLateOrEarly;
                day.CHECKOUT_EARLYTIME = MinutesBetween(day.CHECKOUT_TIME, strWorkEnd);
                day.Check_DAY = 1;
            } else if (day.CHECKOUT_TIME > strOver) {
                day.CHECKOUT_RESULT = kOvertime;
                // Unlike lateness, this runs from the limit: with work ending 17:30 and a limit of
                // 30 minutes, 18:45:00 gives 45, not 75.
                day.CHECKOUT_OVERTIME = MinutesBetween(strOver, day.CHECKOUT_TIME);
                day.Check_DAY = 1;
            } else {
                day.CHECKOUT_RESULT = kNormal;
                day.Check_DAY = 1;
            }
        }
        // At most one day of absence.
        if (day.ATT_TYPE != 0 && day.AWAY_DAY > 2)
            day.AWAY_DAY = 2;
    }
}
