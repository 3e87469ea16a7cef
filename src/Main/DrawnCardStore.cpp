#include "DrawnCardStore.h"

#include "CDataBase.h"
#include "Helpers.h"
#include "PersonDefaults.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QSet>

namespace {

// A fingerprint the controller holds is taken over only as a whole template.
constexpr int kFingerprintTemplateSize = 512;
// How long the job waits for cards before it looks at a cancel again: the
// hint's Cancel only sets the job's flag.
constexpr int kCancelLookMs = 100;

// One field taken over from the card record, and the field to store when it
// changed; true then.
template <typename T>
bool TakeOver(T& field, const T& value, std::optional<T>& stored)
{
    if (field == value)
        return false;
    field = value;
    stored = value;
    return true;
}

bool TakeOverFingerprint(QString& strField, const QString& strRecord, std::optional<QString>& stored)
{
    if (!strField.isEmpty() || strRecord.size() != kFingerprintTemplateSize)
        return false;
    strField = strRecord;
    stored = strRecord;
    return true;
}

// A card no person has: a person named after the card, with the card data
// the controller holds.
STAFF PersonOfCard(const ACCESSRIGHT& record, const QString& strKey)
{
    STAFF staff = NewStaffRecord(record.CARD_NUMBER, record.CARD_NUMBER, strKey);
    staff.OWNER_ACCESS_RIGHT_STATE = 1;
    staff.CARD_TYPE = record.CARD_TYPE;
    staff.PASSWORD = record.PASSWORD;
    staff.ORVOSTATUS = record.ORVOSTATUS;
    staff.START_DATE = record.START_DATE.date();
    staff.END_DATE = record.END_DATE.date();
    staff.FirstEnter = record.FirstEnter;
    staff.FingerPrint1Data = record.FingerPrint1Data;
    staff.FingerPrint2Data = record.FingerPrint2Data;
    staff.FingerPrint3Data = record.FingerPrint3Data;
    staff.USE_NUMBER = record.USE_NUMBER;
    return staff;
}

}  // namespace

DrawnCardStore::DrawnCardStore(QObject* parent) : BackgroundJob(parent) {}

DrawnCardStore::~DrawnCardStore()
{
    Stop();
}

void DrawnCardStore::Start()
{
    BackgroundJob::Start([this] { Run(); });
}

void DrawnCardStore::Add(ACCESSRIGHT record, std::optional<STAFF> cached)
{
    QMutexLocker lock(&m_mutex);
    if (m_bEnd)
        return;
    m_incoming.push_back(Card{std::move(record), std::move(cached)});
    ++m_nReceived;
    if (m_incoming.size() >= size_t(kCardsPerBatch))
        m_cardsCame.wakeOne();
}

void DrawnCardStore::EndOfCards()
{
    QMutexLocker lock(&m_mutex);
    m_bEnd = true;
    m_cardsCame.wakeOne();
}

int DrawnCardStore::Received() const
{
    QMutexLocker lock(&m_mutex);
    return m_nReceived;
}

QStringList DrawnCardStore::Refusals() const
{
    QStringList lines;
    for (int i = 0; i < m_reasons.size(); ++i)
        lines << QStringLiteral("%1 (%2)").arg(m_reasons.at(i)).arg(m_reasonCounts.at(i));
    return lines;
}

bool DrawnCardStore::TakeCards(std::deque<Card>* pCards, bool* pbLast)
{
    QMutexLocker lock(&m_mutex);
    while (pCards->size() + m_incoming.size() < size_t(kCardsPerBatch) && !m_bEnd) {
        if (IsCancelled())
            return false;
        m_cardsCame.wait(&m_mutex, QDeadlineTimer(kCancelLookMs));
    }
    while (!m_incoming.empty()) {
        pCards->push_back(std::move(m_incoming.front()));
        m_incoming.pop_front();
    }
    *pbLast = m_bEnd;
    return !IsCancelled();
}

void DrawnCardStore::Run()
{
    // Cards taken from the window wait here until a batch of them goes.
    std::deque<Card> cards;
    bool bLast = false;
    while (!bLast || !cards.empty()) {
        if (cards.size() < size_t(kCardsPerBatch) && !bLast && !TakeCards(&cards, &bLast)) {
            m_bCancelled = true;
            return;
        }
        // A batch holds each person once: a card of a person the batch
        // already changes waits for the next, which starts from this one.
        std::vector<Planned> plans;
        QHash<QString, Planned> byKey;
        QSet<QString> codes;
        size_t nCards = 0;
        int nNothing = 0;
        while (nCards < cards.size() && plans.size() < size_t(kCardsPerBatch)) {
            Planned plan = Plan(cards[nCards], byKey);
            if (!plan.Nothing() && codes.contains(plan.after.OWNER_CODE))
                break;
            ++nCards;
            if (plan.Nothing()) {
                ++nNothing;
                continue;
            }
            codes.insert(plan.after.OWNER_CODE);
            byKey.insert(plan.strKey, plan);
            plans.push_back(std::move(plan));
        }
        QString strError;
        if (plans.empty() || Store(plans, &strError)) {
            ReadBack(&plans);
            for (const Planned& plan : plans)
                Took(plan);
        } else {
            // The batch was refused: card by card, each against what the
            // cards before it stored.
            for (size_t n = 0; n < nCards; ++n) {
                std::vector<Planned> one{Plan(cards[n], {})};
                if (one.front().Nothing())
                    continue;
                if (Store(one, &strError)) {
                    ReadBack(&one);
                    Took(one.front());
                } else {
                    Refused(strError);
                }
            }
        }
        cards.erase(cards.begin(), cards.begin() + std::ptrdiff_t(nCards));
        m_nTaken += int(nCards);
        if (!Progress(m_nTaken, Received())) {
            m_bCancelled = true;
            return;
        }
    }
}

DrawnCardStore::Planned DrawnCardStore::Plan(const Card& card, const QHash<QString, Planned>& batch) const
{
    Planned plan;
    ACCESSRIGHT record = card.record;
    // A controller's card finds its person in the one form both are compared
    // in, whole: a longer card is not another card that ends alike.
    plan.strKey = CardNumberKey(record.CARD_NUMBER);
    plan.strCard = record.CARD_NUMBER;
    plan.strDevice = QString::number(record.DEVICE_CODE);
    const QString strEntry =
        QStringLiteral("%1:%2:%3").arg(record.TIME_TEMPLATE_ID).arg(record.DEVICE_CODE).arg(record.DOOR_CODE);
    const QString strDevicePart = QLatin1Char(':') + plan.strDevice + QLatin1Char(':');

    // A card of a person this batch changes already finds that change, and
    // the batch ends before it (one change of a person per batch).
    const STAFF* pBase = nullptr;
    if (const auto it = batch.constFind(plan.strKey); it != batch.cend())
        pBase = &it->after;
    else if (const auto at = m_personByKey.constFind(plan.strKey); at != m_personByKey.cend())
        pBase = &m_persons[size_t(*at)].staff;
    else if (card.cached) {
        const auto byCode = m_personByCode.constFind(card.cached->OWNER_CODE);
        pBase = byCode != m_personByCode.cend() ? &m_persons[size_t(*byCode)].staff : &*card.cached;
    }

    if (!pBase) {
        plan.bNew = true;
        plan.after = PersonOfCard(record, plan.strKey);
        plan.after.DOOR_RIGHT_DOOR = strEntry;
        plan.bRight = true;
        record.OWNER_CODE = record.CARD_NUMBER;
        plan.right = record;
        return plan;
    }

    record.OWNER_CODE = pBase->OWNER_CODE;
    STAFF changed = *pBase;
    // What the controller holds otherwise than the person as this drawing
    // knows it is taken over, and that alone is stored: the person may have
    // been changed elsewhere since the window read it.
    StaffFields& fields = plan.fields;
    bool bChanged = false;
    bChanged |= TakeOver(changed.CARD_TYPE, record.CARD_TYPE, fields.CARD_TYPE);
    bChanged |= TakeOver(changed.PASSWORD, record.PASSWORD, fields.PASSWORD);
    bChanged |= TakeOver(changed.ORVOSTATUS, record.ORVOSTATUS, fields.ORVOSTATUS);
    bChanged |= TakeOver(changed.START_DATE, record.START_DATE.date(), fields.START_DATE);
    bChanged |= TakeOver(changed.END_DATE, record.END_DATE.date(), fields.END_DATE);
    bChanged |= TakeOver(changed.FirstEnter, record.FirstEnter, fields.FirstEnter);
    bChanged |= TakeOverFingerprint(changed.FingerPrint1Data, record.FingerPrint1Data, fields.emptyFingerprints[0]);
    bChanged |= TakeOverFingerprint(changed.FingerPrint2Data, record.FingerPrint2Data, fields.emptyFingerprints[1]);
    bChanged |= TakeOverFingerprint(changed.FingerPrint3Data, record.FingerPrint3Data, fields.emptyFingerprints[2]);
    bChanged |= TakeOver(changed.USE_NUMBER, record.USE_NUMBER, fields.USE_NUMBER);
    changed.OWNER_ACCESS_RIGHT_STATE = 1;
    fields.OWNER_ACCESS_RIGHT_STATE = 1;
    // The person's rights on the other controllers are written again, so that
    // the card data reach them too.
    plan.bChanged = bChanged;
    plan.after = changed;

    const QString strRights = changed.DOOR_RIGHT_DOOR + QLatin1Char(',');
    if (strRights.contains(strEntry + QLatin1Char(',')))
        return plan;
    plan.bRight = true;
    plan.right = record;
    if (!strRights.contains(strDevicePart)) {
        // As the database's summary reads: no comma before a first right.
        if (!plan.after.DOOR_RIGHT_DOOR.isEmpty())
            plan.after.DOOR_RIGHT_DOOR += QLatin1Char(',');
        plan.after.DOOR_RIGHT_DOOR += strEntry;
        return plan;
    }
    QStringList entries = changed.DOOR_RIGHT_DOOR.split(QLatin1Char(','));
    for (QString& strOld : entries) {
        if (strOld.section(QLatin1Char(':'), 1, 1) == plan.strDevice) {
            strOld = strEntry;
            break;
        }
    }
    plan.after.DOOR_RIGHT_DOOR = entries.join(QLatin1Char(','));
    return plan;
}

bool DrawnCardStore::Store(const std::vector<Planned>& plans, QString* pError)
{
    CDataBase::DrawnCardBatch batch;
    for (const Planned& plan : plans) {
        if (plan.bNew)
            batch.newPersons.push_back(plan.after);
        else if (plan.bChanged)
            batch.changedPersons.push_back({plan.after.OWNER_CODE, plan.fields, plan.strDevice, plan.strCard});
        if (plan.bRight)
            batch.rights.push_back(plan.right);
    }
    // The thread's own connection, and its own last error.
    CDataBase* pDb = CDataBase::GetInstance();
    if (pDb->StoreDrawnCards(batch))
        return true;
    *pError = pDb->GetLastError();
    return false;
}

void DrawnCardStore::ReadBack(std::vector<Planned>* pPlans)
{
    // The persons as stored now: the store wrote only what it took over, and
    // the window's cache takes the rest as another client may have left it.
    QStringList codes;
    for (const Planned& plan : *pPlans)
        codes << plan.after.OWNER_CODE;
    std::vector<STAFF> stored;
    if (!CDataBase::GetInstance()->ReadStoredStaffs(codes, &stored)) {
        m_bReadBackFailed = true;
        return;
    }
    QHash<QString, const STAFF*> byCode;
    for (const STAFF& staff : stored)
        byCode.insert(staff.OWNER_CODE, &staff);
    for (Planned& plan : *pPlans) {
        if (const STAFF* pStored = byCode.value(plan.after.OWNER_CODE))
            plan.after = *pStored;
        else
            // Deleted right after the store: the window reads the persons again.
            m_bReadBackFailed = true;
    }
}

void DrawnCardStore::Took(const Planned& plan)
{
    ++m_nStored;
    const auto at = m_personByCode.constFind(plan.after.OWNER_CODE);
    if (at != m_personByCode.cend()) {
        m_persons[size_t(*at)].staff = plan.after;
        m_personByKey.insert(plan.strKey, *at);
        return;
    }
    const int n = int(m_persons.size());
    m_persons.push_back(Person{plan.after, plan.bNew});
    m_personByCode.insert(plan.after.OWNER_CODE, n);
    m_personByKey.insert(plan.strKey, n);
}

void DrawnCardStore::Refused(const QString& strError)
{
    const qsizetype n = m_reasons.indexOf(strError);
    if (n >= 0) {
        ++m_reasonCounts[n];
        return;
    }
    m_reasons << strError;
    m_reasonCounts << 1;
}
