// postcode-lookup-batch: gives every record of a table of addresses (an order export, a list of offices, a
// file of one address a line; CSV, text or XLSX) the postcode of its best place, with the same catalogue and
// reading of names as the bundled service, and writes the same table back with the postcode added.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_answerer.h"
#include "batch/batch_output.h"
#include "batch/batch_reader.h"
#include "batch/batch_run.h"
#include "batch/batch_status.h"
#include "batch/xlsx_output.h"
#include "batch/xlsx_reader.h"
#include "places/catalogue.h"
#include "places/data_files.h"
#include "places/traditional_folding.h"

namespace {

// Exit statuses as the usage text states: every record matched, some did not, or the run itself
// failed.
constexpr int kExitAllMatched = 0;
constexpr int kExitSomeUnmatched = 1;
constexpr int kExitTrouble = 2;
constexpr int kMaxThreads = 64;

struct Options
{
    bool csv = false;
    places::DataFiles data;
    // hardware_concurrency may report 0, which max lifts to 1. Any machine with two or more cores
    // gets 2, and a single core gets 1.
    int threads = static_cast<int>(std::min(2u, std::max(1u, std::thread::hardware_concurrency())));
    std::string inputFile;  // empty or "-": standard input
    std::string outputFile; // empty: standard output
    std::string xlsxFile;   // --xlsx
    std::string column;
    std::string sheet;
};

// The suffix test ignores case, so "Book.XLSX" counts. Names shorter than ".xlsx" never match.
bool endsWithXlsx(const std::string& name)
{
    if (name.size() < 5)
        return false;
    std::string end = name.substr(name.size() - 5);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
    return end == ".xlsx";
}

// An XLSX workbook is a zip file, whatever its name.
bool isZipFile(const std::string& path)
{
    // A file that cannot be opened, or holds fewer than four bytes, fails the read and is not
    // taken as a zip.
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    return file.read(magic, sizeof magic) && std::memcmp(magic, "PK\x03\x04", 4) == 0;
}

// The usage in one piece: written at once, a reader that stops at its first line cannot cut it short.
std::string usage()
{
    // The text is built in a stream and returned whole, so the caller can write it in one call.
    std::ostringstream out;
    out << "usage: postcode-lookup-batch [--csv | --xlsx OUT] [--output OUT] [--column NAME|N] [--sheet "
           "NAME]\n"
           "                             [--data FILE] [--names FILE] [--towns FILE] [--threads N] [FILE]\n"
           "\n"
           "Gives each record of FILE (standard input when FILE is - or missing) the postcode of its best\n"
           "place, and writes the same table back with the postcode added. FILE is a table as spreadsheets\n"
           "and shops export it: CSV or tab-separated text, quoted as spreadsheets write it, in UTF-8 (with\n"
           "or without a byte-order mark), GBK or UTF-16, each line read as UTF-8 where it is valid UTF-8\n"
           "and as GBK where not; or an XLSX workbook. A text file of one address a line is a table of one\n"
           "column.\n"
           "\n"
           "Columns: a header row is recognised by its names (地址, 收货地址, 详细地址, 省, 省份, 市, 城市,\n"
           "区, 区县, 县 ..., address, province, city, district ...): the address columns are read, with "
           "the\n"
           "province, city and county columns joined in front where the address leaves them out. Without a\n"
           "header, the address column is told by what it holds, and three columns led by provinces are\n"
           "read as province, city, county (or town, street, office). Other columns (names, phones) are\n"
           "left as they are. A comma that would give a record more fields than the table has columns is\n"
           "part of its address. A quote runs a record over several lines only when the record is whole.\n"
           "\n"
           "Writes one row for each record read, in the same order: its own cells as they were, then\n"
           "  邮编, 省, 市, 区/县, 网点/地点, 匹配方式 (how it matched: "
        << batch::readingWords()
        << ";\n"
           "  or \"unreadable: \" and why: bytes that are neither UTF-8 nor GBK, a control character, "
           "longer\n"
           "  than "
        << batch::BatchReader::kMaxLineBytes
        << " bytes, a quote that is not closed, empty, no address),\n"
           "under the input's header and the names of the added columns where the input has a header.\n"
           "\n"
           "  --csv          write CSV, UTF-8 with a byte-order mark; codes (a postcode, digits with a\n"
           "                 leading zero) as =\"010010\", which spreadsheets show as text; a cell that a\n"
           "                 spreadsheet would run as a formula (= + - @ first) guarded by a leading '\n"
           "  --xlsx OUT     write an XLSX workbook to OUT, every cell text\n"
           "  --output OUT   write to OUT instead of standard output; XLSX when OUT ends in .xlsx\n"
           "  --column X     read the addresses from column X: a header's name or a number from 1\n"
           "  --sheet NAME   the sheet of an XLSX input to read (default: the first)\n"
           "  --data FILE    places to look in (default "
        << places::shippedDataFile()
        << ")\n"
           "  --names FILE   older and other names of their divisions (default with the default data:\n"
           "                 "
        << places::shippedNamesFile()
        << "; none with --data)\n"
           "  --towns FILE   the towns of their counties, for reading addresses (default with the default\n"
           "                 data: "
        << places::shippedTownsFile()
        << "; none with --data)\n"
           "  --threads N    threads answering records (default: 2, or 1 on a single core)\n"
           "\n"
           "Standard error tells the encoding, each line read otherwise in a file of mixed encodings, the\n"
           "columns read, and progress while it is a terminal. Exit status: 0 when every record matched, 1\n"
           "when some record matched nothing or could not be read, 2 when the command line, the data, the\n"
           "input or the output failed.\n"
           "\n"
           "Example: an order export in, the same table with its postcodes out (rows wrapped here):\n"
           "  $ cat orders.csv\n"
           "  订单号,收件人,手机,省,市,区,详细地址,备注\n"
           "  0012,张三,13800000000,北京,北京,东城区,朝内大街300号,\n"
           "  0013,李四,13900000000,四川省,凉山州,西昌市,\"胜利路1号,3栋\",周末不收\n"
           "  $ postcode-lookup-batch --csv orders.csv > orders-postcodes.csv\n"
           "  $ cat orders-postcodes.csv\n"
           "  订单号,收件人,手机,省,市,区,详细地址,备注,邮编,省,市,区/县,网点/地点,匹配方式\n"
           "  "
           "\"=\"\"0012\"\"\",张三,13800000000,北京,北京,东城区,朝内大街300号,,\"=\"\"100010\"\"\",北京市,\n"
           "    北京市,东城区,朝内大街300号 东四邮政支局,same address\n"
           "  \"=\"\"0013\"\"\",李四,13900000000,四川省,凉山州,西昌市,\"胜利路1号,3栋\",周末不收,\n"
           "    \"=\"\"615000\"\"\",四川省,凉山彝族自治州,西昌市,中航西路1号附11 西部新城邮政所,county only\n"
           "  $ postcode-lookup-batch --xlsx orders-postcodes.xlsx orders.csv   # the same table as XLSX\n"
           "  $ postcode-lookup-batch --sheet 订单 --output back.xlsx orders.xlsx\n";
    return out.str();
}

// False with a message on stderr when the command line is not understood.
bool parseOptions(int argc, char** argv, Options& options, bool& helpOnly)
{
    // The first --help or -h ends parsing at once and ignores every argument after it, even
    // unknown ones.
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
        // A lone "-" is too short to be an option and falls through to be taken as the input file
        // name.
        if (option.size() > 1 && option[0] == '-') {
            static const std::vector<std::string> kWithValue = {"--data",    "--names",  "--towns",
                                                                "--threads", "--column", "--sheet",
                                                                "--xlsx",    "--output", "-o"};
            if (std::find(kWithValue.begin(), kWithValue.end(), option) == kWithValue.end()) {
                std::cerr << "postcode-lookup-batch: unknown option " << option << "\n";
                return false;
            }
            // A missing value and an empty-string value are both rejected.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::cerr << "postcode-lookup-batch: " << option << " needs a value\n";
                return false;
            }
            const std::string value = argv[++i];
            // Every option that takes a value is handed to options.data as well as being matched
            // against the fields below.
            options.data.take(option, value);
            if (option == "--column")
                options.column = value;
            else if (option == "--sheet")
                options.sheet = value;
            else if (option == "--xlsx")
                options.xlsxFile = value;
            else if (option == "--output" || option == "-o")
                options.outputFile = value;
            if (option == "--threads") {
                // Only one or two digits are accepted, so std::stoi cannot throw here. "0" fails
                // the lower bound, and "65" or "100" exceed the range.
                if (value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos ||
                    std::stoi(value) < 1 || std::stoi(value) > kMaxThreads) {
                    std::cerr << "postcode-lookup-batch: --threads takes 1 to " << kMaxThreads << "\n";
                    return false;
                }
                options.threads = std::stoi(value);
            }
            continue;
        }
        // A second non-option argument is an error instead of replacing the first.
        if (inputGiven) {
            std::cerr << "postcode-lookup-batch: one input file at most\n";
            return false;
        }
        options.inputFile = option;
        inputGiven = true;
    }
    // --xlsx already names the output, so --csv or --output with it is refused. This check runs
    // before an --output ending in .xlsx is moved over.
    if (!options.xlsxFile.empty() && (options.csv || !options.outputFile.empty())) {
        std::cerr << "postcode-lookup-batch: --xlsx names the output; --csv and --output do not go with it\n";
        return false;
    }
    // An --output ending in .xlsx becomes the workbook target and the text output name is cleared.
    // Because openOutput checks xlsxFile first, a --csv given alongside it has no effect.
    if (endsWithXlsx(options.outputFile)) {
        options.xlsxFile = options.outputFile;
        options.outputFile.clear();
    }
    // Runs only after every option has been offered to options.data.
    options.data.settle();
    return true;
}

// The records of the input: an XLSX workbook named on the command line, or text.
std::unique_ptr<batch::RecordSource> openInput(const Options& options, int inFd)
{
    // Standard input is never read as a workbook. A named file is one if its name ends in .xlsx or
    // it starts with the zip signature.
    const bool fromStdin = options.inputFile.empty() || options.inputFile == "-";
    if (!fromStdin && (endsWithXlsx(options.inputFile) || isZipFile(options.inputFile))) {
        auto workbook = std::make_unique<batch::XlsxReader>(options.inputFile, options.sheet);
        if (!workbook->open()) {
            std::cerr << "postcode-lookup-batch: " << workbook->failure() << "\n";
            return nullptr;
        }
        return workbook;
    }
    // --sheet applies only to a workbook, so with text input it is an error instead of being
    // ignored.
    if (!options.sheet.empty()) {
        std::cerr << "postcode-lookup-batch: --sheet is for an XLSX input\n";
        return nullptr;
    }
    return std::make_unique<batch::BatchReader>(inFd);
}

std::unique_ptr<batch::BatchOutput> openOutput(const Options& options)
{
    if (!options.xlsxFile.empty()) {
        auto workbook = std::make_unique<batch::XlsxOutput>(options.xlsxFile);
        if (!workbook->opened()) {
            std::cerr << "postcode-lookup-batch: " << workbook->failure() << "\n";
            return nullptr;
        }
        return workbook;
    }
    // Text output goes to standard output unless --output names a file, which is created or
    // truncated with mode 0666 as limited by the umask.
    int fd = STDOUT_FILENO;
    if (!options.outputFile.empty()) {
        fd = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            std::cerr << "postcode-lookup-batch: cannot write " << options.outputFile << ": "
                      << std::strerror(errno) << "\n";
            return nullptr;
        }
    }
    // Text output is CSV only with --csv, and tab-separated otherwise.
    return std::make_unique<batch::TextOutput>(fd, options.csv ? batch::BatchFormat::Kind::Csv
                                                               : batch::BatchFormat::Kind::Tsv);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    bool helpOnly = false;
    // Parsing has already printed its own reason, and the usage follows it on standard error.
    if (!parseOptions(argc, argv, options, helpOnly)) {
        std::cerr << usage();
        return kExitTrouble;
    }
    if (helpOnly) {
        const std::string text = usage();
        // Help succeeds only when the whole text reaches standard output in one write.
        return write(STDOUT_FILENO, text.data(), text.size()) == static_cast<ssize_t>(text.size())
                   ? kExitAllMatched
                   : kExitTrouble;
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
    // A size is taken only for a regular file. A pipe or terminal gives 0, and then BatchStatus
    // shows no time left.
    const std::uint64_t inputSize = fstat(inFd, &inputStat) == 0 && S_ISREG(inputStat.st_mode)
                                        ? static_cast<std::uint64_t>(inputStat.st_size)
                                        : 0;

    places::Catalogue catalogue;
    // The catalogue is read after the input file is opened but before any record is read, and its
    // failure alone ends the run with trouble.
    if (!places::readCatalogue(catalogue, options.data, "postcode-lookup-batch"))
        return kExitTrouble;
    // Missing traditional-character folding is only a warning, and the run goes on.
    if (!places::canFoldTraditional())
        std::cerr << "postcode-lookup-batch: OpenCC's t2s conversion is missing; traditional characters are "
                     "looked for as typed\n";

    const std::unique_ptr<batch::RecordSource> input = openInput(options, inFd);
    if (!input)
        return kExitTrouble;
    const std::unique_ptr<batch::BatchOutput> output = openOutput(options);
    if (!output)
        return kExitTrouble;
    // The progress line is drawn only when standard error is a terminal.
    batch::BatchStatus status(fromStdin ? "standard input" : options.inputFile, isatty(STDERR_FILENO) == 1,
                              inputSize);
    batch::BatchRun run(catalogue, options.threads, options.column);
    const bool sound = run.run(*input, *output, status);
    const batch::BatchTotals& totals = run.totals();
    // On failure, the reason is noted in place of the summary and the exit is trouble, though rows
    // for records read before the failure were already written.
    if (!sound) {
        status.note(run.failure());
        return kExitTrouble;
    }
    status.finish(totals);
    // Unmatched and unreadable records both leave matched short of records. For example, 100
    // records with 98 matched exits 1; a header is never counted among records.
    return totals.matched == totals.records ? kExitAllMatched : kExitSomeUnmatched;
}
