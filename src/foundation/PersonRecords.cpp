/*
 * Sets the default validity of a right and maps card types to language keys.
 */
#include "PersonRecords.h"

// END_DATE is computed from START_DATE, so START_DATE must stay declared before it.
ACCESSRIGHT::ACCESSRIGHT() : START_DATE(QDateTime::currentDateTime()), END_DATE(START_DATE.addYears(20)) {}

const char* CardTypeLanguageKey(int nCardType)
{
    switch (nCardType) {
    case CARD_TYPE_VIP: return "VIPCard";
    case CARD_TYPE_VISITOR: return "VisitorCard";
    case CARD_TYPE_PATROL: return "PatrolCard";
    case CARD_TYPE_BLACKLIST: return "BlacklistCard";
    case CARD_TYPE_DURESS: return "IntimidateCard";
    case CARD_TYPE_MASTER: return "MatherCard";
    default: return "generalcard";
    }
}
