// The bundled service with the national data it ships: the whole file loads, each office is filed under its
// division of 2023 (older units' offices where those units went), known offices come with their codes, a
// town, street or office in the third box finds its offices, queries page to their end through the client's
// engine, the index picks exactly what a scan of every place picks, and the broadest query is cut where the
// client's page count still agrees with its pages.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "places/catalogue.h"
#include "places/division_names.h"
#include "places/query_reading.h"
#include "query/gbk.h"
#include "query/page_counting.h"
#include "query/postcode_service.h"
#include "service/result_html.h"
#include "service_pages.h"

namespace {

bool samePlace(const places::Place& a, const places::Place& b)
{
    return a.province == b.province && a.city == b.city && a.county == b.county && a.place == b.place &&
           a.postcode == b.postcode;
}

// The matching rule by its letter, over every place in order: each value, without blanks at its ends, empty
// or a prefix of the name at its level; when the third value begins no county's name there, the places of
// the chosen cities whose place text holds it, those whose office's own name holds it first.
std::vector<const places::Place*> scan(const std::vector<places::Place>& places,
                                       const places::PlaceQuery& typed)
{
    const places::PlaceQuery query{std::string(places::trimBlanks(typed.province)),
                                   std::string(places::trimBlanks(typed.city)),
                                   std::string(places::trimBlanks(typed.county))};
    auto prefix = [](const std::string& name, const std::string& value) { return name.rfind(value, 0) == 0; };
    std::vector<const places::Place*> picked;
    for (const places::Place& place : places) {
        if (prefix(place.province, query.province) && prefix(place.city, query.city) &&
            prefix(place.county, query.county))
            picked.push_back(&place);
    }
    if (!picked.empty() || query.county.empty())
        return picked;
    // The offices whose own name, after the place's last blank, holds the text come first.
    std::vector<const places::Place*> otherNames;
    for (const places::Place& place : places) {
        if (!prefix(place.province, query.province) || !prefix(place.city, query.city) ||
            place.place.find(query.county) == std::string::npos)
            continue;
        const std::string ownName = place.place.substr(place.place.rfind(' ') + 1);
        (ownName.find(query.county) != std::string::npos ? picked : otherNames).push_back(&place);
    }
    picked.insert(picked.end(), otherNames.begin(), otherNames.end());
    return picked;
}

// The rows of places picked for the typed values: when they lie in several counties, each place is led by
// its county, and by its city and province where several were picked or the value was empty, each name once.
std::vector<ListedRow> rowsOf(const std::vector<const places::Place*>& places,
                              const places::PlaceQuery& typed)
{
    std::set<std::string> provinces;
    std::set<std::string> cities;
    std::set<std::string> counties;
    for (const places::Place* place : places) {
        provinces.insert(place->province);
        cities.insert(place->province + place->city);
        counties.insert(place->province + place->city + place->county);
    }
    const bool leadCounty = counties.size() > 1;
    const bool leadCity = leadCounty && (typed.city.empty() || cities.size() > 1);
    const bool leadProvince = leadCounty && (typed.province.empty() || provinces.size() > 1);
    std::vector<ListedRow> rows;
    for (const places::Place* place : places) {
        std::string lead = leadProvince ? place->province : "";
        if (leadCity && place->city != place->province)
            lead += place->city;
        if (leadCounty && !(leadCity && place->city != place->province && place->county == place->city))
            lead += place->county;
        rows.emplace_back(lead.empty() ? place->place : lead + " " + place->place, place->postcode);
    }
    return rows;
}

TEST(ShippedData, LoadsWithoutAnErrorLineAndKeepsTheFileOrder)
{
    places::Catalogue catalogue;
    const std::vector<places::LineError> errors = catalogue.readFile(SHIPPED_DATA_FILE);
    ASSERT_TRUE(errors.empty()) << errors.size() << " errors, the first in line " << errors.front().line
                                << ": " << errors.front().reason;

    const std::vector<places::Place> inFile = placesOfFile(SHIPPED_DATA_FILE);
    EXPECT_GT(inFile.size(), 50000u);
    ASSERT_EQ(catalogue.places().size(), inFile.size());
    const auto mismatch =
        std::mismatch(inFile.begin(), inFile.end(), catalogue.places().begin(), samePlace).first;
    EXPECT_EQ(mismatch, inFile.end()) << "first difference at place " << (mismatch - inFile.begin());
}

using Division = std::tuple<std::string, std::string, std::string>; // province, city, county

// The divisions of 2023 as towns.tsv beside the data names them: every county of 2023 has towns there.
std::set<Division> divisionsOfTowns()
{
    const std::string data = SHIPPED_DATA_FILE;
    std::ifstream file(data.substr(0, data.rfind('/') + 1) + "towns.tsv");
    std::set<Division> divisions;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream split(line);
        std::string province, city, county;
        std::getline(split, province, '\t');
        std::getline(split, city, '\t');
        std::getline(split, county, '\t');
        divisions.emplace(province, city, county);
    }
    return divisions;
}

// But for the few whose county the converter could not tell from their records (data/README.md
// lists them), which keep their city as their county.
TEST(ShippedData, FilesEachOfficeUnderADivisionOf2023)
{
    const std::set<Division> divisions = divisionsOfTowns();
    ASSERT_GT(divisions.size(), 2800u);
    std::size_t unplaced = 0;
    for (const places::Place& place : placesOfFile(SHIPPED_DATA_FILE)) {
        if (divisions.count({place.province, place.city, place.county}) == 0) {
            ++unplaced;
            EXPECT_EQ(place.county, place.city) << place.province << " " << place.city << " " << place.place;
        }
    }
    EXPECT_EQ(unplaced, 18u);
}

struct FiledDivision
{
    Division division;
    std::size_t offices;
};

void PrintTo(const FiledDivision& filed, std::ostream* out)
{
    *out << std::get<0>(filed.division) << " " << std::get<1>(filed.division) << " "
         << std::get<2>(filed.division);
}

using FiledOffices = testing::TestWithParam<FiledDivision>;

TEST_P(FiledOffices, AreTheOfficesOfTheAreaItNamesToday)
{
    const FiledDivision& filed = GetParam();
    const std::vector<places::Place> places = placesOfFile(SHIPPED_DATA_FILE);
    const auto offices = std::count_if(places.begin(), places.end(), [&filed](const places::Place& place) {
        return Division(place.province, place.city, place.county) == filed.division;
    });
    EXPECT_EQ(static_cast<std::size_t>(offices), filed.offices);
}

// The divisions that hold the offices once filed under older or misfiled names, and those names, which
// hold none now.
INSTANTIATE_TEST_SUITE_P(
    , FiledOffices,
    testing::Values(
        FiledDivision{{"山东省", "济南市", "莱芜区"}, 34}, // 莱芜市's 莱城区, and 莱芜市 itself
        FiledDivision{{"山东省", "济南市", "钢城区"}, 12},
        FiledDivision{{"天津市", "天津市", "滨海新区"}, 83}, // with 大港区's 26
        FiledDivision{{"山东省", "烟台市", "蓬莱区"}, 30},   // 蓬莱市 and 长岛县
        FiledDivision{{"江西省", "南昌市", "新建区"}, 40},   // with 湾里区's 4
        FiledDivision{{"河北省", "保定市", "雄县"}, 14},     // filed under 雄安新区
        FiledDivision{{"河北省", "保定市", "容城县"}, 10}, FiledDivision{{"河北省", "保定市", "安新县"}, 15},
        FiledDivision{{"浙江省", "杭州市", "临安区"}, 34}, // 3 of them filed as 杭州市 杭州市
        FiledDivision{{"河南省", "济源市", "济源市"}, 26}, // 25 filed under the city 河南省
        FiledDivision{{"山东省", "莱芜市", "莱城区"}, 0}, FiledDivision{{"天津市", "天津市", "大港区"}, 0},
        FiledDivision{{"河北省", "雄安新区", "雄县"}, 0}, FiledDivision{{"浙江省", "杭州市", "杭州市"}, 0},
        FiledDivision{{"河南省", "河南省", "济源市"}, 0}, FiledDivision{{"江西省", "南昌市", "湾里区"}, 0}));

constexpr char kShippedData[] = SHIPPED_DATA_FILE;
using NationalData = ServiceSuite<kShippedData>;

// The suites of cases against the national data.
template <typename Case> class NationalCases : public NationalData, public testing::WithParamInterface<Case>
{
};

struct KnownOffice
{
    places::PlaceQuery typed;
    std::string place;
    std::string postcode;
};

void PrintTo(const KnownOffice& office, std::ostream* out)
{
    places::PrintTo(office.typed, out);
    *out << ": " << office.place;
}

using KnownOffices = NationalCases<KnownOffice>;

TEST_P(KnownOffices, ComeWithTheirCodes)
{
    const KnownOffice& office = GetParam();
    const places::Matches matches = places::match(catalogue(), office.typed);
    std::vector<std::string> codes;
    for (const places::Place* place : matches.slice(0, matches.size())) {
        if (place->place == office.place)
            codes.push_back(place->postcode);
    }
    EXPECT_EQ(codes, std::vector<std::string>{office.postcode});
}

INSTANTIATE_TEST_SUITE_P(
    , KnownOffices,
    testing::Values(KnownOffice{{"北京", "北京", "东城区"}, "朝内大街300号 东四邮政支局", "100010"},
                    KnownOffice{{"上海", "上海", "黄浦"}, "福州路333号 福州路邮政所", "200001"},
                    KnownOffice{{"广西", "南宁", "青秀"}, "桂春路4号 桂春路邮政所", "530021"},
                    // 硚 is outside GB 2312.
                    KnownOffice{{"湖北", "武汉", "硚口区"}, "汉正街三曙街4号 汉正街邮政所", "430031"},
                    KnownOffice{{"贵州", "铜仁", "石阡"}, "本庄镇街139号 本庄邮政支局", "555109"},
                    // A suspended office keeps its place, and its marker.
                    KnownOffice{
                        {"新疆", "乌鲁木齐", "米东"}, "柏杨河乡 柏杨河乡邮政所（假期暂停）", "830019"}));

TEST_F(NationalData, HoldsNoClosedOffice)
{
    for (const places::Place& place : catalogue().places())
        ASSERT_EQ(place.place.find("（撤销）"), std::string::npos) << place.place;
}

// The page as the client gets it, for its summary line.
std::string servedPage(const std::string& baseUrl, const places::PlaceQuery& typed, int32_t page)
{
    const query::PostcodeService postcodeService(baseUrl);
    return postcodeService.get(postcodeService.pageUrl(page, query::gbkFromUtf8(typed.province),
                                                       query::gbkFromUtf8(typed.city),
                                                       query::gbkFromUtf8(typed.county)));
}

struct SearchCase
{
    const char* name;
    places::PlaceQuery typed;
    std::vector<ListedRow> rows;
    std::string summary;
};

void PrintTo(const SearchCase& search, std::ostream* out)
{
    places::PrintTo(search.typed, out);
}

using ThirdBox = NationalCases<SearchCase>;

TEST_P(ThirdBox, FindsTheOfficesOfATownStreetOrOffice)
{
    const SearchCase& search = GetParam();

    const Listing listing = listPage(s_service->baseUrl(), search.typed, 1);

    EXPECT_EQ(listing.rows, search.rows);
    EXPECT_TRUE(listing.messages.empty());
    EXPECT_NE(
        servedPage(s_service->baseUrl(), search.typed, 1).find("<p class=\"summary\">" + search.summary),
        std::string::npos);
}

const ListedRow kDongsi{"朝内大街300号 东四邮政支局", "100010"};
const ListedRow kChaonei{"朝内大街89号 朝内邮政所", "100010"};
const ListedRow kBenzhuang{"本庄镇街139号 本庄邮政支局", "555109"};

INSTANTIATE_TEST_SUITE_P(
    , ThirdBox,
    testing::Values(
        SearchCase{"Street",
                   {"北京", "北京", "朝内大街"},
                   {kDongsi, kChaonei},
                   "在 北京市 的地址中找到 2 处 朝内大街，第 1/1 页"},
        SearchCase{"Town",
                   {"贵州", "铜仁", "本庄镇"},
                   {kBenzhuang},
                   "在 贵州省铜仁市 的地址中找到 1 处 本庄镇，第 1/1 页"},
        // The city left empty: the row says which, though the answer lies in one county.
        SearchCase{"TownInTheWholeProvince",
                   {"贵州", "", "本庄镇"},
                   {{"铜仁市石阡县 本庄镇街139号 本庄邮政支局", "555109"}},
                   "在 贵州省 的地址中找到 1 处 本庄镇，第 1/1 页"},
        SearchCase{"StreetNotACountyThatBeginsAlike",
                   {"湖北", "武汉", "汉正街"},
                   {{"汉正街三曙街4号 汉正街邮政所", "430031"}},
                   "在 湖北省武汉市 的地址中找到 1 处 汉正街，第 1/1 页"},
        SearchCase{"Office",
                   {"北京", "北京", "故宫邮政所"},
                   {{"神武门内西侧厢房 故宫邮政所", "100006"}},
                   "在 北京市 的地址中找到 1 处 故宫邮政所，第 1/1 页"},
        SearchCase{
            "StreetInSeveralCitiesItsOwnOfficesFirst",
            {"", "南", "中山路"},
            {{"福建省南平市建瓯市 中山路436号 中山路邮政支局", "353199"},
             {"福建省南平市建阳区 中山路86号 中山路邮政支局", "354299"},
             {"江苏省南京市玄武区 新街口街道中山路366号 鼓楼邮政支局", "210008"},
             {"江苏省南通市如皋市 如城街道中山路235号 城中邮政支局", "226599"},
             {"江苏省南通市如皋市 如城街道中山路572号 跃西邮政支局", "226599"}},
            "在 江苏省南京市、江苏省南通市、江西省南昌市 等 7 地 的地址中找到 5 处 中山路，第 1/1 页"}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(NationalData, AThirdValueThatBeginsACountysNameKeepsItsCountyMeaning)
{
    const std::vector<places::Place> inFile = placesOfFile(SHIPPED_DATA_FILE);
    std::vector<ListedRow> dongcheng;
    for (const places::Place& place : inFile) {
        if (place.province == "北京市" && place.city == "北京市" && place.county == "东城区")
            dongcheng.emplace_back(place.place, place.postcode);
    }
    ASSERT_EQ(dongcheng.size(), 46u);

    const Listing listing = listPage(s_service->baseUrl(), {"北京", "北京", "东城"}, 3);

    EXPECT_EQ(listing.rows, std::vector<ListedRow>(dongcheng.begin() + 40, dongcheng.end()));
    EXPECT_NE(servedPage(s_service->baseUrl(), {"北京", "北京", "东城"}, 3).find("共 46 个地址，第 3/3 页"),
              std::string::npos);
}

TEST_F(NationalData, APlaceFoundNowhereFailsAsBefore)
{
    const Listing listing = listPage(s_service->baseUrl(), {"北京", "北京", "火星路"}, 1);

    EXPECT_TRUE(listing.rows.empty());
    EXPECT_EQ(listing.messages, std::vector<std::string>{"失败"});
}

// Sent empty, as it once was, the county would ask for every county of the city: the first page would then
// list the places of 江岸区 under the name 硚口区.
TEST_F(NationalData, ACountyNameOutsideGb2312ListsThatCountyAlone)
{
    std::vector<ListedRow> qiaokou;
    for (const places::Place& place : placesOfFile(SHIPPED_DATA_FILE)) {
        if (place.province == "湖北省" && place.city == "武汉市" && place.county == "硚口区")
            qiaokou.emplace_back(place.place, place.postcode);
    }
    ASSERT_GT(qiaokou.size(), 0u);
    const std::size_t firstPage = std::min<std::size_t>(qiaokou.size(), 20);

    const Listing listing = listPage(s_service->baseUrl(), {"湖北", "武汉", "硚口区"}, 1);

    EXPECT_TRUE(listing.messages.empty());
    EXPECT_EQ(listing.rows, std::vector<ListedRow>(qiaokou.begin(), qiaokou.begin() + firstPage));
}

struct PagedQuery
{
    places::PlaceQuery typed;
    std::size_t places;
    int32_t pages;
};

void PrintTo(const PagedQuery& paged, std::ostream* out)
{
    places::PrintTo(paged.typed, out);
}

using PagedToTheEnd = NationalCases<PagedQuery>;

TEST_P(PagedToTheEnd, PagesAgreeWithTheCountAndPastTheLastRepeatIt)
{
    const PagedQuery& paged = GetParam();
    const std::vector<places::Place> inFile = placesOfFile(SHIPPED_DATA_FILE);
    const std::vector<ListedRow> expected = rowsOf(scan(inFile, paged.typed), paged.typed);
    ASSERT_EQ(expected.size(), paged.places);
    RecordingView view(paged.typed.province, paged.typed.city, paged.typed.county);
    const query::PostcodeService postcodeService(s_service->baseUrl());

    EXPECT_EQ(query::discoverPageCount(view, postcodeService, query::StopSignal()), paged.pages);

    for (int32_t page = 1; page <= paged.pages; ++page) {
        const std::size_t first = static_cast<std::size_t>(page - 1) * service::kPlacesPerPage;
        const std::size_t end = std::min(first + service::kPlacesPerPage, expected.size());
        EXPECT_EQ(listPage(s_service->baseUrl(), paged.typed, page).rows,
                  std::vector<ListedRow>(expected.begin() + first, expected.begin() + end))
            << "page " << page;
    }
    EXPECT_EQ(listPage(s_service->baseUrl(), paged.typed, paged.pages + 1).block,
              listPage(s_service->baseUrl(), paged.typed, paged.pages).block);
}

// A city, and a street searched through a city; both end on a page that is not full.
INSTANTIATE_TEST_SUITE_P(, PagedToTheEnd,
                         testing::Values(PagedQuery{{"黑龙江", "七台河", ""}, 45, 3},
                                         PagedQuery{{"北京", "北京", "大街"}, 112, 6}));

using IndexAgainstScan = NationalCases<places::PlaceQuery>;

TEST_P(IndexAgainstScan, PicksThePlacesAScanPicksInTheSameOrder)
{
    const places::PlaceQuery& query = GetParam();
    const std::vector<const places::Place*> scanned = scan(catalogue().places(), query);
    const bool countyMatched =
        std::any_of(scanned.begin(), scanned.end(), [&query](const places::Place* place) {
            return place->county.rfind(places::trimBlanks(query.county), 0) == 0;
        });

    const places::Matches matches = places::match(catalogue(), query);

    ASSERT_EQ(matches.size(), scanned.size());
    EXPECT_EQ(matches.slice(0, matches.size()), scanned);
    // A value before the third that names nothing leaves nothing to search through.
    if (!scanned.empty()) {
        EXPECT_EQ(matches.isPlaceSearch(), !places::trimBlanks(query.county).empty() && !countyMatched);
    }
    // Pages are cut from the runs of the index: each page start, and the last page's short end.
    for (std::size_t first = 0; first < scanned.size(); first += service::kPlacesPerPage) {
        const auto end = scanned.begin() + std::min(first + service::kPlacesPerPage, scanned.size());
        ASSERT_EQ(matches.slice(first, service::kPlacesPerPage), std::vector(scanned.begin() + first, end))
            << "from " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(
    , IndexAgainstScan,
    testing::Values(places::PlaceQuery{"", "", ""}, places::PlaceQuery{"广", "", ""},
                    places::PlaceQuery{"广西", "", ""}, places::PlaceQuery{"", "广州", ""},
                    places::PlaceQuery{"", "", "东"}, places::PlaceQuery{"河", "", "新"},
                    places::PlaceQuery{"北京", "北京", "东城"}, places::PlaceQuery{"", "", "市中区"},
                    places::PlaceQuery{"海南", "", ""}, places::PlaceQuery{"河南", "济源", ""},
                    places::PlaceQuery{"重庆", "", "城"}, places::PlaceQuery{"内蒙古", "呼", ""},
                    places::PlaceQuery{"", "北京", "东城区"}, places::PlaceQuery{"湖北", "武汉", "硚口区"},
                    places::PlaceQuery{"京", "", ""}, places::PlaceQuery{"北京市", "北京市", "东城区 "},
                    places::PlaceQuery{"重庆", "重庆", "沙坪坝"},
                    // The third value as a text inside the places.
                    places::PlaceQuery{"", "", "区"}, places::PlaceQuery{"北京", "", "胡同"},
                    places::PlaceQuery{"重庆", "重庆", "观音桥"}, places::PlaceQuery{"", "南", "中山路"},
                    places::PlaceQuery{"河", "", "邮政所（暂停）"}, places::PlaceQuery{"火星", "", "路"}));

constexpr char kShippedNames[] = SHIPPED_NAMES_FILE;
constexpr char kShippedTowns[] = SHIPPED_TOWNS_FILE;

// The national data as the service serves it by default: with the older names and the towns.
template <typename Case>
class ShippedCases : public ServiceSuite<kShippedData, kShippedNames, kShippedTowns>,
                     public testing::WithParamInterface<Case>
{
};

struct NamedDivisions
{
    const char* name;
    places::PlaceQuery typed;
    std::string province;
    std::string city;
    std::vector<std::string> counties; // every county of the city when empty
    bool cityLeftOpen = false;         // a placeholder in 市: the rows say where, though in one county
};

void PrintTo(const NamedDivisions& named, std::ostream* out)
{
    places::PrintTo(named.typed, out);
}

using NamesPeopleType = ShippedCases<NamedDivisions>;

// Paged to its end through the client, the answer lists every office of the divisions the values name, each
// once, and no other.
TEST_P(NamesPeopleType, ListEveryOfficeOfTheDivisionsTheyName)
{
    const NamedDivisions& named = GetParam();
    std::multiset<ListedRow> expected;
    std::set<std::string> counties;
    for (const places::Place& place : placesOfFile(SHIPPED_DATA_FILE)) {
        if (place.province == named.province && place.city == named.city &&
            (named.counties.empty() ||
             std::find(named.counties.begin(), named.counties.end(), place.county) != named.counties.end())) {
            expected.emplace(place.place, place.postcode);
            counties.insert(place.county);
        }
    }
    ASSERT_FALSE(expected.empty());
    RecordingView view(named.typed.province, named.typed.city, named.typed.county);
    const int32_t pages =
        query::discoverPageCount(view, query::PostcodeService(s_service->baseUrl()), query::StopSignal());
    ASSERT_EQ(pages, static_cast<int32_t>((expected.size() + 19) / 20));

    std::multiset<ListedRow> listed;
    for (int32_t page = 1; page <= pages; ++page) {
        for (const ListedRow& row : listPage(s_service->baseUrl(), named.typed, page).rows) {
            // A row of several counties is led by its county: the place follows the first blank.
            const bool led = counties.size() > 1 || named.cityLeftOpen;
            listed.emplace(led ? row.first.substr(row.first.find(' ') + 1) : row.first, row.second);
        }
    }
    EXPECT_EQ(listed, expected);
}

INSTANTIATE_TEST_SUITE_P(
    , NamesPeopleType,
    testing::Values(
        NamedDivisions{
            "BlanksAtTheEnds", {" 北京 ", "\u3000北京", "东城\u3000"}, "北京市", "北京市", {"东城区"}},
        NamedDivisions{
            "PrefectureAsPeopleWriteIt", {"四川", "凉山州", "西昌"}, "四川省", "凉山彝族自治州", {"西昌市"}},
        NamedDivisions{"AutonomousCountyAsPeopleWriteIt",
                       {"重庆", "重庆", "石柱县"},
                       "重庆市",
                       "重庆市",
                       {"石柱土家族自治县"}},
        NamedDivisions{"CountyCityOf2023", {"西藏", "林芝", "米林市"}, "西藏自治区", "林芝市", {"米林市"}},
        NamedDivisions{"MergedCity", {"山东", "莱芜", ""}, "山东省", "济南市", {"莱芜区", "钢城区"}},
        NamedDivisions{"CountyOfAMergedCity", {"山东", "济南", "钢城"}, "山东省", "济南市", {"钢城区"}},
        NamedDivisions{"OlderCountyName", {"山东", "莱芜市", "莱城区"}, "山东省", "济南市", {"莱芜区"}},
        NamedDivisions{"NewCountyOfOldOnes", {"天津", "天津", "滨海"}, "天津市", "天津市", {"滨海新区"}},
        NamedDivisions{"OldCountyInANewOne", {"天津", "天津", "大港"}, "天津市", "天津市", {"滨海新区"}},
        NamedDivisions{"CountyThatWasTwo", {"山东", "烟台", "蓬莱区"}, "山东省", "烟台市", {"蓬莱区"}},
        NamedDivisions{"CountyThatTookAnother", {"江西", "南昌", "新建"}, "江西省", "南昌市", {"新建区"}},
        NamedDivisions{"CountyOfANewArea", {"河北", "保定", "雄县"}, "河北省", "保定市", {"雄县"}},
        NamedDivisions{"CountyOnceFiledAsItsCity", {"浙江", "杭州", "临安"}, "浙江省", "杭州市", {"临安区"}},
        NamedDivisions{"CityOnceFiledAsItsProvince", {"河南", "济源", ""}, "河南省", "济源市", {"济源市"}},
        NamedDivisions{"TraditionalCharacters", {"廣東", "廣州", "天河"}, "广东省", "广州市", {"天河区"}},
        NamedDivisions{"TwoCountiesOfOneName",
                       {"甘肃", "临夏", "临夏"},
                       "甘肃省",
                       "临夏回族自治州",
                       {"临夏市", "临夏县"}},
        // Older and everyday names reach every office of today's division, not only those whose address
        // still writes them.
        NamedDivisions{
            "OlderCountyNameReachesAllOfToday", {"湖北", "十堰", "郧县"}, "湖北省", "十堰市", {"郧阳区"}},
        NamedDivisions{"EverydayBannerName",
                       {"内蒙古", "兴安盟", "科右前旗"},
                       "内蒙古自治区",
                       "兴安盟",
                       {"科尔沁右翼前旗"}},
        NamedDivisions{"OlderCityName", {"湖北", "襄樊", ""}, "湖北省", "襄阳市", {}},
        NamedDivisions{"EverydayCityName", {"", "呼市", ""}, "内蒙古自治区", "呼和浩特市", {}},
        NamedDivisions{"OlderPrefectureAndItsCounty",
                       {"广西", "柳州地区", "忻城县"},
                       "广西壮族自治区",
                       "来宾市",
                       {"忻城县"}},
        NamedDivisions{"OlderCityOfACountyLevelCity", {"海南", "通什", ""}, "海南省", "五指山市", {}},
        // 深汕特别合作区 is run by 深圳 and filed in 汕尾 海丰县: typed under either city it finds the
        // county, while 深圳 alone lists its own offices only.
        NamedDivisions{
            "ZoneOfOneCityFiledInAnother", {"广东", "深圳", "深汕"}, "广东省", "汕尾市", {"海丰县"}},
        NamedDivisions{
            "ZoneByItsFullName", {"广东", "深圳", "深汕特别合作区"}, "广东省", "汕尾市", {"海丰县"}},
        NamedDivisions{"ZoneWhereItIsFiled", {"广东", "汕尾", "深汕"}, "广东省", "汕尾市", {"海丰县"}},
        NamedDivisions{"CityOfTheZoneAlone", {"广东", "深圳", ""}, "广东省", "深圳市", {}},
        // The placeholders of the official tables are passed over.
        NamedDivisions{"PlaceholderCity", {"北京", "市辖区", "东城区"}, "北京市", "北京市", {"东城区"}, true},
        NamedDivisions{"PlaceholderOfDirectCounties",
                       {"湖北", "省直辖县级行政区划", "仙桃"},
                       "湖北省",
                       "仙桃市",
                       {},
                       true},
        // An address whose rest is found nowhere lists the deepest division it read, whole.
        NamedDivisions{"AddressReadToItsCity", {"吉林省吉林市小皇村", "", ""}, "吉林省", "吉林市", {}},
        NamedDivisions{
            "AddressReadToACountyLevelCity", {"海南省文昌市某路1号", "", ""}, "海南省", "文昌市", {}}),
    [](const testing::TestParamInfo<NamedDivisions>& info) { return std::string(info.param.name); });

struct FirstRow
{
    const char* name;
    places::PlaceQuery typed;
    ListedRow first;
};

void PrintTo(const FirstRow& firstRow, std::ostream* out)
{
    places::PrintTo(firstRow.typed, out);
}

using AnyWayIn = ShippedCases<FirstRow>;

TEST_P(AnyWayIn, PutsTheOfficeFirst)
{
    const Listing listing = listPage(s_service->baseUrl(), GetParam().typed, 1);

    ASSERT_FALSE(listing.rows.empty());
    EXPECT_EQ(listing.rows.front(), GetParam().first);
}

const ListedRow kDongsiOffice{"朝内大街300号 东四邮政支局", "100010"};

INSTANTIATE_TEST_SUITE_P(
    , AnyWayIn,
    testing::Values(
        FirstRow{"AddressInTheThirdBox", {"北京", "北京", "北京市东城区朝内大街300号"}, kDongsiOffice},
        FirstRow{"AddressInTheFirstBox", {"北京市东城区朝内大街300号", "", ""}, kDongsiOffice},
        FirstRow{"AddressWithoutItsProvince", {"东城区朝内大街300号", "", ""}, kDongsiOffice},
        FirstRow{"AnotherHouseNumber", {"北京市东城区朝内大街310号", "", ""}, kDongsiOffice},
        FirstRow{"RecordAsWrittenWithOlderCity",
                 {"山东省莱芜市钢城区莱芜市钢城区辛庄镇辛庄村", "", ""},
                 {"辛庄镇辛庄村 大辛庄邮政支局", "271108"}},
        FirstRow{"AddressThroughAZoneOfAnotherCity",
                 {"广东省深圳市深汕特别合作区鹅埠镇白地片村", "", ""},
                 {"鹅埠镇白地片村 鹅埠邮政支局", "518260"}},
        FirstRow{"EverydayProvinceNameAtTheFront",
                 {"内蒙呼和浩特市新城区新城西街7号", "", ""},
                 {"新城西街7号 新城邮政支局", "010010"}},
        FirstRow{"EverydayProvinceNameInTheThirdBox",
                 {"", "", "内蒙呼和浩特市新城区新城西街7号"},
                 {"新城西街7号 新城邮政支局", "010010"}},
        FirstRow{"EverydayProvinceNameJoinedToACity",
                 {"", "内蒙包头昆都仑区团结大街135号", ""},
                 {"昆区团结大街135号 团结大街中邮政支局", "014010"}},
        FirstRow{"Postcode", {"北京", "北京", "100010"}, {"东城区 朝内大街300号 东四邮政支局", "100010"}},
        FirstRow{"StreetOfTheCityNotTheCityOfTheStreet",
                 {"广东", "广州", "北京路"},
                 {"北京路7号首层 南关邮政支局", "510115"}}),
    [](const testing::TestParamInfo<FirstRow>& info) { return std::string(info.param.name); });

// A six-digit code lists exactly the offices that have it, on every page.
TEST_F(NamesPeopleType, ASixDigitCodeListsExactlyItsOffices)
{
    std::multiset<std::string> expected;
    for (const places::Place& place : placesOfFile(SHIPPED_DATA_FILE)) {
        if (place.postcode == "100010")
            expected.insert(place.place);
    }
    std::multiset<std::string> listed;
    for (const ListedRow& row : listPage(s_service->baseUrl(), {"", "", "100010"}, 1).rows) {
        EXPECT_EQ(row.second, "100010");
        EXPECT_EQ(row.first.rfind("北京市东城区 ", 0), 0u) << row.first;
        listed.insert(row.first.substr(row.first.find(' ') + 1));
    }
    EXPECT_EQ(listed, expected);
}

// Discovery passes at most 1,000 times, the last comparing page 1,000 with page 999: the service lists 999
// pages at most, so that the count the client finds is the count of pages there are.
TEST_F(NationalData, TheBroadestQueryIsCutWhereTheClientsCountAgrees)
{
    const places::PlaceQuery everything{"", "", ""};
    RecordingView view("", "", "");
    const query::PostcodeService postcodeService(s_service->baseUrl());

    EXPECT_EQ(query::discoverPageCount(view, postcodeService, query::StopSignal()), 999);

    const Listing last = listPage(s_service->baseUrl(), everything, 999);
    EXPECT_EQ(listPage(s_service->baseUrl(), everything, 1000).block, last.block);
    const std::vector<const places::Place*> lastPlaces =
        places::match(catalogue(), everything).slice(998 * 20, 20);
    ASSERT_EQ(last.rows.size(), 20u);
    const places::Matches all = places::match(catalogue(), everything);
    EXPECT_EQ(last.rows.back(), rowsOf(all.slice(0, all.size()), everything).at(998 * 20 + 19));

    httplib::Client client("127.0.0.1", s_service->port());
    const httplib::Result page = client.Get("/postcode/s?q=&pn=1&prov=&city=&county=");
    ASSERT_TRUE(page);
    const std::string summary =
        "共 " + std::to_string(catalogue().places().size()) + " 个地址，只列出前 999 页，第 1/999 页";
    EXPECT_NE(page->body.find(summary), std::string::npos);
}

} // namespace
