// The places a query picked, and how it was read.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "places/catalogue.h"

namespace places {

// How a query was read, as the first of its places answers it: by the names of divisions, by a text found
// in the place texts, as a postcode, or as a whole address whose best place has the same address (road and
// number), the same road, the same town, or only the same county; or as an address whose front names several
// areas; or as an address whose rest is found nowhere and whose front named a city and no county (its
// places are the city's). Nothing when no place answers.
enum class Reading {
    Nothing,
    Divisions,
    PlaceText,
    Postcode,
    SameAddress,
    SameRoad,
    SameTown,
    CountyOnly,
    SeveralAreas,
    CityOnly,
    Pinyin,      // a value in pinyin or its initials read as the division it spells
    SimilarName, // a name that names nothing read as one of the same sound, or one character away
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
    // Appends places [begin, end) of another list that outlives the matches (the places beyond the mainland).
    void addFrom(const std::vector<Place>& places, std::size_t begin, std::size_t end);

    // The name the places added from here on were read as, when it is not what was typed (广州 for guangzhou
    // or 广洲); and the name the place at a position was read as, empty where it is what was typed.
    void readAsFromHere(std::string name) { m_readAs.emplace_back(m_size, std::move(name)); }
    const std::string& readAsAt(std::size_t position) const;
    // Every name the places were read as, in their order.
    std::vector<std::string> readAs() const;

private:
    struct Run
    {
        std::size_t begin;
        std::size_t end;
        const std::vector<Place>* places = nullptr; // another list's (addFrom), or the catalogue's
    };

    const std::vector<Place>* m_places;
    std::vector<Run> m_runs;
    std::size_t m_size = 0;
    bool m_placeSearch = false;
    std::vector<std::string> m_searchedIn;
    Naming m_naming;
    Reading m_reading = Reading::Divisions;
    std::vector<std::pair<std::size_t, std::string>> m_readAs; // from which position on
};

} // namespace places
