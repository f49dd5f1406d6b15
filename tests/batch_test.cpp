// The batch command run as a child process on small fixtures: each input form and encoding, the columns it
// writes, the lines it cannot read, CSV for spreadsheets, order across its internal batches, exit status,
// progress on a terminal, and its answers beside the bundled service's for the same lines.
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

#include "child_process.h"
#include "query/gbk.h"
#include "service_pages.h"
#include "temp_dir.h"

extern char** environ;

namespace {

constexpr char kPlaces[] = FIXTURE_DIR "/named_places.tsv";
constexpr char kNames[] = FIXTURE_DIR "/names/named_places_names.tsv";
const std::string kBatchFixtures = FIXTURE_DIR "/batch/";
constexpr char kBom[] = "\xEF\xBB\xBF";
// The longest line read, in bytes without its line end.
constexpr std::size_t kLineLimit = 4096;
const std::string kTwoFields = "2 fields, where one address or three (province, city, county) are read";

std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> cellsOf(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    return cells;
}

std::string row(std::initializer_list<std::string_view> cells)
{
    std::string line;
    for (std::string_view cell : cells)
        line += std::string(cell) + '\t';
    line.back() = '\n';
    return line;
}

// The rows of the fixture's places, for any input that picks them.
std::string dongsi(std::string_view input)
{
    return row({input, "100010", "北京市", "北京市", "东城区", "朝内大街300号 东四邮政支局", "division"});
}
std::string xichang(std::string_view input)
{
    return row({input, "615000", "四川省", "凉山彝族自治州", "西昌市", "胜利路 西昌市邮政局", "division"});
}
std::string laiwu(std::string_view input)
{
    return row({input, "271100", "山东省", "济南市", "莱芜区", "凤城西大街 莱芜邮政局", "division"});
}
std::string chaonei(std::string_view input)
{
    return row({input, "100010", "北京市", "北京市", "东城区", "朝内大街300号 东四邮政支局", "place text"});
}
std::string unreadable(std::string_view input, const std::string& why)
{
    return row({input, "", "", "", "", "", "unreadable: " + why});
}
std::string nothing(std::string_view input)
{
    return row({input, "", "", "", "", "", "nothing"});
}

struct Result
{
    int status = -1; // -1 when ended by a signal
    std::string out;
    std::string err;
};

// The command on the fixture places with the given arguments, its standard input read from stdinFile.
Result runBatchOn(const std::string& stdinFile, std::vector<std::string> arguments)
{
    TempDir dir;
    arguments.insert(arguments.begin(), {"--data", kPlaces, "--names", kNames});
    SpawnActions actions;
    actions.open(STDIN_FILENO, stdinFile, O_RDONLY)
        .open(STDOUT_FILENO, dir.file("out"), O_WRONLY | O_CREAT)
        .open(STDERR_FILENO, dir.file("err"), O_WRONLY | O_CREAT);
    Result result;
    result.status = waitForExit(spawnProgram(BATCH_EXECUTABLE, arguments, actions));
    result.out = readAll(dir.file("out"));
    result.err = readAll(dir.file("err"));
    return result;
}

// The command reading these bytes on its standard input.
Result runBatch(const std::string& input, const std::vector<std::string>& arguments = {})
{
    TempDir dir;
    return runBatchOn(dir.write("in", input), arguments);
}

std::string gbk(const std::string& utf8)
{
    return query::gbkFromUtf8(utf8);
}

struct FormCase
{
    const char* name;
    std::string input;
    std::string rows;
    const char* encoding; // as stderr reports it
};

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
    EXPECT_NE(result.err.find(std::string("reading standard input as ") + GetParam().encoding + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
}

const std::string kThreeFieldRows = dongsi("北京 北京 东城") + xichang("四川 凉山州 西昌") +
                                    laiwu("山东 莱芜市 莱城") + chaonei("北京 北京 朝内大街");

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
                 dongsi("北京 北京 东城") + xichang("四川 凉山州 西昌"), "UTF-8"},
        FormCase{"LastLineWithoutLineEnd", "北京,北京,东城\n四川\t凉山州\t西昌",
                 dongsi("北京 北京 东城") + xichang("四川 凉山州 西昌"), "UTF-8"}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// Nothing past ASCII in the first read-ahead of the input: the encoding is still told by the first bytes past
// it.
TEST(Encoding, IsToldByTheFirstBytesPastAsciiHoweverLate)
{
    std::string input;
    std::string rows;
    for (int i = 0; i < 7000; ++i) {
        input += "x" + std::to_string(i) + ",y,z\n";
        rows += nothing("x" + std::to_string(i) + " y z");
    }

    const Result result = runBatch(input + gbk("四川,凉山州,西昌\n"));

    EXPECT_EQ(result.out, rows + xichang("四川 凉山州 西昌"));
    EXPECT_NE(result.err.find("reading standard input as GBK\n"), std::string::npos) << result.err;
}

TEST(CsvQuoting, ReadsQuotedSeparatorsQuotesAndLineEndsAsSpreadsheetsWriteThem)
{
    const Result result = runBatch(readAll(kBatchFixtures + "quoting.csv"));

    EXPECT_EQ(result.out, dongsi("北京 北京 东城") + unreadable("北京,北京 东城", kTwoFields) +
                              unreadable("他说\"你好\" x", kTwoFields) +
                              // The line ends inside quoted cells become blanks in a tab-separated row.
                              xichang("四川  凉山州   西昌") + dongsi("北京 北京 东城") +
                              unreadable("山东莱芜市 x", kTwoFields));
}

TEST(InputFile, NamedOnTheCommandLineReadsAsStandardInputDoes)
{
    const std::string file = kBatchFixtures + "three_fields.tsv";
    TempDir dir;

    const Result named = runBatchOn(dir.write("empty", ""), {file});
    const Result piped = runBatchOn(file, {"-"});

    EXPECT_EQ(named.out, kThreeFieldRows);
    EXPECT_EQ(piped.out, kThreeFieldRows);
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
    const bool isGbk = std::string(GetParam().name).rfind("Gbk", 0) == 0;
    const std::string before = isGbk ? gbk("北京,北京,东城\n") : "北京,北京,东城\n";
    const std::string after = isGbk ? gbk("四川,凉山州,西昌\n") : "四川,凉山州,西昌\n";

    const Result result = runBatch(before + GetParam().line + "\n" + after);

    EXPECT_EQ(result.out, dongsi("北京 北京 东城") + GetParam().row + xichang("四川 凉山州 西昌"));
    EXPECT_EQ(result.status, 1);
}

const std::string kTooLong = "北京,北京," + std::string(kLineLimit - 14, 'x');

INSTANTIATE_TEST_SUITE_P(
    , UnreadableLines,
    testing::Values(
        UnreadableCase{"BytesNotUtf8", "北京\xFF,北京,东城",
                       unreadable("北京\uFFFD 北京 东城", "bytes that are not UTF-8")},
        UnreadableCase{"HalfACharacter", "北京,北\xE4\xBA,东城",
                       unreadable("北京 北\uFFFD\uFFFD 东城", "bytes that are not UTF-8")},
        UnreadableCase{"GbkBytesNotGbk", gbk("北京") + "\x81" + gbk(",北京,东城"),
                       unreadable("北京\uFFFD 北京 东城", "bytes that are not GBK")},
        UnreadableCase{"TooLong", kTooLong + "y",
                       unreadable(kTooLong.substr(0, kLineLimit), "longer than 4096 bytes")},
        UnreadableCase{"TooLongInsideQuotes", "\"" + kTooLong + "\"",
                       unreadable("\"" + kTooLong.substr(0, kLineLimit - 1), "longer than 4096 bytes")},
        UnreadableCase{"Empty", "", unreadable("", "empty")},
        UnreadableCase{"Blanks", " \u3000 ", unreadable(" \u3000 ", "empty")},
        UnreadableCase{"EmptyFields", ",,", unreadable("  ", "empty")},
        UnreadableCase{"ControlCharacter", "北京\x01,北京,东城",
                       unreadable("北京\uFFFD 北京 东城", "a control character")},
        UnreadableCase{"NulByte", std::string("北京\0,北京,东城", 21),
                       unreadable("北京\uFFFD 北京 东城", "a control character")},
        UnreadableCase{"TwoFields", "北京,北京", unreadable("北京 北京", kTwoFields)},
        UnreadableCase{"FourFields", "北京,北京,东城,朝内",
                       unreadable("北京 北京 东城 朝内",
                                  "4 fields, where one address or three (province, city, county) are read")},
        // The quote would take in the lines after it: only its own line is lost.
        UnreadableCase{"QuoteNotClosed", "\"北京,北京,东城",
                       unreadable("\"北京,北京,东城", "a quote that is not closed")}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

TEST(LineLimit, TakesALineOfExactlyTheLimitAndRefusesOneByteMore)
{
    const std::string atLimit = "北京,北京,东城" + std::string(kLineLimit - 20, ' ');
    ASSERT_EQ(atLimit.size(), static_cast<std::size_t>(kLineLimit));

    const Result result = runBatch(atLimit + "\n" + atLimit + " \n");

    EXPECT_EQ(result.out, dongsi("北京 北京 东城" + std::string(kLineLimit - 20, ' ')) +
                              unreadable(atLimit, "longer than 4096 bytes"));
}

TEST(LastLines, AQuoteNotClosedOnTheLastLineIsItsOwnRow)
{
    const Result result = runBatch("北京,北京,东城\n\"四川,凉山州\n西昌,x");

    EXPECT_EQ(result.out, dongsi("北京 北京 东城") +
                              unreadable("\"四川,凉山州", "a quote that is not closed") +
                              unreadable("西昌 x", kTwoFields));
}

TEST(Utf16Input, IsRefusedBeforeAnyRow)
{
    const Result result = runBatch(std::string("\xFF\xFE\x17\x53\xAC\x4E\n\0", 8));

    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("UTF-16"), std::string::npos) << result.err;
}

// The cells of a CSV record, unquoted.
std::vector<std::string> csvCells(std::string_view record)
{
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const char c = record[i];
        if (quoted && c == '"' && i + 1 < record.size() && record[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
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
    const Result result = runBatch(std::string(GetParam().input) + "\n", {"--csv"});

    ASSERT_EQ(result.out.rfind(kBom, 0), 0u) << result.out;
    const std::string record = result.out.substr(3);
    EXPECT_EQ(record.rfind(std::string(GetParam().cell) + ",", 0), 0u) << record;
    EXPECT_EQ(record.substr(record.size() - 2), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    , FormulaGuard,
    testing::Values(GuardCase{"=1+1", "'=1+1"}, GuardCase{"+1", "'+1"}, GuardCase{"-1", "'-1"},
                    GuardCase{"@SUM(A1)", "'@SUM(A1)"},
                    GuardCase{"\"=HYPERLINK(\"\"x\"\")\",y", "\"'=HYPERLINK(\"\"x\"\") y\""},
                    GuardCase{"\"\t=1\"", "'\t=1"}, GuardCase{"\"\r=1\"", "\"'\r=1\""},
                    GuardCase{"北京=1", "北京=1"}, GuardCase{"1-2", "1-2"}, GuardCase{" =1", " =1"}));

TEST(CsvOutput, IsUtf8WithAByteOrderMarkAndQuotesWhatNeedsIt)
{
    const Result result = runBatch("北京,北京,东城\n\"a,b\",c\n\"x\ny\",z\n", {"--csv"});

    ASSERT_EQ(result.out.rfind(kBom, 0), 0u);
    EXPECT_EQ(result.out.substr(3),
              "北京 北京 东城,100010,北京市,北京市,东城区,朝内大街300号 东四邮政支局,division\r\n"
              "\"a,b c\",,,,,,\"unreadable: " +
                  kTwoFields + "\"\r\n\"x\ny z\",,,,,,\"unreadable: " + kTwoFields + "\"\r\n");
}

// Lines of five kinds, each holding its number where it can, so that any line out of place shows.
std::string orderInput(int lines)
{
    std::string input;
    for (int i = 0; i < lines; ++i) {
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
            input += std::to_string(i) + ",x\n";
            break;
        default:
            input += "山东,莱芜市,莱城\n";
        }
    }
    return input;
}

std::string orderRows(int lines)
{
    std::string rows;
    for (int i = 0; i < lines; ++i) {
        switch (i % 5) {
        case 0:
            rows += dongsi("北京 北京 东城");
            break;
        case 1:
            rows += xichang("四川 凉山州 西昌");
            break;
        case 2:
            rows += nothing("无此省" + std::to_string(i) + " 无此市 无此县");
            break;
        case 3:
            rows += unreadable(std::to_string(i) + " x", kTwoFields);
            break;
        default:
            rows += laiwu("山东 莱芜市 莱城");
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
    constexpr int kLines = 9 * 1024 + 77;

    const Result result = runBatch(orderInput(kLines), {"--threads", std::to_string(GetParam())});

    const std::vector<std::string> got = linesOf(result.out);
    const std::vector<std::string> expected = linesOf(orderRows(kLines));
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "line " << i + 1;
    EXPECT_NE(result.err.find("9,293 lines: "), std::string::npos) << result.err;
}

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
    if (GetParam().status == 2) {
        EXPECT_NE(result.err.find("postcode-lookup-batch"), std::string::npos) << result.err;
    }
}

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
                    ExitCase{"NoSuchDataFile", {"--data", "/nonexistent/places.tsv"}, "北京,北京,东城\n", 2}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST(Help, ShowsTheColumnsAndAnExample)
{
    const Result result = runBatch("", {"--help"});

    EXPECT_EQ(result.status, 0);
    for (const char* part : {"usage: postcode-lookup-batch", "--csv", "same address", "division",
                             "place text", "Example", "Exit status"})
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
}

// What a terminal on standard error receives while the command reads a pipe fed in three parts.
std::string terminalOutputWhileReading(const std::string& part, int parts)
{
    int terminal = -1;
    int terminalSide = -1;
    if (openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("no pseudo-terminal");
    int input[2];
    if (pipe(input) != 0)
        throw std::runtime_error("no pipe");
    TempDir dir;
    SpawnActions actions;
    actions.duplicate(input[0], STDIN_FILENO)
        .open(STDOUT_FILENO, dir.file("out"), O_WRONLY | O_CREAT)
        .duplicate(terminalSide, STDERR_FILENO)
        .close(input[1])
        .close(terminal);
    const pid_t pid =
        spawnProgram(BATCH_EXECUTABLE, {"--data", kPlaces, "--names", kNames, "--threads", "1"}, actions);
    close(input[0]);
    close(terminalSide);

    std::string seen;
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
    for (int i = 0; i < parts; ++i) {
        if (write(input[1], part.data(), part.size()) != static_cast<ssize_t>(part.size()))
            break;
        readTerminal(400);
    }
    close(input[1]);
    waitForExit(pid);
    readTerminal(200);
    close(terminal);
    return seen;
}

TEST(Progress, ShowsLinesAndPaceOnATerminal)
{
    std::string part;
    for (int i = 0; i < 1100; ++i)
        part += "北京,北京,东城\n";

    const std::string seen = terminalOutputWhileReading(part, 3);

    EXPECT_NE(seen.find(" lines/s"), std::string::npos) << seen;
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

    EXPECT_EQ(result.err,
              "postcode-lookup-batch: reading standard input as UTF-8\n"
              "postcode-lookup-batch: 5,000 lines: 5,000 matched, 0 matched nothing, 0 could not be read\n");
}

// The service's boxes for a line of the comparison file: three values, or the whole address in the first.
places::PlaceQuery typedFor(const std::string& line)
{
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
    ASSERT_EQ(rows.size(), lines.size()) << result.err;
    int answered = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const places::PlaceQuery typed = typedFor(lines[i]);
        const Listing listing = listPage(s_service->baseUrl(), typed, 1);
        const std::vector<std::string> cells = cellsOf(rows[i]);
        ASSERT_EQ(cells.size(), 7u) << rows[i];
        if (listing.rows.empty()) {
            EXPECT_EQ(cells[1], "") << lines[i];
            EXPECT_EQ(cells[6], "nothing") << lines[i];
            continue;
        }
        ++answered;
        const auto& [place, postcode] = listing.rows.front();
        EXPECT_EQ(cells[1], postcode) << lines[i];
        // Where an answer spans several counties, the service leads the place with the divisions.
        ASSERT_GE(place.size(), cells[5].size()) << lines[i];
        EXPECT_EQ(place.substr(place.size() - cells[5].size()), cells[5]) << lines[i];
        EXPECT_NE(cells[5], "") << lines[i];
    }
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

    const Result result = runBatchOn(dir.write("in", std::string(readingCase.line) + "\n"),
                                     {"--data", FIXTURE_DIR "/address_places.tsv", "--towns",
                                      FIXTURE_DIR "/names/address_places_towns.tsv"});

    const std::vector<std::string> rows = linesOf(result.out);
    ASSERT_EQ(rows.size(), 1u) << result.err;
    const std::vector<std::string> cells = cellsOf(rows[0]);
    ASSERT_EQ(cells.size(), 7u) << rows[0];
    EXPECT_EQ(cells[1], readingCase.postcode);
    EXPECT_EQ(cells[6], readingCase.reading);
}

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
