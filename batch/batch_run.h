// The batch command's pipeline: records read in batches, the table's columns told from the first batch,
// answered on worker threads, and written in the input's order, with a bounded number of batches in flight so
// that memory does not grow with the input.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_answerer.h"
#include "batch/batch_output.h"
#include "batch/batch_status.h"
#include "batch/record_source.h"
#include "batch/table_layout.h"
#include "places/catalogue.h"

namespace batch {

class BatchRun
{
public:
    static constexpr std::size_t kLinesPerBatch = 1024;

    // threads answering records: 1 answers them on the calling thread. column names the address column
    // (--column), empty to decide.
    BatchRun(const places::Catalogue& catalogue, int threads, std::string column = std::string());

    // Every record of the source answered into output, in order. False when reading or writing failed, or
    // the columns could not be told; failure() says why, and the rows of the records read before are
    // written.
    bool run(RecordSource& source, BatchOutput& output, BatchStatus& status);

    const BatchTotals& totals() const { return m_totals; }
    const std::string& failure() const { return m_failure; }

private:
    struct Batch
    {
        std::vector<InputRecord> records;
        std::size_t count = 0;
        std::size_t first = 0; // 1 when the first record is the header
        InputEncoding encoding = InputEncoding::Undecided;
        std::vector<Row> rows;
        std::vector<LineReading> readings;
        std::string out;
        BatchTotals totals;
        std::uint64_t bytesDone = 0;
        std::uint64_t linesDone = 0;
        bool answered = false;
    };

    bool decideLayout(Batch& batch, const RecordSource& source, BatchOutput& output, BatchStatus& status);
    void startWorkers();
    bool readAndAnswer(RecordSource& source, BatchOutput& output, BatchStatus& status);
    std::unique_ptr<Batch> spareBatch();
    void dispatch(std::unique_ptr<Batch> batch, BatchAnswerer& answerer);
    bool drain(BatchOutput& output, BatchStatus& status, bool sound);
    bool finish(const RecordSource& source, BatchOutput& output, BatchStatus& status, bool sound);
    bool readBatch(RecordSource& source, Batch& batch);
    void noteEncoding(const RecordSource& source, BatchStatus& status);
    void answerBatch(BatchAnswerer& answerer, Batch& batch) const;
    void work();
    bool writeAnswered(BatchOutput& output, BatchStatus& status, bool waitForFirst);
    bool writeBatch(BatchOutput& output, BatchStatus& status, const Batch& batch);

    const places::Catalogue& m_catalogue;
    int m_threads;
    std::string m_column;
    TableLayout m_layout;
    char m_separator = ',';
    const BatchFormat* m_format = nullptr; // the workers format rows in it, when the output takes bytes
    BatchTotals m_totals;
    InputEncoding m_encoding = InputEncoding::Undecided; // as last told
    std::string m_failure;

    // Shared with the workers.
    std::mutex m_mutex;
    std::condition_variable m_toAnswer;
    std::condition_variable m_answered;
    std::deque<Batch*> m_queue;
    bool m_closing = false;

    // The calling thread's own: batches read and not yet written, oldest first, and spent ones to reuse.
    std::deque<std::unique_ptr<Batch>> m_inFlight;
    std::vector<std::unique_ptr<Batch>> m_spare;
    std::vector<std::thread> m_workers;
    LineReading m_mainReading = LineReading::Ascii; // what most records past ASCII are read as
};

} // namespace batch
