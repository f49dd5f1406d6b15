// Reading, indexing and matching the service's places.
#include "catalogue.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <numeric>
#include <tuple>

namespace service {
namespace {

constexpr std::size_t kFieldCount = 5;
constexpr std::size_t kPostcodeLength = 6;
const char* const kFieldNames[kFieldCount] = {"province", "city", "county", "place", "postcode"};

std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

bool hasControlCharacter(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

bool isPostcode(std::string_view text)
{
    if (text.size() != kPostcodeLength)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Empty when the line is sound.
std::string checkFields(const std::vector<std::string>& fields)
{
    if (fields.size() != kFieldCount)
        return "expected " + std::to_string(kFieldCount) + " tab-separated fields, found " +
               std::to_string(fields.size());
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const std::string name = kFieldNames[i];
        if (isBlank(fields[i]))
            return "empty " + name;
        if (!isValidUtf8(fields[i]))
            return name + " is not valid UTF-8";
        if (hasControlCharacter(fields[i]))
            return name + " holds a control character";
    }
    if (!isPostcode(fields[4]))
        return "postcode \"" + fields[4] + "\" is not six digits";
    return std::string();
}

// Both sides are whole UTF-8 texts, so a byte prefix is a character prefix.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        unsigned int codePoint;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

std::vector<const Place*> Matches::slice(std::size_t first, std::size_t count) const
{
    std::vector<const Place*> places;
    for (const Run& run : m_runs) {
        if (places.size() == count)
            break;
        if (first >= run.end - run.begin) {
            first -= run.end - run.begin;
            continue;
        }
        for (std::size_t i = run.begin + first; i < run.end && places.size() < count; ++i)
            places.push_back(&(*m_places)[i]);
        first = 0;
    }
    return places;
}

void Matches::setPlaceSearch(std::vector<std::string> searchedIn)
{
    m_placeSearch = true;
    m_searchedIn = std::move(searchedIn);
}

void Matches::add(std::size_t begin, std::size_t end)
{
    if (begin == end)
        return;
    if (!m_runs.empty() && m_runs.back().end == begin)
        m_runs.back().end = end;
    else
        m_runs.push_back({begin, end});
    m_size += end - begin;
}

std::vector<LineError> Catalogue::read(std::istream& in)
{
    m_places.clear();
    std::vector<LineError> errors;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (isBlank(line) || line[0] == '#')
            continue;
        const std::vector<std::string> fields = splitFields(line);
        const std::string reason = checkFields(fields);
        if (!reason.empty()) {
            errors.push_back({number, reason});
            continue;
        }
        m_places.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    if (in.bad())
        errors.push_back({0, "read error"});
    if (!errors.empty())
        m_places.clear();
    if (!buildIndex()) {
        groupPlaces();
        buildIndex();
    }
    return errors;
}

std::vector<LineError> Catalogue::readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        m_places.clear();
        buildIndex();
        return {{0, "cannot open the file"}};
    }
    return read(file);
}

Matches Catalogue::match(const PlaceQuery& query) const
{
    struct Chosen
    {
        const Division* province;
        const Division* city;
    };
    std::vector<Chosen> chosen;
    for (const Division& province : m_provinces) {
        if (!startsWith(province.name, query.province))
            continue;
        for (std::size_t c = province.firstPart; c < province.endPart; ++c) {
            if (startsWith(m_cities[c].name, query.city))
                chosen.push_back({&province, &m_cities[c]});
        }
    }

    Matches matches(m_places);
    for (const Chosen& at : chosen) {
        if (query.county.empty()) {
            matches.add(at.city->firstPlace, at.city->endPlace);
            continue;
        }
        for (std::size_t k = at.city->firstPart; k < at.city->endPart; ++k) {
            if (startsWith(m_counties[k].name, query.county))
                matches.add(m_counties[k].firstPlace, m_counties[k].endPlace);
        }
    }
    if (!matches.empty() || query.county.empty())
        return matches;

    // Every county has places, so nothing matched means that no county's name begins with the third
    // value: it names a town, a street or an office, looked for anywhere in the place texts.
    std::vector<std::string> searchedIn;
    for (const Chosen& at : chosen) {
        if (!query.city.empty())
            searchedIn.push_back(at.province->name +
                                 (at.city->name == at.province->name ? "" : at.city->name));
        else if (searchedIn.empty() || searchedIn.back() != at.province->name)
            searchedIn.push_back(at.province->name);
        for (std::size_t i = at.city->firstPlace; i < at.city->endPlace; ++i) {
            if (m_places[i].place.find(query.county) != std::string::npos)
                matches.add(i, i + 1);
        }
    }
    matches.setPlaceSearch(std::move(searchedIn));
    return matches;
}

// False when a province, city or county comes back after others have followed it: the places are not
// grouped then.
bool Catalogue::buildIndex()
{
    m_provinces.clear();
    m_cities.clear();
    m_counties.clear();
    auto seen = [](const std::vector<Division>& divisions, std::size_t first, const std::string& name) {
        return std::any_of(divisions.begin() + static_cast<std::ptrdiff_t>(first), divisions.end(),
                           [&name](const Division& division) { return division.name == name; });
    };
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        const Place& place = m_places[i];
        const bool newProvince = m_provinces.empty() || m_provinces.back().name != place.province;
        const bool newCity = newProvince || m_cities.back().name != place.city;
        const bool newCounty = newCity || m_counties.back().name != place.county;
        if (newProvince) {
            if (seen(m_provinces, 0, place.province))
                return false;
            m_provinces.push_back({place.province, i, i, m_cities.size(), m_cities.size()});
        }
        if (newCity) {
            Division& province = m_provinces.back();
            if (seen(m_cities, province.firstPart, place.city))
                return false;
            m_cities.push_back({place.city, i, i, m_counties.size(), m_counties.size()});
            province.endPart = m_cities.size();
        }
        if (newCounty) {
            Division& city = m_cities.back();
            if (seen(m_counties, city.firstPart, place.county))
                return false;
            m_counties.push_back({place.county, i, i, 0, 0});
            city.endPart = m_counties.size();
        }
        m_provinces.back().endPlace = m_cities.back().endPlace = m_counties.back().endPlace = i + 1;
    }
    return true;
}

// A stable sort by the first appearance of each province, city and county.
void Catalogue::groupPlaces()
{
    std::map<std::string, std::size_t> provinces;
    std::map<std::pair<std::string, std::string>, std::size_t> cities;
    std::map<std::tuple<std::string, std::string, std::string>, std::size_t> counties;
    std::vector<std::array<std::size_t, 3>> ranks;
    ranks.reserve(m_places.size());
    for (const Place& place : m_places)
        ranks.push_back(
            {provinces.emplace(place.province, provinces.size()).first->second,
             cities.emplace(std::pair(place.province, place.city), cities.size()).first->second,
             counties.emplace(std::tuple(place.province, place.city, place.county), counties.size())
                 .first->second});
    std::vector<std::size_t> order(m_places.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&ranks](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
    std::vector<Place> grouped;
    grouped.reserve(m_places.size());
    for (std::size_t i : order)
        grouped.push_back(std::move(m_places[i]));
    m_places = std::move(grouped);
}

} // namespace service
