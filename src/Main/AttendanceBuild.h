#pragma once

#include "BackgroundJob.h"
#include "DeviceRecords.h"
#include "PersonRecords.h"

#include <QString>

#include <vector>

// The attendance build of a date range on a thread of its own: a few hundred
// persons at a time it reads their swipes, judges their days against the
// rules and stores them in one transaction, so that the person-days of a
// whole site are never held at once and a person's days are all stored or
// none are. The persons are stored in person code order; a cancel (honoured
// between those parts) leaves the persons not reached with the days they had
// before. The window reads what it lists from the database afterwards.
class AttendanceBuild : public BackgroundJob
{
public:
    enum class Outcome { Built, Cancelled, Failed };

    AttendanceBuild(const RECORD_QUERY_CONDITION& condition, const ATTENDANCE_PARAMETER& rules,
                    QObject* parent = nullptr);
    ~AttendanceBuild() override;

    void Start();

    // Judges person-days against the rules: results, lateness, overtime and
    // absence; a rest day or holiday counts only with both swipes.
    static void Judge(std::vector<ATTENDANCE_PERSON_RECORD>& days, const ATTENDANCE_PARAMETER& rules);

    // After FinishedSignal:
    Outcome GetOutcome() const { return m_outcome; }
    // Persons stored of the persons of the range.
    int Done() const { return m_nDone; }
    int Total() const { return m_nTotal; }
    QString ErrorText() const { return m_strError; }

    // ProgressSignal: persons stored so far of Total().

private:
    void Run();

    RECORD_QUERY_CONDITION m_condition;
    ATTENDANCE_PARAMETER m_rules;
    Outcome m_outcome = Outcome::Built;
    int m_nDone = 0;
    int m_nTotal = 0;
    QString m_strError;
};
