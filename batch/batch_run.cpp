// Reading, answering and writing the batch command's records; the workers share nothing with the reading
// thread but the queue of batches and each batch's answered flag, both under one mutex, and the layout, which
// is decided before any worker starts.
#include "batch/batch_run.h"

#include <algorithm>

namespace batch {
namespace {

// Batches read ahead per worker: enough that a worker never waits for the reader, few enough that memory
// stays a few batches whatever the input's length.
constexpr std::size_t kBatchesPerThread = 2;
// The first records the columns are told from.
constexpr std::size_t kLayoutRecords = 200;

void add(BatchTotals& into, const BatchTotals& totals)
{
    into.records += totals.records;
    into.matched += totals.matched;
    into.unmatched += totals.unmatched;
    into.unreadable += totals.unreadable;
    into.utf8 += totals.utf8;
    into.gbk += totals.gbk;
}

// What the input's encoding says its records past ASCII are.
LineReading readingOf(InputEncoding encoding)
{
    switch (encoding) {
    case InputEncoding::Undecided:
        return LineReading::Ascii;
    case InputEncoding::Gbk:
        return LineReading::Gbk;
    case InputEncoding::Utf8:
    case InputEncoding::Utf8WithBom:
    case InputEncoding::Utf16:
        return LineReading::Utf8;
    }
    return LineReading::Ascii;
}

} // namespace

BatchRun::BatchRun(const places::Catalogue& catalogue, int threads, std::string column)
    : m_catalogue(catalogue), m_threads(threads < 1 ? 1 : threads), m_column(std::move(column))
{
}

bool BatchRun::run(RecordSource& source, BatchOutput& output, BatchStatus& status)
{
    m_format = output.format();
    bool sound = readAndAnswer(source, output, status);
    sound = drain(output, status, sound);
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    return finish(source, output, status, sound);
}

// With one thread the calling thread answers the records itself, and no worker is started.
void BatchRun::startWorkers()
{
    if (m_threads > 1) {
        for (int i = 0; i < m_threads; ++i)
            m_workers.emplace_back(&BatchRun::work, this);
    }
}

// Reads batches until the input ends, each answered here or queued for the workers, and writes those answered
// in order; false when the columns could not be told or writing failed.
bool BatchRun::readAndAnswer(RecordSource& source, BatchOutput& output, BatchStatus& status)
{
    std::unique_ptr<Batch> batch = spareBatch();
    bool more = readBatch(source, *batch);
    noteEncoding(source, status);
    if (batch->count == 0)
        return true;
    if (!decideLayout(*batch, source, output, status))
        return false;
    startWorkers();
    BatchAnswerer answerer(m_catalogue, m_layout, m_separator);
    const std::size_t maxInFlight = kBatchesPerThread * static_cast<std::size_t>(m_threads) + 1;
    for (;;) {
        dispatch(std::move(batch), answerer);
        if (!writeAnswered(output, status, m_inFlight.size() >= maxInFlight))
            return false;
        if (!more)
            return true;
        batch = spareBatch();
        more = readBatch(source, *batch);
        noteEncoding(source, status);
        if (batch->count == 0) {
            m_spare.push_back(std::move(batch));
            return true;
        }
    }
}

// The columns told from the first records, and the header written when they begin with one.
bool BatchRun::decideLayout(Batch& batch, const RecordSource& source, BatchOutput& output,
                            BatchStatus& status)
{
    BatchDecoder decoder;
    std::vector<std::vector<std::string>> first(std::min(batch.count, kLayoutRecords));
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (decoder.decode(batch.records[i].fields, first[i]) == LineReading::Neither)
            first[i].assign(batch.records[i].fields.size(), std::string());
    }
    std::string problem;
    m_layout = TableLayout::decide(first, source.columns(), m_catalogue, m_column, problem);
    m_separator = source.separator();
    if (!problem.empty()) {
        m_failure = problem;
        return false;
    }
    Row header = first.front();
    m_layout.fit(header, m_separator);
    if (m_layout.columns() > 1 || !m_column.empty())
        status.note("reading " + m_layout.describe(header));
    if (!m_layout.hasHeader())
        return true;
    batch.first = 1;
    m_totals.header = true;
    header.insert(header.end(), BatchFormat::kAddedNames.begin(), BatchFormat::kAddedNames.end());
    if (!output.writeHeader(header)) {
        m_failure = output.failure();
        return false;
    }
    return true;
}

std::unique_ptr<BatchRun::Batch> BatchRun::spareBatch()
{
    if (m_spare.empty())
        return std::make_unique<Batch>();
    std::unique_ptr<Batch> batch = std::move(m_spare.back());
    m_spare.pop_back();
    return batch;
}

void BatchRun::dispatch(std::unique_ptr<Batch> batch, BatchAnswerer& answerer)
{
    if (m_threads == 1) {
        answerBatch(answerer, *batch);
        batch->answered = true;
        m_inFlight.push_back(std::move(batch));
        return;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(batch.get());
    m_inFlight.push_back(std::move(batch));
    m_toAnswer.notify_one();
}

// Tells the workers to stop once the queue is empty, emptied at once when the output failed, and writes the
// batches still in flight.
bool BatchRun::drain(BatchOutput& output, BatchStatus& status, bool sound)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        if (!sound)
            m_queue.clear();
    }
    m_toAnswer.notify_all();
    while (sound && !m_inFlight.empty())
        sound = writeAnswered(output, status, true);
    return sound;
}

// The verdict on the whole input, once every row is written.
bool BatchRun::finish(const RecordSource& source, BatchOutput& output, BatchStatus& status, bool sound)
{
    if (m_encoding == InputEncoding::Undecided && m_totals.lines > 0)
        status.encodingFound(m_encoding);
    if (sound && !output.close()) {
        m_failure = output.failure();
        sound = false;
    }
    if (sound && !source.failure().empty()) {
        m_failure = "cannot read the input: " + source.failure();
        sound = false;
    }
    return sound;
}

// False when the input has no more records after these.
bool BatchRun::readBatch(RecordSource& source, Batch& batch)
{
    batch.count = 0;
    batch.first = 0;
    batch.out.clear();
    batch.totals = BatchTotals();
    batch.answered = false;
    if (batch.records.size() < kLinesPerBatch)
        batch.records.resize(kLinesPerBatch);
    bool more = true;
    while (batch.count < kLinesPerBatch) {
        more = source.next(batch.records[batch.count]);
        if (!more)
            break;
        ++batch.count;
    }
    // A record past ASCII is returned only once the encoding is decided, and the records before it are ASCII.
    batch.encoding = source.encoding();
    batch.bytesDone = source.bytesDone();
    batch.linesDone = source.linesDone();
    return more;
}

void BatchRun::noteEncoding(const RecordSource& source, BatchStatus& status)
{
    if (source.encoding() == m_encoding)
        return;
    m_encoding = source.encoding();
    status.encodingFound(m_encoding);
}

void BatchRun::answerBatch(BatchAnswerer& answerer, Batch& batch) const
{
    if (batch.rows.size() < batch.count) {
        batch.rows.resize(batch.count);
        batch.readings.resize(batch.count);
    }
    for (std::size_t i = batch.first; i < batch.count; ++i) {
        const BatchAnswerer::Answer answer = answerer.answer(batch.records[i], batch.encoding, batch.rows[i]);
        batch.readings[i] = answer.reading;
        switch (answer.outcome) {
        case BatchAnswerer::Outcome::Matched:
            ++batch.totals.matched;
            break;
        case BatchAnswerer::Outcome::Unmatched:
            ++batch.totals.unmatched;
            break;
        case BatchAnswerer::Outcome::Unreadable:
            ++batch.totals.unreadable;
            break;
        }
        if (answer.reading == LineReading::Utf8)
            ++batch.totals.utf8;
        else if (answer.reading == LineReading::Gbk)
            ++batch.totals.gbk;
        if (m_format != nullptr)
            m_format->append(batch.rows[i], m_layout.columns(), batch.out);
    }
    batch.totals.records = batch.count - batch.first;
}

void BatchRun::work()
{
    BatchAnswerer answerer(m_catalogue, m_layout, m_separator);
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_toAnswer.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            if (m_queue.empty())
                return;
            batch = m_queue.front();
            m_queue.pop_front();
        }
        answerBatch(answerer, *batch);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            batch->answered = true;
        }
        m_answered.notify_all();
    }
}

// Writes the answered batches at the front, in order; with waitForFirst, waits until the oldest is answered.
bool BatchRun::writeAnswered(BatchOutput& output, BatchStatus& status, bool waitForFirst)
{
    while (!m_inFlight.empty()) {
        Batch& first = *m_inFlight.front();
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (waitForFirst)
                m_answered.wait(lock, [&first] { return first.answered; });
            if (!first.answered)
                return true;
        }
        waitForFirst = false;
        if (!writeBatch(output, status, first))
            return false;
        m_spare.push_back(std::move(m_inFlight.front()));
        m_inFlight.pop_front();
    }
    return true;
}

// A batch's rows, and the records of a file of mixed encodings that were read otherwise than most.
bool BatchRun::writeBatch(BatchOutput& output, BatchStatus& status, const Batch& batch)
{
    bool written = true;
    if (m_format != nullptr) {
        written = output.write(batch.out);
    } else {
        for (std::size_t i = batch.first; i < batch.count && written; ++i)
            written = output.write(batch.rows[i], m_layout.columns());
    }
    if (!written) {
        m_failure = output.failure();
        return false;
    }
    if (m_mainReading == LineReading::Ascii)
        m_mainReading = readingOf(batch.encoding);
    for (std::size_t i = batch.first; i < batch.count; ++i) {
        const LineReading reading = batch.readings[i];
        if (reading != LineReading::Utf8 && reading != LineReading::Gbk)
            continue;
        if (m_mainReading == LineReading::Ascii)
            m_mainReading = reading;
        else if (reading != m_mainReading)
            status.readOtherwise(batch.records[i].line, reading);
    }
    add(m_totals, batch.totals);
    m_totals.lines = batch.linesDone;
    status.progress(m_totals, batch.bytesDone);
    return true;
}

} // namespace batch
