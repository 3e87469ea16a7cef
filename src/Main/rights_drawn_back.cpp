// OrvoClient: the cards stored in the selected controllers drawn back into the
// database. Each card record a controller returns finds its person by card (or
// makes one named after the card), hands the card data the controller holds to
// that person and records the controller right; the end of each controller's
// reading starts the next one, and the end of the last writes to the other
// controllers what the reading changed (the download progress does both).

#include "OrvoClient.h"

#include "CDataBase.h"
#include "Helpers.h"
#include "DeviceOperManager.h"
#include "Language.h"
#include "Prompts.h"

#include <QTimer>

namespace {

constexpr int kDrawingRights = 3;
const QString kAllDoors = QStringLiteral("0123");
// A fingerprint the controller holds is taken over only as a whole template.
constexpr int kFingerprintTemplateSize = 512;
// Card records taken in a turn of the event loop: each is a store and a few
// page rows, a few milliseconds at a site.
constexpr int kDrawnCardsPerTurn = 2;

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

// One field taken over from the card record; true when it changed.
template <typename T>
bool TakeOver(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

bool TakeOverFingerprint(QString& strField, const QString& strRecord)
{
    if (!strField.isEmpty() || strRecord.size() != kFingerprintTemplateSize)
        return false;
    strField = strRecord;
    return true;
}

}  // namespace

void OrvoClient::OnBtnClickDrawRight()
{
    const QList<QString> ids = TakeOperIds();
    if (m_pPrompts->ShowMessage(this, Tr("confirm"), Tr("Confirm  draw right from selected devices?"), 1) == 0)
        return;
    if (ids.isEmpty())
        return;
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    // One controller at a time: the end of its reading starts the next.
    m_drawRightsQueue = ids;
    const QString strDeviceID = m_drawRightsQueue.takeFirst();
    m_nDevOperState = kDrawingRights;
    QueueCardRightRead(strDeviceID);
}

// The card read of one controller (task type 36), aimed at it alone.
void OrvoClient::QueueCardRightRead(const QString& strDeviceID)
{
    m_pDevOperManager->SetOneDeviceDoors(strDeviceID, kAllDoors);
    m_pDevOperManager->AddTaskGetCardRight();
}

// A controller sends its thousands of cards faster than each is stored and
// shown: taken in as they came, the window froze for the whole read. They wait
// here and go in a few a turn, so that the window answers between them.
void OrvoClient::QueueDrawnCard(QString, ACCESSRIGHT orvoMessage)
{
    m_drawnCards.push_back(std::move(orvoMessage));
    if (m_bDrawnCardsScheduled)
        return;
    m_bDrawnCardsScheduled = true;
    QTimer::singleShot(0, this, &OrvoClient::TakeDrawnCards);
}

void OrvoClient::TakeDrawnCards()
{
    m_bDrawnCardsScheduled = false;
    for (int n = 0; n < kDrawnCardsPerTurn && !m_drawnCards.empty(); ++n) {
        ACCESSRIGHT record = std::move(m_drawnCards.front());
        m_drawnCards.pop_front();
        GetCardRightSlot(QString(), std::move(record));
    }
    if (!m_drawnCards.empty()) {
        m_bDrawnCardsScheduled = true;
        QTimer::singleShot(0, this, &OrvoClient::TakeDrawnCards);
        return;
    }
    if (m_afterDrawnCards) {
        const std::function<void()> after = std::move(m_afterDrawnCards);
        m_afterDrawnCards = nullptr;
        after();
    }
}

STAFF* OrvoClient::FindStaffByCardKey(const QString& strKey)
{
    // A drawing brings thousands of cards: the live events' index of the cards
    // finds each, where a scan of every person per card grew with the site
    // squared.
    const STAFF* pFound = FindStaffByCard(strKey);
    return pFound ? &m_vecStaff[size_t(pFound - m_vecStaff.data())] : nullptr;
}

void OrvoClient::GetCardRightSlot(QString, ACCESSRIGHT orvoMessage)
{
    CDataBase* pDb = CDataBase::GetInstance();
    // A controller's card finds its person in the one form both are compared
    // in, whole: a longer card is not another card that ends alike.
    const QString strCard = CardNumberKey(orvoMessage.CARD_NUMBER);
    const QString strEntry = QStringLiteral("%1:%2:%3")
                                 .arg(orvoMessage.TIME_TEMPLATE_ID)
                                 .arg(orvoMessage.DEVICE_CODE)
                                 .arg(orvoMessage.DOOR_CODE);
    const QString strDevicePart = QStringLiteral(":%1:").arg(orvoMessage.DEVICE_CODE);
    // A record that cannot be stored is reported in the hint; the next goes on.
    auto failed = [this](const QString& strError) {
        ShowProcessHint(2, 1, Tr("Operation in progress."), QString(), strError);
    };

    STAFF* const pCached = FindStaffByCardKey(strCard);
    if (pCached) {
        orvoMessage.OWNER_CODE = pCached->OWNER_CODE;
        STAFF changed = *pCached;
        bool bChanged = false;
        bChanged |= TakeOver(changed.CARD_TYPE, orvoMessage.CARD_TYPE);
        bChanged |= TakeOver(changed.PASSWORD, orvoMessage.PASSWORD);
        bChanged |= TakeOver(changed.ORVOSTATUS, orvoMessage.ORVOSTATUS);
        bChanged |= TakeOver(changed.START_DATE, orvoMessage.START_DATE.date());
        bChanged |= TakeOver(changed.END_DATE, orvoMessage.END_DATE.date());
        bChanged |= TakeOver(changed.FirstEnter, orvoMessage.FirstEnter);
        bChanged |= TakeOverFingerprint(changed.FingerPrint1Data, orvoMessage.FingerPrint1Data);
        bChanged |= TakeOverFingerprint(changed.FingerPrint2Data, orvoMessage.FingerPrint2Data);
        bChanged |= TakeOverFingerprint(changed.FingerPrint3Data, orvoMessage.FingerPrint3Data);
        bChanged |= TakeOver(changed.USE_NUMBER, orvoMessage.USE_NUMBER);
        changed.OWNER_ACCESS_RIGHT_STATE = 1;
        if (bChanged) {
            // The person's rights on the other controllers are written again, so
            // that the card data reach them too.
            if (!pDb->ModifyStaff(changed, true, QString(), QString::number(orvoMessage.DEVICE_CODE))) {
                failed(pDb->GetLastError());
                return;
            }
            EmitPageRow(QStringLiteral("ChangeStaffToList"), StaffRow(changed, changed.OWNER_CODE));
        }
        *pCached = changed;
        StaffEditedInPlace();

        const QString strRights = changed.DOOR_RIGHT_DOOR + QLatin1Char(',');
        if (strRights.contains(strEntry + QLatin1Char(',')))
            return;
        const int nMode = strRights.contains(strDevicePart) ? 2 : 1;
        if (!pDb->SaveDeviceRight(orvoMessage, nMode)) {
            failed(pDb->GetLastError());
            return;
        }
        STAFF& staff = *pCached;
        if (nMode == 1) {
            staff.DOOR_RIGHT_DOOR += QLatin1Char(',') + strEntry;
        } else {
            QStringList entries = staff.DOOR_RIGHT_DOOR.split(QLatin1Char(','));
            for (QString& strOld : entries) {
                if (strOld.section(QLatin1Char(':'), 1, 1) == QString::number(orvoMessage.DEVICE_CODE)) {
                    strOld = strEntry;
                    break;
                }
            }
            staff.DOOR_RIGHT_DOOR = entries.join(QLatin1Char(','));
        }
        GetAccessRightDoorNames(staff.DOOR_RIGHT_DOOR, staff.RIGHT_DOOR_NAMES, staff.ROLE_CODE, staff.ROLE_TIME_ID,
                                staff.ROLE_RIGHT_TEXT);
        const STAFF copy = staff;
        if (nMode == 1)
            AddStaffRightRow(copy, copy.RIGHT_DOOR_NAMES, true);
        else
            ChangeStaffRightRow(copy, copy.RIGHT_DOOR_NAMES, QString());
        return;
    }

    // A card no person has: a person named after the card.
    STAFF staff;
    staff.OWNER_CODE = orvoMessage.CARD_NUMBER;
    staff.OWNER_Name = orvoMessage.CARD_NUMBER;
    staff.CARD_NUMBER = strCard;
    staff.OWNER_SEX = 0;
    staff.CERTIFICATE_TYPE = 0;
    staff.MARRIAGESTATUS = 0;
    staff.POLITY_DEGREE = 0;
    staff.EDUCATIONAL = 1;
    staff.TYPE = 1;
    staff.ATTSTATUS = 0;
    staff.bSpare = false;
    const QDate today = QDate::currentDate();
    staff.OWNER_BIRTHDAY = today.addYears(-25);
    staff.JOB_DATE = today.addDays(-10);
    staff.LEAVE_OFFICE_DATE = today.addYears(40);
    staff.OWNER_ACCESS_RIGHT_STATE = 1;
    staff.CARD_TYPE = orvoMessage.CARD_TYPE;
    staff.PASSWORD = orvoMessage.PASSWORD;
    staff.ORVOSTATUS = orvoMessage.ORVOSTATUS;
    staff.START_DATE = orvoMessage.START_DATE.date();
    staff.END_DATE = orvoMessage.END_DATE.date();
    staff.FirstEnter = orvoMessage.FirstEnter;
    staff.FingerPrint1Data = orvoMessage.FingerPrint1Data;
    staff.FingerPrint2Data = orvoMessage.FingerPrint2Data;
    staff.FingerPrint3Data = orvoMessage.FingerPrint3Data;
    staff.USE_NUMBER = orvoMessage.USE_NUMBER;
    orvoMessage.OWNER_CODE = orvoMessage.CARD_NUMBER;
    // The person and its right are one change: a person stored without the
    // right, and not cached, could not be made again when the card is drawn
    // the next time.
    if (!pDb->RunInTransaction([&] { return pDb->AddStaff(staff) && pDb->SaveDeviceRight(orvoMessage, 1); })) {
        failed(pDb->GetLastError());
        return;
    }
    staff.DOOR_RIGHT_DOOR = strEntry;
    GetAccessRightDoorNames(staff.DOOR_RIGHT_DOOR, staff.RIGHT_DOOR_NAMES, staff.ROLE_CODE, staff.ROLE_TIME_ID,
                            staff.ROLE_RIGHT_TEXT);
    AppendStaff(staff);
    RebuildStaffShowList();
    if (m_nStaffPageRows <= m_nCountOnePage) {
        ++m_nStaffPageRows;
        EmitPageRow(QStringLiteral("AddStaffToList"), StaffRow(staff, staff.OWNER_CODE));
    }
    AddStaffRightRow(staff, staff.RIGHT_DOOR_NAMES, true);
}
