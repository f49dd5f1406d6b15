// How the batch command writes its rows: tab-separated, or CSV for a spreadsheet (UTF-8 with a byte-order
// mark, cells that a spreadsheet would run as a formula guarded).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace batch {

class BatchFormat
{
public:
    // The input, the postcode, province, city, county, place text, and how the line matched.
    static constexpr std::size_t kColumns = 7;
    using Row = std::array<std::string_view, kColumns>;

    enum class Kind {
        Tsv,
        Csv,
    };

    explicit BatchFormat(Kind kind) : m_kind(kind) {}

    // What the output begins with: the byte-order mark of a CSV file, nothing for tab-separated rows.
    std::string_view start() const;

    // A line of tab-separated cells, where a tab or a line end inside a cell becomes a blank so that every
    // row stays one line; or a CSV record, quoted where needed and ended by CR LF.
    void append(const Row& row, std::string& out) const;

private:
    void appendCsvCell(std::string_view cell, std::string& out) const;

    Kind m_kind;
};

} // namespace batch
