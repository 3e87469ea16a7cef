/*
 * Applies one department, validity period and pair of access and attendance switches to a group of
 * persons through a web page dialog. Opening resets the state, fills the page's department list
 * and sends it default dates. The page's answer comes back through a bridge object, is checked
 * here and handed to the main window, which does the changing and returns the persons it refused.
 * The dialog closes only when none was refused. Whichever persons are meant is state of the main
 * window, not of this dialog, so cancelling has to clear it there.
 */
#include "CBatchModifyStaff.h"

#include "CORVOMessageBox.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QPointer>

namespace {

constexpr int kValidYears = 44;
const char* const kDateFormat = "yyyy-MM-dd";

PageDialog::Frame BatchModifyFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("BatchModifyStaff.html");
    frame.dialogSize = QSize(422, 330);
    frame.viewSize = QSize(422, 330);
    return frame;
}

// Page calls are put off with DeferPageCall and therefore run after the slot has returned. The
// dialog may be gone by then, so each deferred call tests the QPointer first, and the list is
// captured by value.
class BatchModifyBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit BatchModifyBridge(CBatchModifyStaff* pDialog) : PageBridge(pDialog), m_pBatch(pDialog) {}

public slots:
    void OnClickNext(QString) {}
    void OnAddCBatchModifyStaff(QVariantList qList)
    {
        DeferPageCall(this, [this, qList] {
            if (m_pBatch)
                m_pBatch->OnAddCBatchModifyStaff(qList);
        });
    }
    void OnDepartmentManger()
    {
        DeferPageCall(this, [this] {
            if (m_pBatch)
                m_pBatch->OnDepartmentManger();
        });
    }

private:
    QPointer<CBatchModifyStaff> m_pBatch;
};

}  // namespace

CBatchModifyStaff::CBatchModifyStaff(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts,
                                     PageHost* pHost)
    : PageDialog(pParent, BatchModifyFrame(), pHost),
      m_pMain(pMain),
      m_pPrompts(pPrompts ? pPrompts : Prompts::Standard())
{
    setBridge(new BatchModifyBridge(this));
}

// Resets what an earlier showing left behind, so call it before each showing. The department list
// is sent before the default values.
bool CBatchModifyStaff::OpenBatchModify()
{
    m_validFrom = QDateTime::currentDateTime();
    m_validUntil = m_validFrom.addYears(kValidYears);
    m_bAccess = true;
    m_strDepartment.clear();
    RefreshDepartments();
    const QDate today = m_validFrom.date();
    host()->emitRow(QStringLiteral("SetBatchData"),
                    {QStringLiteral("1"), today.toString(kDateFormat),
                     today.addYears(kValidYears).toString(kDateFormat), QStringLiteral("0")});
    return true;
}

// An empty department leaves DEPT_FULL_NAME as StaffFields constructs it. Only the calendar days
// of start and end are kept; their times are dropped.
StaffFields CBatchModifyStaff::Fields(const QDateTime& start, const QDateTime& end, bool bAccess, bool bAttendance,
                                     const QString& strDepartment)
{
    StaffFields fields;
    if (!strDepartment.isEmpty())
        fields.DEPT_FULL_NAME = strDepartment;
    fields.ORVOSTATUS = bAccess ? 1 : 0;
    fields.ATTSTATUS = bAttendance ? 1 : 0;
    fields.START_DATE = start.date();
    fields.END_DATE = end.date();
    return fields;
}

void CBatchModifyStaff::RefreshDepartments()
{
    host()->emitRow(QStringLiteral("ClearDeptInfoToList"), {});
    std::vector<DEPARTMENT> departments;
    m_pMain->DepartmentDlgList(&departments);
    for (const DEPARTMENT& department : departments) {
        QString strName = department.FULL_NAME;
        // Collapses each doubled backslash to a single one, so A\\B is listed as A\B.
        strName.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        host()->emitRow(QStringLiteral("AddInfoToList"), {1, strName, strName, 0, 0, 0});
    }
}

void CBatchModifyStaff::OnAddCBatchModifyStaff(QVariantList qList)
{
    // The list is positional: department, start, end, access, attendance. value() yields an empty
    // variant for a missing entry, so a list without dates ends in the date message below.
    m_strDepartment = qList.value(0).toString();
    // Both ends are set to midnight, so a period that starts and ends on the same day passes the
    // order check.
    m_validFrom = QDateTime(QDate::fromString(qList.value(1).toString(), kDateFormat), QTime(0, 0));
    m_validUntil = QDateTime(QDate::fromString(qList.value(2).toString(), kDateFormat), QTime(0, 0));
    // A period that is not a pair of dates would blank every chosen person's validity.
    if (!m_validFrom.isValid() || !m_validUntil.isValid()) {
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                TranslateToQString("Please choose the start and end dates."), MESSAGEBOX_ALARM);
        return;
    }
    // Cards valid until before they become valid would open nothing.
    if (m_validUntil < m_validFrom) {
        m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                                TranslateToQString("The end date must not be before the start date."),
                                MESSAGEBOX_ALARM);
        return;
    }
    // The page's switches are inverted: 1 turns access off, while 0 or a missing entry turns it
    // on. Attendance is read the same way.
    m_bAccess = qList.value(3).toInt() != 1;
    const bool bAttendance = qList.value(4).toInt() != 1;
    // The persons the database took are changed and downloaded; those it
    // refused are named, stay ticked, and the dialog stays for another try.
    const QStringList refused =
        m_pMain->BatchModifyStaff(m_validFrom, m_validUntil, m_bAccess, bAttendance, m_strDepartment);
    if (refused.isEmpty()) {
        close();
        return;
    }
    m_pPrompts->ShowMessage(this, TranslateToQString("error"),
                            TranslateToQString("DB OPERATOR error:") + refused.join(QStringLiteral("\r\n"))
                                + QStringLiteral("\r\n"),
                            MESSAGEBOX_ALARM);
}

void CBatchModifyStaff::OnDepartmentManger()
{
    // The department picked in the manager is dropped; the call matters for the edits made there,
    // which the refill then shows.
    QString strScratch;
    m_pMain->ShowDepartmentManagerDlg(strScratch);
    RefreshDepartments();
}

void CBatchModifyStaff::OnBtnClickClose()
{
    reject();
}

void CBatchModifyStaff::OnClickNext(QString) {}

void CBatchModifyStaff::reject()
{
    // Must stay in reject, since the close button also leaves through here.
    m_pMain->ClearOperIDs();
    PageDialog::reject();
}

#include "CBatchModifyStaff.moc"
