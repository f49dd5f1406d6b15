// The bundled service against its limits: loading the national data with its older names and towns beside
// reading and splitting its lines, a city's and a county's page beside the same page from a file holding
// that city alone, an address (plain, pasted, the costliest) and a place search beside a county's page, and
// clients paging through a province at once against one running service.
//   service_bench load FILE ROUNDS | page FILE ROUNDS | parallel URL FILE CLIENTS
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_samples.h"
#include "places/catalogue.h"
#include "places/data_files.h"
#include "places/query_reading.h"
#include "query/gbk.h"
#include "query/postcode_service.h"
#include "service/postcode_server.h"
#include "service/result_html.h"

namespace {

using bench::nowNs;
using bench::sample;

// Calls of one page request per timed batch: a single one takes tens of microseconds.
constexpr int kCallsPerBatch = 50;
// 廣東省 this many times is 1.4 KB of a query string, percent-encoded GBK.
constexpr int kCostlyRepeats = 78;

std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The places of the file with the older names and towns beside it, as the service reads them.
bool readWithNames(places::Catalogue& catalogue, const std::string& file)
{
    return places::readCatalogue(catalogue, places::dataFilesBeside(file), "service_bench");
}

// The least a load must do: the file's bytes read, and its lines found.
std::size_t readAndSplit(const std::string& path)
{
    const std::string bytes = readAll(path);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        lines.emplace_back(bytes.data() + start, end - start);
        start = end + 1;
    }
    return lines.size();
}

int load(const std::string& file, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        // The order swaps every round, so that neither side always finds the file in a warmer cache.
        for (int side = 0; side < 2; ++side) {
            const int64_t start = nowNs();
            if ((side + round) % 2 == 0) {
                places::Catalogue catalogue;
                if (!readWithNames(catalogue, file))
                    return 1;
                sample("load_ms", (nowNs() - start) / 1e6);
                sample("places", static_cast<double>(catalogue.places().size()));
            } else {
                if (readAndSplit(file) == 0)
                    return 1;
                sample("read_split_ms", (nowNs() - start) / 1e6);
            }
        }
    }
    return 0;
}

// The query string the client sends for the typed texts.
std::string rawQuery(int32_t page, const std::string& province, const std::string& city,
                     const std::string& county)
{
    const query::PostcodeService client("http://127.0.0.1");
    const std::string url = client.pageUrl(page, query::gbkFromUtf8(province), query::gbkFromUtf8(city),
                                           query::gbkFromUtf8(county));
    return url.substr(url.find('?') + 1);
}

// Microseconds per answer, over one batch.
double answerUs(const places::Catalogue& catalogue, const std::string& query)
{
    std::size_t bytes = 0;
    const int64_t start = nowNs();
    for (int i = 0; i < kCallsPerBatch; ++i)
        bytes += service::answerPageRequest(catalogue, query, nullptr).body.size();
    const double us = (nowNs() - start) / 1e3 / kCallsPerBatch;
    return bytes > 0 ? us : -1;
}

int page(const std::string& file, int rounds)
{
    places::Catalogue national;
    if (!readWithNames(national, file))
        return 1;
    // The largest city of the data, alone in a file of its own.
    const std::string cityPrefix = "重庆市\t重庆市\t";
    std::istringstream allLines(readAll(file));
    std::string cityLines;
    for (std::string line; std::getline(allLines, line);) {
        if (line.rfind(cityPrefix, 0) == 0)
            cityLines += line + "\n";
    }
    std::istringstream cityFile(cityLines);
    places::Catalogue city;
    if (!city.read(cityFile).empty() || city.places().empty())
        return 1;
    sample("city_places", static_cast<double>(city.places().size()));

    const std::string cityPage = rawQuery(30, "重庆", "重庆", "");
    // A text that begins no county's name is looked for in every place text of the city: one found on
    // hundreds of places fills its page, one found on two does not. Beside them, a county's full page.
    const std::string fullSearch = rawQuery(1, "重庆", "重庆", "镇");
    const std::string fewSearch = rawQuery(1, "重庆", "重庆", "观音桥");
    const std::string countyPage = rawQuery(1, "重庆", "重庆", "巴南区");
    // An address of that county with another house number, from its province and from its county alone (whose
    // front is looked for among every county of the country).
    const std::string address = rawQuery(1, "重庆市巴南区李家沱街道渝南大道40号", "", "");
    const std::string countyAddress = rawQuery(1, "巴南区渝南大道40号", "", "");
    // The costliest request that can be built: a province in traditional characters repeated through 1.4 KB
    // of the third box, which names no division of its own; and an address as people paste it, with a
    // label, a name and a phone around it, in the first box and in the third.
    std::string repeated;
    for (int i = 0; i < kCostlyRepeats; ++i)
        repeated += "廣東省";
    // The third box alone, and behind a first box in traditional characters too, and a short text of the
    // third box alone, looked for through the whole country: the costliest of them is the figure.
    const std::vector<std::string> costly = {rawQuery(1, "", "", repeated), rawQuery(1, "廣東", "", repeated),
                                             rawQuery(1, "廣東", "廣州", repeated),
                                             rawQuery(1, repeated, "", ""), rawQuery(1, "", "", "廣東省")};
    const std::string pasted = "收件人：李四，电话：0571-88886666，地址：浙江省杭州市西湖区文三路478号";
    const std::string pastedFirst = rawQuery(1, pasted, "", "");
    const std::string pastedThird = rawQuery(1, "", "", pasted);
    // Names that find nothing as typed, read otherwise: pinyin joined in one box, a pinyin that five
    // divisions share, initials, and names of the same sound across the country and within a city.
    const std::string joinedPinyin = rawQuery(1, "Beijing Chaoyang", "", "");
    const std::string sharedPinyin = rawQuery(1, "chaoyang", "", "");
    const std::string initials = rawQuery(1, "gd", "", "");
    const std::string homophone = rawQuery(1, "哈尔宾", "", "");
    const std::string homophoneInCity = rawQuery(1, "重庆", "重庆", "巴男区");
    for (int round = 0; round < rounds; ++round) {
        const bool nationalFirst = round % 2 == 0;
        double first = answerUs(nationalFirst ? national : city, cityPage);
        double second = answerUs(nationalFirst ? city : national, cityPage);
        sample("city_page_national_us", nationalFirst ? first : second);
        sample("city_page_alone_us", nationalFirst ? second : first);
        first = answerUs(national, nationalFirst ? fullSearch : countyPage);
        second = answerUs(national, nationalFirst ? countyPage : fullSearch);
        sample("place_search_us", nationalFirst ? first : second);
        sample("county_page_us", nationalFirst ? second : first);
        sample("few_found_search_us", answerUs(national, fewSearch));
        first = answerUs(nationalFirst ? national : city, countyPage);
        second = answerUs(nationalFirst ? city : national, countyPage);
        sample("county_page_national_us", nationalFirst ? first : second);
        sample("county_page_alone_us", nationalFirst ? second : first);
        sample("address_us", answerUs(national, address));
        sample("county_address_us", answerUs(national, countyAddress));
        double costliest = 0;
        for (const std::string& request : costly)
            costliest = std::max(costliest, answerUs(national, request));
        sample("costliest_us", costliest);
        sample("pasted_address_us", answerUs(national, pastedFirst));
        sample("pasted_address_third_box_us", answerUs(national, pastedThird));
        sample("joined_pinyin_us", answerUs(national, joinedPinyin));
        sample("shared_pinyin_us", answerUs(national, sharedPinyin));
        sample("initials_us", answerUs(national, initials));
        sample("homophone_us", answerUs(national, homophone));
        sample("homophone_in_city_us", answerUs(national, homophoneInCity));
    }
    return 0;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<std::size_t>(p * (values.size() - 1))];
}

// Every client pages through the whole province, each from its own starting page, and checks every page
// against the answer this process renders for it from the same data.
int parallel(const std::string& url, const std::string& file, int clients)
{
    places::Catalogue catalogue;
    if (!readWithNames(catalogue, file))
        return 1;
    const std::string province = "广东";
    const int32_t pages = service::pageCount(places::match(catalogue, {province, "", ""}).size());
    std::vector<std::string> urls;
    std::vector<std::string> expected;
    const query::PostcodeService client(url);
    for (int32_t page = 1; page <= pages; ++page) {
        urls.push_back(client.pageUrl(page, query::gbkFromUtf8(province), "", ""));
        expected.push_back(
            service::answerPageRequest(catalogue, rawQuery(page, province, "", ""), nullptr).body);
    }

    std::atomic<int> failed{0};
    std::atomic<int> mixed{0};
    std::atomic<bool> go{false};
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    auto pageThrough = [&](int number, std::vector<double>& ms) {
        while (!go)
            std::this_thread::yield();
        for (int32_t i = 0; i < pages; ++i) {
            const std::size_t page = static_cast<std::size_t>((i + number * pages / clients) % pages);
            const int64_t start = nowNs();
            const std::string body = client.get(urls[page]);
            ms.push_back((nowNs() - start) / 1e6);
            if (body.empty())
                ++failed;
            else if (body != expected[page])
                ++mixed;
        }
    };
    // One client alone first: the latency a page has when nothing else is asked.
    std::vector<double> alone;
    go = true;
    pageThrough(0, alone);
    go = false;

    std::vector<std::thread> threads;
    for (int number = 0; number < clients; ++number)
        threads.emplace_back(pageThrough, number, std::ref(latencies[static_cast<std::size_t>(number)]));
    const int64_t start = nowNs();
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = (nowNs() - start) / 1e9;

    std::vector<double> all;
    for (const std::vector<double>& ms : latencies)
        all.insert(all.end(), ms.begin(), ms.end());
    sample("parallel_pages", static_cast<double>(pages));
    sample("parallel_requests", static_cast<double>(all.size()));
    sample("parallel_failed", failed);
    sample("parallel_mixed", mixed);
    sample("parallel_pages_per_s", all.size() / seconds);
    sample("parallel_p50_ms", percentile(all, 0.5));
    sample("parallel_p99_ms", percentile(all, 0.99));
    sample("parallel_max_ms", percentile(all, 1.0));
    sample("alone_pages_per_s", alone.size() / (std::accumulate(alone.begin(), alone.end(), 0.0) / 1e3));
    sample("alone_p50_ms", percentile(alone, 0.5));
    sample("alone_p99_ms", percentile(alone, 0.99));
    sample("alone_max_ms", percentile(alone, 1.0));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "load" && argc == 4)
        return load(argv[2], std::atoi(argv[3]));
    if (mode == "page" && argc == 4)
        return page(argv[2], std::atoi(argv[3]));
    if (mode == "parallel" && argc == 5)
        return parallel(argv[2], argv[3], std::atoi(argv[4]));
    std::fprintf(stderr,
                 "usage: service_bench load FILE ROUNDS | page FILE ROUNDS | parallel URL FILE CLIENTS\n");
    return 2;
}
