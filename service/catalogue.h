// The service's places: read once from a tab-separated file, indexed by province, city and county, then
// picked by name prefixes or by a text in the place.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace service {

struct Place
{
    std::string province;
    std::string city;
    std::string county;
    std::string place;    // street, town, village or road, and the post office
    std::string postcode; // six digits
};

struct LineError
{
    int line = 0; // 1-based; 0 when the file itself could not be read
    std::string reason;
};

// A value picks a place when it is empty or a prefix of the place's name at its level. A third value
// that begins no county's name of the chosen provinces and cities names a town, street or office instead:
// it picks the places of those cities whose place text holds it.
struct PlaceQuery
{
    std::string province;
    std::string city;
    std::string county;
};

bool isValidUtf8(std::string_view text);

// The places a query picked, in the catalogue's order, held as runs of neighbouring places so that a
// query of a whole province costs no more than one of a county. Valid while its catalogue is.
class Matches
{
public:
    explicit Matches(const std::vector<Place>& places) : m_places(&places) {}

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // The count matches from the first-th on (0-based), fewer at the end.
    std::vector<const Place*> slice(std::size_t first, std::size_t count) const;

    // Whether the third value began no county's name and was looked for in the place texts instead, and
    // where: one name per city looked through (贵州省铜仁市, 北京市), or per province when the city was
    // left empty.
    bool isPlaceSearch() const { return m_placeSearch; }
    const std::vector<std::string>& searchedIn() const { return m_searchedIn; }
    void setPlaceSearch(std::vector<std::string> searchedIn);

    // Appends the catalogue's places [begin, end).
    void add(std::size_t begin, std::size_t end);

private:
    struct Run
    {
        std::size_t begin;
        std::size_t end;
    };

    const std::vector<Place>* m_places;
    std::vector<Run> m_runs;
    std::size_t m_size = 0;
    bool m_placeSearch = false;
    std::vector<std::string> m_searchedIn;
};

class Catalogue
{
public:
    // One line per place: province, city, county, place, postcode. Lines starting with '#' and blank
    // lines are skipped. Every malformed line is reported; the catalogue keeps no places then.
    std::vector<LineError> read(std::istream& in);
    std::vector<LineError> readFile(const std::string& path);

    // Grouped by province, then city, then county, each in the order it first appears in the file; the
    // places of a county in file order. A file written that way is kept in its order.
    const std::vector<Place>& places() const { return m_places; }

    Matches match(const PlaceQuery& query) const;

private:
    // A province, city or county: its places [firstPlace, endPlace) and, but for a county, the divisions
    // one level down [firstPart, endPart).
    struct Division
    {
        std::string name;
        std::size_t firstPlace;
        std::size_t endPlace;
        std::size_t firstPart;
        std::size_t endPart;
    };

    bool buildIndex();
    void groupPlaces();

    std::vector<Place> m_places;
    std::vector<Division> m_provinces;
    std::vector<Division> m_cities;
    std::vector<Division> m_counties;
};

} // namespace service
