// Town, road and house number of an address's rest, told by the town list and the first run of digits.
#include "places/address_rest.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "places/division_names.h"
#include "places/utf8.h"

namespace places {
namespace {

constexpr std::array<std::string_view, 14> kSeparators = {" ",  ",", "，", "、", ".",      "。", ":",
                                                          "：", ";", "；", "-",  "\u3000", "\t", "（"};
// A road or town shorter than this says too little to rank by (村, 路).
constexpr std::size_t kMinPartBytes = 6;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the first run of ASCII digits starts, and its length; npos when there is none.
std::pair<std::size_t, std::size_t> firstDigits(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size() && !isDigit(text[start]))
        ++start;
    if (start == text.size())
        return {std::string_view::npos, 0};
    std::size_t end = start;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return {start, end - start};
}

// Whether text holds road directly followed by number, and no further digit.
bool holdsNumbered(std::string_view text, const std::string& road, const std::string& number)
{
    const std::string wanted = road + number;
    for (std::size_t at = text.find(wanted); at != std::string_view::npos; at = text.find(wanted, at + 1)) {
        const std::size_t end = at + wanted.size();
        if (end == text.size() || !isDigit(text[end]))
            return true;
    }
    return false;
}

std::string_view trimSeparatorsAtEnd(std::string_view text)
{
    return withoutMarks(text, kSeparators, false, true);
}

} // namespace

std::string_view skipSeparators(std::string_view text)
{
    return withoutMarks(text, kSeparators, true, false);
}

AddressRest splitAddressRest(std::string_view rest,
                             const std::vector<std::pair<std::string_view, std::string_view>>& towns)
{
    AddressRest parts;
    rest = trimSeparatorsAtEnd(skipSeparators(rest));
    parts.whole = std::string(rest);
    std::size_t townLength = 0;
    for (const auto& [full, shortName] : towns) {
        for (const bool isShort : {false, true}) {
            const std::string_view name = isShort ? shortName : full;
            if (name.size() < kMinPartBytes || name.size() <= townLength || !startsWith(rest, name))
                continue;
            // A short name goes on into a road's name more often than it names the town (朝阳路).
            if (!isShort || !beginsWithRoadWord(rest.substr(name.size()))) {
                townLength = name.size();
                parts.town = std::string(full);
                parts.townShort = std::string(shortName);
            }
        }
    }
    rest = skipSeparators(rest.substr(townLength));
    const auto [digits, length] = firstDigits(rest);
    if (digits == std::string_view::npos) {
        parts.road = std::string(trimSeparatorsAtEnd(rest));
    } else {
        parts.road = std::string(trimSeparatorsAtEnd(rest.substr(0, digits)));
        parts.number = std::string(rest.substr(digits, length));
    }
    return parts;
}

Shared sharedWith(std::string_view placeText, const AddressRest& rest)
{
    // Without a house number the rest names a road, a village or a building, at best.
    const bool holdsWhole =
        rest.whole.size() >= kMinPartBytes && placeText.find(rest.whole) != std::string_view::npos;
    const bool hasRoad = rest.road.size() >= kMinPartBytes;
    if (!rest.number.empty() && (holdsWhole || (hasRoad && holdsNumbered(placeText, rest.road, rest.number))))
        return Shared::Address;
    if (holdsWhole || (hasRoad && placeText.find(rest.road) != std::string_view::npos))
        return Shared::Road;
    const std::string& town = rest.townShort.size() >= kMinPartBytes ? rest.townShort : rest.town;
    if (!town.empty() && placeText.find(town) != std::string_view::npos)
        return Shared::Town;
    return Shared::County;
}

std::size_t commonRun(const std::u32string& rest, std::string_view placeText)
{
    // Runs longer than this tell no more; the arrays stay on the stack.
    constexpr std::size_t kMaxCharacters = 127;
    std::array<char32_t, kMaxCharacters> place;
    std::size_t placeLength = 0;
    for (std::size_t at = 0; at < placeText.size() && placeLength < kMaxCharacters;)
        place[placeLength++] = nextCharacter(placeText, at);
    std::array<std::uint8_t, kMaxCharacters + 1> previous{};
    std::array<std::uint8_t, kMaxCharacters + 1> current{};
    std::size_t longest = 0;
    for (std::size_t r = 0; r < std::min(rest.size(), kMaxCharacters); ++r) {
        for (std::size_t j = 1; j <= placeLength; ++j) {
            current[j] = place[j - 1] == rest[r] ? static_cast<std::uint8_t>(previous[j - 1] + 1) : 0;
            longest = std::max<std::size_t>(longest, current[j]);
        }
        std::swap(previous, current);
    }
    return longest;
}

} // namespace places
