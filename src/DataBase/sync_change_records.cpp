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

namespace {

enum ChangeRecordJob
{
    kReloadJob = 1,
    kReadPersonsJob = 2,
    kFinishJob = 3,
};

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
    QSqlQuery query(ThreadConnection());
    query.setForwardOnly(true);
    if (!ExecSql(&query, "SELECT DEVICE_CODE,DEVICE_IP FROM  acm_dev_control  ", false)) {
        emit SendFinshedResult(kReadPersonsJob, 0, StatementFailure(query));
        return;
    }
    QMap<QString, QString> deviceByAddress;
    while (query.next()) {
        const QString strAddress = query.value(1).toString().trimmed();
        if (!strAddress.isEmpty())
            deviceByAddress.insert(strAddress, query.value(0).toString());
    }

    if (!ExecSql(&query,
                 "SELECT PWID,USERID,CARDID,TOVANA_CARDID,USERNAME, START_TIME,END_TIME, USER_Type, DEV_IP  FROM  "
                 "ACM_LMTQ_CHANGERECORD  ",
                 false)) {
        emit SendFinshedResult(kReadPersonsJob, 0, StatementFailure(query));
        return;
    }
    QList<QPair<QString, QString>> staged;  // user, controller addresses
    while (query.next())
        staged.append({query.value(1).toString(), query.value(8).toString()});
    if (staged.isEmpty()) {
        // Nothing staged: the cycle ends without writing to the controllers.
        emit SendFinshedResult(kReadPersonsJob, 0, QString());
        return;
    }

    QString strError;
    if (!ImportChangeRecordPersons(&strError)) {
        emit SendFinshedResult(kReadPersonsJob, 0, strError);
        return;
    }

    // A right on all four doors of every named controller, time group 0 on
    // each; the user's rights on other controllers stay queued for deletion. A
    // row pending already takes the new right as a change no controller has
    // seen: a written mark kept from an earlier download would have the
    // commit take the new right as written.
    for (const auto& row : staged) {
        for (const QString& strPart : row.second.split(QLatin1Char(','))) {
            const QString strAddress = strPart.trimmed();
            if (strAddress.isEmpty() || !deviceByAddress.contains(strAddress))
                continue;
            const QString strSql =
                "INSERT INTO " + DeviceChangeTable()
                + QString("(OWNER_CODE,DOOR_CODE, DEVICE_CODE,TIME_TEMPLATE_ID,Oper_Type,RecNumber)   VALUES ( "
                          "'%1',15, '%2','00000000',1 , -1) ON DUPLICATE KEY UPDATE  DOOR_CODE =15, "
                          "TIME_TEMPLATE_ID= '00000000', Oper_Type =2, SyncOK = 0, BASE_RIGHT = NULL, "
                          "BY_REVOKE = 0 \t\t\t\t")
                      .arg(SqlQuote::Escape(row.first), SqlQuote::Escape(deviceByAddress.value(strAddress)));
            if (!ExecSql(&query, strSql, false)) {
                emit SendFinshedResult(kReadPersonsJob, 0, StatementFailure(query));
                return;
            }
        }
    }
    // The users' rights are edits made now: a removal a revoke of one of them
    // left in another client's tables must not take them away later.
    QStringList users;
    for (const auto& row : staged)
        users << SqlQuote::Text(row.first);
    users.removeDuplicates();
    constexpr int kUsersPerStatement = 500;
    QStringList usersWhere;
    for (qsizetype nFrom = 0; nFrom < users.size(); nFrom += kUsersPerStatement)
        usersWhere << "O.OWNER_CODE IN (" + users.mid(nFrom, kUsersPerStatement).join(',') + ")";
    if (!RevokesYieldTo(usersWhere, {})) {
        emit SendFinshedResult(kReadPersonsJob, 0, LastError());
        return;
    }
    emit SendFinshedResult(kReadPersonsJob, 1, QString());
}

bool CDataBase::ImportChangeRecordPersons(QString* pError)
{
    QString strCardPwd;
    {
        IniConfigHelp ini;
        strCardPwd = ini.GetChangeRecordCardPwd();
    }
    // A validity the customer left open is no date: the date columns take
    // NULL, not an empty text.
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
          "FROM ACM_LMTQ_CHANGERECORD "
          "ON DUPLICATE KEY UPDATE ACM_owner.OWNER_Name= ACM_LMTQ_CHANGERECORD.USERNAME,  ACM_owner.CARD_NUMBER= "
          "ACM_LMTQ_CHANGERECORD.TOVANA_CARDID,  ACM_owner.START_DATE= NULLIF(ACM_LMTQ_CHANGERECORD.START_TIME, ''), "
          "ACM_owner.END_DATE= NULLIF(ACM_LMTQ_CHANGERECORD.END_TIME, '')";
    const QString strCompanions =
        "INSERT IGNORE INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) SELECT USERID, 0, "
        "'',''   FROM  ACM_LMTQ_CHANGERECORD  ";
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
          "DEVICE_CODE,TIME_TEMPLATE_ID,3,RecNumber from acm_access_device_right  where EXISTS ( SELECT  USERID  FROM  "
          "ACM_LMTQ_CHANGERECORD where ACM_LMTQ_CHANGERECORD.USERID = acm_access_device_right.OWNER_CODE ) "
          "ON DUPLICATE KEY UPDATE DOOR_CODE = VALUES(DOOR_CODE), TIME_TEMPLATE_ID = VALUES(TIME_TEMPLATE_ID), "
          "Oper_Type = 3, SyncOK = 0, BASE_RIGHT = NULL, RecNumber = IF("
        + strChangeTable + ".RecNumber = -1, VALUES(RecNumber), " + strChangeTable + ".RecNumber)";

    QSqlQuery query(ThreadConnection());
    for (const QString& strSql : {strPersons, strCompanions, strDeletions}) {
        if (!ExecSql(&query, strSql, false)) {
            *pError = StatementFailure(query);
            return false;
        }
    }
    return true;
}

// --- Job 3: archive ---------------------------------------------------------------------------

void CDataBase::Task_LMTQFinishedChangePerson()
{
    QSqlQuery query(ThreadConnection());
    for (const char* pSql :
         {" INSERT IGNORE INTO ACM_LMTQ_CHANGERECORD_HISTORY (PWID,USERID,CARDID,TOVANA_CARDID,USERNAME, "
          "START_TIME,END_TIME, USER_Type, DEV_IP) \t\t\t\tSELECT PWID,USERID,CARDID,TOVANA_CARDID,USERNAME, "
          "START_TIME,END_TIME, USER_Type, DEV_IP  FROM  ACM_LMTQ_CHANGERECORD  ",
          " TRUNCATE TABLE  ACM_LMTQ_CHANGERECORD   "}) {
        if (!ExecSql(&query, pSql, false)) {
            emit SendFinshedResult(kFinishJob, 0, StatementFailure(query));
            return;
        }
    }
    emit SendFinshedResult(kFinishJob, 1, QString());
}
