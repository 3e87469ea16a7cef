// xls-reader: reads the first sheet of an old .xls workbook with freexl and
// writes it to standard output for the client (src/foundation/XlsReader.cpp).
// The output and exit codes are described in src/foundation/XlsReaderProtocol.h.
//
//   xls-reader FILE

#include "XlsReaderProtocol.h"

#include <freexl.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace XlsReaderProtocol;

// Gathers the records in memory and hands them to standard output in blocks. The destructor
// flushes too, so when ReadFirstSheet returns early the records gathered so far still go out, but
// without the closing kEnd.
class Output
{
public:
    Output() { m_buffer.reserve(kFlushBytes); }
    ~Output() { Flush(); }

    void Byte(uint8_t n) { m_buffer.push_back(char(n)); FlushIfFull(); }
    // The start of a cell record.
    void Cell(Record type, uint32_t nRow, uint16_t nColumn)
    {
        // Seven bytes precede the value: type, row, column. Row 1, column 2 gives the type byte,
        // then 01 00 00 00, then 02 00.
        Byte(type);
        U32(nRow);
        U16(nColumn);
    }
    void U16(uint16_t n) { Little(n, 2); }
    void U32(uint32_t n) { Little(n, 4); }
    void I32(int32_t n) { Little(uint32_t(n), 4); }
    void F64(double d)
    {
        // Copies the bit pattern; a plain conversion to an integer would turn 1.5 into 1.
        uint64_t n = 0;
        std::memcpy(&n, &d, sizeof n);
        Little(n, 8);
    }
    void Text(const char* pText)
    {
        // The length counts bytes, without the terminating zero. A null text becomes length 0 with
        // nothing after it.
        const size_t nLength = pText ? std::strlen(pText) : 0;
        U32(uint32_t(nLength));
        m_buffer.append(pText ? pText : "", nLength);
        FlushIfFull();
    }
    bool Flush()
    {
        // The size is compared before the buffer is cleared. fflush stands first in the return so
        // that it runs even after a short write.
        const bool bWritten = std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout) == m_buffer.size();
        m_buffer.clear();
        return std::fflush(stdout) == 0 && bWritten;
    }

private:
    static constexpr size_t kFlushBytes = 64 * 1024;

    void Little(uint64_t n, int nBytes)
    {
        // Lowest byte first whatever the machine's own order: 0x0102 as two bytes goes out as 02
        // 01.
        for (int i = 0; i < nBytes; ++i)
            m_buffer.push_back(char((n >> (8 * i)) & 0xff));
        FlushIfFull();
    }
    void FlushIfFull()
    {
        // The limit is a threshold, not a maximum: a long text is appended whole and then written
        // in one go.
        if (m_buffer.size() >= kFlushBytes)
            Flush();
    }

    std::string m_buffer;
};

int ExitOfOpen(int nResult)
{
    switch (nResult) {
    case FREEXL_FILE_NOT_FOUND:
        return kUnreadable;
    case FREEXL_INSUFFICIENT_MEMORY:
        return kOutOfMemory;
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return kNotWorkbook;
    default:
        return kDamaged;
    }
}

int ReadFirstSheet(const void* pHandle, Output& out)
{
    // Stays 0 if the query fails, and reading then goes on as for an unprotected workbook.
    unsigned int nPassword = 0;
    if (freexl_get_info(pHandle, FREEXL_BIFF_PASSWORD, &nPassword) == FREEXL_OK
        && nPassword == FREEXL_BIFF_OBFUSCATED)
        return kEncrypted;
    unsigned int nSheets = 0;
    if (freexl_get_info(pHandle, FREEXL_BIFF_SHEET_COUNT, &nSheets) != FREEXL_OK)
        return kDamaged;
    if (nSheets == 0)
        return kNoWorksheet;
    // The dimensions and cell values below come from the active sheet, so the selection must
    // precede them.
    if (freexl_select_active_worksheet(pHandle, 0) != FREEXL_OK)
        return kDamaged;
    const char* pName = nullptr;
    // A sheet without a name is no error; its name record is just left out.
    if (freexl_get_worksheet_name(pHandle, 0, &pName) == FREEXL_OK && pName) {
        out.Byte(kSheetName);
        out.Text(pName);
    }
    unsigned int nRows = 0;
    unsigned short nColumns = 0;
    if (freexl_worksheet_dimensions(pHandle, &nRows, &nColumns) != FREEXL_OK || nRows > kMaxRows
        || nColumns > kMaxColumns)
        return kDamaged;
    for (unsigned int nRow = 0; nRow < nRows; ++nRow) {
        for (unsigned short nColumn = 0; nColumn < nColumns; ++nColumn) {
            FreeXL_CellValue value {};
            if (freexl_get_cell_value(pHandle, nRow, nColumn, &value) != FREEXL_OK)
                return kDamaged;
            switch (value.type) {
            case FREEXL_CELL_INT:
                out.Cell(kInteger, nRow, nColumn);
                out.I32(value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                out.Cell(kNumber, nRow, nColumn);
                out.F64(value.value.double_value);
                break;
            // freexl hands over dates and times already formatted as strings, so they share the
            // text record.
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                out.Cell(kText, nRow, nColumn);
                out.Text(value.value.text_value);
                break;
            default:
                break;  // an empty cell; formula cells are passed over by the library
            }
        }
    }
    // Reached only once every cell has been read, so kEnd marks a complete sheet.
    out.Byte(kEnd);
    return out.Flush() ? kRead : kUnreadable;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xls-reader FILE\n");
        return kUsage;
    }
    const void* pHandle = nullptr;
    const int nOpen = freexl_open(argv[1], &pHandle);
    int nExit = nOpen == FREEXL_OK ? kRead : ExitOfOpen(nOpen);
    if (nOpen == FREEXL_OK) {
        // This scope ends before freexl_close, so the destructor's flush happens while the
        // workbook is still open.
        Output out;
        nExit = ReadFirstSheet(pHandle, out);
    }
    // freexl wants its handle closed after a failed open too.
    freexl_close(pHandle);
    return nExit;
}
