// The person dialog: its page contract, the two openings with the person map
// they send, the department list, the photo and closing.

#include "CManualAddStaff.h"

#include "AccountRecords.h"
#include "CDataBase.h"
#include "CardReadOper.h"
#include "DeviceOperManager.h"
#include "FingerprintReader.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "PageLanguage.h"
#include "PersonToOpen.h"
#include "Prompts.h"
#include "SoundPlayer.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace {

PageDialog::Frame StaffFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("ManualAddStaff.html");
    frame.dialogSize = QSize(654, 600);
    frame.viewSize = QSize(654, 595);
    frame.flags = Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return frame;
}

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

// What the person page may call. Each call runs from the event loop once the
// page's call has returned: saving, reading and enrolling open boxes and wait
// with events running.
class ManualAddStaffBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit ManualAddStaffBridge(CManualAddStaff* pDialog) : PageBridge(pDialog), m_pStaff(pDialog) {}

public slots:
    void OnBtnClickContinueOK() { Run([](CManualAddStaff* p) { p->OnBtnClickContinueOK(); }); }
    void OnDepartmentManger() { Run([](CManualAddStaff* p) { p->OnDepartmentManger(); }); }
    void SelectPersonPic() { Run([](CManualAddStaff* p) { p->SelectPersonPic(); }); }
    void OnClickNext(QString str) { Run([str](CManualAddStaff* p) { p->OnClickNext(str); }); }
    void OnAddStaff(QVariantList qListPerson)
    {
        Run([qListPerson](CManualAddStaff* p) { p->OnAddStaff(qListPerson); });
    }
    void StartReadCard() { Run([](CManualAddStaff* p) { p->StartReadCard(); }); }
    void InsertReadCard(QString strCard) { Run([strCard](CManualAddStaff* p) { p->InsertReadCard(strCard); }); }
    void OnSetFingerPrintCollectType(QString CollectType, QString readID)
    {
        Run([CollectType, readID](CManualAddStaff* p) { p->OnSetFingerPrintCollectType(CollectType, readID); });
    }
    void OnFingerPrintLoad() { Run([](CManualAddStaff* p) { p->OnFingerPrintLoad(); }); }
    void StopReadFinger() { Run([](CManualAddStaff* p) { p->StopReadFinger(); }); }
    void OnDeleteFingerPint(int nFingerIndex)
    {
        Run([nFingerIndex](CManualAddStaff* p) { p->OnDeleteFingerPint(nFingerIndex); });
    }

private:
    // The slots capture their arguments by value because fn runs after they have returned, when
    // references to them would dangle.
    void Run(std::function<void(CManualAddStaff*)> fn)
    {
        DeferPageCall(this, [this, fn] {
            // Tested when the call runs, not when it is queued: the dialog may have been destroyed
            // in between.
            if (m_pStaff)
                fn(m_pStaff);
        });
    }

    QPointer<CManualAddStaff> m_pStaff;
};

QString DateText(const QDate& date)
{
    // An invalid date gives an empty text.
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// A new person's values before the operator changes them.
STAFF CManualAddStaff::DefaultStaff()
{
    // The clock is read once, so all dates count from the same day even when midnight passes
    // meanwhile. The validity runs from yesterday to the same day 40 years on.
    const QDate today = QDate::currentDate();
    STAFF staff;
    staff.OWNER_SEX = 0;
    staff.CERTIFICATE_TYPE = 0;
    staff.OWNER_BIRTHDAY = today.addYears(-25);
    staff.JOB_DATE = today.addDays(-10);
    staff.LEAVE_OFFICE_DATE = today.addYears(40);
    staff.START_DATE = today.addDays(-1);
    staff.END_DATE = today.addYears(40);
    staff.PASSWORD = IniConfigHelp::GetDefaultCardPwd();
    staff.CARD_TYPE = 0;
    staff.ORVOSTATUS = 0;
    staff.EDUCATIONAL = 1;
    staff.MARRIAGESTATUS = 0;
    staff.POLITY_DEGREE = 0;
    staff.TYPE = 1;
    staff.USE_NUMBER = 255;
    staff.ATTSTATUS = 0;
    staff.bSpare = false;
    staff.FirstEnter = 0;
    return staff;
}


// Null prompts fall back to the standard ones, but pMain has no fallback: the openings use it
// unchecked, so it must be valid as long as the dialog is in use.
CManualAddStaff::CManualAddStaff(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, StaffFrame(), pHost), m_pMain(pMain), m_pPrompts(pPrompts ? pPrompts : Prompts::Standard())
{
    setBridge(new ManualAddStaffBridge(this));
    // A day back instead of now, so that a fresh dialog does not look as if a controller capture
    // had just been made.
    m_lastControllerCapture = QDateTime::currentDateTime().addDays(-1);
}

CManualAddStaff::~CManualAddStaff()
{
    // StopEnrolment is left out here because it handles events, which could run slots on a dialog
    // that is being destroyed.
    ReleaseDevices();
}

// The card reader is only pointed to and stays with its owner, while the fingerprint device and
// the sound player become the dialog's own. Taking a new one destroys the one held before, so no
// enrolment may be running on it.
void CManualAddStaff::UseDevices(CardReadOper* pCardReader, std::unique_ptr<FingerprintReader> pFingerprint,
                                 std::unique_ptr<SoundPlayer> pSound)
{
    if (pCardReader)
        m_pCardReader = pCardReader;
    if (pFingerprint)
        m_pFingerDevice = std::move(pFingerprint);
    if (pSound)
        m_pSound = std::move(pSound);
}

QString CManualAddStaff::FingerprintTemplate(int nSlot) const
{
    // Slots count from 1 and the array from 0: slot 3 reads m_strFinger[2], while slots 0 and 4
    // give an empty text.
    return nSlot >= 1 && nSlot <= 3 ? m_strFinger[nSlot - 1] : QString();
}

// --- Opening ------------------------------------------------------------------------

void CManualAddStaff::ResetForOpening()
{
    // Samples left from the person before must go, or they could be stored under the id of the
    // next one.
    ClearTempFingerImages();
    m_strPhotoPath.clear();
    // A choice left from the last opening would count as a new photo for this person.
    m_strChosenPhoto.clear();
    m_strCardPassword = CDataBase::GetInstance()->GetCheckCardPassword();
    // Fetched for each opening because closing sets the pointer to null.
    m_pDeviceManager = DeviceOperManager::Instance();
    m_strDepartment.clear();
    // Closing leaves this flag set; still set, it would end the waits of the next enrolment.
    m_bStop = false;
    m_nCaptureCounter = 0;
}

void CManualAddStaff::OpenAddStaff()
{
    ResetForOpening();
    m_nNextSlot = 1;
    m_bModify = 0;
    m_strOldPersonID.clear();
    m_strCarriedText.clear();
    m_nCarriedRightState = 2;

    // The reset has emptied m_strDepartment, so an empty choice here fills the list without
    // selecting a department.
    RefreshDepartments(QString());
    RefreshFingerprintReaders();

    m_openPerson = DefaultStaff();
    for (QString& strFinger : m_strFinger)
        strFinger.clear();
    // Has to be zero before PersonMap runs, which sends this member as the page's fingerprint
    // count.
    m_nFingerCount = 0;
    EmitToPage(QStringLiteral("SetData"), {PersonMap(*m_openPerson, true)});

    m_bCardFixed = false;
    ConnectCardReader();
}

bool CManualAddStaff::OpenModifyStaff(STAFF staff)
{
    // The person as stored now, not as the window's list last read it:
    // another client may have changed it since, and the save stores it only
    // while it is still as read here. A person gone since is not opened.
    STAFF stored;
    if (const QString strRefusal = ReadPersonToOpen(m_pMain, staff, &stored); !strRefusal.isEmpty()) {
        ShowError(strRefusal);
        return false;
    }
    staff = stored;

    // The reset waits until the person has been read, so a refusal above leaves the dialog's state
    // as it was.
    ResetForOpening();
    m_bModify = 1;
    // PersonMap sends neither of these two values to the page, so the form cannot bring them back
    // and the dialog carries them itself.
    m_strCarriedText = staff.RIGHT_DOOR_NAMES;
    m_nCarriedRightState = staff.OWNER_ACCESS_RIGHT_STATE;
    // The id under which the person is stored now; the form may come back with a different one.
    m_strOldPersonID = staff.OWNER_CODE;
    // Must follow the reset, which empties the path, and precede PersonMap, which sends it.
    CDataBase::GetInstance()->GetStaffPicture(staff.OWNER_CODE, &m_strPhotoPath);

    RefreshDepartments(QString());
    RefreshFingerprintReaders();
    m_strFinger[0] = staff.FingerPrint1Data;
    m_strFinger[1] = staff.FingerPrint2Data;
    m_strFinger[2] = staff.FingerPrint3Data;

    // A stored fingerprint without a name is shown by its number.
    QString* names[3] = {&staff.FingerPrint1Property, &staff.FingerPrint2Property, &staff.FingerPrint3Property};
    m_nFingerCount = 0;
    for (int n = 0; n < 3; ++n) {
        if (m_strFinger[n].isEmpty())
            continue;
        // Only slots with a template count; an empty slot also gets no substitute name.
        ++m_nFingerCount;
        if (names[n]->isEmpty())
            *names[n] = Tr("Fingerprint") + QString::number(n + 1);
    }
    // Two stored fingerprints make slot 3 the next one; with three, 4 would be past the end and
    // the choice goes back to 1.
    m_nNextSlot = m_nFingerCount + 1 > 3 ? 1 : m_nFingerCount + 1;

    m_openPerson = staff;
    EmitToPage(QStringLiteral("SetData"), {PersonMap(staff, false)});

    // A person who already has a card keeps it fixed and the desk reader stays unconnected;
    // without a card the reader is connected as for a new person.
    m_bCardFixed = !staff.CARD_NUMBER.isEmpty();
    if (!m_bCardFixed)
        ConnectCardReader();
    return true;
}

// The keys are the names the page script reads, so a key can change only together with the page.
// Besides staff, the map takes the photo path and the fingerprint count from members, which the
// caller must have set before.
QVariantMap CManualAddStaff::PersonMap(const STAFF& staff, bool bNew) const
{
    QVariantMap map;
    map.insert(QStringLiteral("strPersonID"), staff.OWNER_CODE);
    map.insert(QStringLiteral("strPersonName"), staff.OWNER_Name);
    map.insert(QStringLiteral("iSex"), staff.OWNER_SEX);
    map.insert(QStringLiteral("strTelePhone"), staff.OWNER_TEL);
    map.insert(QStringLiteral("strMail"), staff.OWNER_EMAIL);
    map.insert(QStringLiteral("nCertificateType"), staff.CERTIFICATE_TYPE);
    map.insert(QStringLiteral("strCertificateNumber"), staff.IDENTITY_CARD);
    map.insert(QStringLiteral("strNation"), staff.NATION);
    map.insert(QStringLiteral("strNativePlace"), staff.NATIVE_PLACE);
    map.insert(QStringLiteral("strSocialSafeID"), staff.SOCIAL_SAFE_ID);
    map.insert(QStringLiteral("dtBirthDay"), DateText(staff.OWNER_BIRTHDAY));
    map.insert(QStringLiteral("strCompany"), staff.COMPANY);
    map.insert(QStringLiteral("iMarriageState"), staff.MARRIAGESTATUS);
    map.insert(QStringLiteral("strPostion"), staff.POSITION);
    map.insert(QStringLiteral("iPolityDegree"), staff.POLITY_DEGREE);
    map.insert(QStringLiteral("strTechnicLevel"), staff.OWNER_LEVEL);
    map.insert(QStringLiteral("dtJobDate"), DateText(staff.JOB_DATE));
    map.insert(QStringLiteral("dtLeaveJobDate"), DateText(staff.LEAVE_OFFICE_DATE));
    map.insert(QStringLiteral("dtStartDate"), DateText(staff.START_DATE));
    map.insert(QStringLiteral("dtEndDate"), DateText(staff.END_DATE));
    map.insert(QStringLiteral("strAddress"), staff.OWNER_ADDRESS);
    // For a changed person this is the path the database call gave in OpenModifyStaff, not the one
    // in the record.
    map.insert(QStringLiteral("strPicPath"), bNew ? staff.OWNER_PIC : m_strPhotoPath);
    map.insert(QStringLiteral("depID"), staff.DEPT_ID);
    map.insert(QStringLiteral("depFullName"), staff.DEPT_FULL_NAME);
    map.insert(QStringLiteral("strCard"), staff.CARD_NUMBER);
    map.insert(QStringLiteral("iCardType"), staff.CARD_TYPE);
    map.insert(QStringLiteral("strCardPassword"), staff.PASSWORD);
    map.insert(QStringLiteral("iUserCount"), staff.USE_NUMBER);
    map.insert(QStringLiteral("iOrvoStatus"), staff.ORVOSTATUS);
    // The page counts differently from the member of the same name: 1 is a new person and 2 a
    // changed one, where the member holds 0 and 1.
    map.insert(QStringLiteral("m_bModify"), bNew ? 1 : 2);
    map.insert(QStringLiteral("fingerCount"), m_nFingerCount);
    map.insert(QStringLiteral("iAttStatus"), staff.ATTSTATUS);
    map.insert(QStringLiteral("strRemark"), staff.MEMO);
    map.insert(QStringLiteral("iEducation"), staff.EDUCATIONAL);
    // Goes to the page as text, so 0 arrives as "0".
    map.insert(QStringLiteral("iFirstEnter"), QString::number(staff.FirstEnter));
    map.insert(QStringLiteral("strSuperCardPassword"), staff.SUPERPASSWORD);
    // A setting read from the database for each map, not a value of the person.
    map.insert(QStringLiteral("SystemCheckType"), CDataBase::GetInstance()->GetCheckCardType());
    map.insert(QStringLiteral("FingerPrint1"), staff.FingerPrint1Property);
    map.insert(QStringLiteral("FingerPrint2"), staff.FingerPrint2Property);
    map.insert(QStringLiteral("FingerPrint3"), staff.FingerPrint3Property);
    return map;
}

void CManualAddStaff::EmitToPage(const QString& strSignal, const QVariantList& args)
{
    host()->emitRow(strSignal, args);
}

void CManualAddStaff::ShowError(const QString& strText)
{
    m_pPrompts->ShowMessage(this, Tr("error"), strText, 0);
}

// --- Departments and photo ----------------------------------------------------------

void CManualAddStaff::RefreshDepartments(const QString& strChoice)
{
    // Cleared before the read, so when the departments cannot be read the page shows an empty list
    // instead of an old one.
    EmitToPage(QStringLiteral("ClearDeptInfoToList"), {});
    std::vector<DEPARTMENT> departments;
    if (m_pMain->DepartmentDlgList(&departments))
        for (const DEPARTMENT& department : departments)
            AddDepartmentRow(department);
    // An empty choice means no new choice: the department remembered so far stays selected.
    if (!strChoice.isEmpty())
        m_strDepartment = strChoice;
    // Sent after the rows, because the page can select only a department it already lists.
    if (!m_strDepartment.isEmpty())
        EmitToPage(QStringLiteral("SetSelectDept"), {m_strDepartment});
}

void CManualAddStaff::AddDepartmentRow(const DEPARTMENT& department)
{
    // The database keeps the separators doubled; the page shows single ones.
    QString strName = department.FULL_NAME;
    // Each backslash is escaped in the source, so two characters are searched for and one is put
    // in their place.
    strName.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    const QVariantList row{1, strName, strName, 0, 0, 0};
    // The wrap makes the row one argument of the signal; a bare list in the braces could be taken
    // for the argument list itself.
    EmitToPage(QStringLiteral("AddInfoToList"), {QVariant(row)});
}

void CManualAddStaff::OnDepartmentManger()
{
    QString strChosen = m_strDepartment;
    m_pMain->ShowDepartmentManagerDlg(strChosen);
    // The list is rebuilt after the manager closes, since departments may have been added, renamed
    // or deleted there.
    RefreshDepartments(strChosen);
}

void CManualAddStaff::SelectPersonPic()
{
    const QString strFile = m_pPrompts->GetOpenFileName(this, tr("Open File"), QStringLiteral("/home"),
                                                        QStringLiteral("image (*.jpg *.png  *.bmp)"));
    // A cancelled chooser keeps the photo shown.
    if (strFile.isEmpty())
        return;
    m_strChosenPhoto = strFile;
    m_strPhotoPath = strFile;
    ExcuteScript(QStringLiteral("ChangePic"), {m_strPhotoPath});
}

void CManualAddStaff::OnClickNext(QString) {}

// --- Closing ------------------------------------------------------------------------

void CManualAddStaff::StopEnrolment()
{
    // Two flags are needed: m_bStop ends the waits of the dialog, while the device object watches
    // only its own.
    m_bStop = true;
    if (m_pFingerDevice)
        m_pFingerDevice->stopRequested = true;
    // Events are handled here, so other slots may run before the caller's next statement.
    Pump(200);
}

void CManualAddStaff::ReleaseDevices()
{
    StopCardReader();
    DisconnectDeviceManager();
    m_pDeviceManager = nullptr;
}

void CManualAddStaff::OnBtnClickClose()
{
    StopCardReader();
    StopEnrolment();
    DisconnectDeviceManager();
    // Marks that no person is open, which is what OnBtnClickContinueOK tests before it asks for
    // the next one.
    m_openPerson.reset();
    m_pDeviceManager = nullptr;
    // Closing a visible window also runs closeEvent, which repeats the stops above, so these must
    // bear a second call.
    close();
}

void CManualAddStaff::closeEvent(QCloseEvent* pEvent)
{
    // A close of the window itself releases the readers as the close button does.
    StopCardReader();
    // Sets the same flags as StopEnrolment but does not wait, so no further events are handled in
    // the middle of the close event.
    m_bStop = true;
    if (m_pFingerDevice)
        m_pFingerDevice->stopRequested = true;
    DisconnectDeviceManager();
    PageDialog::closeEvent(pEvent);
}

void CManualAddStaff::OnBtnClickContinueOK()
{
    // While a person is still open nothing happens, so the values on the page are not replaced by
    // those of a new one.
    if (!m_openPerson)
        m_pMain->OnAddManualStaff();
}

void CManualAddStaff::OnPageLoadedSteps()
{
    m_lastControllerCapture = QDateTime::currentDateTime().addDays(-1);
}

void CManualAddStaff::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Escape) {
        // Handled here and not passed on, so that Escape stops the readers and the enrolment just
        // as the close button does.
        OnBtnClickClose();
        return;
    }
    // Only the Enter key of the number pad matches; the main one arrives as Key_Return and goes to
    // the base class.
    if (pEvent->key() == Qt::Key_Enter && (pEvent->modifiers() & Qt::KeypadModifier)) {
        // Pushed before the script, so that the page has the language pairs when its OK handler
        // runs.
        PushLangPairs(host());
        ExcuteScript(QStringLiteral("BtnClickOK"));
        return;
    }
    PageDialog::keyPressEvent(pEvent);
}

#include "CManualAddStaff.moc"
