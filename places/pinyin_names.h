// The pinyin of the catalogue's divisions and the readings of characters: a division found by its pinyin in
// any form people type it, by its initials, and by its name typed with the right sound and the wrong
// character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "places/catalogue.h"

namespace places {

// A province, city or county of the catalogue: its level and its index in provinces(), cities() or
// counties().
struct DivisionRef
{
    enum class Level {
        Province,
        City,
        County,
    };
    Level level = Level::Province;
    std::size_t index = 0;

    bool operator==(const DivisionRef& other) const { return level == other.level && index == other.index; }
};

// A division a value was read as, and the name it was read as: the form of the name the value stands for
// (广州 for guangzhou or 广洲, 广州市 for guangzhoushi, 北京朝阳 for Beijing Chaoyang).
struct ReadDivision
{
    DivisionRef division;
    std::string readAs;
};

class PinyinNames
{
public:
    // province, city, county (the levels below the division empty), and the pinyin of the full name, one
    // toneless syllable a character, blank-separated. A division the catalogue lacks is skipped; every
    // malformed line is reported, and the names keep no pinyin then.
    std::vector<LineError> readDivisions(std::istream& in, const Catalogue& catalogue);
    std::vector<LineError> readDivisionsFile(const std::string& path, const Catalogue& catalogue);

    // A character and its toneless readings, blank-separated. Every malformed line is reported, and the names
    // keep no readings then.
    std::vector<LineError> readCharacters(std::istream& in);
    std::vector<LineError> readCharactersFile(const std::string& path);

    // Whether value is written in Latin letters (with blanks, apostrophes and the like between them).
    static bool isLatin(std::string_view value);

    // The divisions of the levels from `from` down, within `within` (the whole country when null), whose
    // pinyin the value is: of its full or its short name, in any case, with or without blanks or apostrophes
    // (chaoyangqu, Chao Yang, xi'an); else whose initials it is, at the highest level that has any (bj); else
    // names joined, each within the one before it (Beijing Chaoyang). In the catalogue's order.
    std::vector<ReadDivision> byPinyin(std::string_view value, DivisionRef::Level from,
                                       const DivisionRef* within) const;

    // The same, for a name in characters that names no division: the divisions whose full or short name has
    // the same sounds (广洲 for 广州); when there are none, those whose name is one character away.
    std::vector<ReadDivision> bySound(std::string_view value, DivisionRef::Level from,
                                      const DivisionRef* within) const;

    // The divisions the value names as typed, of the levels from `from` down, within `within`: those whose
    // full name it begins or whose short name it writes (北京, 凉山州), at the highest level that has any.
    std::vector<ReadDivision> byName(std::string_view value, DivisionRef::Level from,
                                     const DivisionRef* within) const;

    // Whether division lies within scope, or is it.
    bool isWithin(const DivisionRef& division, const DivisionRef& scope) const;
    const Catalogue::Division& divisionOf(const DivisionRef& division) const;

    bool empty() const { return m_pinyin.empty(); }

private:
    struct Key
    {
        DivisionRef division;
        bool shortForm;
    };

    void clear();
    void addKeys(const DivisionRef& division, const std::vector<std::string>& syllables);
    std::vector<ReadDivision> byKey(const std::unordered_map<std::string, std::vector<Key>>& keys,
                                    const std::string& key, DivisionRef::Level from,
                                    const DivisionRef* within, bool highestLevelOnly) const;
    void joined(std::string_view key, DivisionRef::Level from, const DivisionRef* within, std::string readAs,
                std::vector<ReadDivision>& found) const;
    template <typename Visit>
    void forEachDivision(DivisionRef::Level from, const DivisionRef* within, Visit visit) const;

    const Catalogue* m_catalogue = nullptr;
    // The characters of a division's full name, and of its short name where that is the front of the full one
    // (0 where it is not): names of other lengths cannot sound alike.
    struct Lengths
    {
        std::size_t name;
        std::size_t shortName;
    };

    // The syllables of each division's full name, and the lengths of its names, by level.
    std::vector<std::vector<std::string>> m_syllables[3];
    std::vector<Lengths> m_lengths[3];
    std::unordered_map<std::string, std::vector<Key>> m_pinyin;   // full and short, joined
    std::unordered_map<std::string, std::vector<Key>> m_initials; // full and short
    std::unordered_map<std::uint32_t, std::string> m_readings;    // blank-separated, the usual first
};

} // namespace places
