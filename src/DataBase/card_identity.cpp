// CDataBase: one card, one person. A controller keeps one record per card, so
// two persons holding one card would have their downloads overwrite each
// other's doors. A person's CARD_NUMBER may name several cards ("11,22"), and
// one card may be written in several ways ("a1b2", "0000A1B2"; a customer's
// "C1" and an imported "000000C1"): cards are compared in one form, the card
// key (CardNumberKey in Helpers.h; fCardKey below is the same in SQL).
//
// ACM_OWNER_CARD holds the key of every card of every person in service, one
// row per card, the key unique. The server keeps it in step with ACM_owner by
// triggers, so that every path that stores a person (the dialogs, imports,
// card ranges, card loss, cards drawn back, "Sync cards", the customer's
// change records) meets the one rule, and a card is found through the key's
// index instead of a scan of every person's list:
// - a card new to a person that another person holds is refused (the store's
//   statement fails and its transaction with it);
// - a card a person held already stays with it, so that a person of older
//   data sharing a card with another can still be saved; the key stays with
//   whoever had it first.
// The stores check first (RefuseCardsOfOthers) in their own transaction, with
// the key rows locked to the commit, so that the operator is told the card and
// its holder by name; the triggers are what holds when two stores meet.

#include "CDataBase.h"

#include "Language.h"
#include "SqlQuote.h"

#include <QSqlQuery>

namespace {

// The card key in SQL, as CardNumberKey makes it: 1 to 8 hexadecimal digits
// padded to 8 in upper case, a longer hexadecimal number whose extra digits
// are all "0" cut to its last 8, anything else trimmed in upper case.
const char* const kCardKeyFunction =
    "CREATE FUNCTION IF NOT EXISTS `fCardKey`(strCard text) RETURNS varchar(255) CHARSET utf8mb4 "
    "COLLATE utf8mb4_bin DETERMINISTIC NO SQL\n"
    "BEGIN\n"
    "  DECLARE strKey text DEFAULT UPPER(TRIM(COALESCE(strCard, '')));\n"
    "  IF strKey <> '' AND strKey NOT REGEXP '[^0-9A-F]' THEN\n"
    "    IF CHAR_LENGTH(strKey) <= 8 THEN\n"
    "      RETURN LPAD(strKey, 8, '0');\n"
    "    END IF;\n"
    "    IF TRIM(LEADING '0' FROM LEFT(strKey, CHAR_LENGTH(strKey) - 8)) = '' THEN\n"
    "      RETURN RIGHT(strKey, 8);\n"
    "    END IF;\n"
    "  END IF;\n"
    "  RETURN LEFT(strKey, 255);\n"
    "END";

// The keys of a card list, each once, joined by ",".
const char* const kCardKeysFunction =
    "CREATE FUNCTION IF NOT EXISTS `fCardKeys`(strCards text) RETURNS text CHARSET utf8mb4 COLLATE utf8mb4_bin "
    "DETERMINISTIC NO SQL\n"
    "BEGIN\n"
    "  DECLARE strRest text DEFAULT COALESCE(strCards, '');\n"
    "  DECLARE strKeys text DEFAULT '';\n"
    "  DECLARE strKey varchar(255);\n"
    "  DECLARE nComma int;\n"
    "  WHILE CHAR_LENGTH(strRest) > 0 DO\n"
    "    SET nComma = LOCATE(',', strRest);\n"
    "    IF nComma = 0 THEN\n"
    "      SET strKey = fCardKey(strRest);\n"
    "      SET strRest = '';\n"
    "    ELSE\n"
    "      SET strKey = fCardKey(LEFT(strRest, nComma - 1));\n"
    "      SET strRest = SUBSTRING(strRest, nComma + 1);\n"
    "    END IF;\n"
    "    IF strKey <> '' AND FIND_IN_SET(strKey, strKeys) = 0 THEN\n"
    "      SET strKeys = IF(strKeys = '', strKey, CONCAT(strKeys, ',', strKey));\n"
    "    END IF;\n"
    "  END WHILE;\n"
    "  RETURN strKeys;\n"
    "END";

// The keys (joined by ",") of a person's cards take their rows; a key another
// person holds is refused unless the person held it before this store.
const char* const kStoreCardsProcedure =
    "CREATE PROCEDURE IF NOT EXISTS `pStoreOwnerCards`(strOwner varchar(255), strKeys text, strHeldKeys text)\n"
    "MODIFIES SQL DATA\n"
    "BEGIN\n"
    "  DECLARE strRest text DEFAULT COALESCE(strKeys, '');\n"
    "  DECLARE strKey varchar(255);\n"
    "  DECLARE strHolder varchar(255);\n"
    "  DECLARE strRefusal varchar(600);\n"
    "  DECLARE nComma int;\n"
    "  WHILE CHAR_LENGTH(strRest) > 0 DO\n"
    "    SET nComma = LOCATE(',', strRest);\n"
    "    IF nComma = 0 THEN\n"
    "      SET strKey = strRest;\n"
    "      SET strRest = '';\n"
    "    ELSE\n"
    "      SET strKey = LEFT(strRest, nComma - 1);\n"
    "      SET strRest = SUBSTRING(strRest, nComma + 1);\n"
    "    END IF;\n"
    "    SELECT MAX(OWNER_CODE) INTO strHolder FROM ACM_OWNER_CARD WHERE CARD_KEY = strKey FOR UPDATE;\n"
    "    IF strHolder IS NULL THEN\n"
    "      INSERT INTO ACM_OWNER_CARD (CARD_KEY, OWNER_CODE) VALUES (strKey, strOwner);\n"
    "    ELSEIF strHolder <> strOwner AND FIND_IN_SET(strKey, COALESCE(strHeldKeys, '')) = 0 THEN\n"
    "      SET strRefusal = CONCAT('The card ', strKey, ' is held by person ', strHolder, '.');\n"
    "      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = strRefusal;\n"
    "    END IF;\n"
    "  END WHILE;\n"
    "END";

const char* const kInsertTrigger =
    "CREATE TRIGGER IF NOT EXISTS `tOwnerCardsInsert` AFTER INSERT ON `ACM_owner` FOR EACH ROW\n"
    "BEGIN\n"
    "  IF COALESCE(NEW.STATUS, 1) <> 0 AND COALESCE(NEW.CARD_NUMBER, '') <> '' THEN\n"
    "    CALL pStoreOwnerCards(NEW.OWNER_CODE, fCardKeys(NEW.CARD_NUMBER), '');\n"
    "  END IF;\n"
    "END";

// Only a change of the code, the cards or the person's status touches the keys.
const char* const kUpdateTrigger =
    "CREATE TRIGGER IF NOT EXISTS `tOwnerCardsUpdate` AFTER UPDATE ON `ACM_owner` FOR EACH ROW\n"
    "BEGIN\n"
    "  IF NOT (BINARY OLD.OWNER_CODE <=> BINARY NEW.OWNER_CODE AND BINARY OLD.CARD_NUMBER <=> BINARY NEW.CARD_NUMBER "
    "AND OLD.STATUS <=> NEW.STATUS) THEN\n"
    "    DELETE FROM ACM_OWNER_CARD WHERE OWNER_CODE = OLD.OWNER_CODE;\n"
    "    IF COALESCE(NEW.STATUS, 1) <> 0 AND COALESCE(NEW.CARD_NUMBER, '') <> '' THEN\n"
    "      CALL pStoreOwnerCards(NEW.OWNER_CODE, fCardKeys(NEW.CARD_NUMBER), "
    "IF(COALESCE(OLD.STATUS, 1) <> 0, fCardKeys(OLD.CARD_NUMBER), ''));\n"
    "    END IF;\n"
    "  END IF;\n"
    "END";

const char* const kDeleteTrigger =
    "CREATE TRIGGER IF NOT EXISTS `tOwnerCardsDelete` AFTER DELETE ON `ACM_owner` FOR EACH ROW\n"
    "  DELETE FROM ACM_OWNER_CARD WHERE OWNER_CODE = OLD.OWNER_CODE";

// Card claims per statement of the check: the statement stays far below the
// server's packet limit.
constexpr int kClaimsPerCheck = 500;

}  // namespace

bool CDataBase::UpgradeOwnerCards(const QString& strDbName)
{
    // Each piece is made only where it is missing: an account that may
    // change the tables but not create routines or triggers still starts a
    // database that has them.
    const QString strSchema = SqlQuote::Text(strDbName.toLower());
    if (!TableExists(strDbName, "ACM_OWNER_CARD")
        && !ExecMainSql("CREATE TABLE `ACM_OWNER_CARD` ("
                        "`CARD_KEY` varchar(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL "
                        "COMMENT 'a card of the person in its one form (fCardKey)',"
                        "`OWNER_CODE` varchar(50) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL "
                        "COMMENT 'person number',"
                        "PRIMARY KEY (`CARD_KEY`), KEY `IX_OWNER_CARD_OWNER` (`OWNER_CODE`)) ENGINE=InnoDB "
                        "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin COMMENT='the cards of the persons in service, "
                        "one person a card; kept by the triggers of ACM_owner'",
                        ErrorMode::AppendItem))
        return false;
    const std::pair<const char*, const char*> routines[] = {
        {"fCardKey", kCardKeyFunction}, {"fCardKeys", kCardKeysFunction}, {"pStoreOwnerCards", kStoreCardsProcedure}};
    for (const auto& [pName, pSql] : routines) {
        if (!RowExists("SELECT 1 FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " + strSchema
                       + " AND ROUTINE_NAME = '" + QLatin1String(pName) + "'")
            && !ExecMainSql(QLatin1String(pSql), ErrorMode::AppendItem))
            return false;
    }
    // The triggers come last: a database of an older version (or one whose
    // triggers are gone) first gets its persons' cards afresh, the first
    // holder of a card shared there keeping its key, and from then on every
    // store keeps them.
    const std::pair<const char*, const char*> triggers[] = {
        {"tOwnerCardsInsert", kInsertTrigger}, {"tOwnerCardsUpdate", kUpdateTrigger}, {"tOwnerCardsDelete", kDeleteTrigger}};
    QStringList missing;
    for (const auto& [pName, pSql] : triggers) {
        if (!RowExists("SELECT 1 FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " + strSchema
                       + " AND TRIGGER_NAME = '" + QLatin1String(pName) + "'"))
            missing << QLatin1String(pSql);
    }
    if (missing.isEmpty())
        return true;
    if (!ExecMainSql("DELETE FROM ACM_OWNER_CARD", ErrorMode::AppendItem)
        || !ExecMainSql("INSERT IGNORE INTO ACM_OWNER_CARD (CARD_KEY, OWNER_CODE) "
                        "WITH RECURSIVE K (OWNER_CODE, CARD_KEY, REST) AS ("
                        "SELECT OWNER_CODE, CAST('' AS CHAR(255)), CAST(fCardKeys(CARD_NUMBER) AS CHAR(10000)) "
                        "FROM ACM_owner WHERE COALESCE(STATUS, 1) <> 0 AND COALESCE(CARD_NUMBER, '') <> '' "
                        "UNION ALL SELECT OWNER_CODE, SUBSTRING_INDEX(REST, ',', 1), "
                        "IF(LOCATE(',', REST) > 0, SUBSTRING(REST, LOCATE(',', REST) + 1), '') FROM K "
                        "WHERE CHAR_LENGTH(REST) > 0) "
                        "SELECT CARD_KEY, OWNER_CODE FROM K WHERE CARD_KEY <> '' ORDER BY OWNER_CODE",
                        ErrorMode::AppendItem))
        return false;
    for (const QString& strSql : missing)
        if (!ExecMainSql(strSql, ErrorMode::AppendItem))
            return false;
    return true;
}

bool CDataBase::RefuseCardsOfOthers(const std::vector<CardClaim>& claims)
{
    // Each card of each claim, with the cards its person held before.
    QStringList rows;
    const auto check = [&]() {
        if (rows.isEmpty())
            return true;
        // The key rows found and the gaps where keys are missing stay locked
        // to the commit: a person stored with one of these cards meanwhile
        // waits for this store, and then sees the card taken.
        const QString strSql =
            "SELECT T.CARD, O.OWNER_CODE, O.OWNER_Name FROM (" + rows.join(" UNION ALL ")
            + ") T JOIN ACM_OWNER_CARD C ON C.CARD_KEY = fCardKey(T.CARD) JOIN ACM_owner O ON O.OWNER_CODE = "
              "C.OWNER_CODE WHERE C.OWNER_CODE <> T.OWNER AND FIND_IN_SET(C.CARD_KEY, fCardKeys(T.HELD)) = 0 "
              "ORDER BY T.N LIMIT 1 FOR UPDATE";
        rows.clear();
        if (!ExecMainSql(strSql))
            return false;
        if (!MainQuery()->next())
            return true;
        LastError() = TranslateToQString("person card repeat") + ":" + MainQuery()->value(2).toString() + "("
                      + MainQuery()->value(1).toString() + ") " + MainQuery()->value(0).toString().trimmed() + " ; ";
        return false;
    };
    for (const CardClaim& claim : claims) {
        for (const QString& strCard : claim.strCards.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (strCard.trimmed().isEmpty())
                continue;
            rows << QString("SELECT %1 AS N, %2 AS OWNER, %3 AS CARD, %4 AS HELD")
                        .arg(QString::number(rows.size()), SqlQuote::Text(claim.strOwner), SqlQuote::Text(strCard),
                             SqlQuote::Text(claim.strHeld));
            if (rows.size() >= kClaimsPerCheck && !check())
                return false;
        }
    }
    return check();
}
