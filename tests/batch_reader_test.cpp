// The batch command's reader on its own: tables of input bytes and the records, separator, columns and
// encoding it reads from them, through a memory file as the command reads its input; and the reading of a
// record's bytes as UTF-8 or GBK.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "batch/batch_decoder.h"
#include "batch/batch_reader.h"
#include "utf16_bytes.h"

namespace {

// What one InputRecord held, copied so that whole runs of records can be compared with EXPECT_EQ
// and printed.
struct ReadRecord
{
    std::vector<std::string> fields;
    std::string problem;
    std::uint64_t line = 0;

    bool operator==(const ReadRecord& other) const
    {
        return fields == other.fields && problem == other.problem && line == other.line;
    }
};

void PrintTo(const ReadRecord& record, std::ostream* out)
{
    *out << "{line " << record.line << ": ";
    for (const std::string& field : record.fields)
        *out << "[" << field << "]";
    *out << (record.problem.empty() ? "" : " problem: ") << record.problem << "}";
}

// The records, together with what the reader reports once its input is exhausted.
struct Reading
{
    std::vector<ReadRecord> records;
    batch::InputEncoding encoding = batch::InputEncoding::Undecided;
    std::uint64_t bytesDone = 0;
    std::uint64_t linesDone = 0;
    // Zero until the reader reports its own value. A file without a separator reports
    // kNoSeparator.
    char separator = 0;
    std::size_t columns = 0;
};

// Every record the reader gives for these bytes.
Reading readAll(const std::string& bytes)
{
    const int fd = memfd_create("batch_reader_test", 0);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        lseek(fd, 0, SEEK_SET) != 0)
        throw std::runtime_error("no memory file");
    batch::BatchReader reader(fd);
    Reading reading;
    batch::InputRecord record;
    // next() refills the same record until the input ends. The summary values are read only
    // afterwards, once every byte has been seen.
    while (reader.next(record))
        reading.records.push_back({record.fields, record.problem, record.line});
    reading.encoding = reader.encoding();
    reading.bytesDone = reader.bytesDone();
    reading.linesDone = reader.linesDone();
    reading.separator = reader.separator();
    reading.columns = reader.columns();
    close(fd);
    return reading;
}

struct SplitCase
{
    const char* name;
    std::string bytes;
    std::vector<ReadRecord> records;
};

void PrintTo(const SplitCase& splitCase, std::ostream* out)
{
    *out << splitCase.name;
}

class Splitting : public testing::TestWithParam<SplitCase>
{
};

// bytesDone must equal the input's size even when a line is cut short or a quote never closes: no
// byte is left unread.
TEST_P(Splitting, GivesTheseRecordsAndConsumesEveryByte)
{
    const Reading reading = readAll(GetParam().bytes);

    EXPECT_EQ(reading.records, GetParam().records);
    EXPECT_EQ(reading.bytesDone, GetParam().bytes.size());
}

const std::string kLong(batch::BatchReader::kMaxLineBytes + 1, 'x');
const std::string kNotClosed = "a quote that is not closed";

INSTANTIATE_TEST_SUITE_P(
    , Splitting,
    testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"OneAddress", "北京市东城区\n", {{{"北京市东城区"}, "", 1}}},
        SplitCase{"Tabs", "a\tb\tc\n", {{{"a", "b", "c"}, "", 1}}},
        SplitCase{"Commas", "a,b,c\r\n", {{{"a", "b", "c"}, "", 1}}},
        SplitCase{"TabInsideAQuotedCommaField", "\"a\tb\",c\n", {{{"a\tb", "c"}, "", 1}}},
        SplitCase{"DoubledQuote", "\"他说\"\"好\"\"\",x\n", {{{"他说\"好\"", "x"}, "", 1}}},
        SplitCase{"LineEndInQuotesOfAWholeRecord",
                  "a,b\n\"c\nd\",e\nf,g\n",
                  {{{"a", "b"}, "", 1}, {{"c\nd", "e"}, "", 2}, {{"f", "g"}, "", 4}}},
        SplitCase{"CarriageReturnsAlone", "a\rb\r", {{{"a"}, "", 1}, {{"b"}, "", 2}}},
        SplitCase{"NoLastLineEnd", "a\nb", {{{"a"}, "", 1}, {{"b"}, "", 2}}},
        SplitCase{"BlankLine", "a\n\nb\n", {{{"a"}, "", 1}, {{""}, "", 2}, {{"b"}, "", 3}}},
        SplitCase{"QuoteNotClosed", "\"a,b\nc\n", {{{"\"a,b"}, kNotClosed, 1}, {{"c"}, "", 2}}},
        // A stray quote takes in no line after it: its own line stands alone, cut by the file's separator.
        SplitCase{"StrayQuoteAtTheFront",
                  "\"未闭合的引号,北京,东城\n北京,北京,东城\n四川,凉山州,西昌\n",
                  {{{"\"未闭合的引号", "北京", "东城"}, kNotClosed, 1},
                   {{"北京", "北京", "东城"}, "", 2},
                   {{"四川", "凉山州", "西昌"}, "", 3}}},
        // Closed three lines on, but followed by text: no record of the file's.
        SplitCase{
            "QuoteClosedByAnotherStrayOne",
            "a,\"b,c\nd,e,f\ng,h\"i,j\n",
            {{{"a", "\"b", "c"}, kNotClosed, 1}, {{"d", "e", "f"}, "", 2}, {{"g", "h\"i", "j"}, "", 3}}},
        // Closed cleanly, but with more fields than the file's columns.
        SplitCase{
            "QuoteMakingTooManyFields",
            "a,b\n\"x\ny\",1,2\nc,d\n",
            {{{"a", "b"}, "", 1}, {{"\"x"}, kNotClosed, 2}, {{"y\"", "1", "2"}, "", 3}, {{"c", "d"}, "", 4}}},
        SplitCase{"CommaInsideAnAddressOfAOneColumnFile",
                  "学府南路71,73号\n北京市东城区\n朝阳区建国路88号\n",
                  {{{"学府南路71,73号"}, "", 1}, {{"北京市东城区"}, "", 2}, {{"朝阳区建国路88号"}, "", 3}}},
        SplitCase{"LinesOfTheOtherSeparator",
                  "北京\t北京\t东城\n四川,凉山州,西昌\n",
                  {{{"北京", "北京", "东城"}, "", 1}, {{"四川", "凉山州", "西昌"}, "", 2}}},
        SplitCase{"TooLong",
                  kLong + "\nb\n",
                  {{{kLong.substr(0, batch::BatchReader::kMaxLineBytes)}, "longer than 4096 bytes", 1},
                   {{"b"}, "", 2}}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Three records over four lines, because one quoted field spans two lines: linesDone counts lines,
// not records.
TEST(Summary, CountsTheLinesUnderTheRecords)
{
    const Reading reading = readAll("a,b\n\"c\nd\",e\nf,g\n");

    EXPECT_EQ(reading.records.size(), 3u);
    EXPECT_EQ(reading.linesDone, 4u);
}

// Forty-two lines, each with a quote that never closes: forty-two records, none swallowed.
TEST(Summary, UnbalancedQuotesGiveEveryLineItsRecord)
{
    std::string bytes;
    // Each line opens a quote that never closes, such as "订单0,北京,东城.
    for (int i = 0; i < 42; ++i)
        bytes += "\"订单" + std::to_string(i) + ",北京,东城\n";

    const Reading reading = readAll(bytes);

    ASSERT_EQ(reading.records.size(), 42u);
    // Record i must begin on line i + 1, so no line is taken into the one before it.
    for (std::size_t i = 0; i < reading.records.size(); ++i)
        EXPECT_EQ(reading.records[i].line, i + 1);
    EXPECT_EQ(reading.linesDone, 42u);
}

struct LayoutCase
{
    const char* name;
    std::string bytes;
    char separator;
    std::size_t columns;
};

void PrintTo(const LayoutCase& layoutCase, std::ostream* out)
{
    *out << layoutCase.name;
}

class Layouts : public testing::TestWithParam<LayoutCase>
{
};

// The separator and column count that the file's records mostly show, reported after the whole
// file is read.
TEST_P(Layouts, AreToldByMostRecords)
{
    const Reading reading = readAll(GetParam().bytes);

    EXPECT_EQ(reading.separator, GetParam().separator);
    EXPECT_EQ(reading.columns, GetParam().columns);
}

// In OrderExport, the header and the quoted row have three comma fields and the last row has four,
// so most records give ',' and 3. One address line of three with a comma leaves the file without a
// separator. In TabsBeforeCommas every line has both characters, and the tab is chosen with 2
// columns. A quoted line end adds no line of another count.
INSTANTIATE_TEST_SUITE_P(
    , Layouts,
    testing::Values(LayoutCase{"OneAddressALine", "北京市东城区\n朝阳区建国路88号\n",
                               batch::BatchReader::kNoSeparator, 1},
                    LayoutCase{"AFewCommasInAddresses", "学府南路71,73号\n北京市东城区\n朝阳区\n",
                               batch::BatchReader::kNoSeparator, 1},
                    LayoutCase{"OrderExport",
                               "订单号,收件人,详细地址\n1,张三,\"学府南路71,73号\"\n2,李四,学府南路71,73号\n",
                               ',', 3},
                    LayoutCase{"TabsBeforeCommas", "a,b\tc\nd,e\tf\n", '\t', 2},
                    LayoutCase{"QuotedLineEndsDoNotCount", "a,b,c\n1,\"x\ny\",z\n2,3,4\n", ',', 3}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

struct EncodingCase
{
    const char* name;
    std::string bytes;
    batch::InputEncoding encoding;
    std::vector<std::vector<std::string>> records;
};

void PrintTo(const EncodingCase& encodingCase, std::ostream* out)
{
    *out << encodingCase.name;
}

class Encodings : public testing::TestWithParam<EncodingCase>
{
};

// UTF-16 input is given back as UTF-8 fields. Other bytes reach the fields as they came, and the
// GBK case expects its raw bytes unchanged; turning them into UTF-8 is BatchDecoder's work, tested
// below.
TEST_P(Encodings, AreToldByTheBytesAndUtf16IsConverted)
{
    const Reading reading = readAll(GetParam().bytes);

    EXPECT_EQ(reading.encoding, GetParam().encoding);
    std::vector<std::vector<std::string>> fields;
    for (const ReadRecord& record : reading.records)
        fields.push_back(record.fields);
    EXPECT_EQ(fields, GetParam().records);
}

// Turned into bytes in both orders, with and without a BOM. All four forms must be detected as
// UTF-16 and give kUtf16Records.
const std::u16string kUtf16Text = u"北京,东城\n四川,西昌\n";
const std::vector<std::vector<std::string>> kUtf16Records = {{"北京", "东城"}, {"四川", "西昌"}};

// Pure ASCII leaves the encoding Undecided. In OneNulByteIsNotUtf16 the length 9 is given
// explicitly, because a literal read up to its first NUL would stop after "a". The NUL stays
// inside the first field.
INSTANTIATE_TEST_SUITE_P(
    , Encodings,
    testing::Values(
        EncodingCase{"Ascii", "a,b\n", batch::InputEncoding::Undecided, {{"a", "b"}}},
        EncodingCase{"Utf8", "北京\n", batch::InputEncoding::Utf8, {{"北京"}}},
        EncodingCase{
            "Utf8WithBom", "\xEF\xBB\xBF北京,东城\n", batch::InputEncoding::Utf8WithBom, {{"北京", "东城"}}},
        EncodingCase{"Gbk", "\xB1\xB1\xBE\xA9\n", batch::InputEncoding::Gbk, {{"\xB1\xB1\xBE\xA9"}}},
        EncodingCase{"Utf16LittleEndianWithBom", "\xFF\xFE" + utf16Bytes(kUtf16Text, false),
                     batch::InputEncoding::Utf16, kUtf16Records},
        EncodingCase{"Utf16BigEndianWithBom", "\xFE\xFF" + utf16Bytes(kUtf16Text, true),
                     batch::InputEncoding::Utf16, kUtf16Records},
        EncodingCase{"Utf16LittleEndianByItsBytes", utf16Bytes(kUtf16Text, false),
                     batch::InputEncoding::Utf16, kUtf16Records},
        EncodingCase{"Utf16BigEndianByItsBytes", utf16Bytes(kUtf16Text, true), batch::InputEncoding::Utf16,
                     kUtf16Records},
        EncodingCase{"OneNulByteIsNotUtf16",
                     std::string("a\0,b\nc,d\n", 9),
                     batch::InputEncoding::Undecided,
                     {{std::string("a\0", 2), "b"}, {"c", "d"}}}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

struct DecodeCase
{
    const char* name;
    std::vector<std::string> fields;
    batch::LineReading reading;
    std::vector<std::string> utf8;
};

void PrintTo(const DecodeCase& decodeCase, std::ostream* out)
{
    *out << decodeCase.name;
}

class RecordReadings : public testing::TestWithParam<DecodeCase>
{
};

// decode() returns how the whole record was read and fills utf8. The output is compared only when
// the record was readable as something.
TEST_P(RecordReadings, AreUtf8WhereValidAndGbkWhereNot)
{
    batch::BatchDecoder decoder;
    std::vector<std::string> utf8;

    EXPECT_EQ(decoder.decode(GetParam().fields, utf8), GetParam().reading);
    if (GetParam().reading != batch::LineReading::Neither) {
        EXPECT_EQ(utf8, GetParam().utf8);
    }
}

// A lone byte that reads as neither UTF-8 nor GBK gives Neither, and whatever it leaves in utf8
// goes unchecked.
INSTANTIATE_TEST_SUITE_P(
    , RecordReadings,
    testing::Values(DecodeCase{"Ascii", {"a", "1"}, batch::LineReading::Ascii, {"a", "1"}},
                    DecodeCase{"Utf8", {"北京", "东城"}, batch::LineReading::Utf8, {"北京", "东城"}},
                    DecodeCase{"Gbk", {"\xB1\xB1\xBE\xA9", "x"}, batch::LineReading::Gbk, {"北京", "x"}},
                    // One field that is not UTF-8 makes the whole record GBK.
                    DecodeCase{
                        "GbkBesideAscii", {"a", "\xB6\xAB\xB3\xC7"}, batch::LineReading::Gbk, {"a", "东城"}},
                    DecodeCase{"Neither", {"\x81"}, batch::LineReading::Neither, {}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

} // namespace
