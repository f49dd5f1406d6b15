// Writing the batch command's rows as tab-separated lines or as CSV records.
#include "batch_format.h"

namespace service {
namespace {

// What makes a spreadsheet read a cell as a formula, also after a tab or carriage return that it skips.
bool startsFormula(std::string_view cell)
{
    if (cell.empty())
        return false;
    switch (cell.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string_view BatchFormat::start() const
{
    return m_kind == Kind::Csv ? std::string_view("\xEF\xBB\xBF") : std::string_view();
}

void BatchFormat::append(const Row& row, std::string& out) const
{
    for (std::size_t i = 0; i < kColumns; ++i) {
        if (m_kind == Kind::Csv) {
            if (i > 0)
                out += ',';
            appendCsvCell(row[i], out);
            continue;
        }
        if (i > 0)
            out += '\t';
        for (char c : row[i])
            out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
    out += m_kind == Kind::Csv ? "\r\n" : "\n";
}

// A leading apostrophe makes a spreadsheet take the cell as text; it shows the apostrophe, which says why.
void BatchFormat::appendCsvCell(std::string_view cell, std::string& out) const
{
    const bool guarded = startsFormula(cell);
    const bool quoted = cell.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quoted)
        out += '"';
    if (guarded)
        out += '\'';
    for (char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    if (quoted)
        out += '"';
}

} // namespace service
