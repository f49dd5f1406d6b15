// Reading and indexing the catalogue's places, their older names and towns.
#include "places/catalogue.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <tuple>

#include "places/division_names.h"
#include "places/tab_separated.h"
#include "places/utf8.h"

namespace places {
namespace {

constexpr std::size_t kFieldCount = 5;
constexpr std::size_t kPostcodeLength = 6;
// Each place line has these five fields in this order; checkFields indexes fields by position and
// uses these names in its reasons, so fields[4] is always the postcode.
const char* const kFieldNames[kFieldCount] = {"province", "city", "county", "place", "postcode"};

bool hasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), isControlCharacter);
}

// Only six ASCII digits pass: "100010" passes, while "10001" fails on length and a full-width
// digit fails the byte range.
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
    // The count is checked first, so the indexing below, fields[4] included, stays within range.
    if (fields.size() != kFieldCount)
        return "expected " + std::to_string(kFieldCount) + " tab-separated fields, found " +
               std::to_string(fields.size());
    // The first failing field, and the first failing test within it, gives the only reason
    // returned; a blank province is reported even when the postcode is also wrong.
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const std::string name = kFieldNames[i];
        if (isBlank(fields[i]))
            return "empty " + name;
        if (!isValidUtf8(fields[i]))
            return name + " is not valid UTF-8";
        if (hasControlCharacter(fields[i]))
            return name + " holds a control character";
    }
    // The postcode's form is tested after the general tests, so a blank postcode is reported as
    // "empty postcode".
    if (!isPostcode(fields[4]))
        return "postcode \"" + fields[4] + "\" is not six digits";
    return std::string();
}

// The index of the division called wanted among [first, end), or end.
std::size_t named(const std::vector<Catalogue::Division>& divisions, std::size_t first, std::size_t end,
                  const std::string& wanted)
{
    // A linear scan that returns the first match; callers pass the parent's part range and compare
    // the result against that range's own end to tell "not found".
    for (std::size_t i = first; i < end; ++i) {
        if (divisions[i].name == wanted)
            return i;
    }
    return end;
}

// Unlike checkFields, this lets empty fields through: the name and town lines have fields that may
// be left empty.
bool isSoundText(const std::vector<std::string>& fields)
{
    return std::all_of(fields.begin(), fields.end(), [](const std::string& field) {
        return isValidUtf8(field) && !hasControlCharacter(field);
    });
}

} // namespace

// Only lines that pass checkFields are kept, and any error drops every place, so a catalogue never
// holds part of a file. When a division comes back after others have followed it, the places are
// stably regrouped and indexed again; the sort puts each province, city and county in one run, so
// the second buildIndex's result goes unchecked. buildIndex clears names and towns, so those must
// be read after this.
std::vector<LineError> Catalogue::read(std::istream& in)
{
    m_places.clear();
    const std::vector<LineError> errors =
        readTabSeparated(in, [this](const std::vector<std::string>& fields) {
            std::string reason = checkFields(fields);
            if (reason.empty())
                m_places.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
            return reason;
        });
    if (!errors.empty())
        m_places.clear();
    if (!buildIndex()) {
        groupPlaces();
        buildIndex();
    }
    fileNamesByFirstCharacter();
    return errors;
}

std::vector<LineError> Catalogue::readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (file)
        return read(file);
    // A file that cannot be read leaves the catalogue empty, as a refused one does.
    std::istringstream nothing;
    read(nothing);
    return {{0, "cannot open the file"}};
}

// clearNames sizes the name lists by the current provinces and cities, so this must follow read.
// The names are filed again in either case, because the filed pointers go into the lists just
// replaced.
std::vector<LineError> Catalogue::readNames(std::istream& in)
{
    clearNames();
    const std::vector<LineError> errors = readTabSeparated(
        in, [this](const std::vector<std::string>& fields) { return readNameLine(fields); },
        "holds no names");
    if (!errors.empty())
        clearNames();
    fileNamesByFirstCharacter();
    return errors;
}

// FiledName holds pointers into the divisions and the other names, and any clear or growth of
// those vectors can leave them dangling, so this runs after each read that changes them. Within
// one first character, the stable sort keeps provinces, cities and counties first, then the other
// names.
void Catalogue::fileNamesByFirstCharacter()
{
    m_namesByFirst.clear();
    auto file = [this](const auto& named) {
        m_namesByFirst.push_back({named.first, &named.name, &named.shortName});
    };
    for (const std::vector<Division>* level : {&m_provinces, &m_cities, &m_counties}) {
        for (const Division& division : *level)
            file(division);
    }
    for (const std::vector<std::vector<OtherName>>* others :
         {&m_otherProvinceNames, &m_otherCityNames, &m_otherCountyNames}) {
        for (const std::vector<OtherName>& names : *others) {
            for (const OtherName& other : names)
                file(other);
        }
    }
    std::stable_sort(m_namesByFirst.begin(), m_namesByFirst.end(),
                     [](const FiledName& x, const FiledName& y) { return x.first < y.first; });
}

// The probe's pointers are null because only first is compared. An empty range gives two equal
// pointers; both stay valid until the names are filed again.
std::pair<const Catalogue::FiledName*, const Catalogue::FiledName*>
Catalogue::namesBeginningWith(std::uint32_t first) const
{
    const auto [begin, end] =
        std::equal_range(m_namesByFirst.begin(), m_namesByFirst.end(), FiledName{first, nullptr, nullptr},
                         [](const FiledName& x, const FiledName& y) { return x.first < y.first; });
    return {m_namesByFirst.data() + (begin - m_namesByFirst.begin()),
            m_namesByFirst.data() + (end - m_namesByFirst.begin())};
}

std::vector<LineError> Catalogue::readNamesFile(const std::string& path)
{
    return readTabSeparatedFile(path, [this](std::istream& in) { return readNames(in); });
}

// One town list per county, by county index, so this must follow read; on any error every list is
// emptied again.
std::vector<LineError> Catalogue::readTowns(std::istream& in)
{
    m_towns.assign(m_counties.size(), {});
    const std::vector<LineError> errors = readTabSeparated(
        in, [this](const std::vector<std::string>& fields) { return readTownLine(fields); },
        "holds no towns");
    if (!errors.empty())
        m_towns.assign(m_counties.size(), {});
    return errors;
}

std::vector<LineError> Catalogue::readTownsFile(const std::string& path)
{
    return readTabSeparatedFile(path, [this](std::istream& in) { return readTowns(in); });
}

// Empty when the line is sound and its name taken.
std::string Catalogue::readNameLine(const std::vector<std::string>& fields)
{
    // Five fields, or six when a county's name gives the city it is typed in.
    constexpr std::size_t kNameFields = 5;
    if (fields.size() != kNameFields && fields.size() != kNameFields + 1)
        return "expected " + std::to_string(kNameFields) + " or " + std::to_string(kNameFields + 1) +
               " tab-separated fields, found " + std::to_string(fields.size());
    if (!isSoundText(fields))
        return "not a line of valid UTF-8 text";
    const std::string& name = fields[0];
    const std::string& level = fields[1];
    if (isBlank(name))
        return "empty name";
    if (level != "province" && level != "city" && level != "county")
        return "level \"" + level + "\" is neither province, city nor county";
    if (level == "province" && (!fields[3].empty() || !fields[4].empty()))
        return "a province's name with a city or counties";
    if (fields.size() > kNameFields && level != "county")
        return "a " + level + "'s name typed in another city";
    // A name of an area without offices (a development zone, 三沙市) leads nowhere and is left out.
    const std::size_t province = named(m_provinces, 0, m_provinces.size(), fields[2]);
    // A province the places lack is not an error: the line is taken, and nothing is filed.
    if (province == m_provinces.size())
        return std::string();
    if (level == "province") {
        // A province's other name gets m_cities.size() as its city, an index that no city has.
        m_otherProvinceNames[province].push_back(
            {name, shortName(name), firstCharacter(name), m_cities.size(), {}});
        return std::string();
    }
    const Division& inProvince = m_provinces[province];
    // The city is looked up only among this province's cities, so equal city names in two
    // provinces do not mix.
    const std::size_t city = named(m_cities, inProvince.firstPart, inProvince.endPart, fields[3]);
    if (city == inProvince.endPart)
        return std::string();
    const std::size_t typedIn = fields.size() > kNameFields
                                    ? named(m_cities, inProvince.firstPart, inProvince.endPart, fields[5])
                                    : city;
    if (typedIn == inProvince.endPart)
        return std::string();
    // A name typed in another city must list the counties it leads to, since an empty list would
    // mean every county of the area's city.
    if (typedIn != city && fields[4].empty())
        return "a name typed in another city without the counties it leads to";
    // A city's name is filed under its province, and a county's under the city it is typed in
    // (typedIn), while its counties are indices within the city where its area lies.
    OtherName other{name, shortName(name), firstCharacter(name), city, {}};
    // Counties the places lack are dropped: with "A|B" and only B known, counties holds B's index
    // alone. When none is left, the line is skipped without error. The indices are then sorted
    // ascending.
    if (!fields[4].empty()) {
        for (const std::string& county : splitAt(fields[4], '|')) {
            const std::size_t k = named(m_counties, m_cities[city].firstPart, m_cities[city].endPart, county);
            if (k != m_cities[city].endPart)
                other.counties.push_back(k);
        }
        if (other.counties.empty())
            return std::string();
        std::sort(other.counties.begin(), other.counties.end());
    }
    (level == "city" ? m_otherCityNames[province] : m_otherCountyNames[typedIn]).push_back(std::move(other));
    return std::string();
}

// Counties are built in place order, so their firstPlace values ascend; upper_bound finds the
// first county starting after place, and the one before it holds place. With firstPlace 0, 4 and
// 9, place 5 gives 2 - 1 = 1. The first county starts at 0, so any valid index gives no underflow.
std::size_t Catalogue::countyOf(std::size_t place) const
{
    const auto after =
        std::upper_bound(m_counties.begin(), m_counties.end(), place,
                         [](std::size_t i, const Division& county) { return i < county.firstPlace; });
    return static_cast<std::size_t>(after - m_counties.begin()) - 1;
}

// Empty when the line is sound; its town is kept when the places have its county.
std::string Catalogue::readTownLine(const std::vector<std::string>& fields)
{
    constexpr std::size_t kTownFields = 4;
    if (fields.size() != kTownFields)
        return "expected " + std::to_string(kTownFields) + " tab-separated fields, found " +
               std::to_string(fields.size());
    if (!isSoundText(fields))
        return "not a line of valid UTF-8 text";
    if (isBlank(fields[3]))
        return "empty town";
    // A line whose province, city or county the places lack is skipped, not reported; each lookup
    // is confined to the range of the division found above it.
    const std::size_t province = named(m_provinces, 0, m_provinces.size(), fields[0]);
    if (province == m_provinces.size())
        return std::string();
    const std::size_t city =
        named(m_cities, m_provinces[province].firstPart, m_provinces[province].endPart, fields[1]);
    if (city == m_provinces[province].endPart)
        return std::string();
    const std::size_t county = named(m_counties, m_cities[city].firstPart, m_cities[city].endPart, fields[2]);
    if (county != m_cities[city].endPart)
        m_towns[county].push_back({fields[3], shortTownName(fields[3])});
    return std::string();
}

// False when a province, city or county comes back after others have followed it: the places are not
// grouped then.
bool Catalogue::buildIndex()
{
    m_provinces.clear();
    m_cities.clear();
    m_counties.clear();
    // The search begins at first: all provinces, but only the current province's cities and the
    // current city's counties, so two cities may share a county's name.
    auto seen = [](const std::vector<Division>& divisions, std::size_t first, const std::string& name) {
        return std::any_of(divisions.begin() + static_cast<std::ptrdiff_t>(first), divisions.end(),
                           [&name](const Division& division) { return division.name == name; });
    };
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        const Place& place = m_places[i];
        // A new province forces a new city and county even when their names match the previous
        // ones (two provinces that each have a 市辖区).
        const bool newProvince = m_provinces.empty() || m_provinces.back().name != place.province;
        const bool newCity = newProvince || m_cities.back().name != place.city;
        const bool newCounty = newCity || m_counties.back().name != place.county;
        if (newProvince) {
            if (seen(m_provinces, 0, place.province))
                return false;
            // A new division starts with an empty place range at i and an empty part range at the
            // current end of the level below; endPart grows as parts are added.
            m_provinces.push_back({place.province, shortName(place.province), firstCharacter(place.province),
                                   0, i, i, m_cities.size(), m_cities.size()});
        }
        if (newCity) {
            Division& province = m_provinces.back();
            if (seen(m_cities, province.firstPart, place.city))
                return false;
            m_cities.push_back({place.city, shortName(place.city), firstCharacter(place.city),
                                m_provinces.size() - 1, i, i, m_counties.size(), m_counties.size()});
            province.endPart = m_cities.size();
        }
        if (newCounty) {
            Division& city = m_cities.back();
            if (seen(m_counties, city.firstPart, place.county))
                return false;
            m_counties.push_back({place.county, shortName(place.county), firstCharacter(place.county),
                                  m_cities.size() - 1, i, i, 0, 0});
            city.endPart = m_counties.size();
        }
        // Every place extends the place range of its province, city and county at once.
        m_provinces.back().endPlace = m_cities.back().endPlace = m_counties.back().endPlace = i + 1;
    }
    // The divisions have just been rebuilt, so names and towns filed under the old indices are
    // dropped.
    clearNamesAndTowns();
    m_byPostcode.resize(m_places.size());
    std::iota(m_byPostcode.begin(), m_byPostcode.end(), 0);
    // A stable sort, so places sharing a postcode keep their catalogue order.
    std::stable_sort(m_byPostcode.begin(), m_byPostcode.end(), [this](std::size_t a, std::size_t b) {
        return m_places[a].postcode < m_places[b].postcode;
    });
    m_placeTexts.build(m_places);
    return true;
}

void Catalogue::clearNames()
{
    m_otherProvinceNames.assign(m_provinces.size(), {});
    m_otherCityNames.assign(m_provinces.size(), {});
    m_otherCountyNames.assign(m_cities.size(), {});
}

void Catalogue::clearNamesAndTowns()
{
    clearNames();
    m_towns.assign(m_counties.size(), {});
}

// A stable sort by the first appearance of each province, city and county.
void Catalogue::groupPlaces()
{
    // Each map gives a key the number of keys seen before it, and emplace keeps a key's first
    // number. Places (A,x), (B,y), (A,z) get province ranks 0, 1, 0 and end up as (A,x), (A,z),
    // (B,y). The city and county keys include their parents, so equal names under two parents stay
    // apart.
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
    // The places are moved out in the sorted order; m_places is then replaced whole, so no
    // moved-from element remains.
    for (std::size_t i : order)
        grouped.push_back(std::move(m_places[i]));
    m_places = std::move(grouped);
}

} // namespace places
