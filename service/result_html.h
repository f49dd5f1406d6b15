// The service's result pages: 20 places a page, in the HTML layout that the client cuts up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "places/matches.h"
#include "places/place_query.h"

namespace service {

constexpr int32_t kPlacesPerPage = 20;

// The client counts pages in at most 1,000 passes, and the last pass compares page 1,000 with page 999:
// with no more pages than this, the count it finds is the count served.
constexpr int32_t kMaxPages = 999;

// At least 1, so that an empty result still has a page to show; at most kMaxPages.
int32_t pageCount(std::size_t matchCount);

// The whole page for one query; page is the requested number and is clamped here. Without matches the
// page has no result list, only a notice and an empty pager. A page of a query cut at kMaxPages says so.
std::string renderResultPage(const places::PlaceQuery& query, const places::Matches& matches, int32_t page);

} // namespace service
