/*
 * Walks the items of a HID report descriptor and adds up the bits of each report, kept apart by
 * kind and report ID. Global items set the current size, count and ID; an Input, Output or Feature
 * item then adds size times count to the report of the current ID. BytesOf turns the longest
 * report of a kind into its length at the end.
 */
#include "HidReportDescriptor.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace {

// Item types and tags of the short items that matter here.
constexpr unsigned kTypeMain = 0;
constexpr unsigned kTypeGlobal = 1;
constexpr unsigned kTagInput = 0x8;
constexpr unsigned kTagOutput = 0x9;
constexpr unsigned kTagFeature = 0xB;
constexpr unsigned kTagReportSize = 0x7;
constexpr unsigned kTagReportId = 0x8;
constexpr unsigned kTagReportCount = 0x9;
constexpr unsigned kTagPush = 0xA;
constexpr unsigned kTagPop = 0xB;
constexpr unsigned char kLongItem = 0xFE;
// No real report comes near this; it keeps a hostile descriptor's sums finite.
constexpr uint64_t kMaxReportBits = 8u * 65536u;

struct Globals
{
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

// Rounds up to whole bytes and adds the ID byte: 64 bits give 8 + 1 = 9, 65 bits give 9 + 1 = 10.
// A report declared with no bits still counts 1.
int BytesOf(const std::map<uint32_t, uint64_t>& bitsById)
{
    uint64_t nMax = 0;
    for (const auto& item : bitsById)
        nMax = std::max(nMax, item.second);
    return bitsById.empty() ? 0 : int((nMax + 7) / 8) + 1;
}

}  // namespace

bool ParseReportDescriptor(const unsigned char* pData, size_t nSize, HidReportLengths* pLengths)
{
    if (!pData || !pLengths)
        return false;
    Globals globals;
    std::vector<Globals> stack;
    std::map<uint32_t, uint64_t> input, output, feature;
    bool bNumbered = false;

    size_t i = 0;
    while (i < nSize) {
        const unsigned char prefix = pData[i];
        if (prefix == kLongItem) {
            if (i + 1 >= nSize)
                return false;
            // A long item is the prefix, a size byte, a tag byte and the data. If this runs past
            // the end, the loop just stops and the parse goes on to its result.
            i += 3 + size_t(pData[i + 1]);
            continue;
        }
        static const size_t kDataSizes[] = {0, 1, 2, 4};
        // Prefix 0x75 has size code 1 (one data byte), type 1 (global) and tag 7 (report size).
        // Size code 3 means four bytes, hence the table.
        const size_t nDataSize = kDataSizes[prefix & 0x3];
        if (i + 1 + nDataSize > nSize)
            return false;
        uint32_t nValue = 0;
        for (size_t b = 0; b < nDataSize; ++b)
            nValue |= uint32_t(pData[i + 1 + b]) << (8 * b);
        const unsigned nType = (prefix >> 2) & 0x3;
        const unsigned nTag = prefix >> 4;
        i += 1 + nDataSize;

        if (nType == kTypeGlobal) {
            switch (nTag) {
            case kTagReportSize: globals.reportSize = nValue; break;
            case kTagReportCount: globals.reportCount = nValue; break;
            case kTagReportId: globals.reportId = nValue; bNumbered = true; break;
            case kTagPush: stack.push_back(globals); break;
            case kTagPop:
                if (!stack.empty()) {
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default: break;
            }
        } else if (nType == kTypeMain) {
            std::map<uint32_t, uint64_t>* pBits = nTag == kTagInput ? &input
                                                  : nTag == kTagOutput ? &output
                                                  : nTag == kTagFeature ? &feature
                                                  : nullptr;
            if (pBits) {
                // Items with the same ID add up, starting from 0. The product is taken in 64 bits,
                // and with the earlier sum capped, adding it cannot wrap.
                uint64_t& nBits = (*pBits)[globals.reportId];
                nBits = std::min(kMaxReportBits, nBits + uint64_t(globals.reportSize) * globals.reportCount);
            }
        }
    }
    if (input.empty() && output.empty() && feature.empty())
        return false;
    pLengths->input = BytesOf(input);
    pLengths->output = BytesOf(output);
    pLengths->feature = BytesOf(feature);
    pLengths->numbered = bNumbered;
    return true;
}
