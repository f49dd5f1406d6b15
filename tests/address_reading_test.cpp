// Postcodes and whole addresses typed into any box, read by the bundled service and listed through the
// client's engine: a code lists its offices, an address its best places first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "places/address_rest.h"
#include "places/catalogue.h"
#include "places/query_reading.h"
#include "service_pages.h"

namespace {

// Character arrays rather than string literals, so that they can be passed to ServiceSuite as
// template arguments; the service is started over these places and town names.
constexpr char kPlaces[] = FIXTURE_DIR "/address_places.tsv";
constexpr char kTowns[] = FIXTURE_DIR "/names/address_places_towns.tsv";

// One row of the table below. The name field becomes the test's name through the lambda at the end
// of the instantiation.
struct AddressCase
{
    const char* name;
    places::PlaceQuery typed;
    std::vector<ListedRow> firstRows; // the first rows of page 1, in order
    // The reading that places::match reports for the typed values. It is checked against the
    // catalogue directly, beside the page the service answers.
    places::Reading reading;
};

// Found by gtest through argument lookup for failure messages; it prints the typed query only, not
// the expected rows.
void PrintTo(const AddressCase& addressCase, std::ostream* out)
{
    places::PrintTo(addressCase.typed, out);
}

// Each test lists pages from the service that ServiceSuite runs over kPlaces and kTowns; s_service
// and catalogue() come from that base.
class TypedAnywhere : public ServiceSuite<kPlaces, nullptr, kTowns>,
                      public testing::WithParamInterface<AddressCase>
{
};

TEST_P(TypedAnywhere, ListsTheBestPlacesFirst)
{
    const AddressCase& addressCase = GetParam();

    const Listing listing = listPage(s_service->baseUrl(), addressCase.typed, 1);

    // Checked before the slice below, so that begin() + firstRows.size() never runs past the
    // listed rows. Rows after the expected ones are not compared.
    ASSERT_GE(listing.rows.size(), addressCase.firstRows.size());
    EXPECT_EQ(
        std::vector<ListedRow>(listing.rows.begin(), listing.rows.begin() + addressCase.firstRows.size()),
        addressCase.firstRows);
    // Anything the client's engine reports while cutting the page up fails the case.
    EXPECT_TRUE(listing.messages.empty());
    EXPECT_EQ(places::match(catalogue(), addressCase.typed).reading(), addressCase.reading);
}

// Rows shared by several cases, as the list shows them with no division names in front. The first
// element is the place text and the second the postcode.
const ListedRow kDongsi{"朝内大街300号 东四邮政支局", "100010"};
const ListedRow kChaoyangmen{"朝阳门内大街55号 朝阳门邮政所", "100010"};
const ListedRow kXinji{"城郊镇新集路8号 新集邮政所", "731802"};
const ListedRow kBaozi{"城郊镇堡子村 临夏县邮政局", "731800"};
const ListedRow kTianhe{"体育西路103号 天河邮政局", "510620"};

// The prefixes vary by case: "100010" typed in the county box lists "东城区 …", a bare "510620" lists
// province, city and county, and "1000" lists every code it begins, in code order. Rows that share
// a road come before rows that share only the town, and those before the rest of the county.
INSTANTIATE_TEST_SUITE_P(
    , TypedAnywhere,
    testing::Values(AddressCase{"PostcodeInTheThirdBox",
                                {"北京", "北京", "100010"},
                                {{"东城区 朝内大街300号 东四邮政支局", "100010"},
                                 {"东城区 朝阳门内大街55号 朝阳门邮政所", "100010"}},
                                places::Reading::Postcode},
                    AddressCase{"PostcodeAloneNamesProvinceCityAndCounty",
                                {"510620", "", ""},
                                {{"广东省广州市天河区 体育西路103号 天河邮政局", "510620"}},
                                places::Reading::Postcode},
                    AddressCase{"BeginningOfAPostcodeInCodeOrder",
                                {"", "", "1000"},
                                {{"北京市东城区 东华门大街9号 东华门邮政所", "100006"},
                                 {"北京市东城区 朝内大街300号 东四邮政支局", "100010"},
                                 {"北京市东城区 朝阳门内大街55号 朝阳门邮政所", "100010"},
                                 {"北京市朝阳区 朝阳路100号 朝阳路邮政所", "100020"},
                                 {"北京市朝阳区 建国路88号 建国路邮政所", "100022"}},
                                places::Reading::Postcode},
                    AddressCase{"PostcodeInFullWidthDigits",
                                {"", "", "６１５０００"},
                                {{"四川省凉山彝族自治州西昌市 胜利路 西昌市邮政局", "615000"}},
                                places::Reading::Postcode},
                    AddressCase{"WholeAddressInTheFirstBox",
                                {"北京市东城区朝内大街300号", "", ""},
                                {kDongsi},
                                places::Reading::SameAddress},
                    AddressCase{"AddressBeginningWithItsCounty",
                                {"东城区朝内大街300号", "", ""},
                                {kDongsi},
                                places::Reading::SameAddress},
                    AddressCase{"AddressInTheThirdBoxReadInsideTheFirstTwo",
                                {"北京", "北京", "北京市东城区朝阳门内大街55号"},
                                {kChaoyangmen},
                                places::Reading::SameAddress},
                    AddressCase{"ShortNamesWithoutLevels",
                                {"广州天河体育西路", "", ""},
                                {kTianhe},
                                places::Reading::SameRoad},
                    AddressCase{"PrefectureAsPeopleWriteIt",
                                {"凉山州西昌市胜利路", "", ""},
                                {{"胜利路 西昌市邮政局", "615000"}},
                                places::Reading::SameRoad},
                    AddressCase{"AnotherHouseNumberOnTheSameRoad",
                                {"甘肃临夏临夏县城郊镇新集路20号", "", ""},
                                {kXinji, kBaozi},
                                places::Reading::SameRoad},
                    AddressCase{"SameRoadBeatsSameTownBeatsTheCounty",
                                {"甘肃", "临夏", "临夏县城郊镇新集路12号"},
                                {kXinji, kBaozi, {"韩集镇 韩集邮政所", "731801"}},
                                places::Reading::SameRoad},
                    AddressCase{"SameTownWithoutTheRoad",
                                {"甘肃", "临夏", "临夏县城郊镇红星路1号"},
                                {kBaozi, kXinji},
                                places::Reading::SameTown},
                    AddressCase{"StreetNamedAfterAnotherCityStaysAStreet",
                                {"广东", "广州", "北京路"},
                                {{"北京路50号 北京路邮政所", "510030"}},
                                places::Reading::PlaceText},
                    AddressCase{"StreetNamedAfterACityStaysAStreetInShanghai",
                                {"上海", "上海", "南京东路"},
                                {{"南京东路200号 南京东路邮政所", "200001"}},
                                places::Reading::PlaceText},
                    AddressCase{"StreetThatBeginsLikeACountyOfTheCity",
                                {"北京", "北京", "朝阳门内大街"},
                                {kChaoyangmen},
                                places::Reading::PlaceText},
                    AddressCase{"AFrontThatNamesTwoAreasListsEachAreasBestFirst",
                                {"朝阳区建国路88号", "", ""},
                                {{"北京市朝阳区 建国路88号 建国路邮政所", "100022"},
                                 {"北京市朝阳区 朝阳路100号 朝阳路邮政所", "100020"},
                                 {"吉林省长春市朝阳区 红旗街1号 红旗街邮政所", "130012"}},
                                places::Reading::SeveralAreas}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// The data knows offices, not every road: an address on a road without one gets its county's offices.
TEST_F(TypedAnywhere, AnAddressOnARoadWithoutAnOfficeListsItsCountysOffices)
{
    // The road 火星路 has no office in the fixture, so nothing can match beyond the county.
    const places::PlaceQuery typed{"甘肃临夏临夏县火星路1号", "", ""};

    const Listing listing = listPage(s_service->baseUrl(), typed, 1);

    // Exactly the county's four offices, no more and no fewer.
    ASSERT_EQ(listing.rows.size(), 4u);
    // row.second is the postcode. All of the county's codes share the first four digits:
    // "731802".substr(0, 4) is "7318", as are 731800 and 731801. The place is streamed into any
    // failure message.
    for (const ListedRow& row : listing.rows)
        EXPECT_EQ(row.second.substr(0, 4), "7318") << row.first;
    EXPECT_EQ(places::match(catalogue(), typed).reading(), places::Reading::CountyOnly);
}

// Parameterised over the typed first box alone.
class NoPostcode : public ServiceSuite<kPlaces, nullptr, kTowns>,
                   public testing::WithParamInterface<const char*>
{
};

// Fewer than three digits, more than six, or digits with anything else, are no postcode: they pick nothing
// by code.
TEST_P(NoPostcode, IsNotReadAsOne)
{
    // Asked of the catalogue directly; no page is fetched.
    const places::Matches matches = places::match(catalogue(), {GetParam(), "", ""});
    EXPECT_NE(matches.reading(), places::Reading::Postcode);
    // Beyond not being a postcode, these strings must match nothing at all in the fixture.
    EXPECT_TRUE(matches.empty());
}

// "10" has two digits and "1000100" has seven. "100010号" and "No.100010" mix digits with text, and
// "10 0010" has a blank inside. "１０" fails only on length, since full-width digits are read as a
// postcode elsewhere ("６１５０００").
INSTANTIATE_TEST_SUITE_P(, NoPostcode,
                         testing::Values("10", "1000100", "100010号", "No.100010", "10 0010", "１０"));

// Towns are given as pairs of a full name and a short name. The blank between town and road and
// the "院" after "号" end up in no part; the number keeps its digits only.
TEST(AddressRest, SplitsTownRoadAndNumber)
{
    const places::AddressRest rest =
        places::splitAddressRest("城郊镇 新集路20号院", {{"城郊镇", "城郊"}, {"韩集镇", "韩集"}});
    EXPECT_EQ(rest.town, "城郊镇");
    EXPECT_EQ(rest.road, "新集路");
    EXPECT_EQ(rest.number, "20");
}

TEST(AddressRest, TakesAShortTownNameOnlyWhereNoRoadGoesOnFromIt)
{
    // The short name 朝阳门 at the front of the text is taken, and the town is reported by its full
    // name 朝阳门街道.
    EXPECT_EQ(places::splitAddressRest("朝阳门内大街55号", {{"朝阳门街道", "朝阳门"}}).town, "朝阳门街道");
    // Here the short name 朝阳 stays inside the road, which reads 朝阳路.
    EXPECT_EQ(places::splitAddressRest("朝阳路100号", {{"朝阳街道", "朝阳"}}).road, "朝阳路");
}

TEST(AddressRest, AHouseNumberIsNotThePrefixOfAnother)
{
    // The number is "30". With no towns given, the rest is only road and number.
    const places::AddressRest rest = places::splitAddressRest("朝内大街30号", {});
    // "300号" begins with "30", yet counts as a different house: only the road is shared.
    EXPECT_EQ(places::sharedWith("朝内大街300号 东四邮政支局", rest), places::Shared::Road);
    EXPECT_EQ(places::sharedWith("朝内大街30号 朝内邮政所", rest), places::Shared::Address);
}

} // namespace
