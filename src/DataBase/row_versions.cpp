// CDataBase: the versions of the rows a form stores as a whole. Several clients
// share the database and a window's copy of a row goes stale, so a dialog that
// read a person, a controller (with its doors) or a multi-card group (with its
// members) stores it only while the row is still at the version it read.
//
// ROW_VERSION is kept by the server, so that every path that stores such a row
// (the dialogs, the switches, imports, the customer's change records, other
// programs) raises it: a trigger takes a new number whenever a column of the
// record changes, and a door or a member row changed, added or removed takes
// one for its controller or group. Bookkeeping columns the forms do not own
// (a person's right state and dropped cards, a controller's download counts, a
// door's role list) leave it alone. The numbers come from one sequence and are
// never given twice, so a row deleted and made again under the same key never
// meets the version a form read of the old one.

#include "CDataBase.h"

#include "Language.h"
#include "SqlQuote.h"

#include <QSqlQuery>

namespace {

// The columns of each record whose change is a change of the record.
const char* const kPersonColumns[] = {
    "OWNER_CODE", "OWNER_Name", "OWNER_SEX", "OWNER_TEL", "OWNER_EMAIL", "OWNER_BIRTHDAY", "OWNER_ADDRESS",
    "OWNER_PIC", "DEPT_ID", "DEPT_FULL_NAME", "NATION", "NATIVE_PLACE", "CERTIFICATE_TYPE", "IDENTITY_CARD",
    "SOCIAL_SAFE_ID", "COMPANY", "POSITION", "POLITY_DEGREE", "EDUCATIONAL", "MARRIAGESTATUS", "OWNER_LEVEL",
    "TYPE", "CARD_NUMBER", "CARD_TYPE", "USE_NUMBER", "START_DATE", "END_DATE", "JOB_DATE", "LEAVE_OFFICE_DATE",
    "PASSWORD", "ORVOSTATUS", "ATTSTATUS", "STATUS", "MEMO", "FingerPrint1Data", "FingerPrint2Data",
    "FingerPrint3Data", "FingerPrint1Property", "FingerPrint2Property", "FingerPrint3Property", "FirstEnter",
    "SUPERPASSWORD"};

const char* const kControllerColumns[] = {
    "DEVICE_CODE", "DEVICE_IP", "DEVICE_PORT", "DEVICE_SN", "DEVICE_Type", "DEVICE_LOGIN_USER",
    "DEVICE_LOGIN_PWD", "SOFTWARE_VERSION", "SUBNET_MASK", "GATEWAY", "PROJECT_PWD", "MASTER_CARD", "CARD_NUM",
    "PWD_NUM", "RECORD_NUM", "AREAR_ID", "FULL_AREA_NAME", "CONTROL_DOORS", "DEVICE_Memo", "ENABLE"};

const char* const kDoorColumns[] = {
    "DEVICE_CODE", "DOOR_CODE", "DOOR_NAME", "DOOR_INDEX", "ENABLE", "IN_READER_ENABLE", "OUT_READER_ENABLE",
    "IN_READER_NAME", "OUT_READER_NAME", "IN_READER_TYPE", "OUT_READER_TYEP", "OPEN_MODE", "LOCK_HOLD_DURATION",
    "CLOSE_TIMEOUT", "OPEN_TIME_TEMP", "HOLIDAY_TIME_TEMP", "SECTION_TIME_TEMP", "READERS_ATTENDANCE", "AREANAME",
    "REPEAT_ENTER"};

const char* const kComboGroupColumns[] = {
    "GROUP_ID", "DOORNO", "DEVICENO", "VALIDPERSONCOUNT", "GROUPCOUNT", "VALIDGROUPCOUNT", "ENABLE",
    "SMALLGROUP1_VALIDPERSONCOUNT", "SMALLGROUP2_VALIDPERSONCOUNT", "SMALLGROUP3_VALIDPERSONCOUNT",
    "SMALLGROUP4_VALIDPERSONCOUNT", "SMALLGROUP5_VALIDPERSONCOUNT"};

const char* const kComboMemberColumns[] = {"GROUP_ID", "SMALLGROUPNO", "CARDID", "OPENTYPE"};

const char* const kNextVersion = "NEXT VALUE FOR `sRowVersion`";

// An other-operator text, after the name of what it is about ("name: text").
QString NamedText(const char* pKey, const QString& strName)
{
    const QString strText = TranslateToQString(pKey);
    return strName.isEmpty() ? strText : strName + ": " + strText;
}

// "OLD.A <=> NEW.A AND ...": true while none of the columns changed. Compared
// as bytes, so that a change of case is a change.
template <size_t N>
QString Unchanged(const char* const (&columns)[N])
{
    QStringList parts;
    for (const char* pColumn : columns)
        parts << QString("BINARY OLD.`%1` <=> BINARY NEW.`%1`").arg(QLatin1String(pColumn));
    return parts.join(QLatin1String(" AND "));
}

struct VersionedTable
{
    const char* pTable;
    const char* pKey;
};

VersionedTable TableOf(CDataBase::VersionedRow row)
{
    switch (row) {
    case CDataBase::VersionedRow::Person:
        return {"ACM_owner", "OWNER_CODE"};
    case CDataBase::VersionedRow::Controller:
        return {"ACM_DEV_CONTROL", "DEVICE_CODE"};
    case CDataBase::VersionedRow::ComboGroup:
        return {"ACM_COMBOCARD_GROUP", "GROUP_ID"};
    }
    return {"", ""};
}

}  // namespace

bool CDataBase::UpgradeRowVersions(const QString& strDbName)
{
    const QString strSchema = SqlQuote::Text(strDbName.toLower());
    if (!ExecMainSql("CREATE SEQUENCE IF NOT EXISTS `sRowVersion` START WITH 1 INCREMENT BY 1 NOCYCLE",
                     ErrorMode::AppendItem))
        return false;
    for (const char* pTable : {"ACM_owner", "ACM_DEV_CONTROL", "ACM_COMBOCARD_GROUP"}) {
        if (!ExecMainSql(QString("ALTER TABLE `%1` ADD COLUMN IF NOT EXISTS `ROW_VERSION` bigint NOT NULL DEFAULT 0 "
                                 "INVISIBLE COMMENT 'the version of the record, raised by every store of it'")
                             .arg(QLatin1String(pTable)),
                         ErrorMode::AppendItem))
            return false;
    }

    // A new row takes a number of its own; a changed one a new number unless
    // the statement set one itself (a store that raises it on purpose).
    QList<std::pair<QString, QString>> triggers;
    const auto version = [&](const char* pName, const char* pTable, const QString& strUnchanged) {
        triggers.append({QLatin1String(pName) + QLatin1String("Insert"),
                         QString("CREATE TRIGGER IF NOT EXISTS `%1Insert` BEFORE INSERT ON `%2` FOR EACH ROW "
                                 "SET NEW.ROW_VERSION = %3")
                             .arg(QLatin1String(pName), QLatin1String(pTable), QLatin1String(kNextVersion))});
        triggers.append({QLatin1String(pName) + QLatin1String("Update"),
                         QString("CREATE TRIGGER IF NOT EXISTS `%1Update` BEFORE UPDATE ON `%2` FOR EACH ROW\n"
                                 "BEGIN\n"
                                 "  IF OLD.ROW_VERSION <=> NEW.ROW_VERSION AND NOT (%3) THEN\n"
                                 "    SET NEW.ROW_VERSION = %4;\n"
                                 "  END IF;\n"
                                 "END")
                             .arg(QLatin1String(pName), QLatin1String(pTable), strUnchanged,
                                  QLatin1String(kNextVersion))});
    };
    version("tOwnerVersion", "ACM_owner", Unchanged(kPersonColumns));
    version("tControllerVersion", "ACM_DEV_CONTROL", Unchanged(kControllerColumns));
    version("tComboGroupVersion", "ACM_COMBOCARD_GROUP", Unchanged(kComboGroupColumns));

    // A door or a member is part of its controller or group: a change of it
    // raises its owner's version.
    const auto part = [&](const char* pName, const char* pTable, const char* pOwner, const char* pOwnerKey,
                          const char* pKey, const QString& strUnchanged) {
        const auto raise = [&](const char* pRow) {
            return QString("UPDATE `%1` SET ROW_VERSION = %2 WHERE `%3` = %4.`%5`")
                .arg(QLatin1String(pOwner), QLatin1String(kNextVersion), QLatin1String(pOwnerKey),
                     QLatin1String(pRow), QLatin1String(pKey));
        };
        triggers.append({QLatin1String(pName) + QLatin1String("Insert"),
                         QString("CREATE TRIGGER IF NOT EXISTS `%1Insert` AFTER INSERT ON `%2` FOR EACH ROW %3")
                             .arg(QLatin1String(pName), QLatin1String(pTable), raise("NEW"))});
        triggers.append({QLatin1String(pName) + QLatin1String("Update"),
                         QString("CREATE TRIGGER IF NOT EXISTS `%1Update` AFTER UPDATE ON `%2` FOR EACH ROW\n"
                                 "BEGIN\n"
                                 "  IF NOT (%3) THEN\n"
                                 "    %4;\n"
                                 "    %5;\n"
                                 "  END IF;\n"
                                 "END")
                             .arg(QLatin1String(pName), QLatin1String(pTable), strUnchanged, raise("OLD"),
                                  raise("NEW"))});
        triggers.append({QLatin1String(pName) + QLatin1String("Delete"),
                         QString("CREATE TRIGGER IF NOT EXISTS `%1Delete` AFTER DELETE ON `%2` FOR EACH ROW %3")
                             .arg(QLatin1String(pName), QLatin1String(pTable), raise("OLD"))});
    };
    part("tDoorVersion", "ACM_DEV_DOOR", "ACM_DEV_CONTROL", "DEVICE_CODE", "DEVICE_CODE", Unchanged(kDoorColumns));
    part("tComboMemberVersion", "ACM_COMBOCARD_PERSON", "ACM_COMBOCARD_GROUP", "GROUP_ID", "GROUP_ID",
         Unchanged(kComboMemberColumns));

    // Each trigger is made only where it is missing: an account that may
    // change the tables but not create triggers still starts a database that
    // has them.
    for (const auto& [strName, strSql] : triggers) {
        if (!RowExists("SELECT 1 FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " + strSchema
                       + " AND TRIGGER_NAME = " + SqlQuote::Text(strName))
            && !ExecMainSql(strSql, ErrorMode::AppendItem))
            return false;
    }
    return true;
}

CDataBase::RowAtVersion CDataBase::LockRowAtVersion(VersionedRow row, const QString& strKey, qint64 nReadVersion)
{
    const VersionedTable table = TableOf(row);
    if (!ExecMainSql(QString("SELECT ROW_VERSION FROM %1 WHERE %2 = %3 FOR UPDATE")
                         .arg(QLatin1String(table.pTable), QLatin1String(table.pKey), SqlQuote::Text(strKey))))
        return RowAtVersion::Failed;
    if (!MainQuery()->next())
        return RowAtVersion::Gone;
    return MainQuery()->value(0).toLongLong() == nReadVersion ? RowAtVersion::Held : RowAtVersion::Changed;
}

bool CDataBase::RaiseRowVersion(VersionedRow row, const QString& strKey)
{
    const VersionedTable table = TableOf(row);
    return ExecMainSql(QString("UPDATE %1 SET ROW_VERSION = %2 WHERE %3 = %4")
                           .arg(QLatin1String(table.pTable), QLatin1String(kNextVersion), QLatin1String(table.pKey),
                                SqlQuote::Text(strKey)));
}

QString CDataBase::OtherOperatorText(VersionedRow row, RowAtVersion state, const QString& strName)
{
    static const char* const kDeleted[] = {
        "Another operator deleted this person while it was open here. Nothing was saved.",
        "Another operator deleted this controller while it was open here. Nothing was saved.",
        "Another operator deleted this multi-card group while it was open here. Nothing was saved."};
    static const char* const kChanged[] = {
        "Another operator changed this person while it was open here. Nothing was saved; the list shows the "
        "person as it is stored now.",
        "Another operator changed this controller while it was open here. Nothing was saved; the list shows the "
        "controller as it is stored now.",
        "Another operator changed this multi-card group while it was open here. Nothing was saved; the list "
        "shows the group as it is stored now."};
    const size_t nRow = size_t(row);
    return NamedText(state == RowAtVersion::Gone ? kDeleted[nRow] : kChanged[nRow], strName);
}

QString CDataBase::ChangedMeanwhileText(SmallForm form, RowAtVersion state, const QString& strName)
{
    static const char* const kDeleted[] = {
        "Another operator deleted this role while it was open here. Nothing was saved.",
        "Another operator deleted this department while the tree was open here. Nothing was saved; the tree "
        "shows the departments as they are stored now.",
        "Another operator deleted this area while the tree was open here. Nothing was saved; the tree shows the "
        "areas as they are stored now.",
        "Another operator deleted this account while it was logged in here. Nothing was saved.",
        // The rules are one row no dialog deletes: a store finding none makes it.
        "Another operator changed the attendance rules while they were open here. Nothing was saved; the "
        "rules stored now are in use."};
    static const char* const kChanged[] = {
        "Another operator changed this role while it was open here. Nothing was saved; the list shows the role "
        "as it is stored now.",
        "Another operator changed this department while the tree was open here. Nothing was saved; the tree "
        "shows the departments as they are stored now.",
        "Another operator changed this area while the tree was open here. Nothing was saved; the tree shows the "
        "areas as they are stored now.",
        "Another operator changed the password of this account since it logged in here. Nothing was saved; "
        "the password stored now is the one to use.",
        "Another operator changed the attendance rules while they were open here. Nothing was saved; the "
        "rules stored now are in use."};
    const size_t nForm = size_t(form);
    return NamedText(state == RowAtVersion::Gone ? kDeleted[nForm] : kChanged[nForm], strName);
}

bool CDataBase::HoldsRowVersion(VersionedRow row, const QString& strKey, qint64 nReadVersion, const QString& strName,
                                bool* pbOvertaken)
{
    if (pbOvertaken)
        *pbOvertaken = false;
    const RowAtVersion state = LockRowAtVersion(row, strKey, nReadVersion);
    if (state == RowAtVersion::Held)
        return true;
    if (state != RowAtVersion::Failed) {
        LastError() = OtherOperatorText(row, state, strName);
        if (pbOvertaken)
            *pbOvertaken = true;
    }
    return false;
}
