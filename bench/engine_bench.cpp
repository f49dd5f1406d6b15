// The engine against its limits: a page fetch and a discovery against bare GETs of the same URLs, taken
// in turns, and the row loop against the copies a row loop cannot avoid. Run: engine_bench --service=URL
// [benchmark flags].
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench_queries.h"
#include "counting_view.h"
#include "query/gbk.h"
#include "query/page_counting.h"
#include "query/page_fill.h"
#include "query/postcode_service.h"
#include "query/result_page.h"
#include "query/stop_signal.h"
#include "raw_get.h"

namespace {

std::string g_serviceUrl;

const query::PostcodeService& service()
{
    static const query::PostcodeService instance(g_serviceUrl);
    return instance;
}

bench::CountingView viewFor(const bench::BenchQuery& query)
{
    return bench::CountingView(query::gbkFromUtf8(query.province), query::gbkFromUtf8(query.city),
                               query::gbkFromUtf8(query.county));
}

std::string pageUrl(const bench::BenchQuery& query, int32_t page)
{
    return service().pageUrl(page, query::gbkFromUtf8(query.province), query::gbkFromUtf8(query.city),
                             query::gbkFromUtf8(query.county));
}

// 20 rows as the service writes them, then a tail of about 1 MiB full of stray row markers, ending as
// a block ends; in GBK.
const query::Text& longBlock()
{
    static const query::Text block = [] {
        std::string utf8;
        const std::string link =
            "<a href=\"/postcode/s?q=&amp;pn=1&amp;prov=%E5%8C%97&amp;city=&amp;county=\">";
        for (int row = 1; row <= query::kRowsPerPage; ++row) {
            if (row > 1)
                utf8 += "</li><li><span>";
            utf8 += link + std::to_string(100000 + row) + "</a></span><p>" + link + "北京市</a> " + link +
                    "东城区</a> 第" + std::to_string(row) + "街道</p>";
        }
        const std::string stray = "</li><li><span><b>></b> 说明</a>文字</p> 注释<i>x</a> y</i> 东城区</a> "
                                  "景山街道</p>\r\n";
        while (utf8.size() < 1024 * 1024)
            utf8 += stray;
        utf8 += "</li></ul>";
        return query::gbkFromUtf8(utf8);
    }();
    return block;
}

// Ours and the limit in turns, each timed on its own and the order swapped every round, so that a change in
// the machine's pace between them touches both alike. Reports the mean of each per round and their ratio.
template <typename Ours, typename Limit> void runPaired(benchmark::State& state, Ours&& ours, Limit&& limit)
{
    using Clock = std::chrono::steady_clock;
    const auto timed = [](auto& work) {
        const Clock::time_point start = Clock::now();
        work();
        return Clock::now() - start;
    };
    Clock::duration oursTime{};
    Clock::duration limitTime{};
    bool oursFirst = true;
    for (auto _ : state) {
        if (oursFirst) {
            oursTime += timed(ours);
            limitTime += timed(limit);
        } else {
            limitTime += timed(limit);
            oursTime += timed(ours);
        }
        oursFirst = !oursFirst;
    }
    const auto microseconds = [&](Clock::duration time) {
        return std::chrono::duration<double, std::micro>(time).count() / double(state.iterations());
    };
    state.counters["ours_us"] = microseconds(oursTime);
    state.counters["limit_us"] = microseconds(limitTime);
    state.counters["ratio"] = double(oursTime.count()) / double(limitTime.count());
}

// Bare GETs of the URLs one after the other; false when one brought nothing.
bool rawGets(const std::vector<std::string>& urls)
{
    bool allBrought = true;
    for (const std::string& url : urls) {
        const std::string body = bench::rawGet(url);
        allBrought = allBrought && !body.empty();
        benchmark::DoNotOptimize(body.data());
    }
    return allBrought;
}

void fetchResultPageFillPaired(benchmark::State& state)
{
    bench::CountingView view = viewFor(bench::kTenPages);
    query::Text block;
    const std::vector<std::string> urls{pageUrl(bench::kTenPages, 1)};
    bool brought = true;
    runPaired(
        state,
        [&] {
            query::fetchResultPage(view, service(), 1, block, false);
            benchmark::DoNotOptimize(view.cellBytes());
        },
        [&] { brought = rawGets(urls) && brought; });
    if (block.empty() || view.rows() != query::kRowsPerPage || view.messages() != 0 || !brought)
        state.SkipWithError("the page did not list 20 rows or the bare GET brought nothing");
}

// The engine's own GET of the page, without the cutting: tells the transfer's share from the page work's.
void serviceGetPaired(benchmark::State& state)
{
    const std::vector<std::string> urls{pageUrl(bench::kTenPages, 1)};
    bool brought = true;
    runPaired(
        state,
        [&] {
            const std::string body = service().get(urls.front());
            brought = !body.empty() && brought;
            benchmark::DoNotOptimize(body.data());
        },
        [&] { brought = rawGets(urls) && brought; });
    if (!brought)
        state.SkipWithError("a GET brought nothing");
}

// What fetchResultPage does to a page beyond the transfer, on the page the service serves: the conversion
// into GBK and the row loop over its block (the block cut, a fraction of a microsecond, is left out).
void pageWorkServedPage(benchmark::State& state)
{
    bench::CountingView view = viewFor(bench::kTenPages);
    const std::string body = service().get(pageUrl(bench::kTenPages, 1));
    query::Text block;
    query::fetchResultPage(view, service(), 1, block, true);
    for (auto _ : state) {
        const query::Text page = query::gbkFromUtf8(body);
        benchmark::DoNotOptimize(page.data());
        view.clearRows();
        query::fillRows(view, block);
        benchmark::DoNotOptimize(view.cellBytes());
    }
    if (block.empty() || view.rows() != query::kRowsPerPage)
        state.SkipWithError("the page did not list 20 rows");
}

void runQueryWorkerTenPagesPaired(benchmark::State& state)
{
    bench::CountingView view = viewFor(bench::kTenPages);
    bench::FixedPageCounters counters;
    const query::StopSignal stop;
    std::vector<std::string> urls;
    for (int32_t page : bench::discoveryPageOrder(bench::kTenPages.pages))
        urls.push_back(pageUrl(bench::kTenPages, page));
    bool brought = true;
    runPaired(
        state,
        [&] {
            query::runPageCounting(view, service(), counters, stop);
            benchmark::DoNotOptimize(view.cellBytes());
        },
        [&] { brought = rawGets(urls) && brought; });
    state.counters["requests"] = double(urls.size());
    if (counters.totalPages() != bench::kTenPages.pages || view.rows() != query::kRowsPerPage || !brought)
        state.SkipWithError("the discovery did not find 10 pages and list 20 rows, or a bare GET failed");
}

void fillRowsLongBlock(benchmark::State& state)
{
    const query::Text& block = longBlock();
    bench::CountingView view = viewFor(bench::kTenPages);
    for (auto _ : state) {
        view.clearRows();
        query::fillRows(view, block);
        benchmark::DoNotOptimize(view.cellBytes());
    }
    if (view.rows() != query::kRowsPerPage)
        state.SkipWithError("the row loop did not keep 20 rows");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}

// What any row loop that hands on the rest as a text of its own must do: find the row end, copy the rest.
void findAndCopyLongBlock(benchmark::State& state)
{
    const query::Text& block = longBlock();
    for (auto _ : state) {
        std::size_t from = 0;
        for (int pass = 0; pass < query::kRowsPerPage; ++pass) {
            const std::size_t rowEnd = block.find("</p>", from);
            from = rowEnd == std::string::npos ? block.size() : rowEnd + 4;
            const query::Text rest(block, from);
            benchmark::DoNotOptimize(rest.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--service=", 10) == 0)
            g_serviceUrl = argv[i] + 10;
    }
    if (g_serviceUrl.empty()) {
        std::fprintf(stderr, "usage: engine_bench --service=http://127.0.0.1:PORT [benchmark flags]\n");
        return 2;
    }

    for (const auto& [name, paired] : {std::pair{"fetchResultPage_fill", fetchResultPageFillPaired},
                                       std::pair{"serviceGet_samePage", serviceGetPaired},
                                       std::pair{"runQueryWorker_10pages", runQueryWorkerTenPagesPaired}})
        benchmark::RegisterBenchmark(name, paired)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("pageWork_servedPage", pageWorkServedPage)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("fillRows_1MiB", fillRowsLongBlock)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("findAndCopy_1MiB", findAndCopyLongBlock)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
