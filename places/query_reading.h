// The reading of what people type into the three boxes, over a catalogue's index: postcodes, the names of
// divisions, addresses read from their front, and a text in the place texts (PlaceQuery says how).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "places/catalogue.h"
#include "places/division_names.h"
#include "places/matches.h"
#include "places/place_query.h"

namespace places {

class QueryReader
{
public:
    explicit QueryReader(const Catalogue& catalogue) : m_catalogue(catalogue) {}

    // As typed, blanks at the ends trimmed; when that finds nothing, with traditional characters folded.
    Matches read(const PlaceQuery& query) const;

private:
    // A city as the values chose it, whole or some of its counties (sorted).
    struct Area
    {
        std::size_t city;
        std::vector<std::size_t> counties;
    };

    enum class Level {
        Province,
        City,
        County,
        Below,
    };

    // The divisions an address names at its front, and what follows them.
    struct Front
    {
        std::vector<Area> areas;     // where the rest is looked for
        std::size_t namedAreas = 1;  // how many divisions the deepest name at the front fits
        bool namedSomething = false; // false when the address begins with no division's name
        bool namedCounty = false;    // whether the front, or the values before it, named counties
        bool usedBareName = false;   // whether a short name without its level was taken for a division
        std::string_view rest;
    };

    Matches readAsTyped(const PlaceQuery& query) const;
    Matches readPostcode(const PlaceQuery& query, std::size_t box, const std::string& code) const;
    Matches readAddress(std::string_view address, const std::vector<Area>& scope, Level level) const;
    Matches rankAtFront(const Front& front) const;
    Matches placeSearch(const std::vector<Area>& areas, const PlaceQuery& query) const;
    Matches countiesWhole(const std::vector<std::size_t>& counties, const Matches::Naming& naming) const;

    std::vector<std::size_t> provincesNamed(std::string_view value) const;
    std::vector<Area> areasNamed(const std::vector<std::size_t>& provinces, std::string_view value) const;
    std::vector<std::size_t> countiesNamed(const std::vector<Area>& areas, std::string_view value) const;
    std::vector<std::size_t> countiesOf(std::size_t city) const;
    // Every county of the areas, sorted.
    static std::vector<std::size_t> countiesIn(const std::vector<Area>& areas);

    Front readFront(std::string_view address, const std::vector<Area>& scope, Level level,
                    bool bareNames) const;
    std::size_t repeatAtFront(std::string_view text, const std::vector<Area>& areas, Level reached) const;
    // Divisions of one level named at the front of an address.
    struct Named
    {
        NameAtFront name;
        std::vector<Area> areas;
        std::size_t count = 0;
    };
    Named nameAtLevel(std::string_view text, const std::vector<Area>& areas, Level level,
                      bool bareNames) const;

    Matches::Naming naming(const std::vector<std::size_t>& counties, bool provinceTyped,
                           bool cityTyped) const;

    const Catalogue& m_catalogue;
};

// The places the query names, read as PlaceQuery and Reading say.
inline Matches match(const Catalogue& catalogue, const PlaceQuery& query)
{
    return QueryReader(catalogue).read(query);
}

} // namespace places
