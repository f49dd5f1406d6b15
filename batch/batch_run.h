// The batch command's pipeline: lines read in batches, answered on worker threads, and written in the
// input's order, with a bounded number of batches in flight so that memory does not grow with the input.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch/batch_answerer.h"
#include "batch/batch_format.h"
#include "batch/batch_reader.h"
#include "batch/batch_status.h"
#include "places/catalogue.h"

namespace batch {

class BatchRun
{
public:
    static constexpr std::size_t kLinesPerBatch = 1024;

    // threads answering lines: 1 answers them on the calling thread.
    BatchRun(const places::Catalogue& catalogue, const BatchFormat& format, int threads);

    // Every line of the reader answered into outFd, in order. False when reading or writing failed, or the
    // input was refused; failure() says why, and the rows of the lines read before are written.
    bool run(BatchReader& reader, int outFd, BatchStatus& status);

    const BatchTotals& totals() const { return m_totals; }
    const std::string& failure() const { return m_failure; }

private:
    struct Batch
    {
        std::vector<InputLine> lines;
        std::size_t count = 0;
        InputEncoding encoding = InputEncoding::Undecided;
        std::string out;
        BatchTotals totals;
        std::uint64_t bytesDone = 0;
        bool answered = false;
    };

    std::vector<std::thread> startWorkers();
    bool readAndAnswer(BatchReader& reader, int outFd, BatchStatus& status);
    std::unique_ptr<Batch> spareBatch();
    bool drain(int outFd, BatchStatus& status, bool sound);
    bool finish(const BatchReader& reader, int outFd, BatchStatus& status, bool sound);
    bool readBatch(BatchReader& reader, Batch& batch);
    void answerBatch(BatchAnswerer& answerer, Batch& batch) const;
    void work();
    bool writeOut(int outFd, std::string_view bytes);
    bool writeAnswered(int outFd, BatchStatus& status, bool waitForFirst);

    const places::Catalogue& m_catalogue;
    const BatchFormat& m_format;
    int m_threads;
    BatchTotals m_totals;
    InputEncoding m_encoding = InputEncoding::Undecided; // as last told
    std::string m_failure;
    bool m_outputStarted = false;

    // Shared with the workers.
    std::mutex m_mutex;
    std::condition_variable m_toAnswer;
    std::condition_variable m_answered;
    std::deque<Batch*> m_queue;
    bool m_closing = false;

    // The calling thread's own: batches read and not yet written, oldest first, and spent ones to reuse.
    std::deque<std::unique_ptr<Batch>> m_inFlight;
    std::vector<std::unique_ptr<Batch>> m_spare;
};

} // namespace batch
