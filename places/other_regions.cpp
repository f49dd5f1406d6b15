// Taiwan, Hong Kong and Macau: read from their own file, found by their names in either script or by code.
#include "places/other_regions.h"

#include <algorithm>

#include "places/division_names.h"
#include "places/tab_separated.h"
#include "places/traditional_folding.h"
#include "places/utf8.h"

namespace places {
namespace {

// A line holds the region, county, township and postcode, and two more fields that are joined into
// one text of the place.
constexpr std::size_t kFields = 6;
constexpr std::size_t kTaiwanPostcodeDigits = 3;
constexpr std::size_t kMinNamedCharacters = 2;
// What a region without postcodes answers in place of a code, and what its one place says.
constexpr std::string_view kNoPostcode = "无";
constexpr std::string_view kNeedsNoPostcode = "不使用邮政编码，寄往%s的邮件无需填写邮编";

bool isDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Puts the short name into the sentence and in front of it: 香港特别行政区 loses 特别行政区, leaving 香港, which
// gives 香港不使用邮政编码，寄往香港的邮件无需填写邮编.
std::string needsNoPostcode(const std::string& region)
{
    const std::string shortRegion = shortName(region);
    std::string text(kNeedsNoPostcode);
    text.replace(text.find("%s"), 2, shortRegion);
    return shortRegion + text;
}

} // namespace

std::vector<LineError> OtherRegions::read(std::istream& in)
{
    // m_places and m_names are filled together so that index i means the same line in both, which
    // matchAsTyped relies on.
    m_places.clear();
    m_names.clear();
    std::vector<LineError> errors = readTabSeparated(in, [this](const std::vector<std::string>& fields) {
        if (fields.size() != kFields)
            return "expected " + std::to_string(kFields) + " tab-separated fields, found " +
                   std::to_string(fields.size());
        if (!std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return isValidUtf8(f); }) ||
            fields[0].empty())
            return std::string("not a region's line of valid UTF-8 text");
        // A line with a postcode is a township and must name its county and township; one without
        // one stands for its whole region.
        const bool coded = !fields[3].empty();
        if (coded && (!isDigits(fields[3]) || fields[3].size() != kTaiwanPostcodeDigits ||
                      fields[1].empty() || fields[2].empty()))
            return std::string("a postcode of three digits needs its county and township");
        if (coded) {
            m_places.push_back({fields[0], fields[1], fields[2], fields[4] + fields[5], fields[3]});
        } else {
            // The region stands in every column the list shows, so that each of them says where it is.
            m_places.push_back(
                {fields[0], fields[0], fields[0], needsNoPostcode(fields[0]), std::string(kNoPostcode)});
        }
        // Each level keeps its full name, short name and first character, so that names can turn a
        // value away by its first character before comparing texts.
        auto name = [](const std::string& full) { return Name{full, shortName(full), firstCharacter(full)}; };
        m_names.push_back({name(fields[0]), name(fields[1]), name(fields[2])});
        return std::string();
    });
    // One bad line drops the whole file, so the lists are never partly read.
    if (!errors.empty()) {
        m_places.clear();
        m_names.clear();
    }
    return errors;
}

std::vector<LineError> OtherRegions::readFile(const std::string& path)
{
    return readTabSeparatedFile(path, [this](std::istream& in) { return read(in); });
}

// The beginning of a full name (台北 for 台北市, 台湾 for 台湾省), or a way of writing its short name.
bool OtherRegions::names(std::string_view value, std::uint32_t first, const Name& name)
{
    if (value.empty() || name.full.empty() || first != name.first)
        return false;
    // 台北 for 台北市 passes as the beginning of the full name with two characters; a single 台 still
    // passes through writesShortName, as a beginning of the short name 台北.
    return (startsWith(name.full, value) && characterCount(value) >= kMinNamedCharacters) ||
           writesShortName(value, name.shortened);
}

Matches OtherRegions::match(const PlaceQuery& query) const
{
    Matches matches = matchAsTyped(query);
    // Folding is tried only when nothing matched as typed and it changes some value, so the same
    // query is never read twice.
    if (!matches.empty())
        return matches;
    // Only characters beyond ASCII can be traditional ones.
    auto folded = [](const std::string& value) { return isAscii(value) ? value : foldTraditional(value); };
    const PlaceQuery simplified{folded(query.province), folded(query.city), folded(query.county)};
    if (simplified.province == query.province && simplified.city == query.city &&
        simplified.county == query.county)
        return matches;
    return matchAsTyped(simplified);
}

Matches OtherRegions::matchAsTyped(const PlaceQuery& query) const
{
    const std::string* values[] = {&query.province, &query.city, &query.county};
    const std::uint32_t firsts[] = {firstCharacter(query.province), firstCharacter(query.city),
                                    firstCharacter(query.county)};
    Matches matches(m_places);
    std::vector<std::string> counties;
    std::vector<std::string> townships;
    bool byPostcode = false;
    bool withoutPostcodes = false;
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        const Names& named = m_names[i];
        // A region without postcodes is one place, whatever box its name is typed in.
        if (named.county.full.empty()) {
            if (names(query.province, firsts[0], named.region) ||
                names(query.city, firsts[1], named.region) || names(query.county, firsts[2], named.region)) {
                matches.add(i, i + 1);
                withoutPostcodes = true;
            }
            continue;
        }
        const Name* levels[] = {&named.region, &named.county, &named.township};
        bool fits = true;
        bool anything = false;
        // Each box that is not empty must either equal the place's postcode or name the place's
        // level for that box or one below it, such as a township typed in the county box; one box
        // that fails drops the place, and anything keeps a query with every box empty from
        // matching all places.
        for (std::size_t box = 0; box < 3 && fits; ++box) {
            const std::string& value = *values[box];
            if (value.empty())
                continue;
            if (value == m_places[i].postcode) {
                byPostcode = true;
                anything = true;
                continue;
            }
            bool found = false;
            for (std::size_t level = box; level < 3 && !found; ++level)
                found = names(value, firsts[box], *levels[level]);
            fits = found;
            anything = anything || found;
        }
        if (!fits || !anything)
            continue;
        matches.add(i, i + 1);
        // Townships are counted with their county in front, since one township name can occur in
        // several counties.
        counties.push_back(named.county.full);
        townships.push_back(named.county.full + named.township.full);
    }
    // The naming is left as constructed, with no column asked for.
    if (withoutPostcodes) {
        // Its place says which region it is.
        matches.setReading(Reading::Divisions);
        return matches;
    }
    // The number of different texts, e.g. 2 for {A, B, A}.
    auto distinct = [](std::vector<std::string> texts) {
        std::sort(texts.begin(), texts.end());
        return static_cast<std::size_t>(std::unique(texts.begin(), texts.end()) - texts.begin());
    };
    Matches::Naming naming;
    naming.province = query.province.empty();
    // The county column is asked for when the city box was empty or the matches lie in more than
    // one county; the township column follows the same rule.
    naming.city = query.city.empty() || distinct(counties) > 1;
    naming.county = query.county.empty() || distinct(townships) > 1;
    matches.setNaming(naming);
    // byPostcode is set when any box equalled the postcode of a place it was compared with.
    matches.setReading(byPostcode ? Reading::Postcode : Reading::Divisions);
    return matches;
}

} // namespace places
