// The batch command's standard error: one line per note, and a progress line redrawn in place.
#include "batch/batch_status.h"

#include <cstdio>

namespace batch {
namespace {

constexpr char kProgram[] = "postcode-lookup-batch: ";
// Progress is redrawn at most once every 200 ms, so at most five times a second however fast
// records arrive.
constexpr std::chrono::milliseconds kRedrawEvery(200);

std::string encodingName(InputEncoding encoding)
{
    switch (encoding) {
    // An encoding still undecided is told as ASCII.
    case InputEncoding::Undecided:
        return "ASCII";
    case InputEncoding::Utf8:
        return "UTF-8";
    case InputEncoding::Utf8WithBom:
        return "UTF-8 (with a byte-order mark)";
    case InputEncoding::Gbk:
        return "GBK";
    case InputEncoding::Utf16:
        return "UTF-16";
    }
    // This is reached only for a value outside the listed enumerators, which gives an empty name.
    return std::string();
}

// 1234567 as 1,234,567.
std::string grouped(std::uint64_t number)
{
    // Commas go in from the right, so the positions still to visit stay valid. For "1234567" (size
    // 7), i=7 inserts at 4 to give "1234,567", then i=4 inserts at 1 to give "1,234,567", and i=1
    // stops.
    std::string digits = std::to_string(number);
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

// Shows hours only from an hour up. 3725 seconds reads "1:02:05" and 125 seconds reads "2:05";
// minutes are not padded when there are no hours.
std::string duration(std::uint64_t seconds)
{
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    return text;
}

} // namespace

// m_lastDrawn starts at m_start, so the first progress line waits a full redraw interval after
// construction.
BatchStatus::BatchStatus(std::string inputName, bool showsProgress, std::uint64_t inputSize)
    : m_inputName(std::move(inputName)), m_showsProgress(showsProgress), m_inputSize(inputSize),
      m_start(std::chrono::steady_clock::now()), m_lastDrawn(m_start)
{
}

void BatchStatus::encodingFound(InputEncoding encoding)
{
    note("reading " + m_inputName + " as " + encodingName(encoding));
}

void BatchStatus::readOtherwise(std::uint64_t line, LineReading reading)
{
    note("line " + std::to_string(line) + " read as " + (reading == LineReading::Gbk ? "GBK" : "UTF-8"));
}

void BatchStatus::progress(const BatchTotals& totals, std::uint64_t bytesDone)
{
    if (!m_showsProgress)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Calls inside the interval are dropped, and only the totals of the next drawn call are shown.
    if (now - m_lastDrawn < kRedrawEvery)
        return;
    m_lastDrawn = now;
    drawProgress(totals, bytesDone);
}

void BatchStatus::finish(const BatchTotals& totals)
{
    // Rows and lines are told apart where they differ: a header, records over several lines.
    std::string counted = grouped(totals.records) + (totals.records == 1 ? " line" : " lines");
    // A plain count of lines is kept only when records and lines agree and there is no header. For
    // example, 1000 records from 1001 lines with a header read "1,000 rows from 1,001 lines after
    // a header".
    if (totals.header || totals.lines != totals.records)
        counted = grouped(totals.records) + (totals.records == 1 ? " row from " : " rows from ") +
                  grouped(totals.lines) + (totals.lines == 1 ? " line" : " lines") +
                  (totals.header ? " after a header" : "");
    note(counted + ": " + grouped(totals.matched) + " matched, " + grouped(totals.unmatched) +
         " matched nothing, " + grouped(totals.unreadable) + " could not be read");
    // Mixed encodings are reported only when both UTF-8 and GBK reads occurred.
    if (totals.utf8 > 0 && totals.gbk > 0)
        note("mixed encodings: " + grouped(totals.utf8) + " read as UTF-8, " + grouped(totals.gbk) +
             " read as GBK");
}

void BatchStatus::note(const std::string& message)
{
    // The progress line is cleared first, so the note starts at column 0 instead of trailing the
    // progress text.
    clearProgress();
    std::fprintf(stderr, "%s%s\n", kProgram, message.c_str());
}

void BatchStatus::clearProgress()
{
    // A carriage return plus the ANSI erase-to-end-of-line sequence blanks the drawn progress
    // line; nothing is written when none is shown.
    if (m_progressShown)
        std::fputs("\r\033[K", stderr);
    m_progressShown = false;
}

void BatchStatus::drawProgress(const BatchTotals& totals, std::uint64_t bytesDone)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    std::string line = grouped(totals.records) + " lines, " +
                       grouped(static_cast<std::uint64_t>(totals.records / seconds)) + " lines/s";
    // The bytes read so far tell the pace through the rest of a file.
    if (m_inputSize > 0 && bytesDone > 0 && bytesDone <= m_inputSize) {
        const double left =
            seconds * static_cast<double>(m_inputSize - bytesDone) / static_cast<double>(bytesDone);
        line += ", " + duration(static_cast<std::uint64_t>(left + 0.5)) + " left";
    }
    // No newline is written, so the next draw or note can overwrite the line in place;
    // m_progressShown records that it needs clearing.
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    m_progressShown = true;
}

} // namespace batch
