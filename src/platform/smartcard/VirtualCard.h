#pragma once

#include <QByteArray>

// A card played in software: it answers command APDUs as a card in a reader
// would. The in-process fake device and the virtual card that tests connect to a
// PC/SC reader both drive one.
class VirtualCard
{
public:
    virtual ~VirtualCard() = default;

    virtual QByteArray Atr() const;
    // Power-up or reset: the card forgets its session.
    virtual void Reset() = 0;
    // One command APDU in, the response APDU (data and status bytes) out.
    virtual QByteArray Transmit(const QByteArray& apdu) = 0;
};
