// The address inside what people paste: labels, person names, phone numbers, the country, brackets and
// separators around it, and a postcode written beside it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace places {

// How surely the front of a text names a division: not at all, by a short name alone (黄梅, 南宫), or by a
// full name or a short name with its level (江西省, 九江市, 凉山州).
enum class FrontName {
    None,
    Bare,
    Sure,
};

struct PastedAddress
{
    std::string address;  // the address's parts in the order they stood, joined; the value itself when
                          // nothing stood around it
    std::string postcode; // six digits written apart from the address; empty without
};

// The address in a pasted value. Its parts are cut at separators (，,;；|/、 blanks, line breaks) and
// brackets; a label (收件人：, 电话:, 地址：…) says what its part holds; phone numbers (+86, dashes) and
// the country (中国, 中华人民共和国) are dropped; a short part of two to four characters that names no
// division surely is a person's name, dropped where another part names one. frontName tells how a text's
// front names a division.
PastedAddress addressInPasted(std::string_view value,
                              const std::function<FrontName(std::string_view)>& frontName);

} // namespace places
