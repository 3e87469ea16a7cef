#pragma once

// A desk reader played behind the card reader operator the person and card
// dialogs use: cards are laid on it by the test.

#include "CardReadOper.h"
#include "FakeCardReader.h"
#include "FakeHidAccess.h"
#include "FakeSmartCard.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct ReaderBench
{
    ReaderBench()
    {
        auto pHid = std::make_unique<FakeHidAccess>();
        FakeHidAccess::Device device;
        device.product = "Tovana-Tech-HID Card Reader";
        pHid->setDevices({device});
        reader = std::make_unique<FakeCardReader>(pHid.get());
        oper = std::make_unique<CardReadOper>(std::move(pHid), std::make_unique<FakeSmartCard>());
    }
    void lay(const QString& strCard) { reader->layCard(QByteArray::fromHex(strCard.toLatin1())); }

    std::unique_ptr<FakeCardReader> reader;
    std::unique_ptr<CardReadOper> oper;
};
