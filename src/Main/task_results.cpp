// OrvoClient: the result of every controller task that the manager relays. The
// slot keeps the cached controllers and doors in step with what the
// controllers report (logins, listening, door control), marks in the database
// what a controller confirmed it wrote, shows the outcome on the main page and
// collects failures in the operation summary.

#include "OrvoClient.h"

#include "DeviceOper.h"
#include "DeviceOperManager.h"
#include "DoorState.h"
#include "Language.h"

#include <QElapsedTimer>
#include <QTime>

namespace {

QString Tr(const char* pKey)
{
    return QString::fromUtf8(TranslateText(pKey));
}

QString Now()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

// Result codes of a door-control result, the last digit of its address text.
enum DoorControlCode
{
    kControlOpened = 1,
    kControlClosed = 2,
    kControlNormal = 3,
    kControlNormalFromOpen = 4,
    kControlAlwaysClosed = 5,
    kControlAlwaysOpen = 6,
};

// The open modes of a cached door.
enum OpenMode
{
    kOpenModeNormal = 0,
    kOpenModeAlwaysClosed = 1,
    kOpenModeAlwaysOpen = 2,
};

// How long the login results taken in one turn of the event loop may hold it.
constexpr int kLoginSliceMs = 10;

// The first argument of changeDoorIcon: a state reported, or a failure.
constexpr int kIconReported = 3;
constexpr int kIconFailed = 4;
// Result and listen codes of changeRealmonitorText.
constexpr int kListenFailed = 0;
constexpr int kListenDone = 1;
constexpr int kListenNotLoggedIn = 2;
// The operation of the anti-passback and interlock page that removes settings.
constexpr int kOperDelete = 2;

// "<device code><door code>!<door name>=" for each door.
QString DoorItems(const std::vector<const DEVICE_DOOR*>& doors)
{
    QString strItems;
    for (const DEVICE_DOOR* pDoor : doors)
        strItems += QString::number(pDoor->DEVICE_CODE) + QString::number(pDoor->DOOR_CODE) + QLatin1Char('!')
                    + pDoor->DOOR_NAME + QLatin1Char('=');
    return strItems;
}

QString DoorId(int nDeviceId, int nDoor)
{
    return QString::number(nDeviceId) + QString::number(nDoor);
}

}  // namespace

void OrvoClient::QueueCheckLine(const QString& strPlace, const QString& strText, bool bFirst)
{
    const QVariantList args{strPlace, Now(), strText, 0, 0, QString(), QString()};
    if (bFirst)
        AppendExcuteScriptToBuffFirst(QStringLiteral("OnAddCheckDoorInfoToList"), args);
    else
        AppendExcuteScriptToBuff(QStringLiteral("OnAddCheckDoorInfoToList"), args);
}

void OrvoClient::QueueTotalDoorIcon(const QString& strIP)
{
    AppendExcuteScriptToBuff(QStringLiteral("changeTotalDoorIcon"),
                             {QString::number(GetDeviceIdByIP(strIP)), GetDoorCodesByIP(strIP)});
}

void OrvoClient::OpereMessageSlot(QString strIP, DEVICE_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage,
                                  DEVICE_OPER_TASK_TYPE task)
{
    const int nTask = task;
    const int nType = emMsgType;
    if (nTask != OPER_TASK_LOGIN)
        TakeHeldLoginResultsOf(strIP);
    // Controllers the task did not reach; the anti-passback and interlock page
    // keeps its own summary.
    if (nTask != OPER_TASK_SET_REPEAT_ENTER && nTask != OPER_TASK_SET_DOOR_LOCK
        && (nType == OPER_MSG_NOT_LOGIN || nType == 1))
        m_strOperResult += strIP + QLatin1Char('/') + strMessage + QLatin1Char('/');

    switch (nTask) {
    case OPER_TASK_GET_DEVICE_INFO:
        // A reading that failed ("Please login first!") holds no counts.
        if (nType == OPER_MSG_SUCCESS)
            StoreDeviceInfo(strIP, strMessage);
        break;
    case OPER_TASK_SYNC_TIME:
        QueueCheckLine(strIP, strMessage);
        QueueTotalDoorIcon(strIP);
        break;
    case OPER_TASK_START_LISTEN:
    case OPER_TASK_STOP_LISTEN:
        ListenResult(strIP, nType, nTask);
        break;
    case OPER_TASK_CONTROL_DOOR:
        DoorControlResult(strIP, nType);
        break;
    case OPER_TASK_LOGIN:
        HoldLoginResult(strIP, nType, strMessage);
        break;
    case OPER_TASK_SET_REPEAT_ENTER:
    case OPER_TASK_SET_DOOR_LOCK:
        RouteOrPairResult(strIP, nType, strMessage, nTask);
        break;
    default:
        WriteResult(strIP, nType, strMessage, nTask);
        break;
    }
}

// --- Login, listening, door control ------------------------------------------------

void OrvoClient::HoldLoginResult(const QString& strIP, int nMsgType, const QString& strMessage)
{
    m_heldLoginResults.push_back({strIP, nMsgType, strMessage});
    ++m_heldLoginCounts[strIP];
    if (m_bLoadFinished && !m_bLoginResultsTaking) {
        m_bLoginResultsTaking = true;
        QMetaObject::invokeMethod(this, &OrvoClient::TakeHeldLoginResults, Qt::QueuedConnection);
    }
}

void OrvoClient::TakeHeldLoginResults()
{
    // In the order they came, as many as fit a slice; the rest on the next
    // turn of the event loop, after what else waits.
    QElapsedTimer slice;
    slice.start();
    while (!m_heldLoginResults.empty() && !slice.hasExpired(kLoginSliceMs)) {
        const HeldLoginResult held = std::move(m_heldLoginResults.front());
        m_heldLoginResults.pop_front();
        if (--m_heldLoginCounts[held.strIP] <= 0)
            m_heldLoginCounts.remove(held.strIP);
        LoginResult(held.strIP, held.nMsgType, held.strMessage);
    }
    if (m_heldLoginResults.empty()) {
        m_bLoginResultsTaking = false;
        return;
    }
    QMetaObject::invokeMethod(this, &OrvoClient::TakeHeldLoginResults, Qt::QueuedConnection);
}

void OrvoClient::TakeHeldLoginResultsOf(const QString& strIP)
{
    // Before the start-up has finished nothing is listened to yet, and a
    // login taken then could not start it.
    if (!m_bLoadFinished || !m_heldLoginCounts.contains(strIP))
        return;
    m_heldLoginCounts.remove(strIP);
    std::vector<HeldLoginResult> vecTaken;
    for (auto it = m_heldLoginResults.begin(); it != m_heldLoginResults.end();) {
        if (it->strIP != strIP) {
            ++it;
            continue;
        }
        vecTaken.push_back(std::move(*it));
        it = m_heldLoginResults.erase(it);
    }
    for (const HeldLoginResult& held : vecTaken)
        LoginResult(held.strIP, held.nMsgType, held.strMessage);
}

void OrvoClient::LoginResult(const QString& strIP, int nMsgType, const QString& strMessage)
{
    DEVICE* pDevice = CachedDeviceByIP(strIP);
    switch (nMsgType) {
    case OPER_MSG_FAILED: {
        if (!pDevice)
            return;
        std::vector<const DEVICE_DOOR*> changed;
        bool bNeverReached = false;
        for (DEVICE_DOOR& door : pDevice->doors) {
            if (door.DOOR_STATE == DoorState::Offline)
                continue;
            bNeverReached = bNeverReached || door.DOOR_STATE == 0;
            door.DOOR_STATE = DoorState::Offline;
            changed.push_back(&door);
        }
        if (changed.empty())
            return;
        // Doors never reached since the start are shown offline already.
        if (!bNeverReached)
            AppendExcuteScriptToBuff(QStringLiteral("UpdatedoorIcon"), {DoorItems(changed), 0});
        QueueCheckLine(strIP, Tr(" logining is failure."));
        break;
    }
    case OPER_MSG_REPEAT_ENTER_CFG: {
        // "<a repeat-enter flag per door>!<route number>=<login handle>", then
        // "#" and each door's reading stamp (none: taken as they are).
        const QString strFlags = strMessage.section(QLatin1Char('!'), 0, 0);
        const QString strRest = strMessage.section(QLatin1Char('!'), 1);
        const int nRoute = strRest.section(QLatin1Char('='), 0, 0).toInt();
        const QString strLogin = strRest.section(QLatin1Char('='), 1);
        const QStringList stamps = strLogin.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        QString strListenDoor;
        std::vector<DoorSetting> reported;
        if (pDevice) {
            pDevice->LOGIN_ID = strLogin.section(QLatin1Char('#'), 0, 0).toInt();
            std::vector<const DEVICE_DOOR*> changed;
            for (int k = 0; k < strFlags.size() && k < int(pDevice->doors.size()); ++k) {
                DEVICE_DOOR& door = pDevice->doors[size_t(k)];
                // Flag k is the controller's door k; a reading older than a
                // write of the door queued since is no news.
                bool bStamp = false;
                const qint64 nStamp = stamps.value(k).toLongLong(&bStamp);
                if (m_pDevOperManager->DoorReadingCurrent(pDevice->DEVICE_CODE, k,
                                                          bStamp ? nStamp : DeviceOper::kDoorReadingAlways))
                    reported.push_back({k, -1, strFlags.at(k) == QLatin1Char('1') ? 1 : 0});
                if (door.DOOR_STATE == DoorState::Online)
                    continue;
                door.DOOR_STATE = DoorState::Online;
                changed.push_back(&door);
                strListenDoor = DoorId(door.DEVICE_CODE, door.DOOR_CODE) + QLatin1Char('=');
            }
            if (!changed.empty())
                AppendExcuteScriptToBuff(QStringLiteral("UpdatedoorIcon"), {DoorItems(changed), 1});
            if (nRoute > 0)
                AppendExcuteScriptToBuff(QStringLiteral("AddQianhuiDateFirst"),
                                         {QString::number(pDevice->DEVICE_CODE), strIP,
                                          strFlags.size() <= 1 ? 2 : 4, nRoute, 1});
        }
        QueueCheckLine(strIP, Tr("Logining is successful."));
        if (pDevice)
            TakeReportedDoorSettings(strIP, pDevice->DEVICE_CODE, reported);
        // A controller that was online already listens.
        if (!strListenDoor.isEmpty())
            OperationSelDevID(strListenDoor, 3, true);
        break;
    }
    case OPER_MSG_DOOR_LOCK_CFG: {
        if (!pDevice)
            return;
        QString strNames;
        if (strMessage.isEmpty()) {
            for (DEVICE_DOOR& door : pDevice->doors) {
                door.DOOR_LOCK = 0;
                strNames += door.DOOR_NAME + QLatin1Char('!');
            }
        } else {
            for (const QChar c : strMessage) {
                const int nDoor = c.digitValue();
                if (nDoor < 0 || nDoor >= int(pDevice->doors.size()))
                    continue;
                pDevice->doors[size_t(nDoor)].DOOR_LOCK = 1;
                strNames += pDevice->doors[size_t(nDoor)].DOOR_NAME + QLatin1Char('!');
            }
        }
        const int nPairing = strMessage == QLatin1String("01")     ? 1
                             : strMessage == QLatin1String("23")   ? 2
                             : strMessage == QLatin1String("0123") ? 3
                                                                   : 0;
        if (nPairing != 0)
            AppendExcuteScriptToBuff(QStringLiteral("AddDoorLoackDateFirst"),
                                     {strNames, QString::number(pDevice->DEVICE_CODE), strIP,
                                      int(strMessage.size()), nPairing, 1});
        break;
    }
    case OPER_MSG_DOOR_STATUS: {
        // "<door digit>=<state>;" per door; state 1 (or 3) is open.
        if (!pDevice || !strMessage.contains(QLatin1Char('=')))
            return;
        for (DEVICE_DOOR& door : pDevice->doors) {
            const int nAt = strMessage.indexOf(QString::number(door.DOOR_CODE) + QLatin1Char('='));
            if (nAt < 0)
                continue;
            const QChar state = nAt + 2 < strMessage.size() ? strMessage.at(nAt + 2) : QChar();
            const bool bOpen = state == QLatin1Char('1') || state == QLatin1Char('3');
            door.DOOR_STATE = bOpen ? DoorState::Open : DoorState::Shut;
            AppendExcuteScriptToBuff(QStringLiteral("changeDoorSatatusIcon2"),
                                     {1, DoorId(door.DEVICE_CODE, door.DOOR_CODE), bOpen ? 1 : 2});
        }
        break;
    }
    default:
        break;
    }
}

void OrvoClient::ListenResult(const QString& strIP, int nMsgType, int nTask)
{
    const bool bStart = nTask == OPER_TASK_START_LISTEN;
    int nResult = kListenFailed;
    int nListen = bStart ? 1 : 0;
    QString strText;
    switch (nMsgType) {
    case OPER_MSG_SUCCESS:
        nResult = kListenDone;
        strText = Tr(bStart ? "Starting listen is successful!" : "Stoping listen is successful!");
        break;
    case OPER_MSG_FAILED:
        strText = Tr(bStart ? "Starting listen is failure!" : "Stoping listen is failure!");
        break;
    case OPER_MSG_NOT_LOGIN:
        nResult = kListenNotLoggedIn;
        nListen = kListenNotLoggedIn;
        strText = strIP + Tr(" logining is failure!");
        break;
    default:
        break;
    }

    int nDeviceId = -1;
    QString strDoors;
    if (DEVICE* pDevice = CachedDeviceByIP(strIP)) {
        nDeviceId = pDevice->DEVICE_CODE;
        for (DEVICE_DOOR& door : pDevice->doors) {
            strDoors += QString::number(door.DOOR_CODE);
            // Only what the controller did changes the door: a failed start
            // leaves it unmonitored, a stop clears the mark.
            if (nResult != kListenDone)
                continue;
            if (bStart)
                door.DOOR_STATE |= DoorState::Monitored | DoorState::Online;
            else
                door.DOOR_STATE &= ~DoorState::Monitored;
        }
    }
    AppendExcuteScriptToBuff(QStringLiteral("changeRealmonitorText"),
                             {nResult, strIP, nListen, Now(), strText, QString::number(nDeviceId), strDoors});
    --m_nWaitListenResultCount;
    const bool bStarted = nListen == 1 && nResult == kListenDone;
    AppendExcuteScriptToBuff(QStringLiteral("UpdateRealmonitorText"),
                             {m_nWaitListenResultCount > 0 || bStarted ? 1 : 0});
}

void OrvoClient::DoorControlResult(const QString& strIP, int nMsgType)
{
    if (nMsgType == OPER_MSG_NOT_LOGIN) {
        // The controller was not reached: only its address comes back.
        QueueCheckLine(strIP, strIP + Tr(" logining is failure!"));
        return;
    }
    if (nMsgType != OPER_MSG_SUCCESS && nMsgType != OPER_MSG_FAILED)
        return;
    // "<ip><door digit><result code>"
    const QString strAddress = strIP.left(strIP.size() - 2);
    const int nDoor = strIP.mid(strIP.size() - 2, 1).toInt();
    const int nCode = strIP.right(1).toInt();
    int nDeviceId = -1;
    DEVICE_DOOR* pDoor = nullptr;
    if (DEVICE* pDevice = CachedDeviceByIP(strAddress)) {
        nDeviceId = pDevice->DEVICE_CODE;
        for (DEVICE_DOOR& door : pDevice->doors)
            if (door.DOOR_CODE == nDoor)
                pDoor = &door;
    }
    const QString strDoorId = DoorId(nDeviceId, nDoor);
    const auto showFailure = [&] {
        const char* pVerb = nCode == kControlOpened || nCode == kControlAlwaysOpen     ? "Opening "
                            : nCode == kControlNormal || nCode == kControlNormalFromOpen ? "All normal"
                                                                                          : "Closing ";
        // One door word for every verb: without its blank the address ran into it.
        const QString strText = Tr(pVerb) + strAddress + Tr(" No.") + QString::number(nDoor + 1)
                                + Tr(" door is failure!");
        AppendExcuteScriptToBuff(QStringLiteral("changeDoorIcon"),
                                 {kIconFailed, strDoorId, nCode, Now(), strAddress, strText});
    };

    if (nMsgType == OPER_MSG_FAILED) {
        showFailure();
        return;
    }

    // The door's new state, when the controller switched it: stored before
    // the window and the page take it.
    const int nNewMode = nCode == kControlNormal || nCode == kControlNormalFromOpen ? kOpenModeNormal
                         : nCode == kControlAlwaysClosed                            ? kOpenModeAlwaysClosed
                         : nCode == kControlAlwaysOpen                              ? kOpenModeAlwaysOpen
                                                                                    : -1;
    if (pDoor && nNewMode >= 0) {
        const QString strError = TakeDoorSettings(nDeviceId, {{nDoor, nNewMode, -1}});
        if (!strError.isEmpty()) {
            showFailure();
            // Once per press of a hold button, however many doors it held.
            if (!m_bDoorStoreRefusalSaid) {
                m_bDoorStoreRefusalSaid = true;
                OnAlert(Tr("DB OPERATOR error:") + strError + QLatin1Char('\n')
                        + Tr("The door keeps the settings it had."));
            }
            return;
        }
        // The store may have shown a box (a lost connection): the door is looked up again.
        pDoor = nullptr;
        if (DEVICE* pDevice = CachedDevice(nDeviceId))
            for (DEVICE_DOOR& door : pDevice->doors)
                if (door.DOOR_CODE == nDoor)
                    pDoor = &door;
    }

    int nSent = nCode;
    QString strText;
    if (pDoor) {
        const auto doneText = [pDoor](const char* pKey) {
            return Tr(pKey) + pDoor->DOOR_NAME + Tr(" door is successful!");
        };
        switch (nCode) {
        case kControlOpened:
            pDoor->DOOR_STATE = DoorState::WithDoor(pDoor->DOOR_STATE, true);
            break;
        case kControlClosed:
            pDoor->DOOR_STATE = DoorState::WithDoor(pDoor->DOOR_STATE, false);
            break;
        case kControlNormal:
            strText = doneText("All normal");
            break;
        case kControlNormalFromOpen:
            nSent = kControlClosed;
            strText = doneText("All normal");
            break;
        case kControlAlwaysClosed:
            pDoor->DOOR_STATE = DoorState::WithDoor(pDoor->DOOR_STATE, false);
            nSent = kControlClosed;
            strText = doneText("always close");
            break;
        case kControlAlwaysOpen:
            pDoor->DOOR_STATE = DoorState::WithDoor(pDoor->DOOR_STATE, true);
            nSent = kControlOpened;
            strText = doneText("always open");
            break;
        default:
            break;
        }
    }
    AppendExcuteScriptToBuff(QStringLiteral("changeDoorIcon"),
                             {kIconReported, strDoorId, nSent, Now(), strAddress, strText});
}

void OrvoClient::TakeReportedDoorSettings(const QString& strIP, int nDeviceId,
                                          const std::vector<DoorSetting>& reported)
{
    // What the controller runs, set there by other means (another client,
    // while this one was away) or by a write of this window: stored, so that
    // the next write of its configuration sends it rather than undoes it.
    bool bChanged = false;
    const QString strError = TakeDoorSettings(nDeviceId, reported, &bChanged);
    if (!strError.isEmpty()) {
        QueueCheckLine(strIP, Tr("DB OPERATOR error:") + strError + QLatin1Char(' ')
                                  + Tr("The door keeps the settings it had."));
        return;
    }
    if (bChanged)
        if (const DEVICE* pDevice = CachedDevice(nDeviceId))
            ShowRepeatEnterState(*pDevice);
}

// --- Writes, draws, clock ------------------------------------------------------------

void OrvoClient::WriteResult(const QString& strIP, int nMsgType, const QString& strMessage, int nTask)
{
    const QStringList parts = strMessage.split(QLatin1Char('/'));
    switch (nTask) {
    case OPER_TASK_DOWNLOAD_PERSON_RIGHT:
    case OPER_TASK_DOWNLOAD_ALL_RIGHT:
    case OPER_TASK_DOWNLOAD_CHANGED_RIGHT:
    case OPER_TASK_DOWNLOAD_RIGHT_10:
        // "<device id>/<person id>/<record number>/ok[/<send stamp>]", -1 for a removed card:
        // only an entry the controller confirmed marks its rows as written. A
        // download of all rights writes the committed rights, not the pending
        // rows: its entries confirm none of them. The mark is stored by the
        // right writer, before the commit at the end of the download.
        // The removal queue's entry (no person) answers in every download:
        // what it removed leaves the queue.
        if ((nMsgType == OPER_MSG_CARD_WRITTEN || nMsgType == OPER_MSG_CARD_REMOVED)
            && (nTask != OPER_TASK_DOWNLOAD_ALL_RIGHT || (parts.size() > 1 && parts.at(1).isEmpty()))) {
            if (parts.size() > 1)
                QueueRightConfirmation(parts);
        } else if (nTask == OPER_TASK_DOWNLOAD_ALL_RIGHT
                   && (nMsgType == OPER_MSG_SUCCESS || nMsgType == OPER_MSG_FAILED)) {
            QueueCheckLine(strIP, Tr(nMsgType == OPER_MSG_SUCCESS ? "Uploading  right by all is sucessful."
                                                                  : "Uploading  right by all is failure."));
            // "<device id>/0/0/<removed>/<written again>" ("<device id>/<failures>/-1/..." when it failed):
            // what the end of the full download did to make the controller
            // equal to the database, as far as it came.
            if (parts.size() >= 5 && (parts.at(3) != "0" || parts.at(4) != "0"))
                m_strOperResult += strIP + QStringLiteral(": ")
                                   + TranslateToQString("Cards no right backs removed: %1; cards written again as "
                                                        "granted: %2.")
                                         .arg(parts.at(3), parts.at(4))
                                   + QStringLiteral("\r\n");
        }
        break;
    case OPER_TASK_GET_DEVICE_LOG:
    case OPER_TASK_GET_DOOR_RECORD: {
        const bool bLogs = nTask == OPER_TASK_GET_DEVICE_LOG;
        QString strText;
        if (nMsgType == OPER_MSG_SUCCESS)
            strText = Tr(bLogs ? "Drawing alarm records is sucessful." : "Drawing door records is sucessful.");
        else if (nMsgType == OPER_MSG_FAILED)
            strText = Tr(bLogs ? "Drawing alarm records is failure." : "Drawing door records is failure.");
        QueueCheckLine(strIP, strText, true);
        QueueTotalDoorIcon(strIP);
        break;
    }
    case OPER_TASK_SET_DOOR_CFG:
        if (nMsgType == OPER_MSG_SUCCESS || nMsgType == OPER_MSG_FAILED) {
            QueueCheckLine(strIP, strMessage
                                      + Tr(nMsgType == OPER_MSG_SUCCESS ? "Uploading door config is sucessful."
                                                                        : "Uploading door config is failure."));
            QueueTotalDoorIcon(strIP);
        }
        break;
    // "<device id>/<slot>/<slot>/ok/<store>/<upload>": the slot is settled
    // once every controller wrote its latest store, so one that was offline
    // still gets it.
    // Stored once the batch has ended, off this thread.
    case OPER_TASK_DOWNLOAD_TIME_GROUP:
        if (nMsgType == OPER_MSG_TIME_GROUP_OK && parts.size() > 1)
            QueueScheduleWrite(false, parts);
        break;
    case OPER_TASK_DOWNLOAD_HOLIDAY:
        if (nMsgType == OPER_MSG_HOLIDAY_OK && parts.size() > 1)
            QueueScheduleWrite(true, parts);
        break;
    // A group not written, or written without members its controller had no
    // room for ("<device id>/<group id>/-1/<why>"): said as the batch ends.
    case OPER_TASK_DOWNLOAD_COMBO_CARD:
        if (nMsgType == OPER_MSG_COMBO_CARD_FAILED)
            m_strOperResult += strIP + QLatin1Char('/') + strMessage + QStringLiteral("\r\n");
        break;
    // A card read that did not end whole says so with the controller's
    // address and how far it came; the drawing tells it as the read ends.
    case OPER_TASK_GET_CARD_RIGHT:
        if (nMsgType == OPER_MSG_FAILED)
            m_strOperResult += strIP + QLatin1Char('/') + strMessage + QLatin1Char('/');
        break;
    default:
        break;
    }
}

// --- Anti-passback and interlock writes ----------------------------------------------

void OrvoClient::RouteOrPairResult(const QString& strIP, int nMsgType, const QString& strMessage, int nTask)
{
    const bool bRoute = nTask == OPER_TASK_SET_REPEAT_ENTER;
    const QString strDone = Tr(bRoute ? "Repeating enter is successful." : "Locking doors is successful.");
    DEVICE* pDevice = bRoute ? CachedDeviceByIP(strIP) : nullptr;
    switch (nMsgType) {
    case OPER_MSG_SUCCESS:
        if (!pDevice)
            break;
        // The doors checking anti-passback now (the message names the route's
        // first door text) are stored before the window and the editor show
        // them; a refusal leaves them as stored, on the controller too.
        if (const QString strError = TakeDoorSettings(pDevice->DEVICE_CODE, RouteDoorSettings(*pDevice, strMessage));
            !strError.isEmpty()) {
            m_strOperResult += strIP + QLatin1Char(' ') + Tr("DB OPERATOR error:") + strError + QLatin1Char(' ')
                               + Tr("The door keeps the settings it had.") + QLatin1Char('\n');
        } else if (const DEVICE* pTaken = CachedDeviceByIP(strIP)) {
            ShowRepeatEnterState(*pTaken);
        }
        break;
    case OPER_MSG_FAILED:
        // The route was refused after some doors may have been switched:
        // they go back to what is stored.
        if (pDevice)
            PutDoorSettingsBack(pDevice->DEVICE_CODE, DoorDigitsOf(pDevice->DEVICE_Type));
        m_strOperResult += strIP + QLatin1Char(' ')
                           + Tr(bRoute ? "Repeating enter is failure." : "Locking doors is failure.")
                           + QLatin1Char('\n');
        break;
    case OPER_MSG_NOT_LOGIN:
        m_strOperResult += strIP + QLatin1Char(' ') + Tr("Connecting of controler is failure.") + QLatin1Char('\n');
        break;
    default:
        break;
    }
    if (--m_nOperDeviceCount >= 1)
        return;
    // The last controller of the operation has reported: one box for all.
    const QString strSummary = m_strOperResult.trimmed();
    m_strOperResult.clear();
    if (strSummary.isEmpty())
        OnOK(m_nOperDeviceType == kOperDelete ? Tr("delete") + Tr("Successful!") : strDone);
    else
        OnAlert(strSummary);
}
