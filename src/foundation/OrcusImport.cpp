/*
 * Receives the callbacks of the orcus .xlsx and .ods filters and turns the first listed sheet into
 * cell texts in a SheetGrid. OrcusImport hands the filter its parts and gives the grid to the
 * first sheet alone; cell values funnel into PutText or PutNumber, and both store text. For .xlsx
 * the raw numbers and format indexes are kept aside too, because Finish needs them together with
 * the styles to tell dates from numbers. Finish must run after the filter. A refused cell leaves
 * the filter as an OrcusImportStopped exception.
 */
#include "OrcusImport.h"

#include "CellText.h"

#include <orcus/exception.hpp>

#include <algorithm>
#include <cctype>
#include <climits>

namespace os = orcus::spreadsheet;

namespace {

QString Utf8(std::string_view s)
{
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

}  // namespace

// --- shared strings ---------------------------------------------------------

QString OrcusSharedStrings::At(size_t nIndex) const
{
    // An index beyond the table gives an empty text, so a bad index in a file cannot read past the
    // vector.
    return nIndex < m_strings.size() ? m_strings[nIndex] : QString();
}

// Adds an entry even for a text already present, since cells refer to strings by position. After
// "a", "b", "a" the table has three entries and the index holds 2 for "a".
size_t OrcusSharedStrings::append(std::string_view s)
{
    m_strings.push_back(Utf8(s));
    m_index.insert(m_strings.back(), m_strings.size() - 1);
    return m_strings.size() - 1;
}

size_t OrcusSharedStrings::add(std::string_view s)
{
    const QString text = Utf8(s);
    auto it = m_index.constFind(text);
    if (it != m_index.constEnd())
        return it.value();
    return append(s);
}

void OrcusSharedStrings::append_segment(std::string_view s)
{
    m_strSegments += Utf8(s);
}

// Joins the segments collected so far into one entry: "Na" and "me" become "Name". The entry is
// not put into m_index, so a later add of the same text makes a new one.
size_t OrcusSharedStrings::commit_segments()
{
    m_strings.push_back(m_strSegments);
    m_strSegments.clear();
    return m_strings.size() - 1;
}

// --- styles -----------------------------------------------------------------

int OrcusStyles::FormatIdOfXf(size_t nXf) const
{
    return nXf < m_xfFormatIds.size() ? m_xfFormatIds[nXf] : -1;
}

QString OrcusStyles::FormatCode(int nFormatId) const
{
    auto it = m_codes.find(nFormatId);
    return it == m_codes.end() ? QString() : it->second;
}

void OrcusStyles::set_number_format_identifier(size_t nId)
{
    // Clamped before the cast, since a huge id could otherwise turn negative and look like the -1
    // that means no id.
    m_nPendingFormatId = int(std::min<size_t>(nId, INT_MAX));
}

void OrcusStyles::set_number_format_code(std::string_view s)
{
    m_strPendingCode = Utf8(s);
}

size_t OrcusStyles::commit_number_format()
{
    // Only an id with a code is stored. Both pending values are then cleared so that the next
    // format cannot inherit half of this one.
    if (m_nPendingFormatId >= 0 && !m_strPendingCode.isEmpty())
        m_codes[m_nPendingFormatId] = m_strPendingCode;
    m_nPendingFormatId = -1;
    m_strPendingCode.clear();
    return m_codes.size();
}

void OrcusStyles::set_xf_number_format(size_t nIndex)
{
    m_nPendingXfFormat = int(std::min<size_t>(nIndex, INT_MAX));
}

size_t OrcusStyles::commit_cell_xf()
{
    // Pushes an entry even when no number format was set (-1), because set_format refers to cell
    // formats by their position in this vector.
    m_xfFormatIds.push_back(m_nPendingXfFormat);
    m_nPendingXfFormat = -1;
    return m_xfFormatIds.size() - 1;
}

size_t OrcusStyles::commit_cell_style_xf()
{
    // Style formats share set_xf_number_format with cell formats. The pending value is dropped
    // here so that it does not leak into the next cell format, and nothing is pushed, which would
    // shift the cell format positions.
    m_nPendingXfFormat = -1;
    return m_nStyleXfs++;
}

size_t OrcusStyles::commit_dxf()
{
    m_nPendingXfFormat = -1;
    return m_nDxfs++;
}

// --- global settings, references --------------------------------------------

void OrcusGlobalSettings::set_origin_date(int nYear, int nMonth, int nDay)
{
    const QDate origin(nYear, nMonth, nDay);
    // An invalid date leaves the origin as it was, at first 1899-12-30.
    if (origin.isValid())
        m_origin = origin;
}

namespace {

// Column letters and row digits, each part optional (a whole row or column)
// but not both; "$" marks are allowed. Positions come back 0-based.
bool ParseAddress(std::string_view text, os::row_t& nRow, os::col_t& nColumn)
{
    // Drops a sheet prefix up to the last "!", so a sheet name that itself contains "!" still
    // works.
    const size_t nSheetEnd = text.rfind('!');
    if (nSheetEnd != std::string_view::npos)
        text.remove_prefix(nSheetEnd + 1);
    size_t i = 0;
    qint64 nLetters = 0;
    qint64 nDigits = 0;
    bool bColumn = false;
    bool bRow = false;
    if (i < text.size() && text[i] == '$')
        ++i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
        // Base 26 with A as 1: "AB" is 1 * 26 + 2 = 28, column 27 when 0-based. "XFD" gives 16384,
        // the last column accepted. Checking the bound at each letter also keeps a long run of
        // letters from overflowing.
        nLetters = nLetters * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
        if (nLetters > OrcusSheetSize::kColumns)
            return false;
        bColumn = true;
        ++i;
    }
    if (i < text.size() && text[i] == '$')
        ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        nDigits = nDigits * 10 + (text[i] - '0');
        if (nDigits > OrcusSheetSize::kRows)
            return false;
        bRow = true;
        ++i;
    }
    // Refuses trailing characters, an empty text, a lone "$" and row 0, which would become -1
    // below.
    if (i != text.size() || (!bColumn && !bRow) || (bRow && nDigits == 0))
        return false;
    nColumn = bColumn ? os::col_t(nLetters - 1) : 0;
    nRow = bRow ? os::row_t(nDigits - 1) : 0;
    return true;
}

}  // namespace

os::src_address_t OrcusReferenceResolver::resolve_address(std::string_view address)
{
    os::src_address_t result {};
    if (!ParseAddress(address, result.row, result.column))
        throw orcus::invalid_arg_error("not a cell address");
    return result;
}

os::src_range_t OrcusReferenceResolver::resolve_range(std::string_view range)
{
    os::src_range_t result {};
    const size_t nColon = range.find(':');
    // Without a colon the whole text is both ends, so "B2" gives a range of one cell with row 1
    // and column 1.
    const std::string_view first = range.substr(0, nColon);
    const std::string_view last = nColon == std::string_view::npos ? first : range.substr(nColon + 1);
    if (!ParseAddress(first, result.first.row, result.first.column)
        || !ParseAddress(last, result.last.row, result.last.column))
        throw orcus::invalid_arg_error("not a cell range");
    return result;
}

// --- sheet parts --------------------------------------------------------------

void OrcusSheetProperties::set_merge_cell_range(const os::range_t& range)
{
    m_sheet.AddMerge(range);
}

void OrcusFormula::set_position(os::row_t nRow, os::col_t nColumn)
{
    m_nRow = nRow;
    m_nColumn = nColumn;
}

void OrcusFormula::set_result_string(std::string_view value)
{
    m_result = Result::Text;
    m_strText = Utf8(value);
}

void OrcusFormula::set_result_value(double dValue)
{
    m_result = Result::Number;
    m_dValue = dValue;
}

// Kept as text, so commit does not record it as a number that Finish might show as a date.
void OrcusFormula::set_result_bool(bool bValue)
{
    m_result = Result::Text;
    m_strText = BoolCellText(bValue);
}

void OrcusFormula::set_result_empty()
{
    m_result = Result::None;
}

void OrcusFormula::commit()
{
    // The state is reset before the cell is put, so a following formula without a stored result
    // writes nothing instead of repeating this one, even if the put throws.
    const Result result = m_result;
    m_result = Result::None;
    if (result == Result::Text)
        m_sheet.PutText(m_nRow, m_nColumn, m_strText);
    else if (result == Result::Number)
        m_sheet.PutNumber(m_nRow, m_nColumn, m_dValue);
}

// Array results carry their own position and are written at once; nothing waits for commit.
void OrcusArrayFormula::set_result_string(os::row_t nRow, os::col_t nColumn, std::string_view value)
{
    m_sheet.PutText(nRow, nColumn, Utf8(value));
}

void OrcusArrayFormula::set_result_value(os::row_t nRow, os::col_t nColumn, double dValue)
{
    m_sheet.PutNumber(nRow, nColumn, dValue);
}

void OrcusArrayFormula::set_result_bool(os::row_t nRow, os::col_t nColumn, bool bValue)
{
    m_sheet.PutText(nRow, nColumn, BoolCellText(bValue));
}

// --- sheet ------------------------------------------------------------------------

OrcusSheet::OrcusSheet(OrcusImport& owner, const QString& strName, SheetGrid* pGrid)
    : m_owner(owner),
      m_strName(strName),
      m_pGrid(pGrid),
      m_properties(*this),
      m_formula(*this),
      m_arrayFormula(*this)
{
}

// Records the fault only if the grid has none yet, so the first cause is kept and the exception
// reports the same one as the grid.
void OrcusSheet::Stop(SheetFault fault)
{
    if (m_pGrid && m_pGrid->Fault() == SheetFault::None)
        m_pGrid->SetFault(fault);
    throw OrcusImportStopped(m_pGrid ? m_pGrid->Fault() : fault);
}

// False means that the sheet is not kept, and its positions are not even checked. After true,
// m_pGrid is not null, which the callers rely on.
bool OrcusSheet::Accept(os::row_t nRow, os::col_t nColumn)
{
    if (!m_pGrid)
        return false;
    if (nRow < 0 || nColumn < 0 || nRow >= OrcusSheetSize::kRows || nColumn >= OrcusSheetSize::kColumns)
        Stop(SheetFault::Damaged);
    return true;
}

void OrcusSheet::PutText(os::row_t nRow, os::col_t nColumn, const QString& strText)
{
    if (!Accept(nRow, nColumn))
        return;
    // The filters count from 0 and the grid from 1, hence the + 1 here and in the keys.
    if (!m_pGrid->Put(nRow + 1, nColumn + 1, strText))
        Stop(m_pGrid->Fault());
    // Forgets a number put here earlier; otherwise Finish could overwrite the new text with a date
    // made from the old value.
    m_numbers.erase(SheetGrid::KeyOf(nRow + 1, nColumn + 1));
}

void OrcusSheet::PutNumber(os::row_t nRow, os::col_t nColumn, double dValue)
{
    // Must come before the number is stored, because PutText erases the entry for this cell.
    PutText(nRow, nColumn, NumberCellText(dValue));
    if (m_pGrid && m_owner.IsXlsx())
        m_numbers[SheetGrid::KeyOf(nRow + 1, nColumn + 1)] = dValue;
}

void OrcusSheet::AddMerge(const os::range_t& range)
{
    if (!m_pGrid)
        return;
    // Merges take memory without filling cells, so they are held to the same limit as cells.
    if (qint64(m_merges.size()) >= m_owner.Limits().nMaxCells)
        Stop(SheetFault::TooManyCells);
    m_merges.push_back(range);
}

// Dates are written before merges are applied; the other way round, a date in a covered cell would
// be put back after it had been cleared.
bool OrcusSheet::Finish(const OrcusStyles& styles, const QDate& origin)
{
    if (!m_pGrid)
        return true;  // a sheet that is not kept
    if (m_pGrid->Fault() != SheetFault::None)
        return false;
    for (const auto& number : m_numbers) {
        auto format = m_formats.find(number.first);
        if (format == m_formats.end())
            continue;
        const int nFormatId = styles.FormatIdOfXf(format->second);
        if (nFormatId < 0)
            continue;
        const QString strCode = styles.FormatCode(nFormatId);
        // A code the file defines takes precedence; the built-in meaning of the id is used only
        // when there is none.
        const DateKind kind = strCode.isEmpty() ? BuiltInFormatDateKind(nFormatId) : FormatCodeDateKind(strCode);
        const QString strDate = SerialDateText(number.second, origin, kind);
        // An empty date text leaves the cell with the number text PutNumber gave it.
        if (!strDate.isEmpty()
            && !m_pGrid->Put(SheetGrid::RowOf(number.first), SheetGrid::ColumnOf(number.first), strDate))
            return false;
    }
    for (const os::range_t& range : m_merges) {
        const int nFirstRow = std::max(range.first.row, 0);
        const int nFirstColumn = std::max(range.first.column, 0);
        // Cuts the range to the sheet. An end row of 2000000 becomes 1048575, which is row 1048576
        // in the grid.
        const int nLastRow = std::min(range.last.row, OrcusSheetSize::kRows - 1);
        const int nLastColumn = std::min(range.last.column, OrcusSheetSize::kColumns - 1);
        if (!m_pGrid->KeepTopLeftOnly(nFirstRow + 1, nFirstColumn + 1, nLastRow + 1, nLastColumn + 1))
            return false;
    }
    return true;
}

os::iface::import_sheet_properties* OrcusSheet::get_sheet_properties()
{
    return &m_properties;
}

os::iface::import_formula* OrcusSheet::get_formula()
{
    return &m_formula;
}

os::iface::import_array_formula* OrcusSheet::get_array_formula()
{
    return &m_arrayFormula;
}

// The text is stored as it stands, with no attempt to recognise a number or a date in it.
void OrcusSheet::set_auto(os::row_t nRow, os::col_t nColumn, std::string_view s)
{
    PutText(nRow, nColumn, Utf8(s));
}

// Resolved at once, so the shared string must already be in the table when its cell arrives.
void OrcusSheet::set_string(os::row_t nRow, os::col_t nColumn, os::string_id_t nIndex)
{
    PutText(nRow, nColumn, m_owner.Strings().At(nIndex));
}

void OrcusSheet::set_value(os::row_t nRow, os::col_t nColumn, double dValue)
{
    PutNumber(nRow, nColumn, dValue);
}

void OrcusSheet::set_bool(os::row_t nRow, os::col_t nColumn, bool bValue)
{
    PutText(nRow, nColumn, BoolCellText(bValue));
}

void OrcusSheet::set_date_time(os::row_t nRow, os::col_t nColumn, int nYear, int nMonth, int nDay, int nHour,
                               int nMinute, double dSecond)
{
    // A date given in parts becomes text right away and needs no cell format in Finish.
    PutText(nRow, nColumn, DateTimeCellText(nYear, nMonth, nDay, nHour, nMinute, dSecond));
}

void OrcusSheet::set_format(os::row_t nRow, os::col_t nColumn, size_t nXf)
{
    if (!m_owner.IsXlsx() || !Accept(nRow, nColumn))
        return;
    const SheetGrid::Key key = SheetGrid::KeyOf(nRow + 1, nColumn + 1);
    // At the limit a cell that already has a format may still change it, since the map does not
    // grow.
    if (qint64(m_formats.size()) >= m_owner.Limits().nMaxCells && m_formats.count(key) == 0)
        Stop(SheetFault::TooManyCells);
    m_formats[key] = nXf;
}

void OrcusSheet::fill_down_cells(os::row_t nRow, os::col_t nColumn, os::row_t nCount)
{
    if (!Accept(nRow, nColumn))
        return;
    const SheetGrid::Key source = SheetGrid::KeyOf(nRow + 1, nColumn + 1);
    // Text, number and format are copied out before the loop, because the puts below insert into
    // the same maps and a rehash would invalidate the iterators.
    const QString strText = m_pGrid->At(nRow + 1, nColumn + 1);
    auto number = m_numbers.find(source);
    const bool bNumber = number != m_numbers.end();
    const double dValue = bNumber ? number->second : 0.0;
    auto format = m_formats.find(source);
    const bool bFormat = format != m_formats.end();
    const size_t nXf = bFormat ? format->second : 0;
    // Computed in 64 bits so that a large count cannot overflow, then cut to the last row. Row 4
    // with a count of 3 fills rows 5, 6 and 7; a count of 0 fills none.
    const qint64 nLast = std::min<qint64>(qint64(nRow) + nCount, OrcusSheetSize::kRows - 1);
    for (qint64 nTarget = qint64(nRow) + 1; nTarget <= nLast; ++nTarget) {
        if (bNumber)
            PutNumber(os::row_t(nTarget), nColumn, dValue);
        else
            PutText(os::row_t(nTarget), nColumn, strText);
        if (bFormat)
            set_format(os::row_t(nTarget), nColumn, nXf);
    }
}

os::range_size_t OrcusSheet::get_sheet_size() const
{
    os::range_size_t size {};
    size.rows = OrcusSheetSize::kRows;
    size.columns = OrcusSheetSize::kColumns;
    return size;
}

// --- factory -------------------------------------------------------------------------

OrcusImport::OrcusImport(SheetGrid& grid, bool bXlsx) : m_grid(grid), m_bXlsx(bXlsx) {}

OrcusImport::~OrcusImport() = default;

bool OrcusImport::FirstSheetRead() const
{
    return !m_sheets.empty() && m_sheets.front()->WasRead();
}

QString OrcusImport::FirstSheetName() const
{
    return m_sheets.empty() ? QString() : m_sheets.front()->Name();
}

bool OrcusImport::Finish()
{
    // Only the first sheet has a grid to finish; a file without sheets counts as success.
    return m_sheets.empty() || m_sheets.front()->Finish(m_styles, m_settings.Origin());
}

os::iface::import_sheet* OrcusImport::append_sheet(os::sheet_t, std::string_view name)
{
    // The order of the calls decides which sheet is kept, not the index passed in. Sheets are held
    // by unique_ptr so that the pointers given to the filter stay valid while the vector grows.
    SheetGrid* pGrid = m_sheets.empty() ? &m_grid : nullptr;
    m_sheets.push_back(std::make_unique<OrcusSheet>(*this, Utf8(name), pGrid));
    // The .ods filter reads each table as it lists it.
    if (!m_bXlsx)
        m_sheets.back()->MarkRead();
    return m_sheets.back().get();
}

os::iface::import_sheet* OrcusImport::get_sheet(std::string_view name)
{
    const QString strName = Utf8(name);
    // With equal names the first sheet listed is returned.
    for (const auto& pSheet : m_sheets) {
        if (pSheet->Name() != strName)
            continue;
        // The .xlsx filter looks a sheet up by name when it reads its cells.
        pSheet->MarkRead();
        return pSheet.get();
    }
    return nullptr;
}

// Unlike the lookup by name, this does not mark the sheet as read.
os::iface::import_sheet* OrcusImport::get_sheet(os::sheet_t nIndex)
{
    if (nIndex < 0 || size_t(nIndex) >= m_sheets.size())
        return nullptr;
    return m_sheets[size_t(nIndex)].get();
}
