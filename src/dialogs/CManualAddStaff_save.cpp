// The person dialog: the form's values become a person, are checked, the card
// is issued when the card check asks for it, and the person goes to the main
// window's cache and to the database; the controllers get the person again
// when what they hold of it changed.

#include "CManualAddStaff.h"

#include "CDataBase.h"
#include "CardReadOper.h"
#include "DeviceOperManager.h"
#include "FingerprintReader.h"
#include "Helpers.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "Prompts.h"

namespace {

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

// The positions of the page's person list.
enum PersonItem {
    kId = 0, kName, kSex, kTel, kMail, kCertificateType, kCertificateNumber, kNation, kNativePlace, kSocialSafeId,
    kBirthday, kCompany, kMarriage, kPosition, kPolity, kLevel, kJobDate, kLeaveDate, kStartDate, kEndDate,
    kAddress, kPicture, kDeptId, kDeptFullName, kCard, kCardType, kCardPassword, kEducation, kOrvoStatus,
    kAttStatus, kMemo, kFirstEnter, kSuperPassword, kUseNumber, kFinger1Name, kFinger2Name, kFinger3Name,
    kItemCount
};

// What the controllers hold of a person changed.
bool ControllersNeedPerson(const STAFF& a, const STAFF& b)
{
    return a.CARD_TYPE != b.CARD_TYPE || a.PASSWORD != b.PASSWORD || a.SUPERPASSWORD != b.SUPERPASSWORD
           || a.ORVOSTATUS != b.ORVOSTATUS || a.START_DATE != b.START_DATE || a.END_DATE != b.END_DATE
           || a.FirstEnter != b.FirstEnter || a.FingerPrint1Data != b.FingerPrint1Data
           || a.FingerPrint2Data != b.FingerPrint2Data || a.FingerPrint3Data != b.FingerPrint3Data
           || a.USE_NUMBER != b.USE_NUMBER || a.CARD_NUMBER != b.CARD_NUMBER;
}

}  // namespace

STAFF CManualAddStaff::PersonFromList(const QVariantList& source) const
{
    // A short list leaves the missing values empty.
    QVariantList list = source;
    while (list.size() < kItemCount)
        list.append(QVariant());

    STAFF staff = DefaultStaff();
    staff.OWNER_CODE = list[kId].toString();
    staff.OWNER_Name = list[kName].toString();
    staff.OWNER_SEX = list[kSex].toInt();
    staff.OWNER_TEL = list[kTel].toString();
    staff.OWNER_EMAIL = list[kMail].toString();
    staff.CERTIFICATE_TYPE = list[kCertificateType].toInt();
    staff.IDENTITY_CARD = list[kCertificateNumber].toString();
    staff.NATION = list[kNation].toString();
    staff.NATIVE_PLACE = list[kNativePlace].toString();
    staff.SOCIAL_SAFE_ID = list[kSocialSafeId].toString();
    staff.OWNER_BIRTHDAY = list[kBirthday].toDate();
    staff.COMPANY = list[kCompany].toString();
    staff.MARRIAGESTATUS = list[kMarriage].toInt();
    staff.POSITION = list[kPosition].toString();
    staff.POLITY_DEGREE = list[kPolity].toInt();
    staff.OWNER_LEVEL = list[kLevel].toString();
    staff.JOB_DATE = list[kJobDate].toDate();
    staff.LEAVE_OFFICE_DATE = list[kLeaveDate].toDate();
    staff.START_DATE = list[kStartDate].toDate();
    staff.END_DATE = list[kEndDate].toDate();
    staff.OWNER_ADDRESS = list[kAddress].toString();
    staff.DEPT_ID = list[kDeptId].toString();
    staff.DEPT_FULL_NAME = list[kDeptFullName].toString();
    staff.CARD_NUMBER = list[kCard].toString();
    staff.CARD_TYPE = list[kCardType].toInt();
    staff.PASSWORD = list[kCardPassword].toString();
    staff.EDUCATIONAL = list[kEducation].toInt();
    staff.ORVOSTATUS = list[kOrvoStatus].toInt();
    staff.ATTSTATUS = list[kAttStatus].toInt();
    staff.MEMO = list[kMemo].toString();
    staff.FirstEnter = list[kFirstEnter].toInt();
    staff.SUPERPASSWORD = list[kSuperPassword].toString();
    staff.USE_NUMBER = list[kUseNumber].toInt();
    staff.FingerPrint1Property = list[kFinger1Name].toString();
    staff.FingerPrint2Property = list[kFinger2Name].toString();
    staff.FingerPrint3Property = list[kFinger3Name].toString();

    // What the page does not send. The photo is the file chosen in this
    // opening, else the one the person has.
    staff.OWNER_PIC = !m_strChosenPhoto.isEmpty() ? m_strChosenPhoto
                      : (m_bModify == 1 && m_openPerson) ? m_openPerson->OWNER_PIC
                                                         : QString();
    // A fingerprint whose name was cleared on the page is left out.
    staff.FingerPrint1Data = staff.FingerPrint1Property.isEmpty() ? QString() : m_strFinger[0];
    staff.FingerPrint2Data = staff.FingerPrint2Property.isEmpty() ? QString() : m_strFinger[1];
    staff.FingerPrint3Data = staff.FingerPrint3Property.isEmpty() ? QString() : m_strFinger[2];
    staff.OWNER_ACCESS_RIGHT_STATE = m_nCarriedRightState;
    staff.RIGHT_DOOR_NAMES = m_strCarriedText;
    staff.TYPE = 1;
    staff.bSpare = false;
    staff.strSpare.clear();
    return staff;
}

bool CManualAddStaff::CheckPerson(STAFF& staff)
{
    QString strRefusal;
    if (staff.OWNER_CODE.trimmed().isEmpty()) {
        strRefusal = Tr("person id is not null");
    } else if (staff.PASSWORD.trimmed().size() > 6) {
        strRefusal = Tr("CardPassword length is  6");
    }
    // The card rule is for a card typed or changed here: a card the person
    // already holds (a customer's long number, a list of cards) stays as it
    // is, or the person could not be edited at all.
    const bool bHeldCard = m_bModify == 1 && m_openPerson && staff.CARD_NUMBER == m_openPerson->CARD_NUMBER;
    if (strRefusal.isEmpty() && !bHeldCard) {
        QString strCard;
        if (!NormaliseCardNumber(staff.CARD_NUMBER, strCard))
            strRefusal = CardNumberRefusal(staff.CARD_NUMBER);
        else
            staff.CARD_NUMBER = strCard;
    }
    if (strRefusal.isEmpty()) {
        if (staff.OWNER_Name.trimmed().isEmpty()) {
            QString strLabel = Tr("Staff Name :").trimmed();
            if (strLabel.endsWith(QLatin1Char(':')))
                strLabel.chop(1);
            strRefusal = strLabel + Tr("is not null");
        } else if (!staff.SUPERPASSWORD.trimmed().isEmpty()
                   && CDataBase::GetInstance()->GetSuperPasswordCount(staff.OWNER_CODE) > 499) {
            strRefusal = Tr("Super Password count limit 500");
        }
    }
    if (!strRefusal.isEmpty()) {
        ShowError(strRefusal);
        return false;
    }

    if (CDataBase::GetInstance()->GetCheckCardType() == CardReadOper::kIssuingReader && !m_bCardFixed
        && !staff.CARD_NUMBER.isEmpty() && !IssueCardOnReader())
        return false;
    CardReader()->StopRead(true);
    return true;
}

bool CManualAddStaff::IssueCardOnReader()
{
    for (;;) {
        QString strError;
        if (CardReader()->IssueCard(&strError, m_strCardPassword))
            return true;
        m_pMain->OnAlert(strError);
        if (strError != Tr("Please set the right password!"))
            return false;
        QString strPassword;
        if (!m_pPrompts->AskCardPassword(&strPassword) || strPassword.isEmpty())
            return false;
        m_strCardPassword = strPassword;
    }
}

void CManualAddStaff::OnAddStaff(QVariantList qListPerson)
{
    // Issuing a card waits on the reader with events running: a second OK
    // meanwhile would issue and store the person twice.
    if (m_bSaving || CardReader()->IsRequestRunning())
        return;
    m_bSaving = true;
    STAFF staff = PersonFromList(qListPerson);
    bool bDownload = false;
    const bool bStored = CheckPerson(staff)
                         && (m_bModify == 1 ? StoreChangedPerson(staff, qListPerson, &bDownload)
                                            : StoreNewPerson(staff, qListPerson));
    m_bSaving = false;
    if (bStored)
        CompleteSave(staff, bDownload);
}

bool CManualAddStaff::StoreChangedPerson(STAFF& staff, const QVariantList&, bool* pDownload)
{
    const QString strOldID = m_strOldPersonID;
    if (staff.OWNER_CODE != strOldID) {
        if (const STAFF* pOther = m_pMain->FindStaff(staff.OWNER_CODE, QString(), QString())) {
            m_pMain->OnAlert(Tr("person id repeat") + ":" + pOther->OWNER_Name + "; ");
            return false;
        }
    }

    // A person this window deleted meanwhile is refused rather than
    // written back as a new one.
    if (!m_openPerson || !m_pMain->FindStaff(strOldID, QString(), QString())) {
        ShowError(Tr("person is not exist"));
        return false;
    }
    // The person as this dialog read it from the database: its rights ride
    // along, and what the controllers hold of it is compared with it.
    const STAFF read = *m_openPerson;
    staff.nRowVersion = read.nRowVersion;
    staff.DOOR_RIGHT_DOOR = read.DOOR_RIGHT_DOOR;
    staff.ROLE_CODE = read.ROLE_CODE;
    staff.ROLE_TIME_ID = read.ROLE_TIME_ID;
    staff.ROLE_RIGHT_TEXT = read.ROLE_RIGHT_TEXT;
    bool bDownload = ControllersNeedPerson(staff, read);

    // The cache's refusals first, then the database, then the cache: a person
    // the database refuses stays as it was everywhere and can be saved again.
    const QString strRefusal = m_pMain->StaffRecordRefusal(staff, false, strOldID);
    if (!strRefusal.isEmpty()) {
        m_pMain->OnAlert(strRefusal);
        return false;
    }
    // Stored only while the person is as this dialog read it: another
    // client's change since would be undone by what the form holds. Then
    // nothing is stored (the photo neither), the window shows the person as
    // stored now, and the form keeps what was typed.
    CDataBase* pDb = CDataBase::GetInstance();
    bool bOvertaken = false;
    if (!pDb->ModifyReadStaff(staff, bDownload, strOldID, m_strChosenPhoto,
                              read.OWNER_Name + "(" + read.OWNER_CODE + ")", &bOvertaken)) {
        const QString strWhy = pDb->GetLastError();
        if (bOvertaken) {
            m_pMain->ReloadStaffRecord(strOldID, nullptr, nullptr);
            ShowError(strWhy);
        } else {
            ShowError(Tr("DB OPERATOR error:") + strWhy + QStringLiteral("\r\n"));
        }
        return false;
    }
    if (!m_pMain->ModifyStaffRecord(staff, strOldID))
        return false;
    if (read.DOOR_RIGHT_DOOR.isEmpty() && read.ROLE_CODE.toInt() == 0)
        bDownload = false;
    *pDownload = bDownload;
    return true;
}

bool CManualAddStaff::StoreNewPerson(STAFF& staff, const QVariantList&)
{
    const QString strRefusal = m_pMain->StaffRecordRefusal(staff, true, QString());
    if (!strRefusal.isEmpty()) {
        ShowError(strRefusal);
        return false;
    }
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb->AddStaff(staff, m_strChosenPhoto, {}, true)) {
        ShowError(Tr("DB OPERATOR error:") + pDb->GetLastError() + QStringLiteral("\r\n"));
        return false;
    }
    return m_pMain->AddStaffRecord(staff, true, true, 0, this);
}

void CManualAddStaff::CompleteSave(const STAFF& staff, bool bDownload)
{
    MoveFingerImages(m_strOldPersonID, staff.OWNER_CODE);
    m_openPerson.reset();
    StopCardReader();
    DisconnectDeviceManager();
    StopEnrolment();

    IniConfigHelp ini;
    ini.SetCollectFingerPrintType(m_strCollectType);
    ini.SetFingerPrintReader(m_strFingerReaderId);

    m_pDeviceManager = nullptr;
    if (bDownload)
        m_pMain->StartDownloadStaff(staff.OWNER_CODE);
    close();
}
