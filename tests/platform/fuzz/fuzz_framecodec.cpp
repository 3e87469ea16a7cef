// libFuzzer target: whatever bytes arrive on a controller connection, the
// frame decoder and the record layouts must refuse them cleanly. The input is
// fed to the decoder in two pieces (split at its first byte's value) and every
// decoded frame is also written into each configuration record.

#include "FrameCodec.h"
#include "RecordLayout.h"

#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace controllerlib;
    // A small limit lets the fuzzer reach the oversized path cheaply.
    FrameDecoder decoder(4096);
    const size_t split = size > 0 ? data[0] % (size + 1) : 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    static const char* const names[] = {"AccessControl", "AccessControlGeneral", "OpenDoorRoute",
                                        "AccessTimeSchedule", "OpenDoorGroup", "NTP", "Network",
                                        "accessControlManager.getCaps"};
    for (int part = 0; part < 2; ++part) {
        if (part == 0)
            decoder.Append(bytes, qsizetype(split));
        else
            decoder.Append(bytes + split, qsizetype(size - split));
        QJsonObject frame;
        QString error;
        while (decoder.Next(&frame, &error) == FrameDecoder::Result::Frame) {
            for (const char* name : names) {
                const RecordLayout* layout = ConfigLayout(name);
                std::vector<unsigned char> record(size_t(layout->size), 0);
                JsonToRecord(*layout, frame, record.data());
                RecordToJson(*layout, record.data());
            }
            for (int code : {12673, 12685, 12659, 8565}) {
                std::vector<unsigned char> record(kMessageRecordSize, 0);
                JsonToRecord(*MessageLayout(code), frame.value(QStringLiteral("fields")).toObject(), record.data());
            }
        }
    }
    decoder.HasPartialFrame();
    return 0;
}
