#pragma once

#include <QMetaType>

// What the card reader operator reports through its signal.
enum CARDREADER_OPERATOR_MESSAGE_TYPE
{
    CARDREADER_MSG_CARD = 0,    // a card number, upper-case hex
    CARDREADER_MSG_NOTICE = 1,  // an error text; never sent, receivers treat it as an error
    CARDREADER_MSG_ERROR = 2,   // an error or status text
};

Q_DECLARE_METATYPE(CARDREADER_OPERATOR_MESSAGE_TYPE)
