// The pinyin index of the divisions, and the reading of names by their sounds.
#include "places/pinyin_names.h"

#include <algorithm>
#include <sstream>
#include <tuple>

#include "places/division_names.h"
#include "places/tab_separated.h"
#include "places/utf8.h"

namespace places {
namespace {

// Each line holds a province, a city, a county and the pinyin of the lowest level given, its
// syllables split by spaces; an empty city or county field makes the line name the level above.
constexpr std::size_t kDivisionFields = 4;
// Each line holds one character and its toneless readings split by single spaces; the first
// reading is the usual one, the only one the first pass of bySound uses.
constexpr std::size_t kCharacterFields = 2;
// About as many characters as the word list has, so that the table is laid out once.
constexpr std::size_t kCharactersExpected = 22000;
// Keys shorter than this are not looked up. In joined, each side of a split keeps at least this
// many letters. In bySound, a value must have at least this many characters.
constexpr std::size_t kMinKeyLetters = 2;
// So many ways of reading a name by the readings of its characters are looked up at most.
constexpr std::size_t kMaxSoundKeys = 64;
// What people type between syllables or names: blanks, apostrophes (xi'an), hyphens, slashes, commas, dots.
constexpr std::string_view kBetweenSyllables = " \t'-/,.";
// This is one character of several bytes, so it is skipped whole before the byte-wise test in
// keyOf. Its bytes alone are not in kBetweenSyllables and would empty the key.
constexpr std::string_view kFullWidthApostrophe = "\u2019";

using Level = DivisionRef::Level;

// Empty pieces from leading, trailing or doubled spaces are dropped, so "bei  jing" gives {bei,
// jing}.
std::vector<std::string> syllablesOf(std::string_view pinyin)
{
    std::vector<std::string> syllables;
    for (std::string& syllable : splitAt(pinyin, ' ')) {
        if (!syllable.empty())
            syllables.push_back(std::move(syllable));
    }
    return syllables;
}

// Only a to z is accepted, with no tone marks or ü, so every stored syllable has a front letter
// for initialsOf.
bool isLowerSyllable(std::string_view syllable)
{
    return !syllable.empty() &&
           std::all_of(syllable.begin(), syllable.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The value as a key, lower case with nothing between its syllables; empty when the value holds anything but
// Latin letters and what people type between syllables.
std::string keyOf(std::string_view value)
{
    // For example, "Xi'an" gives "xian" and "北京" gives an empty key, because its bytes are neither
    // letters nor in kBetweenSyllables. A value of separators only also gives an empty key.
    std::string key;
    while (!value.empty()) {
        if (startsWith(value, kFullWidthApostrophe)) {
            value.remove_prefix(kFullWidthApostrophe.size());
            continue;
        }
        const char c = value.front();
        value.remove_prefix(1);
        if (c >= 'A' && c <= 'Z')
            key += static_cast<char>(c - 'A' + 'a');
        else if (c >= 'a' && c <= 'z')
            key += c;
        else if (kBetweenSyllables.find(c) == std::string_view::npos)
            return std::string();
    }
    return key;
}

// Joins the first count syllables: {bei, jing, shi} with count 2 gives "beijing".
std::string joinedOf(const std::vector<std::string>& syllables, std::size_t count)
{
    std::string joined;
    for (std::size_t i = 0; i < count; ++i)
        joined += syllables[i];
    return joined;
}

// Takes the first letter of each of the first count syllables: {bei, jing, shi} with count 3 gives
// "bjs".
std::string initialsOf(const std::vector<std::string>& syllables, std::size_t count)
{
    std::string initials;
    for (std::size_t i = 0; i < count; ++i)
        initials += syllables[i].front();
    return initials;
}

// m_syllables and m_lengths are laid out province, city, county. The casts back to Level by index
// minus or plus one assume Level lists those three in that order from zero.
std::size_t levelIndex(Level level)
{
    return static_cast<std::size_t>(level);
}

} // namespace

// The character readings and the catalogue pointer are left as they were; only what readDivisions
// builds is emptied.
void PinyinNames::clear()
{
    for (auto& syllables : m_syllables)
        syllables.clear();
    for (auto& lengths : m_lengths)
        lengths.clear();
    m_pinyin.clear();
    m_initials.clear();
}

// The lengths of every division are filled before any line is read, so m_lengths has an entry for
// each division, even one with no pinyin line. Such a division keeps empty syllables and no keys.
std::vector<LineError> PinyinNames::readDivisions(std::istream& in, const Catalogue& catalogue)
{
    clear();
    m_catalogue = &catalogue;
    const std::vector<Catalogue::Division>* levels[] = {&catalogue.provinces(), &catalogue.cities(),
                                                        &catalogue.counties()};
    // Four keys a division at most, and a fifth where ü is typed either way.
    const std::size_t divisions = levels[0]->size() + levels[1]->size() + levels[2]->size();
    m_pinyin.reserve(2 * divisions);
    m_initials.reserve(2 * divisions);
    for (std::size_t level = 0; level < 3; ++level) {
        m_syllables[level].resize(levels[level]->size());
        for (const Catalogue::Division& division : *levels[level]) {
            // A short form counts only when it is a proper prefix of the full name: 台北市 with 台北
            // gives lengths {3, 2}; otherwise the short length is 0, and bySound then never
            // compares the short name.
            const bool shortens =
                division.shortName != division.name && startsWith(division.name, division.shortName);
            m_lengths[level].push_back(
                {characterCount(division.name), shortens ? characterCount(division.shortName) : 0});
        }
    }
    // Searches [first, end) for an exact full name and returns end when none is found, which the
    // callers test.
    auto find = [](const std::vector<Catalogue::Division>& divisions, std::size_t first, std::size_t end,
                   const std::string& name) {
        for (std::size_t i = first; i < end; ++i) {
            if (divisions[i].name == name)
                return i;
        }
        return end;
    };
    // Returning an empty string accepts or quietly skips the line; any other text is kept as that
    // line's error.
    std::vector<LineError> errors = readTabSeparated(in, [&](const std::vector<std::string>& fields) {
        if (fields.size() != kDivisionFields)
            return "expected " + std::to_string(kDivisionFields) + " tab-separated fields, found " +
                   std::to_string(fields.size());
        // A line with no province, or with a county but no city, is rejected.
        if (fields[0].empty() || (fields[1].empty() && !fields[2].empty()))
            return std::string("a division needs the levels above it");
        const std::vector<std::string> syllables = syllablesOf(fields[3]);
        // The name checked against the syllables is that of the lowest level given.
        const std::string& name = fields[2].empty() ? (fields[1].empty() ? fields[0] : fields[1]) : fields[2];
        // One syllable is needed per character: 北京市 with "bei jing shi" passes, and "beijing shi"
        // fails, two against three.
        if (!isValidUtf8(name) || syllables.size() != characterCount(name) ||
            !std::all_of(syllables.begin(), syllables.end(), isLowerSyllable))
            return "\"" + fields[3] + "\" is not one toneless syllable for each character of the name";
        // A division the places lack (one without offices) has nothing to find.
        DivisionRef division{Level::Province,
                             find(catalogue.provinces(), 0, catalogue.provinces().size(), fields[0])};
        if (division.index == catalogue.provinces().size())
            return std::string();
        // Each city is searched only among its province's parts, and each county among its city's.
        // A name that recurs under another parent is therefore not taken for this one.
        if (!fields[1].empty()) {
            const Catalogue::Division& province = catalogue.provinces()[division.index];
            division = {Level::City,
                        find(catalogue.cities(), province.firstPart, province.endPart, fields[1])};
            if (division.index == province.endPart)
                return std::string();
        }
        if (!fields[2].empty()) {
            const Catalogue::Division& city = catalogue.cities()[division.index];
            division = {Level::County, find(catalogue.counties(), city.firstPart, city.endPart, fields[2])};
            if (division.index == city.endPart)
                return std::string();
        }
        // A second line for the same division replaces its syllables, but addKeys adds its keys
        // again. byKey's unique step drops those repeats.
        m_syllables[levelIndex(division.level)][division.index] = syllables;
        addKeys(division, syllables);
        return std::string();
    });
    // One bad line empties everything read, so the index is whole or empty; m_catalogue stays set.
    if (!errors.empty())
        clear();
    return errors;
}

std::vector<LineError> PinyinNames::readDivisionsFile(const std::string& path, const Catalogue& catalogue)
{
    return readTabSeparatedFile(path, [&](std::istream& in) { return readDivisions(in, catalogue); });
}

std::vector<LineError> PinyinNames::readCharacters(std::istream& in)
{
    // The map is keyed by the character as firstCharacter gives it, the same form that bySound
    // looks up from charactersOf.
    m_readings.clear();
    m_readings.reserve(kCharactersExpected);
    std::vector<LineError> errors = readTabSeparated(in, [this](const std::vector<std::string>& fields) {
        if (fields.size() != kCharacterFields)
            return "expected " + std::to_string(kCharacterFields) + " tab-separated fields, found " +
                   std::to_string(fields.size());
        const std::string& readings = fields[1];
        // Readings must be lower-case words split by single spaces, so "guang an" passes and "
        // guang" or "guang  an" fails.
        const bool sound = !readings.empty() && readings.front() != ' ' && readings.back() != ' ' &&
                           readings.find("  ") == std::string::npos &&
                           std::all_of(readings.begin(), readings.end(),
                                       [](char c) { return c == ' ' || (c >= 'a' && c <= 'z'); });
        if (!isValidUtf8(fields[0]) || characterCount(fields[0]) != 1 || !sound)
            return std::string("not one character and its toneless readings");
        // A later line for the same character replaces the earlier readings.
        m_readings[firstCharacter(fields[0])] = readings;
        return std::string();
    });
    // As with the divisions, any error leaves no readings at all.
    if (!errors.empty())
        m_readings.clear();
    return errors;
}

std::vector<LineError> PinyinNames::readCharactersFile(const std::string& path)
{
    return readTabSeparatedFile(path, [this](std::istream& in) { return readCharacters(in); });
}

// The full name's pinyin and initials, and the short name's where it is the front of the full one; ü is
// typed v or u (吕梁: lvliang, luliang).
void PinyinNames::addKeys(const DivisionRef& division, const std::vector<std::string>& syllables)
{
    const Catalogue::Division& named = divisionOf(division);
    // The key is taken by value because it is rewritten in place. "lvliang" is filed as it is and
    // again as "luliang", both pointing at the same division and form.
    auto add = [&](std::unordered_map<std::string, std::vector<Key>>& keys, std::string key, bool shortForm) {
        std::vector<Key>& found = keys[key];
        found.push_back({division, shortForm});
        if (key.find('v') != std::string::npos) {
            std::replace(key.begin(), key.end(), 'v', 'u');
            keys[key].push_back({division, shortForm});
        }
    };
    add(m_pinyin, joinedOf(syllables, syllables.size()), false);
    add(m_initials, initialsOf(syllables, syllables.size()), false);
    // For 北京市 read bei jing shi with short name 北京, count is 2, which adds "beijing" and "bj"
    // marked as the short form.
    if (named.shortName != named.name && startsWith(named.name, named.shortName)) {
        const std::size_t count = characterCount(named.shortName);
        add(m_pinyin, joinedOf(syllables, count), true);
        add(m_initials, initialsOf(syllables, count), true);
    }
}

// County is handled after the switch so that every path returns a reference.
const Catalogue::Division& PinyinNames::divisionOf(const DivisionRef& division) const
{
    switch (division.level) {
    case Level::Province:
        return m_catalogue->provinces()[division.index];
    case Level::City:
        return m_catalogue->cities()[division.index];
    case Level::County:
        break;
    }
    return m_catalogue->counties()[division.index];
}

// Walks up through the parents until it meets scope or reaches scope's level. For example, a
// county is compared with its city, then with that city's province, and is not within a province
// once its own province differs.
bool PinyinNames::isWithin(const DivisionRef& division, const DivisionRef& scope) const
{
    DivisionRef at = division;
    for (;;) {
        if (at == scope)
            return true;
        if (at.level <= scope.level)
            return false;
        at = {static_cast<Level>(levelIndex(at.level) - 1), divisionOf(at).parent};
    }
}

// A value of separators only gives an empty key and so is not Latin.
bool PinyinNames::isLatin(std::string_view value)
{
    return !keyOf(value).empty();
}

// A division whose name is the name of the division above it (北京市 the city of 北京市 the province, 济源市
// the county of 济源市 the city) is found as the one above when both are.
std::vector<ReadDivision> PinyinNames::byKey(const std::unordered_map<std::string, std::vector<Key>>& keys,
                                             const std::string& key, Level from, const DivisionRef* within,
                                             bool highestLevelOnly) const
{
    // Candidates below from or outside within are dropped. Each one is read as its short or full
    // name by the form of its key; the rest are then sorted by level and index, and repeats of one
    // division are removed.
    std::vector<ReadDivision> found;
    const auto at = keys.find(key);
    if (at == keys.end())
        return found;
    for (const Key& candidate : at->second) {
        if (candidate.division.level < from || (within != nullptr && !isWithin(candidate.division, *within)))
            continue;
        const Catalogue::Division& division = divisionOf(candidate.division);
        found.push_back({candidate.division, candidate.shortForm ? division.shortName : division.name});
    }
    std::sort(found.begin(), found.end(), [](const ReadDivision& a, const ReadDivision& b) {
        return std::tie(a.division.level, a.division.index) < std::tie(b.division.level, b.division.index);
    });
    found.erase(
        std::unique(found.begin(), found.end(),
                    [](const ReadDivision& a, const ReadDivision& b) { return a.division == b.division; }),
        found.end());
    // Initials stand for the highest level that has any; a name, as typed in characters, for the highest
    // level of that name (xian is 西安市, not also 西安区, as 西安 is).
    std::vector<std::pair<std::string, Level>> highest;
    // Since found is sorted by level, the first level seen for each form is its highest. With
    // highestLevelOnly all candidates share one empty form, so only the highest level that has any
    // survives.
    for (const ReadDivision& candidate : found) {
        const std::string form = highestLevelOnly ? std::string() : candidate.readAs;
        if (std::none_of(highest.begin(), highest.end(), [&form](const auto& h) { return h.first == form; }))
            highest.emplace_back(form, candidate.division.level);
    }
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const ReadDivision& d) {
                                   const std::string form = highestLevelOnly ? std::string() : d.readAs;
                                   return std::find(highest.begin(), highest.end(),
                                                    std::make_pair(form, d.division.level)) == highest.end();
                               }),
                found.end());
    // A parent sorts before its children, so a parent kept earlier is already in kept when a child
    // of the same full name comes; that child is then dropped.
    std::vector<ReadDivision> kept;
    for (ReadDivision& candidate : found) {
        if (candidate.division.level != Level::Province) {
            const DivisionRef above{static_cast<Level>(levelIndex(candidate.division.level) - 1),
                                    divisionOf(candidate.division).parent};
            const bool aboveFound = std::any_of(
                kept.begin(), kept.end(), [&above](const ReadDivision& d) { return d.division == above; });
            if (aboveFound && divisionOf(above).name == divisionOf(candidate.division).name)
                continue;
        }
        kept.push_back(std::move(candidate));
    }
    return kept;
}

// The names at the front of key, each within the one before it, down to the last.
void PinyinNames::joined(std::string_view key, Level from, const DivisionRef* within, std::string readAs,
                         std::vector<ReadDivision>& found) const
{
    // Tries every split that leaves at least two letters on each side. Each head is a province or
    // city read from the front, and the rest is looked up one level below, within that head. When
    // the rest finds nothing it is split again, so the depth is bounded by the levels. readAs
    // joins the forms read, head before tail.
    for (std::size_t split = kMinKeyLetters; split + kMinKeyLetters <= key.size(); ++split) {
        for (const ReadDivision& head :
             byKey(m_pinyin, std::string(key.substr(0, split)), from, within, false)) {
            if (head.division.level == Level::County)
                continue;
            const std::string rest(key.substr(split));
            const Level below = static_cast<Level>(levelIndex(head.division.level) + 1);
            const std::vector<ReadDivision> tails = byKey(m_pinyin, rest, below, &head.division, false);
            for (const ReadDivision& tail : tails)
                found.push_back({tail.division, readAs + head.readAs + tail.readAs});
            if (tails.empty())
                joined(rest, below, &head.division, readAs + head.readAs, found);
        }
    }
}

std::vector<ReadDivision> PinyinNames::byPinyin(std::string_view value, Level from,
                                                const DivisionRef* within) const
{
    // Without a catalogue there is nothing to look in.
    if (m_catalogue == nullptr)
        return {};
    const std::string key = keyOf(value);
    if (key.size() < kMinKeyLetters)
        return {};
    // Tries the full pinyin first, then initials at the highest level only, then the key split
    // into nested names. The stable sort keeps the first reading found for each division when
    // repeats are removed.
    std::vector<ReadDivision> found = byKey(m_pinyin, key, from, within, false);
    if (found.empty())
        found = byKey(m_initials, key, from, within, true);
    if (found.empty()) {
        joined(key, from, within, std::string(), found);
        std::stable_sort(found.begin(), found.end(), [](const ReadDivision& a, const ReadDivision& b) {
            return std::tie(a.division.level, a.division.index) <
                   std::tie(b.division.level, b.division.index);
        });
        found.erase(std::unique(found.begin(), found.end(),
                                [](const ReadDivision& a, const ReadDivision& b) {
                                    return a.division == b.division;
                                }),
                    found.end());
    }
    return found;
}

// Visits in catalogue order: each province, then each of its cities followed by that city's
// counties. from filters provinces and cities, but counties are always visited; a within at county
// level visits nothing.
template <typename Visit>
void PinyinNames::forEachDivision(Level from, const DivisionRef* within, Visit visit) const
{
    const Catalogue& catalogue = *m_catalogue;
    auto visitCounties = [&](std::size_t city) {
        for (std::size_t k = catalogue.cities()[city].firstPart; k < catalogue.cities()[city].endPart; ++k)
            visit(DivisionRef{Level::County, k});
    };
    auto visitCities = [&](std::size_t province) {
        const Catalogue::Division& inProvince = catalogue.provinces()[province];
        for (std::size_t c = inProvince.firstPart; c < inProvince.endPart; ++c) {
            if (from <= Level::City)
                visit(DivisionRef{Level::City, c});
            visitCounties(c);
        }
    };
    if (within == nullptr) {
        for (std::size_t p = 0; p < catalogue.provinces().size(); ++p) {
            if (from == Level::Province)
                visit(DivisionRef{Level::Province, p});
            visitCities(p);
        }
    } else if (within->level == Level::Province) {
        visitCities(within->index);
    } else if (within->level == Level::City) {
        visitCounties(within->index);
    }
}

// The first character is compared before any string test, as a cheap filter. Only the highest
// level that matched is kept, so a value matching both a province and a city answers with the
// province alone.
std::vector<ReadDivision> PinyinNames::byName(std::string_view value, Level from,
                                              const DivisionRef* within) const
{
    std::vector<ReadDivision> named;
    if (m_catalogue == nullptr || value.empty())
        return named;
    const std::uint32_t first = firstCharacter(value);
    forEachDivision(from, within, [&](const DivisionRef& ref) {
        const Catalogue::Division& division = divisionOf(ref);
        if (division.first == first &&
            (startsWith(division.name, value) || writesShortName(value, division.shortName)))
            named.push_back({ref, division.name});
    });
    if (named.empty())
        return named;
    const Level highest =
        std::min_element(named.begin(), named.end(), [](const ReadDivision& a, const ReadDivision& b) {
            return a.division.level < b.division.level;
        })->division.level;
    named.erase(std::remove_if(named.begin(), named.end(),
                               [highest](const ReadDivision& d) { return d.division.level != highest; }),
                named.end());
    return named;
}

// A name sounds like a division's when each of its characters has a reading that is the division's syllable
// there: the divisions of every way the name can be read, looked up as pinyin. Usual readings are surer (广
// is guang, and an only in old texts), so the name read by them alone is looked up first. One character away
// is too loose for two characters across the whole country (火星 is no 七星).
std::vector<ReadDivision> PinyinNames::bySound(std::string_view value, Level from,
                                               const DivisionRef* within) const
{
    // Latin values are left to byPinyin.
    if (m_catalogue == nullptr || !isValidUtf8(value) || isLatin(value))
        return {};
    const std::u32string typed = charactersOf(value);
    if (typed.size() < kMinKeyLetters)
        return {};
    // A character with no readings gives an empty list, which makes both passes of soundingAlike
    // return nothing.
    std::vector<std::vector<std::string>> readings;
    for (char32_t c : typed) {
        const auto at = m_readings.find(c);
        readings.push_back(at == m_readings.end() ? std::vector<std::string>() : syllablesOf(at->second));
    }
    // Keys grow as the product of the readings taken, stopping at kMaxSoundKeys. Three characters
    // with four readings each make exactly 64, and a fourth character would extend only the first
    // 64 combinations. The usual pass takes one reading each and so builds one key.
    auto soundingAlike = [&](bool usualOnly) {
        std::vector<std::string> keys{std::string()};
        for (const std::vector<std::string>& heard : readings) {
            if (heard.empty())
                return std::vector<ReadDivision>();
            std::vector<std::string> longer;
            for (const std::string& key : keys) {
                for (std::size_t r = 0; r < (usualOnly ? 1 : heard.size()) && longer.size() < kMaxSoundKeys;
                     ++r)
                    longer.push_back(key + heard[r]);
            }
            keys = std::move(longer);
        }
        std::vector<ReadDivision> alike;
        for (const std::string& key : keys) {
            for (ReadDivision& division : byKey(m_pinyin, key, from, within, false)) {
                // The same letters may join other syllables (xi an, xian): the name must have as many
                // characters as the value, and not be the value itself.
                if (characterCount(division.readAs) == typed.size() && division.readAs != value)
                    alike.push_back(std::move(division));
            }
        }
        return alike;
    };
    std::vector<ReadDivision> alike = soundingAlike(true);
    if (alike.empty())
        alike = soundingAlike(false);
    // When nothing sounds alike, a value of two characters or fewer with no scope ends here.
    // Otherwise, divisions one character away are tried.
    if (!alike.empty() || (within == nullptr && typed.size() <= kMinKeyLetters))
        return alike;

    std::vector<ReadDivision> oneAway;
    // Returns false only when the lengths differ, which lets the caller try the short name.
    // Counting stops at two differences, and a name exactly one character away is kept, as 七星 for
    // 火星 within a scope.
    auto compare = [&](const DivisionRef& ref, const std::string& name, std::size_t count) {
        if (count != typed.size())
            return false;
        std::size_t differing = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < typed.size() && differing < 2; ++i)
            differing += typed[i] == nextCharacter(name, at) ? 0 : 1;
        if (differing == 1)
            oneAway.push_back({ref, name});
        return true;
    };
    forEachDivision(from, within, [&](const DivisionRef& ref) {
        const Catalogue::Division& division = divisionOf(ref);
        const Lengths& lengths = m_lengths[levelIndex(ref.level)][ref.index];
        // The short name is compared only when the full name's length differs from the value's.
        if (!compare(ref, division.name, lengths.name) && lengths.shortName != 0)
            compare(ref, division.shortName, lengths.shortName);
    });
    return oneAway;
}

} // namespace places
