// The result page as the client reads it and the bundled service writes it: where it is asked for, the
// marker the client cuts its list at, and the name the service answers under.
#pragma once

#include <string>
#include <string_view>

namespace query {

// A result page is GET kPagePath?q=&pn=N&prov=…&city=…&county=…, the values percent-encoded.
inline constexpr std::string_view kPagePath = "/postcode/s";
// The list of a page ends where the pager begins.
inline const std::string kPageMarker = "\r\n<div id=\"page\">";
// Every answer of the bundled service, a refusal too, carries "Server: " and this name.
inline constexpr std::string_view kServerName = "postcode-service";

} // namespace query
