// DeviceOper: reading back every card record a controller holds and turning
// each into a right in the client's encoding (door mask and time template),
// so that rights can be drawn from a controller.

#include "DeviceOper.h"

#include "ControllerLib.h"
#include "Language.h"
#include "RecordFields.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kBatchWaitMs = 500;
constexpr int kBatchSize = 10;
// Room for the fingerprint templates of one card; at most three are kept.
constexpr int kFingerprintBufferSize = 10240;
constexpr int kMaxFingerprints = 3;
constexpr int kMaxListEntries = 32;
constexpr int kScheduleAnyTime = 255;
// Door d of a door mask has the bit value 2^(3 - d).
constexpr int kDoorZeroBit = 8;
// A right made from a controller's card record.
constexpr int kRightReadBack = 4;

}  // namespace

void DeviceOper::ReadCardRights()
{
    using namespace controllerlib;
    const QString strIP = GetDeviceIP();

    // A read that ends early is a failed one, whatever ended it, and says how
    // far it came: the cards read are stored, the rest are not.
    std::vector<int32_t> numbers;
    int nRead = 0;
    const auto fail = [&](const char* szWhy) {
        QString strText = QStringLiteral("%1 %2 / %3 %4")
                              .arg(QString::fromUtf8(TranslateText("Drawing cards is failure:")))
                              .arg(nRead)
                              .arg(numbers.size())
                              .arg(QString::fromUtf8(TranslateText("entries read.")));
        if (szWhy)
            strText += QStringLiteral(" %1 %2").arg(QString::fromUtf8(TranslateText(szWhy))).arg(GetLastError());
        Emit(OPER_MSG_FAILED, strText, OPER_TASK_GET_CARD_RIGHT);
    };

    FindStartIn in{};
    in.size = int32_t(sizeof(in));
    in.type = RECORD_TYPE_CARD;
    FindStartOut out{};
    out.size = int32_t(sizeof(out));
    if (!FindRecordsStart(GetLoginHandle(), &in, &out, kBatchWaitMs)) {
        fail("Get records failed:");
        return;
    }
    emit DeviceProcessSignal(strIP, 2, 1, QString());
    // A controller holds thousands of cards, each read with a call of its
    // own: the program ending or the controller removed is looked at between
    // batches and between cards, or the read would hold them up. A logout
    // asked for meanwhile (the controller's connection edited) waits for the
    // read, which goes on on the login it started with.
    std::vector<CardRecord> batch(kBatchSize);
    for (;;) {
        if (IsDropRequested()) {
            FindRecordsClose(out.findHandle);
            fail(nullptr);
            return;
        }
        const int nReturned = NextCardRecords(out.findHandle, &batch, kBatchWaitMs);
        if (nReturned < 0 || !IsLogin()) {
            fail("Get records failed:");
            FindRecordsClose(out.findHandle);
            return;
        }
        if (nReturned == 0)
            break;
        for (int i = 0; i < std::min(nReturned, kBatchSize); ++i)
            numbers.push_back(batch[size_t(i)].recordNumber);
    }
    FindRecordsClose(out.findHandle);

    std::vector<unsigned char> prints(kFingerprintBufferSize);
    for (const int32_t nNumber : numbers) {
        if (IsDropRequested()) {
            fail(nullptr);
            return;
        }
        CardRecord card{};
        card.size = int32_t(sizeof(card));
        card.recordNumber = nNumber;
        card.fingerprintWanted = 1;
        card.readBuffer = prints.data();
        card.readBufferSize = kFingerprintBufferSize;
        RecordBlock block{};
        block.size = int32_t(sizeof(block));
        block.type = RECORD_TYPE_CARD;
        block.data = &card;
        block.length = int32_t(sizeof(card));
        int nReturned = 0;
        if (!QueryDeviceState(GetLoginHandle(), QUERY_CARD_RECORD_WITH_FINGERPRINT, reinterpret_cast<char*>(&block),
                              kRecordBlockQuerySize, &nReturned, kBatchWaitMs)
            && !QueryDeviceState(GetLoginHandle(), QUERY_CARD_RECORD, reinterpret_cast<char*>(&block),
                                 kRecordBlockQuerySize, &nReturned, kBatchWaitMs)) {
            // A card the controller would not give: the drawing is not whole.
            fail("Get records failed:");
            return;
        }

        ACCESSRIGHT right;
        right.DEVICE_CODE = GetDeviceID();
        right.CARD_NUMBER = FieldText(card.cardNumber);
        right.PASSWORD = FieldText(card.szPsw);
        right.RecNumber = qint64(quint32(card.recordNumber));
        right.CARD_TYPE = card.emType;
        right.CARD_STATUS = card.emStatus;
        right.ORVOSTATUS = card.bIsValid;
        right.FirstEnter = card.bFirstEnter;
        right.USE_NUMBER = card.nUserTime;
        // Validity dates are written as local dates and come back as they went.
        right.START_DATE = WallClock(card.stuValidStartTime);
        right.END_DATE = WallClock(card.stuValidEndTime);

        // Packets one after another, only as far as the buffer reaches.
        QString* fingerprints[kMaxFingerprints] = {&right.FingerPrint1Data, &right.FingerPrint2Data,
                                                   &right.FingerPrint3Data};
        const qint64 nPacket = card.readPacketLength;
        for (int p = 0; nPacket > 0 && p < std::min(card.readPacketCount, kMaxFingerprints); ++p) {
            if ((p + 1) * nPacket > kFingerprintBufferSize)
                break;
            *fingerprints[p] = BytesToHex(prints.data() + p * nPacket, int(nPacket));
        }

        QString strTemplate = QStringLiteral("FFFFFFFF");
        int nMask = 0;
        const int nListed = std::clamp(card.nDoorNum, 0, kMaxListEntries);
        for (int i = 0; i < nListed; ++i) {
            const int nDoor = card.sznDoors[i];
            if (nDoor < 0 || nDoor >= kMaxDoors)
                continue;
            const int nSchedule = card.sznTimeSectionNo[i];
            strTemplate.replace(2 * nDoor, 2,
                                nSchedule == kScheduleAnyTime
                                    ? QStringLiteral("00")
                                    : QStringLiteral("%1").arg(uint(nSchedule + 1) & 0xFFu, 2, 16, QLatin1Char('0')).toUpper());
            nMask |= kDoorZeroBit >> nDoor;
        }
        right.TIME_TEMPLATE_ID = strTemplate;
        right.DOOR_CODE = nMask;
        right.RIGHT_SOURCE = kRightReadBack;
        emit GetCardRightSignal(strIP, right);
        ++nRead;
    }
    Emit(OPER_MSG_SUCCESS, QString(), OPER_TASK_GET_CARD_RIGHT);
}

int DeviceOper::NextCardRecords(int32_t nFindHandle, std::vector<controllerlib::CardRecord>* pBatch, int nWaitMs)
{
    using namespace controllerlib;
    std::memset(static_cast<void*>(pBatch->data()), 0, pBatch->size() * sizeof(CardRecord));
    for (CardRecord& record : *pBatch)
        record.size = int32_t(sizeof(record));
    FindNextIn nextIn{};
    nextIn.size = int32_t(sizeof(nextIn));
    nextIn.findHandle = nFindHandle;
    nextIn.count = int32_t(pBatch->size());
    FindNextOut nextOut{};
    nextOut.size = int32_t(sizeof(nextOut));
    nextOut.records = pBatch->data();
    nextOut.capacity = int32_t(pBatch->size());
    return FindRecordsNext(&nextIn, &nextOut, nWaitMs);
}
