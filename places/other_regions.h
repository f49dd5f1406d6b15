// The places beyond the mainland: Taiwan's three-digit postcodes by county and township, and Hong Kong and
// Macau, which use no postcodes, each one place that says so.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "places/catalogue.h"
#include "places/matches.h"
#include "places/place_query.h"

namespace places {

class OtherRegions
{
public:
    // region, county, township, postcode, and the county and township in traditional characters; a region
    // without postcodes has only its name and its traditional name. Every malformed line is reported; the
    // regions keep no places then.
    std::vector<LineError> read(std::istream& in);
    std::vector<LineError> readFile(const std::string& path);

    // The places the values name, as typed or with traditional characters folded: each value names the region
    // (台湾, 臺灣, 香港), a county (臺北) or a township at its own level or below; or is a Taiwanese
    // postcode, within what the other values name. A region without postcodes answers with its one place
    // whatever the values after it say. Nothing when a value names none of these.
    Matches match(const PlaceQuery& query) const;

    const std::vector<Place>& places() const { return m_places; }

private:
    // A name in full and as people shorten it (台北市, 台北).
    struct Name
    {
        std::string full;
        std::string shortened;
        std::uint32_t first; // of both
    };
    struct Names
    {
        Name region;
        Name county;
        Name township;
    };

    static bool names(std::string_view value, std::uint32_t first, const Name& name);
    Matches matchAsTyped(const PlaceQuery& query) const;

    std::vector<Place> m_places;
    std::vector<Names> m_names; // beside each place
};

} // namespace places
