// How people write the name of a province, city or county: the full name, the short name, and the short
// name with a level word; and what a typed value looks like once its blanks are gone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace places {

// The name without its level and, for an autonomous division, without the peoples it names:
// 凉山彝族自治州 → 凉山, 石柱土家族自治县 → 石柱, 北京市 → 北京, 滨海新区 → 滨海. The name itself when less
// than two characters would be left (城区, 郊区).
std::string shortName(std::string_view fullName);

// A town's name as people shorten it: 朝阳门 for 朝阳门街道, 城郊 for 城郊镇; the name itself when less
// than two characters would be left.
std::string shortTownName(std::string_view fullName);

// Whether value is a way of writing a division with this short name: a beginning of it (凉, 凉山), or all of
// it followed by the beginning of a level word (凉山州, 石柱县, 米林市, 林芝地区).
bool writesShortName(std::string_view value, std::string_view shortName);

// The forms of a division's name at the front of a text, the surest last: the short name alone (东城), the
// short name with a level word (凉山州, 石柱县), the full name.
enum class NameForm {
    None,
    Bare,
    Written,
    Full,
};

struct NameAtFront
{
    std::size_t length = 0;
    NameForm form = NameForm::None;
};

// The longest form of the division's name at the front of text; a form of the same length as another that is
// surer counts as the surer one. A bare short name does not count where a road's name goes on from it
// (北京路, 天河北路, 中山大道 are streets).
NameAtFront nameAtFront(std::string_view text, std::string_view fullName, std::string_view shortName);

// The text without any of the marks at its front, its end, or both, however many follow each other.
template <std::size_t Count>
std::string_view withoutMarks(std::string_view text, const std::array<std::string_view, Count>& marks,
                              bool atFront, bool atEnd)
{
    for (bool cut = true; cut;) {
        cut = false;
        for (std::string_view mark : marks) {
            if (atFront && text.substr(0, mark.size()) == mark) {
                text.remove_prefix(mark.size());
                cut = true;
            }
            if (atEnd && text.size() >= mark.size() && text.substr(text.size() - mark.size()) == mark) {
                text.remove_suffix(mark.size());
                cut = true;
            }
        }
    }
    return text;
}

// Whether text begins with the word of a road: 路, 街, 道, 巷, after a direction or 大 (北路, 大街, 中大道).
bool beginsWithRoadWord(std::string_view text);

// The value without blanks at either end: ASCII white space, the ideographic blank and the no-break space.
std::string_view trimBlanks(std::string_view value);

} // namespace places
