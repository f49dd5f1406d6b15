// Writes the fuzz targets' seed inputs: result pages rendered by the service from the test fixtures, their
// blocks as the engine cuts them, the markers the engine cuts with, and the requests the client sends.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "places/catalogue.h"
#include "places/query_reading.h"
#include "query/gbk.h"
#include "query/postcode_service.h"
#include "query/result_page.h"
#include "query/text.h"
#include "service/result_html.h"

namespace {

using query::Text;

// The opening marker of a result block, kept in UTF-8 here and converted to GBK in main, because
// the rendered pages are cut only after they have been converted to GBK.
const std::string kBlockStartUtf8 = "<span>邮编</span><p>行政区域</p></li><li><span>";

// Writes each seed into a subdirectory named after its fuzz target. Nothing here creates those
// subdirectories, so each must already exist under the output directory.
class SeedWriter
{
public:
    explicit SeedWriter(std::string directory) : m_directory(std::move(directory)) {}

    void write(const std::string& target, const std::string& bytes)
    {
        // One counter serves every target, so file names never repeat within a run: after two
        // writes to other targets, the first write to "text" is named seed3.
        const std::string path = m_directory + "/" + target + "/seed" + std::to_string(++m_count);
        // The temporary stream is closed at the end of the statement, and binary mode lets GBK
        // bytes and NUL separators through unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
    }

private:
    std::string m_directory;
    int m_count = 0;
};

// Joins texts with a NUL between each pair, which is how the fuzzers split their input. Empty
// texts keep their place: {"a", "", "b"} gives "a\0\0b".
std::string joined(const std::vector<Text>& texts)
{
    std::string bytes;
    for (std::size_t i = 0; i < texts.size(); ++i)
        bytes += (i == 0 ? "" : std::string(1, '\0')) + texts[i];
    return bytes;
}

std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string, and the
    // catalogue read below then reports it.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    // Needs an output directory and at least one fixture; a usage error exits with 2, an
    // unreadable fixture with 1.
    if (argc < 3) {
        std::cerr << "usage: seed_corpus OUTPUT_DIR FIXTURE.tsv...\n";
        return 2;
    }
    SeedWriter seeds(argv[1]);
    // Both block markers are converted once, up front, so that they can be matched against the GBK
    // page text.
    const Text blockStart = query::gbkFromUtf8(kBlockStartUtf8);
    const Text blockEnd = query::gbkFromUtf8(query::kPageMarker);
    // Edit-box texts for the row-loop seeds, in GBK like the block they come with.
    const Text boxes[] = {query::gbkFromUtf8("北京"), query::gbkFromUtf8("北京"),
                          query::gbkFromUtf8("东城区")};

    // Used below only to build request URLs.
    const query::PostcodeService client("http://127.0.0.1");
    for (int i = 2; i < argc; ++i) {
        const std::string tsv = readAll(argv[i]);
        seeds.write("conversion", tsv);
        places::Catalogue catalogue;
        // Any non-empty result from readFile stops the run.
        if (!catalogue.readFile(argv[i]).empty()) {
            std::cerr << "cannot read " << argv[i] << "\n";
            return 1;
        }
        for (const places::Place& place : catalogue.places()) {
            seeds.write("place_match", joined({place.province, place.city, place.county}));
            seeds.write("place_match", place.province + place.county + place.place);
            // Leaving the first two fields empty puts the postcode on its own in the third box.
            seeds.write("place_match", joined({"", "", place.postcode}));
            // The same places pasted as order forms write them: labels, a name, phones, the country.
            seeds.write("place_match", "收件人：张三，电话：0571-88886666，地址：" + place.province +
                                           place.city + place.county + place.place);
            seeds.write("place_match",
                        joined({"", "", "中国 " + place.county + place.place + " 李四 +86 138 1234 5678"}));
            seeds.write("place_match",
                        joined({place.province, "",
                                "姓名:王五;手机:13912345678;" + place.place + " " + place.postcode}));
        }
        const std::vector<places::PlaceQuery> queries = {
            {"", "", ""}, {"北京", "", "东城"}, {"上海", "", "黄浦"}, {"天津", "", ""}, {"火星", "", ""}};
        for (const places::PlaceQuery& query : queries) {
            const places::Matches matches = places::match(catalogue, query);
            // Seeds are made for at most the first two pages of each query, and a query whose page
            // count is below 1 writes nothing here.
            for (int32_t page = 1; page <= std::min(2, service::pageCount(matches.size())); ++page) {
                const std::string html = service::renderResultPage(query, matches, page);
                const Text pageText = query::gbkFromUtf8(html);
                // The block is cut with the same markers, searched in the same GBK text, as the
                // engine uses.
                const Text block = query::extractBetween(pageText, blockStart, blockEnd);
                seeds.write("conversion", html);
                seeds.write("conversion", block);
                seeds.write("text", joined({pageText, blockStart, blockEnd}));
                // These three seeds use the marker pairs of the row loop's three cuts on a block.
                // The last one appends the sentinel to the block, as the cut of the rest does.
                seeds.write("text", joined({block, ">", "</a>"}));
                seeds.write("text", joined({block, "</a> ", "</p>"}));
                seeds.write("text", joined({block + "||\xB6\xEE", "</p>", "||\xB6\xEE"}));
                seeds.write("row_loop", block);
                seeds.write("row_loop", joined({block, boxes[0], boxes[1], boxes[2]}));
                const std::string url =
                    client.pageUrl(page, query::gbkFromUtf8(query.province), query::gbkFromUtf8(query.city),
                                   query::gbkFromUtf8(query.county));
                // Only the query string is kept. If the URL has no '?', find gives npos, npos + 1
                // wraps to 0, and the whole URL is written.
                seeds.write("page_request", url.substr(url.find('?') + 1));
            }
        }
    }
    // The text rules' own corner cases: a marker behind the first byte of a two-byte character, equal
    // and nested markers.
    for (const std::vector<Text>& texts : std::vector<std::vector<Text>>{{"\xB0|||", "||", "|"},
                                                                         {"a\xB0|", "|", "a"},
                                                                         {"[a[b]c]", "[", "]"},
                                                                         {"#a#b#", "#", "#"},
                                                                         {"p, q, rEND", ", ", "END"}})
        seeds.write("text", joined(texts));
    // Requests the client never sends: lenient forms the service takes, and refusals.
    for (const char* request :
         {"county=&city=&prov=a+b&pn=-0&q", "q=&pn=007&pn=x&prov=%e5%8c%97&city=&county=",
          "q=&pn=99999999999999999999&prov=&city=&county=&from=form",
          "q=&pn=1&prov=%E5%8C&city=%C0%AF&county=%", "q=&pn=1e3&prov=&city=&county="})
        seeds.write("page_request", request);
    return 0;
}
