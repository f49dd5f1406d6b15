// The first row the client's engine lists for each query of a file, against a running service, so that a
// script can tell where the answer put it.
//   first_rows URL < QUERIES   (lines: province box, city box, county box, tab-separated)
// Prints one line per query: the first row's place as listed and its postcode, tab-separated; two empty
// fields when the page lists nothing.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "listed_rows.h"
#include "query/postcode_service.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: first_rows URL < QUERIES\n");
        return 2;
    }
    const query::PostcodeService service(argv[1]);
    for (std::string line; std::getline(std::cin, line);) {
        std::vector<std::string> boxes;
        std::istringstream split(line);
        for (std::string box; std::getline(split, box, '\t');)
            boxes.push_back(box);
        boxes.resize(3);
        query::Text block;
        const std::vector<bench::ListedRow> rows =
            bench::listedPage(service, boxes[0], boxes[1], boxes[2], 1, block);
        std::cout << (rows.empty() ? "" : rows.front().first) << "\t"
                  << (rows.empty() ? "" : rows.front().second) << "\n";
    }
    return 0;
}
