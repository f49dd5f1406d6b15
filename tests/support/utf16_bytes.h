// Text as the bytes of UTF-16, for the suites that feed it to the batch command: the characters of the
// Basic Multilingual Plane only, which is all those suites use.
#pragma once

#include <string>

inline std::string utf16Bytes(const std::u16string& text, bool bigEndian)
{
    std::string bytes;
    for (char16_t c : text) {
        const char high = static_cast<char>(c >> 8);
        const char low = static_cast<char>(c & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}
