// Addresses as people paste them, with labels, names, phones, the country and a postcode around them, in
// any box: read against the national data through the client's engine and through the batch command, each
// put under the divisions it names, and never under a person's name.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "places/matches.h"
#include "places/query_reading.h"
#include "service_pages.h"
#include "temp_dir.h"

namespace {

constexpr char kShippedData[] = SHIPPED_DATA_FILE;
constexpr char kShippedNames[] = SHIPPED_NAMES_FILE;
constexpr char kShippedTowns[] = SHIPPED_TOWNS_FILE;

struct PastedCase
{
    const char* name;
    places::PlaceQuery typed;
    // Where the first place is; an empty city or county is not checked.
    std::string province;
    std::string city;
    std::string county;
    const char* kind; // the batch command's word for the reading
};

void PrintTo(const PastedCase& pasted, std::ostream* out)
{
    places::PrintTo(pasted.typed, out);
}

const PastedCase kCases[] = {
    {"NameAndMobileBefore",
     {"张三 13812345678 北京市东城区朝内大街300号", "", ""},
     "北京市",
     "北京市",
     "东城区",
     "same address"},
    {"LabelsWithColons",
     {"收件人：李四，电话：0571-88886666，地址：浙江省杭州市西湖区文三路478号", "", ""},
     "浙江省",
     "杭州市",
     "西湖区",
     "county only"},
    {"LabelsWithoutColons",
     {"姓名 赵六 电话 010-65121234 地址 上海市黄浦区南京东路200号", "", ""},
     "上海市",
     "上海市",
     "黄浦区",
     "county only"},
    {"ShopExportWithSemicolonsAndBlanks",
     {"收货人:欧阳娜娜;手机号码:15912345678;所在地区:四川省 成都市 武侯区;详细地址:人民南路四段1号", "", ""},
     "四川省",
     "成都市",
     "武侯区",
     "same road"},
    {"TheCountry", {"中国北京市朝阳区建国路88号", "", ""}, "北京市", "北京市", "朝阳区", "same address"},
    {"TheCountryInFullAndAPostcodeBehind",
     {"中华人民共和国 湖南省长沙市岳麓区麓山南路932号 410083", "", ""},
     "湖南省",
     "长沙市",
     "岳麓区",
     "same road"},
    {"NameAndPhoneBehind",
     {"北京市东城区朝内大街300号 张三 138-1234-5678", "", ""},
     "北京市",
     "北京市",
     "东城区",
     "same address"},
    {"BracketsAndInternationalPhone",
     {"（王五）+86 139 1234 5678 / 广东省广州市天河区体育西路103号", "", ""},
     "广东省",
     "广州市",
     "天河区",
     "county only"},
    {"PersonWhoseNameBeginsLikeACounty",
     {"南宫雪 江西省九江市浔阳区庐山路", "", ""},
     "江西省",
     "九江市",
     "浔阳区",
     "county only"},
    {"PersonWhoseNameIsACountysShortName",
     {"黄梅 江西省九江市浔阳区庐山路", "", ""},
     "江西省",
     "九江市",
     "浔阳区",
     "county only"},
    {"AddressInTheThirdBoxNamesItsProvince",
     {"", "", "河南省驻马店市泌阳县赊湾街幸福路99号"},
     "河南省",
     "驻马店市",
     "泌阳县",
     "same road"},
    {"AddressInTheThirdBoxIsNoCountysNamesake",
     {"", "", "河北省沧州市沧县捷地镇捷地村"},
     "河北省",
     "沧州市",
     "沧县",
     "same road"},
    {"AddressInTheSecondBoxNamesItsCity",
     {"", "西安市灞桥区酒十路2号", ""},
     "陕西省",
     "西安市",
     "灞桥区",
     "same address"},
    {"ProvinceThenAStreetNamedAfterACity", {"", "", "广东省北京路"}, "广东省", "广州市", "", "same road"},
    {"PastedInTheThirdBox",
     {"", "", "张三 13812345678 江苏省南京市鼓楼区中山北路100号"},
     "江苏省",
     "南京市",
     "鼓楼区",
     "same road"},
    {"PastedBehindNamedDivisions",
     {"北京", "北京", "收件人：李四 北京市东城区朝内大街300号"},
     "北京市",
     "北京市",
     "东城区",
     "same address"},
    {"RestFoundNowhereGivesTheCity", {"吉林省吉林市小皇村", "", ""}, "吉林省", "吉林市", "", "city only"},
    {"CountyLevelCityUnderItsProvince",
     {"海南省文昌市某路1号", "", ""},
     "海南省",
     "文昌市",
     "文昌市",
     "county only"},
    {"CityShortNameJoinedToItsCounty",
     {"哈尔滨道里区", "", ""},
     "黑龙江省",
     "哈尔滨市",
     "道里区",
     "division"},
    {"CityThenACountyThatBeginsWithCity",
     {"青岛市南区香港中路", "", ""},
     "山东省",
     "青岛市",
     "市南区",
     "same road"},
    {"CountyNameUniqueInTheCountry", {"河北区", "", ""}, "天津市", "天津市", "河北区", "division"},
    {"PlaceholderOfTheTables",
     {"湖北省省直辖县级行政区划仙桃市", "", ""},
     "湖北省",
     "仙桃市",
     "仙桃市",
     "division"},
    {"OlderCityName", {"襄樊", "", ""}, "湖北省", "襄阳市", "", "division"},
    {"CityNamedLikeItsProvinceAfterIt", {"吉林吉林市", "", ""}, "吉林省", "吉林市", "", "division"},
    {"CityNamedLikeItsProvinceAlone", {"吉林市", "", ""}, "吉林省", "吉林市", "", "division"},
    {"EverydayCityName", {"内蒙古", "呼市", ""}, "内蒙古自治区", "呼和浩特市", "", "division"},
};

// The divisions a place was found in, against those the case expects (an empty city or county is any).
void expectWhere(const std::string& province, const std::string& city, const std::string& county,
                 const PastedCase& pasted)
{
    EXPECT_EQ(province, pasted.province) << pasted.name;
    EXPECT_TRUE(pasted.city.empty() || city == pasted.city) << pasted.name << ": " << city;
    EXPECT_TRUE(pasted.county.empty() || county == pasted.county) << pasted.name << ": " << county;
}

class PastedThroughTheClient : public ServiceSuite<kShippedData, kShippedNames, kShippedTowns>,
                               public testing::WithParamInterface<PastedCase>
{
};

// The client lists first the place the reading puts first, and that place lies where the address says.
TEST_P(PastedThroughTheClient, ListsAPlaceOfTheDivisionsItNamesFirst)
{
    const PastedCase& pasted = GetParam();

    const places::Matches matches = places::match(catalogue(), pasted.typed);
    const Listing listing = listPage(s_service->baseUrl(), pasted.typed, 1);

    ASSERT_FALSE(matches.empty());
    ASSERT_FALSE(listing.rows.empty());
    const places::Place& first = *matches.slice(0, 1).front();
    EXPECT_EQ(listing.rows.front().second, first.postcode);
    EXPECT_NE(listing.rows.front().first.find(first.place), std::string::npos) << listing.rows.front().first;
    expectWhere(first.province, first.city, first.county, pasted);
}

INSTANTIATE_TEST_SUITE_P(, PastedThroughTheClient, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PastedCase>& info) {
                             return std::string(info.param.name);
                         });

std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');)
        fields.push_back(field);
    return fields;
}

// The whole table through the command in one run, on the national data it reads by default: each line's
// divisions and how it was read.
TEST(PastedThroughTheCommand, PutsEachLineUnderTheDivisionsItNames)
{
    TempDir dir;
    std::string input;
    // One pasted text a line, the boxes' values as a person would paste them together.
    for (const PastedCase& pasted : kCases) {
        std::string line;
        for (const std::string& value : {pasted.typed.province, pasted.typed.city, pasted.typed.county}) {
            if (!value.empty())
                line += (line.empty() ? "" : " ") + value;
        }
        input += line + "\n";
    }
    SpawnActions actions;
    actions.open(STDIN_FILENO, dir.write("in", input), O_RDONLY)
        .open(STDOUT_FILENO, dir.file("out"), O_WRONLY | O_CREAT)
        .open(STDERR_FILENO, dir.file("err"), O_WRONLY | O_CREAT);

    ASSERT_EQ(waitForExit(spawnProgram(BATCH_EXECUTABLE, {}, actions)), 0) << readAll(dir.file("err"));

    std::istringstream out(readAll(dir.file("out")));
    for (const PastedCase& pasted : kCases) {
        std::string line;
        ASSERT_TRUE(std::getline(out, line)) << pasted.name;
        const std::vector<std::string> fields = fieldsOf(line);
        ASSERT_EQ(fields.size(), 7u) << line;
        expectWhere(fields[2], fields[3], fields[4], pasted);
        EXPECT_EQ(fields[6], pasted.kind) << pasted.name;
    }
}

} // namespace
