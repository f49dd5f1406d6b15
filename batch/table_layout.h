// Which columns of the user's table the batch command reads: a header row recognised by its names (Chinese
// and English), or, without one, the columns told apart by what they hold, or the column the user names; and
// the query of places that a record's cells make.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "places/catalogue.h"
#include "places/place_query.h"

namespace batch {

class TableLayout
{
public:
    // A table of one column of addresses without a header.
    TableLayout() = default;

    // Decided from the table's first records (UTF-8 cells, fitted to no columns yet). column is what the user
    // named: a header's name, or a number counted from 1; empty to decide. Empty problem when decided; else
    // why not.
    static TableLayout decide(const std::vector<std::vector<std::string>>& first, std::size_t columns,
                              const places::Catalogue& catalogue, const std::string& column,
                              std::string& problem);

    bool hasHeader() const { return m_header; }
    std::size_t columns() const { return m_columns; }

    // The record's cells fitted to the table: cells past its columns are the address's own text, split where
    // it held the separator, and are joined back into the address column; missing ones are empty.
    void fit(std::vector<std::string>& cells, char separator) const;

    // The address columns with the province, city and county columns joined in front of them where the
    // address does not name them already; or, without an address, the three columns as they are.
    places::PlaceQuery query(const std::vector<std::string>& cells) const;

    // Which columns are read, for the user: 详细地址 (column 7) with 省 (4), 市 (5), 区 (6).
    std::string describe(const std::vector<std::string>& header) const;

private:
    static constexpr int kNone = -1;

    bool readHeader(const std::vector<std::string>& header);
    void readContent(const std::vector<std::vector<std::string>>& records,
                     const places::Catalogue& catalogue);
    bool takeNamedColumn(const std::string& column, const std::vector<std::string>& first,
                         std::string& problem);
    std::size_t joinColumn() const;

    bool m_header = false;
    std::size_t m_columns = 1;
    int m_province = kNone;
    int m_city = kNone;
    int m_county = kNone;
    std::vector<std::size_t> m_address{0};
};

} // namespace batch
