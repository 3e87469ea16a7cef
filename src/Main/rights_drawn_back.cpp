// OrvoClient: the cards stored in the selected controllers drawn back into the
// database. Each card record a controller returns finds its person by card (or
// makes one named after the card), hands the card data the controller holds to
// that person and records the controller right. The records are stored on a
// job of their own (DrawnCardStore) while the controllers are read one after
// another; the end of each controller's reading starts the next one, and once
// the last one's cards are stored the caches and the lists are refreshed once
// and the other controllers get what the reading changed (the download
// progress does both).

#include "OrvoClient.h"

#include "DeviceOperManager.h"
#include "DrawnCardStore.h"
#include "Helpers.h"
#include "Language.h"
#include "OperationChain.h"
#include "Prompts.h"

namespace {

constexpr int kDrawingRights = 3;
const QString kAllDoors = QStringLiteral("0123");

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

}  // namespace

void OrvoClient::OnBtnClickDrawRight()
{
    const QList<QString> ids = TakeOperIds();
    // The drawing steers the controllers' batches itself, one controller after
    // another: it cannot run beside a download (queued or being prepared), an
    // upgrade, another controller batch, or a drawing whose job was cancelled
    // and whose read still runs. Asked before the question and again after
    // it: its box let the page's calls run.
    if (RefuseWhileOperationRuns())
        return;
    if (m_pPrompts->ShowMessage(this, Tr("confirm"), Tr("Confirm  draw right from selected devices?"), 1) == 0)
        return;
    if (ids.isEmpty() || RefuseWhileOperationRuns())
        return;
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    if (!StartDrawingCards()) {
        RefusedJobStart();
        return;
    }
    // One controller at a time: the end of its reading starts the next.
    m_drawRightsQueue = ids;
    QueueCardRightRead(m_drawRightsQueue.takeFirst());
}

bool OrvoClient::StartDrawingCards()
{
    auto pStore = std::make_unique<DrawnCardStore>();
    DrawnCardStore* pRunning = pStore.get();
    const quint64 nGeneration = m_nStaffCacheGeneration;
    const bool bStarted = RunJob(
        std::move(pStore),
        [this, nGeneration](BackgroundJob* pJob) {
            DrawnCardsStored(*static_cast<DrawnCardStore*>(pJob), nGeneration);
        },
        [pRunning] { pRunning->Start(); });
    if (!bStarted)
        return false;
    m_pDrawnCards = pRunning;
    m_pendingDrawEnd.reset();
    BuildDrawingCardIndex();
    m_nDevOperState = kDrawingRights;
    // An operation of the window's: its one step lasts from here to the end
    // of the drawing's download (or of its cancelled read).
    m_pOperations->Start({[this](OperationChain::Operation& operation) { m_drawingEnd = operation.Later(); }});
    return true;
}

void OrvoClient::EndDrawing()
{
    m_nDevOperState = 0;
    m_strDrawingDevice.clear();
    // A download asked for meanwhile (a person's delete, say) waited for the
    // drawing: it starts now, whichever way the drawing ended.
    StartQueuedRightOperation();
    const std::function<void()> end = std::move(m_drawingEnd);
    m_drawingEnd = nullptr;
    if (end)
        end();
}

// The card read of one controller (task type 36), aimed at it alone.
void OrvoClient::QueueCardRightRead(const QString& strDeviceID)
{
    m_strDrawingDevice = strDeviceID;
    m_pDevOperManager->SetOneDeviceDoors(strDeviceID, kAllDoors);
    m_pDevOperManager->AddTaskGetCardRight();
}

bool OrvoClient::IsDrawingDevice(int nDeviceId) const
{
    if (m_nDevOperState != kDrawingRights)
        return false;
    const QString strId = QString::number(nDeviceId);
    return m_strDrawingDevice == strId || m_drawRightsQueue.contains(strId);
}

// A drawing reads a controller's cards on the login it started with, and a
// changed address or password would end that login under it: the change is
// refused until the drawing has read the controller, rather than queued
// behind it.
QString OrvoClient::ConnectionEditRefusal(const DEVICE& device) const
{
    if (!IsDrawingDevice(device.DEVICE_CODE))
        return QString();
    for (const DEVICE& cached : m_vecDevice)
        if (cached.DEVICE_CODE == device.DEVICE_CODE && !SameConnection(cached, device))
            return Tr("The controller's cards are being drawn: its address, port, user and password can be changed "
                      "when the drawing has ended.");
    return QString();
}

// A controller sends its thousands of cards faster than each could be stored:
// each goes to the job with the cached person its card names, found through
// the card index.
void OrvoClient::QueueDrawnCard(QString, ACCESSRIGHT orvoMessage)
{
    // A card of a read whose drawing was cancelled is not taken.
    if (!m_pDrawnCards)
        return;
    std::optional<STAFF> cached;
    if (const STAFF* pCached = DrawnCardPerson(orvoMessage.CARD_NUMBER))
        cached = *pCached;
    m_pDrawnCards->Add(std::move(orvoMessage), std::move(cached));
}

void OrvoClient::BuildDrawingCardIndex()
{
    m_mapStaffByCard = StaffCardIndex(m_vecStaff);
    m_nStaffIndexSize = m_vecStaff.size();
    m_bStaffIndexValid = true;
    m_nDrawIndexGeneration = m_nStaffCacheGeneration;
}

const STAFF* OrvoClient::DrawnCardPerson(const QString& strCard)
{
    // Most cards of a drawing may be held by nobody yet, and a miss of the
    // card index builds it again (FindStaffByCard: a card edited in place is
    // not in it): once a card, that grew with the site. An index built since
    // the cache last changed holds every card, so a miss there is a miss.
    if (m_nDrawIndexGeneration != m_nStaffCacheGeneration || !m_bStaffIndexValid
        || m_nStaffIndexSize != m_vecStaff.size())
        BuildDrawingCardIndex();
    const QString strKey = CardNumberKey(strCard);
    const int n = m_mapStaffByCard.value(strKey, -1);
    if (n < 0 || !HoldsCardKey(m_vecStaff[size_t(n)], strKey))
        return nullptr;
    return &m_vecStaff[size_t(n)];
}

void OrvoClient::EndDrawnCards(const DownloadEnd& end)
{
    if (m_pDrawnCards) {
        // The rest follows once the job has stored the last card.
        m_pendingDrawEnd = end;
        m_pDrawnCards->EndOfCards();
        return;
    }
    // The drawing was cancelled while this read ran: it ends here.
    EndBatchHint(end.nTotalSize, end.nProgress, end.bError, end.strErrorLine, QString());
    EndDrawing();
}

void OrvoClient::DrawnCardsStored(DrawnCardStore& store, quint64 nGeneration)
{
    m_pDrawnCards = nullptr;
    TakeDrawnPersons(store, nGeneration);
    const QStringList refusals = store.Refusals();
    if (!refusals.isEmpty())
        ShowProcessHint(2, 1, Tr("Operation in progress."), QString(), refusals.join(QStringLiteral("\r\n")));

    if (store.Cancelled()) {
        // The controllers not read yet are not read; the batches stored stay,
        // and the card data they changed reach the other controllers with the
        // next download. A read still running ends the drawing when it ends.
        m_drawRightsQueue.clear();
        m_strOperResult += Tr("Cancelled.") + QStringLiteral(" %1 / %2\r\n").arg(store.Stored()).arg(store.Received());
        if (!m_pendingDrawEnd)
            return;
        const DownloadEnd end = *m_pendingDrawEnd;
        m_pendingDrawEnd.reset();
        EndBatchHint(end.nTotalSize, end.nProgress, end.bError, end.strErrorLine, QString());
        EndDrawing();
        return;
    }
    m_pendingDrawEnd.reset();
    // What the read-back left in the change tables goes to the other
    // controllers; this download belongs to the drawing and does not wait.
    // The drawing ends with it.
    ClearOperDevices();
    std::function<void()> end = std::move(m_drawingEnd);
    m_drawingEnd = nullptr;
    BeginRightDownload([this] { m_pDevOperManager->QueueDownloadRight(1); }, [end](bool) {
        if (end)
            end();
    });
}

void OrvoClient::TakeDrawnPersons(const DrawnCardStore& store, quint64 nGeneration)
{
    const std::vector<DrawnCardStore::Person>& persons = store.Persons();
    if (persons.empty())
        return;
    if (nGeneration != m_nStaffCacheGeneration || store.ReadBackFailed()) {
        // The window changed persons while the cards were stored, or a person
        // stored was not read back as stored: the cache is read again rather
        // than merged with copies taken before.
        ReloadStaffCache();
        return;
    }
    QHash<QString, size_t> changed;
    for (size_t n = 0; n < persons.size(); ++n)
        if (!persons[n].bNew)
            changed.insert(persons[n].staff.OWNER_CODE, n);
    for (STAFF& staff : m_vecStaff) {
        const auto it = changed.constFind(staff.OWNER_CODE);
        if (it == changed.cend())
            continue;
        staff = persons[*it].staff;
        // The names are made again when the person is shown.
        staff.RIGHT_DOOR_NAMES.clear();
        staff.ROLE_RIGHT_TEXT.clear();
    }
    // The person list points into the cache, and is pointed at it again below.
    m_listStaffShow.clear();
    for (const DrawnCardStore::Person& person : persons) {
        if (!person.bNew)
            continue;
        m_vecStaff.push_back(person.staff);
        m_vecStaff.back().RIGHT_DOOR_NAMES.clear();
    }
    StaffCacheChanged();
    RefreshStaffPage();
    // The right list is read again at the end of the drawing's download, and
    // here only when the drawing was cancelled and no download follows.
    if (store.Cancelled())
        RefreshRightPage();
}
