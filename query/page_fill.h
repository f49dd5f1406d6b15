// The filling of the list from a result page, beyond the engine's interface (fetchResultPage in
// result_page.h, defined with these): the row loop on its own, and a fetch that tells whether the page's
// transfer came whole.
#pragma once

#include <cstdint>

#include "query/postcode_service.h"
#include "query/result_page.h"
#include "query/text.h"

namespace query {

// The row loop of a fill: exactly 20 passes over resultBlock, keeping the rows with a postcode and a place.
void fillRows(ResultView& view, const Text& resultBlock);

// fetchResultPage; false when the page's transfer did not come whole (see PostcodeService::transfer).
bool fetchWholeResultPage(ResultView& view, const PostcodeService& service, int32_t pageNumber,
                          Text& resultBlock, bool probeOnly);

} // namespace query
