// Writing the batch command's rows as tab-separated lines or as CSV records.
#include "batch/batch_format.h"

#include <algorithm>

namespace batch {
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

// The most digits a spreadsheet shows of a number in a cell of its general format.
constexpr std::size_t kShownDigits = 11;

} // namespace

const std::array<std::string_view, BatchFormat::kAddedColumns> BatchFormat::kAddedNames = {
    "邮编", "省", "市", "区/县", "网点/地点", "匹配方式"};

bool losesDigitsAsNumber(std::string_view cell)
{
    if (cell.empty() || !std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return (cell.front() == '0' && cell.size() > 1) || cell.size() > kShownDigits;
}

std::string_view BatchFormat::start() const
{
    return m_kind == Kind::Csv ? std::string_view("\xEF\xBB\xBF") : std::string_view();
}

void BatchFormat::append(const Row& row, std::size_t codeColumn, std::string& out) const
{
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (m_kind == Kind::Csv) {
            if (i > 0)
                out += ',';
            appendCsvCell(row[i], i == codeColumn, out);
            continue;
        }
        if (i > 0)
            out += '\t';
        const std::size_t had = out.size();
        out += row[i];
        for (std::size_t k = out.find_first_of("\t\n\r", had); k != std::string::npos;
             k = out.find_first_of("\t\n\r", k + 1))
            out[k] = ' ';
    }
    out += m_kind == Kind::Csv ? "\r\n" : "\n";
}

// A code is written as a formula of its text, ="010010", which LibreOffice Calc and Excel both show as the
// text. Any other cell that a spreadsheet would run gets a leading apostrophe, which makes it take the cell
// as text; it shows the apostrophe, which says why.
void BatchFormat::appendCsvCell(std::string_view cell, bool code, std::string& out) const
{
    if (!cell.empty() && (code || losesDigitsAsNumber(cell))) {
        out += "\"=\"\"";
        out += cell;
        out += "\"\"\"";
        return;
    }
    const bool guarded = startsFormula(cell);
    const bool quoted = cell.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quoted)
        out += '"';
    if (guarded)
        out += '\'';
    for (std::size_t quote; (quote = cell.find('"')) != std::string_view::npos;
         cell.remove_prefix(quote + 1)) {
        out += cell.substr(0, quote + 1);
        out += '"';
    }
    out += cell;
    if (quoted)
        out += '"';
}

} // namespace batch
