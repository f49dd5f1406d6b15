// Postcodes, names of divisions in every form, addresses read from their front, and texts in the places.
#include "places/query_reading.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <optional>
#include <tuple>

#include "places/address_rest.h"
#include "places/division_names.h"
#include "places/traditional_folding.h"
#include "places/utf8.h"

namespace places {
namespace {

constexpr std::size_t kMinPostcodeDigits = 3;
constexpr std::size_t kPostcodeDigits = 6;
constexpr std::string_view kFullWidthZero = "\uFF10";

enum class Fit {
    None,
    Written, // a way of writing the short name: 凉山州, 石柱县
    Named,   // the beginning of a full name: 北京 for 北京市
};

template <typename Named> Fit fitOf(std::string_view value, const Named& division)
{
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
        if (fit == Fit::None || fit < m_fit)
            return;
        if (fit > m_fit) {
            m_items.clear();
            m_fit = fit;
        }
        m_items.push_back(std::move(item));
    }
    std::vector<Item> take() { return std::move(m_items); }

private:
    Fit m_fit = Fit::None;
    std::vector<Item> m_items;
};

// The longest names at the front of an address; among names of one length, the surest form.
template <typename Item> class LongestAtFront
{
public:
    void offer(const NameAtFront& name, Item item)
    {
        if (name.length == 0 || std::tie(name.length, name.form) < std::tie(m_best.length, m_best.form))
            return;
        if (std::tie(name.length, name.form) > std::tie(m_best.length, m_best.form)) {
            m_items.clear();
            m_best = name;
        }
        m_items.push_back(std::move(item));
    }
    const NameAtFront& best() const { return m_best; }
    std::vector<Item> take() { return std::move(m_items); }

private:
    NameAtFront m_best;
    std::vector<Item> m_items;
};

// Whether a name found at the front counts: a bare short name only where bare names are read.
bool accepts(const NameAtFront& name, bool bareNames)
{
    return name.length > 0 && (bareNames || name.form != NameForm::Bare);
}

bool isConfident(Reading reading)
{
    return reading == Reading::SameAddress || reading == Reading::SameRoad || reading == Reading::SameTown;
}

// The digits of a postcode or its beginning, ASCII or full width; empty when the value is anything else.
std::string postcodeDigits(std::string_view value)
{
    std::string digits;
    while (!value.empty()) {
        if (value[0] >= '0' && value[0] <= '9') {
            digits += value[0];
            value.remove_prefix(1);
        } else if (value.size() >= kFullWidthZero.size() &&
                   value.substr(0, 2) == kFullWidthZero.substr(0, 2) && value[2] >= kFullWidthZero[2] &&
                   value[2] < kFullWidthZero[2] + 10) {
            digits += static_cast<char>('0' + (value[2] - kFullWidthZero[2]));
            value.remove_prefix(kFullWidthZero.size());
        } else {
            return std::string();
        }
    }
    return digits.size() >= kMinPostcodeDigits && digits.size() <= kPostcodeDigits ? digits : std::string();
}

std::vector<std::size_t> sortedUnique(std::vector<std::size_t> indices)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

std::size_t distinctCount(std::vector<std::size_t> indices)
{
    return sortedUnique(std::move(indices)).size();
}

} // namespace

// The forms of the values a query is read in, in turn: a form that changes no value is passed over.
using ValueForm = std::string (*)(std::string_view value);
std::string asTyped(std::string_view value)
{
    return std::string(value);
}
constexpr ValueForm kValueForms[] = {asTyped, foldTraditional};

Matches QueryReader::read(const PlaceQuery& query) const
{
    const PlaceQuery typed{std::string(trimBlanks(query.province)), std::string(trimBlanks(query.city)),
                           std::string(trimBlanks(query.county))};
    std::optional<Matches> first;
    for (const ValueForm form : kValueForms) {
        const PlaceQuery values{form(typed.province), form(typed.city), form(typed.county)};
        if (first && values.province == typed.province && values.city == typed.city &&
            values.county == typed.county)
            continue;
        Matches matches = readAsTyped(values);
        if (!matches.empty())
            return withTaiwanCodes(std::move(matches), values);
        if (!first)
            first = std::move(matches);
    }
    Matches otherwise = readOtherwise(typed);
    return otherwise.empty() ? std::move(*first) : otherwise;
}

const QueryReader::NamedReading QueryReader::kReadings[] = {
    {"a postcode, or its beginning, in any box", &QueryReader::postcodeInAnyBox},
    {"an address in the first box alone", &QueryReader::addressInFirstBox},
    {"an address in the second box, within the provinces of the first", &QueryReader::addressInSecondBox},
    {"the divisions the first two boxes name, the third empty", &QueryReader::divisionsOfTheFirstTwoBoxes},
    {"counties named in the third box", &QueryReader::countiesOfTheThirdBox},
    {"an address, or a place's text, in the third box", &QueryReader::addressOrPlaceTextInThirdBox},
};

Matches QueryReader::readAsTyped(const PlaceQuery& query) const
{
    Boxes boxes{query, provincesNamed(query.province), {}};
    if (!boxes.provinces.empty())
        boxes.areas = areasNamed(boxes.provinces, query.city);
    for (const NamedReading& reading : kReadings) {
        if (std::optional<Matches> matches = (this->*reading.step)(boxes))
            return std::move(*matches);
    }
    return Matches(m_catalogue.places());
}

std::optional<Matches> QueryReader::postcodeInAnyBox(const Boxes& boxes) const
{
    const std::string* values[] = {&boxes.typed.province, &boxes.typed.city, &boxes.typed.county};
    for (std::size_t box = 0; box < 3; ++box) {
        const std::string code = postcodeDigits(*values[box]);
        if (!code.empty())
            return readPostcode(boxes.typed, box, code);
    }
    return std::nullopt;
}

std::optional<Matches> QueryReader::addressInFirstBox(const Boxes& boxes) const
{
    if (!boxes.provinces.empty() || !boxes.typed.city.empty() || !boxes.typed.county.empty())
        return std::nullopt;
    return readAddress(boxes.typed.province, {}, Level::Province);
}

std::optional<Matches> QueryReader::addressInSecondBox(const Boxes& boxes) const
{
    if (boxes.provinces.empty() || !boxes.areas.empty() || !boxes.typed.county.empty())
        return std::nullopt;
    std::vector<Area> scope;
    for (std::size_t p : boxes.provinces) {
        const Catalogue::Division& province = m_catalogue.provinces()[p];
        for (std::size_t c = province.firstPart; c < province.endPart; ++c)
            scope.push_back({c, countiesOf(c)});
    }
    return readAddress(boxes.typed.city, scope, Level::City);
}

std::optional<Matches> QueryReader::divisionsOfTheFirstTwoBoxes(const Boxes& boxes) const
{
    if (boxes.areas.empty() || !boxes.typed.county.empty())
        return std::nullopt;
    const std::vector<std::size_t> counties = countiesIn(boxes.areas);
    return countiesWhole(counties,
                         naming(counties, !boxes.typed.province.empty(), !boxes.typed.city.empty()));
}

std::optional<Matches> QueryReader::countiesOfTheThirdBox(const Boxes& boxes) const
{
    if (boxes.areas.empty() || boxes.typed.county.empty())
        return std::nullopt;
    const std::vector<std::size_t> counties = countiesNamed(boxes.areas, boxes.typed.county);
    if (counties.empty())
        return std::nullopt;
    return countiesWhole(counties,
                         naming(counties, !boxes.typed.province.empty(), !boxes.typed.city.empty()));
}

// An address read inside the first two values; when it finds nothing of itself in the places, the value may
// still be a town, street or office that merely begins like a county (朝阳门内大街 is no 朝阳区).
std::optional<Matches> QueryReader::addressOrPlaceTextInThirdBox(const Boxes& boxes) const
{
    if (boxes.areas.empty() || boxes.typed.county.empty())
        return std::nullopt;
    Matches address = readAddress(boxes.typed.county, boxes.areas, Level::County);
    if (isConfident(address.reading()))
        return address;
    Matches search = placeSearch(boxes.areas, boxes.typed);
    return search.empty() ? std::move(address) : std::move(search);
}

Matches QueryReader::countiesWhole(const std::vector<std::size_t>& counties,
                                   const Matches::Naming& naming) const
{
    Matches matches(m_catalogue.places());
    for (std::size_t county : counties)
        matches.add(m_catalogue.counties()[county].firstPlace, m_catalogue.counties()[county].endPlace);
    matches.setNaming(naming);
    matches.setReading(Reading::Divisions);
    return matches;
}

// The other boxes say where the code must be, read as names at their own levels.
Matches QueryReader::readPostcode(const PlaceQuery& query, std::size_t box, const std::string& code) const
{
    const std::vector<std::size_t> provinces = provincesNamed(box == 0 ? std::string() : query.province);
    const std::vector<Area> areas = areasNamed(provinces, box == 1 ? std::string() : query.city);
    const std::vector<std::size_t> counties =
        box == 2 || query.county.empty() ? countiesIn(areas) : countiesNamed(areas, query.county);
    std::vector<bool> inArea(m_catalogue.counties().size(), false);
    for (std::size_t county : counties)
        inArea[county] = true;

    Matches matches(m_catalogue.places());
    const std::vector<Place>& places = m_catalogue.places();
    const std::vector<std::size_t>& byPostcode = m_catalogue.byPostcode();
    auto at = std::lower_bound(
        byPostcode.begin(), byPostcode.end(), code,
        [&places](std::size_t i, const std::string& wanted) { return places[i].postcode < wanted; });
    for (; at != byPostcode.end() && startsWith(places[*at].postcode, code); ++at) {
        if (inArea[m_catalogue.countyOf(*at)])
            matches.add(*at, *at + 1);
    }
    if (matches.empty())
        return matches;
    // The code says nothing of where its places are: each row names what the boxes leave open.
    Matches::Naming naming;
    naming.province = box == 0 || query.province.empty();
    naming.city = box <= 1 || query.city.empty();
    naming.county = true;
    matches.setNaming(naming);
    matches.setReading(Reading::Postcode);
    return matches;
}

// A bare short name at the front is taken for a division unless the rest then finds nothing of itself
// and the address read without bare names does (朝阳门内大街 is a street, 广州天河体育西路 names 天河区).
Matches QueryReader::readAddress(std::string_view address, const std::vector<Area>& scope, Level level) const
{
    const Front front = readFront(address, scope, level, true);
    if (!front.namedSomething)
        return Matches(m_catalogue.places());
    Matches loose = rankAtFront(front);
    if (front.usedBareName && !isConfident(loose.reading())) {
        const Front strict = readFront(address, scope, level, false);
        if (strict.namedSomething) {
            Matches surer = rankAtFront(strict);
            if (isConfident(surer.reading()))
                return surer;
        }
    }
    // A rest found nowhere says only which county it is in, and nothing when the front named none.
    if (loose.reading() == Reading::CountyOnly && !front.namedCounty)
        return Matches(m_catalogue.places());
    return loose;
}

// The places of the front's areas, best first: the most shared with the rest; among equals, each area the
// front named in its turn, then the catalogue's order.
Matches QueryReader::rankAtFront(const Front& front) const
{
    const std::vector<std::size_t> counties = countiesIn(front.areas);
    // Divisions alone above a county name an area, not an address within it.
    if (front.rest.empty() && !front.namedCounty)
        return countiesWhole(counties, naming(counties, true, true));
    const AddressRest rest = splitAddressRest(front.rest, townsIn(counties));
    std::vector<RankedPlace> ranked = gatherPlaces(front.areas, rest);
    const bool anyStreetless = std::any_of(ranked.begin(), ranked.end(), [](const RankedPlace& place) {
        return place.shared == Shared::Address;
    });
    if (rest.whole.empty() && !anyStreetless)
        return countiesWhole(counties, naming(counties, true, true));
    rankPlaces(ranked, rest);
    return classifyRanked(front, ranked, counties);
}

std::vector<std::pair<std::string_view, std::string_view>>
QueryReader::townsIn(const std::vector<std::size_t>& counties) const
{
    std::vector<std::pair<std::string_view, std::string_view>> towns;
    for (std::size_t county : counties) {
        for (const Catalogue::Town& town : m_catalogue.townsOf(county))
            towns.emplace_back(town.name, town.shortName);
    }
    return towns;
}

// Every place of the areas, with how much it shares with the rest.
std::vector<QueryReader::RankedPlace> QueryReader::gatherPlaces(const std::vector<Area>& areas,
                                                                const AddressRest& rest) const
{
    std::vector<RankedPlace> ranked;
    for (std::size_t a = 0; a < areas.size(); ++a) {
        for (std::size_t county : areas[a].counties) {
            const Catalogue::Division& division = m_catalogue.counties()[county];
            for (std::size_t i = division.firstPlace; i < division.endPlace; ++i) {
                const std::string& place = m_catalogue.places()[i].place;
                // An address of divisions alone is, in a county, the address of the offices whose record
                // named nothing more: their place is their name alone.
                const bool streetless = place.find(' ') == std::string::npos;
                const Shared shared = rest.whole.empty() ? (streetless ? Shared::Address : Shared::County)
                                                         : sharedWith(place, rest);
                ranked.push_back({shared, 0, a, i});
            }
        }
    }
    return ranked;
}

// Best first: the most shared; among the places that share the most, the nearest to the rest (below them
// nearness would cost more than it tells); then each area in its turn, then the catalogue's order.
void QueryReader::rankPlaces(std::vector<RankedPlace>& ranked, const AddressRest& rest) const
{
    const auto best =
        std::min_element(ranked.begin(), ranked.end(),
                         [](const RankedPlace& x, const RankedPlace& y) { return x.shared < y.shared; });
    if (best == ranked.end())
        return;
    const Shared bestShared = best->shared;
    const std::u32string restCharacters = charactersOf(rest.whole);
    for (RankedPlace& place : ranked) {
        if (!rest.whole.empty() && place.shared == bestShared)
            place.nearness =
                restCharacters.size() - commonRun(restCharacters, m_catalogue.places()[place.place].place);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedPlace& x, const RankedPlace& y) {
        return std::tie(x.shared, x.nearness, x.area) < std::tie(y.shared, y.nearness, y.area);
    });
}

// The ranked places as an answer, read as what the first of them shares, or as several areas.
Matches QueryReader::classifyRanked(const Front& front, const std::vector<RankedPlace>& ranked,
                                    const std::vector<std::size_t>& counties) const
{
    Matches matches(m_catalogue.places());
    for (const RankedPlace& place : ranked)
        matches.add(place.place, place.place + 1);
    matches.setNaming(naming(counties, true, true));
    if (front.namedAreas > 1) {
        matches.setReading(Reading::SeveralAreas);
    } else if (!ranked.empty()) {
        constexpr Reading kByShared[] = {Reading::SameAddress, Reading::SameRoad, Reading::SameTown,
                                         Reading::CountyOnly};
        matches.setReading(kByShared[static_cast<std::size_t>(ranked.front().shared)]);
    }
    return matches;
}

// Read from the front: at each step the longest name of a division at the level sought or below it, levels
// skipped as people skip them; else a repeat of a division named before (北京市北京市东城区, 莱芜市钢城区).
QueryReader::Front QueryReader::readFront(std::string_view address, const std::vector<Area>& scope,
                                          Level level, bool bareNames) const
{
    Front front;
    front.areas = scope;
    Level reached = level;
    std::string_view text = skipSeparators(address);
    for (;;) {
        // The longest, surest name at any level still open; among equals, the higher level (北京市 is the
        // province before it is the city, 朝阳区 a county and no written form of 朝阳市).
        Named best;
        Level bestLevel = Level::Below;
        for (Level at = reached; at != Level::Below; at = static_cast<Level>(static_cast<int>(at) + 1)) {
            Named named = nameAtLevel(text, front.areas, at, bareNames);
            if (!named.areas.empty() &&
                (bestLevel == Level::Below ||
                 std::tie(named.name.length, named.name.form) > std::tie(best.name.length, best.name.form))) {
                best = std::move(named);
                bestLevel = at;
            }
        }
        if (bestLevel != Level::Below) {
            front.areas = std::move(best.areas);
            front.namedAreas = best.count;
            front.namedSomething = true;
            front.namedCounty = front.namedCounty || bestLevel == Level::County;
            front.usedBareName = front.usedBareName || best.name.form == NameForm::Bare;
            reached = static_cast<Level>(static_cast<int>(bestLevel) + 1);
            text = skipSeparators(text.substr(best.name.length));
            continue;
        }
        const std::size_t repeat = repeatAtFront(text, front.areas, reached);
        if (repeat == 0)
            break;
        text = skipSeparators(text.substr(repeat));
        front.namedSomething = true;
    }
    front.rest = text;
    return front;
}

// The length of a name of a division already named, at the front of text: the province and city of the
// areas, and their counties once a county was named.
std::size_t QueryReader::repeatAtFront(std::string_view text, const std::vector<Area>& areas,
                                       Level reached) const
{
    std::size_t longest = 0;
    const std::uint32_t first = firstCharacter(text);
    auto offer = [&](const auto& division) {
        if (division.first != first)
            return;
        longest = std::max(longest, nameAtFront(text, division.name, division.shortName).length);
    };
    std::size_t lastCity = m_catalogue.cities().size();
    for (const Area& area : areas) {
        if (area.city == lastCity)
            continue;
        lastCity = area.city;
        const Catalogue::Division& city = m_catalogue.cities()[area.city];
        if (reached > Level::Province)
            offer(m_catalogue.provinces()[city.parent]);
        if (reached > Level::City) {
            offer(city);
            for (const Catalogue::OtherName& other : m_catalogue.otherCityNames(city.parent)) {
                if (other.city == area.city)
                    offer(other);
            }
        }
        if (reached > Level::County) {
            for (std::size_t county : area.counties)
                offer(m_catalogue.counties()[county]);
            for (const Catalogue::OtherName& other : m_catalogue.otherCountyNames(area.city))
                offer(other);
        }
    }
    return longest;
}

// The divisions of the level, within the areas, whose name is longest at the front of text: the areas they
// narrow the front to (none when no division of the level begins text), how many they are, and the name.
QueryReader::Named QueryReader::nameAtLevel(std::string_view text, const std::vector<Area>& areas,
                                            Level level, bool bareNames) const
{
    switch (level) {
    case Level::Province:
        return provincesAtFront(text, bareNames);
    case Level::City:
        return citiesAtFront(text, areas, bareNames);
    case Level::County:
        return countiesAtFront(text, areas, bareNames);
    case Level::Below:
        break;
    }
    return {};
}

// Provinces are named anywhere in the country: a front names them before anything else.
QueryReader::Named QueryReader::provincesAtFront(std::string_view text, bool bareNames) const
{
    const std::uint32_t first = firstCharacter(text);
    LongestAtFront<std::size_t> longest;
    for (std::size_t p = 0; p < m_catalogue.provinces().size(); ++p) {
        const Catalogue::Division& province = m_catalogue.provinces()[p];
        if (province.first != first)
            continue;
        const NameAtFront name = nameAtFront(text, province.name, province.shortName);
        if (accepts(name, bareNames))
            longest.offer(name, p);
    }
    Named named;
    named.name = longest.best();
    const std::vector<std::size_t> provinces = longest.take();
    for (std::size_t p : provinces) {
        for (std::size_t c = m_catalogue.provinces()[p].firstPart; c < m_catalogue.provinces()[p].endPart;
             ++c)
            named.areas.push_back({c, countiesOf(c)});
    }
    named.count = provinces.size();
    return named;
}

// Cities, and the older names of cities, of the provinces of the areas (of every province when none).
QueryReader::Named QueryReader::citiesAtFront(std::string_view text, const std::vector<Area>& areas,
                                              bool bareNames) const
{
    const std::uint32_t first = firstCharacter(text);
    LongestAtFront<Area> longest;
    std::vector<std::size_t> provinces(areas.empty() ? m_catalogue.provinces().size() : 0);
    std::iota(provinces.begin(), provinces.end(), 0);
    for (const Area& area : areas)
        provinces.push_back(m_catalogue.cities()[area.city].parent);
    for (std::size_t p : sortedUnique(std::move(provinces))) {
        const Catalogue::Division& province = m_catalogue.provinces()[p];
        for (std::size_t c = province.firstPart; c < province.endPart; ++c) {
            const Catalogue::Division& city = m_catalogue.cities()[c];
            if (city.first != first)
                continue;
            const NameAtFront name = nameAtFront(text, city.name, city.shortName);
            if (accepts(name, bareNames))
                longest.offer(name, Area{c, countiesOf(c)});
        }
        for (const Catalogue::OtherName& other : m_catalogue.otherCityNames(p)) {
            if (other.first != first)
                continue;
            const NameAtFront name = nameAtFront(text, other.name, other.shortName);
            if (accepts(name, bareNames))
                longest.offer(
                    name, Area{other.city, other.counties.empty() ? countiesOf(other.city) : other.counties});
        }
    }
    Named named;
    named.name = longest.best();
    named.areas = longest.take();
    named.count = named.areas.size();
    return named;
}

// Counties, and the older names of counties, within the areas (in every city of the country when none).
QueryReader::Named QueryReader::countiesAtFront(std::string_view text, const std::vector<Area>& areas,
                                                bool bareNames) const
{
    const std::uint32_t first = firstCharacter(text);
    LongestAtFront<std::pair<std::size_t, std::size_t>> longest; // city, county
    auto offerCounties = [&](std::size_t city, const std::vector<std::size_t>* within) {
        const Catalogue::Division& inCity = m_catalogue.cities()[city];
        auto isWithin = [within](std::size_t county) {
            return within == nullptr || std::binary_search(within->begin(), within->end(), county);
        };
        for (std::size_t county = inCity.firstPart; county < inCity.endPart; ++county) {
            const Catalogue::Division& division = m_catalogue.counties()[county];
            if (division.first != first || !isWithin(county))
                continue;
            const NameAtFront name = nameAtFront(text, division.name, division.shortName);
            if (accepts(name, bareNames))
                longest.offer(name, {city, county});
        }
        for (const Catalogue::OtherName& other : m_catalogue.otherCountyNames(city)) {
            if (other.first != first)
                continue;
            const NameAtFront name = nameAtFront(text, other.name, other.shortName);
            if (!accepts(name, bareNames))
                continue;
            if (other.counties.empty()) {
                for (std::size_t county = inCity.firstPart; county < inCity.endPart; ++county) {
                    if (isWithin(county))
                        longest.offer(name, {city, county});
                }
            }
            for (std::size_t county : other.counties) {
                if (isWithin(county))
                    longest.offer(name, {city, county});
            }
        }
    };
    if (areas.empty()) {
        for (std::size_t city = 0; city < m_catalogue.cities().size(); ++city)
            offerCounties(city, nullptr);
    }
    for (const Area& area : areas)
        offerCounties(area.city, &area.counties);
    Named named;
    named.name = longest.best();
    std::vector<std::pair<std::size_t, std::size_t>> counties = longest.take();
    std::sort(counties.begin(), counties.end());
    counties.erase(std::unique(counties.begin(), counties.end()), counties.end());
    for (const auto& [city, county] : counties) {
        if (named.areas.empty() || named.areas.back().city != city)
            named.areas.push_back({city, {}});
        named.areas.back().counties.push_back(county);
    }
    named.count = counties.size();
    return named;
}

Matches QueryReader::placeSearch(const std::vector<Area>& areas, const PlaceQuery& query) const
{
    Matches matches(m_catalogue.places());
    std::vector<std::string> searchedIn;
    std::vector<std::size_t> counties;
    for (const Area& area : areas) {
        const Catalogue::Division& city = m_catalogue.cities()[area.city];
        const Catalogue::Division& province = m_catalogue.provinces()[city.parent];
        if (!query.city.empty())
            searchedIn.push_back(province.name + (city.name == province.name ? "" : city.name));
        else if (searchedIn.empty() || searchedIn.back() != province.name)
            searchedIn.push_back(province.name);
        for (std::size_t county : area.counties) {
            const Catalogue::Division& division = m_catalogue.counties()[county];
            for (std::size_t i = division.firstPlace; i < division.endPlace; ++i) {
                if (m_catalogue.places()[i].place.find(query.county) == std::string::npos)
                    continue;
                matches.add(i, i + 1);
                counties.push_back(county);
            }
        }
    }
    matches.setPlaceSearch(std::move(searchedIn));
    matches.setReading(Reading::PlaceText);
    matches.setNaming(naming(counties, !query.province.empty(), !query.city.empty()));
    return matches;
}

std::vector<std::size_t> QueryReader::provincesNamed(std::string_view value) const
{
    BestFit<std::size_t> named;
    for (std::size_t p = 0; p < m_catalogue.provinces().size(); ++p)
        named.offer(value.empty() ? Fit::Named : fitOf(value, m_catalogue.provinces()[p]), p);
    return named.take();
}

std::vector<QueryReader::Area> QueryReader::areasNamed(const std::vector<std::size_t>& provinces,
                                                       std::string_view value) const
{
    BestFit<Area> named;
    for (std::size_t p : provinces) {
        const Catalogue::Division& province = m_catalogue.provinces()[p];
        for (std::size_t c = province.firstPart; c < province.endPart; ++c) {
            const Fit fit = value.empty() ? Fit::Named : fitOf(value, m_catalogue.cities()[c]);
            if (fit != Fit::None)
                named.offer(fit, Area{c, countiesOf(c)});
        }
        if (value.empty())
            continue;
        for (const Catalogue::OtherName& other : m_catalogue.otherCityNames(p)) {
            const Fit fit = fitOf(value, other);
            if (fit != Fit::None)
                named.offer(
                    fit, Area{other.city, other.counties.empty() ? countiesOf(other.city) : other.counties});
        }
    }
    // One area per city, whole when one name chose it whole and another a part (莱芜 and 济南).
    std::vector<Area> areas = named.take();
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

std::vector<std::size_t> QueryReader::countiesNamed(const std::vector<Area>& areas,
                                                    std::string_view value) const
{
    BestFit<std::size_t> named;
    for (const Area& area : areas) {
        for (std::size_t k : area.counties)
            named.offer(fitOf(value, m_catalogue.counties()[k]), k);
        for (const Catalogue::OtherName& other : m_catalogue.otherCountyNames(area.city)) {
            const Fit fit = fitOf(value, other);
            for (std::size_t k : other.counties.empty() ? area.counties : other.counties) {
                if (std::binary_search(area.counties.begin(), area.counties.end(), k))
                    named.offer(fit, k);
            }
        }
    }
    return sortedUnique(named.take());
}

std::vector<std::size_t> QueryReader::countiesIn(const std::vector<Area>& areas)
{
    std::vector<std::size_t> counties;
    for (const Area& area : areas)
        counties.insert(counties.end(), area.counties.begin(), area.counties.end());
    return sortedUnique(std::move(counties));
}

std::vector<std::size_t> QueryReader::countiesOf(std::size_t city) const
{
    const Catalogue::Division& division = m_catalogue.cities()[city];
    std::vector<std::size_t> counties(division.endPart - division.firstPart);
    std::iota(counties.begin(), counties.end(), division.firstPart);
    return counties;
}

// What each row must say of where it is when the answer spans several counties: the county, and the city
// or province where several matched or no value named them.
Matches::Naming QueryReader::naming(const std::vector<std::size_t>& counties, bool provinceTyped,
                                    bool cityTyped) const
{
    Matches::Naming naming;
    // Rows say where they are whenever the first two boxes leave it open.
    if (distinctCount(counties) < 2 && (counties.empty() || (provinceTyped && cityTyped)))
        return naming;
    std::vector<std::size_t> cities;
    std::vector<std::size_t> provinces;
    for (std::size_t county : counties) {
        cities.push_back(m_catalogue.counties()[county].parent);
        provinces.push_back(m_catalogue.cities()[cities.back()].parent);
    }
    naming.county = true;
    naming.city = !cityTyped || distinctCount(std::move(cities)) > 1;
    naming.province = !provinceTyped || distinctCount(std::move(provinces)) > 1;
    return naming;
}

} // namespace places
