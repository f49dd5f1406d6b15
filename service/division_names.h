// How people write the name of a province, city or county: the full name, the short name, and the short
// name with a level word; and what a typed value looks like once its blanks are gone.
#pragma once

#include <string>
#include <string_view>

namespace service {

// The name without its level and, for an autonomous division, without the peoples it names:
// 凉山彝族自治州 → 凉山, 石柱土家族自治县 → 石柱, 北京市 → 北京, 滨海新区 → 滨海. The name itself when less
// than two characters would be left (城区, 郊区).
std::string shortName(std::string_view fullName);

// Whether value is a way of writing a division with this short name: a beginning of it (凉, 凉山), or all of
// it followed by the beginning of a level word (凉山州, 石柱县, 米林市, 林芝地区).
bool writesShortName(std::string_view value, std::string_view shortName);

// The value without blanks at either end: ASCII white space, the ideographic blank and the no-break space.
std::string_view trimBlanks(std::string_view value);

} // namespace service
