// Postcodes, names of divisions in every form, addresses read from their front, and texts in the places.
#include "places/query_reading.h"

#include <algorithm>
#include <array>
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

// The words official tables write where a level has no division of its own name: passed over wherever they
// stand.
constexpr std::array<std::string_view, 6> kPlaceholders = {
    "自治区直辖县级行政区划", "省直辖县级行政区划", "直辖县级行政区划", "县级行政区划", "市辖区", "县"};

std::string_view withoutPlaceholder(std::string_view value)
{
    for (std::string_view placeholder : kPlaceholders) {
        if (value == placeholder)
            return std::string_view();
    }
    return value;
}

// The length of a placeholder at the front of text; 县 alone is none there (县城, 县前街).
std::size_t placeholderAt(std::string_view text)
{
    for (std::string_view placeholder : kPlaceholders) {
        if (placeholder != "县" && startsWith(text, placeholder))
            return placeholder.size();
    }
    return 0;
}

// Whether the office's own name (what follows the last blank of its place) holds the text.
bool ownNameHolds(std::string_view place, std::string_view text)
{
    const std::size_t blank = place.rfind(' ');
    const std::string_view own = blank == std::string_view::npos ? place : place.substr(blank + 1);
    return !text.empty() && own.find(text) != std::string_view::npos;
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
    std::string postcode;
    const PlaceQuery typed = addressesIn(query, postcode);
    std::optional<Matches> first;
    for (const ValueForm form : kValueForms) {
        // The values as typed are read as they stand; another form only where it changes one.
        PlaceQuery formed;
        if (form != asTyped) {
            formed = {form(typed.province), form(typed.city), form(typed.county)};
            if (formed.province == typed.province && formed.city == typed.city &&
                formed.county == typed.county)
                continue;
        }
        Matches matches = readAsTyped(form == asTyped ? typed : formed);
        if (!matches.empty())
            return withTaiwanCodes(narrowedByPostcode(std::move(matches), postcode),
                                   form == asTyped ? typed : formed);
        if (!first)
            first = std::move(matches);
    }
    // An address that names nothing the catalogue knows, written beside a postcode that it does.
    if (!postcode.empty())
        return readPostcode({}, 0, postcode);
    Matches otherwise = readOtherwise(query);
    return otherwise.empty() ? std::move(*first) : otherwise;
}

PlaceQuery QueryReader::addressesIn(const PlaceQuery& query, std::string& postcode) const
{
    auto frontName = [this](std::string_view text) { return frontNameOf(text); };
    PlaceQuery addresses;
    std::string* values[] = {&addresses.province, &addresses.city, &addresses.county};
    const std::string* typed[] = {&query.province, &query.city, &query.county};
    for (std::size_t box = 0; box < 3; ++box) {
        // A value that is nothing but a postcode, or what the rest cannot read, comes back as it stands.
        PastedAddress pasted = addressInPasted(withoutPlaceholder(trimBlanks(*typed[box])), frontName);
        *values[box] = std::move(pasted.address);
        if (postcode.empty())
            postcode = std::move(pasted.postcode);
    }
    return addresses;
}

// Every province, city and county of the country, and their other names, offered the text's front: a
// look at each name whose first character is the text's, as the catalogue files them.
FrontName QueryReader::frontNameOf(std::string_view text) const
{
    FrontName surest = FrontName::None;
    const auto [begin, end] = m_catalogue.namesBeginningWith(firstCharacter(text));
    for (auto named = begin; named != end && surest != FrontName::Sure; ++named) {
        const NameForm form = nameAtFront(text, *named->name, *named->shortName).form;
        if (form != NameForm::None)
            surest = std::max(surest, form == NameForm::Bare ? FrontName::Bare : FrontName::Sure);
    }
    return surest;
}

Matches QueryReader::narrowedByPostcode(Matches matches, const std::string& postcode) const
{
    const Reading reading = matches.reading();
    if (postcode.empty() || (reading != Reading::CountyOnly && reading != Reading::CityOnly &&
                             reading != Reading::Divisions && reading != Reading::SeveralAreas))
        return matches;
    // The code's places within the answer: a code of another area is not trusted.
    Matches byCode = readPostcode({}, 0, postcode);
    std::vector<bool> inAnswer(m_catalogue.counties().size(), false);
    for (const Place* place : matches.slice(0, matches.size()))
        inAnswer[m_catalogue.countyOf(static_cast<std::size_t>(place - m_catalogue.places().data()))] = true;
    Matches narrowed(m_catalogue.places());
    for (const Place* place : byCode.slice(0, byCode.size())) {
        const std::size_t index = static_cast<std::size_t>(place - m_catalogue.places().data());
        if (inAnswer[m_catalogue.countyOf(index)])
            narrowed.add(index, index + 1);
    }
    if (narrowed.empty())
        return matches;
    narrowed.setNaming(byCode.naming());
    narrowed.setReading(Reading::Postcode);
    return narrowed;
}

const QueryReader::NamedReading QueryReader::kReadings[] = {
    {"a postcode, or its beginning, in any box", &QueryReader::postcodeInAnyBox},
    {"the divisions the first two boxes name, the third empty", &QueryReader::divisionsOfTheFirstTwoBoxes},
    {"counties named in the third box", &QueryReader::countiesOfTheThirdBox},
    {"an office or place by its own name in the third box", &QueryReader::placeByItsOwnName},
    {"an address in the first box not read as names, with the boxes after it",
     &QueryReader::addressInTheBoxes},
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

// An office whose own name holds the third value, within the cities the first two name (北京大学 →
// 北京大学邮政所): the whole country is not searched for it, which would cost a scan of every place.
std::optional<Matches> QueryReader::placeByItsOwnName(const Boxes& boxes) const
{
    if (boxes.areas.empty() || boxes.typed.county.empty() || boxes.typed.city.empty())
        return std::nullopt;
    Matches search = placeSearch(boxes.areas, boxes.typed, boxes.typed.county);
    if (search.empty() || !ownNameHolds(search.slice(0, 1).front()->place, boxes.typed.county))
        return std::nullopt;
    return search;
}

// The first value that names no division at its level, with the values after it, read as one address from
// the front, within what the values before it name; a province or city at its front always narrows it, so
// that an address reads the same in any box. In the third box behind named divisions, a value whose front
// names nothing, or whose rest is found nowhere, may still be a town, street or office that merely begins
// like a county (朝阳门内大街 is no 朝阳区).
std::optional<Matches> QueryReader::addressInTheBoxes(const Boxes& boxes) const
{
    const PlaceQuery& typed = boxes.typed;
    const std::size_t box = boxes.provinces.empty() ? 0 : boxes.areas.empty() ? 1 : 2;
    const std::string* values[] = {&typed.province, &typed.city, &typed.county};
    std::string address;
    for (std::size_t after = box; after < 3; ++after)
        address += *values[after];
    if (address.empty())
        return std::nullopt;
    std::vector<Area> scope;
    Level level = Level::Province;
    if (!typed.province.empty() && box >= 1) {
        level = Level::City;
        for (std::size_t p : boxes.provinces) {
            const Catalogue::Division& province = m_catalogue.provinces()[p];
            for (std::size_t c = province.firstPart; c < province.endPart; ++c)
                scope.push_back({c, countiesOf(c)});
        }
        if (!typed.city.empty() && box == 2) {
            level = Level::County;
            scope = boxes.areas;
        }
    }
    Matches matches = readAddress(address, scope, level);
    if (box < 2 || isConfident(matches.reading()))
        return matches;
    // A place search within the country only when the value named no division there: it would otherwise
    // answer with offices outside what the text names.
    if (level != Level::County && !matches.empty())
        return matches;
    Matches search = placeSearch(boxes.areas, typed, typed.county);
    if (!search.empty())
        return search;
    // A town or 街道 whose offices' places do not name it, within the divisions the boxes name (through the
    // whole country it would cost a look at every town): the offices of its county.
    if (!matches.empty() || (typed.province.empty() && typed.city.empty()))
        return matches;
    std::vector<std::size_t> counties;
    const std::string townShort = shortTownName(typed.county);
    for (std::size_t county : countiesIn(boxes.areas)) {
        for (const Catalogue::Town& town : m_catalogue.townsOf(county)) {
            if (town.name == typed.county || town.shortName == townShort) {
                counties.push_back(county);
                break;
            }
        }
    }
    Matches towns = countiesWhole(counties, naming(counties, !typed.province.empty(), !typed.city.empty()));
    towns.setReading(Reading::CountyOnly);
    return towns;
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
    if (ranked.empty())
        return Matches(m_catalogue.places());
    const Shared best =
        std::min_element(ranked.begin(), ranked.end(), [](const RankedPlace& x, const RankedPlace& y) {
            return x.shared < y.shared;
        })->shared;
    // Nothing of the rest found: the deepest division read, whole, in the catalogue's order.
    if (best == Shared::County || (rest.whole.empty() && best != Shared::Address)) {
        Matches matches = countiesWhole(counties, naming(counties, true, true));
        if (rest.whole.empty())
            return matches;
        if (front.namedAreas > 1)
            matches.setReading(Reading::SeveralAreas);
        else if (front.deepest == Level::County)
            matches.setReading(Reading::CountyOnly);
        else if (front.deepest == Level::City && front.areas.size() == 1)
            matches.setReading(Reading::CityOnly);
        return matches;
    }
    rankPlaces(ranked, rest, front.whole);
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
                ranked.push_back({shared, false, 0, a, i});
            }
        }
    }
    return ranked;
}

// Best first: the most shared; among the places that share the most, an office whose own name holds the
// whole address (北京大学邮政所 for 北京大学), then the nearest to the rest (below them nearness would cost
// more than it tells); then each area in its turn, then the catalogue's order.
void QueryReader::rankPlaces(std::vector<RankedPlace>& ranked, const AddressRest& rest,
                             std::string_view whole) const
{
    const auto best =
        std::min_element(ranked.begin(), ranked.end(),
                         [](const RankedPlace& x, const RankedPlace& y) { return x.shared < y.shared; });
    if (best == ranked.end())
        return;
    const Shared bestShared = best->shared;
    const std::u32string restCharacters = charactersOf(rest.whole);
    for (RankedPlace& place : ranked) {
        if (rest.whole.empty() || place.shared != bestShared)
            continue;
        const std::string& text = m_catalogue.places()[place.place].place;
        place.otherName = !ownNameHolds(text, whole);
        place.nearness = restCharacters.size() - commonRun(restCharacters, text);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedPlace& x, const RankedPlace& y) {
        return std::tie(x.shared, x.otherName, x.nearness, x.area) <
               std::tie(y.shared, y.otherName, y.nearness, y.area);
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
    // The values before the address named the levels above the one it is read from.
    front.deepest = level == Level::Province ? Level::Below : static_cast<Level>(static_cast<int>(level) - 1);
    std::string_view text = skipSeparators(address);
    front.whole = text;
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
            front.deepest = bestLevel;
            // A municipality is its own city (重庆解放碑 names the city 重庆).
            if (bestLevel == Level::Province && front.areas.size() == 1 &&
                m_catalogue.cities()[front.areas.front().city].name ==
                    m_catalogue.provinces()[m_catalogue.cities()[front.areas.front().city].parent].name)
                front.deepest = Level::City;
            // A county-level city directly under its province is its own county too (文昌, 仙桃).
            if (bestLevel == Level::City &&
                std::all_of(front.areas.begin(), front.areas.end(),
                            [this](const Area& area) { return isCountyAlone(area.city); })) {
                front.deepest = Level::County;
                front.namedCounty = true;
            }
            reached = static_cast<Level>(static_cast<int>(bestLevel) + 1);
            text = skipSeparators(text.substr(best.name.length));
            continue;
        }
        if (const std::size_t placeholder = front.namedSomething ? placeholderAt(text) : 0) {
            text = skipSeparators(text.substr(placeholder));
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
    auto offer = [&](const auto& division, std::size_t province) {
        if (division.first != first)
            return;
        const NameAtFront name = nameAtFront(text, division.name, division.shortName);
        if (accepts(name, bareNames))
            longest.offer(name, province);
    };
    // A province by its own names and by its everyday ones (内蒙).
    for (std::size_t p = 0; p < m_catalogue.provinces().size(); ++p) {
        offer(m_catalogue.provinces()[p], p);
        for (const Catalogue::OtherName& other : m_catalogue.otherProvinceNames(p))
            offer(other, p);
    }
    Named named;
    named.name = longest.best();
    const std::vector<std::size_t> provinces = sortedUnique(longest.take());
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
            const NameAtFront name =
                cityJoinedToCounty(text, c, nameAtFront(text, city.name, city.shortName));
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

// A city's short name joined to the full name of one of its counties is the city's name, whatever else
// it begins: 哈尔滨道里区 (道 would begin a road), 青岛市南区 (青岛 and 市南区, not 青岛市 and 南区).
NameAtFront QueryReader::cityJoinedToCounty(std::string_view text, std::size_t city, NameAtFront name) const
{
    const Catalogue::Division& division = m_catalogue.cities()[city];
    if (division.shortName == division.name || !startsWith(text, division.shortName))
        return name;
    const std::string_view after = text.substr(division.shortName.size());
    for (std::size_t county = division.firstPart; county < division.endPart; ++county) {
        const std::string& countyName = m_catalogue.counties()[county].name;
        if (countyName != division.name && startsWith(after, countyName))
            return {division.shortName.size(), NameForm::Written};
    }
    return name;
}

// Whether the city is one county of the same name: a county-level city directly under its province, or a
// city without counties.
bool QueryReader::isCountyAlone(std::size_t city) const
{
    const Catalogue::Division& division = m_catalogue.cities()[city];
    return division.endPart == division.firstPart + 1 &&
           m_catalogue.counties()[division.firstPart].name == division.name;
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
            // A name typed in this city for counties of another (深汕 of 深圳, in 汕尾 海丰县) leads there.
            if (other.city != city) {
                for (std::size_t county : other.counties)
                    longest.offer(name, {other.city, county});
                continue;
            }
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

// The places of the areas whose text holds the value: those whose own name holds it first, then the
// catalogue's order. A town or 街道 named in full is looked for without its level too (南京东路街道).
Matches QueryReader::placeSearch(const std::vector<Area>& areas, const PlaceQuery& query,
                                 std::string_view text) const
{
    Matches matches(m_catalogue.places());
    std::vector<std::string> searchedIn;
    std::vector<std::size_t> counties;
    std::vector<std::size_t> otherNames;
    const std::string townShort = shortTownName(text);
    std::vector<bool> inAreas(m_catalogue.counties().size(), false);
    std::size_t placesInAreas = 0;
    for (const Area& area : areas) {
        for (std::size_t county : area.counties) {
            inAreas[county] = true;
            placesInAreas +=
                m_catalogue.counties()[county].endPlace - m_catalogue.counties()[county].firstPlace;
        }
    }
    for (const std::string_view wanted : {text, std::string_view(townShort)}) {
        if (!matches.empty() || (wanted.data() != text.data() && wanted == text))
            break;
        // The places that hold the text's rarest characters, where they are fewer than the areas' places: a
        // search through the country costs what those characters cost.
        std::vector<std::size_t> candidates = m_catalogue.placeTexts().candidates(wanted);
        if (candidates.size() > placesInAreas) {
            candidates.clear();
            for (const Area& area : areas) {
                for (std::size_t county : area.counties) {
                    const Catalogue::Division& division = m_catalogue.counties()[county];
                    for (std::size_t i = division.firstPlace; i < division.endPlace; ++i)
                        candidates.push_back(i);
                }
            }
        }
        // The candidates come in the catalogue's order: their county moves forward with them.
        std::size_t county = 0;
        for (std::size_t i : candidates) {
            while (m_catalogue.counties()[county].endPlace <= i)
                ++county;
            const std::string& place = m_catalogue.places()[i].place;
            // A text longer than the place cannot be in it: a long value costs no search.
            if (!inAreas[county] || place.size() < wanted.size() || place.find(wanted) == std::string::npos)
                continue;
            if (ownNameHolds(place, wanted))
                matches.add(i, i + 1);
            else
                otherNames.push_back(i);
            if (counties.empty() || counties.back() != county)
                counties.push_back(county);
        }
        for (std::size_t i : otherNames)
            matches.add(i, i + 1);
        otherNames.clear();
    }
    for (const Area& area : areas) {
        const Catalogue::Division& city = m_catalogue.cities()[area.city];
        const Catalogue::Division& province = m_catalogue.provinces()[city.parent];
        if (!query.city.empty())
            searchedIn.push_back(province.name + (city.name == province.name ? "" : city.name));
        else if (searchedIn.empty() || searchedIn.back() != province.name)
            searchedIn.push_back(province.name);
    }
    matches.setPlaceSearch(std::move(searchedIn));
    matches.setReading(Reading::PlaceText);
    matches.setNaming(naming(counties, !query.province.empty(), !query.city.empty()));
    return matches;
}

std::vector<std::size_t> QueryReader::provincesNamed(std::string_view value) const
{
    BestFit<std::size_t> named;
    bool written = false;
    for (std::size_t p = 0; p < m_catalogue.provinces().size(); ++p) {
        const Fit fit = value.empty() ? Fit::Named : fitOf(value, m_catalogue.provinces()[p]);
        written = written || fit == Fit::Written;
        named.offer(fit, p);
        if (value.empty())
            continue;
        for (const Catalogue::OtherName& other : m_catalogue.otherProvinceNames(p))
            named.offer(fitOf(value, other), p);
    }
    // The full name of a city or county somewhere is that division, not a province's short name with a
    // level word (河北区 is Tianjin's, 吉林市 a city of 吉林): it is read as an address.
    if (written && characterCount(value) > 2) {
        for (const auto* divisions : {&m_catalogue.cities(), &m_catalogue.counties()}) {
            for (const Catalogue::Division& division : *divisions) {
                if (division.name == value)
                    return {};
            }
        }
    }
    return sortedUnique(named.take());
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
                // A name typed in this city may lead to counties of another (深汕 of 深圳).
                if (other.city != area.city ||
                    std::binary_search(area.counties.begin(), area.counties.end(), k))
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
