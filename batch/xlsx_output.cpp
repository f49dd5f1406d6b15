// Writing the batch command's rows into an XLSX workbook; a sheet that is full continues on the next, under
// the same header.
#include "batch/xlsx_output.h"

#include <xlsxwriter.h>

namespace batch {

// Opens the workbook in libxlsxwriter's constant-memory mode, where each row is flushed once a
// later row starts, so rows can only be written in order. zip64 lets the archive grow past 4 GB.
// On failure m_failure holds the message and opened() is false.
XlsxOutput::XlsxOutput(const std::string& path) : m_path(path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    m_workbook = workbook_new_opt(path.c_str(), &options);
    if (m_workbook == nullptr || !startSheet())
        m_failure = "cannot write " + path;
}

// Closes the workbook only if close() has not already done so; any error from this close is lost.
XlsxOutput::~XlsxOutput()
{
    if (m_workbook != nullptr)
        workbook_close(m_workbook);
}

bool XlsxOutput::startSheet()
{
    // m_row restarts at 0, so the first row written to a new sheet is the repeated header.
    ++m_sheets;
    m_sheet = workbook_add_worksheet(m_workbook, nullptr);
    m_row = 0;
    return m_sheet != nullptr;
}

bool XlsxOutput::writeHeader(const Row& header)
{
    m_header = header;
    return write(header, header.size());
}

bool XlsxOutput::write(const Row& row, std::size_t)
{
    if (m_workbook == nullptr)
        return false;
    // Rows 0 to LXW_ROW_MAX-1 fill a sheet, and the next row starts a new one. Writing the header
    // there cannot recurse again, because startSheet has set m_row back to 0.
    if (m_row == LXW_ROW_MAX) {
        if (!startSheet()) {
            m_failure = "cannot add a sheet to " + m_path;
            return false;
        }
        if (!m_header.empty() && !write(m_header, 0))
            return false;
    }
    // Cells past LXW_COL_MAX are dropped. Empty cells are not written, so they stay blank rather
    // than becoming empty text cells.
    for (std::size_t column = 0; column < row.size() && column < LXW_COL_MAX; ++column) {
        if (row[column].empty())
            continue;
        const lxw_error error = worksheet_write_string(m_sheet, m_row, static_cast<lxw_col_t>(column),
                                                       row[column].c_str(), nullptr);
        if (error != LXW_NO_ERROR) {
            m_failure = std::string("cannot write ") + m_path + ": " + lxw_strerror(error);
            return false;
        }
    }
    ++m_row;
    return true;
}

// Raw bytes have no place in a workbook, so this always reports failure.
bool XlsxOutput::write(std::string_view)
{
    return false;
}

bool XlsxOutput::close()
{
    if (m_workbook == nullptr)
        return false;
    const lxw_error error = workbook_close(m_workbook);
    // Cleared so that the destructor does not close the workbook twice and later writes return
    // false.
    m_workbook = nullptr;
    if (error != LXW_NO_ERROR) {
        m_failure = std::string("cannot write ") + m_path + ": " + lxw_strerror(error);
        return false;
    }
    return true;
}

} // namespace batch
