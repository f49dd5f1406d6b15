// What is left of an address once the divisions at its front are read (朝内大街300号, 城郊镇堡子村): its
// town, road and house number, and how much of it a place shares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace places {

struct AddressRest
{
    std::string whole;     // without blanks and separators at either end
    std::string town;      // a town of the area that the rest begins with, as the town list writes it
    std::string townShort; // the same as people shorten it (城郊 for 城郊镇)
    std::string road;      // what stands before the house number, after the town (朝内大街)
    std::string number;    // the house number's digits (300), empty without one
};

// The rest's parts; towns are the full and short names of the towns of the area it is read in.
AddressRest splitAddressRest(std::string_view rest,
                             const std::vector<std::pair<std::string_view, std::string_view>>& towns);

// How much of the rest a place text shares, best first.
enum class Shared {
    Address, // the whole rest with its house number, or its road with the same number
    Road,
    Town,
    County, // nothing of it: the place is only in the same county
};

Shared sharedWith(std::string_view placeText, const AddressRest& rest);

// The length, in characters, of the longest run of characters the rest and a place text have in common: among
// places that share as much, the one whose text is nearest to the rest (穿石镇新街 before 青石镇新街).
std::size_t commonRun(const std::u32string& rest, std::string_view placeText);

// The text without blanks, commas and the like at its front.
std::string_view skipSeparators(std::string_view text);

} // namespace places
