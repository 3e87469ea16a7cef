#pragma once

// What the database grants one person on one controller now, as one card
// record would carry it: the person's card data, and the doors with the
// schedule of each in the direct right's encoding (mask, and a template of two
// hexadecimal characters per door, "FF" for none). A role's doors carry the
// role's time group in the same pair, a direct right's door wins over the
// role's.

#include "PersonRecords.h"

#include <QString>

struct CardGrant
{
    ACCESSRIGHT person;
    int nMask = 0;
    QString strTemplate = QStringLiteral("FFFFFFFF");
};

// A grant as a full download's end compares every card record with it: the
// doors as above, and the person's card numbers ("11,22") without the rest of
// the card data.
struct GrantDoorsAndCards
{
    QString strCardNumbers;
    int nMask = 0;
    QString strTemplate;
};
