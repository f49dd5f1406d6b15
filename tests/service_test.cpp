// The bundled postcode service on small fixtures: its pages as the client's engine reads them, its matching
// and refusals, the executable's start-up, data checks and request log, and the service against a hostile
// client: slow connections, too many of them, and requests too large to take.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "hostile_client.h"
#include "places/catalogue.h"
#include "places/query_reading.h"
#include "query/page_counting.h"
#include "query/postcode_service.h"
#include "query/result_page.h"
#include "service/answer_lane.h"
#include "service/front_door.h"
#include "service/postcode_server.h"
#include "service/result_html.h"
#include "service_pages.h"
#include "temp_dir.h"

extern char** environ;

namespace {

// A constexpr char array rather than a std::string, so that it can be passed as the template
// argument of ServiceSuite below.
constexpr char kFixturePlaces[] = FIXTURE_DIR "/service_places.tsv";
// The one message the client's engine reports for a page that has no result block, as the no-match
// test asserts.
const std::string kFailed = "失败";

// Rows the service should list for a county, in file order, read from the fixture with the same
// reader the service suite uses. Only the county is compared, so a county name shared by two
// provinces would gather the rows of both.
std::vector<ListedRow> rowsOfCounty(const std::string& county)
{
    std::vector<ListedRow> rows;
    for (const places::Place& place : placesOfFile(kFixturePlaces)) {
        if (place.county == county)
            rows.emplace_back(place.place, place.postcode);
    }
    return rows;
}

// Both ends are clamped to the vector's size, so asking past the end gives a short or empty slice.
// For example, 22 rows sliced from 20 to 40 give rows 20 and 21.
std::vector<ListedRow> slice(const std::vector<ListedRow>& rows, std::size_t begin, std::size_t end)
{
    return std::vector<ListedRow>(rows.begin() + std::min(begin, rows.size()),
                                  rows.begin() + std::min(end, rows.size()));
}

// Reads in binary so that carriage returns and NUL bytes reach the caller as written. A file that
// cannot be opened gives an empty string.
std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The postcode-service executable as a child process: stdout through a pipe, stderr into a file.
class ServiceCommand
{
public:
    // The child's stdout is the write end of a pipe, and its stderr is a truncated file in the
    // object's own temporary directory. The pipe's two original descriptors are closed in the
    // child, so that only its stdout holds the write end.
    explicit ServiceCommand(const std::vector<std::string>& arguments,
                            const std::string& program = POSTCODE_SERVICE_EXECUTABLE)
        : m_errorFile(m_dir.file("stderr"))
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            throw std::runtime_error("no pipe");
        SpawnActions actions;
        actions.duplicate(pipeFds[1], STDOUT_FILENO)
            .close(pipeFds[0])
            .close(pipeFds[1])
            .open(STDERR_FILENO, m_errorFile, O_WRONLY | O_CREAT | O_TRUNC);
        // Kept before the spawn so that the catch below can close both ends when spawning fails,
        // then rethrow.
        m_stdout = pipeFds[0];
        try {
            m_pid = spawnProgram(program, arguments, actions);
        } catch (...) {
            close(pipeFds[1]);
            close(m_stdout);
            throw;
        }
        // The parent must drop its write end. Otherwise a read on m_stdout would never see
        // end-of-file when the child exits, and firstLine would block on a service that refused to
        // start.
        close(pipeFds[1]);
    }
    ~ServiceCommand()
    {
        // m_pid is 0 once wait() has reaped the child, so an already reaped pid, which may have
        // been reused, is never signalled.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_stdout);
    }

    // The first line printed, without its line feed; empty when the service ended without one.
    std::string firstLine()
    {
        std::string line;
        char c;
        // Reads one byte at a time, so nothing past the first line is taken from the pipe. The
        // call blocks until a line feed arrives or the child's stdout closes.
        while (read(m_stdout, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // The base URL from the "listening on" line; empty when the service did not start.
    std::string baseUrl()
    {
        const std::string line = firstLine();
        // regex_match must match the whole line, so a line with any other text yields an empty
        // URL. The static regex is compiled once for all calls.
        static const std::regex kListening("listening on (http://127\\.0\\.0\\.1:[0-9]+)");
        std::smatch match;
        return std::regex_match(line, match, kListening) ? match[1].str() : std::string();
    }

    // The exit code; -1 when it was ended by a signal. Only for a service that is about to end by itself.
    int wait()
    {
        const int status = waitForExit(m_pid);
        // Cleared so that the destructor neither signals nor waits for a process that is already
        // reaped.
        m_pid = 0;
        return status;
    }

    // Reads the file as it stands at the time of the call, so it holds only what the service has
    // written so far.
    std::string errorOutput() const { return readAll(m_errorFile); }
    pid_t pid() const { return m_pid; }

private:
    // Declared before m_errorFile because that member's initializer asks this directory for a
    // path. It is destroyed after the destructor body has ended the child.
    TempDir m_dir;
    std::string m_errorFile;
    pid_t m_pid = 0;
    int m_stdout = -1;
};

using ServicePages = ServiceSuite<kFixturePlaces>;

int portOf(const std::string& baseUrl)
{
    return std::stoi(baseUrl.substr(baseUrl.rfind(':') + 1));
}

// A process's resident memory in KiB from /proc: VmRSS now, VmHWM at its peak so far.
long memoryKib(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The lines look like "VmRSS:   1234 kB". The prefix test finds the field, and std::stol skips
    // the blanks after the colon and stops at " kB". The result is -1 when the field is absent or
    // the file cannot be read.
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Shortened names on purpose. Every value is matched as a prefix, so this query finds the places
// of 北京市/北京市/东城区.
const places::PlaceQuery kDongcheng{"北京", "北京", "东城区"};

TEST_F(ServicePages, ListTheMatchingPlacesTwentyAPageInFileOrder)
{
    const std::vector<ListedRow> expected = rowsOfCounty("东城区");
    // The fixture's 22 places give two pages: 20 on the first and 2 on the second.
    ASSERT_EQ(expected.size(), 22u);

    const Listing first = listPage(s_service->baseUrl(), kDongcheng, 1);
    const Listing second = listPage(s_service->baseUrl(), kDongcheng, 2);

    EXPECT_EQ(first.rows, slice(expected, 0, 20));
    EXPECT_EQ(second.rows, slice(expected, 20, 40));
    EXPECT_TRUE(first.messages.empty());
    EXPECT_TRUE(second.messages.empty());
    // Distinct pages must differ in their blocks, or block comparison would take page 2 for a
    // repeat of page 1.
    EXPECT_NE(first.block, second.block);
}

struct PageCase
{
    // The pn sent in the request.
    int32_t requested;
    // The page whose listing and block the requested pn must reproduce exactly.
    int32_t served;
};

void PrintTo(const PageCase& pageCase, std::ostream* out)
{
    *out << "pn " << pageCase.requested << " serves page " << pageCase.served;
}

class ServicePageNumbers : public ServicePages, public testing::WithParamInterface<PageCase>
{
};

TEST_P(ServicePageNumbers, OutOfRangePagesAreTheNearestPage)
{
    const std::vector<ListedRow> expected = rowsOfCounty("东城区");
    const PageCase& pageCase = GetParam();
    // The offset of the served page's first row. For example, served 2 gives (2 - 1) * 20 = 20,
    // and served 1 gives 0.
    const std::size_t begin = static_cast<std::size_t>(pageCase.served - 1) * 20;

    const Listing requested = listPage(s_service->baseUrl(), kDongcheng, pageCase.requested);
    const Listing served = listPage(s_service->baseUrl(), kDongcheng, pageCase.served);

    EXPECT_EQ(requested.rows, slice(expected, begin, begin + 20));
    // Page-count discovery compares whole blocks, so they must be equal to the byte.
    EXPECT_EQ(requested.block, served.block);
    EXPECT_FALSE(requested.block.empty());
}

// With two pages, any pn above 2 serves page 2 and any pn below 1 serves page 1. The int32
// extremes check that the clamp holds at both ends of the range.
INSTANTIATE_TEST_SUITE_P(, ServicePageNumbers,
                         testing::Values(PageCase{3, 2}, PageCase{4, 2}, PageCase{1000, 2},
                                         PageCase{INT32_MAX, 2}, PageCase{0, 1}, PageCase{-1, 1},
                                         PageCase{INT32_MIN, 1}));

TEST_F(ServicePages, PageCountDiscoveryEndsAtTheLastPage)
{
    const query::PostcodeService postcodeService(s_service->baseUrl());
    const query::StopSignal stop;
    RecordingView dongcheng("北京", "北京", "东城区");
    RecordingView xicheng("北京市", "北京市", "西城区");

    // Because an out-of-range page repeats the last page exactly, discovery can tell where the
    // pages end. 东城区's 22 places give 2 pages, and the fixture's 西城区, with at most 3 places, fits
    // on 1. The second view spells the names out in full, so the full-name query is counted as
    // well.
    EXPECT_EQ(query::discoverPageCount(dongcheng, postcodeService, stop, 50), 2);
    EXPECT_EQ(query::discoverPageCount(xicheng, postcodeService, stop, 50), 1);
    EXPECT_TRUE(dongcheng.messages.empty());
}

TEST_F(ServicePages, QueryWithoutMatchesAnswersAPageWithoutResultBlock)
{
    // No fixture province starts with this value, so nothing matches.
    const Listing listing = listPage(s_service->baseUrl(), {"河北", "", ""}, 1);

    EXPECT_TRUE(listing.rows.empty());
    EXPECT_TRUE(listing.block.empty());
    EXPECT_EQ(listing.messages, std::vector<std::string>{kFailed});

    httplib::Client client("127.0.0.1", s_service->port());
    // The same kind of query sent by hand, to check the raw answer: status 200 with the page
    // marker, so the client reads it as a page, but without the `<span>邮编</span>` heading that
    // comes with a result block.
    const httplib::Result page = client.Get("/postcode/s?q=&pn=1&prov=%E6%B2%B3%E5%8C%97&city=&county=");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find(query::kPageMarker), std::string::npos);
    EXPECT_EQ(page->body.find("<span>邮编</span>"), std::string::npos);
}

TEST_F(ServicePages, MarkupInPlaceNamesIsEscapedAndBreaksNoRow)
{
    // The fixture's 黄浦区 place names contain tags, ampersands and double quotes.
    const Listing listing = listPage(s_service->baseUrl(), {"上海", "上海", "黄浦区"}, 1);

    // The client decodes no entities: it lists the escaped text as it stands.
    const std::vector<ListedRow> expected{{"人民路&lt;/p&gt;&lt;b&gt;&amp;1号", "200001"},
                                          {"南京东路&quot;步行街&quot;", "200002"}};
    EXPECT_EQ(listing.rows, expected);

    httplib::Client client("127.0.0.1", s_service->port());
    const httplib::Result page =
        client.Get("/postcode/s?q=&pn=1&prov=%E4%B8%8A%E6%B5%B7&city=&county=%E9%BB%84%E6%B5%A6%E5%8C%BA");
    ASSERT_TRUE(page);
    // Neither the raw closing tag nor the raw quote may appear. The escaped name must be followed
    // directly by the row's own closing tag, which shows that the markup in the name opened or
    // closed nothing.
    EXPECT_EQ(page->body.find("人民路</p>"), std::string::npos);
    EXPECT_EQ(page->body.find("\"步行街\""), std::string::npos);
    EXPECT_NE(page->body.find(" 人民路&lt;/p&gt;&lt;b&gt;&amp;1号</p>"), std::string::npos);
}

TEST_F(ServicePages, ValuesTypedWithMarkupAreEscapedInThePage)
{
    httplib::Client client("127.0.0.1", s_service->port());
    // The province carries an opening script tag and a double quote, and the city carries a
    // percent-encoded NUL byte.
    const httplib::Result page = client.Get("/postcode/s?q=&pn=1&prov=%3Cscript%3E%22&city=%00&county=");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body.find("<script>"), std::string::npos);
    EXPECT_NE(page->body.find("&lt;script&gt;&quot;"), std::string::npos);
    // A NUL would end the page for the client, which reads texts up to the first one.
    EXPECT_EQ(page->body.find('\0'), std::string::npos);
}

struct MatchCase
{
    // Each value is matched as a prefix of the name at its level; an empty value matches any name.
    places::PlaceQuery query;
    // The number of fixture places the query must match.
    std::size_t count;
};

void PrintTo(const MatchCase& matchCase, std::ostream* out)
{
    places::PrintTo(matchCase.query, out);
    *out << " matches " << matchCase.count;
}

class CatalogueMatch : public testing::TestWithParam<MatchCase>
{
};

TEST_P(CatalogueMatch, ValuesArePrefixesOfTheNames)
{
    places::Catalogue catalogue;
    ASSERT_TRUE(catalogue.readFile(kFixturePlaces).empty());
    const MatchCase& matchCase = GetParam();

    const places::Matches matches = places::match(catalogue, matchCase.query);

    EXPECT_EQ(matches.size(), matchCase.count);
    // The prefix test is rfind at position 0, which is 0 only when the name starts with the value.
    for (const places::Place* place : matches.slice(0, matches.size())) {
        EXPECT_EQ(place->province.rfind(matchCase.query.province, 0), 0u) << place->province;
        EXPECT_EQ(place->city.rfind(matchCase.query.city, 0), 0u) << place->city;
        EXPECT_EQ(place->county.rfind(matchCase.query.county, 0), 0u) << place->county;
    }
}

// The fixture holds 29 places. "京" and "城区" match nothing, so matching is by prefix only and never
// by inner text. A province and a city that do not belong together give 0, so every level must
// match. A blank inside a value is not folded away.
INSTANTIATE_TEST_SUITE_P(, CatalogueMatch,
                         testing::Values(MatchCase{{"", "", ""}, 29}, MatchCase{{"北京", "", ""}, 25},
                                         MatchCase{{"北京市", "北京市", "东城区"}, 22},
                                         MatchCase{{"北京", "北京", "东城"}, 22},
                                         MatchCase{{"北", "", "西"}, 3}, MatchCase{{"", "上海", "黄浦区"}, 2},
                                         MatchCase{{"京", "", ""}, 0}, MatchCase{{"", "", "城区"}, 0},
                                         MatchCase{{"天津", "北京", ""}, 0},
                                         MatchCase{{"", "", "东 城区"}, 0}));

// The index needs each division's places side by side: a file that mixes them is grouped on reading.
TEST(CatalogueRead, GroupsPlacesByTheFirstAppearanceOfTheirDivisions)
{
    // The fields are province, city, county, place and postcode. The places, by letter, appear as
    // 东城 a, 和平 b, 西城 c, 东城 d, 河西 e and 和平 f, with each division's places scattered through the
    // file.
    std::istringstream file("北京市\t北京市\t东城区\ta\t100001\n"
                            "天津市\t天津市\t和平区\tb\t300001\n"
                            "北京市\t北京市\t西城区\tc\t100002\n"
                            "北京市\t北京市\t东城区\td\t100003\n"
                            "天津市\t天津市\t河西区\te\t300002\n"
                            "天津市\t天津市\t和平区\tf\t300003\n");
    places::Catalogue catalogue;
    // read returns what it refused; an empty result means that every line was taken.
    ASSERT_TRUE(catalogue.read(file).empty());
    auto placesOf = [](const std::vector<const places::Place*>& places) {
        std::string names;
        for (const places::Place* place : places)
            names += place->place;
        return names;
    };
    auto matching = [&catalogue, &placesOf](const places::PlaceQuery& query) {
        const places::Matches matches = places::match(catalogue, query);
        return placesOf(matches.slice(0, matches.size()));
    };

    std::vector<const places::Place*> all;
    for (const places::Place& place : catalogue.places())
        all.push_back(&place);
    // Provinces come in order of first appearance (北京 before 天津), then counties within each
    // province in the same way, then places in file order. This gives 东城 a d, 西城 c, 和平 b f, 河西 e.
    EXPECT_EQ(placesOf(all), "adcbfe");
    // Matching keeps the catalogue's grouped order, so its slices come out in the same sequence as
    // places().
    EXPECT_EQ(matching({"", "", ""}), "adcbfe");
    EXPECT_EQ(matching({"北京", "", ""}), "adc");
    EXPECT_EQ(matching({"", "", "和平"}), "bf");
    EXPECT_EQ(matching({"", "", "东"}), "ad");
}

TEST(CatalogueRead, SkipsCommentsAndBlankLinesAndTakesCrLfLines)
{
    // The text covers a comment, an empty line, a blank-only line, a CRLF-ended line, a comment
    // line that happens to have five tab-separated fields, and a last line without a line feed.
    std::istringstream file("# a comment\n\n  \n北京市\t北京市\t东城区\t东华门街道\t100010\r\n"
                            "#\t\t\t\t\n天津市\t天津市\t和平区\t劝业场街道\t300022");
    places::Catalogue catalogue;

    EXPECT_TRUE(catalogue.read(file).empty());

    ASSERT_EQ(catalogue.places().size(), 2u);
    EXPECT_EQ(catalogue.places()[0].place, "东华门街道");
    // The carriage return must be stripped, or the postcode would fail the six-digit check.
    EXPECT_EQ(catalogue.places()[0].postcode, "100010");
    EXPECT_EQ(catalogue.places()[1].county, "和平区");
    EXPECT_EQ(catalogue.places()[1].postcode, "300022");
}

struct BadLineCase
{
    // Used as the test's name, through the lambda given to each instantiation.
    const char* name;
    // The one bad line, or for PlacelessDataFile the whole file.
    std::string line;
};

void PrintTo(const BadLineCase& badLine, std::ostream* out)
{
    *out << badLine.name;
}

class MalformedDataFile : public testing::TestWithParam<BadLineCase>
{
};

TEST_P(MalformedDataFile, IsRefusedWithItsLineNumber)
{
    const TempDir dir;
    const std::string path =
        dir.write("places.tsv", "# places\n北京市\t北京市\t东城区\t东华门街道\t100010\n\n" + GetParam().line +
                                    "\n天津市\t天津市\t和平区\t劝业场街道\t300022\n");
    ServiceCommand process({"--port", "0", "--data", path});

    // An empty first line means the service exited without printing its listening line.
    ASSERT_EQ(process.firstLine(), "");
    // Exit code 2 is what each data refusal here expects, as distinct from 1 for a port that
    // cannot be taken.
    EXPECT_EQ(process.wait(), 2);
    EXPECT_NE(process.errorOutput().find(path + ":4:"), std::string::npos) << process.errorOutput();
}

// Each line must have exactly five tab-separated fields, none empty or blank, and a postcode of
// exactly six ASCII digits with nothing around them. The line must also be valid UTF-8 and hold no
// control characters.
INSTANTIATE_TEST_SUITE_P(
    , MalformedDataFile,
    testing::Values(BadLineCase{"FourFields", "北京市\t北京市\t东城区\t100010"},
                    BadLineCase{"SixFields", "北京市\t北京市\t东城区\t景山街道\t100009\t备注"},
                    BadLineCase{"SpacesForTabs", "北京市 北京市 东城区 景山街道 100009"},
                    BadLineCase{"EmptyCity", "北京市\t\t东城区\t景山街道\t100009"},
                    BadLineCase{"BlankPlace", "北京市\t北京市\t东城区\t \t100009"},
                    BadLineCase{"EmptyPostcode", "北京市\t北京市\t东城区\t景山街道\t"},
                    BadLineCase{"FiveDigits", "北京市\t北京市\t东城区\t景山街道\t10000"},
                    BadLineCase{"SevenDigits", "北京市\t北京市\t东城区\t景山街道\t1000090"},
                    BadLineCase{"LetterInPostcode", "北京市\t北京市\t东城区\t景山街道\t10000O"},
                    BadLineCase{"BlankInPostcode", "北京市\t北京市\t东城区\t景山街道\t 100009"},
                    BadLineCase{"FullWidthDigits", "北京市\t北京市\t东城区\t景山街道\t１０００９"},
                    BadLineCase{"NotUtf8", "\xB1\xB1\xBE\xA9\xCA\xD0\t北京市\t东城区\t景山街道\t100009"},
                    BadLineCase{"ControlCharacter", "北京市\t北京市\t东城区\t景山\x01街道\t100009"}),
    [](const testing::TestParamInfo<BadLineCase>& info) { return std::string(info.param.name); });

// The refusal lists every bad line rather than stopping at the first one.
TEST(DataFileRefusal, EveryBadLineIsReported)
{
    const TempDir dir;
    const std::string path = dir.write("places.tsv", "北京市\t北京市\t东城区\t东华门街道\t100010\n"
                                                     "北京市\t北京市\t东城区\t景山街道\n"
                                                     "北京市\t北京市\t东城区\t交道口街道\t100007\n"
                                                     "北京市\t北京市\t东城区\t安定门街道\t1000\n");
    ServiceCommand process({"--port", "0", "--data", path});

    ASSERT_EQ(process.firstLine(), "");
    EXPECT_EQ(process.wait(), 2);
    const std::string errors = process.errorOutput();
    EXPECT_NE(errors.find(path + ":2:"), std::string::npos) << errors;
    EXPECT_NE(errors.find(path + ":4:"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(path + ":3:"), std::string::npos) << errors;
}

TEST(DataFileRefusal, MissingFileIsRefused)
{
    const TempDir dir;
    ServiceCommand process({"--port", "0", "--data", dir.file("absent.tsv")});

    ASSERT_EQ(process.firstLine(), "");
    EXPECT_EQ(process.wait(), 2);
    // The message names the path as it was given.
    EXPECT_NE(process.errorOutput().find(dir.file("absent.tsv")), std::string::npos);
}

TEST(NamesFileRefusal, ABadLineStopsTheStartWithItsFileAndLine)
{
    const TempDir dir;
    const std::string names = dir.write("names.tsv", "# older names\n莱城区\tcounty\t北京市\t北京市\t东城区\n"
                                                     "大港区\tdistrict\t天津市\t天津市\t滨海新区\n");
    ServiceCommand process({"--port", "0", "--data", kFixturePlaces, "--names", names});

    ASSERT_EQ(process.firstLine(), "");
    EXPECT_EQ(process.wait(), 2);
    const std::string errors = process.errorOutput();
    EXPECT_NE(errors.find(names + ":3: level \"district\""), std::string::npos) << errors;
    // Only the bad line is named, not the sound one before it.
    EXPECT_EQ(errors.find(names + ":2:"), std::string::npos) << errors;
}

TEST(ServiceExecutable, ReadsTheOlderNamesItIsGiven)
{
    const TempDir dir;
    // Maps the old name 崇文区 to the current 北京市/北京市/东城区.
    const std::string names = dir.write("names.tsv", "崇文区\tcounty\t北京市\t北京市\t东城区\n");
    ServiceCommand withNames({"--port", "0", "--data", kFixturePlaces, "--names", names});
    ServiceCommand withoutNames({"--port", "0", "--data", kFixturePlaces});
    const std::string withNamesUrl = withNames.baseUrl();
    const std::string withoutNamesUrl = withoutNames.baseUrl();
    ASSERT_FALSE(withNamesUrl.empty());
    ASSERT_FALSE(withoutNamesUrl.empty());

    // Through the old name, the county prefix 崇文 brings up the whole of 东城区, whose first page is
    // its first 20 rows.
    EXPECT_EQ(listPage(withNamesUrl, {"北京", "北京", "崇文"}, 1).rows, slice(rowsOfCounty("东城区"), 0, 20));
    // Without the older name, 崇文 is only a text in the places: the one on 崇文门外街道.
    const std::vector<ListedRow> chongwenmen{{"崇文门外街道", "100062"}};
    EXPECT_EQ(listPage(withoutNamesUrl, {"北京", "北京", "崇文"}, 1).rows, chongwenmen);
}

// The files of a service that are sound but for one thing, each with what the service must say of it.
struct DataFault
{
    const char* name;
    // The contents of the places file.
    std::string places;
    // The contents of the names file.
    std::string names;
    // The contents of the towns file.
    std::string towns;
    std::string refusal; // "" when the service must start; else what stderr says after the file's path
    // A key of the files map ("places", "names" or "towns"), read only when refusal is not empty.
    const char* refusedFile;
};

void PrintTo(const DataFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class DataFaults : public testing::TestWithParam<DataFault>
{
};

// One sound place. The names line maps 崇文区 to that place's county, so a service that starts
// answers 崇文 with this single row.
const std::string kSomePlaces = "北京市\t北京市\t东城区\t东华门街道\t100010\n";
const std::string kSomeNames = "崇文区\tcounty\t北京市\t北京市\t东城区\n";
const std::string kSomeTowns = "北京市\t北京市\t东城区\t东华门街道\n";
// The UTF-8 byte-order mark, which each file may begin with.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// Every file is read whole or refused by name: no empty file taken for a sound one, no mark at the start
// taken for a field.
TEST_P(DataFaults, AreReadOrRefusedByName)
{
    const DataFault& fault = GetParam();
    const TempDir dir;
    // All three files are written for every case, so that each case differs from the sound one in
    // a single file.
    const std::map<std::string, std::string> files{{"places", dir.write("places.tsv", fault.places)},
                                                   {"names", dir.write("names.tsv", fault.names)},
                                                   {"towns", dir.write("towns.tsv", fault.towns)}};
    ServiceCommand process({"--port", "0", "--data", files.at("places"), "--names", files.at("names"),
                            "--towns", files.at("towns")});
    // Blocks until the service either prints its listening line or exits, which gives an empty
    // URL.
    const std::string baseUrl = process.baseUrl();

    if (fault.refusal.empty()) {
        ASSERT_FALSE(baseUrl.empty()) << process.errorOutput();
        const std::vector<ListedRow> dongHuaMen{{"东华门街道", "100010"}};
        EXPECT_EQ(listPage(baseUrl, {"北京", "北京", "崇文"}, 1).rows, dongHuaMen);
        return;
    }
    // A service that started here would never exit by itself, and wait() below would hang. The
    // ASSERT stops the test first, and the destructor then ends the service.
    ASSERT_EQ(baseUrl, "") << "started on what it should refuse";
    EXPECT_EQ(process.wait(), 2);
    EXPECT_NE(process.errorOutput().find(files.at(fault.refusedFile) + fault.refusal), std::string::npos)
        << process.errorOutput();
}

INSTANTIATE_TEST_SUITE_P(
    , DataFaults,
    testing::Values(DataFault{"Sound", kSomePlaces, kSomeNames, kSomeTowns, "", ""},
                    DataFault{"EmptyNames", kSomePlaces, "", kSomeTowns, ": holds no names", "names"},
                    DataFault{"CommentedNames", kSomePlaces, "# none\n\n", kSomeTowns, ": holds no names",
                              "names"},
                    DataFault{"EmptyTowns", kSomePlaces, kSomeNames, "", ": holds no towns", "towns"},
                    DataFault{"Utf8MarkOnPlaces", kUtf8Mark + kSomePlaces, kSomeNames, kSomeTowns, "", ""},
                    DataFault{"Utf8MarkOnNames", kSomePlaces, kUtf8Mark + kSomeNames, kSomeTowns, "", ""},
                    DataFault{"Utf8MarkOnTowns", kSomePlaces, kSomeNames, kUtf8Mark + kSomeTowns, "", ""},
                    DataFault{"Utf16MarkOnPlaces", "\xFF\xFE" + kSomePlaces, kSomeNames, kSomeTowns,
                              ":1: starts with a UTF-16 byte-order mark", "places"},
                    DataFault{"Utf16MarkOnNames", kSomePlaces, "\xFE\xFF" + kSomeNames, kSomeTowns,
                              ":1: starts with a UTF-16 byte-order mark", "names"}),
    [](const testing::TestParamInfo<DataFault>& info) { return std::string(info.param.name); });

// An installed service in a tree of its own, its data file broken in one way.
struct InstalledFault
{
    const char* name;
    // Leaves the data file absent or broken at the given path; the other two data files are
    // written sound.
    void (*breakFile)(const std::filesystem::path& dataFile);
};

void PrintTo(const InstalledFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class InstalledDataFaults : public testing::TestWithParam<InstalledFault>
{
};

// Installed, the service reads the installed data or refuses naming it; the build tree's copy is never
// taken in its place.
TEST_P(InstalledDataFaults, AreRefusedNamingTheInstalledFile)
{
    namespace fs = std::filesystem;
    const TempDir dir;
    // A tree of the form usr/bin plus usr/share/postcode-lookup, holding a copy of the executable.
    const fs::path bin = fs::path(dir.file("usr")) / "bin";
    const fs::path data = fs::path(dir.file("usr")) / "share" / "postcode-lookup";
    fs::create_directories(bin);
    fs::create_directories(data);
    fs::copy_file(POSTCODE_SERVICE_EXECUTABLE, bin / "postcode-service");
    std::ofstream(data / "division_names.tsv") << kSomeNames;
    std::ofstream(data / "towns.tsv") << kSomeTowns;
    GetParam().breakFile(data / "post_offices.tsv");

    // No --data is given. The file named in the refusal below shows that the copied executable
    // looks in usr/share/postcode-lookup beside its own bin directory.
    ServiceCommand process({"--port", "0"}, (bin / "postcode-service").string());

    ASSERT_EQ(process.baseUrl(), "") << "started on what it should refuse";
    EXPECT_EQ(process.wait(), 2);
    EXPECT_NE(process.errorOutput().find((data / "post_offices.tsv").string() + ": "), std::string::npos)
        << process.errorOutput();
}

// Missing leaves no file, and Folder puts a directory at the path. SymlinkLoop makes a relative
// link to its own name, so opening it fails with too many levels of links. Empty is a zero-byte
// file, created by a temporary stream that closes at once.
INSTANTIATE_TEST_SUITE_P(
    , InstalledDataFaults,
    testing::Values(InstalledFault{"Missing", [](const std::filesystem::path&) {}},
                    InstalledFault{
                        "Folder",
                        [](const std::filesystem::path& file) { std::filesystem::create_directory(file); }},
                    InstalledFault{"SymlinkLoop",
                                   [](const std::filesystem::path& file) {
                                       std::filesystem::create_symlink(file.filename(), file);
                                   }},
                    InstalledFault{"Empty", [](const std::filesystem::path& file) { std::ofstream{file}; }}),
    [](const testing::TestParamInfo<InstalledFault>& info) { return std::string(info.param.name); });

TEST(ServiceExecutable, SaysOnStandardErrorThatItsLogCannotBeWritten)
{
    // Every write to /dev/full fails with ENOSPC, so every log write fails while requests are
    // still served.
    ServiceCommand process({"--port", "0", "--data", kFixturePlaces, "--log", "/dev/full"});
    const std::string baseUrl = process.baseUrl();
    ASSERT_FALSE(baseUrl.empty());

    EXPECT_EQ(listPage(baseUrl, kDongcheng, 1).rows, slice(rowsOfCounty("东城区"), 0, 20));
    EXPECT_EQ(listPage(baseUrl, kDongcheng, 2).rows, slice(rowsOfCounty("东城区"), 20, 40));

    const std::string errors = process.errorOutput();
    const std::string said = "cannot write the log file /dev/full: No space left on device";
    EXPECT_NE(errors.find(said), std::string::npos) << errors;
    // find and rfind meet only when the message appears exactly once, although both page requests
    // failed to log.
    EXPECT_EQ(errors.find(said), errors.rfind(said)) << "said more than once while it stays full: " << errors;
}

struct RequestCase
{
    const char* name;
    std::string target;
    int status;
};

void PrintTo(const RequestCase& request, std::ostream* out)
{
    *out << request.target << " -> " << request.status;
}

class ServiceRequests : public ServicePages, public testing::WithParamInterface<RequestCase>
{
};

TEST_P(ServiceRequests, AnswerWithTheRightStatus)
{
    httplib::Client client("127.0.0.1", s_service->port());
    // Targets go on the wire exactly as written, including the broken percent escapes and invalid
    // bytes of some cases.
    client.set_url_encode(false);

    const httplib::Result answer = client.Get(GetParam().target.c_str());

    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, GetParam().status) << answer->body;
    const std::string contentType = answer->get_header_value("Content-Type");
    if (GetParam().status == 200)
        EXPECT_EQ(contentType, "text/html; charset=utf-8");
    else
        EXPECT_EQ(contentType.rfind("text/plain", 0), 0u) << contentType;
}

const std::string kPage = "/postcode/s?";

// All five keys must be present. They may come in any order, with extra keys ignored, a key
// without "=" taken as empty, and the first of a repeated key counting. Plus decodes to a blank.
// pn is an optional minus and digits, leading zeros allowed, and any magnitude clamps. Percent
// escapes need two hex digits, in keys too. Decoded values must be well-formed UTF-8: no cut,
// overlong, surrogate or beyond-Unicode sequences. Only the exact path /postcode/s is served.
INSTANTIATE_TEST_SUITE_P(
    , ServiceRequests,
    testing::Values(RequestCase{"Sound", kPage + "q=&pn=1&prov=%E5%8C%97%E4%BA%AC&city=&county=", 200},
                    RequestCase{"KeysInAnyOrder", kPage + "county=&city=&prov=&pn=2&q=", 200},
                    RequestCase{"KeyWithoutEquals", kPage + "q&pn=1&prov=&city=&county=", 200},
                    RequestCase{"OtherKeysIgnored", kPage + "q=&pn=1&prov=&city=&county=&from=form", 200},
                    RequestCase{"LowerCaseHex", kPage + "q=&pn=1&prov=%e5%8c%97&city=&county=", 200},
                    RequestCase{"RepeatedKeyFirstCounts", kPage + "q=&pn=1&pn=x&prov=&city=&county=", 200},
                    RequestCase{"PlusIsBlank", kPage + "q=&pn=1&prov=a+b&city=&county=", 200},
                    RequestCase{"EncodedDigit", kPage + "q=&pn=%32&prov=&city=&county=", 200},
                    RequestCase{"MinusZero", kPage + "q=&pn=-0&prov=&city=&county=", 200},
                    RequestCase{"LeadingZeros", kPage + "q=&pn=007&prov=&city=&county=", 200},
                    RequestCase{"HugePage", kPage + "q=&pn=99999999999999999999999&prov=&city=&county=", 200},
                    RequestCase{"HugeNegativePage",
                                kPage + "q=&pn=-99999999999999999999999&prov=&city=&county=", 200},
                    RequestCase{"NoQuery", "/postcode/s", 400},
                    RequestCase{"MissingQ", kPage + "pn=1&prov=&city=&county=", 400},
                    RequestCase{"MissingPn", kPage + "q=&prov=&city=&county=", 400},
                    RequestCase{"MissingProv", kPage + "q=&pn=1&city=&county=", 400},
                    RequestCase{"MissingCity", kPage + "q=&pn=1&prov=&county=", 400},
                    RequestCase{"MissingCounty", kPage + "q=&pn=1&prov=&city=", 400},
                    RequestCase{"MisspeltKey", kPage + "q=&pn=1&province=&city=&county=", 400},
                    RequestCase{"EmptyPn", kPage + "q=&pn=&prov=&city=&county=", 400},
                    RequestCase{"WordPn", kPage + "q=&pn=one&prov=&city=&county=", 400},
                    RequestCase{"FractionPn", kPage + "q=&pn=1.5&prov=&city=&county=", 400},
                    RequestCase{"ExponentPn", kPage + "q=&pn=1e3&prov=&city=&county=", 400},
                    RequestCase{"PlusSignPn", kPage + "q=&pn=%2B1&prov=&city=&county=", 400},
                    RequestCase{"DoubleMinusPn", kPage + "q=&pn=--1&prov=&city=&county=", 400},
                    RequestCase{"LoneMinusPn", kPage + "q=&pn=-&prov=&city=&county=", 400},
                    RequestCase{"TrailingBlankPn", kPage + "q=&pn=1+&prov=&city=&county=", 400},
                    RequestCase{"PercentAtEnd", kPage + "q=&pn=1&prov=&city=&county=%", 400},
                    RequestCase{"PercentOneDigit", kPage + "q=&pn=1&prov=%4&city=&county=", 400},
                    RequestCase{"PercentNotHex", kPage + "q=&pn=1&prov=%G1&city=&county=", 400},
                    RequestCase{"PercentPercent", kPage + "q=&pn=1&prov=&city=%%41&county=", 400},
                    RequestCase{"BadPercentInKey", kPage + "q=&pn=1&prov=&city=&county=&%zz=1", 400},
                    RequestCase{"NotUtf8Byte", kPage + "q=&pn=1&prov=%FF&city=&county=", 400},
                    RequestCase{"GbkBytes", kPage + "q=&pn=1&prov=%B1%B1%BE%A9&city=&county=", 400},
                    RequestCase{"CutCharacter", kPage + "q=&pn=1&prov=%E5%8C&city=&county=", 400},
                    RequestCase{"OverlongForm", kPage + "q=&pn=1&prov=&city=%C0%AF&county=", 400},
                    RequestCase{"Surrogate", kPage + "q=&pn=1&prov=&city=&county=%ED%A0%80", 400},
                    RequestCase{"PastUnicode", kPage + "q=&pn=1&prov=&city=&county=%F4%90%80%80", 400},
                    RequestCase{"NotUtf8InQ", kPage + "q=%80&pn=1&prov=&city=&county=", 400},
                    RequestCase{"OtherPath", "/postcode/t?q=&pn=1&prov=&city=&county=", 404},
                    RequestCase{"LongerPath", "/postcode/s/1?q=&pn=1&prov=&city=&county=", 404},
                    RequestCase{"Root", "/", 404}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST(ServiceExecutable, ServesTheShippedDataByDefault)
{
    // Filtered on all three full names, so only the shipped 东城区 of 北京市 is kept.
    std::vector<ListedRow> expected;
    for (const places::Place& place : placesOfFile(SHIPPED_DATA_FILE)) {
        if (place.province == "北京市" && place.city == "北京市" && place.county == "东城区")
            expected.emplace_back(place.place, place.postcode);
    }
    ServiceCommand process({"--port", "0"});
    const std::string baseUrl = process.baseUrl();
    ASSERT_FALSE(baseUrl.empty());

    const Listing listing = listPage(baseUrl, kDongcheng, 1);

    EXPECT_EQ(listing.rows, slice(expected, 0, 20));
    // This also requires the shipped data to hold at least 20 places there.
    EXPECT_EQ(listing.rows.size(), 20u);
}

TEST(ServiceExecutable, LogsEachPageRequestOnOneLine)
{
    const TempDir dir;
    const std::string logFile = dir.file("requests.log");
    ServiceCommand process({"--port", "0", "--data", kFixturePlaces, "--log", logFile});
    const std::string baseUrl = process.baseUrl();
    ASSERT_FALSE(baseUrl.empty());

    listPage(baseUrl, kDongcheng, 2);
    httplib::Client client(baseUrl);
    // The values carry a tab, a line feed and a backslash, and pn is negative.
    ASSERT_TRUE(client.Get("/postcode/s?q=&pn=-7&prov=a%09b&city=%0A&county=%5C"));
    // A refused request (status 400), which must not be logged; hence two lines in all.
    ASSERT_TRUE(client.Get("/postcode/s?q=&pn=x&prov=&city=&county="));

    std::istringstream log(readAll(logFile));
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(log, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        lines.push_back(fields);
    }
    ASSERT_EQ(lines.size(), 2u);
    // UTC time in ISO 8601 form, with or without milliseconds.
    const std::regex isoTime("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{3})?Z");
    ASSERT_EQ(lines[0].size(), 5u);
    EXPECT_TRUE(std::regex_match(lines[0][0], isoTime)) << lines[0][0];
    // The fields after the time are pn, province, city and county as requested; q is not logged.
    EXPECT_EQ(std::vector<std::string>(lines[0].begin() + 1, lines[0].end()),
              (std::vector<std::string>{"2", "北京", "北京", "东城区"}));
    ASSERT_EQ(lines[1].size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines[1].begin() + 1, lines[1].end()),
              (std::vector<std::string>{"-7", "a\\tb", "\\n", "\\\\"}));
}

} // namespace

namespace {

// A request that the service answers with 200.
const std::string kSoundTarget = "/postcode/s?q=&pn=1&prov=%E5%8C%97%E4%BA%AC&city=&county=";

class PlacelessDataFile : public testing::TestWithParam<BadLineCase>
{
};

TEST_P(PlacelessDataFile, IsRefusedNamingTheFile)
{
    const TempDir dir;
    // The whole file holds no data line: it is empty, comments only, or blank lines only.
    const std::string path = dir.write("places.tsv", GetParam().line);
    ServiceCommand process({"--port", "0", "--data", path});

    ASSERT_EQ(process.firstLine(), "");
    EXPECT_EQ(process.wait(), 2);
    EXPECT_NE(process.errorOutput().find(path + ": holds no places"), std::string::npos)
        << process.errorOutput();
}

INSTANTIATE_TEST_SUITE_P(, PlacelessDataFile,
                         testing::Values(BadLineCase{"Empty", ""},
                                         BadLineCase{"CommentsOnly", "# places\n# none yet\n"},
                                         BadLineCase{"BlankLines", "\n  \n\n"}),
                         [](const testing::TestParamInfo<BadLineCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ServiceExecutable, ASecondServiceOnTheSamePortDoesNotStart)
{
    ServiceCommand first({"--port", "0", "--data", kFixturePlaces});
    const std::string baseUrl = first.baseUrl();
    ASSERT_FALSE(baseUrl.empty());

    // The port the first service holds.
    ServiceCommand second({"--port", std::to_string(portOf(baseUrl)), "--data", kFixturePlaces});

    ASSERT_EQ(second.firstLine(), "");
    // Exit code 1, where data refusals give 2.
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.errorOutput().find("cannot listen on 127.0.0.1:"), std::string::npos);
    // The first service keeps answering.
    EXPECT_EQ(listPage(baseUrl, kDongcheng, 1).rows.size(), 20u);
}

TEST(PostcodeServerStop, EndsServingFromAnotherThreadAndBeforeServingBegins)
{
    places::Catalogue catalogue;
    ASSERT_TRUE(catalogue.readFile(kFixturePlaces).empty());
    // Used in-process: listen binds and returns the port, and serve then runs until stop is
    // called.
    service::PostcodeServer early(catalogue);
    ASSERT_GT(early.listen(0), 0);
    // A stop before serving begins is kept, so the later serve returns at once with true rather
    // than serving forever.
    early.stop();
    EXPECT_TRUE(early.serve());

    service::PostcodeServer server(catalogue);
    const int port = server.listen(0);
    ASSERT_GT(port, 0);
    // serve blocks, so it runs on its own thread while this thread makes a request and then calls
    // stop.
    std::future<bool> served = std::async(std::launch::async, [&server] { return server.serve(); });
    httplib::Client client("127.0.0.1", port);
    const httplib::Result page = client.Get(kSoundTarget);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    server.stop();
    // A serve that ignored the stop would leave the future pending; five seconds bounds the wait.
    ASSERT_EQ(served.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(served.get());
    // Once serving has ended, the port no longer answers.
    EXPECT_FALSE(client.Get(kSoundTarget));
}

struct SlowCase
{
    const char* name;
    // Silent opens connections and sends nothing; ByteASecond sends their heads one byte a second.
    HostileClient::Pace pace;
};

void PrintTo(const SlowCase& slowCase, std::ostream* out)
{
    *out << slowCase.name;
}

class SlowClients : public ServicePages, public testing::WithParamInterface<SlowCase>
{
};

// The service holds every slow connection open and still answers at once: they cost it memory, not the
// others' answers.
TEST_P(SlowClients, DoNotHoldUpANormalQuery)
{
    constexpr int kSlowConnections = 200;
    // Each of the three rounds must be answered within this limit while all 200 connections are
    // held.
    constexpr auto kAnswerLimit = std::chrono::milliseconds(100);
    const std::vector<ListedRow> expected = slice(rowsOfCounty("东城区"), 0, 20);
    HostileClient client(s_service->port());
    client.hold(kSlowConnections, GetParam().pace);
    // Every dripping head is under way by then, and no connection has been silent long enough to be closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const Listing listing = listPage(s_service->baseUrl(), kDongcheng, 1);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(listing.rows, expected);
        EXPECT_LT(elapsed, kAnswerLimit)
            << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
    }
    // None of the slow connections may be closed within the time the test runs.
    EXPECT_EQ(client.closedByServer(), 0);
}

INSTANTIATE_TEST_SUITE_P(, SlowClients,
                         testing::Values(SlowCase{"Silent", HostileClient::Pace::Silent},
                                         SlowCase{"HeadsAByteASecond", HostileClient::Pace::ByteASecond}),
                         [](const testing::TestParamInfo<SlowCase>& info) {
                             return std::string(info.param.name);
                         });

// More connections waiting for their heads than the front door keeps: the ones that waited longest make room,
// and a query that comes then is answered.
TEST(ServiceConnectionLimit, AFullFrontDoorClosesTheLongestWaitingAndAnswers)
{
    constexpr int kBeyond = 20;
    const InProcessService service(kFixturePlaces);
    HostileClient client(service.port());
    // kBeyond more connections than the front door keeps waiting, all of them silent.
    client.hold(static_cast<int>(service::FrontDoor::kWaitingLimit) + kBeyond, HostileClient::Pace::Silent);
    // Gives the service time to accept the held connections before the query arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    httplib::Client http("127.0.0.1", service.port());

    const httplib::Result answer = http.Get(kSoundTarget);

    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_GE(client.closedByServer(), kBeyond);
    // At least the surplus of 20 is closed, and at most one more.
    EXPECT_LE(client.closedByServer(), kBeyond + 1);
}

// A head that trickles in a byte a second never lets the connection fall idle; it is closed all the same
// once the head's time is up.
TEST(ServiceHeadDeadline, ClosesConnectionsWhoseHeadTricklesPastIt)
{
    constexpr int kTricklers = 5;
    const InProcessService service(kFixturePlaces);
    HostileClient client(service.port());
    // These connections keep sending, so an idle timeout alone would never close them.
    client.hold(kTricklers, HostileClient::Pace::ByteASecond);

    // With a deadline D, nothing is closed at D - 2 s but everything is closed at D + 1 s. This
    // shows the deadline runs from the start of the connection, not from its last byte.
    std::this_thread::sleep_for(service::FrontDoor::kHeadDeadline - std::chrono::seconds(2));
    EXPECT_EQ(client.closedByServer(), 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(client.closedByServer(), kTricklers);
}

// Another user on this machine neither reaches the service nor learns what it answers: the connection is
// closed unanswered, while the service's own user is answered as ever.
TEST(ServicePrivacy, AnotherUsersConnectionsAreClosedUnanswered)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const InProcessService service(kFixturePlaces);
    const std::string url = "http://127.0.0.1:" + std::to_string(service.port()) + kSoundTarget;
    const TempDir dir;
    const std::string output = dir.file("status");
    SpawnActions actions;
    actions.open(STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC);
    // setpriv runs curl as uid and gid 65534 with no supplementary groups. curl prints only the
    // status code and gives up after 5 seconds.
    const pid_t stranger = spawnProgram("/usr/bin/setpriv",
                                        {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/curl",
                                         "-s", "-o", "/dev/null", "-w", "%{http_code}", "-m", "5", url},
                                        actions);

    // curl fails with an empty reply or a reset connection, and never sees a status.
    EXPECT_NE(waitForExit(stranger), 0);
    // curl writes 000 as the code when no answer came.
    EXPECT_EQ(readAll(output), "000");
    httplib::Client own("127.0.0.1", service.port());
    const httplib::Result answer = own.Get(kSoundTarget);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

// The lane works one request at a time: while one is worked out, kQueueLimit more wait and the next is
// refused at once; the waiting ones are all worked out in the end.
TEST(AnswerLane, RefusesWorkBeyondItsQueueWhileBusy)
{
    // Set by the first job once it runs, so the queue count below is exact: that job is being
    // worked out, not waiting.
    std::promise<void> started;
    std::promise<void> release;
    // The first job waits on this until the queue is full, keeping the lane busy. It is shared so
    // that the job can hold its own copy.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<std::size_t> done{0};
    {
        service::AnswerLane lane;
        ASSERT_TRUE(lane.submit([&started, released] {
            started.set_value();
            released.wait();
        }));
        started.get_future().wait();
        for (std::size_t i = 0; i < service::AnswerLane::kQueueLimit; ++i)
            EXPECT_TRUE(lane.submit([&done] { ++done; })) << i;
        // The queue is full, so this job is refused and never counted.
        EXPECT_FALSE(lane.submit([&done] { ++done; }));
        release.set_value();
    }
    EXPECT_EQ(done.load(), service::AnswerLane::kQueueLimit);
}

// Many costly requests at once, each a county box filled with a long region name in traditional characters:
// each is answered or refused at once (how many of each depends on how fast the lane works them out), and an
// ordinary query is answered meanwhile.
TEST(CostlyRequests, AreAnsweredOrRefusedWhileOrdinaryOnesAreAnswered)
{
    // Twelve more than the lane can queue, so some requests are bound to be refused while it is
    // busy.
    constexpr std::size_t kCostly = service::AnswerLane::kQueueLimit + 12;
    // The shipped data gives matching a large catalogue to work through.
    const InProcessService service(SHIPPED_DATA_FILE);
    std::string county;
    for (int i = 0; i < 16; ++i)
        county +=
            "%E6%96%B0%E7%96%86%E7%B6%AD%E5%90%BE%E7%88%BE%E8%87%AA%E6%B2%BB%E5%8D%80"; // 新疆維吾爾自治區
    const std::string costlyTarget = "/postcode/s?q=&pn=1&prov=&city=&county=" + county;
    std::vector<std::future<int>> costly;
    for (std::size_t i = 0; i < kCostly; ++i)
        costly.push_back(std::async(std::launch::async, [&service, &costlyTarget] {
            httplib::Client client("127.0.0.1", service.port());
            client.set_url_encode(false);
            // A long timeout, so that a slow answer is counted as 200 rather than lost as 0.
            client.set_read_timeout(60);
            const httplib::Result answer = client.Get(costlyTarget);
            // Status 0 stands for no answer at all, which the final sum counts as a failure.
            return answer ? answer->status : 0;
        }));
    // Lets the costly requests reach the service before the ordinary query is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const Listing ordinary = listPage(service.baseUrl(), kDongcheng, 1);

    EXPECT_EQ(ordinary.rows.size(), 20u);
    std::map<int, std::size_t> statuses;
    for (std::future<int>& status : costly)
        ++statuses[status.get()];
    EXPECT_GE(statuses[200], 1u);
    // Each costly request must end in either 200 or 503, with no timeouts and no other status.
    EXPECT_EQ(statuses[200] + statuses[503], kCostly);
}

struct GreedyCase
{
    const char* name;
    // The raw request head, sent as written.
    std::string head;
    // How many body bytes the client tries to send after the head; 0 sends the head alone.
    std::size_t bodyBytes;
    // The three-digit status expected at the start of the reply.
    std::string status;
};

void PrintTo(const GreedyCase& greedy, std::ostream* out)
{
    *out << greedy.name;
}

class GreedyRequests : public testing::TestWithParam<GreedyCase>
{
};

// Each request goes to a service of its own, so that its peak memory is what this request cost it.
TEST_P(GreedyRequests, AreRefusedUnreadAndCostTheServiceNoMemory)
{
    // The most the service's peak resident memory may grow through one request: 10 MiB.
    constexpr long kMemoryLimitKib = 10 * 1024;
    // The kernel's buffers on both sides of a loopback connection hold a few MiB at most; a server that
    // reads the body takes all of it.
    constexpr std::size_t kUnreadLimit = 64u << 20;
    const GreedyCase& greedy = GetParam();
    ServiceCommand process({"--port", "0", "--data", kFixturePlaces});
    const std::string baseUrl = process.baseUrl();
    ASSERT_FALSE(baseUrl.empty());
    // The baseline is the resident memory after start-up, and VmHWM below is the peak since start.
    // The difference is what the request added at most.
    const long before = memoryKib(process.pid(), "VmRSS");
    ASSERT_GT(before, 0);

    const HostileClient::Exchange exchange =
        HostileClient(portOf(baseUrl)).push(greedy.head, greedy.bodyBytes, std::chrono::seconds(30));

    // The first 12 bytes of a reply such as "HTTP/1.1 413".
    EXPECT_EQ(exchange.reply.substr(0, 12), "HTTP/1.1 " + greedy.status) << exchange.reply.substr(0, 200);
    EXPECT_TRUE(exchange.closedByServer);
    if (greedy.bodyBytes > 0) {
        // The service stopped reading well before the body's end.
        EXPECT_LT(exchange.sent, greedy.head.size() + kUnreadLimit);
    }
    EXPECT_LT(memoryKib(process.pid(), "VmHWM") - before, kMemoryLimitKib);
    // The refused request leaves the service answering.
    EXPECT_EQ(listPage(baseUrl, kDongcheng, 1).rows.size(), 20u);
}

std::string requestHead(const std::string& requestLine, const std::string& headers = "")
{
    // Adds the Host header and the empty line that ends the head.
    return requestLine + "\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

std::string manyHeaders(int count)
{
    std::string headers;
    for (int i = 0; i < count; ++i)
        headers += "X-Header-" + std::to_string(i) + ": v\r\n";
    return headers;
}

std::string repeated(const std::string& part, int count)
{
    std::string whole;
    for (int i = 0; i < count; ++i)
        whole += part;
    return whole;
}

constexpr std::size_t k512MiB = 512u << 20;
// Announces a 512 MiB body.
const std::string kHugeLength = "Content-Length: " + std::to_string(k512MiB) + "\r\n";

// Bodies are refused with 413 whether announced by length on the page path or POST, or sent
// chunked to another path. Too many or too long headers are refused with 431, and too long a
// target or too many parameters with 414. Both modest sizes (300, 15000, 16000) and huge ones are
// covered.
INSTANTIATE_TEST_SUITE_P(
    , GreedyRequests,
    testing::Values(
        GreedyCase{"PostedBody", requestHead("POST /postcode/s HTTP/1.1", kHugeLength), k512MiB, "413"},
        GreedyCase{"BodyOfAPageRequest", requestHead("GET " + kSoundTarget + " HTTP/1.1", kHugeLength),
                   k512MiB, "413"},
        GreedyCase{"ChunkedBodyElsewhere",
                   requestHead("POST /upload HTTP/1.1", "Transfer-Encoding: chunked\r\n") + "20000000\r\n",
                   k512MiB, "413"},
        GreedyCase{"HundredThousandHeaders",
                   requestHead("GET " + kSoundTarget + " HTTP/1.1", manyHeaders(100000)), 0, "431"},
        GreedyCase{
            "MebibyteHeader",
            requestHead("GET " + kSoundTarget + " HTTP/1.1", "X-Long: " + std::string(1 << 20, 'a') + "\r\n"),
            0, "431"},
        GreedyCase{"TargetFillingTheServersMemory",
                   requestHead("GET " + kSoundTarget + std::string(16000, '1') + " HTTP/1.1"), 0, "414"},
        GreedyCase{"ThreeHundredParameters",
                   requestHead("GET " + kSoundTarget + repeated("&a=1", 300) + " HTTP/1.1"), 0, "414"},
        GreedyCase{"ThreeHundredHeaders", requestHead("GET " + kSoundTarget + " HTTP/1.1", manyHeaders(300)),
                   0, "431"},
        GreedyCase{
            "HeaderFillingTheServersMemory",
            requestHead("GET " + kSoundTarget + " HTTP/1.1", "X-Long: " + std::string(15000, 'a') + "\r\n"),
            0, "431"},
        GreedyCase{"MebibyteRequestLine",
                   requestHead("GET " + kSoundTarget + std::string(1 << 20, '1') + " HTTP/1.1"), 0, "414"}),
    [](const testing::TestParamInfo<GreedyCase>& info) { return std::string(info.param.name); });

} // namespace
