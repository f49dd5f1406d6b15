// The rows the client's engine lists for a typed query, page by page, as the measuring programs read them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "query/gbk.h"
#include "query/postcode_service.h"
#include "query/result_page.h"

namespace bench {

using ListedRow = std::pair<std::string, std::string>; // place as listed, postcode, in UTF-8

// The list as the engine fills it, kept as UTF-8 rows; the boxes hold the typed UTF-8 texts as GBK.
class ListingView : public query::ResultView
{
public:
    ListingView(const std::string& province, const std::string& city, const std::string& county)
        : m_province(query::gbkFromUtf8(province)), m_city(query::gbkFromUtf8(city)),
          m_county(query::gbkFromUtf8(county))
    {
    }

    query::Text provinceText() override { return m_province; }
    query::Text cityText() override { return m_city; }
    query::Text countyText() override { return m_county; }
    void clearRows() override { m_rows.clear(); }
    // As the list does, a row asked for past the end goes at the end.
    int insertRow(int position, const query::Text&) override
    {
        const int row = std::clamp(position, 0, static_cast<int>(m_rows.size()));
        m_rows.insert(m_rows.begin() + row, ListedRow());
        return row;
    }
    void setCell(int row, int column, const query::Text& text) override
    {
        if (column == 3)
            m_rows[static_cast<std::size_t>(row)].first = query::utf8FromGbk(text);
        if (column == 4)
            m_rows[static_cast<std::size_t>(row)].second = query::utf8FromGbk(text);
    }
    void deleteRow(int row) override { m_rows.erase(m_rows.begin() + row); }
    void showMessage(const query::Text&) override {}

    const std::vector<ListedRow>& rows() const { return m_rows; }

private:
    query::Text m_province;
    query::Text m_city;
    query::Text m_county;
    std::vector<ListedRow> m_rows;
};

// The rows of page page of the typed query; empty when the page has no result block.
inline std::vector<ListedRow> listedPage(const query::PostcodeService& service, const std::string& province,
                                         const std::string& city, const std::string& county, int32_t page,
                                         query::Text& block)
{
    ListingView view(province, city, county);
    query::fetchResultPage(view, service, page, block, false);
    return view.rows();
}

// Every row of every page of the typed query, paged until a page repeats the one before it, or at the
// service's 999 pages.
inline std::vector<ListedRow> allListedRows(const query::PostcodeService& service,
                                            const std::string& province, const std::string& city,
                                            const std::string& county)
{
    constexpr int32_t kMaxPages = 999;
    std::vector<ListedRow> rows;
    query::Text previous;
    for (int32_t page = 1; page <= kMaxPages; ++page) {
        query::Text block;
        const std::vector<ListedRow> pageRows = listedPage(service, province, city, county, page, block);
        if (block.empty() || block == previous)
            break;
        rows.insert(rows.end(), pageRows.begin(), pageRows.end());
        previous = block;
    }
    return rows;
}

} // namespace bench
