// OrvoClient: the exchange with the customer's database. The sync button gives
// persons without a card the newest card the customer's database lists for
// them, on a job of its own (one customer connection for the run, progress
// and Cancel on the hint, a person whole or untouched); the change-record jobs of the worker loop report here, and each result
// starts the next step: read the changed persons, write the rights they
// produced to the controllers and show the persons again, archive the records.

#include "OrvoClient.h"

#include "BackgroundJob.h"
#include "CDataBase.h"
#include "DeviceOperManager.h"
#include "Helpers.h"
#include "IniConfigHelp.h"
#include "Language.h"
#include "Prompts.h"

#include <QDebug>
#include <QHash>

namespace {

enum SyncJob {
    kJobReload = 1,
    kJobReadPersons = 2,
    kJobArchive = 3,
    kJobCardEvent = 4,
    kJobSetAside = 5,
    kJobConnection = 99,
};

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

QStringList CodesOf(const std::vector<STAFF>& persons)
{
    QStringList codes;
    for (const STAFF& staff : persons)
        codes << staff.OWNER_CODE;
    return codes;
}

}  // namespace

// One run of "Sync cards", shared by the window and the job's thread: the
// window fills it before the start and reads it after the end; in between
// only the job touches it.
struct CardSyncRun
{
    std::vector<STAFF> persons;     // the persons without a card, in list order
    QHash<QString, QString> holders;  // card key -> the holder's name, as the cache knows it
    quint64 nCacheGeneration = 0;   // the person cache's when the run began
    std::vector<STAFF> taken;       // persons whose card was stored
    QStringList repeats;            // cards another person of the cache holds
    QStringList failures;           // one line per person the run could not serve
    QString strStopped;             // the customer's server could not be reached
    bool bCancelled = false;
    int nDone = 0;
};

namespace {

void RunCardSync(BackgroundJob& job, CardSyncRun& run)
{
    CDataBase* pDb = CDataBase::GetInstance();
    const int nTotal = int(run.persons.size());
    job.Progress(0, nTotal);
    // One connection for the whole run, opened once: a server that does not
    // answer holds the run for one login time-out, not one per person.
    if (!pDb->OpenSyncForThisThread(&run.strStopped))
        return;
    for (STAFF& staff : run.persons) {
        if (job.IsCancelled()) {
            run.bCancelled = true;
            return;
        }
        QString strCard, strError;
        if (!pDb->NewestCustomerCard(staff.OWNER_CODE, &strCard, &strError)) {
            // A server gone in the middle ends the run: each further person
            // would wait for it again.
            if (pDb->GetSyncFailure().strSqlState == QLatin1String("08001")) {
                run.strStopped = strError;
                return;
            }
            run.failures << strError;
        } else if (!strCard.isEmpty()) {
            // The window's cache may know a card the database does not (a
            // change not yet stored elsewhere): asked before the store, so
            // that a refused card is stored nowhere.
            const auto held = run.holders.constFind(CardNumberKey(strCard));
            if (held != run.holders.constEnd()) {
                run.repeats << held.value() + "/" + strCard + "/ " + staff.OWNER_Name + ":" + Tr("person card repeat");
            } else if (!pDb->StoreCustomerCard(&staff, strCard, &strError)) {
                run.failures << strError;
            } else if (!staff.CARD_NUMBER.isEmpty()) {
                // (Empty: the person was given a card meanwhile, and keeps it.)
                run.holders.insert(CardNumberKey(strCard), staff.OWNER_Name);
                run.taken.push_back(staff);
            }
        }
        ++run.nDone;
        if (!job.Progress(run.nDone, nTotal) && run.nDone < nTotal) {
            run.bCancelled = true;
            return;
        }
    }
}

}  // namespace

void OrvoClient::OnBtnClickSync()
{
    // Only the card-change table of sync type 1 has card numbers to take; the
    // page shows the button nowhere else.
    if (!SyncCardsAvailable()) {
        OnAlert(Tr("No connection to the customer's database is configured."));
        return;
    }
    if (RefuseWhileJobRuns())
        return;
    auto pRun = std::make_shared<CardSyncRun>();
    for (const STAFF& staff : m_vecStaff) {
        if (staff.CARD_NUMBER.isEmpty())
            pRun->persons.push_back(staff);
        for (const QString& strKey : CardNumberKeys(staff.CARD_NUMBER))
            pRun->holders.insert(strKey, staff.OWNER_Name);
    }
    pRun->nCacheGeneration = m_nStaffCacheGeneration;
    ShowProcessHint(1, 0, Tr("Operation in progress."), Tr("wait..."), QString());
    auto pJob = std::make_unique<BackgroundJob>();
    BackgroundJob* pRunning = pJob.get();
    if (!RunJob(
            std::move(pJob), [this, pRun](BackgroundJob*) { FinishCardSync(*pRun); },
            [pRunning, pRun] { pRunning->Start([pRunning, pRun] { RunCardSync(*pRunning, *pRun); }); }))
        RefusedJobStart();
}

void OrvoClient::FinishCardSync(const CardSyncRun& run)
{
    // Stored already, each where the person still had no card: the cache
    // takes the cards as the database holds them. With no person of the
    // cache changed since the run began, that is the card stored; a person
    // saved meanwhile (a dialog opened before the card was stored may have
    // saved another card or none over it) has its card read again.
    QHash<QString, QString> stored;
    for (const STAFF& taken : run.taken)
        stored.insert(taken.OWNER_CODE, taken.CARD_NUMBER);
    QStringList failures = run.failures;
    if (!stored.isEmpty() && m_nStaffCacheGeneration != run.nCacheGeneration) {
        stored.clear();
        if (!CDataBase::GetInstance()->GetStaffCards(CodesOf(run.taken), &stored))
            failures << Tr("DB OPERATOR error:") + CDataBase::GetInstance()->GetLastError();
    }
    QHash<QString, size_t> cached;
    for (size_t n = 0; n < m_vecStaff.size(); ++n)
        cached.insert(m_vecStaff[n].OWNER_CODE, n);
    bool bChanged = false;
    for (auto card = stored.cbegin(); card != stored.cend(); ++card) {
        const auto it = cached.constFind(card.key());
        if (it == cached.constEnd() || m_vecStaff[it.value()].CARD_NUMBER == card.value())
            continue;
        STAFF& staff = m_vecStaff[it.value()];
        staff.CARD_NUMBER = card.value();
        bChanged = true;
        EmitPageRow(QStringLiteral("ChangeStaffToList"), StaffRow(staff, 0));
    }
    if (bChanged)
        StaffCacheChanged();
    const QString strInProgress = Tr("Operation in progress.");
    const QString strWait = Tr("wait...");
    for (const QString& strFailure : failures)
        ShowProcessHint(2, 1, strInProgress, strWait, strFailure);
    if (!run.repeats.isEmpty())
        OnAlert(run.repeats.join(QLatin1Char('\n')));
    if (!run.strStopped.isEmpty()) {
        ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), run.strStopped);
        return;
    }
    ShowProcessHint(1, 1, Tr("Finish"), Tr("Finish"), QStringLiteral("ok"));
    // A cancel is no failure: the hint says how far the run came.
    if (run.bCancelled)
        m_pPrompts->SetHintText(Tr("Cancelled.") + QStringLiteral(" %1 / %2").arg(run.nDone).arg(run.persons.size()));
}

bool OrvoClient::SyncCardsAvailable()
{
    return IniConfigHelp().GetSyncType().trimmed() == QLatin1String("1");
}

void OrvoClient::SqlHelperSendFinshedResult(int nFinType, int nFinResult, QString sFinError)
{
    const bool bOK = nFinResult == 1;
    CDataBase* pDb = CDataBase::GetInstance();
    QString strMessage;
    switch (nFinType) {
    case kJobReload:
        strMessage = Tr("Reader t_changerecord error:");
        if (bOK)
            pDb->LMTQReadChangePerson();
        else
            m_bSyncRunning = false;
        break;
    case kJobReadPersons:
        strMessage = Tr("update right data error:");
        if (!bOK) {
            m_bSyncRunning = false;
            // Nothing staged ends the cycle without a failure: a failure
            // after it is told again.
            if (sFinError.isEmpty())
                m_bSyncFailureTold = false;
            break;
        }
        // The rights of the changed persons go to every controller; the end of
        // that download archives the change records (download_progress.cpp).
        // A download already running ends first, so that its end does not
        // archive records whose rights were never written: this one is marked
        // as the sync's only when it starts.
        ClearOperDevices();
        StartRightOperation([this] {
            m_bSyncDownload = true;
            m_pDevOperManager->QueueDownloadRight(1);
        });
        ReloadStaffCache();
        break;
    case kJobArchive:
        strMessage = Tr("update History data error:");
        m_bSyncRunning = false;
        if (bOK && sFinError.isEmpty())
            m_bSyncFailureTold = false;
        break;
    case kJobCardEvent:
        strMessage = Tr("sync cardevent data error:");
        break;
    case kJobSetAside:
        // Each row once, when it is refused anew: the next sync takes it
        // again, and it goes through once its card is free.
        if (!sFinError.isEmpty())
            OnAlert(Tr("Change records kept for the next sync, not taken in:") + QLatin1Char('\n') + sFinError);
        return;
    case kJobConnection:
        // Told once per outage by the database object already.
        if (!sFinError.isEmpty())
            OnAlert(sFinError);
        return;
    default:
        return;
    }
    if (!sFinError.isEmpty())
        TellSyncFailure(strMessage + sFinError);
}

void OrvoClient::TellSyncFailure(const QString& strText)
{
    // A box holds the page's script queue while it is open: the same failure
    // every few minutes would keep the window from showing anything else.
    if (m_bSyncFailureTold) {
        qWarning().noquote() << "customer database exchange:" << strText;
        return;
    }
    m_bSyncFailureTold = true;
    OnAlert(strText);
}

void OrvoClient::EndSyncAfterFailedDownload()
{
    // The change records stay unarchived and are read again; a chain left
    // marked as running would never start again while the program runs.
    m_bSyncRunning = false;
    TellSyncFailure(Tr("update right data error:")
                    + Tr("A controller did not take the rights of the changed persons; their change records are taken "
                         "again by the next sync."));
}
