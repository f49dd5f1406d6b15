// A place of the catalogue: a post office with its divisions and postcode.
#pragma once

#include <string>

namespace places {

struct Place
{
    std::string province;
    std::string city;
    std::string county;
    std::string place;    // street, town, village or road, and the post office
    std::string postcode; // six digits
};

} // namespace places
