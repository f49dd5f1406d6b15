// Page-count discovery and the query worker against a real HTTP server that serves a table of pages:
// the order of the requests, the count found, the listing, and how a stopped worker ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixture_server.h"
#include "hostile_server.h"
#include "query/gbk.h"
#include "query/page_counting.h"
#include "query/postcode_service.h"
#include "query/stop_signal.h"
#include "recording_view.h"

namespace {

// Message the view shows once for each fetched page that has no result block;
// DiscoveryCase::failures counts how many copies a run should show.
const std::string kFailed = "失败";

// A page with the block holding one row whose postcode stands for the page; "" for a page without block.
FixtureResponse pageWithPostcode(const std::string& postcode)
{
    FixtureResponse response;
    // An empty postcode gives a body with no result block at all, which the worker answers with
    // one 失败; any other value gives one row whose postcode column carries it.
    response.body = postcode.empty() ? "<html><body>没有结果</body></html>"
                                     : resultPage({resultRow(postcode, "北京市", "东城区", "东华门街道")});
    return response;
}

int32_t pageNumberOf(const FixtureRequest& request)
{
    // atoi yields 0 for a missing or non-numeric pn, and servingTable treats 0 as a page past the
    // table.
    return static_cast<int32_t>(std::atoi(request.param("pn").c_str()));
}

// Serves page n as pages[n - 1]; pages past the table have no block.
FixtureServer::Handler servingTable(std::vector<std::string> pages)
{
    // The table is captured by value, so the handler does not depend on the vector passed in.
    // Example: with pages {"100001", ""}, pn=1 serves a row with 100001, while pn=2, pn=3 and pn=0
    // all serve the blockless page.
    return [pages](const FixtureRequest& request) {
        const int32_t page = pageNumberOf(request);
        return pageWithPostcode(page >= 1 && page <= static_cast<int32_t>(pages.size()) ? pages[page - 1]
                                                                                        : "");
    };
}

// The page counters, noting when the worker reads and what it publishes.
class RecordingPageCounters : public query::PageCounters
{
public:
    // Answers currentPage with a fixed value and records how many requests the server has logged
    // at that moment, so a test can check that the read falls between the last probe and the
    // listing.
    RecordingPageCounters(int32_t current, RecordingView& view, const FixtureServer& server)
        : m_current(current), m_view(view), m_server(server)
    {
    }

    int32_t currentPage() override
    {
        ++reads;
        requestsAtRead = static_cast<int>(m_server.requests().size());
        m_view.log.push_back("currentPage");
        // onRead runs inside the read, before the value is returned, which lets a test raise the
        // stop exactly between discovery and the listing.
        if (onRead)
            onRead();
        return m_current;
    }

    void publishTotalPages(int32_t totalPages) override
    {
        // Every call is kept, so tests can assert exactly one publication and not merely the last
        // value.
        published.push_back(totalPages);
        m_view.log.push_back("publish");
    }

    int reads = 0;
    // Stays -1 when currentPage is never called.
    int requestsAtRead = -1;
    std::vector<int32_t> published;
    std::function<void()> onRead;

private:
    int32_t m_current;
    RecordingView& m_view;
    const FixtureServer& m_server;
};

class PageCountingTest : public ::testing::Test
{
protected:
    // The server is built first because the service needs its base URL and the page counters keep
    // a reference to it; every test must call serve before runWorker, since all three pointers
    // start empty.
    void serve(FixtureServer::Handler handler, int32_t currentPage = 1)
    {
        m_server = std::make_unique<FixtureServer>(std::move(handler));
        m_service = std::make_unique<query::PostcodeService>(m_server->baseUrl());
        // The service and the worker share one StopSignal, so a stop raised through m_stop also
        // reaches a transfer the service has in progress.
        m_service->setStopSignal(m_stop);
        m_pages = std::make_unique<RecordingPageCounters>(currentPage, m_view, *m_server);
    }

    void runWorker() { query::runPageCounting(m_view, *m_service, *m_pages, *m_stop); }

    // The pn of each request, in the order the server received them.
    std::vector<int32_t> requestedPages() const
    {
        std::vector<int32_t> pages;
        for (const FixtureRequest& request : m_server->requests())
            pages.push_back(pageNumberOf(request));
        return pages;
    }

    // A stopped worker reads no page, publishes nothing, and started no fetch after the stopped one.
    void expectStoppedAfter(const std::vector<int32_t>& requests)
    {
        EXPECT_EQ(requestedPages(), requests);
        // One "clear" per request sent, counting the request during which the stop arrived.
        EXPECT_EQ(m_view.count("clear"), static_cast<int>(requests.size()));
        EXPECT_EQ(m_pages->reads, 0);
        EXPECT_TRUE(m_pages->published.empty());
    }

    RecordingView m_view{"北京", "北京", "东城区"};
    std::shared_ptr<query::StopSignal> m_stop = std::make_shared<query::StopSignal>();
    RequestGate m_gate; // outlives the server, whose handlers may wait on it
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<query::PostcodeService> m_service;
    std::unique_ptr<RecordingPageCounters> m_pages;
};

// One table-driven run of runPageCounting: requests is the pn sequence expected, totalPages the
// single value published, failures the number of 失败 messages.
struct DiscoveryCase
{
    const char* name;
    std::vector<std::string> pages; // postcode of page n at n - 1; "" for a page without block
    int32_t currentPage;
    std::vector<int32_t> requests;
    int32_t totalPages;
    int failures;
    std::string listedPostcode; // "" when the listed page has no rows
};

class DiscoveryTest : public PageCountingTest, public ::testing::WithParamInterface<DiscoveryCase>
{
};

// Discovery fetches page 1, then for each pass n fetches page n and page n - 1 and stops once the
// two agree; for ThreePagesThenARepeat that is 1, (2,1), (3,2), (4,3), where pages 4 and 3 both
// hold 100003, so 3 is published and page 1 is listed last.
TEST_P(DiscoveryTest, RequestsPagesInPairsUntilNeighboursAgreeThenListsTheCurrentPage)
{
    const DiscoveryCase& c = GetParam();
    serve(servingTable(c.pages), c.currentPage);

    runWorker();

    EXPECT_EQ(requestedPages(), c.requests);
    EXPECT_EQ(m_pages->published, std::vector<int32_t>{c.totalPages});
    EXPECT_EQ(m_pages->reads, 1);
    EXPECT_EQ(m_pages->requestsAtRead, static_cast<int>(c.requests.size()) - 1)
        << "currentPage is read after the last probe and before the listing";
    // Each blockless fetch, probe or listing, adds one 失败: in EmptyPagesPastTheLast pages 4, 5 and
    // 4 again are blockless, giving 3.
    EXPECT_EQ(m_view.utf8Messages(), std::vector<std::string>(c.failures, kFailed));
    if (c.listedPostcode.empty()) {
        EXPECT_TRUE(m_view.rows.empty());
    } else {
        ASSERT_EQ(m_view.rows.size(), 1u);
        // Column 4 of the row holds the postcode in GBK, so it is converted before the comparison.
        EXPECT_EQ(query::utf8FromGbk(m_view.rows[0][4]), c.listedPostcode);
    }
    // Without a currentPage entry find returns end, and the whole log is searched.
    const auto read = std::find(m_view.log.begin(), m_view.log.end(), "currentPage");
    EXPECT_TRUE(std::none_of(m_view.log.begin(), read, [](const std::string& entry) {
        // rfind at position 0 is a prefix test for entries beginning with "insert ".
        return entry.rfind("insert ", 0) == 0;
    })) << "probes add no rows";
    // The publication is the last logged entry, after the listing's rows.
    EXPECT_EQ(m_view.log.back(), "publish");
}

// An empty first page ends discovery at once with 0, as in the first two cases;
// EmptyPageAmongResultPages shows that a blockless page between result pages does not stop it, and
// OnlyNeighboursAreCompared that page 3 matching page 1 is ignored.
INSTANTIATE_TEST_SUITE_P(
    Tables, DiscoveryTest,
    ::testing::Values(
        DiscoveryCase{"EmptyFirstPage", {}, 1, {1, 1}, 0, 2, ""},
        DiscoveryCase{
            "EmptyFirstPageListsANonEmptyCurrentPage", {"", "", "100003"}, 3, {1, 3}, 0, 1, "100003"},
        DiscoveryCase{"OnePage", {"100001", "100001"}, 1, {1, 2, 1, 1}, 1, 0, "100001"},
        DiscoveryCase{"ThreePagesThenARepeat",
                      {"100001", "100002", "100003", "100003"},
                      1,
                      {1, 2, 1, 3, 2, 4, 3, 1},
                      3,
                      0,
                      "100001"},
        DiscoveryCase{"ListingUsesTheCurrentPage",
                      {"100001", "100002", "100003", "100003"},
                      3,
                      {1, 2, 1, 3, 2, 4, 3, 3},
                      3,
                      0,
                      "100003"},
        DiscoveryCase{"EmptyPagesPastTheLast",
                      {"100001", "100002", "100003"},
                      2,
                      {1, 2, 1, 3, 2, 4, 3, 5, 4, 2},
                      3,
                      3,
                      "100002"},
        DiscoveryCase{"OnlyNeighboursAreCompared",
                      {"100001", "100002", "100001", "100004", "100004"},
                      1,
                      {1, 2, 1, 3, 2, 4, 3, 5, 4, 1},
                      4,
                      0,
                      "100001"},
        DiscoveryCase{"EmptyPageAmongResultPages",
                      {"100001", "", "100003"},
                      1,
                      {1, 2, 1, 3, 2, 4, 3, 5, 4, 1},
                      3,
                      5,
                      "100001"},
        DiscoveryCase{
            "EmptyCurrentPageShowsFailedOnceMore", {"100001", "100001"}, 7, {1, 2, 1, 7}, 1, 1, ""}),
    [](const ::testing::TestParamInfo<DiscoveryCase>& info) { return std::string(info.param.name); });

// Page n holds the postcode n: no two pages are alike.
FixtureServer::Handler servingDistinctPages()
{
    // Since page n holds postcode n, no two neighbours ever agree and discovery runs until
    // kMaxDiscoveryPasses.
    return
        [](const FixtureRequest& request) { return pageWithPostcode(std::to_string(pageNumberOf(request))); };
}

TEST_F(PageCountingTest, DiscoveryEndsAfterTheLastPassOfTheBound)
{
    serve(servingDistinctPages());

    runWorker();

    std::vector<int32_t> expected = {1};
    // Pass 1 is the single request for page 1; every later pass adds page pass, then page pass -
    // 1.
    for (int32_t pass = 2; pass <= query::kMaxDiscoveryPasses; ++pass) {
        expected.push_back(pass);
        expected.push_back(pass - 1);
    }
    expected.push_back(1);
    EXPECT_EQ(requestedPages(), expected);
    // 1999 requests before the read equal 1 + 2 × (kMaxDiscoveryPasses - 1), and 999 is the last
    // pass minus one, so both expectations hold only when the bound is 1000.
    EXPECT_EQ(m_pages->requestsAtRead, 1999);
    EXPECT_EQ(m_pages->published, std::vector<int32_t>{999});
}

// Drives discoverPageCount directly with a chosen pass limit; count is its expected return value.
struct BoundCase
{
    const char* name;
    std::vector<std::string> pages;
    int32_t maxPasses;
    int32_t count;
    std::vector<int32_t> requests;
};

class BoundTest : public PageCountingTest, public ::testing::WithParamInterface<BoundCase>
{
};

TEST_P(BoundTest, BoundEndsDiscoveryAsIfTheLastPairWereEqual)
{
    serve(servingTable(GetParam().pages));

    // Reaching the bound returns the last pass minus one, as if that pair had agreed: FivePasses
    // ends at pass 5 with 4, and RepeatAtTheLastPass gets 2 whether the match or the bound ends
    // it.
    EXPECT_EQ(query::discoverPageCount(m_view, *m_service, *m_stop, GetParam().maxPasses), GetParam().count);

    EXPECT_EQ(requestedPages(), GetParam().requests);
    // Discovery alone lists nothing, so the view gets no rows.
    EXPECT_TRUE(m_view.rows.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, BoundTest,
    ::testing::Values(BoundCase{"OnePass", {"1", "2", "3"}, 1, 0, {1}},
                      BoundCase{"TwoPasses", {"1", "2", "3"}, 2, 1, {1, 2, 1}},
                      BoundCase{
                          "FivePasses", {"1", "2", "3", "4", "5", "6"}, 5, 4, {1, 2, 1, 3, 2, 4, 3, 5, 4}},
                      BoundCase{"RepeatAtTheLastPass", {"1", "2", "2"}, 3, 2, {1, 2, 1, 3, 2}},
                      BoundCase{"RepeatBeforeTheBound", {"1", "1"}, 5, 1, {1, 2, 1}}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

TEST_F(PageCountingTest, StopRaisedWhileTheServerAnswersEndsTheWorkerAfterThatRequest)
{
    // The counter is shared and atomic because the handler is a copy kept by the server and may be
    // called from another thread.
    auto answered = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<query::StopSignal> stop = m_stop;
    serve([answered, stop](const FixtureRequest& request) {
        // The 5th answer is page 2 of pass 3; the stop is raised before that response is returned,
        // so no pass-4 request may follow.
        if (++*answered == 5)
            stop->request();
        return pageWithPostcode(std::to_string(pageNumberOf(request)));
    });

    runWorker();

    expectStoppedAfter({1, 2, 1, 3, 2});
}

TEST_F(PageCountingTest, StopFromAnotherThreadAbortsTheTransferInProgress)
{
    auto answered = std::make_shared<std::atomic<int>>(0);
    // The 3rd request, page 1 of pass 2, blocks in the handler for up to 5 seconds or until the
    // gate opens.
    serve([this, answered](const FixtureRequest& request) {
        if (++*answered == 3)
            m_gate.hold(std::chrono::seconds(5));
        return pageWithPostcode(std::to_string(pageNumberOf(request)));
    });

    std::thread worker([this] { runWorker(); });
    // The stop is raised only once the handler is holding, so it lands in the middle of a transfer
    // rather than between requests.
    EXPECT_TRUE(m_gate.waitUntilHolding(std::chrono::seconds(5)));
    m_stop->request();
    worker.join();
    // Read before the gate opens: if the gate is still held after the join, the worker returned
    // without waiting for the server's answer.
    const bool stillHeld = m_gate.holding();
    m_gate.open();

    EXPECT_TRUE(stillHeld) << "the worker waited for the server to answer instead of aborting the transfer";
    expectStoppedAfter({1, 2, 1});
}

TEST_F(PageCountingTest, StopRaisedBeforeARequestKeepsItFromBeingSent)
{
    serve(servingDistinctPages());
    int countyReads = 0;
    // The county box is read once per request; on the 4th read, just before the request for page
    // 3, the stop keeps that request from being sent, leaving {1, 2, 1}.
    m_view.onCall = [this, &countyReads](const std::string& entry) {
        // The edit boxes are read last before the request goes out.
        if (entry == "county" && ++countyReads == 4)
            m_stop->request();
    };

    runWorker();

    EXPECT_EQ(requestedPages(), (std::vector<int32_t>{1, 2, 1}));
    EXPECT_EQ(m_pages->reads, 0);
    EXPECT_TRUE(m_pages->published.empty());
}

TEST_F(PageCountingTest, StopDuringTheListingPublishesNothing)
{
    serve(servingTable({"100001", "100002", "100002"}));
    // The stop is raised inside the currentPage read, after pages 3 and 2 agreed, so the listing
    // request is never sent and the count 2 is never published.
    m_pages->onRead = [this] { m_stop->request(); };

    runWorker();

    EXPECT_EQ(requestedPages(), (std::vector<int32_t>{1, 2, 1, 3, 2}));
    EXPECT_EQ(m_pages->reads, 1);
    EXPECT_TRUE(m_pages->published.empty());
}

struct OutageCase
{
    const char* name;
    int answered; // requests answered before the service goes
    bool hangs;   // the service then takes connections and says nothing; else it cuts them
};

class OutageTest : public PageCountingTest, public ::testing::WithParamInterface<OutageCase>
{
};

// The service answers pages that never repeat, then goes: the count ends at the first page that did not
// arrive, with its one "失败", and the worker neither lists a page nor publishes a count.
TEST_P(OutageTest, FailedTransferEndsTheCountWithOneFailureAndNoCount)
{
    const OutageCase& c = GetParam();
    std::atomic<int> connections{0};
    // Each connection carries one request: the first c.answered connections get a page whose
    // postcode is their pn, and later ones hang or are reset.
    HostileServer server([&](HostileConnection& connection) {
        const std::string head = connection.readRequest();
        if (++connections > c.answered) {
            if (c.hangs)
                connection.holdSilent();
            else
                connection.reset();
            return;
        }
        // The pn value runs from just after "pn=" to the next '&'; since every page holds its own
        // number, no neighbours ever agree.
        const std::size_t pn = head.find("pn=") + 3;
        const std::string body = pageWithPostcode(head.substr(pn, head.find('&', pn) - pn)).body;
        connection.send(responseHead("HTTP/1.0 200 OK", {"Content-Length: " + std::to_string(body.size())}) +
                        body);
    });
    query::PostcodeService service(server.baseUrl());
    query::TransferLimits limits;
    // A 300 ms total limit makes a silent connection fail quickly rather than hold the test.
    limits.totalTimeout = std::chrono::milliseconds(300);
    service.setTransferLimits(limits);
    // The worker talks to the hostile server through the local service; serve only builds m_pages,
    // which needs a FixtureServer to count requests against.
    serve(servingTable({}));

    query::runPageCounting(m_view, service, *m_pages, *m_stop);
    server.stop();

    EXPECT_EQ(m_view.utf8Messages(), std::vector<std::string>{kFailed});
    EXPECT_EQ(m_pages->reads, 0);
    EXPECT_TRUE(m_pages->published.empty());
    EXPECT_EQ(m_view.count("insert 1"), 0);
    // answered + 1 connections means the worker opens none after the failed one: with
    // CutAtTheFirstPair pages 1 and 2 arrive, and the third connection, page 1 again, is cut.
    EXPECT_EQ(server.connections(), c.answered + 1);
}

INSTANTIATE_TEST_SUITE_P(Outages, OutageTest,
                         ::testing::Values(OutageCase{"CutAtTheFirstPair", 2, false},
                                           OutageCase{"CutDeepInTheCount", 11, false},
                                           OutageCase{"HangsAtTheSecondPair", 3, true}),
                         [](const ::testing::TestParamInfo<OutageCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PageCountingTest, WorkerStoppedBeforeItStartsSendsNothing)
{
    serve(servingTable({"100001", "100001"}));
    // Raised before runWorker starts, so not even page 1 is requested.
    m_stop->request();

    runWorker();

    EXPECT_TRUE(m_server->requests().empty());
    EXPECT_EQ(m_pages->reads, 0);
    EXPECT_TRUE(m_pages->published.empty());
}

} // namespace
