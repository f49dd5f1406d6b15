// Postcodes, names of divisions in every form, addresses read from their front, and texts in the places.
#include "places/query_reading.h"

#include <algorithm>
#include <iterator>
#include <numeric>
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

Matches QueryReader::read(const PlaceQuery& query) const
{
    const PlaceQuery typed{std::string(trimBlanks(query.province)), std::string(trimBlanks(query.city)),
                           std::string(trimBlanks(query.county))};
    Matches matches = readAsTyped(typed);
    if (!matches.empty())
        return matches;
    const PlaceQuery folded{foldTraditional(typed.province), foldTraditional(typed.city),
                            foldTraditional(typed.county)};
    if (folded.province == typed.province && folded.city == typed.city && folded.county == typed.county)
        return matches;
    Matches foldedMatches = readAsTyped(folded);
    return foldedMatches.empty() ? matches : foldedMatches;
}

Matches QueryReader::readAsTyped(const PlaceQuery& query) const
{
    const std::string* values[] = {&query.province, &query.city, &query.county};
    for (std::size_t box = 0; box < 3; ++box) {
        const std::string code = postcodeDigits(*values[box]);
        if (!code.empty())
            return readPostcode(query, box, code);
    }

    const std::vector<std::size_t> provinces = provincesNamed(query.province);
    if (provinces.empty())
        return query.city.empty() && query.county.empty() ? readAddress(query.province, {}, Level::Province)
                                                          : Matches(m_catalogue.places());
    std::vector<Area> areas = areasNamed(provinces, query.city);
    if (areas.empty()) {
        if (!query.county.empty())
            return Matches(m_catalogue.places());
        std::vector<Area> scope;
        for (std::size_t p : provinces) {
            const Catalogue::Division& province = m_catalogue.provinces()[p];
            for (std::size_t c = province.firstPart; c < province.endPart; ++c)
                scope.push_back({c, countiesOf(c)});
        }
        return readAddress(query.city, scope, Level::City);
    }
    if (query.county.empty()) {
        const std::vector<std::size_t> counties = countiesIn(areas);
        return countiesWhole(counties, naming(counties, !query.province.empty(), !query.city.empty()));
    }
    const std::vector<std::size_t> counties = countiesNamed(areas, query.county);
    if (!counties.empty())
        return countiesWhole(counties, naming(counties, !query.province.empty(), !query.city.empty()));
    // An address read inside the first two values; when it finds nothing of itself in the places, the value
    // may still be a town, street or office that merely begins like a county (朝阳门内大街 is no 朝阳区).
    Matches address = readAddress(query.county, areas, Level::County);
    if (isConfident(address.reading()))
        return address;
    Matches search = placeSearch(areas, query);
    return search.empty() ? address : search;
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

    std::vector<std::pair<std::string_view, std::string_view>> towns;
    for (std::size_t county : counties) {
        for (const Catalogue::Town& town : m_catalogue.townsOf(county))
            towns.emplace_back(town.name, town.shortName);
    }
    const AddressRest rest = splitAddressRest(front.rest, towns);
    const std::u32string restCharacters = charactersOf(rest.whole);
    struct Ranked
    {
        Shared shared;
        std::size_t nearness; // the longest run of characters in common, negated so that more comes first
        std::size_t area;
        std::size_t place;
    };
    std::vector<Ranked> ranked;
    for (std::size_t a = 0; a < front.areas.size(); ++a) {
        for (std::size_t county : front.areas[a].counties) {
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
    // Nearness decides among the places that share the most, which come first; below them it would cost
    // more than it tells.
    const auto best = std::min_element(ranked.begin(), ranked.end(),
                                       [](const Ranked& x, const Ranked& y) { return x.shared < y.shared; });
    if (rest.whole.empty() && (best == ranked.end() || best->shared != Shared::Address))
        return countiesWhole(counties, naming(counties, true, true));
    for (Ranked& place : ranked) {
        if (!rest.whole.empty() && place.shared == best->shared)
            place.nearness =
                restCharacters.size() - commonRun(restCharacters, m_catalogue.places()[place.place].place);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& x, const Ranked& y) {
        return std::tie(x.shared, x.nearness, x.area) < std::tie(y.shared, y.nearness, y.area);
    });
    Matches matches(m_catalogue.places());
    for (const Ranked& place : ranked)
        matches.add(place.place, place.place + 1);
    matches.setNaming(naming(counties, true, true));
    if (front.namedAreas > 1) {
        matches.setReading(Reading::SeveralAreas);
    } else if (!ranked.empty()) {
        constexpr Reading kReadings[] = {Reading::SameAddress, Reading::SameRoad, Reading::SameTown,
                                         Reading::CountyOnly};
        matches.setReading(kReadings[static_cast<std::size_t>(ranked.front().shared)]);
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
    const Catalogue& catalogue = m_catalogue;
    auto accepts = [bareNames](const NameAtFront& name) { return bareNames || name.form != NameForm::Bare; };
    const std::uint32_t first = firstCharacter(text);
    std::vector<Area> narrowed;
    NameAtFront best;
    std::size_t named = 0;
    if (level == Level::Province) {
        LongestAtFront<std::size_t> longest;
        for (std::size_t p = 0; p < catalogue.provinces().size(); ++p) {
            if (catalogue.provinces()[p].first != first)
                continue;
            const NameAtFront name =
                nameAtFront(text, catalogue.provinces()[p].name, catalogue.provinces()[p].shortName);
            if (accepts(name))
                longest.offer(name, p);
        }
        best = longest.best();
        const std::vector<std::size_t> provinces = longest.take();
        for (std::size_t p : provinces) {
            for (std::size_t c = catalogue.provinces()[p].firstPart; c < catalogue.provinces()[p].endPart;
                 ++c)
                narrowed.push_back({c, countiesOf(c)});
        }
        named = provinces.size();
    } else if (level == Level::City) {
        LongestAtFront<Area> longest;
        std::vector<std::size_t> provinces(areas.empty() ? catalogue.provinces().size() : 0);
        std::iota(provinces.begin(), provinces.end(), 0);
        for (const Area& area : areas)
            provinces.push_back(catalogue.cities()[area.city].parent);
        for (std::size_t p : sortedUnique(std::move(provinces))) {
            const Catalogue::Division& province = catalogue.provinces()[p];
            for (std::size_t c = province.firstPart; c < province.endPart; ++c) {
                if (catalogue.cities()[c].first != first)
                    continue;
                const NameAtFront name =
                    nameAtFront(text, catalogue.cities()[c].name, catalogue.cities()[c].shortName);
                if (name.length > 0 && accepts(name))
                    longest.offer(name, Area{c, countiesOf(c)});
            }
            for (const Catalogue::OtherName& other : catalogue.otherCityNames(p)) {
                if (other.first != first)
                    continue;
                const NameAtFront name = nameAtFront(text, other.name, other.shortName);
                if (name.length > 0 && accepts(name))
                    longest.offer(name, Area{other.city, other.counties.empty() ? countiesOf(other.city)
                                                                                : other.counties});
            }
        }
        best = longest.best();
        narrowed = longest.take();
        named = narrowed.size();
    } else {
        LongestAtFront<std::pair<std::size_t, std::size_t>> longest; // city, county
        auto offerCounties = [&](std::size_t city, const std::vector<std::size_t>* within) {
            const Catalogue::Division& inCity = catalogue.cities()[city];
            auto isWithin = [within](std::size_t county) {
                return within == nullptr || std::binary_search(within->begin(), within->end(), county);
            };
            for (std::size_t county = inCity.firstPart; county < inCity.endPart; ++county) {
                const Catalogue::Division& division = catalogue.counties()[county];
                if (division.first != first || !isWithin(county))
                    continue;
                const NameAtFront name = nameAtFront(text, division.name, division.shortName);
                if (accepts(name))
                    longest.offer(name, {city, county});
            }
            for (const Catalogue::OtherName& other : catalogue.otherCountyNames(city)) {
                if (other.first != first)
                    continue;
                const NameAtFront name = nameAtFront(text, other.name, other.shortName);
                if (name.length == 0 || !accepts(name))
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
        // Nothing named yet: every county of the country.
        if (areas.empty()) {
            for (std::size_t city = 0; city < catalogue.cities().size(); ++city)
                offerCounties(city, nullptr);
        }
        for (const Area& area : areas)
            offerCounties(area.city, &area.counties);
        best = longest.best();
        std::vector<std::pair<std::size_t, std::size_t>> counties = longest.take();
        std::sort(counties.begin(), counties.end());
        counties.erase(std::unique(counties.begin(), counties.end()), counties.end());
        for (const auto& [city, county] : counties) {
            if (narrowed.empty() || narrowed.back().city != city)
                narrowed.push_back({city, {}});
            narrowed.back().counties.push_back(county);
        }
        named = counties.size();
    }
    return {best, std::move(narrowed), named};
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
    if (distinctCount(counties) < 2)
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
