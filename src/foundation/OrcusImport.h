#pragma once

// The receiving end of the workbook library's .xlsx and .ods filters: it keeps
// the values of the first sheet in a SheetGrid and drops every other sheet.
// Formulas are taken with the result the file stored for them and are never
// computed; references to other files are never followed (nothing here opens
// a file).
//
// Used only by XlsxOdsReader. A passed bound stops the filter by an exception
// that the reader catches.

#include "SheetGrid.h"

#include <orcus/spreadsheet/import_interface.hpp>

#include <QDate>
#include <QHash>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

// The sheet size the filters are told and the cells outside it are refused by.
namespace OrcusSheetSize {
constexpr int kRows = 1'048'576;
constexpr int kColumns = 16'384;
}

class OrcusSharedStrings : public orcus::spreadsheet::iface::import_shared_strings
{
public:
    QString At(size_t nIndex) const;

    size_t append(std::string_view s) override;
    size_t add(std::string_view s) override;
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                                orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t) override {}
    void append_segment(std::string_view s) override;
    size_t commit_segments() override;

private:
    std::vector<QString> m_strings;
    QHash<QString, size_t> m_index;
    QString m_strSegments;
};

// Only the number format of each cell format matters: it tells a date from a number.
class OrcusStyles : public orcus::spreadsheet::iface::import_styles
{
public:
    // The number format id (.xlsx numFmtId) of a cell format, -1 when unknown.
    int FormatIdOfXf(size_t nXf) const;
    // The code of a number format id the file defines itself.
    QString FormatCode(int nFormatId) const;

    void set_font_count(size_t) override {}
    void set_font_bold(bool) override {}
    void set_font_italic(bool) override {}
    void set_font_name(std::string_view) override {}
    void set_font_size(double) override {}
    void set_font_underline(orcus::spreadsheet::underline_t) override {}
    void set_font_underline_width(orcus::spreadsheet::underline_width_t) override {}
    void set_font_underline_mode(orcus::spreadsheet::underline_mode_t) override {}
    void set_font_underline_type(orcus::spreadsheet::underline_type_t) override {}
    void set_font_underline_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                                  orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t) override {}
    void set_font_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                        orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t) override {}
    void set_strikethrough_style(orcus::spreadsheet::strikethrough_style_t) override {}
    void set_strikethrough_type(orcus::spreadsheet::strikethrough_type_t) override {}
    void set_strikethrough_width(orcus::spreadsheet::strikethrough_width_t) override {}
    void set_strikethrough_text(orcus::spreadsheet::strikethrough_text_t) override {}
    size_t commit_font() override { return 0; }
    void set_fill_count(size_t) override {}
    void set_fill_pattern_type(orcus::spreadsheet::fill_pattern_t) override {}
    void set_fill_fg_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                           orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t) override {}
    void set_fill_bg_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                           orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t) override {}
    size_t commit_fill() override { return 0; }
    void set_border_count(size_t) override {}
    void set_border_style(orcus::spreadsheet::border_direction_t, orcus::spreadsheet::border_style_t) override {}
    void set_border_color(orcus::spreadsheet::border_direction_t, orcus::spreadsheet::color_elem_t,
                          orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                          orcus::spreadsheet::color_elem_t) override {}
    void set_border_width(orcus::spreadsheet::border_direction_t, double, orcus::length_unit_t) override {}
    size_t commit_border() override { return 0; }
    void set_cell_hidden(bool) override {}
    void set_cell_locked(bool) override {}
    void set_cell_print_content(bool) override {}
    void set_cell_formula_hidden(bool) override {}
    size_t commit_cell_protection() override { return 0; }
    void set_number_format_count(size_t) override {}
    void set_number_format_identifier(size_t nId) override;
    void set_number_format_code(std::string_view s) override;
    size_t commit_number_format() override;
    void set_cell_xf_count(size_t) override {}
    void set_cell_style_xf_count(size_t) override {}
    void set_dxf_count(size_t) override {}
    void set_xf_font(size_t) override {}
    void set_xf_fill(size_t) override {}
    void set_xf_border(size_t) override {}
    void set_xf_protection(size_t) override {}
    void set_xf_number_format(size_t nIndex) override;
    void set_xf_style_xf(size_t) override {}
    void set_xf_apply_alignment(bool) override {}
    void set_xf_horizontal_alignment(orcus::spreadsheet::hor_alignment_t) override {}
    void set_xf_vertical_alignment(orcus::spreadsheet::ver_alignment_t) override {}
    size_t commit_cell_xf() override;
    size_t commit_cell_style_xf() override;
    size_t commit_dxf() override;
    void set_cell_style_count(size_t) override {}
    void set_cell_style_name(std::string_view) override {}
    void set_cell_style_xf(size_t) override {}
    void set_cell_style_builtin(size_t) override {}
    void set_cell_style_parent_name(std::string_view) override {}
    size_t commit_cell_style() override { return 0; }

private:
    int m_nPendingFormatId = -1;
    QString m_strPendingCode;
    int m_nPendingXfFormat = -1;
    std::unordered_map<int, QString> m_codes;
    std::vector<int> m_xfFormatIds;
    size_t m_nStyleXfs = 0;
    size_t m_nDxfs = 0;
};

class OrcusGlobalSettings : public orcus::spreadsheet::iface::import_global_settings
{
public:
    QDate Origin() const { return m_origin; }

    void set_origin_date(int nYear, int nMonth, int nDay) override;
    void set_default_formula_grammar(orcus::spreadsheet::formula_grammar_t grammar) override { m_grammar = grammar; }
    orcus::spreadsheet::formula_grammar_t get_default_formula_grammar() const override { return m_grammar; }
    void set_character_set(orcus::character_set_t) override {}

private:
    QDate m_origin {1899, 12, 30};
    orcus::spreadsheet::formula_grammar_t m_grammar = orcus::spreadsheet::formula_grammar_t::unknown;
};

// Turns "A1", "$B$12", "Sheet1!C3" and "A1:C4" into 0-based positions.
class OrcusReferenceResolver : public orcus::spreadsheet::iface::import_reference_resolver
{
public:
    orcus::spreadsheet::src_address_t resolve_address(std::string_view address) override;
    orcus::spreadsheet::src_range_t resolve_range(std::string_view range) override;
};

class OrcusImport;
class OrcusSheet;

class OrcusSheetProperties : public orcus::spreadsheet::iface::import_sheet_properties
{
public:
    explicit OrcusSheetProperties(OrcusSheet& sheet) : m_sheet(sheet) {}

    void set_column_width(orcus::spreadsheet::col_t, double, orcus::length_unit_t) override {}
    void set_column_hidden(orcus::spreadsheet::col_t, bool) override {}
    void set_row_height(orcus::spreadsheet::row_t, double, orcus::length_unit_t) override {}
    void set_row_hidden(orcus::spreadsheet::row_t, bool) override {}
    void set_merge_cell_range(const orcus::spreadsheet::range_t& range) override;

private:
    OrcusSheet& m_sheet;
};

// A formula cell: only the result the file stored for it is kept.
class OrcusFormula : public orcus::spreadsheet::iface::import_formula
{
public:
    explicit OrcusFormula(OrcusSheet& sheet) : m_sheet(sheet) {}

    void set_position(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn) override;
    void set_formula(orcus::spreadsheet::formula_grammar_t, std::string_view) override {}
    void set_shared_formula_index(size_t) override {}
    void set_result_string(std::string_view value) override;
    void set_result_value(double dValue) override;
    void set_result_bool(bool bValue) override;
    void set_result_empty() override;
    void commit() override;

private:
    enum class Result { None, Text, Number };
    OrcusSheet& m_sheet;
    orcus::spreadsheet::row_t m_nRow = -1;
    orcus::spreadsheet::col_t m_nColumn = -1;
    Result m_result = Result::None;
    QString m_strText;
    double m_dValue = 0.0;
};

class OrcusArrayFormula : public orcus::spreadsheet::iface::import_array_formula
{
public:
    explicit OrcusArrayFormula(OrcusSheet& sheet) : m_sheet(sheet) {}

    void set_range(const orcus::spreadsheet::range_t&) override {}
    void set_formula(orcus::spreadsheet::formula_grammar_t, std::string_view) override {}
    void set_result_string(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn,
                           std::string_view value) override;
    void set_result_value(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn, double dValue) override;
    void set_result_bool(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn, bool bValue) override;
    void set_result_empty(orcus::spreadsheet::row_t, orcus::spreadsheet::col_t) override {}
    void commit() override {}

private:
    OrcusSheet& m_sheet;
};

// One sheet of the file. The first keeps its cells in the grid; the others
// have no grid and drop theirs.
class OrcusSheet : public orcus::spreadsheet::iface::import_sheet
{
public:
    OrcusSheet(OrcusImport& owner, const QString& strName, SheetGrid* pGrid);

    const QString& Name() const { return m_strName; }
    bool WasRead() const { return m_bRead; }
    void MarkRead() { m_bRead = true; }

    // 0-based positions as the filters give them. A refused cell stops the filter.
    void PutText(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn, const QString& strText);
    void PutNumber(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn, double dValue);
    void AddMerge(const orcus::spreadsheet::range_t& range);
    // Shows the numbers whose cell format is a date as dates, keeps only the
    // top-left cell of each merged range. False when a bound was passed.
    bool Finish(const OrcusStyles& styles, const QDate& origin);

    orcus::spreadsheet::iface::import_sheet_properties* get_sheet_properties() override;
    orcus::spreadsheet::iface::import_formula* get_formula() override;
    orcus::spreadsheet::iface::import_array_formula* get_array_formula() override;
    void set_auto(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn, std::string_view s) override;
    void set_string(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn,
                    orcus::spreadsheet::string_id_t nIndex) override;
    void set_value(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn, double dValue) override;
    void set_bool(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn, bool bValue) override;
    void set_date_time(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn, int nYear, int nMonth,
                       int nDay, int nHour, int nMinute, double dSecond) override;
    void set_format(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn, size_t nXf) override;
    void set_format(orcus::spreadsheet::row_t, orcus::spreadsheet::col_t, orcus::spreadsheet::row_t,
                    orcus::spreadsheet::col_t, size_t) override {}
    void fill_down_cells(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn,
                         orcus::spreadsheet::row_t nCount) override;
    orcus::spreadsheet::range_size_t get_sheet_size() const override;

private:
    // Refuses a position outside the sheet as damage; stops the filter.
    bool Accept(orcus::spreadsheet::row_t nRow, orcus::spreadsheet::col_t nColumn);
    [[noreturn]] void Stop(SheetFault fault);

    OrcusImport& m_owner;
    QString m_strName;
    SheetGrid* m_pGrid;
    bool m_bRead = false;
    OrcusSheetProperties m_properties;
    OrcusFormula m_formula;
    OrcusArrayFormula m_arrayFormula;
    // Only for .xlsx, where a date is a number with a date format.
    std::unordered_map<SheetGrid::Key, double> m_numbers;
    std::unordered_map<SheetGrid::Key, size_t> m_formats;
    std::vector<orcus::spreadsheet::range_t> m_merges;
};

class OrcusImport : public orcus::spreadsheet::iface::import_factory
{
public:
    // bXlsx: the .xlsx filter, which names each worksheet it reads (chart
    // sheets are listed but never read) and gives dates as formatted numbers.
    OrcusImport(SheetGrid& grid, bool bXlsx);
    ~OrcusImport() override;

    bool IsXlsx() const { return m_bXlsx; }
    const OrcusSharedStrings& Strings() const { return m_strings; }
    const SheetLimits& Limits() const { return m_grid.Limits(); }

    int SheetCount() const { return int(m_sheets.size()); }
    // False when the first sheet listed was never read as a worksheet.
    bool FirstSheetRead() const;
    QString FirstSheetName() const;
    // After the filter has run.
    bool Finish();

    orcus::spreadsheet::iface::import_global_settings* get_global_settings() override { return &m_settings; }
    orcus::spreadsheet::iface::import_shared_strings* get_shared_strings() override { return &m_strings; }
    orcus::spreadsheet::iface::import_styles* get_styles() override { return &m_styles; }
    orcus::spreadsheet::iface::import_reference_resolver* get_reference_resolver(
        orcus::spreadsheet::formula_ref_context_t) override { return &m_resolver; }
    orcus::spreadsheet::iface::import_sheet* append_sheet(orcus::spreadsheet::sheet_t nIndex,
                                                           std::string_view name) override;
    orcus::spreadsheet::iface::import_sheet* get_sheet(std::string_view name) override;
    orcus::spreadsheet::iface::import_sheet* get_sheet(orcus::spreadsheet::sheet_t nIndex) override;
    void finalize() override {}

private:
    SheetGrid& m_grid;
    bool m_bXlsx;
    OrcusSharedStrings m_strings;
    OrcusStyles m_styles;
    OrcusGlobalSettings m_settings;
    OrcusReferenceResolver m_resolver;
    std::vector<std::unique_ptr<OrcusSheet>> m_sheets;
};

// Thrown through the filter when the import must stop; the reader catches it.
class OrcusImportStopped : public std::exception
{
public:
    explicit OrcusImportStopped(SheetFault fault) : m_fault(fault) {}
    SheetFault Fault() const { return m_fault; }
    const char* what() const noexcept override { return "import stopped"; }

private:
    SheetFault m_fault;
};
