// How the batch command writes its rows: tab-separated, or CSV for a spreadsheet (UTF-8 with a byte-order
// mark, codes kept as text, cells that a spreadsheet would run as a formula guarded). A row is the user's
// cells followed by the columns the command adds.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

using Row = std::vector<std::string>;

class BatchFormat
{
public:
    // The columns added to the user's: the postcode, province, city, county, place text, and how the record
    // matched (or why it could not be read).
    static constexpr std::size_t kAddedColumns = 6;
    static const std::array<std::string_view, kAddedColumns> kAddedNames;

    enum class Kind {
        Tsv,
        Csv,
    };

    explicit BatchFormat(Kind kind) : m_kind(kind) {}

    // What the output begins with: the byte-order mark of a CSV file, nothing for tab-separated rows.
    std::string_view start() const;

    // A line of tab-separated cells, where a tab or a line end inside a cell becomes a blank so that every
    // row stays one line; or a CSV record, quoted where needed and ended by CR LF. The cell at codeColumn is
    // a postcode.
    void append(const Row& row, std::size_t codeColumn, std::string& out) const;

private:
    void appendCsvCell(std::string_view cell, bool code, std::string& out) const;

    Kind m_kind;
};

// Digits that a spreadsheet would take for a number and change: a leading zero, or more than it shows.
bool losesDigitsAsNumber(std::string_view cell);

} // namespace batch
