// What the engine's own files share beyond its interface, and what its tests, benchmarks and fuzz targets
// reach into: the view-based cuts, the row loop on its own, and the limits of a transfer.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "postcode_service.h"
#include "result_page.h"
#include "text.h"

namespace query {

// findFirst and extractBetween on views, for walking a long text without copying it: the offset is 0-based
// (std::string_view::npos when there is none), and the cut is a view into source.
std::size_t firstOffset(std::string_view t, std::string_view marker);
std::string_view viewBetween(std::string_view source, std::string_view startMarker,
                             std::string_view endMarker, bool fromEnd = false);

// The row loop of a fill: exactly 20 passes over resultBlock, keeping the rows with a postcode and a place.
void fillRows(ResultView& view, const Text& resultBlock);

struct TransferLimits
{
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{20000};
    long maxRedirects = 5;
    std::size_t maxBodyBytes = 8 * 1024 * 1024;
};

// The program keeps the defaults; tests shorten them to meet a hostile server's limits quickly.
void setTransferLimits(PostcodeService& service, const TransferLimits& limits);

} // namespace query
