// postcode-lookup-batch: gives every line of a file of addresses, or of provinces, cities and counties, the
// postcode of its best place, with the same catalogue and reading of names as the bundled service.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_format.h"
#include "batch/batch_reader.h"
#include "batch/batch_run.h"
#include "batch/batch_status.h"
#include "places/catalogue.h"
#include "places/data_files.h"
#include "places/traditional_folding.h"

namespace {

constexpr int kExitAllMatched = 0;
constexpr int kExitSomeUnmatched = 1;
constexpr int kExitTrouble = 2;
constexpr int kMaxThreads = 64;

struct Options
{
    bool csv = false;
    places::DataFiles data;
    int threads = static_cast<int>(std::min(2u, std::max(1u, std::thread::hardware_concurrency())));
    std::string inputFile; // empty or "-": standard input
};

void printUsage(std::ostream& out)
{
    out << "usage: postcode-lookup-batch [--csv] [--data FILE] [--names FILE] [--towns FILE] [--threads N]\n"
           "                             [FILE]\n"
           "\n"
           "Gives each line of FILE (standard input when FILE is - or missing) the postcode of its best\n"
           "place. A line is one address, or three fields (province, city, county or town, street or\n"
           "office) separated by a tab or a comma, quoted as spreadsheets write CSV. The input is UTF-8,\n"
           "with or without a byte-order mark, or GBK, told apart by its bytes.\n"
           "\n"
           "Writes one line for each line read, in the same order, tab-separated:\n"
           "  the input (three fields joined by a blank), postcode, province, city, county, place text,\n"
           "  how it matched: same address, same road, same town, county only, several areas, postcode,\n"
           "  division (by the names of divisions), place text (by a text found in the places), nothing;\n"
           "  or \"unreadable: \" and why: bytes that are not UTF-8 or GBK, a control character, longer than "
        << batch::BatchReader::kMaxLineBytes
        << " bytes, a quote that is not closed, empty, or another number of fields.\n"
           "\n"
           "  --csv        write CSV instead, UTF-8 with a byte-order mark, a cell that a spreadsheet would\n"
           "               run as a formula (= + - @ first) guarded by a leading '\n"
           "  --data FILE  places to look in (default "
        << places::shippedDataFile()
        << ")\n"
           "  --names FILE older and other names of their divisions (default with the default data:\n"
           "               "
        << places::shippedNamesFile()
        << "; none with --data)\n"
           "  --towns FILE the towns of their counties, for reading addresses (default with the default\n"
           "               data: "
        << places::shippedTownsFile()
        << "; none with --data)\n"
           "  --threads N  threads answering lines (default: 2, or 1 on a single core)\n"
           "\n"
           "Progress shows on standard error while it is a terminal. Exit status: 0 when every line\n"
           "matched, 1 when some line matched nothing or could not be read, 2 when the command line, the\n"
           "data, the input or the output failed.\n"
           "\n"
           "Example (the national data; tabs shown as blanks):\n"
           "  $ printf '北京\\t北京\\t东城区\\n四川,凉山州,西昌\\n' | postcode-lookup-batch\n"
           "  北京 北京 东城区  100001  北京市  北京市  东城区  东长安街1号东方广场W2B2-107 东方广场邮政所  "
           "division\n"
           "  四川 凉山州 西昌  615000  四川省  凉山彝族自治州  西昌市  中航西路1号附11 西部新城邮政所  "
           "division\n"
           "  $ postcode-lookup-batch --csv orders.csv > postcodes.csv\n";
}

// False with a message on stderr when the command line is not understood.
bool parseOptions(int argc, char** argv, Options& options, bool& helpOnly)
{
    helpOnly = false;
    bool inputGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            helpOnly = true;
            return true;
        }
        if (option == "--csv") {
            options.csv = true;
            continue;
        }
        if (option.size() > 1 && option[0] == '-') {
            if (option != "--data" && option != "--names" && option != "--towns" && option != "--threads") {
                std::cerr << "postcode-lookup-batch: unknown option " << option << "\n";
                return false;
            }
            if (i + 1 >= argc) {
                std::cerr << "postcode-lookup-batch: " << option << " needs a value\n";
                return false;
            }
            const std::string value = argv[++i];
            options.data.take(option, value);
            if (option == "--threads") {
                if (value.empty() || value.size() > 2 ||
                    value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1 ||
                    std::stoi(value) > kMaxThreads) {
                    std::cerr << "postcode-lookup-batch: --threads takes 1 to " << kMaxThreads << "\n";
                    return false;
                }
                options.threads = std::stoi(value);
            }
            continue;
        }
        if (inputGiven) {
            std::cerr << "postcode-lookup-batch: one input file at most\n";
            return false;
        }
        options.inputFile = option;
        inputGiven = true;
    }
    options.data.settle();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    bool helpOnly = false;
    if (!parseOptions(argc, argv, options, helpOnly)) {
        printUsage(std::cerr);
        return kExitTrouble;
    }
    if (helpOnly) {
        printUsage(std::cout);
        return kExitAllMatched;
    }

    const bool fromStdin = options.inputFile.empty() || options.inputFile == "-";
    const int inFd = fromStdin ? STDIN_FILENO : open(options.inputFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (inFd < 0) {
        std::cerr << "postcode-lookup-batch: cannot open " << options.inputFile << ": "
                  << std::strerror(errno) << "\n";
        return kExitTrouble;
    }
    struct stat inputStat
    {
    };
    const std::uint64_t inputSize = fstat(inFd, &inputStat) == 0 && S_ISREG(inputStat.st_mode)
                                        ? static_cast<std::uint64_t>(inputStat.st_size)
                                        : 0;

    places::Catalogue catalogue;
    if (!places::readCatalogue(catalogue, options.data, "postcode-lookup-batch"))
        return kExitTrouble;
    if (!places::canFoldTraditional())
        std::cerr << "postcode-lookup-batch: OpenCC's t2s conversion is missing; traditional characters are "
                     "looked for as typed\n";

    batch::BatchStatus status(fromStdin ? "standard input" : options.inputFile, isatty(STDERR_FILENO) == 1,
                              inputSize);
    const batch::BatchFormat format(options.csv ? batch::BatchFormat::Kind::Csv
                                                : batch::BatchFormat::Kind::Tsv);
    batch::BatchReader reader(inFd);
    batch::BatchRun run(catalogue, format, options.threads);
    const bool sound = run.run(reader, STDOUT_FILENO, status);
    const batch::BatchTotals& totals = run.totals();
    if (!sound) {
        status.note(run.failure());
        return kExitTrouble;
    }
    status.finish(totals);
    return totals.matched == totals.lines ? kExitAllMatched : kExitSomeUnmatched;
}
