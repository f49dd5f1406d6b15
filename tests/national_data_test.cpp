// The bundled service with the national data it ships: the whole file loads, known offices come with their
// codes, a city pages to its end through the client's engine, the index picks exactly what a scan picks,
// and the broadest query is cut where the client's page count still agrees with its pages.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue.h"
#include "postcode_service.h"
#include "query_worker.h"
#include "result_html.h"
#include "service_pages.h"

namespace {

using Row = std::pair<std::string, std::string>; // place, postcode

bool samePlace(const service::Place& a, const service::Place& b)
{
    return a.province == b.province && a.city == b.city && a.county == b.county && a.place == b.place &&
           a.postcode == b.postcode;
}

bool picks(const service::PlaceQuery& query, const service::Place& place)
{
    return place.province.rfind(query.province, 0) == 0 && place.city.rfind(query.city, 0) == 0 &&
           place.county.rfind(query.county, 0) == 0;
}

TEST(ShippedData, LoadsWithoutAnErrorLineAndKeepsTheFileOrder)
{
    service::Catalogue catalogue;
    const std::vector<service::LineError> errors = catalogue.readFile(SHIPPED_DATA_FILE);
    ASSERT_TRUE(errors.empty()) << errors.size() << " errors, the first in line " << errors.front().line
                                << ": " << errors.front().reason;

    const std::vector<service::Place> inFile = placesOfFile(SHIPPED_DATA_FILE);
    EXPECT_GT(inFile.size(), 50000u);
    ASSERT_EQ(catalogue.places().size(), inFile.size());
    const auto mismatch =
        std::mismatch(inFile.begin(), inFile.end(), catalogue.places().begin(), samePlace).first;
    EXPECT_EQ(mismatch, inFile.end()) << "first difference at place " << (mismatch - inFile.begin());
}

class NationalData : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_service = new InProcessService(SHIPPED_DATA_FILE); }
    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
    }

    static const service::Catalogue& catalogue() { return s_service->catalogue(); }

    static InProcessService* s_service;
};
InProcessService* NationalData::s_service = nullptr;

struct KnownOffice
{
    service::PlaceQuery typed;
    std::string place;
    std::string postcode;
};

void PrintTo(const KnownOffice& office, std::ostream* out)
{
    service::PrintTo(office.typed, out);
    *out << ": " << office.place;
}

class KnownOffices : public NationalData, public testing::WithParamInterface<KnownOffice>
{
};

TEST_P(KnownOffices, ComeWithTheirCodes)
{
    const KnownOffice& office = GetParam();
    const service::Matches matches = catalogue().match(office.typed);
    std::vector<std::string> codes;
    for (const service::Place* place : matches.slice(0, matches.size())) {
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
    for (const service::Place& place : catalogue().places())
        ASSERT_EQ(place.place.find("（撤销）"), std::string::npos) << place.place;
}

TEST_F(NationalData, ACityPagesToItsEndThroughTheEngine)
{
    const service::PlaceQuery typed{"黑龙江", "七台河", ""};
    std::vector<Row> expected;
    for (const service::Place& place : placesOfFile(SHIPPED_DATA_FILE)) {
        if (place.province == "黑龙江省" && place.city == "七台河市")
            expected.emplace_back(place.place, place.postcode);
    }
    ASSERT_EQ(expected.size(), 45u);
    RecordingView view(typed.province, typed.city, typed.county);
    const query::PostcodeService postcodeService(s_service->baseUrl());

    EXPECT_EQ(query::discoverPageCount(view, postcodeService, query::StopSignal()), 3);

    for (int32_t page = 1; page <= 3; ++page) {
        const std::size_t first = static_cast<std::size_t>(page - 1) * 20;
        EXPECT_EQ(listPage(s_service->baseUrl(), typed, page).rows,
                  std::vector<Row>(expected.begin() + first,
                                   expected.begin() + std::min(first + 20, expected.size())))
            << "page " << page;
    }
    EXPECT_EQ(listPage(s_service->baseUrl(), typed, 4).block, listPage(s_service->baseUrl(), typed, 3).block);
}

class IndexAgainstScan : public NationalData, public testing::WithParamInterface<service::PlaceQuery>
{
};

TEST_P(IndexAgainstScan, PicksThePlacesAScanPicksInTheSameOrder)
{
    const service::PlaceQuery& query = GetParam();
    std::vector<const service::Place*> scanned;
    for (const service::Place& place : catalogue().places()) {
        if (picks(query, place))
            scanned.push_back(&place);
    }

    const service::Matches matches = catalogue().match(query);

    ASSERT_EQ(matches.size(), scanned.size());
    EXPECT_EQ(matches.slice(0, matches.size()), scanned);
    // Pages are cut from the runs of the index: each page start, and the last page's short end.
    for (std::size_t first = 0; first < scanned.size(); first += service::kPlacesPerPage) {
        const auto end = scanned.begin() + std::min(first + service::kPlacesPerPage, scanned.size());
        ASSERT_EQ(matches.slice(first, service::kPlacesPerPage), std::vector(scanned.begin() + first, end))
            << "from " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(
    , IndexAgainstScan,
    testing::Values(service::PlaceQuery{"", "", ""}, service::PlaceQuery{"广", "", ""},
                    service::PlaceQuery{"广西", "", ""}, service::PlaceQuery{"", "广州", ""},
                    service::PlaceQuery{"", "", "东"}, service::PlaceQuery{"河", "", "新"},
                    service::PlaceQuery{"北京", "北京", "东城"}, service::PlaceQuery{"", "", "市中区"},
                    service::PlaceQuery{"海南", "", ""}, service::PlaceQuery{"河南", "河南", ""},
                    service::PlaceQuery{"重庆", "", "城"}, service::PlaceQuery{"内蒙古", "呼", ""},
                    service::PlaceQuery{"", "北京", "东城区"}, service::PlaceQuery{"湖北", "武汉", "硚口区"},
                    service::PlaceQuery{"京", "", ""}, service::PlaceQuery{"", "", "区"},
                    service::PlaceQuery{"北京市", "北京市", "东城区 "}));

// Discovery passes at most 1,000 times, the last comparing page 1,000 with page 999: the service lists 999
// pages at most, so that the count the client finds is the count of pages there are.
TEST_F(NationalData, TheBroadestQueryIsCutWhereTheClientsCountAgrees)
{
    const service::PlaceQuery everything{"", "", ""};
    RecordingView view("", "", "");
    const query::PostcodeService postcodeService(s_service->baseUrl());

    EXPECT_EQ(query::discoverPageCount(view, postcodeService, query::StopSignal()), 999);

    const Listing last = listPage(s_service->baseUrl(), everything, 999);
    EXPECT_EQ(listPage(s_service->baseUrl(), everything, 1000).block, last.block);
    const std::vector<const service::Place*> lastPlaces = catalogue().match(everything).slice(998 * 20, 20);
    ASSERT_EQ(last.rows.size(), 20u);
    EXPECT_EQ(last.rows.back(), Row(lastPlaces.back()->place, lastPlaces.back()->postcode));

    httplib::Client client("127.0.0.1", s_service->port());
    const httplib::Result page = client.Get("/postcode/s?q=&pn=1&prov=&city=&county=");
    ASSERT_TRUE(page);
    const std::string summary =
        "共 " + std::to_string(catalogue().places().size()) + " 个地址，只列出前 999 页，第 1/999 页";
    EXPECT_NE(page->body.find(summary), std::string::npos);
}

} // namespace
