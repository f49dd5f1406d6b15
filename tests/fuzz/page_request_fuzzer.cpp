// Fuzzes the service's request decoding: the input is a raw query string as it follows '?'. A request that
// parses holds UTF-8 values and a page number that is its page text, saturated; written out again and
// parsed anew, it comes back the same; a refused one says why.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "service/page_request.h"

namespace {

// The page text's value by its letter: an optional minus and decimal digits, clamped to the int32 range.
std::optional<int32_t> referencePageNumber(std::string_view text)
{
    const bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    const std::string_view limit = negative ? "2147483648" : "2147483647";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
        return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return static_cast<int32_t>(negative ? -value : value);
}

// Every byte as %XX, so that nothing of the value can be read as a separator.
std::string encodeAll(std::string_view value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : value) {
        encoded += '%';
        encoded += kHex[c >> 4];
        encoded += kHex[c & 0x0F];
    }
    return encoded;
}

bool isUtf8(std::string_view text)
{
    std::vector<char32_t> codePoints;
    return fuzz::decodeUtf8(text, codePoints);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view rawQuery(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<service::PageRequest> request = service::parsePageRequest(rawQuery, error);
    if (!request) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(error.empty());
    const places::PlaceQuery& places = request->places;
    FUZZ_CHECK(isUtf8(places.province) && isUtf8(places.city) && isUtf8(places.county));
    FUZZ_CHECK(isUtf8(request->pageText));
    FUZZ_CHECK(referencePageNumber(request->pageText) == request->pageNumber);

    // In another order, every byte encoded, and with repeated keys behind that must not count.
    const std::string again = "county=" + encodeAll(places.county) + "&city=" + encodeAll(places.city) +
                              "&prov=" + encodeAll(places.province) + "&pn=" + encodeAll(request->pageText) +
                              "&q=&pn=1&county=";
    const std::optional<service::PageRequest> reparsed = service::parsePageRequest(again, error);
    FUZZ_CHECK(reparsed.has_value());
    FUZZ_CHECK(reparsed->pageText == request->pageText && reparsed->pageNumber == request->pageNumber);
    FUZZ_CHECK(reparsed->places.province == places.province && reparsed->places.city == places.city &&
               reparsed->places.county == places.county);
    return 0;
}
