// Page-count discovery: neighbouring pages are fetched afresh, higher page first, until two agree.
#include "query/page_counting.h"

#include "query/page_fill.h"

namespace query {

int32_t discoverPageCount(ResultView& view, const PostcodeService& service, const StopSignal& stop,
                          int32_t maxPasses)
{
    Text currentBlock;
    Text previousBlock;
    int32_t pass = 0;
    // A page that did not arrive proves nothing about the count: its empty block would pass for a page
    // without results, and two of them for the end. Its fetch has said "失败" once; the count ends there.
    auto probe = [&](int32_t pageNumber, Text& block) {
        const bool whole = fetchWholeResultPage(view, service, pageNumber, block, true);
        if (stop.requested())
            return kDiscoveryStopped;
        return whole || !block.empty() ? 0 : kDiscoveryFailed;
    };
    while (pass < maxPasses) {
        ++pass;
        if (const int32_t failed = probe(pass, currentBlock))
            return failed;
        if (pass != 1) {
            if (const int32_t failed = probe(pass - 1, previousBlock))
                return failed;
        }
        if (previousBlock == currentBlock) {
            // A service that answers empty pages past the last one ends on two empty pages, and the
            // first of them is no result page either.
            const bool trailingEmptyPages = pass >= 2 && currentBlock.empty();
            return trailingEmptyPages ? pass - 2 : pass - 1;
        }
    }
    return pass - 1;
}

void runPageCounting(ResultView& view, const PostcodeService& service, PageCounters& pages,
                     const StopSignal& stop)
{
    const int32_t totalPages = discoverPageCount(view, service, stop);
    // Without a count the query is over: listing a page would only ask a service that has just failed.
    if (totalPages < 0)
        return;
    const int32_t currentPage = pages.currentPage();
    if (stop.requested())
        return;
    Text listedBlock;
    fetchResultPage(view, service, currentPage, listedBlock, false);
    if (stop.requested())
        return;
    pages.publishTotalPages(totalPages);
}

} // namespace query
