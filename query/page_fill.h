// What the engine's own files share about a result page beyond its interface: the row loop on its own, and
// a fetch that tells whether the page's transfer came whole.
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
