// The batch command against its limits: the cost of a line beside reading it and finding the divisions at its
// front alone, measured in the same run; an order export's row as CSV in and out, and as XLSX out and in,
// beside each other; and its peak memory on a long input beside a short one.
//   batch_bench speed DATA LINES ROUNDS | memory BATCH_EXECUTABLE DATA LINES
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "batch/batch_output.h"
#include "batch/batch_reader.h"
#include "batch/batch_run.h"
#include "batch/batch_status.h"
#include "batch/xlsx_output.h"
#include "batch/xlsx_reader.h"
#include "bench_samples.h"
#include "child_process.h"
#include "places/catalogue.h"
#include "places/data_files.h"
#include "places/query_reading.h"

extern char** environ;

namespace {

using bench::nowNs;
using bench::sample;

constexpr double kGoalRatio = 3.0;
constexpr double kGoalXlsxRatio = 2.0;
// Memory that does not grow with the input: the peak of a long input within this of a short one's.
constexpr double kGoalMemoryRatio = 1.1;

// Places spread over the whole country, the same ones every run.
std::vector<const places::Place*> spreadPlaces(const places::Catalogue& catalogue, std::size_t count)
{
    const std::vector<places::Place>& places = catalogue.places();
    std::vector<const places::Place*> picked;
    picked.reserve(count);
    constexpr std::size_t kStride = 7919; // a prime: every place comes up before any comes twice
    for (std::size_t i = 0; i < count; ++i)
        picked.push_back(&places[(i * kStride) % places.size()]);
    return picked;
}

// A line as a shop's spreadsheet holds it: the whole address, divisions first.
std::string addressLine(const places::Place& place)
{
    return place.province + place.city + place.county + place.place + "\n";
}

std::string fieldsLine(const places::Place& place)
{
    return place.province + "\t" + place.city + "\t" + place.county + "\n";
}

// The least a line costs: its bytes read as a line, and the divisions at its front found by the catalogue.
std::size_t readAndFindDivisions(const std::string& file, const places::Catalogue& catalogue,
                                 const std::vector<places::PlaceQuery>& fronts)
{
    std::ifstream in(file, std::ios::binary);
    std::size_t found = 0;
    std::size_t i = 0;
    for (std::string line; std::getline(in, line); ++i)
        found += places::match(catalogue, fronts[i]).size() > 0 ? 1 : 0;
    return found;
}

// An order export's row: the address in its own column beside the divisions, names and phones.
std::string exportLine(const places::Place& place)
{
    return "0012345,张三,13800000000," + place.province + "," + place.city + "," + place.county + "," +
           place.place.substr(0, place.place.find(' ')) + ",\n";
}

constexpr char kExportHeader[] = "订单号,收件人,手机,省,市,区,详细地址,备注\n";

std::uint64_t runOn(batch::RecordSource& source, batch::BatchOutput& output,
                    const places::Catalogue& catalogue, int threads)
{
    batch::BatchStatus status("the bench's lines", false, 0);
    batch::BatchRun run(catalogue, threads);
    if (!run.run(source, output, status)) {
        std::fprintf(stderr, "batch_bench: %s\n", run.failure().c_str());
        std::exit(1);
    }
    return run.totals().records;
}

// The file's records answered into tab-separated rows on /dev/null, or into an XLSX workbook.
std::uint64_t runBatch(const std::string& file, const places::Catalogue& catalogue, int threads,
                       const std::string& xlsxOut = std::string())
{
    const int in = open(file.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    batch::BatchReader reader(in);
    std::uint64_t records = 0;
    if (xlsxOut.empty()) {
        batch::TextOutput output(out, batch::BatchFormat::Kind::Tsv);
        records = runOn(reader, output, catalogue, threads);
    } else {
        batch::XlsxOutput output(xlsxOut);
        records = runOn(reader, output, catalogue, threads);
    }
    close(in);
    close(out);
    return records;
}

std::uint64_t runXlsxIn(const std::string& workbook, const places::Catalogue& catalogue, int threads)
{
    batch::XlsxReader reader(workbook, "");
    if (!reader.open()) {
        std::fprintf(stderr, "batch_bench: %s\n", reader.failure().c_str());
        std::exit(1);
    }
    const int out = open("/dev/null", O_WRONLY);
    batch::TextOutput output(out, batch::BatchFormat::Kind::Tsv);
    const std::uint64_t records = runOn(reader, output, catalogue, threads);
    close(out);
    return records;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// An order export with a header, on two threads: CSV in and tab-separated rows out, XLSX out, and the same
// table as a workbook in; the order turned every round. Goal: XLSX out or in within 2 x the text's time per
// row.
bool exportSpeed(const places::Catalogue& catalogue, const std::vector<const places::Place*>& places,
                 int rounds)
{
    const std::string base = "/tmp/batch_bench_export_" + std::to_string(getpid());
    const std::string csv = base + ".csv";
    const std::string xlsx = base + ".xlsx";
    const std::string readBack = base + "_in.xlsx";
    {
        std::ofstream out(csv, std::ios::binary);
        out << kExportHeader;
        for (const places::Place* place : places)
            out << exportLine(*place);
    }
    // The same table as a workbook, its cells as the CSV's.
    {
        batch::XlsxOutput workbook(readBack);
        std::string line = kExportHeader;
        for (std::size_t i = 0; i <= places.size(); ++i) {
            batch::Row cells;
            std::size_t start = 0;
            for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
                cells.push_back(line.substr(start, comma - start));
            cells.push_back(line.substr(start, line.size() - 1 - start));
            workbook.write(cells, cells.size());
            if (i < places.size())
                line = exportLine(*places[i]);
        }
        if (!workbook.close()) {
            std::fprintf(stderr, "batch_bench: %s\n", workbook.failure().c_str());
            return false;
        }
    }
    std::vector<double> text;
    std::vector<double> xlsxOut;
    std::vector<double> xlsxIn;
    const double lines = static_cast<double>(places.size());
    for (int round = 0; round < rounds; ++round) {
        for (int step = 0; step < 3; ++step) {
            const int which = (step + round) % 3;
            const int64_t start = nowNs();
            const std::uint64_t records = which == 0   ? runBatch(csv, catalogue, 2)
                                          : which == 1 ? runBatch(csv, catalogue, 2, xlsx)
                                                       : runXlsxIn(readBack, catalogue, 2);
            if (records != places.size()) {
                std::fprintf(stderr, "batch_bench: rows went missing\n");
                return false;
            }
            (which == 0   ? text
             : which == 1 ? xlsxOut
                          : xlsxIn)
                .push_back(static_cast<double>(nowNs() - start) / lines);
        }
    }
    for (const std::string& file : {csv, xlsx, readBack})
        std::remove(file.c_str());
    sample("export_csv_ns", median(text));
    sample("export_xlsx_out_ns", median(xlsxOut));
    sample("export_xlsx_in_ns", median(xlsxIn));
    const double outRatio = median(xlsxOut) / median(text);
    const double inRatio = median(xlsxIn) / median(text);
    const bool met = outRatio <= kGoalXlsxRatio && inRatio <= kGoalXlsxRatio;
    std::printf("order export rows: %.0f ns a row as CSV to text; XLSX out %.0f ns (%.2f x), XLSX in %.0f ns "
                "(%.2f x), goal <= %.0f: %s\n",
                median(text), median(xlsxOut), outRatio, median(xlsxIn), inRatio, kGoalXlsxRatio,
                met ? "ok" : "MISSED");
    return met;
}

// Each kind of line: the limit and the command with one and with two threads, the order turned every round.
int speed(const std::string& dataFile, std::size_t lines, int rounds)
{
    places::Catalogue catalogue;
    if (!places::readCatalogue(catalogue, places::dataFilesBeside(dataFile), "batch_bench"))
        return 1;
    const std::vector<const places::Place*> places = spreadPlaces(catalogue, lines);
    struct Kind
    {
        const char* name;
        std::string (*line)(const places::Place&);
        // The divisions at the line's front, as the reader finds them with nothing after them.
        places::PlaceQuery (*front)(const places::Place&);
    };
    bool missed = false;
    for (const Kind& kind :
         {Kind{"address", addressLine,
               [](const places::Place& place) {
                   return places::PlaceQuery{place.province + place.city + place.county, "", ""};
               }},
          Kind{"fields", fieldsLine, [](const places::Place& place) {
                   return places::PlaceQuery{place.province, place.city, place.county};
               }}}) {
        std::vector<places::PlaceQuery> fronts;
        for (const places::Place* place : places)
            fronts.push_back(kind.front(*place));
        const std::string file =
            std::string("/tmp/batch_bench_") + kind.name + "_" + std::to_string(getpid());
        {
            std::ofstream out(file, std::ios::binary);
            for (const places::Place* place : places)
                out << kind.line(*place);
        }
        std::vector<double> limit;
        std::vector<double> one;
        std::vector<double> two;
        for (int round = 0; round < rounds; ++round) {
            for (int step = 0; step < 3; ++step) {
                const int which = (step + round) % 3;
                const int64_t start = nowNs();
                if (which == 0) {
                    readAndFindDivisions(file, catalogue, fronts);
                    limit.push_back(static_cast<double>(nowNs() - start) / static_cast<double>(lines));
                } else if (runBatch(file, catalogue, which) != lines) {
                    std::fprintf(stderr, "batch_bench: lines went missing\n");
                    return 1;
                } else {
                    (which == 1 ? one : two)
                        .push_back(static_cast<double>(nowNs() - start) / static_cast<double>(lines));
                }
            }
        }
        std::remove(file.c_str());
        const std::string name = kind.name;
        sample((name + "_limit_ns").c_str(), median(limit));
        sample((name + "_one_thread_ns").c_str(), median(one));
        sample((name + "_two_threads_ns").c_str(), median(two));
        const double ratio = median(two) / median(limit);
        std::printf(
            "%s lines: %.0f ns a line to read and find its divisions; the command %.0f ns on one thread "
            "(%.2f x), %.0f ns on two, its default (%.2f x, goal <= %.0f): %s\n",
            kind.name, median(limit), median(one), median(one) / median(limit), median(two), ratio,
            kGoalRatio, ratio <= kGoalRatio ? "ok" : "MISSED");
        missed = missed || ratio > kGoalRatio;
    }
    return exportSpeed(catalogue, places, rounds) && !missed ? 0 : 1;
}

// The command's peak resident memory when fed lines through a pipe, which a file of that length would be.
long peakKib(const std::string& executable, const std::string& dataFile,
             const std::vector<std::string>& lines, std::size_t count, double& seconds)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    SpawnActions actions;
    actions.duplicate(fds[0], STDIN_FILENO)
        .close(fds[1])
        .open(STDOUT_FILENO, "/dev/null", O_WRONLY)
        .open(STDERR_FILENO, "/dev/null", O_WRONLY);
    const int64_t start = nowNs();
    const pid_t pid = spawnProgram(executable, {"--data", dataFile}, actions);
    close(fds[0]);
    std::string chunk;
    for (std::size_t i = 0; i < count; ++i) {
        chunk += lines[i % lines.size()];
        if (chunk.size() >= 64 * 1024 || i + 1 == count) {
            if (write(fds[1], chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                break;
            chunk.clear();
        }
    }
    close(fds[1]);
    rusage usage{};
    const int status = waitForExit(pid, &usage);
    seconds = static_cast<double>(nowNs() - start) / 1e9;
    return status == 0 || status == 1 ? usage.ru_maxrss : -1;
}

int memory(const std::string& executable, const std::string& dataFile, std::size_t count)
{
    signal(SIGPIPE, SIG_IGN);
    places::Catalogue catalogue;
    if (!catalogue.readFile(dataFile).empty()) {
        std::fprintf(stderr, "batch_bench: cannot read %s\n", dataFile.c_str());
        return 1;
    }
    // Lines of three fields, the faster kind today: the memory a line holds does not depend on its kind.
    std::vector<std::string> lines;
    for (const places::Place* place : spreadPlaces(catalogue, 4096))
        lines.push_back(fieldsLine(*place));
    constexpr std::size_t kShort = 10000;
    double shortSeconds = 0;
    double longSeconds = 0;
    const long shortPeak = peakKib(executable, dataFile, lines, kShort, shortSeconds);
    const long longPeak = peakKib(executable, dataFile, lines, count, longSeconds);
    if (shortPeak < 0 || longPeak < 0) {
        std::fprintf(stderr, "batch_bench: the command failed\n");
        return 1;
    }
    sample("short_peak_kib", static_cast<double>(shortPeak));
    sample("long_peak_kib", static_cast<double>(longPeak));
    const double ratio = static_cast<double>(longPeak) / static_cast<double>(shortPeak);
    std::printf(
        "peak memory: %zu lines %.1f MiB (%.1f s), %zu lines %.1f MiB (%.1f s), %.3f x (goal <= %.1f): %s\n",
        kShort, static_cast<double>(shortPeak) / 1024, shortSeconds, count,
        static_cast<double>(longPeak) / 1024, longSeconds, ratio, kGoalMemoryRatio,
        ratio <= kGoalMemoryRatio ? "ok" : "MISSED");
    return ratio <= kGoalMemoryRatio ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "speed")
        return speed(args[1], std::stoul(args[2]), std::stoi(args[3]));
    if (args.size() == 4 && args[0] == "memory")
        return memory(args[1], args[2], std::stoul(args[3]));
    std::fprintf(stderr, "usage: batch_bench speed DATA LINES ROUNDS | memory BATCH_EXECUTABLE DATA LINES\n");
    return 2;
}
