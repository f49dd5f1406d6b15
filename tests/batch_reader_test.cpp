// The batch command's reader on its own: tables of input bytes and the lines, fields and encoding it reads
// from them, through a memory file as the command reads its input.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "batch/batch_reader.h"

namespace {

struct ReadLine
{
    std::vector<std::string> fields;
    std::string problem;

    bool operator==(const ReadLine& other) const
    {
        return fields == other.fields && problem == other.problem;
    }
};

void PrintTo(const ReadLine& line, std::ostream* out)
{
    *out << "{";
    for (const std::string& field : line.fields)
        *out << "[" << field << "]";
    *out << (line.problem.empty() ? "" : " problem: ") << line.problem << "}";
}

struct Reading
{
    std::vector<ReadLine> lines;
    batch::InputEncoding encoding = batch::InputEncoding::Undecided;
    std::uint64_t bytesDone = 0;
};

// Every line the reader gives for these bytes.
Reading readAll(const std::string& bytes)
{
    const int fd = memfd_create("batch_reader_test", 0);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        lseek(fd, 0, SEEK_SET) != 0)
        throw std::runtime_error("no memory file");
    batch::BatchReader reader(fd);
    Reading reading;
    batch::InputLine line;
    while (reader.next(line))
        reading.lines.push_back({line.fields, line.problem});
    reading.encoding = reader.encoding();
    reading.bytesDone = reader.bytesDone();
    close(fd);
    return reading;
}

struct SplitCase
{
    const char* name;
    std::string bytes;
    std::vector<ReadLine> lines;
};

void PrintTo(const SplitCase& splitCase, std::ostream* out)
{
    *out << splitCase.name;
}

class Splitting : public testing::TestWithParam<SplitCase>
{
};

TEST_P(Splitting, GivesTheseLinesAndConsumesEveryByte)
{
    const Reading reading = readAll(GetParam().bytes);

    EXPECT_EQ(reading.lines, GetParam().lines);
    EXPECT_EQ(reading.bytesDone, GetParam().bytes.size());
}

const std::string kLong(batch::BatchReader::kMaxLineBytes + 1, 'x');

INSTANTIATE_TEST_SUITE_P(
    , Splitting,
    testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"OneAddress", "北京市东城区\n", {{{"北京市东城区"}, ""}}},
        SplitCase{"Tabs", "a\tb\tc\n", {{{"a", "b", "c"}, ""}}},
        SplitCase{"Commas", "a,b,c\r\n", {{{"a", "b", "c"}, ""}}},
        SplitCase{"TabInsideAQuotedCommaField", "\"a\tb\",c\n", {{{"a\tb", "c"}, ""}}},
        SplitCase{"DoubledQuote", "\"他说\"\"好\"\"\",x\n", {{{"他说\"好\"", "x"}, ""}}},
        SplitCase{"LineEndInQuotes", "\"a\nb\",c\nd\n", {{{"a\nb", "c"}, ""}, {{"d"}, ""}}},
        SplitCase{"CarriageReturnsAlone", "a\rb\r", {{{"a"}, ""}, {{"b"}, ""}}},
        SplitCase{"NoLastLineEnd", "a\nb", {{{"a"}, ""}, {{"b"}, ""}}},
        SplitCase{"BlankLine", "a\n\nb\n", {{{"a"}, ""}, {{""}, ""}, {{"b"}, ""}}},
        SplitCase{"QuoteNotClosed", "\"a,b\nc\n", {{{"\"a,b"}, "a quote that is not closed"}, {{"c"}, ""}}},
        SplitCase{
            "TooLong",
            kLong + "\nb\n",
            {{{kLong.substr(0, batch::BatchReader::kMaxLineBytes)}, "longer than 4096 bytes"}, {{"b"}, ""}}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

struct EncodingCase
{
    const char* name;
    std::string bytes;
    batch::InputEncoding encoding;
};

void PrintTo(const EncodingCase& encodingCase, std::ostream* out)
{
    *out << encodingCase.name;
}

class Encodings : public testing::TestWithParam<EncodingCase>
{
};

TEST_P(Encodings, AreToldByTheBytes)
{
    EXPECT_EQ(readAll(GetParam().bytes).encoding, GetParam().encoding);
}

INSTANTIATE_TEST_SUITE_P(
    , Encodings,
    testing::Values(EncodingCase{"Ascii", "a,b\n", batch::InputEncoding::Undecided},
                    EncodingCase{"Utf8", "北京\n", batch::InputEncoding::Utf8},
                    EncodingCase{"Utf8WithBom", "\xEF\xBB\xBF北京\n", batch::InputEncoding::Utf8WithBom},
                    EncodingCase{"Gbk", "\xB1\xB1\xBE\xA9\n", batch::InputEncoding::Gbk},
                    EncodingCase{"Utf16WithBom", std::string("\xFF\xFE\x17\x53\n\0", 6),
                                 batch::InputEncoding::Utf16}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

TEST(ByteOrderMark, IsNotPartOfTheFirstField)
{
    const Reading reading = readAll("\xEF\xBB\xBF北京,东城\n");

    ASSERT_EQ(reading.lines.size(), 1u);
    EXPECT_EQ(reading.lines[0].fields, (std::vector<std::string>{"北京", "东城"}));
}

} // namespace
