// The names people type for a division, read by the bundled service and listed through the client's engine:
// full and short names, the forms people write, older names, blanks, traditional characters, and rows that
// say where they are when the answer spans several counties.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "places/catalogue.h"
#include "places/division_names.h"
#include "places/query_reading.h"
#include "service_pages.h"

namespace {

// FIXTURE_DIR is joined to each path by string-literal concatenation, so both paths are fixed at
// compile time. Both arrays are handed to ServiceSuite as template arguments below.
constexpr char kPlaces[] = FIXTURE_DIR "/named_places.tsv";
constexpr char kNames[] = FIXTURE_DIR "/names/named_places_names.tsv";

// Each case pairs a test name with the three boxes as typed (province, city, county) and the rows
// page 1 must list. The rows are compared as a vector, so their order counts as well as their
// text.
struct NameCase
{
    // Turned into the test's suffix by the lambda at the end of the instantiation. gtest needs
    // each suffix to be unique and made only of letters, digits and underscores.
    const char* name;
    places::PlaceQuery typed;
    std::vector<ListedRow> rows;
};

// gtest finds this overload by argument-dependent lookup when it prints a failing parameter. It
// prints only the typed query, not the expected rows.
void PrintTo(const NameCase& nameCase, std::ostream* out)
{
    places::PrintTo(nameCase.typed, out);
}

// ServiceSuite, given the two fixture files, supplies s_service, whose baseUrl the test queries.
// WithParamInterface adds GetParam.
class NamesPeopleType : public ServiceSuite<kPlaces, kNames>, public testing::WithParamInterface<NameCase>
{
};

TEST_P(NamesPeopleType, ListTheOfficesTheyName)
{
    const NameCase& nameCase = GetParam();

    // Goes through the service's URL for page 1, so the reading of the boxes, the catalogue match
    // and the listing are all exercised together.
    const Listing listing = listPage(s_service->baseUrl(), nameCase.typed, 1);

    EXPECT_EQ(listing.rows, nameCase.rows);
    // A case passes only when the page carries no message beside its rows.
    EXPECT_TRUE(listing.messages.empty());
}

// Rows for cases whose answer lies in a single county, written without a county prefix. When an
// answer spans several counties, each row has its county in front. For example,
// OlderCityFindsTheCountiesOfItsArea expects 莱芜区 before kLaiwu's text.
const ListedRow kDongsi{"朝内大街300号 东四邮政支局", "100010"};
const ListedRow kChaonei{"朝内大街89号 朝内邮政所", "100010"};
const ListedRow kXichang{"胜利路 西昌市邮政局", "615000"};
const ListedRow kShizhu{"南宾镇万安街 石柱县邮政局", "409100"};
const ListedRow kLaiwu{"凤城西大街 莱芜邮政局", "271100"};
const ListedRow kDagang{"大港油田三号院 大港邮政支局", "300270"};
const ListedRow kTanggu{"塘沽解放路 塘沽邮政局", "300450"};
const ListedRow kPenglai{"钟楼北路 蓬莱邮政局", "265600"};
const ListedRow kChangdao{"长岛乡 长岛邮政所", "265800"};
const ListedRow kTianhe{"体育西路 天河邮政局", "510620"};

// The empty prefix gives names such as NamesPeopleType.ListTheOfficesTheyName/BlanksAtEitherEnd.
INSTANTIATE_TEST_SUITE_P(
    , NamesPeopleType,
    testing::Values(
        NameCase{"BlanksAtEitherEnd", {" 北京 ", "\u3000北京\u3000", "\t东城 "}, {kDongsi, kChaonei}},
        NameCase{"AutonomousPrefectureAsPeopleWriteIt", {"四川", "凉山州", "西昌"}, {kXichang}},
        NameCase{"AutonomousCountyAsPeopleWriteIt", {"重庆", "重庆", "石柱县"}, {kShizhu}},
        NameCase{
            "FullNames", {"四川省", "凉山彝族自治州", "木里藏族自治县"}, {{"乔瓦镇 木里县邮政局", "615800"}}},
        NameCase{"ShortNames", {"四川", "凉山", "木里"}, {{"乔瓦镇 木里县邮政局", "615800"}}},
        NameCase{"OlderCountyName", {"西藏", "林芝", "米林县"}, {{"米林镇 米林邮政局", "860500"}}},
        NameCase{"OlderCityFindsTheCountiesOfItsArea",
                 {"山东", "莱芜", ""},
                 {{"莱芜区 凤城西大街 莱芜邮政局", "271100"}, {"钢城区 府前大街 钢城邮政局", "271104"}}},
        NameCase{"OlderCountyInItsCityOfToday", {"山东", "济南", "莱城区"}, {kLaiwu}},
        NameCase{"OlderCityAndOlderCounty", {"山东", "莱芜市", "莱城"}, {kLaiwu}},
        NameCase{"TodaysCountyOfAMergedCity", {"山东", "济南", "莱芜"}, {kLaiwu}},
        NameCase{"MergedCountyFindsTheCountyItJoined", {"天津", "天津", "大港"}, {kDagang, kTanggu}},
        NameCase{"TwoOlderCountiesOfOneCountyToday", {"山东", "烟台", "长岛县"}, {kPenglai, kChangdao}},
        NameCase{"CityWrittenInTheCountyBox",
                 {"浙江", "杭州", "杭州"},
                 {{"上城区 解放路 解放路邮政所", "310002"}, {"临安区 锦城街道 临安邮政局", "311300"}}},
        NameCase{"ProvinceWrittenInTheCityBox", {"河南", "河南", "济源"}, {{"济渎路 济源邮政局", "459000"}}},
        NameCase{"TraditionalCharacters", {"廣東", "廣州", "天河"}, {kTianhe}},
        // OpenCC would read 乾县 as 干县: a name found as typed is not folded.
        NameCase{"SimplifiedNameThatFoldingWouldChange",
                 {"陕西", "咸阳", "乾县"},
                 {{"城关街道 乾县邮政局", "713300"}}},
        NameCase{"AFullNameBeatsAShortNameWrittenWithItsLevel",
                 {"甘肃", "临夏", "临夏市"},
                 {{"华寺街13号 临夏市邮政局", "731100"}}},
        NameCase{
            "SeveralCountiesNameTheCounty",
            {"甘肃", "临夏", "临夏"},
            {{"临夏市 华寺街13号 临夏市邮政局", "731100"}, {"临夏县 城郊镇堡子村 临夏县邮政局", "731800"}}},
        NameCase{"AnEmptyCityBoxNamesTheCityToo",
                 {"广东", "", ""},
                 {{"广州市天河区 体育西路 天河邮政局", "510620"}, {"东莞市 莞城街道 东莞邮政局", "523000"}}},
        NameCase{"AMunicipalityIsNotNamedTwice",
                 {"北京", "", ""},
                 {{"东城区 朝内大街300号 东四邮政支局", "100010"},
                  {"东城区 朝内大街89号 朝内邮政所", "100010"},
                  {"西城区 西长安街 西长安街邮政所", "100031"}}},
        NameCase{"OnlyTheThirdBoxNamesProvinceCityAndCounty",
                 {"", "", "临夏"},
                 {{"甘肃省临夏回族自治州临夏市 华寺街13号 临夏市邮政局", "731100"},
                  {"甘肃省临夏回族自治州临夏县 城郊镇堡子村 临夏县邮政局", "731800"}}},
        NameCase{
            "APlaceSearchAcrossCountiesNamesThem",
            {"北京", "北京", "邮政所"},
            {{"东城区 朝内大街89号 朝内邮政所", "100010"}, {"西城区 西长安街 西长安街邮政所", "100031"}}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A full division name and the name places::shortName must turn it into.
struct ShortNameCase
{
    const char* fullName;
    const char* shortName;
};

class ShortNames : public testing::TestWithParam<ShortNameCase>
{
};

// Level words and the names of peoples are dropped: 凉山彝族自治州 loses 彝族自治州, giving 凉山. 城区 stays whole
// because only one character would be left, while 沙市区 loses only 区 and keeps the two characters
// 沙市.
TEST_P(ShortNames, LeaveOutTheLevelAndThePeoples)
{
    EXPECT_EQ(places::shortName(GetParam().fullName), GetParam().shortName);
}

// With no name generator, the 17 cases are suffixed /0 to /16 in the order listed.
INSTANTIATE_TEST_SUITE_P(
    , ShortNames,
    testing::Values(ShortNameCase{"北京市", "北京"}, ShortNameCase{"广西壮族自治区", "广西"},
                    ShortNameCase{"内蒙古自治区", "内蒙古"}, ShortNameCase{"新疆维吾尔自治区", "新疆"},
                    ShortNameCase{"凉山彝族自治州", "凉山"}, ShortNameCase{"巴音郭楞蒙古自治州", "巴音郭楞"},
                    ShortNameCase{"湘西土家族苗族自治州", "湘西"},
                    ShortNameCase{"积石山保安族东乡族撒拉族自治县", "积石山"},
                    ShortNameCase{"龙胜各族自治县", "龙胜"}, ShortNameCase{"互助土族自治县", "互助"},
                    ShortNameCase{"林芝地区", "林芝"}, ShortNameCase{"锡林郭勒盟", "锡林郭勒"},
                    ShortNameCase{"滨海新区", "滨海"}, ShortNameCase{"神农架林区", "神农架"},
                    // Less than two characters would be left.
                    ShortNameCase{"城区", "城区"}, ShortNameCase{"郊区", "郊区"},
                    ShortNameCase{"沙市区", "沙市"}));

// Per these cases, a beginning of the short name (凉) or the name with a level word or part of one
// (凉山州, 凉山地) counts as written. Text after the level word (凉山州西昌), another level (凉山镇), a longer
// full form (凉山自治州), or a piece that does not start the name (山) does not.
TEST(WrittenForms, AreTheShortNameOrItsBeginningWithOrWithoutALevelWord)
{
    // Streaming the input names which value failed, since every pass of the loop reports the same
    // line.
    for (const char* written : {"凉", "凉山", "凉山州", "凉山地", "凉山地区", "凉山市", "凉山县"})
        EXPECT_TRUE(places::writesShortName(written, "凉山")) << written;
    for (const char* other : {"凉山州西昌", "凉山镇", "凉州", "凉山自治州", "山"})
        EXPECT_FALSE(places::writesShortName(other, "凉山")) << other;
}

TEST(TrimBlanks, TakesEveryKindOfBlankAtBothEndsAndNoneInside)
{
    // Space, tab, CR, LF, U+3000 and U+00A0 are all taken off both ends, while the space inside 东
    // 城 stays. An input made only of blanks becomes empty.
    EXPECT_EQ(places::trimBlanks(" \t\u3000\u00A0东 城\u3000 \r\n"), "东 城");
    EXPECT_EQ(places::trimBlanks("\u3000\u3000"), "");
    EXPECT_EQ(places::trimBlanks("东城"), "东城");
}

// A name may lead to divisions without offices (a development zone, 三沙市): those are left out of it, and a
// name that leads nowhere else is skipped; the file's other names are kept.
TEST(OlderNames, LeaveOutDivisionsWithoutPlaces)
{
    // readFile returns its line errors. Empty means every line was read, and the ASSERT stops the
    // test before any match runs on a half-loaded catalogue.
    places::Catalogue catalogue;
    ASSERT_TRUE(catalogue.readFile(kPlaces).empty());
    // Tab-separated fields: name, level, province, city, then the '|'-separated divisions the name
    // leads to. 西沙区 has an empty last field, and 港城区 puts 北京市 under 天津市.
    std::istringstream names("大港区\tcounty\t天津市\t天津市\t滨海新区|天津经济技术开发区\n"
                             "西沙区\tcounty\t海南省\t三沙市\t\n"
                             "莱城区\tcounty\t山东省\t济南市\t莱芜区\n"
                             "港城区\tcounty\t天津市\t北京市\t滨海新区\n");

    // No error is reported for the two names that lead nowhere; they are skipped.
    EXPECT_TRUE(catalogue.readNames(names).empty());

    // 大港 still finds 2 offices and 莱城 1, so the names around the skipped lines were kept. 港城 finds
    // nothing.
    EXPECT_EQ(places::match(catalogue, {"天津", "天津", "大港"}).size(), 2u);
    EXPECT_EQ(places::match(catalogue, {"山东", "济南", "莱城"}).size(), 1u);
    EXPECT_TRUE(places::match(catalogue, {"天津", "天津", "港城"}).empty());
}

// Values reach the catalogue from the batch command as well as from checked requests: whatever their bytes,
// they are looked for without reading past them (OpenCC would, on malformed UTF-8), and pick nothing.
TEST(MalformedValues, PickNothingAndAreReadSafely)
{
    places::Catalogue catalogue;
    ASSERT_TRUE(catalogue.readFile(kPlaces).empty());
    const std::string truncated = "\xE5\xBB\xA3\xE6\x9D"; // 廣 and half of 東
    // Each query puts a bad value in a different box, including one with a NUL inside. The
    // explicit length 7 (3 + 1 + 3 bytes) keeps the character after the NUL, which the const char*
    // constructor would cut off.
    for (const places::PlaceQuery& query :
         {places::PlaceQuery{truncated, "", ""}, places::PlaceQuery{"", truncated, ""},
          places::PlaceQuery{"廣東", "廣州", truncated}, places::PlaceQuery{std::string("廣\0東", 7), "", ""},
          places::PlaceQuery{"\xFF\xFE", "\xC0\x80", "\xED\xA0\x80"}})
        EXPECT_TRUE(places::match(catalogue, query).empty());
}

// The line is written as the second line of a names file; reason is a phrase the reported error
// must contain.
struct BadNamesCase
{
    const char* name;
    const char* line;
    const char* reason;
};

class BadNamesLines : public testing::TestWithParam<BadNamesCase>
{
};

TEST_P(BadNamesLines, AreRefusedWithTheirReasonAndNoNameIsKept)
{
    places::Catalogue catalogue;
    ASSERT_TRUE(catalogue.readFile(kPlaces).empty());
    std::istringstream names(std::string("莱芜市\tcity\t山东省\t济南市\t莱芜区|钢城区\n") + GetParam().line +
                             "\n");

    const std::vector<places::LineError> errors = catalogue.readNames(names);

    // ASSERT, so errors[0] is never read from an empty vector.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 2);
    // Only the phrase is required, so the wording around it may change. The streamed reason shows
    // the whole text on failure.
    EXPECT_NE(errors[0].reason.find(GetParam().reason), std::string::npos) << errors[0].reason;
    // The sound first line is dropped too: a names file is taken whole or not at all.
    EXPECT_TRUE(places::match(catalogue, {"山东", "济南", "莱城"}).empty());
}

// The cases are: four fields, an unknown level word, a province line with a city, a city typed in
// another city, a county with an empty fifth field but a sixth naming another city, an empty name,
// and bytes that are not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    , BadNamesLines,
    testing::Values(BadNamesCase{"FourFields", "大港区\tcounty\t天津市\t天津市", "expected 5 or 6"},
                    BadNamesCase{"UnknownLevel", "大港区\ttown\t天津市\t天津市\t滨海新区",
                                 "neither province, city nor county"},
                    BadNamesCase{"ProvinceWithACity", "内蒙\tprovince\t内蒙古自治区\t呼和浩特市\t",
                                 "with a city"},
                    BadNamesCase{"CityTypedInAnotherCity", "莱芜市\tcity\t山东省\t济南市\t\t烟台市",
                                 "typed in another city"},
                    BadNamesCase{"OtherCityWithoutCounties", "合作区\tcounty\t山东省\t济南市\t\t烟台市",
                                 "without the counties"},
                    BadNamesCase{"EmptyName", "\tcounty\t天津市\t天津市\t滨海新区", "empty name"},
                    BadNamesCase{"NotUtf8", "\xB4\xF3\xB8\xDB\tcounty\t天津市\t天津市\t滨海新区", "UTF-8"}),
    [](const testing::TestParamInfo<BadNamesCase>& info) { return std::string(info.param.name); });

} // namespace
