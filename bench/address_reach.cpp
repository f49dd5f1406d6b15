// Whether an address or a postcode typed as a person types it answers with the right office first: each line
// of a sample (address_sample.py) is typed into the client's engine against a running service; the first
// row's postcode must be one of the line's codes, and a postcode must list exactly the offices that have it.
//   address_reach URL SAMPLE_FILE [MISSES_FILE]
// Prints, per kind, the lines and those missed.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gbk.h"
#include "postcode_service.h"
#include "result_page.h"

namespace {

constexpr int32_t kMaxPages = 999;

// The postcodes of the list as the engine fills it.
class PostcodeView : public query::ResultView
{
public:
    PostcodeView(const std::string& province, const std::string& city, const std::string& county)
        : m_province(query::gbkFromUtf8(province)), m_city(query::gbkFromUtf8(city)),
          m_county(query::gbkFromUtf8(county))
    {
    }

    query::Text provinceText() override { return m_province; }
    query::Text cityText() override { return m_city; }
    query::Text countyText() override { return m_county; }
    void clearRows() override { m_codes.clear(); }
    int insertRow(int position, const query::Text&) override
    {
        const int row = std::clamp(position, 0, static_cast<int>(m_codes.size()));
        m_codes.insert(m_codes.begin() + row, std::string());
        return row;
    }
    void setCell(int row, int column, const query::Text& text) override
    {
        if (column == 4)
            m_codes[static_cast<std::size_t>(row)] = query::utf8FromGbk(text);
    }
    void deleteRow(int row) override { m_codes.erase(m_codes.begin() + row); }
    void showMessage(const query::Text&) override {}

    const std::vector<std::string>& codes() const { return m_codes; }

private:
    query::Text m_province;
    query::Text m_city;
    query::Text m_county;
    std::vector<std::string> m_codes;
};

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

std::vector<std::string> firstPage(const query::PostcodeService& service,
                                   const std::vector<std::string>& line)
{
    PostcodeView view(line[1], line[2], line[3]);
    query::Text block;
    query::fetchResultPage(view, service, 1, block, false);
    return view.codes();
}

// Every page's codes, paged until a page repeats the one before it.
std::vector<std::string> allCodes(const query::PostcodeService& service, const std::vector<std::string>& line)
{
    std::vector<std::string> codes;
    query::Text previous;
    for (int32_t page = 1; page <= kMaxPages; ++page) {
        PostcodeView view(line[1], line[2], line[3]);
        query::Text block;
        query::fetchResultPage(view, service, page, block, false);
        if (block.empty() || block == previous)
            break;
        codes.insert(codes.end(), view.codes().begin(), view.codes().end());
        previous = block;
    }
    return codes;
}

bool answers(const query::PostcodeService& service, const std::vector<std::string>& line)
{
    if (line[0] == "postcode") {
        const std::vector<std::string> codes = allCodes(service, line);
        return codes.size() == std::stoul(line[4]) &&
               std::all_of(codes.begin(), codes.end(),
                           [&line](const std::string& code) { return code == line[3]; });
    }
    const std::vector<std::string> codes = firstPage(service, line);
    const std::vector<std::string> wanted = split(line[4], ',');
    return !codes.empty() && std::find(wanted.begin(), wanted.end(), codes.front()) != wanted.end();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: address_reach URL SAMPLE_FILE [MISSES_FILE]\n");
        return 2;
    }
    const query::PostcodeService service(argv[1]);
    std::ifstream sample(argv[2]);
    std::map<std::string, std::pair<int, int>> byKind; // lines, missed
    std::vector<std::string> misses;
    for (std::string text; std::getline(sample, text);) {
        const std::vector<std::string> line = split(text, '\t');
        if (line.size() != 5) {
            std::fprintf(stderr, "address_reach: not a sample line: %s\n", text.c_str());
            return 2;
        }
        auto& [count, missed] = byKind[line[0]];
        ++count;
        if (!answers(service, line)) {
            ++missed;
            misses.push_back(text);
        }
    }
    for (const auto& [kind, counts] : byKind)
        std::printf("%-20s %5d lines, %4d missed (%.1f %% right)\n", kind.c_str(), counts.first,
                    counts.second, 100.0 * (counts.first - counts.second) / counts.first);
    if (argc == 4) {
        std::ofstream out(argv[3]);
        for (const std::string& miss : misses)
            out << miss << "\n";
    }
    return misses.empty() ? 0 : 1;
}
