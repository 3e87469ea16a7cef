// OrvoClient: the live events of the controllers (card, password and
// fingerprint openings, remote requests, doors opened and closed, alarms, a
// controller gone offline) and the records and log entries drawn from them.
// Each event changes a door icon or adds a line to the monitoring list, finds
// the person of the card, may ask the operator to open a refused door, sounds
// the alarm, and is handed to the event recorder, which stores it on a thread
// of its own.

#include "OrvoClient.h"

#include "AppPaths.h"
#include "CDataBase.h"
#include "Helpers.h"
#include "DeviceOperManager.h"
#include "DoorState.h"
#include "EventRecorder.h"
#include "Language.h"
#include "Prompts.h"
#include "SoundPlayer.h"

#include <QPointer>
#include <QUrl>

namespace {

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

// Event kinds (ALARM_TYPE).
enum EventKind
{
    kKindOpening = 0,
    kKindDoorOpened = 1,
    kKindDoorClosed = 2,
    kKindDuress = 3,
    kKindDoorNotClosed = 4,
    kKindBreakIn = 5,
    kKindRepeatEnter = 6,
    kKindChassisIntruded = 7,
    kKindChassisEnded = 8,
    kKindRemoteRequest = 9,
    kKindLocalAlarmStart = 11,
    kKindLocalAlarmEnd = 12,
    kKindReaderChassisIntruded = 13,
    kKindLocalAlarm = 14,
    kKindOffline = 16,
    kKindDrawnRecord = 17,
    kKindDrawnLog = 18,
    kKindReaderChassisEnded = 19,
    kKindBlacklist = 24,
};

// Open methods (OPEN_TYPE).
enum OpenMethod
{
    kOpenPassword = 1,
    kOpenRemote = 5,
    kOpenButton = 6,
    kOpenLastWithText = 12,
};

// Results of an opening (OPEN_RESULT).
enum OpenResult
{
    kResultRefusedAskOperator = 0x60,
    kResultOpenedByOperator = 0x160,
    kResultDeclinedByOperator = 0x161,
};

constexpr int kBlacklistCardType = 4;
// Categories of a monitoring line (its fourth argument) for alarms and offline
// controllers; an opening carries its blacklist flag there.
constexpr int kLineAlarm = 1;
constexpr int kLineOffline = 2;
// An opening's line names a person or card (1) or not (0).
constexpr int kLineWithPerson = 1;
constexpr int kLineWithoutPerson = 0;
// The first argument of changeDoorIcon for a reported door state.
constexpr int kIconReported = 3;
constexpr int kDoorControlOpen = 0;

const char* const kFullTimeFormat = "yyyy-MM-dd hh:mm:ss";
const char* const kShortTimeFormat = "hh:mm:ss";

QDateTime WholeSeconds(const QDateTime& time)
{
    return time.isValid() ? time.addMSecs(-time.time().msec()) : time;
}

// The text of an open method after the door name on a monitoring line; an
// opening without one is not shown or stored.
bool OpenMethodLineText(int nOpenType, int nKind, QString* pText)
{
    switch (nOpenType) {
    case 1: *pText = Tr(" by password."); return true;
    case 2: *pText = Tr(" by card "); return true;
    case 3: *pText = Tr("Open door by card first."); return true;
    case 4: *pText = Tr(" by password first by card "); return true;
    case 5: *pText = Tr(nKind == kKindRemoteRequest ? " by remote request" : " by remote"); return true;
    case 6: *pText = Tr(" by button"); return true;
    case 7: *pText = Tr(" by fingerprint "); return true;
    case 8: *pText = Tr(" by fingerprint and pwd and card "); return true;
    case 10: *pText = Tr(" by pwd and fingerprint "); return true;
    case 11: *pText = Tr(" by fingerprint and card "); return true;
    case 12: *pText = Tr(" Persons "); return true;
    default: return false;
    }
}

// The name of a card type; an unknown type is a general card for a person, and
// has no name when only the controller reported it.
QString CardTypeName(int nCardType, bool bPersonsOwn)
{
    switch (nCardType) {
    case 0: return Tr("generalcard");
    case 1: return Tr("VIPCard");
    case 2: return Tr("VisitorCard");
    case 3: return Tr("PatrolCard");
    case 4: return Tr("BlacklistCard");
    case 5: return Tr("IntimidateCard");
    case 255: return Tr("MatherCard");
    default: return bPersonsOwn ? Tr("generalcard") : QString();
    }
}

// A stored path with single backslashes, as the page shows it.
QString SingleBackslashes(QString strPath)
{
    return strPath.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
}

}  // namespace

// --- Texts other lists use too -------------------------------------------------------

void OrvoClient::GetOpenResultText(int nResult, QString& strText)
{
    const auto tr = [](const QString& strKey) { return TranslateToQString(strKey.toStdString()); };
    const QString strKey = QStringLiteral("result  0x") + QString::number(nResult, 16).toUpper();
    switch (nResult) {
    case 0:
        strText = Tr("result  0x0");
        break;
    case 0x19:
        strText = tr(strKey);
        break;
    case kResultRefusedAskOperator:
        strText = Tr("result  0x0") + QLatin1Char(',') + Tr("result  0x60");
        break;
    case kResultOpenedByOperator:
        strText = QLatin1Char(',') + tr(strKey);
        break;
    case kResultDeclinedByOperator:
        strText = QLatin1Char(',') + Tr("result  0x60");
        break;
    default:
        strText = Tr("failure") + QLatin1Char(',') + tr(strKey);
        break;
    }
}

QString OrvoClient::GetOpenMethodText(int nOpenType)
{
    switch (nOpenType) {
    case 1: return Tr("Open door only by password.");
    case 2: return Tr("Open door by card.");
    case 3: return Tr("Open door by card first.");
    case 4: return Tr("Open door by password first.");
    case 5: return Tr("Open door by password remote.");
    case 6: return Tr("Open door by button.");
    case 7: return Tr("Open door by fingerprint.");
    case 8: return Tr("Open door by fingerprint and pwd and card.");
    case 10: return Tr("Open door by pwd and fingerprint.");
    case 11: return Tr("Open door by fingerprint and card.");
    case 12: return Tr("Open door by persons.");
    default: return QString();
    }
}

// --- Persons by card -----------------------------------------------------------------
// Every card event looks its person up: through an index of the cards in the
// one form they are compared in (CardNumberKey; the first person of a card in
// cache order), every card of a person's list under its own key, since each
// of them is written to the controllers and swiped; built again when the
// person cache changed. A hit is checked against the cache; a miss builds the
// index again once, since the cache hands out its records to change in place
// and a card given or replaced that way must still open the person's record.
// Only a miss with such a change does: the cards as the index took them are
// kept beside it, and a card no person holds (each new card drawn back, a
// stranger's swipe) costs a comparison of the cards, not a new index.

void OrvoClient::StaffCacheChanged()
{
    m_bStaffIndexValid = false;
    ++m_nStaffCacheGeneration;
}

QHash<QString, int> OrvoClient::StaffCardIndex(const std::vector<STAFF>& vecStaff)
{
    QHash<QString, int> index;
    index.reserve(qsizetype(vecStaff.size()));
    for (int n = int(vecStaff.size()) - 1; n >= 0; --n) {
        const QString& strCards = vecStaff[size_t(n)].CARD_NUMBER;
        if (strCards.isEmpty())
            continue;
        // Most persons hold one card: its key without a list made of it.
        if (!strCards.contains(QLatin1Char(','))) {
            const QString strKey = CardNumberKey(strCards);
            if (!strKey.isEmpty())
                index.insert(strKey, n);
            continue;
        }
        for (const QString& strKey : CardNumberKeys(strCards))
            index.insert(strKey, n);
    }
    return index;
}

bool OrvoClient::HoldsCardKey(const STAFF& staff, const QString& strKey)
{
    return CardsHoldKey(staff.CARD_NUMBER, strKey);
}

const STAFF* OrvoClient::FindStaffByCard(const QString& strCardNo)
{
    if (strCardNo.isEmpty())
        return nullptr;
    const QString strKey = CardNumberKey(strCardNo);
    bool bBuilt = false;
    for (int nPass = 0; nPass < 2; ++nPass) {
        if (!m_bStaffIndexValid || m_nStaffIndexSize != m_vecStaff.size()) {
            m_mapStaffByCard = StaffCardIndex(m_vecStaff);
            ++m_nStaffIndexBuilds;
            m_nStaffIndexSize = m_vecStaff.size();
            m_bStaffIndexValid = true;
            m_staffIndexCards.clear();
            m_staffIndexCards.reserve(m_vecStaff.size());
            for (const STAFF& staff : m_vecStaff)
                m_staffIndexCards.push_back(staff.CARD_NUMBER);
            bBuilt = true;
        }
        const int n = m_mapStaffByCard.value(strKey, -1);
        if (n >= 0 && HoldsCardKey(m_vecStaff[size_t(n)], strKey))
            return &m_vecStaff[size_t(n)];
        if (bBuilt || (n < 0 && !StaffCardsChangedSinceIndex()))
            return nullptr;
        m_bStaffIndexValid = false;
    }
    return nullptr;
}

bool OrvoClient::StaffCardsChangedSinceIndex() const
{
    if (m_staffIndexCards.size() != m_vecStaff.size())
        return true;
    for (size_t n = 0; n < m_vecStaff.size(); ++n)
        if (m_vecStaff[n].CARD_NUMBER != m_staffIndexCards[n])
            return true;
    return false;
}

bool OrvoClient::FillPerson(ACCESS_CARDEVENT* pEvent, const STAFF** ppPerson)
{
    const STAFF* pPerson = FindStaffByCard(pEvent->CARD_NUMBER);
    if (ppPerson)
        *ppPerson = pPerson;
    if (!pPerson)
        return false;
    pEvent->SWIPE_CODE = pPerson->OWNER_CODE;
    pEvent->SWIPE_NAME = pPerson->OWNER_Name;
    pEvent->OWNER_NAME = pPerson->DEPT_FULL_NAME;
    return true;
}

void OrvoClient::GetStaffByCardNo(QString strCardNo)
{
    strCardNo = strCardNo.trimmed();
    if (strCardNo.isEmpty())
        return;
    const STAFF* pPerson = FindStaffByCard(strCardNo);
    if (!pPerson) {
        const QString strBlank = QStringLiteral(" ");
        AppendExcuteScriptToBuff(QStringLiteral("DialayPersonInfo"),
                                 {strBlank, strBlank, strBlank, strBlank, strBlank, strBlank, QString()});
        return;
    }
    const STAFF person = *pPerson;
    QString strPath;
    CDataBase::GetInstance()->GetStaffPicture(person.OWNER_CODE, &strPath);
    // A file URL: photo names may hold "%" and other characters a URL escapes;
    // a query the database added makes the page load a changed photo again.
    QString strPhoto;
    if (!strPath.isEmpty()) {
        const int nQuery = strPath.lastIndexOf(QLatin1Char('?'));
        QUrl url = QUrl::fromLocalFile(nQuery < 0 ? strPath : strPath.left(nQuery));
        if (nQuery >= 0)
            url.setQuery(strPath.mid(nQuery + 1));
        strPhoto = url.toString(QUrl::FullyEncoded);
    }
    AppendExcuteScriptToBuff(QStringLiteral("DialayPersonInfo"),
                             {person.OWNER_Name, Tr(person.OWNER_SEX == 0 ? "man" : "woman"), person.OWNER_CODE,
                              SingleBackslashes(person.DEPT_FULL_NAME), strCardNo, person.OWNER_TEL, strPhoto});
}

// --- Storage and sound ---------------------------------------------------------------

void OrvoClient::StartEventRecorder()
{
    CDataBase* pDb = CDataBase::GetInstance();
    if (!pDb || m_pEventRecorder)
        return;
    m_pEventRecorder = std::make_unique<EventRecorder>(pDb);
    // What the operator must know of the storage reaches the monitoring list
    // once per change; the events wait in the recorder's spool meanwhile.
    connect(m_pEventRecorder.get(), &EventRecorder::DatabaseAwaySignal, this, [this](bool bAway, QString strError) {
        AppendExcuteScriptToBuff(QStringLiteral("OnAddCheckDoorInfoToList"),
                                 {Tr("Database"), QTime::currentTime().toString(QLatin1String(kShortTimeFormat)),
                                  bAway ? Tr("Door records wait for the database:") + QLatin1Char(' ') + strError
                                        : Tr("The database stores the door records again."),
                                  bAway ? kLineAlarm : 0, 0,
                                  QDateTime::currentDateTime().toString(QLatin1String(kFullTimeFormat)), QString()});
    });
    connect(m_pEventRecorder.get(), &EventRecorder::EventsRefusedSignal, this, [this](int nCount, QString strError) {
        AppendExcuteScriptToBuff(QStringLiteral("OnAddCheckDoorInfoToList"),
                                 {Tr("Database"), QTime::currentTime().toString(QLatin1String(kShortTimeFormat)),
                                  Tr("Door records refused by the database:") + QStringLiteral(" %1, ").arg(nCount)
                                      + strError,
                                  kLineAlarm, 0,
                                  QDateTime::currentDateTime().toString(QLatin1String(kFullTimeFormat)), QString()});
    });
    m_pEventRecorder->Start();
}

void OrvoClient::StopEventRecorder()
{
    // An opening whose question is still open is stored as its time-out would
    // have it, before the recorder goes.
    if (m_pDoorQuestions)
        m_pDoorQuestions->AnswerAllOpen();
    if (!m_pEventRecorder)
        return;
    // What a batch of live events still holds goes with the rest.
    m_pEventRecorder->AddOpenDoorRecords(std::exchange(m_vecLiveDoorRecords, {}));
    m_pEventRecorder->AddAlarmRecords(std::exchange(m_vecLiveAlarms, {}));
    disconnect(m_pEventRecorder.get(), nullptr, this, nullptr);
    m_pEventRecorder->Stop();
    m_pEventRecorder.reset();
}

void OrvoClient::StoreDoorRecord(const ACCESS_CARDEVENT& ev)
{
    if (!CDataBase::GetInstance() || !m_pEventRecorder)
        return;
    if (m_nLiveBatchDepth > 0)
        m_vecLiveDoorRecords.push_back(ev);
    else
        m_pEventRecorder->AddOpenDoorRecords({ev});
}

void OrvoClient::StoreAlarm(const ACCESS_CARDEVENT& ev)
{
    if (!CDataBase::GetInstance() || !m_pEventRecorder)
        return;
    if (m_nLiveBatchDepth > 0)
        m_vecLiveAlarms.push_back(ev);
    else
        m_pEventRecorder->AddAlarmRecords({ev});
}

void OrvoClient::PlayAlarm()
{
    // A sound still playing goes on: a burst of alarms is one alarm to hear.
    if (!m_pAlarmSound->isPlaying())
        m_pAlarmSound->play(AppPaths::BesideExecutable(QStringLiteral("Alarm.wav")));
}

// --- The events ----------------------------------------------------------------------

void OrvoClient::ORVOListenMessagesSlot(QString strIP, QList<ACCESS_CARDEVENT> events)
{
    ++m_nLiveBatchDepth;
    for (const ACCESS_CARDEVENT& event : std::as_const(events))
        ORVOListenMessageSlot(strIP, event);
    if (--m_nLiveBatchDepth > 0)
        return;
    // The recorder may have gone meanwhile (a stop from a box one of them opened).
    std::vector<ACCESS_CARDEVENT> doors, alarms;
    doors.swap(m_vecLiveDoorRecords);
    alarms.swap(m_vecLiveAlarms);
    if (!CDataBase::GetInstance() || !m_pEventRecorder)
        return;
    m_pEventRecorder->AddOpenDoorRecords(std::move(doors));
    m_pEventRecorder->AddAlarmRecords(std::move(alarms));
}

void OrvoClient::ORVOListenMessageSlot(QString strIP, ACCESS_CARDEVENT orvoMessage)
{
    if (orvoMessage.DEVICE_CODE < 0)
        return;
    TakeHeldLoginResultsOf(strIP);
    switch (orvoMessage.ALARM_TYPE) {
    case kKindOpening:
    case kKindRemoteRequest:
        OpeningEvent(strIP, orvoMessage);
        break;
    case kKindDoorOpened:
    case kKindDoorClosed:
        DoorStateEvent(strIP, orvoMessage);
        break;
    case kKindDuress:
    case kKindDoorNotClosed:
    case kKindBreakIn:
    case kKindRepeatEnter:
    case kKindChassisIntruded:
    case kKindChassisEnded:
    case kKindLocalAlarmStart:
    case kKindLocalAlarmEnd:
    case kKindReaderChassisIntruded:
    case kKindLocalAlarm:
    case kKindReaderChassisEnded:
        AlarmEvent(strIP, orvoMessage);
        break;
    case kKindOffline:
        OfflineEvent(strIP, orvoMessage);
        break;
    case kKindDrawnRecord:
        DrawnRecordEvent(orvoMessage);
        break;
    case kKindDrawnLog:
        DrawnLogEvent(strIP, orvoMessage);
        break;
    default:
        break;
    }
}

void OrvoClient::AskToOpenDoor(OpeningOnHold opening, const QString& strPrompt)
{
    if (!m_pDoorQuestions)
        m_pDoorQuestions = std::make_unique<DoorQuestions>(m_pPrompts, this);
    // One question per door at a time: the id is the door's page id.
    const ACCESS_CARDEVENT& ev = opening.ev;
    const int nId = int((QString::number(ev.DEVICE_CODE) + QString::number(ev.CHANNEL_SEQ)).toUInt());
    opening.bAsked = true;
    const QPointer<OrvoClient> pThis(this);
    m_pDoorQuestions->Ask(Tr("confirm"), strPrompt, nId, [pThis, opening](int nAnswer) {
        if (pThis)
            pThis->FinishOpening(opening, nAnswer);
    });
}

void OrvoClient::OpeningEvent(const QString& strIP, ACCESS_CARDEVENT ev)
{
    const int nKind = ev.ALARM_TYPE;
    QString strMethodText;
    if (!OpenMethodLineText(ev.OPEN_TYPE, nKind, &strMethodText))
        return;
    strMethodText = Tr("at ") + ev.CHANNEL_NAME + strMethodText;
    const bool bWithoutCard = ev.OPEN_TYPE == kOpenRemote || ev.OPEN_TYPE == kOpenButton;
    if (bWithoutCard)
        ev.CARD_NUMBER.clear();

    // The person of the card; attendance records only for persons who take part.
    const STAFF* pPerson = nullptr;
    int nAttendance = 0;
    QString strCardType;
    if (FillPerson(&ev, &pPerson)) {
        nAttendance = ev.ATTENDANCE_FLAG != 0 && pPerson->ATTSTATUS == 0 ? 1 : 0;
        if (ev.OPEN_RESULT != 0)
            strCardType = CardTypeName(pPerson->CARD_TYPE, true);
    }
    if (!ev.CARD_NUMBER.isEmpty() && strCardType.isEmpty())
        strCardType = CardTypeName(ev.CARD_TYPE, false);
    ev.ATTENDANCE_FLAG = nAttendance;
    if (ev.SWIPE_CODE.isEmpty() && ev.OPEN_TYPE == kOpenPassword)
        ev.CARD_NUMBER.clear();

    QString strPrompt = strMethodText;
    if (!strCardType.isEmpty() && ev.OPEN_TYPE != kOpenPassword)
        strMethodText += QStringLiteral(";  ") + strCardType;
    QString strResult;
    GetOpenResultText(ev.OPEN_RESULT, strResult);
    const int nBlacklist = strCardType == Tr("BlacklistCard") ? 1 : 0;
    if (nBlacklist) {
        ev.ALARM_TYPE = kKindBlacklist;
        ev.ALARM_STAT = ev.OPEN_RESULT;
    }
    const QString strAsk = QStringLiteral(". ") + Tr("Verification passed, control not authorized,Do you want open the door?");

    OpeningOnHold opening{strIP, ev, strMethodText, nBlacklist, bWithoutCard, false};
    bool bAsk = false;
    if (bWithoutCard) {
        bAsk = nKind == kKindRemoteRequest;
    } else {
        const QString strPrefix = !ev.SWIPE_NAME.isEmpty()
                                      ? ev.SWIPE_NAME + QLatin1Char('(') + ev.SWIPE_CODE + QStringLiteral(")_")
                                      : ev.CARD_NUMBER;
        opening.strMethodText = strPrefix + strMethodText;
        strPrompt = strPrefix + strPrompt;
        bAsk = strResult.contains(Tr("result  0x60"));
    }
    // The line and the record wait for the answer; the events after this one
    // do not.
    if (bAsk)
        AskToOpenDoor(opening, strPrompt + strAsk);
    else
        FinishOpening(opening, 0);
}

void OrvoClient::FinishOpening(OpeningOnHold opening, int nAnswer)
{
    ACCESS_CARDEVENT& ev = opening.ev;
    // Only the event's own door, and only on OK.
    if (opening.bAsked && nAnswer == 1 && m_pDevOperManager)
        m_pDevOperManager->AddTaskControlDoor(QString::number(ev.CHANNEL_SEQ), kDoorControlOpen, ev.DEVICE_CODE);
    const QString strFullTime = ev.SWIPE_TIME.toString(QLatin1String(kFullTimeFormat));
    const QString strShortTime = ev.SWIPE_TIME.toString(QLatin1String(kShortTimeFormat));
    QString strMethodText = opening.strMethodText;
    QString strResult;

    QVariantList line;
    if (opening.bWithoutCard) {
        if (opening.bAsked)
            ev.OPEN_RESULT = nAnswer == 1 ? kResultOpenedByOperator : kResultDeclinedByOperator;
        GetOpenResultText(ev.OPEN_RESULT, strResult);
        if (!strResult.isEmpty())
            strMethodText += strResult;
        line = {ev.CHANNEL_NAME, strShortTime, strMethodText, opening.nBlacklist, kLineWithoutPerson, strFullTime,
                QString()};
    } else {
        if (opening.bAsked && nAnswer == 1)
            ev.OPEN_RESULT = kResultOpenedByOperator;
        GetOpenResultText(ev.OPEN_RESULT, strResult);
        if (!strResult.isEmpty())
            strMethodText += strResult;
        const QString strDepartment = SingleBackslashes(ev.OWNER_NAME);
        if (!strDepartment.isEmpty())
            strMethodText = strDepartment + QLatin1Char('_') + strMethodText;
        if (!ev.SWIPE_NAME.isEmpty())
            line = {ev.SWIPE_NAME, strShortTime, strMethodText, opening.nBlacklist, kLineWithPerson, strFullTime,
                    ev.CARD_NUMBER};
        else if (!ev.CARD_NUMBER.isEmpty())
            line = {ev.CARD_NUMBER, strShortTime, strMethodText, opening.nBlacklist, kLineWithPerson, strFullTime,
                    ev.CARD_NUMBER};
        else
            line = {ev.CHANNEL_NAME, strShortTime, strMethodText, opening.nBlacklist, kLineWithPerson, strFullTime,
                    QString()};
    }
    if (opening.nBlacklist)
        PlayAlarm();
    // A blacklist card and an opening the operator was asked about stay on the
    // list; other swipes may be thinned under a flood.
    AppendEventLine(line, opening.nBlacklist != 0 || opening.bAsked);

    ev.OPERATE_TIME = WholeSeconds(ev.SWIPE_TIME);
    ev.DEVICE_NAME = opening.strIP;
    // Looked up now: the cache may have changed while the question was open.
    if (const DEVICE* pDevice = CachedDevice(ev.DEVICE_CODE)) {
        for (const DEVICE_DOOR& door : pDevice->doors)
            if (door.DOOR_CODE == ev.CHANNEL_SEQ)
                ev.MEMO = door.AREANAME;
    }
    if (opening.nBlacklist)
        StoreAlarm(ev);
    StoreDoorRecord(ev);
}

void OrvoClient::DoorStateEvent(const QString& strIP, const ACCESS_CARDEVENT& ev)
{
    const bool bOpened = ev.ALARM_TYPE == kKindDoorOpened;
    if (DEVICE* pDevice = CachedDevice(ev.DEVICE_CODE)) {
        for (DEVICE_DOOR& door : pDevice->doors)
            if (door.DOOR_CODE == ev.CHANNEL_SEQ)
                door.DOOR_STATE = DoorState::WithDoor(door.DOOR_STATE, bOpened);
    }
    const QString strText = Tr(bOpened ? "Opening " : "Closing ") + strIP + Tr(" No.")
                            + QString::number(ev.CHANNEL_SEQ + 1) + Tr(" door is successful!");
    AppendExcuteScriptToBuff(QStringLiteral("changeDoorIcon"),
                             {kIconReported, QString::number(ev.DEVICE_CODE) + QString::number(ev.CHANNEL_SEQ),
                              bOpened ? 1 : 2, ev.SWIPE_TIME.toString(QLatin1String(kShortTimeFormat)), strIP,
                              strText});
}

QString OrvoClient::ReaderName(const DEVICE* pDevice, int nReader)
{
    QString strName = Tr("Reader") + QString::number(nReader);
    if (!pDevice || nReader < 1)
        return strName;
    const std::vector<DEVICE_DOOR>& doors = pDevice->doors;
    const size_t nIndex = size_t(nReader - 1);
    if (doors.size() == 4 && nIndex < 4)
        return doors[nIndex].IN_READER_NAME;
    // Two readers a door, entry first.
    if ((doors.size() == 2 && nIndex < 4) || (doors.size() == 1 && nIndex < 2)) {
        const DEVICE_DOOR& door = doors[nIndex / 2];
        return nIndex % 2 == 0 ? door.IN_READER_NAME : door.OUT_READER_NAME;
    }
    return strName;
}

void OrvoClient::AlarmEvent(const QString& strIP, ACCESS_CARDEVENT ev)
{
    const int nKind = ev.ALARM_TYPE;
    ev.OPERATE_TIME = WholeSeconds(ev.SWIPE_TIME);
    ev.DEVICE_NAME = strIP;
    FillPerson(&ev);
    QString strReader = Tr("Reader") + QString::number(ev.UNIT_SEQ);
    if (nKind == kKindReaderChassisIntruded || nKind == kKindReaderChassisEnded) {
        if (const DEVICE* pDevice = CachedDevice(ev.DEVICE_CODE))
            strReader = ReaderName(pDevice, ev.UNIT_SEQ);
        if (!strReader.isEmpty())
            ev.DEVICE_NAME = strIP + QLatin1Char('_') + strReader;
    }
    StoreAlarm(ev);

    QString strPlace = ev.CHANNEL_NAME;
    QString strText;
    switch (nKind) {
    case kKindChassisIntruded:
        strText = Tr("ChassisIntruded");
        strPlace = strIP;
        break;
    case kKindChassisEnded:
        strText = Tr("ChassisIntrudedEnd");
        strPlace = strIP;
        break;
    case kKindReaderChassisIntruded:
        strText = strReader + Tr("ReaderChassisIntruded");
        break;
    case kKindReaderChassisEnded:
        strText = strReader + Tr("ReaderChassisIntrudedEnd");
        break;
    case kKindDoorNotClosed:
        strText = ev.CHANNEL_NAME + Tr("DoorNotClose");
        break;
    case kKindBreakIn:
        strText = ev.CHANNEL_NAME + Tr("BreakIn");
        break;
    case kKindRepeatEnter:
        strText = ev.CHANNEL_NAME + Tr("Repeatenter");
        break;
    case kKindDuress:
        strText = Tr("Duress") + ev.CHANNEL_NAME;
        break;
    case kKindLocalAlarm:
        strText = Tr("AlarmLocal");
        break;
    case kKindLocalAlarmStart:
        strText = Tr("AlarmLocal start");
        break;
    case kKindLocalAlarmEnd:
        strText = Tr("AlarmLocal end");
        break;
    default:
        break;
    }
    if (!ev.SWIPE_CODE.isEmpty())
        strText = ev.SWIPE_NAME + QLatin1Char('(') + ev.SWIPE_CODE + QLatin1Char(')') + strText;
    else if (!ev.CARD_NUMBER.isEmpty())
        strText = ev.CARD_NUMBER + QLatin1Char(' ') + strText;
    AppendEventLine({strPlace, ev.SWIPE_TIME.toString(QLatin1String(kShortTimeFormat)), strText, kLineAlarm, 0,
                     ev.SWIPE_TIME.toString(QLatin1String(kFullTimeFormat)), QString()},
                    true);
    PlayAlarm();
}

void OrvoClient::OfflineEvent(const QString& strIP, ACCESS_CARDEVENT ev)
{
    const QString strText = Tr("device offline!");
    ev.DEVICE_NAME = strIP;
    ev.HANDEL_MESSAGE = strText;
    StoreAlarm(ev);
    const QDateTime now = QDateTime::currentDateTime();
    AppendEventLine({strIP, now.toString(QLatin1String(kShortTimeFormat)), strText, kLineOffline, 0,
                     now.toString(QLatin1String(kFullTimeFormat)), QString()},
                    true);
    PlayAlarm();

    DEVICE* pDevice = CachedDeviceByIP(strIP);
    if (!pDevice)
        return;
    QString strItems;
    for (DEVICE_DOOR& door : pDevice->doors) {
        strItems += QString::number(door.DEVICE_CODE) + QString::number(door.DOOR_CODE) + QLatin1Char('!')
                    + door.DOOR_NAME + QLatin1Char('=');
        door.DOOR_STATE = DoorState::Offline;
    }
    AppendExcuteScriptToBuff(QStringLiteral("UpdatedoorIcon"), {strItems, 0});
    pDevice->LOGIN_ID = 0;
    const int nDeviceId = pDevice->DEVICE_CODE;
    ReRegisterDevice(nDeviceId);
    m_pDevOperManager->AddTaskLogin(nDeviceId);
}

void OrvoClient::DrawnRecordEvent(ACCESS_CARDEVENT ev)
{
    const STAFF* pPerson = nullptr;
    int nAttendance = 0;
    if (FillPerson(&ev, &pPerson))
        nAttendance = ev.ATTENDANCE_FLAG != 0 && pPerson->ATTSTATUS == 0 ? 1 : 0;
    ev.ATTENDANCE_FLAG = nAttendance;
    if (const DEVICE* pDevice = CachedDevice(ev.DEVICE_CODE)) {
        for (const DEVICE_DOOR& door : pDevice->doors)
            if (door.DOOR_CODE == ev.CHANNEL_SEQ)
                ev.MEMO = door.AREANAME;
    }
    if (ev.SWIPE_CODE.isEmpty() && ev.OPEN_TYPE == kOpenPassword)
        ev.CARD_NUMBER.clear();
    if (ev.CARD_TYPE == kBlacklistCardType) {
        ev.ALARM_TYPE = kKindBlacklist;
        ev.ALARM_STAT = ev.OPEN_RESULT;
        StoreAlarm(ev);
    } else {
        StoreDoorRecord(ev);
    }
}

void OrvoClient::DrawnLogEvent(const QString& strIP, ACCESS_CARDEVENT ev)
{
    // The entry's own alarm kind where it is one of the live alarms.
    static const QList<int> kLiveKinds = {kKindDuress,          kKindDoorNotClosed,         kKindBreakIn,
                                          kKindRepeatEnter,     kKindChassisIntruded,       kKindReaderChassisIntruded,
                                          kKindLocalAlarm};
    if (kLiveKinds.contains(ev.ALARM_STAT))
        ev.ALARM_TYPE = ev.ALARM_STAT;
    FillPerson(&ev);
    ev.READER_NAME.clear();
    ev.DEVICE_NAME = strIP;
    if (const DEVICE* pDevice = CachedDeviceByIP(strIP)) {
        if (ev.ALARM_STAT == kKindReaderChassisIntruded) {
            const QString strReader = ReaderName(pDevice, ev.UNIT_SEQ);
            if (!strReader.isEmpty())
                ev.DEVICE_NAME = strIP + QLatin1Char('_') + strReader;
        }
        if (ev.CHANNEL_SEQ >= 0 && size_t(ev.CHANNEL_SEQ) < pDevice->doors.size())
            ev.CHANNEL_NAME = pDevice->doors[size_t(ev.CHANNEL_SEQ)].DOOR_NAME;
        if (ev.ALARM_STAT == kKindChassisIntruded)
            ev.CHANNEL_NAME.clear();
    }
    StoreAlarm(ev);
}
