// Reading, indexing and matching the service's places.
#include "catalogue.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <tuple>

#include "division_names.h"
#include "traditional_folding.h"
#include "utf8.h"

namespace service {
namespace {

// A place line holds province, city, county, place and postcode, in that order. kFieldNames gives
// those names to error messages, and field 4 must be the postcode.
constexpr std::size_t kFieldCount = 5;
constexpr std::size_t kPostcodeLength = 6;
const char* const kFieldNames[kFieldCount] = {"province", "city", "county", "place", "postcode"};

bool isBlank(std::string_view text)
{
    // Empty text counts as blank too, since find_first_not_of then finds nothing.
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

bool hasControlCharacter(std::string_view text)
{
    // This catches C0 controls and DEL only. Bytes of 0x80 and above pass, so multi-byte UTF-8
    // characters are allowed.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

bool isPostcode(std::string_view text)
{
    // The postcode must be exactly six ASCII digits: "010000" passes, while "01000" and "01000a"
    // fail.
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
    // The field count is checked first, so a line with the wrong count reports only that. Then
    // each field is checked in order for blankness, UTF-8 and control characters, and the first
    // failure becomes the reason. The postcode's shape is checked last.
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
    // substr clamps to the size of text, so a prefix longer than text compares unequal. An empty
    // prefix matches any text.
    return text.substr(0, prefix.size()) == prefix;
}

// The order of the values matters, because BestFit compares them with < and >: Named beats
// Written, which beats None.
enum class Fit {
    None,
    Written, // a way of writing the short name: 凉山州, 石柱县
    Named,   // the beginning of a full name: 北京 for 北京市
};

template <typename Named> Fit fitOf(std::string_view value, const Named& division)
{
    // The full-name prefix is tried first, so a value that both begins the name and writes the
    // short name counts as Named. This works for Division and for OtherName alike, since both have
    // name and shortName.
    if (startsWith(division.name, value))
        return Fit::Named;
    return writesShortName(value, division.shortName) ? Fit::Written : Fit::None;
}

// The candidates of the best fit offered: a value that begins a full name somewhere does not also pick the
// divisions whose short name it writes (临夏市 is 临夏市, not also 临夏县 written with 市).
template <typename Item> class BestFit
{
public:
    void offer(Fit fit, Item item)
    {
        // A fit below the best so far is dropped, and a better fit clears what was kept. Example:
        // offering Written a, Named b, Written c, Named d keeps b and d.
        if (fit == Fit::None || fit < m_fit)
            return;
        if (fit > m_fit) {
            m_items.clear();
            m_fit = fit;
        }
        m_items.push_back(std::move(item));
    }
    // The items are moved out, so take is called once, after the last offer.
    std::vector<Item> take() { return std::move(m_items); }

private:
    Fit m_fit = Fit::None;
    std::vector<Item> m_items;
};

std::size_t distinctCount(std::vector<std::size_t> indices)
{
    // The indices are taken by value, so sorting leaves the caller's order alone. Example: {4, 2,
    // 4} gives 2.
    std::sort(indices.begin(), indices.end());
    return static_cast<std::size_t>(std::unique(indices.begin(), indices.end()) - indices.begin());
}

// The divisions of each matched place: its county, its city and its province.
Matches::Naming namingFor(const PlaceQuery& query, const std::vector<std::size_t>& counties,
                          std::vector<std::size_t> cities, std::vector<std::size_t> provinces)
{
    Matches::Naming naming;
    // With fewer than two distinct counties, every flag stays off. Otherwise the county is named.
    // A city or province is named when the query left it empty or when the matches span more than
    // one.
    if (distinctCount(counties) < 2)
        return naming;
    naming.county = true;
    naming.city = query.city.empty() || distinctCount(std::move(cities)) > 1;
    naming.province = query.province.empty() || distinctCount(std::move(provinces)) > 1;
    return naming;
}

std::vector<std::string> splitAt(const std::string& text, char separator)
{
    // Empty parts are kept, and at least one part is always returned: "a\t\tb" gives a, an empty
    // part and b, and "" gives one empty part. The field-count checks depend on this.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

std::vector<const Place*> Matches::slice(std::size_t first, std::size_t count) const
{
    // first places are skipped across the runs, then up to count pointers are collected into the
    // place vector Matches was built on. Example: runs [10,13) and [20,25) with first 4 and count
    // 3: the first run is skipped, leaving first at 1, and places 21, 22 and 23 are taken. The
    // pointers last only while that vector is left unchanged.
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
    // Empty ranges are ignored. A range that starts where the last run ends extends that run, so
    // placeSearch, adding one place at a time, builds one run per stretch of adjacent places.
    // m_size counts places, not runs.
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
    // Lines are numbered from 1, counting blank and comment lines, so error numbers match the
    // file. A trailing CR is dropped for CRLF files.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only a # in the first byte makes a comment; a line with blanks before its # is read as
        // data.
        if (isBlank(line) || line[0] == '#')
            continue;
        const std::vector<std::string> fields = splitAt(line, '\t');
        const std::string reason = checkFields(fields);
        if (!reason.empty()) {
            errors.push_back({number, reason});
            continue;
        }
        m_places.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    if (in.bad())
        errors.push_back({0, "read error"});
    // Any error empties the catalogue, so it is loaded whole or not at all.
    if (!errors.empty())
        m_places.clear();
    // When a division comes back after others, the places are regrouped by first appearance and
    // indexed again.
    if (!buildIndex()) {
        groupPlaces();
        buildIndex();
    }
    return errors;
}

std::vector<LineError> Catalogue::readFile(const std::string& path)
{
    // Binary mode keeps CR bytes, which read strips itself.
    std::ifstream file(path, std::ios::binary);
    // An unopened file leaves an empty, indexed catalogue, not the one held before.
    if (!file) {
        m_places.clear();
        buildIndex();
        return {{0, "cannot open the file"}};
    }
    return read(file);
}

std::vector<LineError> Catalogue::readNames(std::istream& in)
{
    // The lists are sized from the current index, so names are read after the places. As with
    // places, any error drops every name read.
    m_otherCityNames.assign(m_provinces.size(), {});
    m_otherCountyNames.assign(m_cities.size(), {});
    std::vector<LineError> errors;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (isBlank(line) || line[0] == '#')
            continue;
        const std::string reason = readNameLine(splitAt(line, '\t'));
        if (!reason.empty())
            errors.push_back({number, reason});
    }
    if (in.bad())
        errors.push_back({0, "read error"});
    if (!errors.empty()) {
        m_otherCityNames.assign(m_provinces.size(), {});
        m_otherCountyNames.assign(m_cities.size(), {});
    }
    return errors;
}

std::vector<LineError> Catalogue::readNamesFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Unlike readFile, a names file that cannot be opened leaves the names already held.
    if (!file)
        return {{0, "cannot open the file"}};
    return readNames(file);
}

// Empty when the line is sound and its name taken.
std::string Catalogue::readNameLine(const std::vector<std::string>& fields)
{
    // The fields are name, level (city or county), province, city, and an optional |-separated
    // list of counties. Province and city must equal full names exactly, and the counties are
    // looked for only within that city.
    constexpr std::size_t kNameFields = 5;
    if (fields.size() != kNameFields)
        return "expected " + std::to_string(kNameFields) + " tab-separated fields, found " +
               std::to_string(fields.size());
    for (const std::string& field : fields) {
        if (!isValidUtf8(field) || hasControlCharacter(field))
            return "not a line of valid UTF-8 text";
    }
    const std::string& name = fields[0];
    const std::string& level = fields[1];
    if (isBlank(name))
        return "empty name";
    if (level != "city" && level != "county")
        return "level \"" + level + "\" is neither city nor county";
    // The lambda returns end when nothing matches, so each caller compares its result with the end
    // of its range.
    auto named = [](const std::vector<Division>& divisions, std::size_t first, std::size_t end,
                    const std::string& wanted) {
        for (std::size_t i = first; i < end; ++i) {
            if (divisions[i].name == wanted)
                return i;
        }
        return end;
    };
    const std::size_t province = named(m_provinces, 0, m_provinces.size(), fields[2]);
    if (province == m_provinces.size())
        return "no province " + fields[2] + " among the places";
    const Division& inProvince = m_provinces[province];
    const std::size_t city = named(m_cities, inProvince.firstPart, inProvince.endPart, fields[3]);
    if (city == inProvince.endPart)
        return "no city " + fields[3] + " in " + fields[2] + " among the places";
    // An empty county list stands for every county of the city. A given list is sorted, because
    // areasNamed merges it with set_union.
    OtherName other{name, shortName(name), city, {}};
    if (!fields[4].empty()) {
        for (const std::string& county : splitAt(fields[4], '|')) {
            const std::size_t k = named(m_counties, m_cities[city].firstPart, m_cities[city].endPart, county);
            if (k == m_cities[city].endPart)
                return "no county " + county + " in " + fields[3] + " among the places";
            other.counties.push_back(k);
        }
        std::sort(other.counties.begin(), other.counties.end());
    }
    (level == "city" ? m_otherCityNames[province] : m_otherCountyNames[city]).push_back(std::move(other));
    return std::string();
}

Matches Catalogue::match(const PlaceQuery& query) const
{
    // Blanks are trimmed, and the query is tried as typed. Only when that finds nothing is each
    // value folded with foldTraditional and tried again. If folding changed nothing, no second
    // search runs. If the folded search also finds nothing, the as-typed result is returned, so
    // its place-search details survive.
    const PlaceQuery typed{std::string(trimBlanks(query.province)), std::string(trimBlanks(query.city)),
                           std::string(trimBlanks(query.county))};
    Matches matches = matchAsTyped(typed);
    if (!matches.empty())
        return matches;
    const PlaceQuery folded{foldTraditional(typed.province), foldTraditional(typed.city),
                            foldTraditional(typed.county)};
    if (folded.province == typed.province && folded.city == typed.city && folded.county == typed.county)
        return matches;
    Matches foldedMatches = matchAsTyped(folded);
    return foldedMatches.empty() ? matches : foldedMatches;
}

Matches Catalogue::matchAsTyped(const PlaceQuery& query) const
{
    // Provinces are chosen first, then cities within them, then counties within those cities. An
    // empty value keeps every candidate at its level.
    const std::vector<Area> areas = areasNamed(provincesNamed(query.province), query.city);
    std::vector<std::size_t> counties;
    if (query.county.empty()) {
        for (const Area& area : areas)
            counties.insert(counties.end(), area.counties.begin(), area.counties.end());
    } else {
        counties = countiesNamed(areas, query.county);
        // A county value that names no county is then looked for inside the place names.
        if (counties.empty())
            return placeSearch(areas, query);
    }

    // Each county's place range is added in county order, and ranges that follow on from each
    // other merge into one run.
    Matches matches(m_places);
    std::vector<std::size_t> cities;
    std::vector<std::size_t> provinces;
    // cities and provinces stay parallel to counties, for namingFor.
    for (std::size_t county : counties) {
        matches.add(m_counties[county].firstPlace, m_counties[county].endPlace);
        cities.push_back(m_counties[county].parent);
        provinces.push_back(m_cities[cities.back()].parent);
    }
    matches.setNaming(namingFor(query, counties, std::move(cities), std::move(provinces)));
    return matches;
}

Matches Catalogue::placeSearch(const std::vector<Area>& areas, const PlaceQuery& query) const
{
    Matches matches(m_places);
    std::vector<std::string> searchedIn;
    std::vector<std::size_t> counties;
    std::vector<std::size_t> cities;
    std::vector<std::size_t> provinces;
    // query.county is matched as a byte substring of each place's name, within the chosen areas
    // only.
    for (const Area& area : areas) {
        const Division& city = m_cities[area.city];
        const Division& province = m_provinces[city.parent];
        // With a city given, each area is listed as province plus city, leaving out the city when
        // its name equals the province's. Without one, each province is listed once, since areas
        // come sorted by city index and the cities of a province sit together.
        if (!query.city.empty())
            searchedIn.push_back(province.name + (city.name == province.name ? "" : city.name));
        else if (searchedIn.empty() || searchedIn.back() != province.name)
            searchedIn.push_back(province.name);
        for (std::size_t county : area.counties) {
            for (std::size_t i = m_counties[county].firstPlace; i < m_counties[county].endPlace; ++i) {
                if (m_places[i].place.find(query.county) == std::string::npos)
                    continue;
                matches.add(i, i + 1);
                // A county is recorded once, because its places are scanned together.
                if (counties.empty() || counties.back() != county) {
                    counties.push_back(county);
                    cities.push_back(area.city);
                    provinces.push_back(city.parent);
                }
            }
        }
    }
    matches.setPlaceSearch(std::move(searchedIn));
    matches.setReading(Reading::PlaceText);
    matches.setNaming(namingFor(query, counties, std::move(cities), std::move(provinces)));
    return matches;
}

std::vector<std::size_t> Catalogue::provincesNamed(std::string_view value) const
{
    BestFit<std::size_t> named;
    // An empty value gives every province Named, so all of them are kept.
    for (std::size_t p = 0; p < m_provinces.size(); ++p)
        named.offer(value.empty() ? Fit::Named : fitOf(value, m_provinces[p]), p);
    return named.take();
}

std::vector<Catalogue::Area> Catalogue::areasNamed(const std::vector<std::size_t>& provinces,
                                                   std::string_view value) const
{
    BestFit<Area> named;
    for (std::size_t p : provinces) {
        for (std::size_t c = m_provinces[p].firstPart; c < m_provinces[p].endPart; ++c) {
            const Fit fit = value.empty() ? Fit::Named : fitOf(value, m_cities[c]);
            if (fit != Fit::None)
                named.offer(fit, Area{c, countiesOf(c)});
        }
        // Other names are skipped for an empty value, which has already taken every city.
        if (value.empty())
            continue;
        for (const OtherName& other : m_otherCityNames[p]) {
            const Fit fit = fitOf(value, other);
            // An other name stands for its own city, either whole or just the counties listed with
            // it.
            if (fit != Fit::None)
                named.offer(
                    fit, Area{other.city, other.counties.empty() ? countiesOf(other.city) : other.counties});
        }
    }
    // One area per city, whole when one name chose it whole and another a part (莱芜 and 济南).
    std::vector<Area> areas = named.take();
    // Sorting by city index brings duplicates together, and set_union of their sorted county lists
    // keeps each county once. Example: {3,4} and {1,2,3,4,5} for one city merge to {1,2,3,4,5}.
    std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.city < b.city; });
    std::vector<Area> merged;
    for (Area& area : areas) {
        if (merged.empty() || merged.back().city != area.city) {
            merged.push_back(std::move(area));
            continue;
        }
        std::vector<std::size_t> both;
        std::set_union(merged.back().counties.begin(), merged.back().counties.end(), area.counties.begin(),
                       area.counties.end(), std::back_inserter(both));
        merged.back().counties = std::move(both);
    }
    return merged;
}

std::vector<std::size_t> Catalogue::countiesNamed(const std::vector<Area>& areas,
                                                  std::string_view value) const
{
    // One BestFit spans all areas, so a Named county in one city drops the Written ones in
    // another.
    BestFit<std::size_t> named;
    for (const Area& area : areas) {
        for (std::size_t k : area.counties)
            named.offer(fitOf(value, m_counties[k]), k);
        for (const OtherName& other : m_otherCountyNames[area.city]) {
            const Fit fit = fitOf(value, other);
            // An other county name without its own list is offered for every county of the area.
            if (other.counties.empty()) {
                for (std::size_t k : area.counties)
                    named.offer(fit, k);
                continue;
            }
            for (std::size_t k : other.counties) {
                // Listed counties outside the area's set are ignored. area.counties is sorted, as
                // countiesOf, set_union and readNameLine leave it.
                if (std::binary_search(area.counties.begin(), area.counties.end(), k))
                    named.offer(fit, k);
            }
        }
    }
    std::vector<std::size_t> counties = named.take();
    // Several names can offer the same county; sort and unique keep it once, in index order.
    std::sort(counties.begin(), counties.end());
    counties.erase(std::unique(counties.begin(), counties.end()), counties.end());
    return counties;
}

std::vector<std::size_t> Catalogue::countiesOf(std::size_t city) const
{
    // A city's counties are the index range from firstPart to endPart, which is contiguous because
    // buildIndex appends them in order.
    std::vector<std::size_t> counties(m_cities[city].endPart - m_cities[city].firstPart);
    std::iota(counties.begin(), counties.end(), m_cities[city].firstPart);
    return counties;
}

// False when a province, city or county comes back after others have followed it: the places are not
// grouped then.
bool Catalogue::buildIndex()
{
    // This is one pass over the places. A change of province also starts a new city and county,
    // and a change of city starts a new county, so equal names under different parents become
    // separate divisions.
    m_provinces.clear();
    m_cities.clear();
    m_counties.clear();
    // The search runs only from first onward, covering all provinces, or the current province's
    // cities, or the current city's counties. A name met again there means its places were split.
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
            m_provinces.push_back(
                {place.province, shortName(place.province), 0, i, i, m_cities.size(), m_cities.size()});
        }
        if (newCity) {
            Division& province = m_provinces.back();
            if (seen(m_cities, province.firstPart, place.city))
                return false;
            m_cities.push_back({place.city, shortName(place.city), m_provinces.size() - 1, i, i,
                                m_counties.size(), m_counties.size()});
            province.endPart = m_cities.size();
        }
        if (newCounty) {
            Division& city = m_cities.back();
            if (seen(m_counties, city.firstPart, place.county))
                return false;
            m_counties.push_back({place.county, shortName(place.county), m_cities.size() - 1, i, i, 0, 0});
            city.endPart = m_counties.size();
        }
        // Each place extends the place range of its county, its city and its province together.
        m_provinces.back().endPlace = m_cities.back().endPlace = m_counties.back().endPlace = i + 1;
    }
    // Other names are reset because their indices point into the index just replaced.
    m_otherCityNames.assign(m_provinces.size(), {});
    m_otherCountyNames.assign(m_cities.size(), {});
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
    // Each place gets the order in which its province, its (province, city) and its (province,
    // city, county) first appear. emplace keeps an existing rank and gives a new key the map's
    // size as its rank. Example: provinces A, B, A give ranks 0, 1, 0, so the second A place moves
    // in front of B.
    for (const Place& place : m_places)
        ranks.push_back(
            {provinces.emplace(place.province, provinces.size()).first->second,
             cities.emplace(std::pair(place.province, place.city), cities.size()).first->second,
             counties.emplace(std::tuple(place.province, place.city, place.county), counties.size())
                 .first->second});
    std::vector<std::size_t> order(m_places.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps the file order of places that share all three ranks.
    std::stable_sort(order.begin(), order.end(),
                     [&ranks](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
    std::vector<Place> grouped;
    grouped.reserve(m_places.size());
    // Places are moved, not copied, and m_places is replaced whole.
    for (std::size_t i : order)
        grouped.push_back(std::move(m_places[i]));
    m_places = std::move(grouped);
}

} // namespace service
