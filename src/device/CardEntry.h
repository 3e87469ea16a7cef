#pragma once

// One person's card record on its way to the controller during a right
// download, with the texts of the right it was made from. The entry owns the
// fingerprint bytes its record points to.

#include "DeviceOper.h"

#include <memory>

struct DeviceOper::CardEntry
{
    controllerlib::CardRecord record{};
    std::unique_ptr<unsigned char[]> pFingerprints;
    QString strCardNumbers;  // the right's CARD_NUMBER: one or more cards joined by ","
    QString strSuperPassword;
    QString strOwnerName;
    QString strOwnerCode;
};
