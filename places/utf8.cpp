// UTF-8 text: the strict check and the walk by characters.
#include "places/utf8.h"

#include <algorithm>

namespace places {

// The lead byte fixes the length, and each continuation byte adds its low six bits to the code
// point that the range tests below check. For example, E4 B8 AD gives length 3 and code point
// 0x4E2D.
std::size_t utf8CharacterLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length;
    unsigned int codePoint;
    // Leads C0 and C1 could only begin overlong two-byte forms, and continuation bytes 80–BF
    // cannot lead, so both fall to the last branch.
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
    if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        return 0;
    return length;
}

// An empty text passes; otherwise the walk fails at the first byte where no well-formed character
// starts.
bool isValidUtf8(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length = utf8CharacterLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

std::uint32_t nextCharacter(std::string_view utf8, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(utf8[at]);
    // The length is read from the lead byte alone and capped at the bytes left, so at never passes
    // the end. A lead below C0, a stray continuation byte included, counts as one byte.
    const std::size_t length = std::min<std::size_t>(utf8.size() - at, lead < 0xC0   ? 1
                                                                       : lead < 0xE0 ? 2
                                                                       : lead < 0xF0 ? 3
                                                                                     : 4);
    // The bytes are packed big-endian rather than decoded, so E4 B8 AD yields 0xE4B8AD.
    std::uint32_t character = 0;
    for (std::size_t end = at + length; at < end; ++at)
        character = (character << 8) | static_cast<unsigned char>(utf8[at]);
    return character;
}

std::uint32_t firstCharacter(std::string_view utf8)
{
    std::size_t at = 0;
    return utf8.empty() ? 0 : nextCharacter(utf8, at);
}

std::u32string charactersOf(std::string_view utf8)
{
    std::u32string characters;
    for (std::size_t at = 0; at < utf8.size();)
        characters += nextCharacter(utf8, at);
    return characters;
}

std::size_t characterCount(std::string_view utf8)
{
    std::size_t count = 0;
    // Every byte that is not a continuation byte (10xxxxxx) starts a character.
    for (unsigned char c : utf8)
        count += (c & 0xC0) != 0x80;
    return count;
}

} // namespace places
