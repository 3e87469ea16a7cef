// OrvoClient: the openers of the schedule dialogs (time groups, holidays, the
// attendance rules) and the copy-from list of the time-group editor. Each dialog
// is made at its first opening and kept.

#include "OrvoClient.h"

#include "CAttendanceParameter.h"
#include "CHoliday.h"
#include "COrvoTimeGroup.h"

bool OrvoClient::OpenTimeGroupDlg(TIME_GROUP* pGroup)
{
    if (!m_pTimeGroupDlg)
        m_pTimeGroupDlg = new COrvoTimeGroup(this, this, m_pPrompts, MakePageHost());
    if (!m_pTimeGroupDlg->OpenTimeGroup(pGroup))
        return false;
    m_pTimeGroupDlg->show();
    return true;
}

bool OrvoClient::OpenHolidayDlg(HOLIDAY* pHoliday)
{
    if (!m_pHolidayDlg)
        m_pHolidayDlg = new CHoliday(this, this, m_pPrompts, MakePageHost());
    if (!m_pHolidayDlg->OpenHoliday(pHoliday))
        return false;
    m_pHolidayDlg->show();
    return true;
}

void OrvoClient::AddTimeGroupChoice(const QVariantList& choice)
{
    if (m_pTimeGroupDlg)
        m_pTimeGroupDlg->AddCopyTimeGroupInfo(choice);
    if (m_pHolidayDlg)
        m_pHolidayDlg->AddTimeGroupInfo(choice);
}

void OrvoClient::ClearTimeGroupChoices()
{
    if (m_pTimeGroupDlg)
        m_pTimeGroupDlg->ClearCopyTimeGroupInfo();
    if (m_pHolidayDlg)
        m_pHolidayDlg->ClearTimeGroupInfo();
}

void OrvoClient::OpenAttendanceParameterDlg(const ATTENDANCE_PARAMETER& parameter)
{
    if (!m_pAttendanceParameterDlg)
        m_pAttendanceParameterDlg = new CAttendanceParameter(this, this, m_pPrompts, MakePageHost());
    m_pAttendanceParameterDlg->OpenAttendanceParameter(parameter);
    m_pAttendanceParameterDlg->show();
}
