// The reading of what people type into the three boxes, over a catalogue's index: postcodes, the names of
// divisions, addresses read from their front, and a text in the place texts (PlaceQuery says how).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "places/address_rest.h"
#include "places/catalogue.h"
#include "places/division_names.h"
#include "places/matches.h"
#include "places/pasted_address.h"
#include "places/place_query.h"

namespace places {

class QueryReader
{
public:
    explicit QueryReader(const Catalogue& catalogue) : m_catalogue(catalogue) {}

    // The address in each value (blanks at the ends, placeholders and what was pasted around it cut away),
    // read in each form in turn (as typed; then with traditional characters folded) until one finds places;
    // else by a postcode written beside it.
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

    // What the first two boxes name: the provinces of the first (every one when it is empty), the cities of
    // the second within them (none when either names nothing).
    struct Boxes
    {
        const PlaceQuery& typed;
        std::vector<std::size_t> provinces;
        std::vector<Area> areas;
    };

    // One way of reading the boxes: its answer, or none when the boxes are not of its kind.
    using ReadingStep = std::optional<Matches> (QueryReader::*)(const Boxes&) const;
    struct NamedReading
    {
        const char* what;
        ReadingStep step;
    };
    // The ways the boxes are tried, in order; the first that answers decides.
    static const NamedReading kReadings[];

    Matches readAsTyped(const PlaceQuery& query) const;

    // When no form of the values finds places, these are tried in turn (other_readings.cpp).
    struct OtherReading
    {
        const char* what;
        Matches (QueryReader::*step)(const PlaceQuery&) const;
    };
    static const OtherReading kOtherReadings[];
    Matches readOtherwise(const PlaceQuery& query) const;
    Matches otherRegions(const PlaceQuery& typed) const;
    Matches namesMeant(const PlaceQuery& typed) const;
    // A postcode's places, led by Taiwan's township of that code when the other boxes leave Taiwan open.
    Matches withTaiwanCodes(Matches matches, const PlaceQuery& values) const;
    std::optional<Matches> postcodeInAnyBox(const Boxes& boxes) const;
    std::optional<Matches> divisionsOfTheFirstTwoBoxes(const Boxes& boxes) const;
    std::optional<Matches> countiesOfTheThirdBox(const Boxes& boxes) const;
    std::optional<Matches> placeByItsOwnName(const Boxes& boxes) const;
    std::optional<Matches> addressInTheBoxes(const Boxes& boxes) const;

    // The address in each value, without its blanks at the ends and the placeholders of the tables, and cut
    // from what was pasted around it; and a postcode written beside it.
    PlaceQuery addressesIn(const PlaceQuery& query, std::string& postcode) const;
    FrontName frontNameOf(std::string_view text) const;
    // A vague answer narrowed to the places of a postcode written beside the address, where it has any.
    Matches narrowedByPostcode(Matches matches, const std::string& postcode) const;

    Matches readPostcode(const PlaceQuery& query, std::size_t box, const std::string& code) const;
    Matches readAddress(std::string_view address, const std::vector<Area>& scope, Level level) const;
    Matches placeSearch(const std::vector<Area>& areas, const PlaceQuery& query, std::string_view text) const;
    Matches countiesWhole(const std::vector<std::size_t>& counties, const Matches::Naming& naming) const;

    std::vector<std::size_t> provincesNamed(std::string_view value) const;
    std::vector<Area> areasNamed(const std::vector<std::size_t>& provinces, std::string_view value) const;
    std::vector<std::size_t> countiesNamed(const std::vector<Area>& areas, std::string_view value) const;
    std::vector<std::size_t> countiesOf(std::size_t city) const;
    // Every county of the areas, sorted.
    static std::vector<std::size_t> countiesIn(const std::vector<Area>& areas);

    // The divisions an address names at its front, and what follows them.
    struct Front
    {
        std::vector<Area> areas;      // where the rest is looked for
        std::size_t namedAreas = 1;   // how many divisions the deepest name at the front fits
        bool namedSomething = false;  // false when the address begins with no division's name
        bool namedCounty = false;     // whether the front, or the values before it, named counties
        bool usedBareName = false;    // whether a short name without its level was taken for a division
        Level deepest = Level::Below; // the deepest level named, Below when none was
        std::string_view whole;       // the address as read, for a place whose own name holds it
        std::string_view rest;
    };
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
    Named provincesAtFront(std::string_view text, bool bareNames) const;
    Named citiesAtFront(std::string_view text, const std::vector<Area>& areas, bool bareNames) const;
    Named countiesAtFront(std::string_view text, const std::vector<Area>& areas, bool bareNames) const;
    NameAtFront cityJoinedToCounty(std::string_view text, std::size_t city, NameAtFront name) const;
    bool isCountyAlone(std::size_t city) const;

    // A place of the front's areas, as the rest of the address ranks it.
    struct RankedPlace
    {
        Shared shared;
        bool otherName;       // false for an office whose own name holds the whole address
        std::size_t nearness; // the longest run of characters in common, negated so that more comes first
        std::size_t area;
        std::size_t place;
    };
    Matches rankAtFront(const Front& front) const;
    std::vector<std::pair<std::string_view, std::string_view>>
    townsIn(const std::vector<std::size_t>& counties) const;
    std::vector<RankedPlace> gatherPlaces(const std::vector<Area>& areas, const AddressRest& rest) const;
    void rankPlaces(std::vector<RankedPlace>& ranked, const AddressRest& rest, std::string_view whole) const;
    Matches classifyRanked(const Front& front, const std::vector<RankedPlace>& ranked,
                           const std::vector<std::size_t>& counties) const;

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
