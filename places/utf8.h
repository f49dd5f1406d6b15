// UTF-8 text as the library of places reads it: the strict check of what it is given, the walk by
// characters, and the small tests on text that every part of it uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace places {

// Well-formed UTF-8: no overlong forms, no UTF-16 surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);

// The length of the well-formed UTF-8 character at the front of text, 0 when it is not one.
std::size_t utf8CharacterLength(std::string_view text);

// The character of a UTF-8 text that starts at byte at, as the number its bytes make, with at moved past it;
// a sequence cut short by the end of the text counts as one character.
std::uint32_t nextCharacter(std::string_view utf8, std::size_t& at);

// The first character of a UTF-8 text as nextCharacter makes it, 0 for an empty text: names that cannot be at
// the front of a text are passed over by it without comparing them.
std::uint32_t firstCharacter(std::string_view utf8);

// The characters of a UTF-8 text as nextCharacter makes them.
std::u32string charactersOf(std::string_view utf8);

// The number of characters of a UTF-8 text.
std::size_t characterCount(std::string_view utf8);

inline bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

inline bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Nothing but ASCII.
inline bool isAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// A C0 control character or DEL.
inline bool isControlCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace places
