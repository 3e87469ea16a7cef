#pragma once

// What the xls-reader program (tools/xls-reader) tells the client. freexl can
// crash on a damaged .xls file, so it runs in a process of its own and hands
// the first sheet over on its standard output; a crash there is reported as a
// damaged file instead of ending the client.
//
// Output: records, all numbers little-endian, then one end record. A record is
// a type byte, then
//   kSheetName:  u32 length, UTF-8 bytes
//   kInteger:    u32 row, u16 column (0-based), i32 value
//   kNumber:     u32 row, u16 column, f64 value
//   kText:       u32 row, u16 column, u32 length, UTF-8 bytes (also dates and
//                times, as "YYYY-MM-DD", "HH:MM:SS" or both)
//   kEnd:        nothing; output without it is incomplete
// The exit code is one of ExitCode.

#include <cstdint>

namespace XlsReaderProtocol {

enum Record : uint8_t {
    kEnd = 0,
    kSheetName = 1,
    kInteger = 2,
    kNumber = 3,
    kText = 4,
};

enum ExitCode : int {
    kRead = 0,
    kUsage = 1,
    kUnreadable = 2,
    kNotWorkbook = 3,   // an OLE2 file without a workbook stream
    kDamaged = 4,
    kEncrypted = 5,
    kNoWorksheet = 6,
    kOutOfMemory = 7,
};

// The largest sheet of the format.
constexpr uint32_t kMaxRows = 65536;
constexpr uint32_t kMaxColumns = 256;

}  // namespace XlsReaderProtocol
