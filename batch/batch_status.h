// What the batch command tells on standard error: the encoding it found and each line read otherwise, the
// columns it reads, progress while standard error is a terminal (lines done, lines a second, time left when
// the input's size is known), and a summary at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "batch/batch_decoder.h"
#include "batch/record_source.h"

namespace batch {

struct BatchTotals
{
    std::uint64_t records = 0; // each one row, the header's not counted
    std::uint64_t lines = 0;   // of the input, the header's counted
    std::uint64_t matched = 0;
    std::uint64_t unmatched = 0;
    std::uint64_t unreadable = 0;
    // Records past ASCII, by how they were read.
    std::uint64_t utf8 = 0;
    std::uint64_t gbk = 0;
    bool header = false;
};

class BatchStatus
{
public:
    // inputSize is 0 when unknown (a pipe); then no time left is shown.
    BatchStatus(std::string inputName, bool showsProgress, std::uint64_t inputSize);

    void encodingFound(InputEncoding encoding);
    // A record read otherwise than the input's encoding says, in a file of mixed encodings.
    void readOtherwise(std::uint64_t line, LineReading reading);
    // Redrawn at most a few times a second.
    void progress(const BatchTotals& totals, std::uint64_t bytesDone);
    void finish(const BatchTotals& totals);
    // A line of its own, after clearing the progress line.
    void note(const std::string& message);

private:
    void clearProgress();
    void drawProgress(const BatchTotals& totals, std::uint64_t bytesDone);

    std::string m_inputName;
    bool m_showsProgress;
    std::uint64_t m_inputSize;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDrawn;
    bool m_progressShown = false;
};

} // namespace batch
