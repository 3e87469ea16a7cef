// CDataBase: the schema upgrade that runs at every start, and the first-run grant.
//
// Each step can run against any older database and against a current one. A
// "blind" step runs and ignores its result: once its change is in place it simply
// fails. A "required" step stops the upgrade on failure. A table's seed row and
// unique index are only added together with the table: a later start never adds
// them again, even when the seed row was deleted.

#include "CDataBase.h"

#include "IniConfigHelp.h"
#include "SqlQuote.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>

namespace {

const char* const kBinText = "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin";

QString BinVarchar(int nLength)
{
    return QString("varchar(%1) %2").arg(QString::number(nLength), kBinText);
}

}  // namespace

bool CDataBase::TableExists(const QString& strDbName, const QString& strTable)
{
    // The server keeps table and database names in lower case
    // (lower_case_table_names=1); the statements spell them in mixed case.
    return RowExists("SELECT * from information_schema.TABLES  WHERE TABLE_NAME   = "
                     + SqlQuote::Text(strTable.toLower())
                     + " AND TABLE_SCHEMA = " + SqlQuote::Text(strDbName.toLower()));
}

bool CDataBase::UpgradeDataBase(const QString& strDbName)
{
    if (!MainQuery())
        return false;
    auto blind = [this](const QString& strSql) { ExecSql(MainQuery(), strSql, true); };

    blind(QString("ALTER TABLE `acm_record` ADD COLUMN `SWIPE_CODE` %1 NULL COMMENT 'person number' "
                  "AFTER `CARD_NUMBER`")
              .arg(BinVarchar(50)));
    blind(QString("ALTER TABLE `acm_owner` ADD COLUMN `SUPERPASSWORD` %1 NULL DEFAULT '' "
                  "COMMENT 'super password' AFTER `FirstEnter`")
              .arg(BinVarchar(20)));
    blind("CREATE TABLE `ACM_OWNER_PIC` ("
          "`OWNER_CODE` varchar(50) NOT NULL COMMENT 'person number',"
          "`OWNER_PIC` mediumblob NULL COMMENT 'picture',"
          "`PIC_FORMAT` varchar(20) NULL DEFAULT 'JPG' COMMENT 'image format',"
          "PRIMARY KEY (`OWNER_CODE`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci");

    // The department and area trees key every node by its own 17-character id,
    // the last part of its id path; older versions kept other ids there.
    blind("UPDATE    `acm_dept` set DEPT_ID = RIGHT(FATHER_DEPT_ID,17), DEPT_NAME = FATHER_DEPT_ID ");
    blind("UPDATE `acm_dev_control`, acm_arear SET acm_dev_control.AREAR_ID = RIGHT(acm_arear.FATHER_AREAR_ID,17) "
          "WHERE acm_dev_control.AREAR_ID = acm_arear.AREAR_TID");
    blind("UPDATE `acm_arear` set AREAR_ID = RIGHT(FATHER_AREAR_ID,17), AREAR_TID = FATHER_AREAR_ID ");
    // Card numbers are stored in one form, hexadecimal in upper case; older
    // versions kept the case as typed. Text that is no hexadecimal card (or
    // list of cards) is left as it is.
    blind("UPDATE `acm_owner` SET CARD_NUMBER = UPPER(CARD_NUMBER) WHERE CARD_NUMBER REGEXP '^[0-9a-fA-F,]+$' "
          "AND BINARY CARD_NUMBER <> BINARY UPPER(CARD_NUMBER)");

    if (!TableExists(strDbName, "ACM_SYS_CHECKCARD_INFO")) {
        blind(QString("CREATE TABLE `ACM_SYS_CHECKCARD_INFO` ("
                      "`ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,"
                      "`CITY_ID` %1 NOT NULL COMMENT 'city code; 0 current settings, 1 history',"
                      "`COMPANY_ID` %1 NULL DEFAULT NULL COMMENT 'company code',"
                      "`CHECKCARD_TYPE` int DEFAULT 0 COMMENT 'card issuing type: 0 ID card, 1 IC card, 2 encrypted IC card',"
                      "`CHECKCARD_PASSWORD` %2 NULL DEFAULT NULL COMMENT 'key of the card issuer',"
                      "`PSAMCARD_SLOT` int DEFAULT 0 COMMENT 'PSAM card slot',"
                      "`USER_UPDATETIME` datetime COMMENT 'time the setting was stored',"
                      "`USER_LOGINIP` %1 NULL DEFAULT NULL COMMENT 'address of the client that stored it',"
                      "PRIMARY KEY (`ID`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci")
                  .arg(BinVarchar(50), BinVarchar(64)));
        if (!ExecMainSql("INSERT INTO ACM_SYS_CHECKCARD_INFO (CITY_ID, COMPANY_ID, CHECKCARD_TYPE, "
                         "PSAMCARD_SLOT, CHECKCARD_PASSWORD, USER_UPDATETIME, USER_LOGINIP) VALUES "
                         "('0', '0', '1', 0, "
                             + SqlQuote::Text(IniConfigHelp::GetDefaultCheckCardKey()) + ", NOW(), '')",
                         ErrorMode::AppendItem))
            return false;
    } else {
        // The comment goes with the definition, or the rewrite would drop it.
        blind(QString("ALTER TABLE `acm_sys_checkcard_info` MODIFY COLUMN `CHECKCARD_PASSWORD` %1 NULL "
                      "DEFAULT NULL COMMENT 'key of the card issuer' AFTER `CHECKCARD_TYPE`")
                  .arg(BinVarchar(64)));
        blind("ALTER TABLE `acm_sys_checkcard_info` ADD COLUMN `PSAMCARD_SLOT` int NULL AFTER `CHECKCARD_PASSWORD`");
    }

    blind(QString("ALTER TABLE `acm_owner` MODIFY COLUMN `CARD_TYPE` %1 NULL DEFAULT NULL "
                  "COMMENT 'card type' AFTER `CARD_NUMBER`")
              .arg(BinVarchar(4)));

    if (!TableExists(strDbName, "ACM_ATTENDANCE_TIMEGROUP_INFO")) {
        blind(QString("CREATE TABLE `ACM_ATTENDANCE_TIMEGROUP_INFO` ("
                      "`ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,"
                      "`ATTENDANCE_CODE` %1 NOT NULL COMMENT 'number of the rule set',"
                      "`LATENUMBERISLATE` int NOT NULL DEFAULT 5 COMMENT 'lateness up to which an arrival is not late',"
                      "`LATENUMBERISAWAY` int NOT NULL DEFAULT 60 COMMENT 'lateness from which an arrival is absence',"
                      "`LATEAWAYQAUALDAY` tinyint NOT NULL DEFAULT 1 COMMENT 'half days of absence for such an arrival',"
                      "`LEAVENUMBERISEARLY` int NOT NULL DEFAULT 5 COMMENT 'early leave up to which a departure is not early',"
                      "`LEAVENUMBERISAWAY` int NOT NULL DEFAULT 60 COMMENT 'early leave from which a departure is absence',"
                      "`LEAVEAWAYQAUALDAY` tinyint NOT NULL DEFAULT 1 COMMENT 'half days of absence for such a departure',"
                      "`NUMBERISOVER` int NOT NULL DEFAULT 60 COMMENT 'time after work from which work is overtime',"
                      "`CARDEVENTNUMBER` int NOT NULL DEFAULT 2 COMMENT 'swipes per day',"
                      "`WORKTIME1` varchar(5) NOT NULL DEFAULT '08:30' COMMENT 'start of work, period 1',"
                      "`OFFWORKTIME1` varchar(5) NOT NULL DEFAULT '17:30' COMMENT 'end of work, period 1',"
                      "`WORKTIME2` varchar(5) NOT NULL DEFAULT '00:00' COMMENT 'start of work, period 2',"
                      "`OFFWORKTIME2` varchar(5) NOT NULL DEFAULT '00:00' COMMENT 'end of work, period 2',"
                      "`WORKTIMESAT` varchar(5) NOT NULL DEFAULT '08:30' COMMENT 'Saturday start',"
                      "`OFFWORKTIMESAT` varchar(5) NOT NULL DEFAULT '17:30' COMMENT 'Saturday end',"
                      "`WORKTIMESUN` varchar(5) NOT NULL DEFAULT '08:30' COMMENT 'Sunday start',"
                      "`OFFWORKTIMESUN` varchar(5) NOT NULL DEFAULT '17:30' COMMENT 'Sunday end',"
                      "`SATSUNATT` varchar(2) NOT NULL DEFAULT '00' COMMENT 'Saturday and Sunday: 0 none, 1 normal, 2 overtime',"
                      "`USER_UPDATETIME` datetime COMMENT 'time of the last change',"
                      "PRIMARY KEY (`ID`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci")
                  .arg(BinVarchar(50)));
        if (!ExecMainSql("INSERT INTO ACM_ATTENDANCE_TIMEGROUP_INFO (ATTENDANCE_CODE, LATENUMBERISLATE, "
                         "LATENUMBERISAWAY, LATEAWAYQAUALDAY, LEAVENUMBERISEARLY, LEAVENUMBERISAWAY, "
                         "LEAVEAWAYQAUALDAY, NUMBERISOVER, CARDEVENTNUMBER, WORKTIME1, OFFWORKTIME1, SATSUNATT, "
                         "USER_UPDATETIME) VALUES ('1', '10', '60', '1', '10', '60', '1', '60', '2', '08:30', "
                         "'17:30', '22', NOW())",
                         ErrorMode::AppendItem))
            return false;
    }

    // Both columns or neither: the door reader code reads them together.
    blind(QString("ALTER TABLE `acm_dev_door` ADD COLUMN `READERS_ATTENDANCE` varchar(2) CHARACTER SET utf8mb4 "
                  "COLLATE utf8mb4_general_ci NULL DEFAULT NULL AFTER `SECTION_TIME_TEMP`, "
                  "ADD COLUMN `AREANAME` %1 NULL DEFAULT NULL COMMENT 'AREANAME' AFTER `READERS_ATTENDANCE`")
              .arg(BinVarchar(2000)));
    blind(QString("ALTER TABLE `acm_dev_door` ADD COLUMN `ROLE_IDS` %1 NULL AFTER `AREANAME`").arg(BinVarchar(500)));

    if (!TableExists(strDbName, "ACM_ATTENDANCE_RECORD")) {
        blind(QString("CREATE TABLE `ACM_ATTENDANCE_RECORD` ("
                      "`ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,"
                      "`DEVICE_CODE` %1 NOT NULL COMMENT 'controller number',"
                      "`DOOR_SEQ` int COMMENT 'door number',"
                      "`READER_SEQ` %2 NOT NULL COMMENT 'reader number',"
                      "`DOOR_NAME` %5 NOT NULL COMMENT 'door name',"
                      "`READER_NAME` %5 NOT NULL COMMENT 'reader name',"
                      "`OWNER_AREA` %3 NULL DEFAULT NULL COMMENT 'area',"
                      "`OWNER_DEP` %6 NULL DEFAULT NULL COMMENT 'department',"
                      "`CARD_NUMBER` %1 NULL DEFAULT NULL COMMENT 'access card number',"
                      "`SWIPE_CODE` %1 NULL DEFAULT NULL COMMENT 'person number of the person who swiped',"
                      "`SWIPE_NAME` %5 NULL DEFAULT NULL COMMENT 'name of the person who swiped',"
                      "`SWIPE_TIME` datetime DEFAULT NULL COMMENT 'swipe time',"
                      "`OPERATE_TIME` datetime DEFAULT NULL COMMENT 'time the row was written',"
                      "`MEMO` %4 NULL DEFAULT NULL COMMENT 'description',"
                      "PRIMARY KEY (`ID`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin "
                      "COMMENT='attendance record information'")
                  .arg(BinVarchar(50), BinVarchar(10), BinVarchar(500), BinVarchar(255), BinVarchar(100),
                       BinVarchar(2000)));
        if (!ExecMainSql("ALTER TABLE `acm_attendance_record` ADD UNIQUE INDEX `IX_ATTENDANCE_CARDNUMBERTIME` "
                         "(`DEVICE_CODE`, `DOOR_SEQ`, `READER_SEQ`, `CARD_NUMBER`, `SWIPE_TIME`)",
                         ErrorMode::AppendItem))
            return false;
    }

    if (!TableExists(strDbName, "ACM_ATTENDANCE_PERSON_RECORD")) {
        blind(QString("CREATE TABLE `ACM_ATTENDANCE_PERSON_RECORD` ("
                      "`ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,"
                      "`OWNER_DEP` %1 NULL DEFAULT NULL COMMENT 'department',"
                      "`CARD_NUMBER` %3 NULL DEFAULT NULL COMMENT 'access card number',"
                      "`PERSON_CODE` %3 NULL DEFAULT NULL COMMENT 'person number',"
                      "`PERSON_NAME` %5 NULL DEFAULT NULL COMMENT 'person name',"
                      "`ATT_TYPE` int DEFAULT -1 COMMENT 'attendance type: -1 not added, 0 none, 1 normal, 2 weekend overtime, 3 holiday',"
                      "`CHECK_DATE` varchar(10) DEFAULT NULL COMMENT 'attendance date',"
                      "`CHECKIN_TIME` varchar(20) DEFAULT NULL COMMENT 'check-in time',"
                      "`CHECKIN_RESULT` int DEFAULT NULL COMMENT 'check-in result: 0 normal, 1 late, 2 absent, 3 overtime',"
                      "`CHECKIN_LATETIME` int DEFAULT 0 COMMENT 'lateness in minutes',"
                      "`CHECKOUT_TIME` varchar(20) DEFAULT NULL COMMENT 'check-out time',"
                      "`CHECKOUT_RESULT` int DEFAULT NULL COMMENT 'check-out result: 0 normal, 1 late, 2 absent, 3 overtime',"
                      "`CHECKOUT_EARLYTIME` int DEFAULT 0 COMMENT 'early leave in minutes',"
                      "`CHECKOUT_OVERTIME` int DEFAULT 0 COMMENT 'overtime in minutes',"
                      "`AWAY_DAY` int DEFAULT 0 COMMENT 'half days of absence',"
                      "`Check_DAY` int DEFAULT 0 COMMENT 'days of attendance',"
                      "`FOOD_TIMES` int DEFAULT 0 COMMENT 'number of meal allowances',"
                      "`DUPTYCHECK_PERSON` %2 NULL DEFAULT NULL COMMENT 'person who signed in place of another',"
                      "`DUPTYCHECK_TYPE` int DEFAULT 0 COMMENT 'substitute signing: 0 none, 1 check-in, 2 check-out, 3 both',"
                      "`OPERATE_TIME` datetime DEFAULT NULL COMMENT 'time the row was written',"
                      "`MEMO` %4 NULL DEFAULT NULL COMMENT 'description',"
                      "PRIMARY KEY (`ID`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin "
                      "COMMENT='personal attendance information'")
                  .arg(BinVarchar(2000), BinVarchar(10), BinVarchar(50), BinVarchar(255), BinVarchar(100)));
        if (!ExecMainSql("ALTER TABLE `acm_attendance_person_record` ADD UNIQUE INDEX "
                         "`IX_ATTENDANCE_PERSON_CARDNUMBERTIME` (`PERSON_CODE`, `CHECK_DATE`)",
                         ErrorMode::AppendItem))
            return false;
    } else {
        blind("ALTER TABLE `acm_attendance_person_record` ADD COLUMN `Check_DAY` int NULL AFTER `AWAY_DAY`");
    }

    if (!CreateRightChangeTables())
        return false;
    // The cards a person held before and holds no more, which the person's
    // downloads take off the controllers.
    if (!ExecMainSql("ALTER TABLE ACM_owner ADD COLUMN IF NOT EXISTS `OLD_CARD_NUMBER` text NULL DEFAULT NULL "
                     "COMMENT 'cards the person held before'",
                     ErrorMode::AppendItem))
        return false;
    if (!UpgradeOwnerCards(strDbName))
        return false;

    if (!TableExists(strDbName, "ACM_ACCESS_ROLE")
        && !ExecMainSql(QString("CREATE TABLE `ACM_ACCESS_ROLE` ("
                                "`ROLE_CODE` int unsigned NOT NULL COMMENT 'role number',"
                                "`ROLE_NAME` %1 NULL DEFAULT NULL COMMENT 'role name',"
                                "`OPERATE_TIME` datetime DEFAULT NULL COMMENT 'time of the last change',"
                                "PRIMARY KEY (`ROLE_CODE`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin")
                            .arg(BinVarchar(100)),
                        ErrorMode::AppendItem))
        return false;

    if (!TableExists(strDbName, "ACM_OWNER_EXIT")
        && !ExecMainSql(QString("CREATE TABLE `ACM_OWNER_EXIT` ("
                                "`OWNER_CODE` %1 NOT NULL COMMENT 'person number',"
                                "`ROLE_CODE` int unsigned NULL DEFAULT 0 COMMENT 'role of the person, 0 none',"
                                "`ROLE_TIME_ID` %1 NULL DEFAULT '' COMMENT 'time template of the role right',"
                                "`DOOR_RIGHT_DOOR` text %2 NULL DEFAULT '' COMMENT 'device rights: "
                                "TIME_TEMPLATE_ID:DEVICE_CODE:DOOR_CODE joined by commas',"
                                "PRIMARY KEY (`OWNER_CODE`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci")
                            .arg(BinVarchar(50), kBinText),
                        ErrorMode::AppendItem))
        return false;

    if (!TableExists(strDbName, "ACM_ACCESS_ROLE_RIGHT")) {
        blind(QString("CREATE TABLE `ACM_ACCESS_ROLE_RIGHT` ("
                      "`ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,"
                      "`OWNER_CODE` %1 NOT NULL COMMENT 'person number',"
                      "`ROLE_CODE` int unsigned NULL COMMENT 'role number',"
                      "`OLD_ROLE_CODE` int DEFAULT -1 COMMENT 'previous role of the person',"
                      "`TIME_TEMPLATE_ID` %1 NULL DEFAULT NULL COMMENT 'time-period number',"
                      "`Oper_Type` int NOT NULL DEFAULT 0 COMMENT '1 add, 2 modify, 3 delete, 0 no change',"
                      "`RecNumber` bigint NULL DEFAULT -1 COMMENT 'record number in the controller; also the card number downloaded before',"
                      "PRIMARY KEY (`ID`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin "
                      "COMMENT='assignment of persons to roles'")
                  .arg(BinVarchar(50)));
        if (!ExecMainSql("ALTER TABLE `acm_access_role_right` ADD UNIQUE INDEX `ACM_ACCESS_ROLE_RIGHT_INDEX_CODE` "
                         "(`OWNER_CODE`)",
                         ErrorMode::AppendItem))
            return false;
    }

    if (!TableExists(strDbName, "ACM_ACCESS_ROLE_DOOR")) {
        blind("CREATE TABLE `ACM_ACCESS_ROLE_DOOR` ("
              "`ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,"
              "`DOOR_CODE` int unsigned NULL COMMENT 'door number',"
              "`DEVICE_CODE` int unsigned NULL COMMENT 'controller number',"
              "`ROLE_CODE` int unsigned NULL COMMENT 'role number',"
              "`Oper_Type` int NOT NULL DEFAULT 1 COMMENT '1 add, 2 modify, 3 delete, 0 no change',"
              "`OPERATE_TIME` datetime DEFAULT NULL COMMENT 'time of the change',"
              "PRIMARY KEY (`ID`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin "
              "COMMENT='assignment of roles to doors'");
        if (!ExecMainSql("ALTER TABLE `acm_access_role_door` ADD UNIQUE INDEX `ACM_ACCESS_ROLE_DOOR_INDEX_CODE` "
                         "(`ROLE_CODE`, `DOOR_CODE`, `DEVICE_CODE`)",
                         ErrorMode::AppendItem))
            return false;
    }
    // Which client's change table carries a role-door mark to the controllers;
    // only that client settles it. Invisible, so that statements naming no
    // columns still see the table as before.
    blind(QString("ALTER TABLE `acm_access_role_door` ADD COLUMN `CHANGE_CLIENT` %1 NULL INVISIBLE "
                  "COMMENT 'the client whose change table carries the mark'")
              .arg(BinVarchar(20)));
    if (!TableExists(strDbName, "ACM_ACCESS_RIGHT_REWRITE")
        && !ExecMainSql(QString("CREATE TABLE `ACM_ACCESS_RIGHT_REWRITE` ("
                                "`OWNER_CODE` %1 NOT NULL COMMENT 'person number',"
                                "`DEVICE_CODE` int unsigned NOT NULL COMMENT 'controller number',"
                                "PRIMARY KEY (`OWNER_CODE`, `DEVICE_CODE`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
                                "COLLATE=utf8mb4_bin COMMENT='controller entries that may differ from the committed "
                                "rights; the next download of any client writes them again'")
                            .arg(BinVarchar(50)),
                        ErrorMode::AppendItem))
        return false;
    // Cards of deleted persons still to be taken off a controller (card_removals.cpp).
    if (!ExecMainSql(QString("CREATE TABLE IF NOT EXISTS `ACM_CARD_REMOVAL` ("
                             "`DEVICE_CODE` int unsigned NOT NULL COMMENT 'controller number',"
                             "`CARD_NUMBER` %1 NOT NULL COMMENT 'the card as its person held it',"
                             "`OWNER_CODE` %2 NOT NULL COMMENT 'the person it belonged to',"
                             "`SEND_STAMP` bigint NULL DEFAULT NULL COMMENT 'the download that read it last',"
                             "PRIMARY KEY (`DEVICE_CODE`, `CARD_NUMBER`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
                             "COLLATE=utf8mb4_bin COMMENT='cards of deleted persons to remove from the controllers; "
                             "every download of any client takes them up'")
                         .arg(BinVarchar(255), BinVarchar(50)),
                     ErrorMode::AppendItem))
        return false;
    // The right downloads running, with the cards each is about to write
    // (right_downloads.cpp).
    if (!ExecMainSql("CREATE TABLE IF NOT EXISTS `ACM_RIGHT_DOWNLOAD` ("
                     "`DOWNLOAD_ID` bigint unsigned NOT NULL AUTO_INCREMENT,"
                     "`DEVICE_CODE` int unsigned NOT NULL COMMENT 'controller number',"
                     "`FULL_WRITE` tinyint NOT NULL DEFAULT 0 COMMENT '1 a full download',"
                     "`COMMITS_BASE` bigint NOT NULL DEFAULT -1 COMMENT 'commits of the controller before its read',"
                     "`CLIENT_LOCK` varchar(64) NOT NULL COMMENT 'the lock its client holds while it runs',"
                     "`STARTED` datetime(6) NOT NULL,"
                     "PRIMARY KEY (`DOWNLOAD_ID`), KEY `ACM_RIGHT_DOWNLOAD_DEVICE` (`DEVICE_CODE`)) ENGINE=InnoDB "
                     "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin COMMENT='right downloads whose end is not noted "
                     "yet; one whose client is gone is ended by the next start or download'",
                     ErrorMode::AppendItem)
        || !ExecMainSql(QString("CREATE TABLE IF NOT EXISTS `ACM_RIGHT_DOWNLOAD_CARD` ("
                                "`DOWNLOAD_ID` bigint unsigned NOT NULL,"
                                "`OWNER_CODE` %1 NOT NULL COMMENT 'person number',"
                                "`CARD_NUMBER` text NOT NULL COMMENT 'the cards written for the person, none: empty',"
                                "PRIMARY KEY (`DOWNLOAD_ID`, `OWNER_CODE`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
                                "COLLATE=utf8mb4_bin COMMENT='the card records a running right download writes'")
                            .arg(BinVarchar(50)),
                        ErrorMode::AppendItem))
        return false;
    // The uploads of the time groups and holidays every client sees
    // (schedule_uploads.cpp).
    if (!ExecMainSql("CREATE TABLE IF NOT EXISTS `ACM_SCHEDULE_UPLOAD` ("
                     "`UPLOAD_ID` bigint unsigned NOT NULL AUTO_INCREMENT,"
                     "`KIND` int NOT NULL COMMENT '1 time groups, 2 holidays',"
                     "`CLIENT_LOCK` varchar(64) NOT NULL COMMENT 'the lock its client holds while it runs',"
                     "`STARTED` datetime(6) NOT NULL,"
                     "`ENDED` datetime(6) NULL DEFAULT NULL COMMENT 'no controller writes for it after this',"
                     "`SLOTS_READ` tinyint NOT NULL DEFAULT 0 COMMENT '1 once its slots are noted',"
                     "PRIMARY KEY (`UPLOAD_ID`), KEY `ACM_SCHEDULE_UPLOAD_KIND` (`KIND`, `ENDED`)) ENGINE=InnoDB "
                     "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin COMMENT='uploads of the time groups and holidays'",
                     ErrorMode::AppendItem)
        || !ExecMainSql("CREATE TABLE IF NOT EXISTS `ACM_SCHEDULE_UPLOAD_SLOT` ("
                        "`UPLOAD_ID` bigint unsigned NOT NULL,"
                        "`SLOT_NUMBER` int NOT NULL,"
                        "`SYNC_VERSION` bigint NOT NULL COMMENT 'the store of the slot the upload read',"
                        "PRIMARY KEY (`UPLOAD_ID`, `SLOT_NUMBER`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
                        "COLLATE=utf8mb4_bin COMMENT='the slots an upload read'",
                        ErrorMode::AppendItem))
        return false;
    if (!TableExists(strDbName, "ACM_SCHEDULE_DEVICE_SYNC")
        && !ExecMainSql("CREATE TABLE `ACM_SCHEDULE_DEVICE_SYNC` ("
                        "`KIND` int NOT NULL COMMENT '1 time group, 2 holiday',"
                        "`SLOT_NUMBER` int NOT NULL COMMENT 'slot of the time group or holiday',"
                        "`DEVICE_CODE` int unsigned NOT NULL COMMENT 'controller that wrote the pending slot',"
                        "PRIMARY KEY (`KIND`, `SLOT_NUMBER`, `DEVICE_CODE`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
                        "COLLATE=utf8mb4_bin COMMENT='controllers that took a pending time group or holiday'",
                        ErrorMode::AppendItem))
        return false;

    if (!TableExists(strDbName, "ACM_ACCESS_DEVICE_RIGHT")) {
        blind(QString("CREATE TABLE `ACM_ACCESS_DEVICE_RIGHT` ("
                      "`ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,"
                      "`OWNER_CODE` %1 NOT NULL COMMENT 'person number',"
                      "`DOOR_CODE` int unsigned NOT NULL COMMENT 'door number',"
                      "`DEVICE_CODE` int unsigned NULL COMMENT 'controller number',"
                      "`TIME_TEMPLATE_ID` %1 NULL DEFAULT NULL COMMENT 'time-period number',"
                      "`Oper_Type` int NOT NULL DEFAULT 0 COMMENT '1 add, 2 modify, 3 delete, 0 no change',"
                      "`RecNumber` bigint NULL DEFAULT -1 COMMENT 'record number in the controller',"
                      "PRIMARY KEY (`ID`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin "
                      "COMMENT='device right information'")
                  .arg(BinVarchar(50)));
        if (!ExecMainSql("ALTER TABLE `acm_access_device_right` ADD UNIQUE INDEX `ACM_ACCESS_DEVICE_RIGHT_INDEX_CODE` "
                         "(`OWNER_CODE`, `DEVICE_CODE`)",
                         ErrorMode::AppendItem))
            return false;
    }
    // A controller's rights are found by its code (its delete, the rights a
    // download writes to it); without an index every such search reads all
    // rights of the site. Databases of older versions get it too.
    // How many full right downloads have written the controller: each change
    // row records the count it was sent at (FULL_WRITES_BASE).
    if (!ExecMainSql("ALTER TABLE `acm_dev_control` ADD COLUMN IF NOT EXISTS `RIGHT_FULL_WRITES` bigint NOT NULL "
                     "DEFAULT 0 INVISIBLE COMMENT 'full right downloads written to the controller'",
                     ErrorMode::AppendItem))
        return false;
    // How many commits have taken a confirmation of the controller: a full
    // download that read the rights before such a commit checks it at its end.
    if (!ExecMainSql("ALTER TABLE `acm_dev_control` ADD COLUMN IF NOT EXISTS `RIGHT_COMMITS` bigint NOT NULL "
                     "DEFAULT 0 INVISIBLE COMMENT 'commits that took a confirmation of the controller'",
                     ErrorMode::AppendItem))
        return false;
    // Whether a door checks anti-passback, stored as its access state is: a
    // write of the door's configuration sends both from what is stored.
    if (!ExecMainSql("ALTER TABLE `acm_dev_door` ADD COLUMN IF NOT EXISTS `REPEAT_ENTER` int NOT NULL DEFAULT 0 "
                     "COMMENT 'anti-passback (repeat-enter checking): 1 on'",
                     ErrorMode::AppendItem))
        return false;
    // How many times each time-group and holiday slot was stored or freed: a
    // controller's report names the store it wrote.
    for (const char* pTable : {"acm_time_group", "acm_holiday"}) {
        if (!ExecMainSql(QString("ALTER TABLE `%1` ADD COLUMN IF NOT EXISTS `SYNC_VERSION` bigint NOT NULL DEFAULT 0 "
                                 "INVISIBLE COMMENT 'stores of the slot so far'")
                             .arg(QLatin1String(pTable)),
                         ErrorMode::AppendItem))
            return false;
    }
    if (!ExecMainSql("ALTER TABLE `acm_access_device_right` ADD INDEX IF NOT EXISTS "
                     "`ACM_ACCESS_DEVICE_RIGHT_INDEX_DEVICE` (`DEVICE_CODE`)",
                     ErrorMode::AppendItem))
        return false;

    if (!RowExists("SELECT * from information_schema.ROUTINES  WHERE ROUTINE_NAME   = 'fSyncRoleInfoToDoor' "
                   "AND ROUTINE_SCHEMA = "
                   + SqlQuote::Text(strDbName.toLower()))
        && !ExecMainSql("CREATE FUNCTION `fSyncRoleInfoToDoor`() RETURNS varchar(2) CHARSET utf8mb4\n"
                        "MODIFIES SQL DATA\n"
                        "BEGIN\n"
                        "  UPDATE acm_dev_door SET ROLE_IDS = '';\n"
                        "  UPDATE acm_dev_door d,\n"
                        "    (SELECT DEVICE_CODE, DOOR_CODE, GROUP_CONCAT(ROLE_CODE SEPARATOR ',') AS IDS\n"
                        "       FROM acm_access_role_door GROUP BY DEVICE_CODE, DOOR_CODE) r\n"
                        "    SET d.ROLE_IDS = r.IDS\n"
                        "    WHERE d.DEVICE_CODE = r.DEVICE_CODE AND d.DOOR_CODE = r.DOOR_CODE;\n"
                        "  RETURN '1';\n"
                        "END",
                        ErrorMode::AppendItem))
        return false;

    blind("ALTER TABLE `acm_holiday` ADD COLUMN `HOLIDAY_TYPE` int NULL AFTER `HOLIDAY_NAME`");
    blind("ALTER TABLE `acm_time_group` ADD COLUMN `Update_TIME` timestamp NULL ON UPDATE CURRENT_TIMESTAMP "
          "AFTER `Oper_Type`");

    const QString strChangeRecordColumns = QString(
        "`PWID` int unsigned NULL COMMENT 'position id',"
        "`USERID` %1 NOT NULL COMMENT 'user number',"
        "`CARDID` %2 NULL DEFAULT NULL COMMENT 'card number in the customer system',"
        "`TOVANA_CARDID` %2 NULL DEFAULT NULL COMMENT 'access-control card number',"
        "`USERNAME` %3 NULL DEFAULT NULL COMMENT 'user name',"
        "`START_TIME` %4 NULL DEFAULT NULL COMMENT 'start time',"
        "`END_TIME` %4 NULL DEFAULT NULL COMMENT 'end time',"
        "`USER_Type` int NOT NULL DEFAULT 1 COMMENT 'user type',"
        "`DEV_IP` %5 NULL DEFAULT NULL COMMENT 'addresses of the controllers with rights, separated by commas',"
        "`OPERATE_TIME` timestamp NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP COMMENT 'time of the operation',")
        .arg(BinVarchar(50), BinVarchar(20), BinVarchar(80), BinVarchar(40), BinVarchar(500));
    if (!TableExists(strDbName, "ACM_LMTQ_CHANGERECORD_HISTORY")
        && !ExecMainSql("CREATE TABLE `ACM_LMTQ_CHANGERECORD_HISTORY` ("
                        "`ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,"
                            + strChangeRecordColumns
                            + "PRIMARY KEY (`ID`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin",
                        ErrorMode::AppendItem))
        return false;
    if (!TableExists(strDbName, "ACM_LMTQ_CHANGERECORD")
        && !ExecMainSql("CREATE TABLE `ACM_LMTQ_CHANGERECORD` (" + strChangeRecordColumns
                            + "PRIMARY KEY (`USERID`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin",
                        ErrorMode::AppendItem))
        return false;
    // A staged row the intake could not store stays staged with its reason,
    // so that the next intake takes it again and the operator is told once.
    if (!ExecMainSql("ALTER TABLE `ACM_LMTQ_CHANGERECORD` ADD COLUMN IF NOT EXISTS `REFUSAL` text NULL DEFAULT NULL "
                     "COMMENT 'why the last intake did not store the row; NULL when it was not refused'",
                     ErrorMode::AppendItem))
        return false;

    // Door records stored and not yet in the customer's spool
    // (door_record_handoff.cpp); a store of door records needs it whenever a
    // customer's database takes card events.
    if (!TableExists(strDbName, "ACM_RECORD_HANDOFF")
        && !ExecMainSql("CREATE TABLE `ACM_RECORD_HANDOFF` ("
                        "`ID` bigint(20) unsigned NOT NULL AUTO_INCREMENT,"
                        "`CLIENT` varchar(20) NOT NULL COMMENT 'the client that stored the records',"
                        "`BATCH` char(32) NOT NULL COMMENT 'the store that kept them',"
                        "`EVENT` mediumtext NOT NULL COMMENT 'the statements for the customer, a line each after their sync type',"
                        "PRIMARY KEY (`ID`), KEY `IX_RECORD_HANDOFF_BATCH` (`CLIENT`, `BATCH`)) "
                        "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin",
                        ErrorMode::AppendItem))
        return false;

    if (!WidenRightRecordNumbers())
        return false;
    if (!ConvertTextToUtf8mb4(strDbName))
        return false;
    if (!WidenCopiedTextColumns())
        return false;
    if (!UpgradeRowVersions(strDbName))
        return false;

    UpgradeRecordIndexes(strDbName);

    return HashPlainSysUserPasswords();
}

bool CDataBase::CreateRightChangeTables()
{
    // This client's change tables; their names come from its address, never from
    // outside, but they are still put into the statement as checked identifiers.
    const QString strRoleChange = SqlQuote::Identifier(m_strRoleRightChangeTable);
    const QString strDeviceChange = SqlQuote::Identifier(m_strDeviceRightChangeTable);
    if (strRoleChange.isEmpty() || strDeviceChange.isEmpty()) {
        LastError() += "invalid change table name\t;";
        return false;
    }
    // BASE_RIGHT: the committed right ("mask:template", "role:time group", ""
    // for none) a row was sent to the controllers against; NULL until it is
    // sent and again after every edit. Invisible, so that statements naming
    // no columns still see the tables as before.
    const QString strBase = QString("`BASE_RIGHT` %1 NULL DEFAULT NULL INVISIBLE COMMENT 'committed right the row "
                                    "was sent against'")
                                .arg(BinVarchar(60));
    // ROLE_DOORS_BASE: the doors of the role a role row was sent with (a
    // digest of the list), recorded with BASE_RIGHT: a card record written
    // from a door list that has changed since is out of date.
    const QString strDoorsBase = QString("`ROLE_DOORS_BASE` %1 NULL DEFAULT NULL INVISIBLE COMMENT 'doors of the role "
                                         "the row was sent with'")
                                     .arg(BinVarchar(32));
    // FULL_WRITES_BASE: the count of full downloads of the row's controller
    // when the row was sent; a full download since wrote over what it confirms.
    const QString strFullWritesBase = "`FULL_WRITES_BASE` bigint NULL DEFAULT NULL INVISIBLE COMMENT 'full downloads "
                                      "of the controller when the row was sent'";
    // SEND_STAMP: which download sent the row last; a controller's answer
    // names it, and only an answer to the last sending marks the row.
    const QString strSendStamp = "`SEND_STAMP` bigint NULL DEFAULT NULL INVISIBLE COMMENT 'the download that sent the "
                                 "row last'";
    // BY_REVOKE: 1 for a removal a revoke of the person left in the table
    // (the person's delete, or all of its rights taken away), whichever
    // client ran it. Such a row gives way to a later edit of the same right
    // by any client (RevokesYieldTo).
    const QString strByRevoke = "`BY_REVOKE` tinyint NOT NULL DEFAULT 0 INVISIBLE COMMENT 'a removal left by a revoke "
                                "of the person'";
    const QString strCurrent = "SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                               "TABLE_NAME = ";
    if (!RowExists(strCurrent + SqlQuote::Text(m_strRoleRightChangeTable.toLower()))
        && !ExecMainSql(QString("CREATE TABLE %1 ("
                                "`OWNER_CODE` %2 NOT NULL COMMENT 'person number',"
                                "`ROLE_CODE` int unsigned NULL COMMENT 'role number',"
                                "`OLD_ROLE_CODE` int NULL DEFAULT -1 COMMENT 'previous role number',"
                                "`TIME_TEMPLATE_ID` %2 NULL DEFAULT NULL COMMENT 'time-period number',"
                                "`Oper_Type` int NOT NULL DEFAULT 1 COMMENT '1 add, 2 modify, 3 delete, 0 no change',"
                                "`RecNumber` bigint NULL DEFAULT -1 COMMENT 'record number in the controller; also the "
                                "card number downloaded before',"
                                "`SyncOK` int NULL DEFAULT 0 COMMENT '1 when the download to the controller succeeded',"
                                "%3, %4, %5,"
                                "PRIMARY KEY (`OWNER_CODE`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin "
                                "COMMENT='changes of the assignment of persons to roles'")
                            .arg(strRoleChange, BinVarchar(50), strBase, strDoorsBase, strByRevoke),
                        ErrorMode::AppendItem))
        return false;
    if (!RowExists(strCurrent + SqlQuote::Text(m_strDeviceRightChangeTable.toLower()))
        && !ExecMainSql(QString("CREATE TABLE %1 ("
                                "`OWNER_CODE` %2 NOT NULL COMMENT 'person number',"
                                "`DOOR_CODE` int unsigned NOT NULL COMMENT 'door number',"
                                "`DEVICE_CODE` int unsigned NOT NULL COMMENT 'controller number',"
                                "`TIME_TEMPLATE_ID` %2 NULL DEFAULT NULL COMMENT 'time-period number',"
                                "`Oper_Type` int NOT NULL DEFAULT 1 COMMENT '1 add, 2 modify, 3 delete, 0 no change',"
                                "`RecNumber` bigint NULL DEFAULT -1 COMMENT 'record number in the controller',"
                                "`SyncOK` int NULL DEFAULT 0 COMMENT '1 when the download to the controller succeeded',"
                                "%3, %4, %5, %6,"
                                "PRIMARY KEY (`OWNER_CODE`, `DEVICE_CODE`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
                                "COLLATE=utf8mb4_bin COMMENT='changes of the device right table'")
                            .arg(strDeviceChange, BinVarchar(50), strBase, strFullWritesBase, strSendStamp, strByRevoke),
                        ErrorMode::AppendItem))
        return false;
    // Tables of older versions get the columns they lack, every client's
    // alike: a commit or a card change of this client reads and marks the
    // rows of the others, whose clients may not have started since. Hidden,
    // the columns change nothing for an older client.
    QStringList deviceTables, roleTables;
    if (!ReadClientChangeTables(&deviceTables, &roleTables))
        return false;
    QSet<QString> present;  // "table.column", lower case
    if (!ExecMainSql("SELECT LOWER(CONCAT(TABLE_NAME, '.', COLUMN_NAME)) FROM information_schema.COLUMNS "
                     "WHERE TABLE_SCHEMA = DATABASE() AND LOWER(TABLE_NAME) REGEXP '^[0-9]+_(device|role)_right_change$' "
                     "AND COLUMN_NAME IN ('BASE_RIGHT', 'ROLE_DOORS_BASE', 'FULL_WRITES_BASE', 'SEND_STAMP', 'BY_REVOKE')"))
        return false;
    while (MainQuery()->next())
        present.insert(MainQuery()->value(0).toString());
    const auto addMissing = [&](const QStringList& tables, const QList<std::pair<QString, QString>>& columns) {
        for (const QString& strTable : tables) {
            const QString strName = QString(strTable).remove(QLatin1Char('`')).toLower();
            for (const auto& [strColumn, strDefinition] : columns) {
                if (!present.contains(strName + '.' + strColumn.toLower())
                    && !ExecMainSql(QString("ALTER TABLE %1 ADD COLUMN %2").arg(strTable, strDefinition),
                                    ErrorMode::AppendItem))
                    return false;
            }
        }
        return true;
    };
    return addMissing(roleTables,
                      {{"BASE_RIGHT", strBase}, {"ROLE_DOORS_BASE", strDoorsBase}, {"BY_REVOKE", strByRevoke}})
           && addMissing(deviceTables, {{"BASE_RIGHT", strBase},
                                        {"FULL_WRITES_BASE", strFullWritesBase},
                                        {"SEND_STAMP", strSendStamp},
                                        {"BY_REVOKE", strByRevoke}});
}

bool CDataBase::WidenRightRecordNumbers()
{
    // The controller's record number is the card number read as a hexadecimal
    // number, which passes 2^31 for many real cards: a 32-bit column would cut
    // it, and the next download would remove the wrong card record. Tables
    // made by older versions have such columns; the ones made above do not.
    const QStringList tables = {"ACM_ACCESS_DEVICE_RIGHT", "ACM_ACCESS_ROLE_RIGHT", m_strDeviceRightChangeTable,
                                m_strRoleRightChangeTable};
    for (const QString& strTable : tables) {
        const QString strNarrow = QString("SELECT 1 FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                          "AND TABLE_NAME = %1 AND COLUMN_NAME = 'RecNumber' AND DATA_TYPE <> 'bigint'")
                                      .arg(SqlQuote::Text(strTable.toLower()));
        if (!RowExists(strNarrow))
            continue;
        const QString strAlter = QString("ALTER TABLE %1 MODIFY COLUMN `RecNumber` bigint NULL DEFAULT -1 "
                                         "COMMENT 'record number in the controller'")
                                     .arg(SqlQuote::Identifier(strTable));
        if (!ExecMainSql(strAlter, ErrorMode::AppendItem))
            return false;
    }
    return true;
}

bool CDataBase::HashPlainSysUserPasswords()
{
    // Operator passwords are kept as salted slow hashes. A database of an older
    // version holds them in plain text: each is replaced by its hash, so the
    // account keeps its password. The column must first be wide enough for a
    // hash, or the server would cut it and lock the operator out.
    ExecSql(MainQuery(), QString("ALTER TABLE `acm_sys_user` MODIFY COLUMN `USER_PWD` varchar(%1) NULL DEFAULT ''")
                          .arg(crypto_pwhash_STRBYTES));
    const int nWidth = QueryFirstValue("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                                       "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'acm_sys_user' "
                                       "AND COLUMN_NAME = 'USER_PWD'",
                                       0)
                           .toInt();
    if (nWidth < static_cast<int>(crypto_pwhash_STRBYTES) - 1) {
        LastError() += "ACM_SYS_USER.USER_PWD is too narrow for password hashes\t;";
        return false;
    }

    if (!ExecMainSql("SELECT USER_ID, USER_PWD FROM ACM_SYS_USER", ErrorMode::AppendItem))
        return false;
    QList<QPair<QString, QString>> plain;
    while (MainQuery()->next()) {
        const QString strPwd = MainQuery()->value(1).toString();
        if (!IsSysUserPasswordHash(strPwd))
            plain.append({MainQuery()->value(0).toString(), strPwd});
    }
    for (const auto& user : plain) {
        const QString strHash = HashSysUserPassword(user.second);
        if (strHash.isEmpty()) {
            LastError() += "password hashing failed\t;";
            return false;
        }
        // Only the row still holding the plain text: another client may have
        // converted it meanwhile.
        if (!ExecMainSql("UPDATE ACM_SYS_USER SET USER_PWD = " + SqlQuote::Text(strHash) + " WHERE USER_ID = "
                             + SqlQuote::Text(user.first) + " AND USER_PWD = " + SqlQuote::Text(user.second),
                         ErrorMode::AppendItem))
            return false;
    }
    return true;
}

bool CDataBase::GrantRemoteAccess()
{
    // Runs through ExecSql, but a failure sets no last error: the grant is tried
    // again at the next start.
    if (!MainQuery())
        return false;
    return ExecSql(MainQuery(),
                   "GRANT ALL PRIVILEGES ON *.* TO 'mysql'@'%' IDENTIFIED BY "
                       + SqlQuote::Text(IniConfigHelp::GetRemoteAccessPwd())
                       + " WITH GRANT OPTION;FLUSH PRIVILEGES; ",
                   true);
}
