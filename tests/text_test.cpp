// The text primitives and extractBetween: counts, searches at character starts, both cutting modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "query/text.h"

namespace {

using query::Text;

// Shows the bytes of a text so that failures with GBK bytes stay readable.
std::string shown(const Text& t)
{
    // Keeps printable ASCII bytes as they are, writes every other byte as a backslash, x and two
    // uppercase hex digits, and wraps the result in single quotes.
    std::string out = "'";
    for (const char c : t) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            // The high nibble gives the first digit and the low nibble the second, so byte 0xB1 is
            // written \xB1.
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out + "'";
}

// Joins times copies of unit; a count of zero or less gives an empty text.
Text repeated(const Text& unit, int times)
{
    Text out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

TEST(ByteLengthTest, CountsBytesNotCharacters)
{
    EXPECT_EQ(query::byteLength(""), 0);
    EXPECT_EQ(query::byteLength("k=v;"), 4);
    EXPECT_EQ(query::byteLength("\xB1\xB1\xBE\xA9"), 4); // 北京
}

// One text with a count, and what takeLeft and takeRight must return for that count.
struct TakeCase
{
    Text text;
    int32_t count;
    Text left;
    Text right;
};

void PrintTo(const TakeCase& c, std::ostream* os)
{
    *os << shown(c.text) << " count " << c.count;
}

class TakeTest : public testing::TestWithParam<TakeCase>
{
};

TEST_P(TakeTest, TakesAtMostTheCountFromEachEnd)
{
    const TakeCase& c = GetParam();
    EXPECT_EQ(query::takeLeft(c.text, c.count), c.left);
    EXPECT_EQ(query::takeRight(c.text, c.count), c.right);
}

// Counts of zero or less, down to the smallest int32_t, give an empty text, and counts past the
// length give the whole text, so both takes clamp the count into the text's length. Take counts
// bytes, not characters: 3 of 4 bytes keeps half of a two-byte character.
INSTANTIATE_TEST_SUITE_P(Counts, TakeTest,
                         testing::Values(TakeCase{"abc", 0, "", ""}, TakeCase{"abc", -2, "", ""},
                                         TakeCase{"abc", std::numeric_limits<int32_t>::min(), "", ""},
                                         TakeCase{"abc", 1, "a", "c"}, TakeCase{"abc", 2, "ab", "bc"},
                                         TakeCase{"abc", 3, "abc", "abc"}, TakeCase{"abc", 4, "abc", "abc"},
                                         TakeCase{"abc", std::numeric_limits<int32_t>::max(), "abc", "abc"},
                                         TakeCase{"", 5, "", ""},
                                         // 北京: a cut by count may split a two-byte character.
                                         TakeCase{"\xB1\xB1\xBE\xA9", 3, "\xB1\xB1\xBE", "\xB1\xBE\xA9"}));

// first and last are 1-based byte positions of the first and last match, or -1 when there is none.
struct SearchCase
{
    Text text;
    Text marker;
    int32_t first;
    int32_t last;
};

void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << shown(c.marker) << " in " << shown(c.text);
}

class SearchTest : public testing::TestWithParam<SearchCase>
{
};

TEST_P(SearchTest, FindsMarkersOnlyAtCharacterStarts)
{
    const SearchCase& c = GetParam();
    EXPECT_EQ(query::findFirst(c.text, c.marker), c.first);
    EXPECT_EQ(query::findLast(c.text, c.marker), c.last);
}

// A byte of 0x80 or more starts a two-byte character with the byte after it, and a match counts
// only where a character starts. In "\xB0|||" the first character is bytes 1 and 2, so the first
// '||' that can match starts at 3. An empty marker is found at 1 in any non-empty text and nowhere
// in an empty one; matching is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Rules, SearchTest,
    testing::Values(SearchCase{"aaa", "aa", 1, 2}, // overlapping occurrences count
                    SearchCase{"abcabc", "bc", 2, 5}, SearchCase{"Abc", "a", -1, -1},
                    SearchCase{"ab", "abc", -1, -1}, SearchCase{"abca", "ab", 1, 1},
                    SearchCase{"abc", "", 1, 1}, SearchCase{"", "", -1, -1}, SearchCase{"", "a", -1, -1},
                    // B0 7C is one character, so '||' at 2 begins on its second byte.
                    SearchCase{"\xB0|||", "||", 3, 3}, SearchCase{"a\xB0|", "|", -1, -1},
                    SearchCase{"\xB0|x|", "|", 4, 4},
                    SearchCase{"\xB0"
                               "aa",
                               "aa", -1, -1},
                    // A high byte that ends the text is still a candidate.
                    SearchCase{"a\xB0", "\xB0", 2, 2}, SearchCase{"\xB0\xB0\xB0", "\xB0", 1, 3},
                    SearchCase{"\xB0\xB0\xB0\xB0", "\xB0\xB0", 1, 3},
                    // An odd or even run of high bytes decides whether the byte after it starts a character.
                    SearchCase{"a\xB0\xB0\xB0|", "|", -1, -1}, SearchCase{"a\xB0\xB0\xB0\xB0|", "|", 6, 6}));

// The two-byte marker matches at 3 and 7, the starts of the second character in each pair.
INSTANTIATE_TEST_SUITE_P(
    TwoByteMarkers, SearchTest,
    testing::Values(SearchCase{"\xB1\xB1\xBE\xA9\xB1\xB1\xBE\xA9", "\xBE\xA9", 3, 7},  // 京 in 北京北京
                    SearchCase{"\xB1\xB1\xBE\xA9", "\xB1\xBE", -1, -1},                // across 北|京
                    SearchCase{"<p>\xB6\xAB\xB3\xC7</p>", "\xB6\xAB\xB3\xC7", 4, 4})); // 东城

// The text is 10000 bytes of two-byte characters, a lone '|' at 10001, 10000 more bytes of
// characters, then "x|" with its '|' at 20003, then 200 bytes of characters; findFirst must skip
// 5000 '|' bytes hidden inside characters before it.
TEST(SearchTest, LongTextWithManyOccurrencesInsideCharacters)
{
    // Each "\xB0|" is one character; only the lone '|' and the last one start characters.
    const Text head = repeated("\xB0|", 5000);
    const Text text = head + "|" + repeated("\xB0|", 5000) + "x|" + repeated("\xB0|", 100);
    EXPECT_EQ(query::findFirst(text, "|"), static_cast<int32_t>(head.size()) + 1);
    EXPECT_EQ(query::findLast(text, "|"), static_cast<int32_t>(head.size() + 1 + 10000 + 2));
}

// A source, two markers and a cutting mode, with the text extractBetween must return.
struct ExtractCase
{
    Text source;
    Text startMarker;
    Text endMarker;
    bool fromEnd;
    Text expected;
};

void PrintTo(const ExtractCase& c, std::ostream* os)
{
    *os << shown(c.source) << " between " << shown(c.startMarker) << " and " << shown(c.endMarker)
        << (c.fromEnd ? " from the end" : " forward");
}

class ExtractBetweenTest : public testing::TestWithParam<ExtractCase>
{
};

TEST_P(ExtractBetweenTest, CutsOutTheTextBetweenTheMarkers)
{
    const ExtractCase& c = GetParam();
    EXPECT_EQ(shown(query::extractBetween(c.source, c.startMarker, c.endMarker, c.fromEnd)),
              shown(c.expected));
}

// Names for extractBetween's last argument, so each case reads as forward or from the end.
constexpr bool kForward = false;
constexpr bool kFromEnd = true;

// Forward takes the first start marker and then the first end marker after it, so "[a[b]c]" gives
// "a[b"; from the end takes the last end marker and then the last start marker before it, giving
// "b]c". A missing end marker, or an end marker that comes only before the start marker, gives an
// empty text; an empty start marker cuts from the text's first byte, and an empty end marker
// always leaves nothing.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ExtractBetweenTest,
    testing::Values(
        ExtractCase{"k=v;", "k=", ";", kForward, "v"}, ExtractCase{"x[1]y[2]z", "[", "]", kForward, "1"},
        ExtractCase{"[a[b]c]", "[", "]", kForward, "a[b"}, ExtractCase{"#a#b#", "#", "#", kForward, "a"},
        ExtractCase{"a{{b}}c", "{{", "}}", kForward, "b"}, ExtractCase{"abc", "[", "]", kForward, ""},
        ExtractCase{"ab]c", "[", "]", kForward, ""}, ExtractCase{"a[bc", "[", "]", kForward, ""},
        ExtractCase{"a]b[c", "[", "]", kForward, ""}, ExtractCase{"abc[", "[", "]", kForward, ""},
        ExtractCase{"a[]b", "[", "]", kForward, ""}, ExtractCase{"abc]d", "", "]", kForward, "abc"},
        ExtractCase{"a[b", "[", "", kForward, ""}, ExtractCase{"", "[", "]", kForward, ""},
        ExtractCase{"x[1]y[2]z", "[", "]", kFromEnd, "2"}, ExtractCase{"[a[b]c]", "[", "]", kFromEnd, "b]c"},
        ExtractCase{"#a#b#", "#", "#", kFromEnd, "b"}, ExtractCase{"a[b", "[", "]", kFromEnd, ""},
        ExtractCase{"]abc", "[", "]", kFromEnd, ""}, ExtractCase{"a[]b", "[", "]", kFromEnd, ""},
        ExtractCase{"abc]d", "", "]", kFromEnd, "abc"}, ExtractCase{"abc", "[", "", kFromEnd, ""},
        ExtractCase{"", "[", "]", kFromEnd, ""}, ExtractCase{"p, q, rEND", ", ", "END", kFromEnd, "r"}));

// Marker bytes inside a two-byte character never count, neither for the start nor for the end
// marker.
INSTANTIATE_TEST_SUITE_P(TwoByteCharacters, ExtractBetweenTest,
                         testing::Values(
                             // 邮编:100010行政 between 邮编: and 行政
                             ExtractCase{"\xD3\xCA\xB1\xE0:100010\xD0\xD0\xD5\xFE",
                                         "\xD3\xCA\xB1\xE0:", "\xD0\xD0\xD5\xFE", kForward, "100010"},
                             ExtractCase{"<b>\xB1\xB1\xBE\xA9</b><b>\xB6\xAB\xB3\xC7</b>", "<b>", "</b>",
                                         kFromEnd, "\xB6\xAB\xB3\xC7"},
                             // The ']' of the character B0 5D is no end marker, in either mode.
                             ExtractCase{"a[\xB0]b]", "[", "]", kForward, "\xB0]b"},
                             ExtractCase{"a[\xB0]b]", "[", "]", kFromEnd, "\xB0]b"},
                             // 北京 holds the bytes B1 BE only across its two characters.
                             ExtractCase{"[\xB1\xB1\xBE\xA9]", "[", "\xB1\xBE", kForward, ""},
                             // The rest after a start marker is searched from its own first byte.
                             ExtractCase{"x\xB0|]", "\xB0", "]", kForward, "|"},
                             ExtractCase{"x\xB0|]", "\xB0", "|", kForward, ""}));

// A missing start marker in front of the last end marker leaves all of that text, for markers of every
// length; a long marker once lost the first bytes of the place name.
INSTANTIATE_TEST_SUITE_P(MissingStartMarkerFromTheEnd, ExtractBetweenTest,
                         testing::Values(
                             // 东华门街道 with the sentinel the row loop appends
                             ExtractCase{"\xB6\xAB\xBB\xAA\xC3\xC5\xBD\xD6\xB5\xC0"
                                         "asd",
                                         "</a> ", "asd", kFromEnd,
                                         "\xB6\xAB\xBB\xAA\xC3\xC5\xBD\xD6\xB5\xC0"},
                             ExtractCase{"<a>x</a> <a>y</a> \xB6\xAB\xB3\xC7"
                                         "asd",
                                         "</a> ", "asd", kFromEnd, "\xB6\xAB\xB3\xC7"},
                             ExtractCase{"abcEND", "<<<", "END", kFromEnd, "abc"},
                             ExtractCase{"aEND", "<<<<<", "END", kFromEnd, "a"},
                             ExtractCase{"abcEND", "<", "END", kFromEnd, "abc"},
                             ExtractCase{"abcEND", "<<", "END", kFromEnd, "abc"},
                             ExtractCase{"END", "<<<", "END", kFromEnd, ""}));

// Straightforward forms of the rules, to hold the searches and cuts against on many small texts.
int32_t modelSearch(const Text& t, const Text& marker, bool last)
{
    // An empty marker matches at the first position of any non-empty text.
    if (marker.empty())
        return t.empty() ? -1 : 1;
    int32_t found = -1;
    // Steps two bytes past a byte of 0x80 or more, so only character starts are tried; a high byte
    // that is the last byte is still tried, and the marker must fit within the text.
    for (size_t i = 0; i < t.size(); i += static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1) {
        if (i + marker.size() <= t.size() && t.compare(i, marker.size(), marker) == 0) {
            found = static_cast<int32_t>(i) + 1;
            if (!last)
                break;
        }
    }
    return found;
}

// Cuts with the two searches and the two takes only, in the order the rules give, so
// extractBetween can be compared with it on any input.
Text modelExtract(const Text& source, const Text& startMarker, const Text& endMarker, bool fromEnd)
{
    using query::byteLength;
    if (!fromEnd) {
        const int32_t p = modelSearch(source, startMarker, false);
        if (p == -1)
            return "";
        // rest starts right after the start marker. For "k=v;" with "k=" and ";", p is 1, so 4 - 1
        // - 2 + 1 = 2 bytes give "v;", the end marker is found at 2 and takeLeft keeps 1 byte,
        // "v". A missing end marker makes the count -2, which takes nothing.
        const Text rest = query::takeRight(source, byteLength(source) - p - byteLength(startMarker) + 1);
        return query::takeLeft(rest, modelSearch(rest, endMarker, false) - 1);
    }
    const int32_t q = modelSearch(source, endMarker, true);
    if (q == -1)
        return "";
    // before is everything in front of the last end marker; with no start marker in it, all of it
    // is returned, as in "abcEND" cut with "<<<" and "END" giving "abc".
    const Text before = query::takeLeft(source, q - 1);
    const int32_t b = modelSearch(before, startMarker, true);
    if (b == -1)
        return before;
    // Keeps the bytes of before after its last start marker, by the same length rule as the
    // forward cut.
    return query::takeRight(before, byteLength(before) - b - byteLength(startMarker) + 1);
}

TEST(TextModelTest, SearchesAndCutsAgreeWithTheRulesOnRandomTexts)
{
    // Few byte values, so that markers occur often, inside characters and across them.
    const char kAlphabet[] = {'a', 'b', '|', '\xB0', '\xBE'};
    // A fixed seed makes every run draw the same texts, so a failure repeats.
    std::mt19937 random(20240607);
    std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 1);
    const auto randomText = [&](int maxLength) {
        // Lengths run from 0 to maxLength inclusive, so empty sources and empty markers are drawn
        // too.
        Text t(std::uniform_int_distribution<int>(0, maxLength)(random), ' ');
        for (char& c : t)
            c = kAlphabet[pick(random)];
        return t;
    };
    // ASSERT stops the test at the first disagreement, and the trace shows the three texts that
    // caused it.
    for (int round = 0; round < 20000; ++round) {
        const Text source = randomText(14);
        const Text startMarker = randomText(3);
        const Text endMarker = randomText(3);
        SCOPED_TRACE(shown(source) + " " + shown(startMarker) + " " + shown(endMarker));
        ASSERT_EQ(query::findFirst(source, startMarker), modelSearch(source, startMarker, false));
        ASSERT_EQ(query::findLast(source, startMarker), modelSearch(source, startMarker, true));
        // The forward cut is called without its last argument, so this also checks that the
        // default is forward.
        ASSERT_EQ(query::extractBetween(source, startMarker, endMarker),
                  modelExtract(source, startMarker, endMarker, false));
        ASSERT_EQ(query::extractBetween(source, startMarker, endMarker, true),
                  modelExtract(source, startMarker, endMarker, true));
    }
}

} // namespace
