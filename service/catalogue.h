// The service's places: read once from a tab-separated file, indexed by province, city and county, then
// picked by the names people type for those divisions, or by a text in the place.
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

// Each value, without its blanks at either end, is empty (every division of its level) or names divisions
// at its level within those the values before it chose: the beginning of a full name (北京 for 北京市), or of
// an older name the catalogue was told of (莱芜市); else a way of writing the short name (凉山州, 石柱县).
// A third value that names no county names a town, street or office instead: it picks the places of the
// chosen cities whose place text holds it. A query that picks nothing as typed is read once more with
// traditional characters folded to simplified ones.
struct PlaceQuery
{
    std::string province;
    std::string city;
    std::string county;
};

// How a query was read, as the first of its places answers it: by the names of divisions, by a text found
// in the place texts, as a postcode, or as a whole address whose best place has the same address (road and
// number), the same road, the same town, or only the same county; or as an address whose front names several
// areas. Nothing when no place answers.
enum class Reading
{
    Nothing,
    Divisions,
    PlaceText,
    Postcode,
    SameAddress,
    SameRoad,
    SameTown,
    CountyOnly,
    SeveralAreas,
};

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

    // What each row must say of where it is, because the answer spans more than one county and the typed
    // values leave it open: the county, and the city or province where several matched or none was typed.
    struct Naming
    {
        bool province = false;
        bool city = false;
        bool county = false;
    };
    const Naming& naming() const { return m_naming; }
    void setNaming(const Naming& naming) { m_naming = naming; }

    Reading reading() const { return empty() ? Reading::Nothing : m_reading; }
    void setReading(Reading reading) { m_reading = reading; }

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
    Naming m_naming;
    Reading m_reading = Reading::Divisions;
};

class Catalogue
{
public:
    // One line per place: province, city, county, place, postcode. Lines starting with '#' and blank
    // lines are skipped. Every malformed line is reported; the catalogue keeps no places then.
    std::vector<LineError> read(std::istream& in);
    std::vector<LineError> readFile(const std::string& path);

    // The older or other names of divisions, after the places: one a line, name, level ("city" or
    // "county"), then the province, city and counties ('|'-separated; empty for the whole city) where its
    // area is filed today. Every malformed line, and every division it names that the places lack, is
    // reported; the catalogue keeps no such names then.
    std::vector<LineError> readNames(std::istream& in);
    std::vector<LineError> readNamesFile(const std::string& path);

    // Grouped by province, then city, then county, each in the order it first appears in the file; the
    // places of a county in file order. A file written that way is kept in its order.
    const std::vector<Place>& places() const { return m_places; }

    Matches match(const PlaceQuery& query) const;

private:
    // A province, city or county: its places [firstPlace, endPlace), the division one level up, and, but for
    // a county, the divisions one level down [firstPart, endPart).
    struct Division
    {
        std::string name;
        std::string shortName;
        std::size_t parent;
        std::size_t firstPlace;
        std::size_t endPlace;
        std::size_t firstPart;
        std::size_t endPart;
    };

    // An older or other name of a city or county, and the counties of one city where its area lies today.
    struct OtherName
    {
        std::string name;
        std::string shortName;
        std::size_t city;
        std::vector<std::size_t> counties; // every county of the city when empty
    };

    // A city as the first two values chose it, whole or some of its counties (sorted).
    struct Area
    {
        std::size_t city;
        std::vector<std::size_t> counties;
    };

    bool buildIndex();
    void groupPlaces();
    std::vector<std::size_t> provincesNamed(std::string_view value) const;
    std::vector<Area> areasNamed(const std::vector<std::size_t>& provinces, std::string_view value) const;
    std::vector<std::size_t> countiesNamed(const std::vector<Area>& areas, std::string_view value) const;
    std::vector<std::size_t> countiesOf(std::size_t city) const;
    Matches matchAsTyped(const PlaceQuery& query) const;
    Matches placeSearch(const std::vector<Area>& areas, const PlaceQuery& query) const;
    std::string readNameLine(const std::vector<std::string>& fields);

    std::vector<Place> m_places;
    std::vector<Division> m_provinces;
    std::vector<Division> m_cities;
    std::vector<Division> m_counties;
    std::vector<std::vector<OtherName>> m_otherCityNames;   // by province
    std::vector<std::vector<OtherName>> m_otherCountyNames; // by city
};

} // namespace service
