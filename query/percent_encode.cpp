// percentEncode: a value as its UTF-8 bytes, every one of them written %XX; read as GB 2312 where it can be,
// else as GBK, the code page of the window's texts.
#include "query/percent_encode.h"

#include <string>
#include <string_view>

#include "query/iconv_converter.h"

namespace query {
namespace {

// True when all of text converts; any stop at all (glibc reports a first byte at the end as incomplete)
// leaves the value unconverted rather than sent in part.
bool convertWhole(IconvConverter& converter, const Text& text, std::string& utf8)
{
    converter.reset();
    utf8.clear();
    std::string_view rest(text);
    return converter.convert(rest, utf8) == 0 && rest.empty();
}

} // namespace

Text percentEncode(const Text& text)
{
    if (text.empty())
        return {};
    // GB 2312 first, so that what it holds reads as it always has: A1A4 is U+30FB there and U+00B7 in GBK.
    // GBK then takes the names GB 2312 has no character for (硚口区, 鄠邑区, ...), which would otherwise
    // be sent empty and so ask for every county of the city.
    // Both kept open for the thread, as in gbk.cpp: opening costs more than the conversion.
    thread_local IconvConverter gb2312("GB2312", "UTF-8");
    thread_local IconvConverter gbk("CP936", "UTF-8");
    std::string utf8;
    if (!convertWhole(gb2312, text, utf8) && !convertWhole(gbk, text, utf8))
        return {};

    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    Text encoded;
    encoded.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        encoded += '%';
        encoded += kHexDigits[byte >> 4];
        encoded += kHexDigits[byte & 0x0F];
    }
    return encoded;
}

} // namespace query
