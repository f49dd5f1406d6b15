// The batch command run as a child process on small fixtures: each input form and encoding, the user's table
// given back with the added columns, the records it cannot read, CSV and XLSX for spreadsheets, order across
// its internal batches, exit status, progress on a terminal, and its answers beside the bundled service's for
// the same lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <xlsxwriter.h>
#include <zip.h>

#include "child_process.h"
#include "query/gbk.h"
#include "service_pages.h"
#include "temp_dir.h"
#include "utf16_bytes.h"

extern char** environ;

namespace {

// The places file every run through runBatchOn gets as --data; kNames goes with it as --names.
constexpr char kPlaces[] = FIXTURE_DIR "/named_places.tsv";
constexpr char kNames[] = FIXTURE_DIR "/names/named_places_names.tsv";
// Ends in a slash so that fixture file names can be appended to it directly.
const std::string kBatchFixtures = FIXTURE_DIR "/batch/";
// The UTF-8 byte-order mark. One input form puts it in front of the input, and every --csv run
// expects it as the first three bytes of standard output, which is why those tests drop substr(3)
// before comparing records.
constexpr char kBom[] = "\xEF\xBB\xBF";
// The longest line read, in bytes without its line end.
constexpr std::size_t kLineLimit = 4096;

// Binary mode keeps carriage returns and GBK bytes exactly as stored. A file that cannot be opened
// gives an empty string, because its unopened buffer yields no characters.
std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Splits only at '\n', so CRLF records keep their trailing '\r', which the CSV checks expect. A
// last line without a line end is still kept, and nothing empty is added after a final '\n'.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Keeps empty cells at the end: "a\t" gives {"a", ""} and an empty line gives one empty cell.
// Tests rely on this to count the blank added columns of "nothing" rows.
std::vector<std::string> cellsOf(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    return cells;
}

using Cells = std::vector<std::string>;

// Joins the cells with tabs, then turns the last tab into the line end: {"a", "b"} becomes
// "a\tb\n". It needs at least one cell, because an empty line has no last character to replace.
std::string row(const Cells& cells)
{
    std::string line;
    for (const std::string& cell : cells)
        line += cell + '\t';
    line.back() = '\n';
    return line;
}

// Takes the input cells by value and appends the added columns, so the caller's vector stays as it
// was.
Cells with(Cells input, std::initializer_list<const char*> added)
{
    input.insert(input.end(), added.begin(), added.end());
    return input;
}

// The rows of the fixture's places, for any input cells that pick them.
std::string dongsi(const Cells& input)
{
    // The six added columns, in the order they follow the input cells: postcode, province, city,
    // county, place text and how the line matched.
    return row(
        with(input, {"100010", "北京市", "北京市", "东城区", "朝内大街300号 东四邮政支局", "division"}));
}
std::string xichang(const Cells& input)
{
    return row(
        with(input, {"615000", "四川省", "凉山彝族自治州", "西昌市", "胜利路 西昌市邮政局", "division"}));
}
std::string laiwu(const Cells& input)
{
    return row(with(input, {"271100", "山东省", "济南市", "莱芜区", "凤城西大街 莱芜邮政局", "division"}));
}
// The same place and columns as dongsi, except that the last column reads "place text" instead of
// "division".
std::string chaonei(const Cells& input)
{
    return row(
        with(input, {"100010", "北京市", "北京市", "东城区", "朝内大街300号 东四邮政支局", "place text"}));
}
std::string unreadable(const Cells& input, const std::string& why)
{
    // Five empty added columns, then the reason in the match column, so an unreadable row is as
    // wide as a matched one.
    Cells cells = with(input, {"", "", "", "", ""});
    cells.push_back("unreadable: " + why);
    return row(cells);
}
std::string nothing(const Cells& input)
{
    // Six added columns, five of them empty, with "nothing" in the match column.
    return row(with(input, {"", "", "", "", "", "nothing"}));
}

struct Result
{
    int status = -1; // -1 when ended by a signal
    // The command's whole standard output and standard error, read back from their files after it
    // exits.
    std::string out;
    std::string err;
};

// The command on the fixture places with the given arguments, its standard input read from stdinFile.
Result runBatchOn(const std::string& stdinFile, std::vector<std::string> arguments)
{
    // The out and err files live in this directory, so both are read before it goes out of scope
    // on return.
    TempDir dir;
    // Puts the fixture data options in front of the caller's arguments, so every run uses the
    // fixture places.
    arguments.insert(arguments.begin(), {"--data", kPlaces, "--names", kNames});
    SpawnActions actions;
    actions.open(STDIN_FILENO, stdinFile, O_RDONLY)
        .open(STDOUT_FILENO, dir.file("out"), O_WRONLY | O_CREAT)
        .open(STDERR_FILENO, dir.file("err"), O_WRONLY | O_CREAT);
    Result result;
    // waitForExit gives the exit status, or a negative value when a signal ended the child; that
    // case is kept as the default -1 of Result.
    result.status = waitForExit(spawnProgram(BATCH_EXECUTABLE, arguments, actions));
    result.out = readAll(dir.file("out"));
    result.err = readAll(dir.file("err"));
    return result;
}

// The command reading these bytes on its standard input.
Result runBatch(const std::string& input, const std::vector<std::string>& arguments = {})
{
    TempDir dir;
    // The input is written to a file in a directory that lives until runBatchOn has returned.
    return runBatchOn(dir.write("in", input), arguments);
}

// Converts UTF-8 text to GBK bytes with the query library's converter, so GBK cases can share the
// expected rows built from UTF-8 text.
std::string gbk(const std::string& utf8)
{
    return query::gbkFromUtf8(utf8);
}

// One way of writing the same records. The name becomes the test's parameter name, and rows is the
// exact standard output expected.
struct FormCase
{
    const char* name;
    std::string input;
    std::string rows;
    const char* encoding; // as stderr reports it
};

// Lets gtest print the case's name in failure messages instead of the raw input bytes.
void PrintTo(const FormCase& formCase, std::ostream* out)
{
    *out << formCase.name;
}

class InputForms : public testing::TestWithParam<FormCase>
{
};

TEST_P(InputForms, GiveOneRowPerLineWithEveryColumn)
{
    const Result result = runBatch(GetParam().input);

    EXPECT_EQ(result.out, GetParam().rows);
    // The trailing newline keeps "as UTF-8" from also matching "as UTF-8 (with a byte-order
    // mark)".
    EXPECT_NE(result.err.find(std::string("reading standard input as ") + GetParam().encoding + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
}

// The four rows both three_fields fixtures must give. The cells as typed come first, then the
// place found: for example, 北京, 北京, 东城 leads to Dongsi's 100010.
const std::string kThreeFieldRows = dongsi({"北京", "北京", "东城"}) + xichang({"四川", "凉山州", "西昌"}) +
                                    laiwu({"山东", "莱芜市", "莱城"}) + chaonei({"北京", "北京", "朝内大街"});

// The GBK cases convert the same UTF-8 fixtures, so all of them compare against one expected text.
// The last two cases end lines with a bare carriage return, and mix comma and tab separators, line
// by line.
INSTANTIATE_TEST_SUITE_P(
    , InputForms,
    testing::Values(
        FormCase{"TabSeparated", readAll(kBatchFixtures + "three_fields.tsv"), kThreeFieldRows, "UTF-8"},
        FormCase{"CommaSeparatedWithCrLf", readAll(kBatchFixtures + "three_fields.csv"), kThreeFieldRows,
                 "UTF-8"},
        FormCase{"Utf8WithByteOrderMark", kBom + readAll(kBatchFixtures + "three_fields.csv"),
                 kThreeFieldRows, "UTF-8 (with a byte-order mark)"},
        FormCase{"Gbk", gbk(readAll(kBatchFixtures + "three_fields.tsv")), kThreeFieldRows, "GBK"},
        FormCase{"GbkCommaSeparated", gbk(readAll(kBatchFixtures + "three_fields.csv")), kThreeFieldRows,
                 "GBK"},
        FormCase{"CarriageReturnsAlone", "北京,北京,东城\r四川,凉山州,西昌\r",
                 dongsi({"北京", "北京", "东城"}) + xichang({"四川", "凉山州", "西昌"}), "UTF-8"},
        FormCase{"LastLineWithoutLineEnd", "北京,北京,东城\n四川\t凉山州\t西昌",
                 dongsi({"北京", "北京", "东城"}) + xichang({"四川", "凉山州", "西昌"}), "UTF-8"}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// Nothing past ASCII in the first read-ahead of the input: the encoding is still told by the first bytes past
// it.
TEST(Encoding, IsToldByTheFirstBytesPastAsciiHoweverLate)
{
    std::string input;
    std::string rows;
    // Lines "x0,y,z" to "x6999,y,z" come to 70 + 720 + 8,100 + 60,000 = 68,890 ASCII bytes before
    // the one GBK line. None of them names a place, so each answers "nothing".
    for (int i = 0; i < 7000; ++i) {
        input += "x" + std::to_string(i) + ",y,z\n";
        rows += nothing({"x" + std::to_string(i), "y", "z"});
    }

    // The GBK line comes last, after all the ASCII lines.
    const Result result = runBatch(input + gbk("四川,凉山州,西昌\n"));

    EXPECT_EQ(result.out, rows + xichang({"四川", "凉山州", "西昌"}));
    // One encoding throughout: no line is told as read otherwise.
    EXPECT_EQ(result.err.find(" read as UTF-8"), std::string::npos) << result.err;
    // Exactly one encoding line, naming GBK for the whole input.
    EXPECT_NE(result.err.find("reading standard input as GBK\n"), std::string::npos) << result.err;
}

TEST(CsvQuoting, ReadsQuotedSeparatorsQuotesAndLineEndsAsSpreadsheetsWriteThem)
{
    // The fixture holds quoted separators, doubled quotes and line ends inside quotes. The whole
    // output is compared at once.
    const Result result = runBatch(readAll(kBatchFixtures + "quoting.csv"));

    EXPECT_EQ(result.out, dongsi({"北京", "北京", "东城"}) + nothing({"他说\"你好\"", "x", "y"}) +
                              // The line ends inside quoted cells become blanks in a tab-separated row.
                              xichang({"四川 ", "凉山州 ", "西昌"}) +
                              // Commas past the columns are the last division's own text.
                              dongsi({"北京", "北京", "东城,,"}) +
                              // An older city read, and nothing of it found further: the city answers.
                              row(with({"山东莱芜市", "x", "y"}, {"271100", "山东省", "济南市", "莱芜区",
                                                                  "凤城西大街 莱芜邮政局", "city only"})));
}

TEST(InputFile, NamedOnTheCommandLineReadsAsStandardInputDoes)
{
    const std::string file = kBatchFixtures + "three_fields.tsv";
    TempDir dir;

    // Standard input is an empty file, so the rows can only come from the file named as an
    // argument.
    const Result named = runBatchOn(dir.write("empty", ""), {file});
    // "-" names standard input, which here is the fixture itself.
    const Result piped = runBatchOn(file, {"-"});

    EXPECT_EQ(named.out, kThreeFieldRows);
    EXPECT_EQ(piped.out, kThreeFieldRows);
    // The named file's path appears in the encoding message where the other runs say "standard
    // input".
    EXPECT_NE(named.err.find("reading " + file + " as UTF-8"), std::string::npos) << named.err;
}

struct UnreadableCase
{
    const char* name;
    std::string line; // between two good lines
    std::string row;
};

void PrintTo(const UnreadableCase& unreadableCase, std::ostream* out)
{
    *out << unreadableCase.name;
}

class UnreadableLines : public testing::TestWithParam<UnreadableCase>
{
};

TEST_P(UnreadableLines, GetARowThatSaysWhyAndLeaveTheirNeighboursAlone)
{
    // rfind(prefix, 0) == 0 tests whether the name starts with "Gbk". Only GbkBytesNotGbk does,
    // and its neighbours are then encoded as GBK too.
    const bool isGbk = std::string(GetParam().name).rfind("Gbk", 0) == 0;
    const std::string before = isGbk ? gbk("北京,北京,东城\n") : "北京,北京,东城\n";
    const std::string after = isGbk ? gbk("四川,凉山州,西昌\n") : "四川,凉山州,西昌\n";

    // The bad line sits between a good first and a good last line, so the test shows that neither
    // neighbour's row moves or changes.
    const Result result = runBatch(before + GetParam().line + "\n" + after);

    EXPECT_EQ(result.out,
              dongsi({"北京", "北京", "东城"}) + GetParam().row + xichang({"四川", "凉山州", "西昌"}));
    // Any unreadable line makes the exit status 1.
    EXPECT_EQ(result.status, 1);
}

// "北京,北京," is 6 + 1 + 6 + 1 = 14 bytes in UTF-8, so kTooLong is exactly 4,096 bytes, and one more
// byte goes past the limit.
const std::string kTooLong = "北京,北京," + std::string(kLineLimit - 14, 'x');
const std::string kNeither = "bytes that are neither UTF-8 nor GBK";

// The echoed cells of an unreadable line keep its first 4,096 bytes unsplit in the first cell:
// kTooLong whole, or a quote plus 4,095 bytes of it. Bad bytes and control bytes show as the
// replacement character U+FFFD. The NUL case gives its length, 6 + 1 + 1 + 6 + 1 + 6 = 21, because
// the literal's NUL would otherwise end the string.
INSTANTIATE_TEST_SUITE_P(
    , UnreadableLines,
    testing::Values(UnreadableCase{"BytesNeitherUtf8NorGbk", "北京\xFF,北京,东城",
                                   unreadable({"北京\uFFFD", "北京", "东城"}, kNeither)},
                    UnreadableCase{"GbkBytesNotGbk", gbk("北京") + "\x81" + gbk(",北京,东城"),
                                   unreadable({"北京\uFFFD", "北京", "东城"}, kNeither)},
                    UnreadableCase{
                        "TooLong", kTooLong + "y",
                        unreadable({kTooLong.substr(0, kLineLimit), "", ""}, "longer than 4096 bytes")},
                    UnreadableCase{"TooLongInsideQuotes", "\"" + kTooLong + "\"",
                                   unreadable({"\"" + kTooLong.substr(0, kLineLimit - 1), "", ""},
                                              "longer than 4096 bytes")},
                    UnreadableCase{"Empty", "", unreadable({"", "", ""}, "empty")},
                    UnreadableCase{"Blanks", " \u3000 ", unreadable({" \u3000 ", "", ""}, "empty")},
                    UnreadableCase{"EmptyFields", ",,", unreadable({"", "", ""}, "empty")},
                    UnreadableCase{"ControlCharacter", "北京\x01,北京,东城",
                                   unreadable({"北京\uFFFD", "北京", "东城"}, "a control character")},
                    UnreadableCase{"NulByte", std::string("北京\0,北京,东城", 21),
                                   unreadable({"北京\uFFFD", "北京", "东城"}, "a control character")},
                    // The quote would take in the lines after it: only its own line is lost, its cells kept.
                    UnreadableCase{"QuoteNotClosed", "\"北京,北京,东城",
                                   unreadable({"\"北京", "北京", "东城"}, "a quote that is not closed")}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

TEST(LineLimit, TakesALineOfExactlyTheLimitAndRefusesOneByteMore)
{
    // "北京,北京,东城" is 20 bytes, so the spaces bring the line to exactly kLineLimit.
    const std::string atLimit = "北京,北京,东城" + std::string(kLineLimit - 20, ' ');
    ASSERT_EQ(atLimit.size(), static_cast<std::size_t>(kLineLimit));

    // The second copy gets one more space: 4,097 bytes, one past the limit.
    const Result result = runBatch(atLimit + "\n" + atLimit + " \n");

    // The line at the limit matches, with its spaces kept in the third cell. The line over it is
    // unreadable, and its first 4,096 bytes stay whole in the first cell.
    EXPECT_EQ(result.out, dongsi({"北京", "北京", "东城" + std::string(kLineLimit - 20, ' ')}) +
                              unreadable({atLimit, "", ""}, "longer than 4096 bytes"));
}

TEST(LastLines, AQuoteNotClosedOnTheLastLineIsItsOwnRow)
{
    // The quote opened on the second line is never closed before the end of the input. The third
    // line has no line end.
    const Result result = runBatch("北京,北京,东城\n\"四川,凉山州\n西昌,x");

    // The open quote takes in no later line. Its own line is cut at the commas and padded to three
    // cells, and the third line is read on its own, likewise padded with an empty cell.
    EXPECT_EQ(result.out, dongsi({"北京", "北京", "东城"}) +
                              unreadable({"\"四川", "凉山州", ""}, "a quote that is not closed") +
                              row(with({"西昌", "x", ""}, {"615000", "四川省", "凉山彝族自治州", "西昌市",
                                                           "胜利路 西昌市邮政局", "county only"})));
}

struct Utf16Case
{
    const char* name;
    std::string input;
};

void PrintTo(const Utf16Case& utf16Case, std::ostream* out)
{
    *out << utf16Case.name;
}

class Utf16Input : public testing::TestWithParam<Utf16Case>
{
};

TEST_P(Utf16Input, IsReadAsItsText)
{
    const Result result = runBatch(GetParam().input);

    // Both records match, whichever byte order is used and whether a mark is present.
    EXPECT_EQ(result.out, dongsi({"北京", "北京", "东城"}) + xichang({"四川", "凉山州", "西昌"}));
    EXPECT_NE(result.err.find("reading standard input as UTF-16\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.status, 0);
}

// CRLF line ends, encoded by utf16Bytes; its second argument is true for the big-endian cases.
const std::u16string kUtf16Lines = u"北京,北京,东城\r\n四川,凉山州,西昌\r\n";

// Each byte order is given with its mark in front and without one.
INSTANTIATE_TEST_SUITE_P(
    , Utf16Input,
    testing::Values(Utf16Case{"LittleEndianWithBom", "\xFF\xFE" + utf16Bytes(kUtf16Lines, false)},
                    Utf16Case{"BigEndianWithBom", "\xFE\xFF" + utf16Bytes(kUtf16Lines, true)},
                    Utf16Case{"LittleEndianWithoutBom", utf16Bytes(kUtf16Lines, false)},
                    Utf16Case{"BigEndianWithoutBom", utf16Bytes(kUtf16Lines, true)}),
    [](const testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

// Five lines of UTF-8 and one of GBK: each read as it is, and the odd one told.
TEST(MixedEncodings, AreReadLineByLine)
{
    std::string input;
    std::string rows;
    for (int i = 0; i < 5; ++i) {
        input += "北京,北京,东城\n";
        rows += dongsi({"北京", "北京", "东城"});
    }

    const Result result = runBatch(input + gbk("四川,凉山州,西昌\n"));

    EXPECT_EQ(result.out, rows + xichang({"四川", "凉山州", "西昌"}));
    EXPECT_NE(result.err.find("reading standard input as UTF-8\n"), std::string::npos) << result.err;
    // Lines are counted from 1; the line read differently from the first encoding is named on its
    // own.
    EXPECT_NE(result.err.find("line 6 read as GBK\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("mixed encodings: 5 read as UTF-8, 1 read as GBK"), std::string::npos)
        << result.err;
    // Mixed encodings alone leave the status at 0, since every line matched.
    EXPECT_EQ(result.status, 0);
}

// The cells of a CSV record, unquoted.
std::vector<std::string> csvCells(std::string_view record)
{
    // Starts with one empty cell, so an empty record gives {""} and "a," gives {"a", ""}.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const char c = record[i];
        // Inside quotes a doubled quote is one literal quote: "a""b" gives a"b.
        if (quoted && c == '"' && i + 1 < record.size() && record[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            // Any other quote switches quoting on or off and is dropped, wherever it stands in the
            // cell.
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

struct GuardCase
{
    const char* input; // a CSV line
    const char* cell;  // the first cell written for it, as it stands in the output
};

void PrintTo(const GuardCase& guardCase, std::ostream* out)
{
    *out << guardCase.input;
}

class FormulaGuard : public testing::TestWithParam<GuardCase>
{
};

TEST_P(FormulaGuard, KeepsASpreadsheetFromRunningTheInput)
{
    // A single CSV line with --csv: standard output then holds the mark and one record.
    const Result result = runBatch(std::string(GetParam().input) + "\n", {"--csv"});

    ASSERT_EQ(result.out.rfind(kBom, 0), 0u) << result.out;
    const std::string record = result.out.substr(3);
    // The guarded cell must be followed by a comma, because the added columns come after it.
    EXPECT_EQ(record.rfind(std::string(GetParam().cell) + ",", 0), 0u) << record;
    // Each CSV record ends in CRLF.
    EXPECT_EQ(record.substr(record.size() - 2), "\r\n");
}

// Cells starting with =, +, - or @ get a leading apostrophe, even after a quoted tab or carriage
// return. A cell with a quote or a carriage return stays quoted, with its quotes doubled. "北京=1",
// "1-2" and " =1" start otherwise and are written as they are.
INSTANTIATE_TEST_SUITE_P(
    , FormulaGuard,
    testing::Values(GuardCase{"=1+1", "'=1+1"}, GuardCase{"+1", "'+1"}, GuardCase{"-1", "'-1"},
                    GuardCase{"@SUM(A1)", "'@SUM(A1)"},
                    GuardCase{"\"=HYPERLINK(\"\"x\"\")\",y", "\"'=HYPERLINK(\"\"x\"\")\""},
                    GuardCase{"\"\t=1\"", "'\t=1"}, GuardCase{"\"\r=1\"", "\"'\r=1\""},
                    GuardCase{"北京=1", "北京=1"}, GuardCase{"1-2", "1-2"}, GuardCase{" =1", " =1"}));

TEST(CsvOutput, IsUtf8WithAByteOrderMarkAndQuotesWhatNeedsIt)
{
    // Three records, the third holding a line end inside its quotes.
    const Result result = runBatch("北京,北京,东城\n\"a,b\",c,d\n\"#\n#\",%,~\n", {"--csv"});

    ASSERT_EQ(result.out.rfind(kBom, 0), 0u);
    // The postcode is written as the quoted text ="100010" with its quotes doubled. A "nothing"
    // row keeps five empty added cells. The cell with a line end is quoted again, its inner '\n'
    // kept bare while the record ends with CRLF.
    EXPECT_EQ(
        result.out.substr(3),
        "北京,北京,东城,\"=\"\"100010\"\"\",北京市,北京市,东城区,朝内大街300号 东四邮政支局,division\r\n"
        "\"a,b\",c,d,,,,,,nothing\r\n"
        "\"#\n#\",%,~,,,,,,nothing\r\n");
}

struct CodeCase
{
    const char* cell;
    const char* written;
};

void PrintTo(const CodeCase& codeCase, std::ostream* out)
{
    *out << codeCase.cell;
}

class CodesInCsv : public testing::TestWithParam<CodeCase>
{
};

// A spreadsheet would read these as numbers and drop their leading zeros, or show a long one rounded.
TEST_P(CodesInCsv, StayTextInASpreadsheet)
{
    // A header line first, so the code's column is named and the tested record is the second one.
    const Result result =
        runBatch(std::string("订单号,地址\n") + GetParam().cell + ",北京市东城区朝内大街300号\n", {"--csv"});

    const std::vector<std::string> records = linesOf(result.out);
    // The header and the one order; linesOf leaves the mark on records[0] and a '\r' on each
    // record.
    ASSERT_EQ(records.size(), 2u) << result.out;
    EXPECT_EQ(records[1].rfind(std::string(GetParam().written) + ",", 0), 0u) << records[1];
    // The postcode column is always written as ="..." text.
    EXPECT_NE(records[1].find(",\"=\"\"100010\"\"\","), std::string::npos) << records[1];
}

// Codes with a leading zero before other digits, and the 18-digit one, are wrapped as ="...";
// "12345", a lone "0" and "0x12" are written as they are.
INSTANTIATE_TEST_SUITE_P(, CodesInCsv,
                         testing::Values(CodeCase{"010010", "\"=\"\"010010\"\"\""},
                                         CodeCase{"0012", "\"=\"\"0012\"\"\""},
                                         CodeCase{"110101199001011234", "\"=\"\"110101199001011234\"\"\""},
                                         CodeCase{"12345", "12345"}, CodeCase{"0", "0"},
                                         CodeCase{"0x12", "0x12"}));

// Header names of the six added columns, in the order the added cells follow the input.
const Cells kAdded = {"邮编", "省", "市", "区/县", "网点/地点", "匹配方式"};
// The eight-column header of the order_export.csv fixture.
const Cells kOrderHeader = {"订单号", "收件人", "手机", "省", "市", "区", "详细地址", "备注"};

// The fixture's order export given back: its columns as they were, under its header, each record one row.
const std::string kOrderRows =
    row(with(kOrderHeader, {"邮编", "省", "市", "区/县", "网点/地点", "匹配方式"})) +
    row({"0012", "张三", "13800000000", "北京", "北京", "东城区", "朝内大街300号", "", "100010", "北京市",
         "北京市", "东城区", "朝内大街300号 东四邮政支局", "same address"}) +
    // A comma and a line end inside quoted cells; the line end shows as a blank.
    row({"0013", "李四", "13900000000", "四川省", "凉山州", "西昌市", "胜利路1号,3栋", "请放门口 周末不收",
         "615000", "四川省", "凉山彝族自治州", "西昌市", "胜利路 西昌市邮政局", "same road"}) +
    // An unquoted comma in the address: one field too many, joined back into it.
    row({"0014", "王五", "13700000000", "山东", "济南", "莱芜区", "凤城西大街1,2号", "", "271100", "山东省",
         "济南市", "莱芜区", "凤城西大街 莱芜邮政局", "same road"}) +
    // A stray quote: its own line alone, cut by the commas, and the next line read as it is.
    row({"\"0015", "赵六", "13600000000", "北京", "北京", "东城区", "朝内大街89号", "", "", "", "", "", "",
         "unreadable: a quote that is not closed"}) +
    row({"0016", "钱七", "13500000000", "广东", "广州", "天河区", "体育西路1号", "他说\"好\"", "510620",
         "广东省", "广州市", "天河区", "体育西路 天河邮政局", "same road"}) +
    row({"0017", "孙八", "13400000000", "", "", "", "甘肃临夏临夏县城郊镇红星路1号", "", "731800", "甘肃省",
         "临夏回族自治州", "临夏县", "城郊镇堡子村 临夏县邮政局", "county only"});

TEST(OrderExport, ComesBackAsTheSameTableWithItsPostcodes)
{
    TempDir dir;

    // The fixture is named as an argument, and standard input is left empty.
    const Result result = runBatchOn(dir.write("empty", ""), {kBatchFixtures + "order_export.csv"});

    EXPECT_EQ(result.out, kOrderRows);
    // The address column and its helper columns are reported by header name, with column numbers
    // counted from 1.
    EXPECT_NE(
        result.err.find("reading addresses from 详细地址 (column 7) with 省 (column 4), 市 (column 5), 区 "
                        "(column 6)"),
        std::string::npos)
        << result.err;
    // 5 matched plus 1 unreadable makes the 6 rows. There are more lines than rows because quoted
    // line ends join lines into one record.
    EXPECT_NE(result.err.find(
                  "6 rows from 8 lines after a header: 5 matched, 0 matched nothing, 1 could not be read"),
              std::string::npos)
        << result.err;
    // Status 1 because record 0015 could not be read.
    EXPECT_EQ(result.status, 1);
}

TEST(OrderExport, AsCsvKeepsItsCodesAsText)
{
    TempDir dir;

    const Result result = runBatchOn(dir.write("empty", ""), {"--csv", kBatchFixtures + "order_export.csv"});

    ASSERT_EQ(result.out.rfind(kBom, 0), 0u);
    // Split after the mark; each record keeps the '\r' of its CRLF.
    const std::vector<std::string> records = linesOf(result.out.substr(3));
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0], "订单号,收件人,手机,省,市,区,详细地址,备注,邮编,省,市,区/县,网点/地点,匹配方式\r");
    // The leading-zero order number and the postcode both become ="..." text, quotes doubled.
    EXPECT_EQ(records[1],
              "\"=\"\"0012\"\"\",张三,13800000000,北京,北京,东城区,朝内大街300号,,\"=\"\"100010\"\"\","
              "北京市,北京市,东城区,朝内大街300号 东四邮政支局,same address\r");
}

// Three hundred lines, every tenth with a stray quote: three hundred rows, each carrying its own line's
// number.
TEST(StrayQuotes, SwallowNoLineAndShiftNoRow)
{
    std::string input = "编号,地址\n";
    // Every tenth line, 30 lines in all, starts with a quote that is never closed.
    for (int i = 1; i <= 300; ++i)
        input += (i % 10 == 0 ? "\"" : "") + std::to_string(i) + ",北京市东城区朝内大街300号\n";

    const Result result = runBatch(input);

    const std::vector<std::string> rows = linesOf(result.out);
    // 301 rows: the header row given back, then one row for each of the 300 lines.
    ASSERT_EQ(rows.size(), 301u) << result.err;
    for (int i = 1; i <= 300; ++i) {
        const std::vector<std::string> cells = cellsOf(rows[static_cast<std::size_t>(i)]);
        // Two input cells plus the six added ones.
        ASSERT_EQ(cells.size(), 8u) << rows[static_cast<std::size_t>(i)];
        // The stray quote stays in the first cell, so each row still carries its own line's
        // number.
        EXPECT_EQ(cells[0], (i % 10 == 0 ? "\"" : "") + std::to_string(i));
        EXPECT_EQ(cells[7], i % 10 == 0 ? "unreadable: a quote that is not closed" : "same address") << i;
    }
    // 270 + 30 = 300 rows; the 301 lines include the header.
    EXPECT_NE(
        result.err.find("300 rows from 301 lines after a header: 270 matched, 0 matched nothing, 30 could "
                        "not be read"),
        std::string::npos)
        << result.err;
}

struct ColumnCase
{
    const char* name;
    std::string input;
    std::vector<std::string> arguments;
    std::string rows;
};

void PrintTo(const ColumnCase& columnCase, std::ostream* out)
{
    *out << columnCase.name;
}

class ColumnChoice : public testing::TestWithParam<ColumnCase>
{
};

TEST_P(ColumnChoice, ReadsTheAddressesFromIt)
{
    const Result result = runBatch(GetParam().input, GetParam().arguments);

    EXPECT_EQ(result.out, GetParam().rows) << result.err;
}

// ByNumber counts columns from 1, so "2" takes the second address. With a header, whether chosen
// by name or recognised as Address, the header row gets the added column names.
INSTANTIATE_TEST_SUITE_P(
    , ColumnChoice,
    testing::Values(
        // Without a header the longest texts past ASCII are the addresses; names and phones are left alone.
        ColumnCase{"FoundByContent",
                   "张三,13800000000,北京市东城区朝内大街300号\n李四,139,四川省西昌市胜利路1号\n",
                   {},
                   row({"张三", "13800000000", "北京市东城区朝内大街300号", "100010", "北京市", "北京市",
                        "东城区", "朝内大街300号 东四邮政支局", "same address"}) +
                       row({"李四", "139", "四川省西昌市胜利路1号", "615000", "四川省", "凉山彝族自治州",
                            "西昌市", "胜利路 西昌市邮政局", "same road"})},
        ColumnCase{"ByNumber",
                   "北京市东城区朝内大街300号,四川省西昌市胜利路1号\n",
                   {"--column", "2"},
                   row({"北京市东城区朝内大街300号", "四川省西昌市胜利路1号", "615000", "四川省",
                        "凉山彝族自治州", "西昌市", "胜利路 西昌市邮政局", "same road"})},
        ColumnCase{"ByAHeadersName",
                   "编号,收件信息\n7,四川省西昌市胜利路1号\n",
                   {"--column", "收件信息"},
                   row(with({"编号", "收件信息"}, {"邮编", "省", "市", "区/县", "网点/地点", "匹配方式"})) +
                       row({"7", "四川省西昌市胜利路1号", "615000", "四川省", "凉山彝族自治州", "西昌市",
                            "胜利路 西昌市邮政局", "same road"})},
        ColumnCase{"EnglishHeader",
                   "Name,Address\nWang,北京市东城区朝内大街300号\n",
                   {},
                   row(with({"Name", "Address"}, {"邮编", "省", "市", "区/县", "网点/地点", "匹配方式"})) +
                       row({"Wang", "北京市东城区朝内大街300号", "100010", "北京市", "北京市", "东城区",
                            "朝内大街300号 东四邮政支局", "same address"})}),
    [](const testing::TestParamInfo<ColumnCase>& info) { return std::string(info.param.name); });

// A workbook as an office keeps it: a first sheet of notes, then the orders, with shared strings, a number
// and an empty row.
std::string writeWorkbook(const TempDir& dir)
{
    // The workbook file lives in the caller's directory and is kept as long as that directory is.
    const std::string path = dir.file("orders.xlsx");
    lxw_workbook* workbook = workbook_new(path.c_str());
    // The notes sheet is added first, so a run without --sheet reads it.
    lxw_worksheet* notes = workbook_add_worksheet(workbook, "说明");
    worksheet_write_string(notes, 0, 0, "这张表是十月的订单", nullptr);
    lxw_worksheet* orders = workbook_add_worksheet(workbook, "订单");
    worksheet_write_string(orders, 0, 0, "订单号", nullptr);
    worksheet_write_string(orders, 0, 1, "收件人", nullptr);
    worksheet_write_string(orders, 0, 2, "收货地址", nullptr);
    worksheet_write_string(orders, 1, 0, "0012", nullptr);
    worksheet_write_string(orders, 1, 1, "张三", nullptr);
    worksheet_write_string(orders, 1, 2, "北京市东城区朝内大街300号", nullptr);
    // Written as a number, not as text, so the command must turn it into the cell "13". Column 1
    // of this row stays blank.
    worksheet_write_number(orders, 2, 0, 13, nullptr);
    worksheet_write_string(orders, 2, 2, "四川省西昌市胜利路1号", nullptr);
    // Row index 3 is left out, which leaves an empty row between the orders.
    worksheet_write_string(orders, 4, 0, "0015", nullptr);
    worksheet_write_string(orders, 4, 1, "张三", nullptr);
    worksheet_write_string(orders, 4, 2, "火星路1号", nullptr);
    // The file is only written at workbook_close; failing to write it throws.
    if (workbook_close(workbook) != LXW_NO_ERROR)
        throw std::runtime_error("no workbook");
    return path;
}

TEST(XlsxInput, ReadsTheNamedSheetRowForRow)
{
    TempDir dir;
    const std::string workbook = writeWorkbook(dir);

    // Reads only the named sheet; the notes sheet gives no rows.
    const Result result = runBatchOn(dir.write("empty", ""), {"--sheet", "订单", workbook});

    // The header row gets the added names, and the numeric cell reads as "13". The empty sheet row
    // becomes an unreadable "empty" row of three blank cells, and the Mars address matches
    // nothing.
    EXPECT_EQ(result.out, row(with({"订单号", "收件人", "收货地址"},
                                   {"邮编", "省", "市", "区/县", "网点/地点", "匹配方式"})) +
                              row({"0012", "张三", "北京市东城区朝内大街300号", "100010", "北京市", "北京市",
                                   "东城区", "朝内大街300号 东四邮政支局", "same address"}) +
                              row({"13", "", "四川省西昌市胜利路1号", "615000", "四川省", "凉山彝族自治州",
                                   "西昌市", "胜利路 西昌市邮政局", "same road"}) +
                              unreadable({"", "", ""}, "empty") + nothing({"0015", "张三", "火星路1号"}))
        << result.err;
    // Status 1 from the empty row and the unmatched one.
    EXPECT_EQ(result.status, 1);
}

TEST(XlsxInput, ReadsTheFirstSheetUnlessTold)
{
    TempDir dir;
    const std::string workbook = writeWorkbook(dir);

    // The first sheet holds one cell of text, which matches nothing.
    const Result first = runBatchOn(dir.write("empty", ""), {workbook});
    // An unknown sheet name ends the run with status 2 and lists the sheets in workbook order.
    const Result missing = runBatchOn(dir.write("empty", ""), {"--sheet", "十一月", workbook});

    EXPECT_EQ(first.out, nothing({"这张表是十月的订单"}));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no sheet named 十一月; its sheets: 说明, 订单"), std::string::npos)
        << missing.err;
}

// A workbook of one sheet whose XML is given, as any program may write it.
std::string writeSheet(const TempDir& dir, const std::string& sheetXml)
{
    const std::string path = dir.file("sheet.xlsx");
    // ZIP_TRUNCATE replaces any earlier file at the same path.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    // The least a reader needs: the workbook names one sheet, the relationship maps rId1 to
    // sheet1.xml, and the sheet's XML comes from the caller.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"表\" sheetId=\"1\" "
                            "r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheetXml}};
    for (const auto& [name, text] : files) {
        // With freep 0 libzip neither copies nor frees the buffer, and it reads the buffer only at
        // zip_close, so the strings in files must outlive that call.
        zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
        if (source == nullptr || zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("no workbook");
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("no workbook");
    return path;
}

// References past a sheet's bounds (16,384 columns, 1,048,576 rows) are no cells of the table: read, they
// would hold a row of that many cells, or a run of empty rows without end.
TEST(XlsxInput, ReferencesPastTheSheetsBoundsHoldNoCell)
{
    TempDir dir;
    // A1 is an inline string, ZZZZZZZZZZZZZZ1 and the huge row number lie past the bounds, and
    // A2's formula carries a cached value. Only A1 and A2's cached value may come out, each as a
    // row of one cell.
    const std::string workbook = writeSheet(
        dir, "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" "
             "t=\"inlineStr\"><is><t>北京市东城区朝内大街300号</t></is>"
             "</c><c r=\"ZZZZZZZZZZZZZZ1\" t=\"inlineStr\"><is><t>x</t></is></c></row><row "
             "r=\"99999999999999999\">"
             "<c r=\"A2\" "
             "t=\"str\"><f>\"四川\"</f><v>四川省西昌市胜利路1号</v></c></row></sheetData></worksheet>");

    const Result result = runBatchOn(dir.write("empty", ""), {workbook});

    EXPECT_EQ(result.out, row({"北京市东城区朝内大街300号", "100010", "北京市", "北京市", "东城区",
                               "朝内大街300号 东四邮政支局", "same address"}) +
                              row({"四川省西昌市胜利路1号", "615000", "四川省", "凉山彝族自治州", "西昌市",
                                   "胜利路 西昌市邮政局", "same road"}))
        << result.err;
}

// The text of one file of a zip.
std::string zipEntry(const std::string& path, const char* name)
{
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    // An archive that cannot be opened, or an entry that is missing, gives an empty string, so the
    // callers' searches fail and print it.
    if (archive == nullptr)
        return "";
    std::string text;
    if (zip_file_t* file = zip_fopen(archive, name, 0)) {
        char chunk[4096];
        // Reads 4,096-byte chunks until zip_fread returns 0 at the end, or -1 on an error.
        for (zip_int64_t count; (count = zip_fread(file, chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(count));
        zip_fclose(file);
    }
    // The archive was opened read-only, so it is closed without writing anything.
    zip_discard(archive);
    return text;
}

// The output option under test; the workbook path is appended after it as its value.
class XlsxOutput : public testing::TestWithParam<std::vector<std::string>>
{
};

// Its codes as text cells, and read back by the command itself, the same table.
TEST_P(XlsxOutput, HoldsTheSameTableWithCodesAsText)
{
    TempDir dir;
    std::vector<std::string> arguments = GetParam();
    arguments.push_back(dir.file("orders.xlsx"));
    // The CSV fixture is the input; the workbook path set just before it belongs to the option.
    arguments.push_back(kBatchFixtures + "order_export.csv");

    const Result written = runBatchOn(dir.write("empty", ""), arguments);
    const Result readBack = runBatchOn(dir.write("empty", ""), {dir.file("orders.xlsx")});

    // Written to a workbook, standard output stays empty.
    EXPECT_EQ(written.out, "");
    // Status 1 because record 0015 cannot be read.
    EXPECT_EQ(written.status, 1) << written.err;
    const std::string sheet = zipEntry(dir.file("orders.xlsx"), "xl/worksheets/sheet1.xml");
    // The order number and, in column I, the postcode are stored as inline strings, not numbers,
    // so their digits are kept as they stand.
    EXPECT_NE(sheet.find("<c r=\"A2\" t=\"inlineStr\"><is><t>0012</t></is></c>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<c r=\"I2\" t=\"inlineStr\"><is><t>100010</t></is></c>"), std::string::npos)
        << sheet;
    const std::vector<std::string> rows = linesOf(readBack.out);
    const std::vector<std::string> expected = linesOf(kOrderRows);
    // Read back, the workbook's 14 columns are input to the command, which appends its own six
    // again.
    ASSERT_EQ(rows.size(), expected.size()) << readBack.err;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The line end kept in the cell shows as a blank in a tab-separated row, as it did before.
        EXPECT_EQ(rows[i].rfind(expected[i] + "\t", 0), 0u) << rows[i];
    }
}

// Both spellings must write the workbook.
INSTANTIATE_TEST_SUITE_P(, XlsxOutput,
                         testing::Values(std::vector<std::string>{"--xlsx"},
                                         std::vector<std::string>{"--output"}));

// Lines of five kinds, each holding its number where it can, so that any line out of place shows.
std::string orderInput(int lines)
{
    std::string input;
    for (int i = 0; i < lines; ++i) {
        // Match, tab-separated match, unknown names, a control byte, and another match; the number
        // in cases 2 and 3 lets a line that moved show which one it is.
        switch (i % 5) {
        case 0:
            input += "北京,北京,东城\n";
            break;
        case 1:
            input += "四川\t凉山州\t西昌\n";
            break;
        case 2:
            input += "无此省" + std::to_string(i) + ",无此市,无此县\n";
            break;
        case 3:
            // The control byte makes the line unreadable, and it shows as U+FFFD in the echoed
            // cell.
            input += "\x01" + std::to_string(i) + ",x,y\n";
            break;
        default:
            input += "山东,莱芜市,莱城\n";
        }
    }
    return input;
}

// Mirrors orderInput case for case, so the expected rows line up with the input lines.
std::string orderRows(int lines)
{
    std::string rows;
    for (int i = 0; i < lines; ++i) {
        switch (i % 5) {
        case 0:
            rows += dongsi({"北京", "北京", "东城"});
            break;
        case 1:
            rows += xichang({"四川", "凉山州", "西昌"});
            break;
        case 2:
            rows += nothing({"无此省" + std::to_string(i), "无此市", "无此县"});
            break;
        case 3:
            rows += unreadable({"\uFFFD" + std::to_string(i), "x", "y"}, "a control character");
            break;
        default:
            rows += laiwu({"山东", "莱芜市", "莱城"});
        }
    }
    return rows;
}

class LineOrder : public testing::TestWithParam<int>
{
};

// Well past the command's batches of 1,024 lines, with a tail that fills no batch.
TEST_P(LineOrder, IsKeptAcrossBatchesWhateverTheThreads)
{
    // 9,293 lines: nine full batches and a tail of 77.
    constexpr int kLines = 9 * 1024 + 77;

    const Result result = runBatch(orderInput(kLines), {"--threads", std::to_string(GetParam())});

    const std::vector<std::string> got = linesOf(result.out);
    const std::vector<std::string> expected = linesOf(orderRows(kLines));
    ASSERT_EQ(got.size(), expected.size());
    // Stops at the first row out of place and names its line, counted from 1.
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "line " << i + 1;
    // The summary writes the count with a thousands separator.
    EXPECT_NE(result.err.find("9,293 lines: "), std::string::npos) << result.err;
}

// Thread counts to run the same input with.
INSTANTIATE_TEST_SUITE_P(, LineOrder, testing::Values(1, 2, 4));

struct ExitCase
{
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    int status;
};

void PrintTo(const ExitCase& exitCase, std::ostream* out)
{
    *out << exitCase.name;
}

class ExitStatus : public testing::TestWithParam<ExitCase>
{
};

TEST_P(ExitStatus, SaysWhetherEveryLineMatched)
{
    const Result result = runBatch(GetParam().input, GetParam().arguments);

    EXPECT_EQ(result.status, GetParam().status) << result.err;
    // Every status-2 run must name the command on standard error.
    if (GetParam().status == 2) {
        EXPECT_NE(result.err.find("postcode-lookup-batch"), std::string::npos) << result.err;
    }
}

// 0 when every line matched or there was no input, 1 when a line matched nothing or could not be
// read (a blank second line counts), and 2 for bad options, files, columns, sheets or outputs.
INSTANTIATE_TEST_SUITE_P(
    , ExitStatus,
    testing::Values(ExitCase{"AllMatched", {}, "北京,北京,东城\n四川,凉山州,西昌\n", 0},
                    ExitCase{"EmptyInput", {}, "", 0},
                    ExitCase{"OneMatchedNothing", {}, "北京,北京,东城\n火星,,\n", 1},
                    ExitCase{"OneUnreadable", {}, "北京,北京,东城\n\n", 1},
                    ExitCase{"UnknownOption", {"--tsv"}, "北京,北京,东城\n", 2},
                    ExitCase{"NoSuchInputFile", {"/nonexistent/input.csv"}, "", 2},
                    ExitCase{"TwoInputFiles", {"a.csv", "b.csv"}, "", 2},
                    ExitCase{"NoThreads", {"--threads", "0"}, "", 2},
                    ExitCase{"NoSuchDataFile", {"--data", "/nonexistent/places.tsv"}, "北京,北京,东城\n", 2},
                    ExitCase{"ColumnPastTheTable", {"--column", "4"}, "北京,北京,东城\n", 2},
                    ExitCase{"ColumnNobodyNames", {"--column", "地址"}, "北京,北京,东城\n", 2},
                    ExitCase{"SheetOfText", {"--sheet", "订单"}, "北京,北京,东城\n", 2},
                    ExitCase{"XlsxAndCsv", {"--xlsx", "/tmp/out.xlsx", "--csv"}, "北京,北京,东城\n", 2},
                    ExitCase{"XlsxUnwritable", {"--xlsx", "/nonexistent/out.xlsx"}, "北京,北京,东城\n", 2}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST(Help, ShowsTheColumnsAndAnExample)
{
    // Help goes to standard output with status 0.
    const Result result = runBatch("", {"--help"});

    EXPECT_EQ(result.status, 0);
    for (const char* part :
         {"usage: postcode-lookup-batch", "--csv", "--xlsx", "--column", "--sheet", "邮编", "匹配方式",
          "same address", "division", "place text", "订单号", "Example", "Exit status"})
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
}

// What a terminal on standard error receives while the command reads a pipe fed in three parts.
std::string terminalOutputWhileReading(const std::string& part, int parts)
{
    int terminal = -1;
    int terminalSide = -1;
    // The test keeps the master side; the child gets the other side as standard error, so it sees
    // a terminal there.
    if (openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // A pipe as standard input, so the input has no size the command could measure.
    int input[2];
    if (pipe(input) != 0)
        throw std::runtime_error("no pipe");
    TempDir dir;
    SpawnActions actions;
    // The child closes its copies of the pipe's write end and of the master. Otherwise its input
    // would never reach its end, and it would hold the terminal open.
    actions.duplicate(input[0], STDIN_FILENO)
        .open(STDOUT_FILENO, dir.file("out"), O_WRONLY | O_CREAT)
        .duplicate(terminalSide, STDERR_FILENO)
        .close(input[1])
        .close(terminal);
    const pid_t pid =
        spawnProgram(BATCH_EXECUTABLE, {"--data", kPlaces, "--names", kNames, "--threads", "1"}, actions);
    // Once the parent drops its copies too, only the child holds the terminal side. Reads on the
    // master then stop with a result at or below 0 once the child has ended, which ends the read
    // loop.
    close(input[0]);
    close(terminalSide);

    std::string seen;
    // Collects terminal bytes until the deadline. It stops early when poll times out or fails, or
    // when read gives no bytes.
    auto readTerminal = [&seen, terminal](int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count();
            pollfd ready{terminal, POLLIN, 0};
            if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0)
                return;
            char bytes[4096];
            const ssize_t count = read(terminal, bytes, sizeof bytes);
            if (count <= 0)
                return;
            seen.append(bytes, static_cast<std::size_t>(count));
        }
    };
    // Each part is followed by 400 ms of reading, so progress drawn between parts is caught. A
    // short write ends the feeding.
    for (int i = 0; i < parts; ++i) {
        if (write(input[1], part.data(), part.size()) != static_cast<ssize_t>(part.size()))
            break;
        readTerminal(400);
    }
    // Closing the write end gives the child the end of its input. After it exits, 200 ms more
    // collect the final summary.
    close(input[1]);
    waitForExit(pid);
    readTerminal(200);
    close(terminal);
    return seen;
}

TEST(Progress, ShowsLinesAndPaceOnATerminal)
{
    std::string part;
    // 1,100 lines, fed three times, give the 3,300 lines the summary must report.
    for (int i = 0; i < 1100; ++i)
        part += "北京,北京,东城\n";

    const std::string seen = terminalOutputWhileReading(part, 3);

    EXPECT_NE(seen.find(" lines/s"), std::string::npos) << seen;
    // A carriage return and the erase-line escape redraw the progress line in place.
    EXPECT_NE(seen.find("\r\033[K"), std::string::npos) << seen;
    // A pipe has no size to measure the rest by.
    EXPECT_EQ(seen.find(" left"), std::string::npos) << seen;
    EXPECT_NE(seen.find("3,300 lines: 3,300 matched"), std::string::npos) << seen;
}

TEST(Progress, StaysOffWhenStandardErrorIsAFile)
{
    std::string input;
    for (int i = 0; i < 5000; ++i)
        input += "北京,北京,东城\n";

    const Result result = runBatch(input);

    // Exactly three lines and no progress text when standard error is a file.
    EXPECT_EQ(
        result.err,
        "postcode-lookup-batch: reading standard input as UTF-8\n"
        "postcode-lookup-batch: reading provinces, cities and counties from column 1, column 2, column 3\n"
        "postcode-lookup-batch: 5,000 lines: 5,000 matched, 0 matched nothing, 0 could not be read\n");
}

// The service's boxes for a line of the comparison file: three values, or the whole address in the first.
places::PlaceQuery typedFor(const std::string& line)
{
    // A line with one cell is a whole address in the first box, and otherwise the first three
    // cells fill the boxes. at() throws on a line of two cells.
    const std::vector<std::string> cells = csvCells(line);
    if (cells.size() == 1)
        return {cells[0], "", ""};
    return {cells.at(0), cells.at(1), cells.at(2)};
}

using SameAsService = ServiceSuite<kPlaces, kNames>;

TEST_F(SameAsService, FirstRowsAreTheServicesFirstRows)
{
    const std::string file = kBatchFixtures + "same_as_service.csv";
    const std::vector<std::string> lines = linesOf(readAll(file));
    TempDir dir;

    const Result result = runBatchOn(dir.write("empty", ""), {file});

    const std::vector<std::string> rows = linesOf(result.out);
    // One output row per line of the file.
    ASSERT_EQ(rows.size(), lines.size()) << result.err;
    int answered = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const places::PlaceQuery typed = typedFor(lines[i]);
        // The first page of the bundled service's listing for the same three boxes.
        const Listing listing = listPage(s_service->baseUrl(), typed, 1);
        // The file's three columns, then the added ones.
        const std::vector<std::string> cells = cellsOf(rows[i]);
        ASSERT_EQ(cells.size(), 9u) << rows[i];
        // Where the service lists nothing, the command gives no postcode and "nothing".
        if (listing.rows.empty()) {
            EXPECT_EQ(cells[3], "") << lines[i];
            EXPECT_EQ(cells[8], "nothing") << lines[i];
            continue;
        }
        ++answered;
        // The command's row is compared with the service's first row.
        const auto& [place, postcode] = listing.rows.front();
        EXPECT_EQ(cells[3], postcode) << lines[i];
        // Where an answer spans several counties, the service leads the place with the divisions.
        ASSERT_GE(place.size(), cells[7].size()) << lines[i];
        // The place text column must be the end of the service's place text.
        EXPECT_EQ(place.substr(place.size() - cells[7].size()), cells[7]) << lines[i];
        EXPECT_NE(cells[7], "") << lines[i];
    }
    // At least 20 lines must find a place, so the comparison is not passed by lines that find
    // nothing.
    EXPECT_GE(answered, 20);
}

// Every way a line can be read, as the last column says it, with the code its first row gives.
struct ReadingCase
{
    const char* line;
    const char* postcode;
    const char* reading;
};

class HowItMatched : public testing::TestWithParam<ReadingCase>
{
};

TEST_P(HowItMatched, IsSaidWithTheFirstRowsCode)
{
    const ReadingCase& readingCase = GetParam();
    TempDir dir;

    // A different fixture, with a towns file in place of the names file.
    const Result result = runBatchOn(dir.write("in", std::string(readingCase.line) + "\n"),
                                     {"--data", FIXTURE_DIR "/address_places.tsv", "--towns",
                                      FIXTURE_DIR "/names/address_places_towns.tsv"});

    const std::vector<std::string> rows = linesOf(result.out);
    ASSERT_EQ(rows.size(), 1u) << result.err;
    const std::vector<std::string> cells = cellsOf(rows[0]);
    // At least one input cell plus the six added ones.
    ASSERT_GE(cells.size(), 7u) << rows[0];
    // The postcode is sixth from the end, however many cells the line was split into.
    EXPECT_EQ(cells[cells.size() - 6], readingCase.postcode);
    EXPECT_EQ(cells.back(), readingCase.reading);
}

// One line for each value the match column can take, each with the postcode its first row gives.
INSTANTIATE_TEST_SUITE_P(, HowItMatched,
                         testing::Values(ReadingCase{"北京市东城区朝内大街300号", "100010", "same address"},
                                         ReadingCase{"甘肃临夏临夏县城郊镇新集路20号", "731802", "same road"},
                                         ReadingCase{"甘肃,临夏,临夏县城郊镇红星路1号", "731800",
                                                     "same town"},
                                         ReadingCase{"甘肃临夏临夏县火星路1号", "731801", "county only"},
                                         ReadingCase{"朝阳区建国路88号", "100022", "several areas"},
                                         ReadingCase{"510620", "510620", "postcode"},
                                         ReadingCase{"北京,北京,东城", "100010", "division"},
                                         ReadingCase{"广东,广州,北京路", "510030", "place text"},
                                         ReadingCase{"火星路1号", "", "nothing"}));

} // namespace
