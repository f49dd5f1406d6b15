// How many offices a person reaches by typing the names of their divisions: each line of a reach file
// (kind, typed province, city and county, then the office's row as the data file holds it) is typed into
// the client's engine against a running service, paged to its end, and the office must be on a page.
//   name_reach URL REACH_FILE [MISSES_FILE]
// Prints, per kind, the offices and those missed; MISSES_FILE gets every miss, one reach line each.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "listed_rows.h"
#include "query/postcode_service.h"

namespace {

using Typed = std::tuple<std::string, std::string, std::string>;
using Row = bench::ListedRow;

struct Expected
{
    std::string line;
    std::string kind;
    Row row;
};

// Listed as the data holds it, or led by the divisions an answer of several counties names.
bool listed(const std::set<Row>& rows, const Row& office)
{
    for (const Row& row : rows) {
        if (row.second != office.second)
            continue;
        const std::string& place = row.first;
        if (place == office.first ||
            (place.size() > office.first.size() &&
             place.compare(place.size() - office.first.size(), office.first.size(), office.first) == 0 &&
             place[place.size() - office.first.size() - 1] == ' '))
            return true;
    }
    return false;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> parts;
    std::istringstream split(line);
    for (std::string part; std::getline(split, part, '\t');)
        parts.push_back(part);
    return parts;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: name_reach URL REACH_FILE [MISSES_FILE]\n");
        return 2;
    }
    std::ifstream reach(argv[2]);
    std::map<Typed, std::vector<Expected>> byTyped;
    for (std::string line; std::getline(reach, line);) {
        const std::vector<std::string> parts = fields(line);
        if (parts.size() != 9) {
            std::fprintf(stderr, "name_reach: not a reach line: %s\n", line.c_str());
            return 2;
        }
        byTyped[Typed(parts[1], parts[2], parts[3])].push_back({line, parts[0], Row(parts[7], parts[8])});
    }

    const query::PostcodeService service(argv[1]);
    std::map<std::string, std::pair<int, int>> byKind; // offices, missed
    std::vector<std::string> misses;
    for (const auto& [typed, offices] : byTyped) {
        const std::vector<Row> listedRows =
            bench::allListedRows(service, std::get<0>(typed), std::get<1>(typed), std::get<2>(typed));
        const std::set<Row> rows(listedRows.begin(), listedRows.end());
        for (const Expected& office : offices) {
            auto& [count, missed] = byKind[office.kind];
            ++count;
            if (!listed(rows, office.row)) {
                ++missed;
                misses.push_back(office.line);
            }
        }
    }
    for (const auto& [kind, counts] : byKind)
        std::printf("%-12s %6d offices, %4d missed\n", kind.c_str(), counts.first, counts.second);
    std::printf("%zu typed queries\n", byTyped.size());
    if (argc == 4) {
        std::ofstream out(argv[3]);
        for (const std::string& miss : misses)
            out << miss << "\n";
    }
    return misses.empty() ? 0 : 1;
}
