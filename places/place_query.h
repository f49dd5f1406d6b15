// What was typed into the three boxes, as a query of places.
#pragma once

#include <string>

namespace places {

// What was typed into the three boxes. Each value, without its blanks at either end, is read as:
// - a postcode, when it is three to six digits: the places whose code begins with them, in code order,
//   within what the other values name;
// - empty: every division of its level;
// - names of divisions at its level, within those the values before it chose: the beginning of a full name
//   (北京 for 北京市), or of an older name the catalogue was told of (莱芜市); else a way of writing the
//   short name (凉山州, 石柱县);
// - else an address read from its front (北京市东城区朝内大街300号, 广州天河体育西路): the divisions it
//   names, levels skipped as people skip them, then the rest, whose places come best first (the same
//   address, the same road, the same town, then the rest of the county);
// - a third value whose front names nothing names a town, street or office: the places of the chosen
//   cities whose place text holds it.
// A query that picks nothing as typed is read once more with traditional characters folded to simplified
// ones.
struct PlaceQuery
{
    std::string province;
    std::string city;
    std::string county;
};

} // namespace places
