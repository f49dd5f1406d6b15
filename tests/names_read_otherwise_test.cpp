// Names read otherwise, served by the bundled service over the national data and listed through the
// client's engine: pinyin, initials, pinyin joined, homophones, Taiwan, Hong Kong and Macau, and rows that
// say where and what they were read as.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "places/data_files.h"
#include "query/gbk.h"
#include "query/postcode_service.h"
#include "service_pages.h"

namespace {

// One InProcessService over the national data serves the whole suite: it starts once before the
// first test and is reset after the last, so every test shares it.
class NationalService : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_service = std::make_unique<InProcessService>(places::DataFiles{}); }
    static void TearDownTestSuite() { s_service.reset(); }

    static std::unique_ptr<InProcessService> s_service;
};
std::unique_ptr<InProcessService> NationalService::s_service;

struct ListCase
{
    const char* name;
    places::PlaceQuery typed;
    // Only the head of the listing is compared with these rows; any rows after them are not
    // checked.
    std::vector<ListedRow> firstRows;
    std::string pageSays; // on the service's page; empty when nothing is read otherwise
};

// gtest prints a failing parameter through PrintTo; only the typed query is shown, in the form
// places::PrintTo gives it.
void PrintTo(const ListCase& listCase, std::ostream* out)
{
    places::PrintTo(listCase.typed, out);
}

class NamesReadOtherwise : public NationalService, public testing::WithParamInterface<ListCase>
{
};

TEST_P(NamesReadOtherwise, ListRowsThatSayWhatTheyWereReadAs)
{
    const ListCase& listCase = GetParam();

    // Page 1 is listed through the client's engine, with any messages it shows collected in the
    // listing.
    const Listing listing = listPage(s_service->baseUrl(), listCase.typed, 1);

    EXPECT_TRUE(listing.messages.empty());
    ASSERT_GE(listing.rows.size(), listCase.firstRows.size());
    // Only the first firstRows.size() rows are compared, after the ASSERT_GE above has made sure
    // that many exist.
    EXPECT_EQ(std::vector<ListedRow>(listing.rows.begin(), listing.rows.begin() + listCase.firstRows.size()),
              listCase.firstRows);
    // A second request fetches the raw page, with the three typed names converted to GBK, to check
    // what the page itself says about how it read them.
    const query::PostcodeService service(s_service->baseUrl());
    const std::string page = service.get(service.pageUrl(1, query::gbkFromUtf8(listCase.typed.province),
                                                         query::gbkFromUtf8(listCase.typed.city),
                                                         query::gbkFromUtf8(listCase.typed.county)));
    // When nothing should be read otherwise, the page must hold no "查找</p>" at all; otherwise it
    // must contain the expected phrase.
    if (listCase.pageSays.empty())
        EXPECT_EQ(page.find("查找</p>"), std::string::npos);
    else
        EXPECT_NE(page.find(listCase.pageSays), std::string::npos);
}

// The empty prefix and the name generator make each case's name field the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    , NamesReadOtherwise,
    testing::Values(
        ListCase{"Pinyin",
                 {"beijing", "", ""},
                 {{"北京 北京市东城区 东长安街1号东方广场W2B2-107 东方广场邮政所", "100001"}},
                 "按「北京」查找"},
        ListCase{"Initials",
                 {"BJ", "", ""},
                 {{"北京 北京市东城区 东长安街1号东方广场W2B2-107 东方广场邮政所", "100001"}},
                 "按「北京」查找"},
        ListCase{"PinyinJoinedInOneBox",
                 {"Beijing Chaoyang", "", ""},
                 {{"北京朝阳 北京市朝阳区 三里屯工体北路8号 亮马河大厦邮政所", "100004"}},
                 "按「北京朝阳」查找"},
        ListCase{"PinyinInTwoBoxes",
                 {"shanghai", "pudong", ""},
                 {{"上海 浦东 上海市浦东新区 东昌路518号 陆家嘴邮政支局", "200120"}},
                 "按「上海 浦东」查找"},
        ListCase{"Homophone",
                 {"广洲", "", ""},
                 {{"广州 广东省广州市番禺区 外环东路382号（生活区）小型公建工程2房屋一楼西面（自编1号） "
                   "华工邮政所",
                   "510006"}},
                 "按「广州」查找"},
        ListCase{"HomophoneOfThreeCharacters",
                 {"哈尔宾", "", ""},
                 {{"哈尔滨 黑龙江省哈尔滨市南岗区 东大直街328号 南岗邮政支局", "150001"}},
                 "按「哈尔滨」查找"},
        ListCase{
            "HongKong", {"香港", "", ""}, {{"香港不使用邮政编码，寄往香港的邮件无需填写邮编", "无"}}, ""},
        ListCase{"Macau", {"澳门", "", ""}, {{"澳门不使用邮政编码，寄往澳门的邮件无需填写邮编", "无"}}, ""},
        ListCase{"Taiwan", {"台湾", "", ""}, {{"台北市中正区 臺北市中正區", "100"}}, ""},
        ListCase{
            "TaipeiInTraditionalCharacters", {"臺北", "", ""}, {{"台北市中正区 臺北市中正區", "100"}}, ""},
        ListCase{"ATaiwaneseCode", {"台湾", "", "106"}, {{"台北市 臺北市大安區", "106"}}, ""},
        ListCase{"ThreeDigitsOfTaiwanAndOfTheMainland",
                 {"100", "", ""},
                 {{"台湾省台北市中正区 臺北市中正區", "100"},
                  {"北京市东城区 东长安街1号东方广场W2B2-107 东方广场邮政所", "100001"}},
                 ""},
        ListCase{"AStreetWithoutProvinceOrCity",
                 {"", "", "朝内大街"},
                 {{"北京市东城区 朝内大街300号 东四邮政支局", "100010"},
                  {"北京市东城区 朝内大街89号 朝内邮政所", "100010"}},
                 ""},
        ListCase{"ANameThatExistsAsTyped",
                 {"广东", "广州", "天河"},
                 {{"先烈东路304 沙河邮政支局", "510500"}},
                 ""}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// A name with no match and no other reading lists nothing and shows the single message 失败.
TEST_F(NationalService, ANameThatMeansNothingStillFails)
{
    const Listing listing = listPage(s_service->baseUrl(), {"火星", "", ""}, 1);

    EXPECT_TRUE(listing.rows.empty());
    EXPECT_EQ(listing.messages, std::vector<std::string>{"失败"});
}

} // namespace
