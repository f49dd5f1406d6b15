// The reading of the three boxes in the library of places itself, without a server: tables of typed values
// and the reading each is given, with the places it puts first.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "places/catalogue.h"
#include "places/matches.h"
#include "places/place_query.h"
#include "places/query_reading.h"

namespace {

// A catalogue of fixture files read once for a whole table.
places::Catalogue readCatalogue(const std::string& places, const std::string& names, const std::string& towns)
{
    places::Catalogue catalogue;
    // Each read call returns an empty text when it succeeds. Any non-empty result fails the whole
    // table rather than letting its cases run against part of a catalogue. The names and towns
    // files are read only when their names are not empty, so namedPlaces reads no towns file and
    // addressPlaces reads no names file.
    if (!catalogue.readFile(FIXTURE_DIR "/" + places).empty() ||
        (!names.empty() && !catalogue.readNamesFile(FIXTURE_DIR "/" + names).empty()) ||
        (!towns.empty() && !catalogue.readTownsFile(FIXTURE_DIR "/" + towns).empty()))
        throw std::runtime_error("the fixture " + places + " cannot be read");
    return catalogue;
}

const places::Catalogue& namedPlaces()
{
    // A function-local static reads the fixture once, on the first case that asks for it, and
    // every later case of the table shares that catalogue. If readCatalogue throws, the static
    // stays uninitialised and the next call tries to read it again.
    static const places::Catalogue catalogue =
        readCatalogue("named_places.tsv", "names/named_places_names.tsv", "");
    return catalogue;
}

const places::Catalogue& addressPlaces()
{
    // Built the same way as namedPlaces, but from a different places file, and with a towns file
    // in place of a names file.
    static const places::Catalogue catalogue =
        readCatalogue("address_places.tsv", "", "names/address_places_towns.tsv");
    return catalogue;
}

// One row of a table: the three typed boxes, the reading that match must choose, how many places
// it picks, and the place texts that must head its list.
struct ReadingCase
{
    const char* name;
    places::PlaceQuery typed;
    places::Reading reading;
    std::vector<std::string> firstPlaces; // the place texts of the first places, in order
    std::size_t count;                    // how many places the reading picks
};

// gtest prints a parameter through a PrintTo found beside its type. Quoting the three boxes keeps
// a failing case readable, where gtest would otherwise print the raw bytes of the struct.
void PrintTo(const ReadingCase& readingCase, std::ostream* out)
{
    *out << "\"" << readingCase.typed.province << "\" \"" << readingCase.typed.city << "\" \""
         << readingCase.typed.county << "\"";
}

// Runs match once and checks three things separately: the reading, the number of places picked,
// and the texts of the first places in order. An empty firstPlaces slices nothing, so such a case
// checks only the reading and the count.
void expectReading(const places::Catalogue& catalogue, const ReadingCase& readingCase)
{
    const places::Matches matches = places::match(catalogue, readingCase.typed);

    EXPECT_EQ(matches.reading(), readingCase.reading);
    EXPECT_EQ(matches.size(), readingCase.count);
    // Only as many places as firstPlaces lists are taken, so a case need not spell out the whole
    // ordering. For example, 2 texts with a count of 3 check the first two places only.
    const std::vector<const places::Place*> first = matches.slice(0, readingCase.firstPlaces.size());
    std::vector<std::string> texts;
    for (const places::Place* place : first)
        texts.push_back(place->place);
    EXPECT_EQ(texts, readingCase.firstPlaces);
}

// The case's own name becomes the test name, so each name in a table must be unique and hold only
// letters, digits and underscores.
std::string caseName(const testing::TestParamInfo<ReadingCase>& info)
{
    return info.param.name;
}

class NamesRead : public testing::TestWithParam<ReadingCase>
{
};

// Every case of this table reads against the catalogue that carries the names file.
TEST_P(NamesRead, AsTheirReading)
{
    expectReading(namedPlaces(), GetParam());
}

using places::Reading;

// With an empty prefix, only the case name follows the test's own name. The cases run from bare
// divisions, older names and folded characters, through postcodes and place texts in the boxes, to
// whole addresses. They end with names that match nothing, where the reading is Nothing and the
// count zero. PlaceholdersArePassedOver gives no first places, so only its reading and its count
// of 2 are checked.
INSTANTIATE_TEST_SUITE_P(
    , NamesRead,
    testing::Values(
        ReadingCase{"ProvinceAlone", {"北京", "", ""}, Reading::Divisions, {"朝内大街300号 东四邮政支局"}, 3},
        ReadingCase{"OlderCityNameReachesItsCountiesToday",
                    {"山东", "莱芜", ""},
                    Reading::Divisions,
                    {"凤城西大街 莱芜邮政局", "府前大街 钢城邮政局"},
                    2},
        ReadingCase{"OlderCountyNameInTheThirdBox",
                    {"天津", "", "大港区"},
                    Reading::Divisions,
                    {"大港油田三号院 大港邮政支局", "塘沽解放路 塘沽邮政局"},
                    2},
        ReadingCase{
            "TraditionalCharactersFolded", {"廣東", "", ""}, Reading::Divisions, {"体育西路 天河邮政局"}, 2},
        ReadingCase{
            "AsTypedBeforeFolding", {"陕西", "咸阳", "乾县"}, Reading::Divisions, {"城关街道 乾县邮政局"}, 1},
        ReadingCase{
            "PostcodeInTheThirdBox", {"", "", "615000"}, Reading::Postcode, {"胜利路 西昌市邮政局"}, 1},
        ReadingCase{"PostcodeBeginningWithinTheFirstBox",
                    {"山东", "", "2711"},
                    Reading::Postcode,
                    {"凤城西大街 莱芜邮政局", "府前大街 钢城邮政局"},
                    2},
        ReadingCase{"ThirdBoxThatNamesNoCountyIsLookedForInThePlacesItsOwnOfficeFirst",
                    {"北京", "", "朝内"},
                    Reading::PlaceText,
                    {"朝内大街89号 朝内邮政所", "朝内大街300号 东四邮政支局"},
                    2},
        ReadingCase{"AddressWhoseRestIsFoundNowhereGivesItsCity",
                    {"北京市市", "", ""},
                    Reading::CityOnly,
                    {"朝内大街300号 东四邮政支局"},
                    3},
        ReadingCase{"AddressOfACountyLevelCityGivesItsCounty",
                    {"河南省济源市火星路1号", "", ""},
                    Reading::CountyOnly,
                    {"济渎路 济源邮政局"},
                    1},
        ReadingCase{
            "EverydayProvinceName", {"陇原", "", ""}, Reading::Divisions, {"华寺街13号 临夏市邮政局"}, 2},
        ReadingCase{"EverydayProvinceNameAtTheFrontOfAnAddress",
                    {"陇原临夏县城郊镇堡子村", "", ""},
                    Reading::SameRoad,
                    {"城郊镇堡子村 临夏县邮政局"},
                    1},
        ReadingCase{"EverydayProvinceNameAtTheFrontInTheSecondBox",
                    {"", "陇原临夏县城郊镇堡子村", ""},
                    Reading::SameRoad,
                    {"城郊镇堡子村 临夏县邮政局"},
                    1},
        ReadingCase{"ZoneTypedInTheCityThatRunsIt",
                    {"广东", "广州", "广莞合作区"},
                    Reading::Divisions,
                    {"莞城街道 东莞邮政局"},
                    1},
        ReadingCase{"ZoneInAnAddressOfTheCityThatRunsIt",
                    {"广东省广州市广莞合作区莞城街道", "", ""},
                    Reading::SameRoad,
                    {"莞城街道 东莞邮政局"},
                    1},
        ReadingCase{"CityThatRunsAZoneListsItsOwnOfficesAlone",
                    {"广东", "广州", ""},
                    Reading::Divisions,
                    {"体育西路 天河邮政局"},
                    1},
        ReadingCase{"PlaceholdersArePassedOver", {"北京", "市辖区", "东城区"}, Reading::Divisions, {}, 2},
        ReadingCase{"NoProvinceOfThatName", {"火星", "", ""}, Reading::Nothing, {}, 0},
        ReadingCase{"NoProvinceOfThatNameBeforeACity", {"火星", "北京", ""}, Reading::Nothing, {}, 0},
        ReadingCase{"NoCityOfThatNameBeforeACounty", {"北京", "火星", "东城"}, Reading::Nothing, {}, 0}),
    caseName);

// The same test body as NamesRead, run against the address catalogue.
class AddressesRead : public testing::TestWithParam<ReadingCase>
{
};

TEST_P(AddressesRead, AsTheirReading)
{
    expectReading(addressPlaces(), GetParam());
}

// These cases need addresses down to road and number: the same address, the same road, the same
// town without the road, a road with no office that falls back to its county, a front that names
// two areas, and a street whose name begins like a county's.
INSTANTIATE_TEST_SUITE_P(, AddressesRead,
                         testing::Values(ReadingCase{"WholeAddressInTheFirstBox",
                                                     {"北京市东城区朝内大街300号", "", ""},
                                                     Reading::SameAddress,
                                                     {"朝内大街300号 东四邮政支局"},
                                                     3},
                                         ReadingCase{"AddressInTheSecondBoxWithinTheFirst",
                                                     {"广东", "广州天河体育西路", ""},
                                                     Reading::SameRoad,
                                                     {"体育西路103号 天河邮政局"},
                                                     2},
                                         ReadingCase{
                                             "SameTownWithoutTheRoad",
                                             {"甘肃", "临夏", "临夏县城郊镇红星路1号"},
                                             Reading::SameTown,
                                             {"城郊镇堡子村 临夏县邮政局", "城郊镇新集路8号 新集邮政所"},
                                             4},
                                         ReadingCase{"RoadWithoutAnOfficeGivesItsCounty",
                                                     {"甘肃临夏临夏县火星路1号", "", ""},
                                                     Reading::CountyOnly,
                                                     {},
                                                     4},
                                         ReadingCase{"FrontNamingTwoAreas",
                                                     {"朝阳区建国路88号", "", ""},
                                                     Reading::SeveralAreas,
                                                     {"建国路88号 建国路邮政所", "朝阳路100号 朝阳路邮政所",
                                                      "红旗街1号 红旗街邮政所"},
                                                     3},
                                         ReadingCase{"StreetThatBeginsLikeACounty",
                                                     {"北京", "北京", "朝阳门内大街"},
                                                     Reading::PlaceText,
                                                     {"朝阳门内大街55号 朝阳门邮政所"},
                                                     1}),
                         caseName);

} // namespace
