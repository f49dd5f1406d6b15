// findFirst and extractBetween on views, for the engine's own files that walk a long text without copying it.
#pragma once

#include <cstddef>
#include <string_view>

namespace query {

// The offset is 0-based (std::string_view::npos when there is none), and the cut is a view into source.
std::size_t firstOffset(std::string_view t, std::string_view marker);
std::string_view viewBetween(std::string_view source, std::string_view startMarker,
                             std::string_view endMarker, bool fromEnd = false);

} // namespace query
