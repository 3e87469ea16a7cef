#include "VirtualCard.h"

QByteArray VirtualCard::Atr() const
{
    // Direct convention, T=0, two historical bytes.
    return QByteArray::fromHex("3B021450");
}
