// Names read otherwise, in the library of places over the national data: pinyin in every form, initials,
// pinyin joined, names of the same sound or one character away, the places beyond the mainland, and rows
// that say where when the first boxes leave it open; and the files these readings come from.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "places/catalogue.h"
#include "places/data_files.h"
#include "places/matches.h"
#include "places/other_regions.h"
#include "places/pinyin_names.h"
#include "places/place_query.h"
#include "places/query_reading.h"

namespace {

// Shows the three boxes quoted, so empty boxes stay visible in test names and failure messages.
void printQuery(const places::PlaceQuery& query, std::ostream* out)
{
    *out << "\"" << query.province << "\" \"" << query.city << "\" \"" << query.county << "\"";
}

const places::Catalogue& national()
{
    // The national catalogue is read on first use and shared by every test; if reading fails, the
    // exception reaches the calling test, and because the static was never initialised the next
    // call tries again.
    static const places::Catalogue catalogue = [] {
        places::Catalogue read;
        if (!places::readCatalogue(read, places::DataFiles{}, "pinyin_names_test"))
            throw std::runtime_error("the national data cannot be read");
        return read;
    }();
    return catalogue;
}

// The catalogue's indices of the places, sorted.
std::vector<std::size_t> placesOf(const places::Matches& matches)
{
    std::vector<std::size_t> indices;
    for (const places::Place* place : matches.slice(0, matches.size()))
        indices.push_back(static_cast<std::size_t>(place - national().places().data()));
    std::sort(indices.begin(), indices.end());
    return indices;
}

// The places of every query, each once, sorted.
std::vector<std::size_t> placesOfAll(const std::vector<places::PlaceQuery>& queries)
{
    std::vector<std::size_t> indices;
    for (const places::PlaceQuery& query : queries) {
        const places::Matches matches = places::match(national(), query);
        // Throwing here keeps a Chinese query that finds nothing from turning the expectation
        // empty and matching an empty answer by accident.
        if (matches.empty())
            throw std::runtime_error("a query of Chinese names finds nothing: " + query.province +
                                     query.city + query.county);
        const std::vector<std::size_t> more = placesOf(matches);
        indices.insert(indices.end(), more.begin(), more.end());
    }
    std::sort(indices.begin(), indices.end());
    // Sorted, then deduplicated, since the queries of one case can share places.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

// The expected answer to a query that is not read as typed: the kind of reading, the names the
// answer reports, and Chinese queries whose places together make the same set.
struct MeantCase
{
    const char* name;
    places::PlaceQuery typed;
    places::Reading reading;
    std::vector<std::string> readAs;           // the names the answer says it read, in order
    std::vector<places::PlaceQuery> inChinese; // the queries whose places, together, are the answer's
};

void PrintTo(const MeantCase& meantCase, std::ostream* out)
{
    printQuery(meantCase.typed, out);
}

class NamesReadOtherwise : public testing::TestWithParam<MeantCase>
{
};

TEST_P(NamesReadOtherwise, AnswerAsTheNamesTheyMean)
{
    const MeantCase& meantCase = GetParam();

    const places::Matches matches = places::match(national(), meantCase.typed);

    EXPECT_EQ(matches.reading(), meantCase.reading);
    EXPECT_EQ(matches.readAs(), meantCase.readAs);
    // Compares sets of catalogue indices, so the answer must hold exactly the places of the
    // Chinese queries, no more and no fewer.
    EXPECT_EQ(placesOf(matches), placesOfAll(meantCase.inChinese));
    // Every row says where it is and what it was read as.
    EXPECT_TRUE(matches.naming().province && matches.naming().city && matches.naming().county);
    // Only the first and last rows are checked, and each must be labelled with one of the names in
    // readAs.
    for (std::size_t position : {std::size_t{0}, matches.size() - 1})
        EXPECT_NE(std::find(meantCase.readAs.begin(), meantCase.readAs.end(), matches.readAsAt(position)),
                  meantCase.readAs.end());
}

using places::Reading;

// Case, blanks and the apostrophe are ignored, and 'v' stands for ü; a trailing level syllable
// picks the level, so xianqu finds only the counties 西安区 and not the city 西安市.
INSTANTIATE_TEST_SUITE_P(
    Pinyin, NamesReadOtherwise,
    testing::Values(
        MeantCase{"Lower", {"beijing", "", ""}, Reading::Pinyin, {"北京"}, {{"北京市", "", ""}}},
        MeantCase{"Capitals", {"BeiJing", "", ""}, Reading::Pinyin, {"北京"}, {{"北京市", "", ""}}},
        MeantCase{"Blanks", {"bei jing", "", ""}, Reading::Pinyin, {"北京"}, {{"北京市", "", ""}}},
        // 西安市 and two counties named 西安区: the city, as 西安 typed in characters finds.
        MeantCase{"Apostrophe", {"Xi'an", "", ""}, Reading::Pinyin, {"西安"}, {{"陕西", "西安", ""}}},
        MeantCase{"AllOfANameItsLevelTellsApart",
                  {"xianqu", "", ""},
                  Reading::Pinyin,
                  {"西安区"},
                  {{"", "", "西安区"}}},
        MeantCase{"WithTheLevel",
                  {"北京", "chaoyangqu", ""},
                  Reading::Pinyin,
                  {"朝阳区"},
                  {{"北京", "北京", "朝阳区"}}},
        MeantCase{"WithTheLevelInTheCountyBox",
                  {"北京", "北京", "Chao Yang Qu"},
                  Reading::Pinyin,
                  {"朝阳区"},
                  {{"北京", "北京", "朝阳区"}}},
        // 朝阳区 of 北京 and of 长春, and 潮阳区 of 汕头: each, and the rows say which.
        MeantCase{"SharedByDivisionsOfTwoNames",
                  {"chaoyangqu", "", ""},
                  Reading::Pinyin,
                  {"朝阳区", "潮阳区"},
                  {{"", "", "朝阳区"}, {"广东", "汕头", "潮阳区"}}},
        MeantCase{
            "ThePlacesOwnReading", {"chongqing", "", ""}, Reading::Pinyin, {"重庆"}, {{"重庆", "", ""}}},
        MeantCase{"ThePlacesOwnReadingOfAPolyphone",
                  {"changsha", "", ""},
                  Reading::Pinyin,
                  {"长沙"},
                  {{"湖南", "长沙", ""}}},
        MeantCase{"UmlautTypedAsV", {"lvliang", "", ""}, Reading::Pinyin, {"吕梁"}, {{"山西", "吕梁", ""}}},
        MeantCase{"ProvinceAndCityBoxes",
                  {"shanghai", "pudong", ""},
                  Reading::Pinyin,
                  {"上海 浦东"},
                  {{"上海", "上海", "浦东新区"}}}),
    [](const testing::TestParamInfo<MeantCase>& info) { return std::string(info.param.name); });

// Letters are read as the initials of a name's syllables; with no other box the higher level wins,
// gz giving 贵州, while inside 广东 gz gives 广州.
INSTANTIATE_TEST_SUITE_P(
    Initials, NamesReadOtherwise,
    testing::Values(
        MeantCase{"Lower", {"bj", "", ""}, Reading::Pinyin, {"北京"}, {{"北京市", "", ""}}},
        MeantCase{"Capitals", {"BJ", "", ""}, Reading::Pinyin, {"北京"}, {{"北京市", "", ""}}},
        // The province before the cities of the same initials (广州 is gz too).
        MeantCase{"TheHighestLevelFirst", {"gz", "", ""}, Reading::Pinyin, {"贵州"}, {{"贵州", "", ""}}},
        MeantCase{
            "WithinTheProvince", {"广东", "gz", ""}, Reading::Pinyin, {"广州"}, {{"广东", "广州", ""}}}),
    [](const testing::TestParamInfo<MeantCase>& info) { return std::string(info.param.name); });

// Several names in one box, split by a blank, a slash or nothing at all, are read down the levels
// in turn, and readAs reports them as one string.
INSTANTIATE_TEST_SUITE_P(Joined, NamesReadOtherwise,
                         testing::Values(MeantCase{"WithABlank",
                                                   {"Beijing Chaoyang", "", ""},
                                                   Reading::Pinyin,
                                                   {"北京朝阳"},
                                                   {{"北京", "北京", "朝阳区"}}},
                                         MeantCase{"WithASlash",
                                                   {"shanghai / pudong", "", ""},
                                                   Reading::Pinyin,
                                                   {"上海浦东"},
                                                   {{"上海", "上海", "浦东新区"}}},
                                         MeantCase{"WithNothingBetween",
                                                   {"guangdongguangzhoutianhe", "", ""},
                                                   Reading::Pinyin,
                                                   {"广东广州天河"},
                                                   {{"广东", "广州", "天河区"}}}),
                         [](const testing::TestParamInfo<MeantCase>& info) {
                             return std::string(info.param.name);
                         });

// Characters that sound like a name, or differ from one name by a single character within the
// scope the other boxes set, are read as that name with Reading::SimilarName.
INSTANTIATE_TEST_SUITE_P(
    Homophones, NamesReadOtherwise,
    testing::Values(
        MeantCase{"GuangzhouWithAnotherZhou",
                  {"广洲", "", ""},
                  Reading::SimilarName,
                  {"广州"},
                  {{"广东", "广州", ""}}},
        MeantCase{"Zhengzhou", {"郑洲", "", ""}, Reading::SimilarName, {"郑州"}, {{"河南", "郑州", ""}}},
        MeantCase{"Harbin", {"哈尔宾", "", ""}, Reading::SimilarName, {"哈尔滨"}, {{"黑龙江", "哈尔滨", ""}}},
        MeantCase{
            "WithTheLevel", {"河南", "郑洲市", ""}, Reading::SimilarName, {"郑州市"}, {{"河南", "郑州", ""}}},
        // 潮阳区 is 汕头's; within 北京 the same sound is 朝阳区.
        MeantCase{"WithinTheScopeOfTheOtherBoxes",
                  {"北京", "", "潮阳区"},
                  Reading::SimilarName,
                  {"朝阳区"},
                  {{"北京", "北京", "朝阳区"}}},
        // No name within 重庆 sounds like 巴东区, but 巴南区 is one character away.
        MeantCase{"OneCharacterAwayWithinTheScope",
                  {"重庆", "重庆", "巴东区"},
                  Reading::SimilarName,
                  {"巴南区"},
                  {{"重庆", "重庆", "巴南区"}}}),
    [](const testing::TestParamInfo<MeantCase>& info) { return std::string(info.param.name); });

// A query whose names exist as typed; only whether it finds places and how it is read are checked.
struct AsTypedCase
{
    const char* name;
    places::PlaceQuery typed;
};

class NamesThatExistAsTyped : public testing::TestWithParam<AsTypedCase>
{
};

// A name found as typed is never read as another of its sound or spelling.
TEST_P(NamesThatExistAsTyped, AreNeverReadOtherwise)
{
    const places::Matches matches = places::match(national(), GetParam().typed);

    EXPECT_FALSE(matches.empty());
    // Neither pinyin nor a similar name may be reported, and readAs stays empty, even for 潮阳区,
    // whose sound 朝阳区 shares.
    EXPECT_NE(matches.reading(), Reading::Pinyin);
    EXPECT_NE(matches.reading(), Reading::SimilarName);
    EXPECT_TRUE(matches.readAs().empty());
}

// 廣州 in traditional characters still counts as found as typed.
INSTANTIATE_TEST_SUITE_P(, NamesThatExistAsTyped,
                         testing::Values(AsTypedCase{"ACity", {"广州", "", ""}},
                                         AsTypedCase{"ACountySharingItsSound", {"", "", "潮阳区"}},
                                         AsTypedCase{"TheOtherOfTwoSounds", {"山西", "", ""}},
                                         AsTypedCase{"AStreet", {"", "", "朝内大街"}},
                                         AsTypedCase{"TraditionalCharacters", {"廣州", "", ""}}),
                         [](const testing::TestParamInfo<AsTypedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(NamesThatMeanNothing, StayUnanswered)
{
    // Two characters one away from names across the whole country (七星, 娄星) are no reading of them.
    EXPECT_TRUE(places::match(national(), {"火星", "", ""}).empty());
    // xyzzy is the pinyin of no name, so it finds nothing either.
    EXPECT_TRUE(places::match(national(), {"xyzzy", "", ""}).empty());
}

// count is the expected number of matches; the other fields describe the first one.
struct RegionCase
{
    const char* name;
    places::PlaceQuery typed;
    std::size_t count;
    std::string province;
    std::string city;
    std::string postcode; // of the first place
};

void PrintTo(const RegionCase& regionCase, std::ostream* out)
{
    printQuery(regionCase.typed, out);
}

class PlacesBeyondTheMainland : public testing::TestWithParam<RegionCase>
{
};

TEST_P(PlacesBeyondTheMainland, AnswerWithTheirCodesOrWhyThereIsNone)
{
    const RegionCase& regionCase = GetParam();

    const places::Matches matches = places::match(national(), regionCase.typed);

    // ASSERT ends the test when the count is wrong, so front() below is never reached on an empty
    // answer.
    ASSERT_EQ(matches.size(), regionCase.count);
    const places::Place& first = *matches.slice(0, 1).front();
    EXPECT_EQ(first.province, regionCase.province);
    EXPECT_EQ(first.city, regionCase.city);
    EXPECT_EQ(first.postcode, regionCase.postcode);
}

// Hong Kong and Macau each give one place whose postcode field holds a word instead of digits,
// while Taiwan's places carry three-digit codes; traditional spellings find the same places as
// simplified ones, 台湾 and 臺灣 both giving 371.
INSTANTIATE_TEST_SUITE_P(
    , PlacesBeyondTheMainland,
    testing::Values(
        RegionCase{"HongKong", {"香港", "", ""}, 1, "香港特别行政区", "香港特别行政区", "无"},
        RegionCase{"MacauTraditional", {"澳門", "", ""}, 1, "澳门特别行政区", "澳门特别行政区", "无"},
        RegionCase{"MacauInTheCityBox", {"", "澳门", ""}, 1, "澳门特别行政区", "澳门特别行政区", "无"},
        RegionCase{"Taiwan", {"台湾", "", ""}, 371, "台湾省", "台北市", "100"},
        RegionCase{"TaiwanTraditional", {"臺灣", "", ""}, 371, "台湾省", "台北市", "100"},
        RegionCase{"TaipeiTraditional", {"臺北", "", ""}, 12, "台湾省", "台北市", "100"},
        RegionCase{"ACountyOfTaiwan", {"台湾", "高雄", ""}, 40, "台湾省", "高雄市", "800"},
        RegionCase{"ATownship", {"台湾", "台北", "大安区"}, 1, "台湾省", "台北市", "106"},
        RegionCase{"ACodeWithinTaiwan", {"台湾", "", "100"}, 1, "台湾省", "台北市", "100"},
        RegionCase{"ACodeNoMainlandCodeBeginsWith", {"", "", "970"}, 1, "台湾省", "花莲县", "970"}),
    [](const testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.name); });

TEST(ThreeDigits, ThatAreATaiwaneseCodeAndBeginMainlandOnesFindBoth)
{
    const places::Matches mainland = places::match(national(), {"北京", "", "100"});

    const places::Matches matches = places::match(national(), {"100", "", ""});

    // The bare code finds every place of {"北京", "", "100"} plus exactly one Taiwanese place, which
    // is ranked first.
    ASSERT_EQ(matches.size(), mainland.size() + 1);
    const std::vector<const places::Place*> first = matches.slice(0, 2);
    EXPECT_EQ(first[0]->province, "台湾省");
    EXPECT_EQ(first[0]->postcode, "100");
    EXPECT_EQ(first[1]->province, "北京市");
    // Three digits alone are read as a postcode, not as a name.
    EXPECT_EQ(matches.reading(), Reading::Postcode);
}

TEST(ThreeDigits, WithinAMainlandProvinceFindOnlyItsCodes)
{
    const places::Matches matches = places::match(national(), {"北京", "", "100"});

    ASSERT_FALSE(matches.empty());
    // Inside a mainland province the Taiwanese 100 is left out, so every place lies in 北京市.
    for (const places::Place* place : matches.slice(0, matches.size()))
        EXPECT_EQ(place->province, "北京市");
}

struct WhereCase
{
    const char* name;
    places::PlaceQuery typed;
    // Which of province, city and county the rows must name.
    places::Matches::Naming naming;
};

void PrintTo(const WhereCase& whereCase, std::ostream* out)
{
    printQuery(whereCase.typed, out);
}

class RowsInOneCounty : public testing::TestWithParam<WhereCase>
{
};

TEST_P(RowsInOneCounty, SayWhereWhenTheFirstBoxesLeaveItOpen)
{
    const places::Matches matches = places::match(national(), GetParam().typed);

    ASSERT_FALSE(matches.empty());
    EXPECT_EQ(matches.naming().province, GetParam().naming.province);
    EXPECT_EQ(matches.naming().city, GetParam().naming.city);
    EXPECT_EQ(matches.naming().county, GetParam().naming.county);
}

// In these cases a level is named when its box is left empty, and the county is named unless both
// the province and the city boxes are filled.
INSTANTIATE_TEST_SUITE_P(
    , RowsInOneCounty,
    testing::Values(WhereCase{"NoProvinceNoCity", {"", "", "朝内大街"}, {true, true, true}},
                    WhereCase{"NoCity", {"北京", "", "朝内大街"}, {false, true, true}},
                    WhereCase{"ACountyAlone", {"", "", "东城区"}, {true, true, true}},
                    WhereCase{"BothTyped", {"北京", "北京", "朝内大街"}, {false, false, false}}),
    [](const testing::TestParamInfo<WhereCase>& info) { return std::string(info.param.name); });

// A pinyin file's text and the line where its first error should be reported.
struct FileCase
{
    const char* name;
    std::string text;
    int line; // of the first error; 0 for none
};

void PrintTo(const FileCase& fileCase, std::ostream* out)
{
    *out << fileCase.name;
}

class PinyinFiles : public testing::TestWithParam<FileCase>
{
};

TEST_P(PinyinFiles, ReportTheirFirstMalformedLine)
{
    std::istringstream in(GetParam().text);
    places::PinyinNames names;

    // Rows have four tab-separated fields, province, city, county and the toneless syllables
    // separated by blanks, one syllable per character, as ASyllableShort shows; '#' starts a
    // comment line.
    const std::vector<places::LineError> errors = names.readDivisions(in, national());

    if (GetParam().line == 0) {
        EXPECT_TRUE(errors.empty());
    } else {
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front().line, GetParam().line);
        // Any error leaves the names empty, so a file is taken whole or not at all.
        EXPECT_TRUE(names.empty());
    }
}

// 火星省 is not in the catalogue, so its row is skipped without error; a county without its city,
// tone marks and a row of three fields are each errors.
INSTANTIATE_TEST_SUITE_P(
    , PinyinFiles,
    testing::Values(FileCase{"Sound", "# a comment\n北京市\t\t\tbei jing shi\n", 0},
                    FileCase{"ADivisionWithoutOfficesIsSkipped", "火星省\t\t\thuo xing sheng\n", 0},
                    FileCase{"ASyllableShort", "北京市\t\t\tbei jing shi\n北京市\t北京市\t\tbei jing\n", 2},
                    FileCase{"TonesLeftIn", "北京市\t\t\tběi jīng shì\n", 1},
                    FileCase{"ACountyWithoutItsCity", "北京市\t\t东城区\tdong cheng qu\n", 1},
                    FileCase{"ThreeFields", "北京市\t\tbei jing shi\n", 1}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(RegionFiles, RefuseACodeThatIsNotThreeDigits)
{
    // The fourth field, the code, has four digits and is refused.
    std::istringstream in("台湾省\t台北市\t中正区\t1000\t臺北市\t中正區\n");
    places::OtherRegions regions;

    const std::vector<places::LineError> errors = regions.read(in);

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().line, 1);
    // The only row was refused, so no place is kept.
    EXPECT_TRUE(regions.places().empty());
}

} // namespace
