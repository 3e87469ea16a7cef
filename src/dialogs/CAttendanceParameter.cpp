/*
 * Shows the attendance rules on a page and turns the page's list of texts back into a record,
 * which goes to the database first and to the main window only after the store succeeded.
 * OpenAttendanceParameter keeps the record it sent in m_read, and a save passes that copy along so
 * that the database can tell whether the rules changed meanwhile. The page's save reaches
 * OnAddCAttendanceParameter through the bridge. Both directions walk the same two member tables,
 * which keeps sending and reading in step.
 */
#include "CAttendanceParameter.h"

#include "CDataBase.h"
#include "CORVOMessageBox.h"
#include "ClockText.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QKeyEvent>
#include <QPointer>

#include <array>

namespace {

PageDialog::Frame AttendanceFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("AttendanceParameter.html");
    frame.dialogSize = QSize(730, 490);
    frame.viewSize = QSize(730, 490);
    return frame;
}

// The thresholds in the order of the page's elements 0 to 7.
std::array<int ATTENDANCE_PARAMETER::*, 8> Thresholds()
{
    // The place in this array is the item number in the page's list, so a field moved here would
    // be shown and stored under another element.
    return {&ATTENDANCE_PARAMETER::LATENUMBERISLATE,   &ATTENDANCE_PARAMETER::LATENUMBERISAWAY,
            &ATTENDANCE_PARAMETER::LATEAWAYQAUALDAY,   &ATTENDANCE_PARAMETER::LEAVENUMBERISEARLY,
            &ATTENDANCE_PARAMETER::LEAVENUMBERISAWAY,  &ATTENDANCE_PARAMETER::LEAVEAWAYQAUALDAY,
            &ATTENDANCE_PARAMETER::NUMBERISOVER,       &ATTENDANCE_PARAMETER::CARDEVENTNUMBER};
}

// The times of day in the order of the page's elements 8 to 15, two each.
std::array<QString ATTENDANCE_PARAMETER::*, 4> Times()
{
    // Each time takes two items, hour then minute: WORKTIME2 is entry 2 and so fills 8 + 2 * 2 =
    // 12 and 13. The period check in the save relies on each start standing directly before its
    // end.
    return {&ATTENDANCE_PARAMETER::WORKTIME1, &ATTENDANCE_PARAMETER::OFFWORKTIME1, &ATTENDANCE_PARAMETER::WORKTIME2,
            &ATTENDANCE_PARAMETER::OFFWORKTIME2};
}

class AttendanceBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit AttendanceBridge(CAttendanceParameter* pDialog) : PageBridge(pDialog), m_pRules(pDialog) {}

public slots:
    void OnClickNext(QString) {}
    void OnAddCAttendanceParameter(QVariantList qListDev)
    {
        // The list is captured by value and the dialog held through a QPointer, so a call that
        // runs late neither reads a list that is gone nor reaches a deleted dialog.
        DeferPageCall(this, [this, qListDev] {
            if (m_pRules)
                m_pRules->OnAddCAttendanceParameter(qListDev);
        });
    }

private:
    QPointer<CAttendanceParameter> m_pRules;
};

}  // namespace

CAttendanceParameter::CAttendanceParameter(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts,
                                           PageHost* pHost)
    : PageDialog(pParent, AttendanceFrame(), pHost), m_pMain(pMain), m_pPrompts(pPrompts)
{
    setBridge(new AttendanceBridge(this));
    // The inner QVariant makes the whole list one argument of the page's function instead of
    // spreading its items over many.
    connect(this, &CAttendanceParameter::SetData, this,
            [this](const QVariantList& qList) { host()->emitRow(QStringLiteral("SetData"), {QVariant(qList)}); });
}

void CAttendanceParameter::OpenAttendanceParameter(ATTENDANCE_PARAMETER parameter)
{
    m_read = parameter;
    QVariantList form;
    for (int ATTENDANCE_PARAMETER::*pValue : Thresholds())
        form << QString::number(parameter.*pValue);
    for (QString ATTENDANCE_PARAMETER::*pTime : Times())
        form << ClockText::Hour(parameter.*pTime) << ClockText::Minute(parameter.*pTime);
    // "10" gives "1" and "0"; a text of a single character gives that character for both days. The
    // two zeros fill items 18 and 19.
    form << parameter.SATSUNATT.left(1) << parameter.SATSUNATT.right(1) << QStringLiteral("0")
         << QStringLiteral("0");
    emit SetData(form);
}

void CAttendanceParameter::OnClickNext(QString) {}

void CAttendanceParameter::OnAddCAttendanceParameter(QVariantList qListDev)
{
    // The working periods are checked here, whatever the page let through: a
    // start of 25:00 would make every arrival an absence. The rules stay open.
    static const char* const kPeriods[] = {"Period 1", "Period 2"};
    for (int nPeriod = 0; nPeriod < 2; ++nPeriod) {
        // Period 1 reads items 8 to 11 and period 2 items 12 to 15: start hour, start minute, end
        // hour, end minute.
        const int nAt = 8 + 4 * nPeriod;
        const int nStart = ClockText::Minutes(qListDev.value(nAt), qListDev.value(nAt + 1));
        const int nEnd = ClockText::Minutes(qListDev.value(nAt + 2), qListDev.value(nAt + 3));
        if (!ClockText::InOrder(nStart, nEnd)) {
            m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                    ClockText::Refusal(TranslateToQString(kPeriods[nPeriod])), MESSAGEBOX_ALARM);
            return;
        }
    }
    // The rules stay open until the database took them: a refusal leaves the
    // operator's values on the page beside the reason.
    ATTENDANCE_PARAMETER parameter;
    // One counter runs through both loops: it leaves the first at 8, where the times begin, and
    // the second at 16.
    int nItem = 0;
    // An item missing from a short list, or a text that is no number, is read as 0.
    for (int ATTENDANCE_PARAMETER::*pValue : Thresholds())
        parameter.*pValue = qListDev.value(nItem++).toInt();
    for (QString ATTENDANCE_PARAMETER::*pTime : Times()) {
        parameter.*pTime = ClockText::Join(qListDev.value(nItem), qListDev.value(nItem + 1));
        nItem += 2;
    }
    parameter.SATSUNATT = qListDev.value(16).toString() + qListDev.value(17).toString();

    // Stored only over the rules this dialog showed: another operator's rules
    // stored meanwhile are refused once, and the window takes them.
    CDataBase* pDb = CDataBase::GetInstance();
    bool bOvertaken = false;
    if (!pDb->SetAttendanceParameter(parameter, m_read ? &*m_read : nullptr, &bOvertaken)) {
        // The reason is fetched before the stored rules are read below, since that read may
        // replace the last error.
        QString strWhy = pDb->GetLastError();
        if (!bOvertaken)
            strWhy = TranslateToQString("DB OPERATOR error:") + strWhy;
        ATTENDANCE_PARAMETER stored;
        // The rules now stored become the ones the next save is compared with, so pressing OK
        // again can go through. The page is not refilled and keeps what the operator typed.
        if (bOvertaken && pDb->GetAttendanceParameter(&stored)) {
            m_pMain->SetAttendanceParameter(stored);
            m_read = stored;
        }
        m_pPrompts->ShowMessage(this, TranslateToQString("error"), strWhy, MESSAGEBOX_ALARM);
        return;
    }
    m_read = parameter;
    m_pMain->SetAttendanceParameter(parameter);
    close();
}

void CAttendanceParameter::keyPressEvent(QKeyEvent* pEvent)
{
    // Returning here keeps Escape from the base class, where a Qt dialog would reject itself.
    if (pEvent->key() == Qt::Key_Escape)
        return;
    PageDialog::keyPressEvent(pEvent);
}

#include "CAttendanceParameter.moc"
