// The catalogue of places: read once from tab-separated files (the post offices, the older names of their
// divisions, the towns of their counties), indexed by province, city and county.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "places/place.h"
#include "places/place_text_index.h"
#include "places/tab_separated.h"

namespace places {

class PinyinNames;
class OtherRegions;

class Catalogue
{
public:
    // The names filed by their first character point into the catalogue's own divisions: it moves, but is
    // not copied.
    Catalogue() = default;
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;
    Catalogue(Catalogue&&) = default;
    Catalogue& operator=(Catalogue&&) = default;

    // A province, city or county: its places [firstPlace, endPlace), the division one level up, and, but for
    // a county, the divisions one level down [firstPart, endPart).
    struct Division
    {
        std::string name;
        std::string shortName;
        std::uint32_t first; // the first character of both names
        std::size_t parent;
        std::size_t firstPlace;
        std::size_t endPlace;
        std::size_t firstPart;
        std::size_t endPart;
    };

    // An older or other name of a province, city or county, and the counties of one city where its area lies
    // today. A county's name is listed under the city it is typed in, which may be another than the city its
    // area lies in (深汕特别合作区, run by 深圳市, lies in 汕尾市 海丰县). A province's has no city.
    struct OtherName
    {
        std::string name;
        std::string shortName;
        std::uint32_t first;
        std::size_t city;
        std::vector<std::size_t> counties; // every county of the city when empty
    };

    // A town, township or 街道 of a county, with its name as people shorten it (朝阳门 for 朝阳门街道).
    struct Town
    {
        std::string name;
        std::string shortName;
    };

    // One line per place: province, city, county, place, postcode. Lines starting with '#' and blank
    // lines are skipped. Every malformed line is reported; the catalogue keeps no places then.
    std::vector<LineError> read(std::istream& in);
    std::vector<LineError> readFile(const std::string& path);

    // The older or other names of divisions, after the places: one a line, name, level ("province", "city"
    // or "county"), then the province, city and counties ('|'-separated; empty for the whole city) where its
    // area is filed today (a province's name leaves city and counties empty); a county's name may add a
    // sixth field, the city of the province it is typed in when that is not where its area lies. Divisions
    // the places lack (without offices) are left out of a name, and a name left with none is skipped. Every
    // malformed line is reported, and a file without a line of data; the catalogue keeps no names then.
    std::vector<LineError> readNames(std::istream& in);
    std::vector<LineError> readNamesFile(const std::string& path);

    // The towns of the counties, after the places: one a line, province, city, county, town. A line whose
    // county the places lack is skipped (a county without offices), a malformed one reported, and a file
    // without a line of data; the catalogue keeps no towns then. A first line's UTF-8 byte-order mark is read
    // past in every file, a UTF-16 one refused.
    std::vector<LineError> readTowns(std::istream& in);
    std::vector<LineError> readTownsFile(const std::string& path);

    // Grouped by province, then city, then county, each in the order it first appears in the file; the
    // places of a county in file order. A file written that way is kept in its order.
    const std::vector<Place>& places() const { return m_places; }

    const std::vector<Division>& provinces() const { return m_provinces; }
    const std::vector<Division>& cities() const { return m_cities; }
    const std::vector<Division>& counties() const { return m_counties; }
    const std::vector<OtherName>& otherProvinceNames(std::size_t province) const
    {
        return m_otherProvinceNames[province];
    }
    const std::vector<OtherName>& otherCityNames(std::size_t province) const
    {
        return m_otherCityNames[province];
    }
    const std::vector<OtherName>& otherCountyNames(std::size_t city) const
    {
        return m_otherCountyNames[city];
    }
    const std::vector<Town>& townsOf(std::size_t county) const { return m_towns[county]; }
    // A name of a division, today's or another, full and short, filed by the first character of both.
    struct FiledName
    {
        std::uint32_t first;
        const std::string* name;
        const std::string* shortName;
    };
    // Every name of a province, city or county, and every other name of a city or county, whose first
    // character is first: all that may stand at the front of a text that begins with it.
    std::pair<const FiledName*, const FiledName*> namesBeginningWith(std::uint32_t first) const;

    // The county of the place at index place.
    std::size_t countyOf(std::size_t place) const;
    // The places' indices ordered by postcode, then by their order.
    const std::vector<std::size_t>& byPostcode() const { return m_byPostcode; }
    // The places that hold a text's characters, for a search through the whole country.
    const PlaceTextIndex& placeTexts() const { return m_placeTexts; }

    // The pinyin of the divisions (pinyin_names.h) and the places beyond the mainland (other_regions.h), read
    // after the places; none until they are given.
    const PinyinNames* pinyin() const { return m_pinyin.get(); }
    void setPinyin(std::shared_ptr<const PinyinNames> pinyin) { m_pinyin = std::move(pinyin); }
    const OtherRegions* otherRegions() const { return m_otherRegions.get(); }
    void setOtherRegions(std::shared_ptr<const OtherRegions> regions) { m_otherRegions = std::move(regions); }

private:
    void fileNamesByFirstCharacter();
    bool buildIndex();
    void groupPlaces();
    void clearNames();
    void clearNamesAndTowns();
    std::string readNameLine(const std::vector<std::string>& fields);
    std::string readTownLine(const std::vector<std::string>& fields);

    std::vector<Place> m_places;
    std::vector<Division> m_provinces;
    std::vector<Division> m_cities;
    std::vector<Division> m_counties;
    std::vector<std::vector<OtherName>> m_otherProvinceNames; // by province
    std::vector<std::vector<OtherName>> m_otherCityNames;     // by province
    std::vector<std::vector<OtherName>> m_otherCountyNames;   // by city
    std::vector<std::vector<Town>> m_towns;                   // by county
    std::vector<std::size_t> m_byPostcode;
    std::vector<FiledName> m_namesByFirst; // sorted by first
    PlaceTextIndex m_placeTexts;
    std::shared_ptr<const PinyinNames> m_pinyin;
    std::shared_ptr<const OtherRegions> m_otherRegions;
};

} // namespace places
