#pragma once

// One person's card record on its way to the controller during a right
// download, with the texts of the right it was made from. An entry keeps what
// the record is made of, not the 1688-byte record itself: a download of ten
// thousand persons to a hundred controllers holds a million entries at once.

#include "DeviceOper.h"

#include <memory>

struct DeviceOper::CardEntry
{
    // The record number kept with the right (its RecNumber, else ROLE_RecNumber);
    // after the writes, that of the person's first card.
    int32_t nRecordNumber = -1;
    controllerlib::DeviceTime created{};
    controllerlib::DeviceTime validStart{};
    controllerlib::DeviceTime validEnd{};
    int32_t nStatus = 0;
    int32_t nType = 0;
    int32_t nUseTimes = 0;
    int32_t nFirstEnter = 0;
    QString strPassword;
    // Doors in the order 0 to 3, each with the schedule that limits it.
    int nDoors = 0;
    int32_t doors[kMaxDoors] = {};
    int32_t schedules[kMaxDoors] = {};
    // The fingerprint texts that count (512 hexadecimal characters each), joined.
    QString strFingerprints;
    int nFingerprints = 0;

    QString strCardNumbers;  // the right's CARD_NUMBER: one or more cards joined by ","
    // Cards the person held before and holds no more (the right's OLD_CARD_NUMBER
    // less its cards): their records go in either pass.
    QStringList droppedCards;
    QString strSuperPassword;
    QString strOwnerName;
    QString strOwnerCode;

    // The card record of the entry (card number and record number left for the
    // caller); *pPrints receives the fingerprint bytes the record points to.
    void FillRecord(controllerlib::CardRecord* pRecord, std::unique_ptr<unsigned char[]>* pPrints) const;
};
