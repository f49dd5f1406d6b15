// Reading, answering and writing the batch command's lines; the workers share nothing with the reading
// thread but the queue of batches and each batch's answered flag, both under one mutex.
#include "batch/batch_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace batch {
namespace {

// Batches read ahead per worker: enough that a worker never waits for the reader, few enough that memory
// stays a few batches whatever the input's length.
constexpr std::size_t kBatchesPerThread = 2;

void add(BatchTotals& into, const BatchTotals& totals)
{
    into.lines += totals.lines;
    into.matched += totals.matched;
    into.unmatched += totals.unmatched;
    into.unreadable += totals.unreadable;
}

} // namespace

BatchRun::BatchRun(const places::Catalogue& catalogue, const BatchFormat& format, int threads)
    : m_catalogue(catalogue), m_format(format), m_threads(threads < 1 ? 1 : threads)
{
}

bool BatchRun::run(BatchReader& reader, int outFd, BatchStatus& status)
{
    std::vector<std::thread> workers = startWorkers();
    bool sound = readAndAnswer(reader, outFd, status);
    sound = drain(outFd, status, sound);
    for (std::thread& worker : workers)
        worker.join();
    return finish(reader, outFd, status, sound);
}

// With one thread the calling thread answers the lines itself, and no worker is started.
std::vector<std::thread> BatchRun::startWorkers()
{
    std::vector<std::thread> workers;
    if (m_threads > 1) {
        for (int i = 0; i < m_threads; ++i)
            workers.emplace_back(&BatchRun::work, this);
    }
    return workers;
}

// Reads batches until the input ends, each answered here or queued for the workers, and writes those answered
// in order; false when writing failed.
bool BatchRun::readAndAnswer(BatchReader& reader, int outFd, BatchStatus& status)
{
    BatchAnswerer answerer(m_catalogue, m_format);
    const std::size_t maxInFlight = kBatchesPerThread * static_cast<std::size_t>(m_threads) + 1;
    for (;;) {
        std::unique_ptr<Batch> batch = spareBatch();
        const bool more = readBatch(reader, *batch);
        if (reader.encoding() != m_encoding) {
            m_encoding = reader.encoding();
            status.encodingFound(m_encoding);
        }
        if (batch->count == 0)
            return true;
        if (m_threads == 1) {
            answerBatch(answerer, *batch);
            batch->answered = true;
            m_inFlight.push_back(std::move(batch));
        } else {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(batch.get());
            m_inFlight.push_back(std::move(batch));
            m_toAnswer.notify_one();
        }
        if (!writeAnswered(outFd, status, m_inFlight.size() >= maxInFlight))
            return false;
        if (!more)
            return true;
    }
}

std::unique_ptr<BatchRun::Batch> BatchRun::spareBatch()
{
    if (m_spare.empty())
        return std::make_unique<Batch>();
    std::unique_ptr<Batch> batch = std::move(m_spare.back());
    m_spare.pop_back();
    return batch;
}

// Tells the workers to stop once the queue is empty, emptied at once when the output failed, and writes the
// batches still in flight.
bool BatchRun::drain(int outFd, BatchStatus& status, bool sound)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        if (!sound)
            m_queue.clear();
    }
    m_toAnswer.notify_all();
    while (sound && !m_inFlight.empty())
        sound = writeAnswered(outFd, status, true);
    return sound;
}

// The verdict on the whole input, once every row is written.
bool BatchRun::finish(const BatchReader& reader, int outFd, BatchStatus& status, bool sound)
{
    if (m_encoding == InputEncoding::Undecided && m_totals.lines > 0)
        status.encodingFound(m_encoding);
    if (m_encoding == InputEncoding::Utf16) {
        m_failure = "the input is UTF-16; save it as UTF-8 or GBK text";
        return false;
    }
    if (sound && !m_outputStarted)
        sound = writeOut(outFd, m_format.start());
    if (sound && !reader.failure().empty()) {
        m_failure = "cannot read the input: " + reader.failure();
        sound = false;
    }
    return sound;
}

// False when the input has no more lines after these.
bool BatchRun::readBatch(BatchReader& reader, Batch& batch)
{
    batch.count = 0;
    batch.out.clear();
    batch.totals = BatchTotals();
    batch.answered = false;
    if (batch.lines.size() < kLinesPerBatch)
        batch.lines.resize(kLinesPerBatch);
    bool more = true;
    while (batch.count < kLinesPerBatch) {
        more = reader.next(batch.lines[batch.count]);
        if (!more)
            break;
        ++batch.count;
    }
    // A line past ASCII is returned only once the encoding is decided, and the lines before it are ASCII.
    batch.encoding = reader.encoding();
    batch.bytesDone = reader.bytesDone();
    return more;
}

void BatchRun::answerBatch(BatchAnswerer& answerer, Batch& batch) const
{
    for (std::size_t i = 0; i < batch.count; ++i) {
        switch (answerer.answer(batch.lines[i], batch.encoding, batch.out)) {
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
    }
    batch.totals.lines = batch.count;
}

void BatchRun::work()
{
    BatchAnswerer answerer(m_catalogue, m_format);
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

bool BatchRun::writeOut(int outFd, std::string_view bytes)
{
    m_outputStarted = true;
    while (!bytes.empty()) {
        const ssize_t written = write(outFd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            m_failure = std::string("cannot write the output: ") + std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes the answered batches at the front, in order; with waitForFirst, waits until the oldest is answered.
bool BatchRun::writeAnswered(int outFd, BatchStatus& status, bool waitForFirst)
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
        if (!m_outputStarted && !writeOut(outFd, m_format.start()))
            return false;
        if (!writeOut(outFd, first.out))
            return false;
        add(m_totals, first.totals);
        status.progress(m_totals, first.bytesDone);
        m_spare.push_back(std::move(m_inFlight.front()));
        m_inFlight.pop_front();
    }
    return true;
}

} // namespace batch
