// libFuzzer target: whatever the desk card reader sends, the frame parser, the
// operator's collection of 8-byte reports into its 512-byte buffer and the
// answer decoders must refuse it cleanly. The input is parsed whole, and then
// cut into input reports (ID byte and 8 frame bytes) as the operator takes them.

#include "FrameReceiver.h"
#include "ReaderAnswers.h"
#include "ReaderFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void Decode(const ReaderFrame& frame)
{
    uint8_t nType = 0;
    std::string text;
    DecodeCardAnswer(frame, &nType, &text);
    DecodeCardCommandAnswer(frame);
    PayloadHex(frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReaderFrame frame;
    if (FrameParse(data, int(size), &frame) == FrameComplete)
        Decode(frame);

    FrameReceiver receiver;
    for (size_t offset = 0; offset < size; offset += FrameReceiver::kBytesPerReport) {
        uint8_t report[1 + FrameReceiver::kBytesPerReport] = {};
        const size_t n = size - offset < FrameReceiver::kBytesPerReport ? size - offset : FrameReceiver::kBytesPerReport;
        std::memcpy(report + 1, data + offset, n);
        receiver.AppendReport(report);
        if (receiver.Parse(&frame) == FrameComplete) {
            Decode(frame);
            receiver.Clear();
        }
    }
    return 0;
}
