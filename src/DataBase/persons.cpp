// CDataBase: storing persons. A person is its ACM_owner row, its right summary
// in ACM_OWNER_EXIT and its photo in ACM_OWNER_PIC; its rights belong to the
// right tables, which follow the person here only when its code changes, when
// its rights are queued again for the controllers, or when it is deleted.

#include "CDataBase.h"

#include "Helpers.h"
#include "Language.h"

#include "SqlColumnValues.h"
#include "SqlQuote.h"
#include "Transaction.h"

#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// The 46 person columns that the insert and the rewrite both write, in the
// order of the insert. nRightState is the value of OWNER_ACCESS_RIGHT_STATE;
// below 0 the column is left out (a form's store: the state is the commit's).
SqlColumnValues PersonColumns(const STAFF& staff, int nRightState)
{
    // A department path arrives with single or doubled backslashes.
    const QString strDeptId = SinglePathBackslashes(staff.DEPT_ID);
    const QString strDeptFullName = SinglePathBackslashes(staff.DEPT_FULL_NAME);

    SqlColumnValues cols;
    cols.Add("OWNER_CODE", staff.OWNER_CODE);
    cols.Add("OWNER_Name", staff.OWNER_Name);
    cols.Add("OWNER_SEX", staff.OWNER_SEX);
    cols.Add("OWNER_TEL", staff.OWNER_TEL);
    cols.Add("OWNER_EMAIL", staff.OWNER_EMAIL);
    cols.Add("OWNER_BIRTHDAY", staff.OWNER_BIRTHDAY);
    cols.Add("OWNER_ADDRESS", staff.OWNER_ADDRESS);
    cols.Add("OWNER_PIC", staff.OWNER_PIC);
    cols.Add("DEPT_ID", strDeptId);
    cols.Add("DEPT_FULL_NAME", strDeptFullName);
    cols.Add("ENGLISH_NAME", QStringLiteral("englishname"));
    cols.Add("NATION", staff.NATION);
    cols.Add("NATIVE_PLACE", staff.NATIVE_PLACE);
    cols.Add("CERTIFICATE_TYPE", staff.CERTIFICATE_TYPE);
    cols.Add("IDENTITY_CARD", staff.IDENTITY_CARD);
    cols.Add("SOCIAL_SAFE_ID", staff.SOCIAL_SAFE_ID);
    cols.Add("COMPANY", staff.COMPANY);
    cols.Add("POSITION", staff.POSITION);
    cols.Add("POLITY_DEGREE", staff.POLITY_DEGREE);
    cols.Add("EDUCATIONAL", staff.EDUCATIONAL);
    cols.Add("OWNER_LEVEL", staff.OWNER_LEVEL);
    cols.Add("TYPE", staff.TYPE);
    cols.Add("CARD_NUMBER", staff.CARD_NUMBER);
    cols.Add("CARD_TYPE", staff.CARD_TYPE);
    cols.Add("USE_NUMBER", staff.USE_NUMBER);
    cols.Add("START_DATE", staff.START_DATE);
    cols.Add("END_DATE", staff.END_DATE);
    cols.Add("JOB_DATE", staff.JOB_DATE);
    cols.Add("LEAVE_OFFICE_DATE", staff.LEAVE_OFFICE_DATE);
    cols.Add("PASSWORD", staff.PASSWORD);
    cols.Add("PANIC_CODE", QString());
    cols.Add("ORVOSTATUS", staff.ORVOSTATUS);
    cols.Add("ATTSTATUS", staff.ATTSTATUS);
    cols.Add("SUBSYSTEM", QStringLiteral("111"));
    cols.Add("FINGER_MARK", QStringLiteral("1"));
    cols.Add("STATUS", QStringLiteral("1"));
    cols.Add("MEMO", staff.MEMO);
    if (nRightState >= 0)
        cols.Add("OWNER_ACCESS_RIGHT_STATE", nRightState);
    cols.Add("FingerPrint1Data", staff.FingerPrint1Data);
    cols.Add("FingerPrint2Data", staff.FingerPrint2Data);
    cols.Add("FingerPrint3Data", staff.FingerPrint3Data);
    cols.Add("FingerPrint1Property", staff.FingerPrint1Property);
    cols.Add("FingerPrint2Property", staff.FingerPrint2Property);
    cols.Add("FingerPrint3Property", staff.FingerPrint3Property);
    cols.Add("FirstEnter", staff.FirstEnter);
    cols.Add("SUPERPASSWORD", staff.SUPERPASSWORD);
    return cols;
}

}  // namespace

bool CDataBase::AddStaff(STAFF staff, const QString& strPhotoFile, const std::vector<DEPARTMENT>& newDepartments,
                         bool)
{
    LastError().clear();
    if (!MainQuery())
        return false;
    QString strFormat;
    const bool bStored = RunInTransaction([&] {
        for (const DEPARTMENT& dept : newDepartments)
            if (!AddDepartment(dept))
                return false;
        if (!AddStaffRows(staff))
            return false;
        return strPhotoFile.isEmpty() || StorePictureRows(staff.OWNER_CODE, strPhotoFile, staff.OWNER_CODE, &strFormat);
    });
    if (!bStored)
        return false;
    if (!strPhotoFile.isEmpty())
        CachePictureFile(staff.OWNER_CODE, strPhotoFile, staff.OWNER_CODE, strFormat);
    return true;
}

bool CDataBase::AddStaffRows(STAFF staff)
{
    return AddStaffsRows({std::move(staff)});
}

bool CDataBase::AddStaffsRows(std::vector<STAFF> persons)
{
    QStringList codes;
    std::vector<SqlColumnValues> rows;
    QStringList summaries;
    rows.reserve(persons.size());
    for (STAFF& staff : persons) {
        if (staff.ATTSTATUS != 0 && staff.ATTSTATUS != 1)
            staff.ATTSTATUS = 0;
        if (staff.FirstEnter != 0 && staff.FirstEnter != 1)
            staff.FirstEnter = 0;
        codes << staff.OWNER_CODE;
        rows.push_back(PersonColumns(staff, 2));
        summaries << "(" + SqlQuote::Text(staff.OWNER_CODE) + ", '0', '', '')";
    }
    const QString strCodes = "(" + SqlQuote::TextList(codes) + ")";

    // A removed person's row under a code is a leftover and makes room.
    if (!ExecMainSql("DELETE FROM ACM_owner WHERE OWNER_CODE IN " + strCodes + " AND STATUS = '0'"))
        return false;

    // No card of a new person may be another's, nor another new person's.
    std::vector<CardClaim> claims;
    QHash<QString, const STAFF*> batchCards;
    for (const STAFF& staff : persons) {
        claims.push_back({staff.OWNER_CODE, staff.CARD_NUMBER, QString()});
        for (const QString& strCard : staff.CARD_NUMBER.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString strKey = CardNumberKey(strCard);
            if (strKey.isEmpty())
                continue;
            const STAFF* pFirst = batchCards.value(strKey);
            if (pFirst && pFirst->OWNER_CODE != staff.OWNER_CODE) {
                LastError() = TranslateToQString("person card repeat") + ":" + pFirst->OWNER_Name + "("
                              + pFirst->OWNER_CODE + ") " + strCard.trimmed() + " ; ";
                return false;
            }
            batchCards.insert(strKey, &staff);
        }
    }
    if (!RefuseCardsOfOthers(claims))
        return false;

    // The person rows go in before the rights under the codes are cleared: when
    // an active person already holds a code the insert is refused by the key,
    // and that person's rights and summary stay as they are.
    if (!ExecMainSql(SqlColumnValues::InsertRowsInto("ACM_owner", rows)))
        return false;

    // Rights still stored under a code belonged to a person who left; a new
    // person starts without any, role included, or it would inherit them:
    // committed, pending in any client's change tables (a download would
    // send them for the new person and its commit store them), or marked for
    // rewriting.
    QStringList tables = {"ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT", "ACM_OWNER_EXIT",
                          "ACM_ACCESS_RIGHT_REWRITE"};
    QStringList deviceTables, roleTables;
    if (!ReadClientChangeTables(&deviceTables, &roleTables))
        return false;
    tables << deviceTables << roleTables;
    for (const QString& strTable : tables) {
        if (!ExecMainSql(QString("DELETE FROM %1 WHERE OWNER_CODE IN ").arg(strTable) + strCodes))
            return false;
    }

    return ExecMainSql("INSERT INTO ACM_OWNER_EXIT (OWNER_CODE, ROLE_CODE, ROLE_TIME_ID, DOOR_RIGHT_DOOR) VALUES "
                       + summaries.join(QLatin1Char(',')));
}

int CDataBase::StoredRightState(const STAFF& staff)
{
    if (!staff.DOOR_RIGHT_DOOR.isEmpty())
        return 1;
    return staff.OWNER_ACCESS_RIGHT_STATE > 2 ? 2 : staff.OWNER_ACCESS_RIGHT_STATE;
}

bool CDataBase::ModifyStaff(STAFF staff, bool bRewriteRights, QString strOldCode, const QString& strExcludeDevice,
                            const QString& strPhotoFile)
{
    return ModifyStaffStored(staff, bRewriteRights, strOldCode, strExcludeDevice, strPhotoFile, nullptr, QString(),
                             nullptr);
}

bool CDataBase::ModifyReadStaff(STAFF staff, bool bRewriteRights, const QString& strOldCode,
                                const QString& strPhotoFile, const QString& strName, bool* pbOvertaken)
{
    const qint64 nReadVersion = staff.nRowVersion;
    return ModifyStaffStored(staff, bRewriteRights, strOldCode, QString(), strPhotoFile, &nReadVersion, strName,
                             pbOvertaken);
}

bool CDataBase::ModifyStaffStored(const STAFF& staff, bool bRewriteRights, QString strOldCode,
                                  const QString& strExcludeDevice, const QString& strPhotoFile,
                                  const qint64* pnReadVersion, const QString& strName, bool* pbOvertaken)
{
    const QString strNewCode = staff.OWNER_CODE;
    if (strOldCode.isEmpty())
        strOldCode = strNewCode;
    if (pbOvertaken)
        *pbOvertaken = false;
    LastError().clear();
    if (!MainQuery())
        return false;

    // A form read the person and stores what it owns; the right state is
    // the commit's, and a form would only write back the state it read.
    const int nRightState = pnReadVersion ? -1 : StoredRightState(staff);

    // The person row, its photo, rights and summary under a new code, and its
    // rights queued again: all of it or, on any failure, none of it. A rename
    // stopped half-way would leave rights and photo under a code nobody holds.
    // A deadlock's victim runs again whole: two stores of one new card at
    // once can meet so, and the one run again then finds the card taken and
    // says who holds it. A form's store first finds the person as the form
    // read it (under the code it was read by), before it writes anything.
    QString strFormat;
    if (!RunInTransaction([&] {
            if (pnReadVersion
                && !HoldsRowVersion(VersionedRow::Person, strOldCode, *pnReadVersion, strName, pbOvertaken))
                return false;
            return ModifyStaffRows(staff, nRightState, bRewriteRights, strOldCode, strExcludeDevice, strPhotoFile,
                                   &strFormat);
        }))
        return false;
    if (!strPhotoFile.isEmpty())
        CachePictureFile(strNewCode, strPhotoFile, strOldCode, strFormat);
    return true;
}

bool CDataBase::ModifyStaffRows(const STAFF& staff, int nRightState, bool bRewriteRights, const QString& strOldCode,
                                const QString& strExcludeDevice, const QString& strPhotoFile, QString* pFormat)
{
    const QString strNewCode = staff.OWNER_CODE;
    const QString strNew = SqlQuote::Text(strNewCode);
    const QString strOld = SqlQuote::Text(strOldCode);
    // Locked to the commit: the cards held before decide what this store
    // adds and drops.
    if (!ExecMainSql("SELECT CARD_NUMBER, OLD_CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = " + strOld
                     + " FOR UPDATE"))
        return false;
    // A person another client deleted meanwhile: the change would match no
    // row, and must not be reported as saved.
    if (!MainQuery()->next()) {
        LastError() = TranslateToQString("No such person:") + strOldCode;
        return false;
    }
    const QString strHeldBefore = MainQuery()->value(0).toString();
    const QString strDroppedBefore = MainQuery()->value(1).toString();
    const QString strDroppedCards = DroppedCards(strDroppedBefore + QLatin1Char(',') + strHeldBefore, staff.CARD_NUMBER);
    // A controller keeps one record per card: a card another person holds
    // would be written to controllers as one person's and then the other's, and
    // open the doors of whichever came last. A card the person held already
    // stays, so that a store of a person sharing a card from older data passes.
    if (!RefuseCardsOfOthers({{strOldCode, staff.CARD_NUMBER, strHeldBefore}}))
        return false;
    if (!ExecMainSql("UPDATE ACM_owner SET " + PersonColumns(staff, nRightState).Assignments()
                     + " WHERE OWNER_CODE = " + strOld))
        return false;

    if (strOldCode != strNewCode) {
        static const char* const kTables[] = {"ACM_OWNER_PIC", "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT",
                                              "ACM_OWNER_EXIT"};
        for (const char* pTable : kTables) {
            if (!ExecMainSql(QString("UPDATE %1 SET OWNER_CODE = ").arg(QLatin1String(pTable)) + strNew
                             + " WHERE OWNER_CODE = " + strOld))
                return false;
        }
    }

    if (bRewriteRights && !MarkCardRecordsForRewrite(strNew, strExcludeDevice))
        return false;

    // A card the person no longer holds must stop opening: the person keeps
    // it, and every download of the person removes its record from a
    // controller while that record still holds it.
    if (strDroppedCards != strDroppedBefore
        && !ExecMainSql("UPDATE ACM_owner SET OLD_CARD_NUMBER = " + SqlQuote::Text(strDroppedCards)
                        + " WHERE OWNER_CODE = " + strNew))
        return false;

    return strPhotoFile.isEmpty() || StorePictureRows(strNewCode, strPhotoFile, strOldCode, pFormat);
}

bool CDataBase::StoreStaffFields(const QString& strCode, const StaffFields& fields, bool* pbRewrite)
{
    LastError().clear();
    if (!MainQuery())
        return false;
    return RunInTransaction([&] { return StoreStaffFieldsRows(strCode, fields, QString(), pbRewrite); });
}

bool CDataBase::StoreReadStaffFields(const QString& strCode, qint64 nReadVersion, const QString& strName,
                                     const StaffFields& fields, bool* pbOvertaken, bool* pbRewrite)
{
    if (pbOvertaken)
        *pbOvertaken = false;
    LastError().clear();
    if (!MainQuery())
        return false;
    return RunInTransaction([&] {
        return HoldsRowVersion(VersionedRow::Person, strCode, nReadVersion, strName, pbOvertaken)
               && StoreStaffFieldsRows(strCode, fields, QString(), pbRewrite);
    });
}

bool CDataBase::StoreStaffFieldsRows(const QString& strCode, const StaffFields& fields,
                                     const QString& strExcludeDevice, bool* pbRewrite)
{
    const QString strKey = SqlQuote::Text(strCode);
    // Locked to the commit: the cards held now decide what a new list drops,
    // and nothing of the person changes under this store.
    if (!ExecMainSql("SELECT CARD_NUMBER, OLD_CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE = " + strKey
                     + " AND STATUS != 0 FOR UPDATE"))
        return false;
    if (!MainQuery()->next()) {
        LastError() = TranslateToQString("No such person:") + strCode;
        return false;
    }
    const QString strHeldBefore = MainQuery()->value(0).toString();
    const QString strDroppedBefore = MainQuery()->value(1).toString();

    SqlColumnValues cols;
    bool bAny = false;
    const auto add = [&](const char* pColumn, const auto& value) {
        cols.Add(pColumn, value);
        bAny = true;
    };
    if (fields.ORVOSTATUS)
        add("ORVOSTATUS", *fields.ORVOSTATUS);
    if (fields.ATTSTATUS)
        add("ATTSTATUS", *fields.ATTSTATUS);
    if (fields.START_DATE)
        add("START_DATE", *fields.START_DATE);
    if (fields.END_DATE)
        add("END_DATE", *fields.END_DATE);
    if (fields.DEPT_FULL_NAME) {
        // A department path arrives with single or doubled backslashes.
        add("DEPT_ID", SinglePathBackslashes(*fields.DEPT_FULL_NAME));
        add("DEPT_FULL_NAME", SinglePathBackslashes(*fields.DEPT_FULL_NAME));
    }
    if (fields.CARD_NUMBER) {
        // As every store of the person: no card another person holds, and a
        // card dropped from the list stays with the person until its
        // downloads have taken it off the controllers.
        if (!RefuseCardsOfOthers({{strCode, *fields.CARD_NUMBER, strHeldBefore}}))
            return false;
        add("CARD_NUMBER", *fields.CARD_NUMBER);
        const QString strDropped =
            DroppedCards(strDroppedBefore + QLatin1Char(',') + strHeldBefore, *fields.CARD_NUMBER);
        if (strDropped != strDroppedBefore)
            add("OLD_CARD_NUMBER", strDropped);
    }
    if (fields.CARD_TYPE)
        add("CARD_TYPE", *fields.CARD_TYPE);
    if (fields.PASSWORD)
        add("PASSWORD", *fields.PASSWORD);
    if (fields.FirstEnter)
        add("FirstEnter", *fields.FirstEnter);
    if (fields.USE_NUMBER)
        add("USE_NUMBER", *fields.USE_NUMBER);
    if (fields.OWNER_ACCESS_RIGHT_STATE)
        add("OWNER_ACCESS_RIGHT_STATE", *fields.OWNER_ACCESS_RIGHT_STATE);
    QStringList assignments;
    if (bAny)
        assignments << cols.Assignments();
    // A template goes only where the stored slot is empty: one enrolled
    // meanwhile stays.
    for (size_t n = 0; n < fields.emptyFingerprints.size(); ++n) {
        if (!fields.emptyFingerprints[n])
            continue;
        const QString strColumn = QStringLiteral("FingerPrint%1Data").arg(n + 1);
        assignments << QString("%1 = IF(COALESCE(%1, '') = '', %2, %1)")
                           .arg(strColumn, SqlQuote::Text(*fields.emptyFingerprints[n]));
    }
    if (!assignments.isEmpty()
        && !ExecMainSql("UPDATE ACM_owner SET " + assignments.join(QLatin1Char(',')) + " WHERE OWNER_CODE = "
                        + strKey))
        return false;

    if (!MarkCardRecordsForRewrite(strKey, strExcludeDevice))
        return false;
    if (!pbRewrite)
        return true;
    if (!ExecMainSql("SELECT 1 FROM ACM_ACCESS_RIGHT_REWRITE WHERE OWNER_CODE = " + strKey + " LIMIT 1"))
        return false;
    *pbRewrite = MainQuery()->next();
    return true;
}

bool CDataBase::MarkCardRecordsForRewrite(const QString& strQuotedCodes, const QString& strExcludeDevice)
{
    const QString strIn = " IN (" + strQuotedCodes + ")";
    // Every controller that holds a card record of a person (a direct
    // right or a door of the role) is marked for rewriting, so the next
    // download of any client writes the card as it is now with the rights
    // committed then. Queuing the committed rights as edits of this client
    // would write them back over whatever another client commits before
    // this client's next commit. A row already pending is written with
    // the person as they are now all the same.
    const auto except = [&](const QString& strColumn) {
        return strExcludeDevice.isEmpty() ? QString()
                                          : " AND " + strColumn + " <> " + SqlQuote::Text(strExcludeDevice);
    };
    if (!ExecMainSql("INSERT IGNORE INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) "
                     "SELECT A.OWNER_CODE, A.DEVICE_CODE FROM ACM_ACCESS_DEVICE_RIGHT A WHERE A.OWNER_CODE"
                     + strIn + except("A.DEVICE_CODE")
                     + " UNION SELECT G.OWNER_CODE, T.DEVICE_CODE FROM ACM_ACCESS_ROLE_RIGHT G "
                       "JOIN ACM_ACCESS_ROLE_DOOR T ON T.ROLE_CODE = G.ROLE_CODE WHERE G.OWNER_CODE"
                     + strIn + except("T.DEVICE_CODE")))
        return false;
    // Rows of any client already sent (their base set) carried the person
    // as they were: a controller may hold the old card through a row
    // confirmed but not committed, or through one whose answer is still
    // on its way. Such a controller is marked like one with a committed
    // right; it may hold the old card for a role door that is gone by
    // now, or for a row its client takes back. The rows lose their
    // written mark and their base, as an edit does: an answer arriving
    // later is not taken, and the row goes out again with its client's
    // next download.
    QStringList deviceTables, roleTables;
    if (!ReadClientChangeTables(&deviceTables, &roleTables))
        return false;
    for (const QString& strTable : deviceTables) {
        if (!ExecMainSql("INSERT IGNORE INTO ACM_ACCESS_RIGHT_REWRITE (OWNER_CODE, DEVICE_CODE) "
                         "SELECT S.OWNER_CODE, S.DEVICE_CODE FROM " + strTable + " S WHERE S.OWNER_CODE"
                         + strIn + " AND (S.SyncOK = 1 OR S.BASE_RIGHT IS NOT NULL)" + except("S.DEVICE_CODE"))
            || !ExecMainSql("UPDATE " + strTable + " SET SyncOK = 0, BASE_RIGHT = NULL WHERE OWNER_CODE"
                            + strIn + " AND (SyncOK = 1 OR BASE_RIGHT IS NOT NULL)"))
            return false;
    }
    return true;
}

QString CDataBase::DroppedCards(const QString& strOldCards, const QString& strNewCards)
{
    // The most recent ones: a card dropped long ago has long been removed.
    constexpr int kMostDropped = 16;
    QStringList newCards;
    for (const QString& strCard : strNewCards.split(QLatin1Char(',')))
        newCards << strCard.trimmed().toUpper();
    QStringList dropped;
    for (const QString& strPart : strOldCards.split(QLatin1Char(','))) {
        const QString strCard = strPart.trimmed();
        if (!strCard.isEmpty() && !newCards.contains(strCard.toUpper()) && !dropped.contains(strCard))
            dropped << strCard;
    }
    return dropped.mid(std::max(0, int(dropped.size()) - kMostDropped)).join(QLatin1Char(','));
}

namespace {

// Persons per IN list when many go at once: a statement stays well below the
// server's packet limit.
constexpr int kDeleteChunk = 500;

}  // namespace

bool CDataBase::DeleteStaffs(const QStringList& codes)
{
    LastError().clear();
    if (codes.isEmpty())
        return true;
    if (!MainQuery())
        return false;
    if (!RunInTransaction([&] { return DeleteStaffsRows(codes); }))
        return false;
    for (const QString& strCode : codes)
        RemoveStaffPhotoFiles(strCode);
    return true;
}

bool CDataBase::DeleteStaffsRows(const QStringList& codes)
{
    // The role right goes with the person, and so does every row pending
    // for it in any client's change tables and every rewrite mark: a later
    // person under the same code must find none of them waiting for it (a
    // download would write them for the newcomer, its commit store them).
    // The cards go on the removal queue of every controller they may be on.
    QStringList deviceTables, roleTables;
    if (!ReadClientChangeTables(&deviceTables, &roleTables))
        return false;
    QStringList tables = {"ACM_owner", "ACM_OWNER_EXIT", "ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT",
                          "acm_owner_pic", "ACM_ACCESS_RIGHT_REWRITE"};
    tables << deviceTables << roleTables;
    for (qsizetype nFrom = 0; nFrom < codes.size(); nFrom += kDeleteChunk) {
        const QString strIn = SqlQuote::TextList(codes.mid(nFrom, kDeleteChunk));
        if (!QueueRemovalsOfDeleted(strIn, deviceTables, roleTables))
            return false;
        for (const QString& strTable : tables) {
            if (!ExecMainSql(QString("DELETE FROM %1 WHERE OWNER_CODE IN (%2)").arg(strTable, strIn)))
                return false;
        }
    }
    return true;
}

void CDataBase::RemoveStaffPhotoFiles(const QString& strCode) const
{
    const QString strBase = StaffPhotoBase(strCode);
    if (strBase.isEmpty())
        return;
    for (const char* pExtension : {".PNG", ".JPG", ".BMP"}) {
        const QString strFile = strBase + QLatin1String(pExtension);
        if (QFile::exists(strFile))
            QFile::remove(strFile);
    }
}

bool CDataBase::DeleteStaff(const QString& strCode)
{
    // All of it or none: a person gone with rights left behind would hand
    // them to the next one under the code.
    return DeleteStaffs({strCode});
}

bool CDataBase::DeleteStaffList(const QList<QString>* pListCode)
{
    if (!pListCode)
        return true;
    for (const QString& strCode : *pListCode)
        if (!DeleteStaff(strCode))
            return false;
    return true;
}

int CDataBase::GetRightStaffCount()
{
    return QueryFirstValue("SELECT COUNT(*) FROM ACM_owner O WHERE EXISTS (SELECT 1 FROM ACM_ACCESS_DEVICE_RIGHT R "
                           "WHERE R.OWNER_CODE = O.OWNER_CODE AND R.Oper_Type != 3)",
                           0)
        .toInt();
}
