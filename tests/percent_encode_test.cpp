// percentEncode: values as %XX groups of their UTF-8 bytes, read as GB 2312 where they are, else as GBK.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "query/gbk.h"
#include "query/percent_encode.h"

namespace {

using query::Text;

// One value and its exact expected encoding; an empty expected string means the value fails to
// convert as a whole.
struct EncodeCase
{
    const char* name;
    Text text;
    Text encoded;
};

// Prints only the name, so failure output shows a readable label instead of raw GBK bytes.
void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PercentEncodeTest : public testing::TestWithParam<EncodeCase>
{
};

TEST_P(PercentEncodeTest, EncodesEveryByteOfTheUtf8Form)
{
    const EncodeCase& c = GetParam();
    EXPECT_EQ(query::percentEncode(c.text), c.encoded);
}

// Three groups of cases: values GB 2312 converts whole, values only GBK converts whole, and values
// neither converts, which encode to the empty string rather than in part. The two middle-dot cases
// show the choice is made per value: the same bytes alone encode as %E3%83%BB, but beside a
// GBK-only character the whole value is read as GBK and they give %C2%B7.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentEncodeTest,
    testing::Values(EncodeCase{"empty", "", ""}, EncodeCase{"letters and digits", "A1", "%41%31"},
                    EncodeCase{"space", "a b", "%61%20%62"}, EncodeCase{"tab", "\t", "%09"},
                    EncodeCase{"beijing", "\xB1\xB1\xBE\xA9", "%E5%8C%97%E4%BA%AC"}, // 北京
                    EncodeCase{"dongcheng district", "\xB6\xAB\xB3\xC7\xC7\xF8",     // 东城区
                               "%E4%B8%9C%E5%9F%8E%E5%8C%BA"},
                    EncodeCase{"katakana middle dot", "\xA1\xA4", "%E3%83%BB"},         // U+30FB
                    EncodeCase{"horizontal bar", "\xA1\xAA", "%E2%80%95"},              // U+2015
                    EncodeCase{"last character of the table", "\xF7\xFE", "%E9%BD%84"}, // 齄
                    // From here on GB 2312 fails the value and GBK reads it whole.
                    EncodeCase{"county outside gb 2312", "\xB3\x7E\xBF\xDA\xC7\xF8", // 硚口区
                               "%E7%A1%9A%E5%8F%A3%E5%8C%BA"},
                    EncodeCase{"gbk character between gb 2312 ones", "\xB1\xB1\xE9\x46\xBE\xA9",
                               "%E5%8C%97%E9%95%95%E4%BA%AC"},
                    EncodeCase{"middle dot in a gbk value reads as gbk", "\xA1\xA4\xB3\x7E",
                               "%C2%B7%E7%A1%9A"},
                    EncodeCase{"second byte below A1", "\xB1\x41", "%E7%9B%87"},
                    EncodeCase{"gbk symbol outside gb 2312", "\xA2\xA1", "%E2%85%B0"},
                    EncodeCase{"euc single shift is a gbk character", "\x8E\xA1", "%E5%B8%AF"},
                    // Neither converts these whole.
                    EncodeCase{"lone first byte at the end", "\xB1\xB1\xA1", ""},
                    EncodeCase{"gbk first byte alone at the end", "\xB3\x7E\x81", ""},
                    EncodeCase{"second byte FF", "\xB1\xFF", ""},
                    EncodeCase{"second byte 7F", "\xA1\x7F", ""},
                    EncodeCase{"user-defined row after a gbk character", "\xE9\x46\xAA\xA1", ""},
                    EncodeCase{"unassigned row", "\xAA\xA1", ""}));

// One 0xFF byte empties the output wherever it sits: before, between or after valid characters.
TEST(PercentEncodeTest, ByteFfFailsTheWholeValueWherever)
{
    const Text bad = "\xFF";
    EXPECT_EQ(query::percentEncode(bad), "");
    EXPECT_EQ(query::percentEncode("a" + bad + "\xB1\xB1"), "");
    EXPECT_EQ(query::percentEncode("\xB1\xB1" + bad + "\xBE\xA9"), "");
    EXPECT_EQ(query::percentEncode("\xB3\x7E" + bad), "");
}

TEST(PercentEncodeTest, EveryFirstByteAloneAtTheEndFailsTheWholeValue)
{
    // Each lead byte from 0x81 to 0xFE, left without its second byte after a valid character,
    // fails the whole value.
    for (int byte = 0x81; byte <= 0xFE; ++byte) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(query::percentEncode("\xB1\xB1" + Text(1, static_cast<char>(byte))), "");
    }
}

// Decodes %XX groups; empty when the text is not made of groups with uppercase digits only.
std::string bytesOfGroups(const Text& encoded)
{
    // Every group is exactly three characters, so any other length cannot be a run of %XX groups.
    if (encoded.size() % 3 != 0)
        return "";
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        // Lowercase hex gives -1, so an encoding with lowercase digits is rejected.
        return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string bytes;
    for (size_t i = 0; i < encoded.size(); i += 3) {
        const int high = digit(encoded[i + 1]);
        const int low = digit(encoded[i + 2]);
        if (encoded[i] != '%' || high < 0 || low < 0)
            return "";
        // For %E5, high is 14 and low is 5, giving 14 × 16 + 5 = 229, the byte 0xE5.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

TEST(PercentEncodeTest, EncodesEveryTwoByteCharacterOfGbk)
{
    int assigned = 0;
    // Walks every lead byte 0x81–0xFE with every trail byte 0x40–0xFE; pairs that do not convert
    // encode to empty and are skipped, so only assigned characters are counted.
    for (int first = 0x81; first <= 0xFE; ++first) {
        for (int second = 0x40; second <= 0xFE; ++second) {
            const Text pair{static_cast<char>(first), static_cast<char>(second)};
            const Text encoded = query::percentEncode(pair);
            if (encoded.empty())
                continue;
            ++assigned;
            SCOPED_TRACE(testing::Message() << std::hex << first << second);
            const std::string utf8 = bytesOfGroups(encoded);
            // A two-byte GBK character becomes a 2- or 3-byte UTF-8 sequence.
            ASSERT_TRUE(utf8.size() == 2 || utf8.size() == 3) << encoded;
            // Only GB 2312's symbol rows read otherwise in GBK, and there GB 2312 is kept.
            const bool gb2312SymbolRow = first <= 0xA9 && first >= 0xA1 && second >= 0xA1;
            if (!gb2312SymbolRow) {
                EXPECT_EQ(utf8, query::utf8FromGbk(pair));
            }
        }
    }
    EXPECT_EQ(assigned, 21791); // every two-byte character of GBK
}

TEST(PercentEncodeTest, LongValueIsEncodedWhole)
{
    Text value;
    Text expected;
    for (int i = 0; i < 50000; ++i) {
        // 50000 repetitions of five input bytes, each repetition expected as 21 characters, so the
        // result is 1,050,000 characters long.
        value += "\xB1\xB1\xBE\xA9 "; // 北京
        expected += "%E5%8C%97%E4%BA%AC%20";
    }
    const Text encoded = query::percentEncode(value);
    // Length first, then EXPECT_TRUE on equality, so a mismatch reports sizes instead of printing
    // two strings over a million characters long.
    ASSERT_EQ(encoded.size(), expected.size());
    EXPECT_TRUE(encoded == expected);
}

} // namespace
