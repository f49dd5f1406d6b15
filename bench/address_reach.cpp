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

#include "listed_rows.h"
#include "query/postcode_service.h"

namespace {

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

// The codes of the rows, in their order.
std::vector<std::string> codesOf(const std::vector<bench::ListedRow>& rows)
{
    std::vector<std::string> codes;
    for (const bench::ListedRow& row : rows)
        codes.push_back(row.second);
    return codes;
}

bool answers(const query::PostcodeService& service, const std::vector<std::string>& line)
{
    if (line[0] == "postcode") {
        const std::vector<std::string> codes =
            codesOf(bench::allListedRows(service, line[1], line[2], line[3]));
        return codes.size() == std::stoul(line[4]) &&
               std::all_of(codes.begin(), codes.end(),
                           [&line](const std::string& code) { return code == line[3]; });
    }
    query::Text block;
    const std::vector<std::string> codes =
        codesOf(bench::listedPage(service, line[1], line[2], line[3], 1, block));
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
