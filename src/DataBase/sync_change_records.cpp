// CDataBase: the jobs of the customer's change-record system (sync type 3).
// The customer's SQL Server lists in t_changerecord which user, with which
// card, may open the controllers of which addresses, and for how long. Three
// jobs on the worker loop take these changes in: reload them into the staging
// table, turn the staged rows into persons and pending rights on all doors of
// the named controllers, and, once the controllers were written, archive them.
// The main window chains the jobs by their results (SendFinshedResult 1 to 3).

#include "CDataBase.h"

#include "Helpers.h"
#include "IniConfigHelp.h"
#include "KWConcreteTask.h"
#include "SqlQuote.h"
#include "SyncDialect.h"

#include <QDateTime>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace {

enum ChangeRecordJob
{
    kReloadJob = 1,
    kReadPersonsJob = 2,
    kFinishJob = 3,
    kSetAsideRecords = 5,
};

// Staged rows stored together in one set of statements; a part the database
// refuses goes row by row.
constexpr size_t kRecordsPerPart = 200;

const char* const kDateFormat = "yyyy-MM-dd";

// A validity of the customer row: its date, or empty when it has none.
QString ValidityDate(const QVariant& value)
{
    if (value.isNull() || value.toString().trimmed().isEmpty())
        return QString();
    const QDateTime time = value.toDateTime();
    if (time.isValid())
        return time.toString(kDateFormat);
    const QDate date = value.toDate();
    return date.isValid() ? date.toString(kDateFormat) : QString();
}

}  // namespace

// --- Posting ------------------------------------------------------------------------------

void CDataBase::LMTQReloadChangeRecord()
{
    if (m_nSyncType != 3)
        return;
    int nLastId = 0;
    {
        IniConfigHelp ini;
        nLastId = ini.GetChangeRecordNo();
    }
    PostWorkerTask(Quillmoor::MakeMemberTask(&CDataBase::Task_LMTQReloadChangeRecord, this, nLastId),
                   "&CDataBase::Task_LMTQReloadChangeRecord", "CDataBase::LMTQReloadChangeRecord", __LINE__);
}

void CDataBase::LMTQReadChangePerson()
{
    if (m_nSyncType != 3)
        return;
    PostWorkerTask(Quillmoor::MakeMemberTask(&CDataBase::Task_LMTQReadChangePerson, this),
                   "&CDataBase::Task_LMTQReadChangePerson", "CDataBase::LMTQReadChangePerson", __LINE__);
}

void CDataBase::LMTQFinishedChangePerson()
{
    if (m_nSyncType != 3)
        return;
    PostWorkerTask(Quillmoor::MakeMemberTask(&CDataBase::Task_LMTQFinishedChangePerson, this),
                   "&CDataBase::Task_LMTQFinishedChangePerson", "CDataBase::LMTQFinishedChangePerson", __LINE__);
}

// --- Job 1: reload --------------------------------------------------------------------------

void CDataBase::Task_LMTQReloadChangeRecord(int nLastId)
{
    QSqlDatabase syncDb = SyncThreadConnection();
    QSqlQuery syncQuery(syncDb);
    syncQuery.setForwardOnly(true);
    // The statement depends on the server behind the connection: open it first.
    if (!SyncReady(syncDb, false)
        || !ExecSyncSql(&syncQuery, SyncStatements::NextChangeRecords(SyncDialectOf(syncDb), nLastId),
                        kSyncConnection, false)) {
        emit SendFinshedResult(kReloadJob, 0, GetSyncFailure().strText);
        return;
    }

    QSqlQuery query(ThreadConnection());
    int nLastRead = 0;
    while (syncQuery.next()) {
        nLastRead = syncQuery.value(0).toInt();
        const QString strUser = syncQuery.value(1).toString();
        const QString strCard = syncQuery.value(2).toString();
        const QString strAddresses = syncQuery.value(6).toString();
        if (strUser.trimmed().isEmpty() || strCard.trimmed().isEmpty() || strAddresses.trimmed().isEmpty())
            continue;
        QString strName = syncQuery.value(7).toString();
        if (strName.trimmed().isEmpty())
            strName = strUser;
        QString strControllerCard;
        FormatCardNumber(strCard, strControllerCard);
        // The card the person gets, in the one case cards are stored in.
        strControllerCard = CustomerCardNumber(strControllerCard);

        // A later row of the same user replaces the one staged before.
        const QString strSql =
            QString("INSERT INTO ACM_LMTQ_CHANGERECORD(PWID,USERID,CARDID,TOVANA_CARDID,USERNAME, START_TIME,END_TIME, "
                    "USER_Type, DEV_IP)    VALUES(%1,%2,%3,%4,%5,%6,%7,%8,%9)     ON DUPLICATE KEY UPDATE      "
                    "PWID = %1,CARDID = %3,TOVANA_CARDID  = %4,USERNAME = %5, START_TIME = %6,END_TIME = %7, "
                    "USER_Type = %8, DEV_IP  = %9 ")
                .arg(SqlQuote::Text(QString::number(nLastRead)), SqlQuote::Text(strUser), SqlQuote::Text(strCard),
                     SqlQuote::Text(strControllerCard), SqlQuote::Text(strName),
                     SqlQuote::Text(ValidityDate(syncQuery.value(3))), SqlQuote::Text(ValidityDate(syncQuery.value(4))),
                     SqlQuote::Text(QString::number(syncQuery.value(5).toInt())), SqlQuote::Text(strAddresses));
        if (!ExecSql(&query, strSql, false)) {
            // The position stays: the next reload reads these rows again.
            emit SendFinshedResult(kReloadJob, 0, StatementFailure(query));
            return;
        }
    }
    if (nLastRead > 0) {
        IniConfigHelp ini;
        ini.SetChangeRecordNo(nLastRead);
    }
    emit SendFinshedResult(kReloadJob, 1, QString());
}

// --- Job 2: persons and rights ----------------------------------------------------------------

void CDataBase::Task_LMTQReadChangePerson()
{
    ChangeRecordIntake intake;
    QString strError;
    if (!ImportChangeRecordPersons(&intake, &strError)) {
        emit SendFinshedResult(kReadPersonsJob, 0, strError);
        return;
    }
    if (!intake.setAside.isEmpty())
        emit SendFinshedResult(kSetAsideRecords, 0, intake.setAside.join(QLatin1Char('\n')));
    // Nothing stored (nothing staged, or every row set aside): the cycle
    // ends without writing to the controllers.
    emit SendFinshedResult(kReadPersonsJob, intake.nStored > 0 ? 1 : 0, QString());
}

bool CDataBase::ImportChangeRecordPersons(ChangeRecordIntake* pIntake, QString* pError)
{
    QString strCardPwd;
    {
        IniConfigHelp ini;
        strCardPwd = ini.GetChangeRecordCardPwd();
    }
    // One transaction for the intake, a savepoint for each part and each row
    // tried alone: a row the database refuses is taken back alone and set
    // aside, and the rows that pass are stored; a connection lost (or a
    // deadlock's victim) stores nothing, and the staged rows wait for the
    // next cycle.
    const bool bDone = RunInTransaction([&] {
        *pIntake = ChangeRecordIntake();
        QSqlQuery query(ThreadConnection());
        query.setForwardOnly(true);
        if (!ExecThreadSql(query, "SELECT DEVICE_CODE,DEVICE_IP FROM  acm_dev_control  "))
            return false;
        QMap<QString, QString> deviceByAddress;
        while (query.next()) {
            const QString strAddress = query.value(1).toString().trimmed();
            if (!strAddress.isEmpty())
                deviceByAddress.insert(strAddress, query.value(0).toString());
        }
        // Locked to the commit: another client's intake of the same rows
        // waits for this one, and then finds what this one left.
        if (!ExecThreadSql(query, "SELECT USERID, CARDID, TOVANA_CARDID, DEV_IP, REFUSAL FROM ACM_LMTQ_CHANGERECORD "
                                  "ORDER BY PWID, USERID FOR UPDATE"))
            return false;
        std::vector<StagedChangeRecord> fresh, refusedBefore;
        while (query.next()) {
            StagedChangeRecord record;
            record.strUser = query.value(0).toString();
            record.strCard = query.value(1).toString();
            record.strControllerCard = query.value(2).toString();
            record.strRefusal = query.value(4).toString();
            // A right on all four doors of every named controller, time
            // group 0 on each; a controller named twice gets one.
            for (const QString& strPart : query.value(3).toString().split(QLatin1Char(','))) {
                const auto found = deviceByAddress.constFind(strPart.trimmed());
                if (found != deviceByAddress.constEnd() && !record.devices.contains(found.value()))
                    record.devices << found.value();
            }
            (record.strRefusal.isEmpty() ? fresh : refusedBefore).push_back(record);
        }
        pIntake->nStaged = int(fresh.size() + refusedBefore.size());
        if (pIntake->nStaged == 0)
            return true;

        std::vector<const StagedChangeRecord*> stored;
        std::vector<std::pair<const StagedChangeRecord*, QString>> refused;
        // One row alone: stored, or taken back and set aside with the
        // database's reason. False when the transaction is gone.
        const auto storeAlone = [&](const StagedChangeRecord& record) {
            if (!SetSavepoint(QStringLiteral("intake_row")))
                return false;
            if (StoreChangeRecords({record}, strCardPwd, true)) {
                stored.push_back(&record);
                return true;
            }
            if (ThreadTransactionLost())
                return false;
            const QString strReason = LastError();
            if (!RollbackToSavepoint(QStringLiteral("intake_row")))
                return false;
            refused.emplace_back(&record, strReason);
            return true;
        };
        // The rows no intake refused yet, a part at a time in a few
        // statements; a part the database refuses goes row by row. A row
        // refused before is tried alone: in a part it would send the part
        // row by row in every cycle until its card is free.
        for (size_t nFrom = 0; nFrom < fresh.size(); nFrom += kRecordsPerPart) {
            const size_t nTo = std::min(fresh.size(), nFrom + kRecordsPerPart);
            const std::vector<StagedChangeRecord> part(fresh.begin() + nFrom, fresh.begin() + nTo);
            if (part.size() > 1) {
                if (!SetSavepoint(QStringLiteral("intake_part")))
                    return false;
                if (StoreChangeRecords(part, strCardPwd, false)) {
                    for (size_t i = nFrom; i < nTo; ++i)
                        stored.push_back(&fresh[i]);
                    continue;
                }
                if (ThreadTransactionLost() || !RollbackToSavepoint(QStringLiteral("intake_part")))
                    return false;
            }
            for (size_t i = nFrom; i < nTo; ++i) {
                if (!storeAlone(fresh[i]))
                    return false;
            }
        }
        for (const StagedChangeRecord& record : refusedBefore) {
            if (!storeAlone(record))
                return false;
        }
        // A card given again is ordinary in the customer's records: a row
        // refused for a card that a row stored after it gave up goes
        // through now.
        if (!refused.empty() && !stored.empty()) {
            for (const auto& entry : std::exchange(refused, {})) {
                if (!storeAlone(*entry.first))
                    return false;
            }
        }

        // A row refused keeps its reason; the operator hears of a refusal
        // once, when it is new or its reason changed (another holder, say).
        for (const auto& [pRecord, strReason] : refused) {
            if (strReason != pRecord->strRefusal)
                pIntake->setAside << pRecord->strUser + " (" + pRecord->strCard + "): " + strReason;
            if (strReason != pRecord->strRefusal
                && !ExecThreadSql(query, "UPDATE ACM_LMTQ_CHANGERECORD SET REFUSAL = " + SqlQuote::Text(strReason)
                                             + " WHERE USERID = " + SqlQuote::Text(pRecord->strUser)))
                return false;
        }
        QStringList cleared;
        for (const StagedChangeRecord* pRecord : stored) {
            if (!pRecord->strRefusal.isEmpty())
                cleared << SqlQuote::Text(pRecord->strUser);
        }
        if (!cleared.isEmpty()
            && !ExecThreadSql(query, "UPDATE ACM_LMTQ_CHANGERECORD SET REFUSAL = NULL WHERE USERID IN ("
                                         + cleared.join(QLatin1Char(',')) + ")"))
            return false;
        pIntake->nStored = int(stored.size());
        return true;
    });
    if (!bDone) {
        *pIntake = ChangeRecordIntake();
        *pError = LastError();
    }
    return bDone;
}

bool CDataBase::StoreChangeRecords(const std::vector<StagedChangeRecord>& records, const QString& strCardPwd,
                                   bool bCheckCards)
{
    QStringList users;
    QStringList rights;
    for (const StagedChangeRecord& record : records) {
        const QString strUser = SqlQuote::Text(record.strUser);
        users << strUser;
        for (const QString& strDevice : record.devices)
            rights << QString("(%1,15,%2,'00000000',1,-1)").arg(strUser, SqlQuote::Text(strDevice));
    }
    const QString strIn = users.join(QLatin1Char(','));
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);

    // The persons stored already, locked to the commit: the cards they held
    // decide what the store drops, and the controllers that hold their card
    // records are written again.
    if (!ExecThreadSql(query, "SELECT OWNER_CODE, CARD_NUMBER, OLD_CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE IN ("
                                  + strIn + ") FOR UPDATE"))
        return false;
    // The person table compares codes without their letter case.
    struct Held
    {
        QString strCode;     // as the person is stored
        QString strCards;    // held
        QString strDropped;  // dropped before
    };
    QHash<QString, Held> held;
    while (query.next())
        held.insert(query.value(0).toString().toCaseFolded(),
                    {query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    const auto heldBy = [&held](const StagedChangeRecord& record) {
        const auto it = held.constFind(record.strUser.toCaseFolded());
        return it == held.constEnd() ? nullptr : &it.value();
    };
    // Alone, a row's card is checked first, so that the operator is told
    // the holder by name; the triggers hold all the same.
    if (bCheckCards) {
        std::vector<CardClaim> claims;
        for (const StagedChangeRecord& record : records) {
            const Held* pHeld = heldBy(record);
            claims.push_back({pHeld ? pHeld->strCode : QString(), record.strControllerCard,
                              pHeld ? pHeld->strCards : QString()});
        }
        if (!RefuseCardsOfOthers(claims))
            return false;
    }

    // A validity the customer left open is no date: the date columns take
    // NULL, not an empty text. An existing person gets the name, the card
    // and the validity only.
    const QString strPersons =
        "INSERT INTO ACM_owner (OWNER_CODE, OWNER_Name, OWNER_SEX, OWNER_TEL, OWNER_EMAIL, OWNER_BIRTHDAY, "
        "OWNER_ADDRESS, OWNER_PIC, DEPT_ID, DEPT_FULL_NAME, ENGLISH_NAME, NATION, NATIVE_PLACE, CERTIFICATE_TYPE, "
        "IDENTITY_CARD, SOCIAL_SAFE_ID, COMPANY, POSITION, POLITY_DEGREE, EDUCATIONAL, OWNER_LEVEL, TYPE, "
        "CARD_NUMBER, CARD_TYPE, USE_NUMBER, START_DATE, END_DATE, JOB_DATE, LEAVE_OFFICE_DATE, PASSWORD, "
        "PANIC_CODE, ORVOSTATUS, ATTSTATUS, SUBSYSTEM, FINGER_MARK, STATUS, MEMO, OWNER_ACCESS_RIGHT_STATE, "
        "FingerPrint1Data, FingerPrint2Data, FingerPrint3Data, FingerPrint1Property, FingerPrint2Property, "
        "FingerPrint3Property, FirstEnter, SUPERPASSWORD) "
        "SELECT USERID, USERNAME, '0', '', '', '1990-10-29', '', '', '', '', 'englishname', '', '', '0', '', '', "
        "'', '', '1', '', '1', 1, TOVANA_CARDID, '0', '255', NULLIF(START_TIME, ''), NULLIF(END_TIME, ''), "
        "NULLIF(START_TIME, ''), NULLIF(END_TIME, ''), "
        + SqlQuote::Text(strCardPwd)
        + ", '', '0', '0', '111', '1', '1', '', '2', '', '', '', '', '', '', '0', '' "
          "FROM ACM_LMTQ_CHANGERECORD WHERE USERID IN ("
        + strIn
        + ") ORDER BY PWID, USERID "
          "ON DUPLICATE KEY UPDATE ACM_owner.OWNER_Name= ACM_LMTQ_CHANGERECORD.USERNAME,  ACM_owner.CARD_NUMBER= "
          "ACM_LMTQ_CHANGERECORD.TOVANA_CARDID,  ACM_owner.START_DATE= NULLIF(ACM_LMTQ_CHANGERECORD.START_TIME, ''), "
          "ACM_owner.END_DATE= NULLIF(ACM_LMTQ_CHANGERECORD.END_TIME, '')";
    const QString strCompanions =
        "INSERT IGNORE INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) SELECT USERID, 0, "
        "'',''   FROM  ACM_LMTQ_CHANGERECORD WHERE USERID IN (" + strIn + ")";
    // Every committed right of a staged user is queued for deletion. A change
    // row the user has already is overwritten: left as it was, it would stop
    // this statement on its key in every cycle. Its written mark goes, or the
    // commit would take a deletion as done that no controller has seen; the
    // record number a controller gave it is kept, since that is where the
    // controller holds the card.
    const QString strChangeTable = DeviceChangeTable();
    const QString strDeletions =
        "INSERT INTO " + strChangeTable
        + "(OWNER_CODE,DOOR_CODE, DEVICE_CODE,TIME_TEMPLATE_ID,Oper_Type,RecNumber)  SELECT OWNER_CODE,DOOR_CODE, "
          "DEVICE_CODE,TIME_TEMPLATE_ID,3,RecNumber from acm_access_device_right  where OWNER_CODE IN ("
        + strIn
        + ") ON DUPLICATE KEY UPDATE DOOR_CODE = VALUES(DOOR_CODE), TIME_TEMPLATE_ID = VALUES(TIME_TEMPLATE_ID), "
          "Oper_Type = 3, SyncOK = 0, BASE_RIGHT = NULL, RecNumber = IF("
        + strChangeTable + ".RecNumber = -1, VALUES(RecNumber), " + strChangeTable + ".RecNumber)";
    // The rights on the named controllers: the deletions there become
    // changes, and a row pending already takes the new right as a change no
    // controller has seen (a written mark kept from an earlier download
    // would have the commit take the new right as written). The rights on
    // controllers no longer named stay queued for deletion.
    const QString strRights =
        "INSERT INTO " + strChangeTable
        + "(OWNER_CODE,DOOR_CODE, DEVICE_CODE,TIME_TEMPLATE_ID,Oper_Type,RecNumber) VALUES " + rights.join(',')
        + " ON DUPLICATE KEY UPDATE  DOOR_CODE =15, TIME_TEMPLATE_ID= '00000000', Oper_Type =2, SyncOK = 0, "
          "BASE_RIGHT = NULL, BY_REVOKE = 0";
    if (!ExecThreadSql(query, strPersons) || !ExecThreadSql(query, strCompanions)
        || !ExecThreadSql(query, strDeletions) || (!rights.isEmpty() && !ExecThreadSql(query, strRights)))
        return false;
    // The users' rights are edits made now: a removal a revoke of one of them
    // left in another client's tables must not take them away later.
    if (!RevokesYieldTo({"O.OWNER_CODE IN (" + strIn + ")"}, {}))
        return false;

    // A person stored before has new card data: every controller that holds
    // its card record (a role door's too) writes it again, as a person's
    // change does, and a card it gave up is removed from them.
    QStringList existing;
    QStringList changed, dropped;
    for (const StagedChangeRecord& record : records) {
        const Held* pHeld = heldBy(record);
        if (!pHeld)
            continue;
        const QString strCode = SqlQuote::Text(pHeld->strCode);
        existing << strCode;
        const QString strDropped =
            DroppedCards(pHeld->strDropped + QLatin1Char(',') + pHeld->strCards, record.strControllerCard);
        if (strDropped != pHeld->strDropped) {
            changed << strCode;
            dropped << QString("WHEN %1 THEN %2").arg(strCode, SqlQuote::Text(strDropped));
        }
    }
    if (!existing.isEmpty() && !MarkCardRecordsForRewrite(existing.join(QLatin1Char(',')), QString()))
        return false;
    return dropped.isEmpty()
           || ExecThreadSql(query, "UPDATE ACM_owner SET OLD_CARD_NUMBER = CASE OWNER_CODE " + dropped.join(' ')
                                       + " END WHERE OWNER_CODE IN (" + changed.join(QLatin1Char(',')) + ")");
}

// --- Job 3: archive ---------------------------------------------------------------------------

void CDataBase::Task_LMTQFinishedChangePerson()
{
    // The rows the intake stored, whose rights were written: a row set aside
    // stays staged for the next intake. Archived and taken out together.
    const bool bDone = RunInTransaction([this] {
        QSqlQuery query(ThreadConnection());
        return ExecThreadSql(query, " INSERT IGNORE INTO ACM_LMTQ_CHANGERECORD_HISTORY (PWID,USERID,CARDID,TOVANA_CARDID,"
                                    "USERNAME, START_TIME,END_TIME, USER_Type, DEV_IP) \t\t\t\tSELECT PWID,USERID,CARDID,"
                                    "TOVANA_CARDID,USERNAME, START_TIME,END_TIME, USER_Type, DEV_IP  FROM  "
                                    "ACM_LMTQ_CHANGERECORD WHERE REFUSAL IS NULL ORDER BY PWID, USERID")
               && ExecThreadSql(query, "DELETE FROM ACM_LMTQ_CHANGERECORD WHERE REFUSAL IS NULL");
    });
    if (!bDone) {
        emit SendFinshedResult(kFinishJob, 0, LastError());
        return;
    }
    emit SendFinshedResult(kFinishJob, 1, QString());
}
