// Telling the columns of the batch command's input: names of header cells, the content of the first records.
#include "batch/table_layout.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "places/division_names.h"
#include "places/query_reading.h"
#include "places/utf8.h"

namespace batch {
namespace {

// What order exports, address lists and office lists call their columns, compared without blanks, case,
// and a trailing colon or asterisk.
constexpr std::array<std::string_view, 31> kAddressNames = {
    "地址",           "收货地址",        "收件地址",        "收件人地址",   "收货人地址", "详细地址",
    "详细收货地址",   "收货详细地址",    "收件详细地址",    "街道地址",     "通讯地址",   "联系地址",
    "邮寄地址",       "寄件地址",        "送货地址",        "配送地址",     "家庭地址",   "单位地址",
    "地址详情",       "所在地址",        "具体地址",        "address",      "addr",       "street",
    "streetaddress",  "shippingaddress", "deliveryaddress", "addressline1", "address1",   "fulladdress",
    "detailedaddress"};
constexpr std::array<std::string_view, 13> kProvinceNames = {
    "省",       "省份",   "所在省", "所在省份", "省/直辖市", "省/自治区/直辖市", "省市",
    "收货省份", "收件省", "收货省", "province", "state",     "province/state"};
constexpr std::array<std::string_view, 10> kCityNames = {"市",       "城市",   "所在市", "地级市", "所在城市",
                                                         "收货城市", "收件市", "收货市", "市/州",  "city"};
constexpr std::array<std::string_view, 15> kCountyNames = {
    "区",   "县",       "区县",   "县区",   "区/县",    "县/区",    "所在区", "所在区县",
    "区域", "收货区县", "收件区", "收货区", "县/市/区", "district", "county"};

// Enough records to tell the columns by, however long the first batch.
constexpr std::size_t kContentRecords = 200;
// An address holds its divisions and more: a column whose cells are shorter holds names, not addresses.
constexpr double kAddressCharacters = 6;

std::string headerKey(std::string_view cell)
{
    std::string key;
    for (char c : places::trimBlanks(cell)) {
        if (c == ' ' || c == '_' || c == '*')
            continue;
        key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    for (std::string_view colon : {":", "："}) {
        if (places::endsWith(key, colon))
            key.resize(key.size() - colon.size());
    }
    return key;
}

template <std::size_t N> bool isNamed(const std::string& key, const std::array<std::string_view, N>& names)
{
    return std::find(names.begin(), names.end(), key) != names.end();
}

bool hasCjk(std::string_view cell)
{
    return std::any_of(cell.begin(), cell.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A value as the catalogue reads it: separators and line ends kept inside a cell separate words.
std::string queryValue(std::string_view cell)
{
    std::string value(places::trimBlanks(cell));
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ','; },
        ' ');
    return value;
}

// Whether the address names the division already, fully or without its last character (北京 for 北京市).
bool names(const std::string& address, const std::string& division)
{
    if (address.find(division) != std::string::npos)
        return true;
    const std::u32string characters = places::charactersOf(division);
    if (characters.size() < 3)
        return false;
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < characters.size(); ++i)
        places::nextCharacter(division, at);
    return address.find(division.substr(0, at)) != std::string::npos;
}

// What the first records hold in one column.
struct ColumnContent
{
    std::size_t filled = 0;
    std::size_t cjk = 0;
    std::size_t divisions = 0; // cells that name a division alone
    std::size_t characters = 0;

    double share(std::size_t count) const { return filled == 0 ? 0 : static_cast<double>(count) / filled; }
    double averageCharacters() const { return filled == 0 ? 0 : static_cast<double>(characters) / filled; }
};

} // namespace

TableLayout TableLayout::decide(const std::vector<std::vector<std::string>>& first, std::size_t columns,
                                const places::Catalogue& catalogue, const std::string& column,
                                std::string& problem)
{
    TableLayout layout;
    layout.m_columns = std::max<std::size_t>(columns, 1);
    problem.clear();
    if (first.empty())
        return layout;
    layout.m_header = layout.readHeader(first.front());
    if (!column.empty()) {
        layout.takeNamedColumn(column, first.front(), problem);
        return layout;
    }
    if (layout.m_header)
        return layout;
    layout.readContent(first, catalogue);
    return layout;
}

// A header names at least one column the command reads. Its address columns are all read, in order.
bool TableLayout::readHeader(const std::vector<std::string>& header)
{
    std::vector<std::size_t> address;
    int province = kNone;
    int city = kNone;
    int county = kNone;
    for (std::size_t i = 0; i < header.size() && i < m_columns; ++i) {
        const std::string key = headerKey(header[i]);
        if (isNamed(key, kAddressNames))
            address.push_back(i);
        else if (province == kNone && isNamed(key, kProvinceNames))
            province = static_cast<int>(i);
        else if (city == kNone && isNamed(key, kCityNames))
            city = static_cast<int>(i);
        else if (county == kNone && isNamed(key, kCountyNames))
            county = static_cast<int>(i);
    }
    if (address.empty() && province == kNone && city == kNone && county == kNone)
        return false;
    m_address = std::move(address);
    m_province = province;
    m_city = city;
    m_county = county;
    return true;
}

// Without a header: three neighbouring columns of which the first names provinces are a province, a city
// and a county (or town, or street); the column of the longest texts past ASCII is the address (beside such
// divisions, only a column of texts long enough for an address).
void TableLayout::readContent(const std::vector<std::vector<std::string>>& records,
                              const places::Catalogue& catalogue)
{
    std::vector<ColumnContent> content(m_columns);
    const std::size_t examined = std::min(records.size(), kContentRecords);
    for (std::size_t r = 0; r < examined; ++r) {
        for (std::size_t i = 0; i < records[r].size() && i < m_columns; ++i) {
            const std::string value = queryValue(records[r][i]);
            if (value.empty())
                continue;
            ColumnContent& column = content[i];
            ++column.filled;
            column.characters += places::characterCount(value);
            if (!hasCjk(value))
                continue;
            ++column.cjk;
            if (places::match(catalogue, {value, "", ""}).reading() == places::Reading::Divisions)
                ++column.divisions;
        }
    }
    for (std::size_t i = 0; i + 2 < m_columns; ++i) {
        if (content[i].share(content[i].divisions) >= 0.5 &&
            content[i + 1].share(content[i + 1].cjk) >= 0.5 &&
            content[i + 2].share(content[i + 2].cjk) >= 0.5) {
            m_province = static_cast<int>(i);
            m_city = static_cast<int>(i + 1);
            m_county = static_cast<int>(i + 2);
            break;
        }
    }
    int address = kNone;
    for (std::size_t i = 0; i < m_columns; ++i) {
        const int index = static_cast<int>(i);
        // A column most records leave empty is no address column, however long its few texts.
        if (index == m_province || index == m_city || index == m_county ||
            content[i].share(content[i].cjk) < 0.5 || content[i].filled * 2 < examined)
            continue;
        if (m_province != kNone && content[i].averageCharacters() < kAddressCharacters)
            continue;
        if (address == kNone || content[i].averageCharacters() > content[address].averageCharacters())
            address = index;
    }
    // Nothing past ASCII among the first records: three columns are read as divisions, as a table of them
    // would be; else the longest texts that are not numbers are the addresses.
    if (address == kNone && m_province == kNone && m_columns == 3) {
        m_province = 0;
        m_city = 1;
        m_county = 2;
    } else if (address == kNone && m_province == kNone) {
        for (std::size_t i = 0; i < m_columns; ++i) {
            if (address == kNone || content[i].averageCharacters() > content[address].averageCharacters())
                address = static_cast<int>(i);
        }
    }
    m_address.clear();
    if (address != kNone)
        m_address.push_back(static_cast<std::size_t>(address));
}

// The column the user named, by a header's name (which makes the first record a header) or by its number.
bool TableLayout::takeNamedColumn(const std::string& column, const std::vector<std::string>& first,
                                  std::string& problem)
{
    std::size_t index = 0;
    if (column.find_first_not_of("0123456789") == std::string::npos && column.size() < 6) {
        index = static_cast<std::size_t>(std::stoul(column));
        if (index < 1 || index > m_columns) {
            problem = "--column " + column + ": the table has " + std::to_string(m_columns) + " columns";
            return false;
        }
        --index;
    } else {
        const auto named = std::find_if(first.begin(), first.end(), [&column](const std::string& cell) {
            return places::trimBlanks(cell) == places::trimBlanks(column);
        });
        if (named == first.end()) {
            problem = "--column " + column + ": the first row names no such column";
            return false;
        }
        m_header = true;
        index = static_cast<std::size_t>(named - first.begin());
    }
    m_address.assign(1, index);
    for (int* role : {&m_province, &m_city, &m_county}) {
        if (!m_header || *role == static_cast<int>(index))
            *role = kNone;
    }
    return true;
}

// Where cells past the columns are joined back: the last address column, else the county's.
std::size_t TableLayout::joinColumn() const
{
    if (!m_address.empty())
        return m_address.back();
    if (m_county != kNone)
        return static_cast<std::size_t>(m_county);
    return m_columns - 1;
}

void TableLayout::fit(std::vector<std::string>& cells, char separator) const
{
    if (cells.size() <= m_columns) {
        cells.resize(m_columns);
        return;
    }
    const std::size_t into = joinColumn();
    const std::size_t extra = cells.size() - m_columns;
    for (std::size_t i = into + 1; i <= into + extra; ++i) {
        cells[into] += separator;
        cells[into] += cells[i];
    }
    cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(into + 1),
                cells.begin() + static_cast<std::ptrdiff_t>(into + extra + 1));
}

places::PlaceQuery TableLayout::query(const std::vector<std::string>& cells) const
{
    auto cell = [&cells](int index) {
        return index >= 0 && static_cast<std::size_t>(index) < cells.size() ? queryValue(cells[index])
                                                                            : std::string();
    };
    std::string address;
    for (std::size_t index : m_address) {
        const std::string value = cell(static_cast<int>(index));
        if (value.empty())
            continue;
        if (!address.empty())
            address += ' ';
        address += value;
    }
    if (address.empty())
        return {cell(m_province), cell(m_city), cell(m_county)};
    std::string front;
    for (int role : {m_province, m_city, m_county}) {
        const std::string division = cell(role);
        if (!division.empty() && !names(address, division))
            front += division;
    }
    return {front + address, "", ""};
}

std::string TableLayout::describe(const std::vector<std::string>& header) const
{
    auto name = [this, &header](std::size_t index) {
        const std::string number = std::to_string(index + 1);
        if (!m_header || index >= header.size())
            return "column " + number;
        return std::string(places::trimBlanks(header[index])) + " (column " + number + ")";
    };
    std::string text;
    for (std::size_t index : m_address)
        text += (text.empty() ? "addresses from " : ", ") + name(index);
    std::string divisions;
    for (int role : {m_province, m_city, m_county}) {
        if (role != kNone)
            divisions += (divisions.empty() ? "" : ", ") + name(static_cast<std::size_t>(role));
    }
    if (!divisions.empty())
        text += (text.empty() ? "provinces, cities and counties from " : " with ") + divisions;
    return text;
}

} // namespace batch
