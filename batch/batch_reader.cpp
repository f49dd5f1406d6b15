// Splitting the batch command's text input into records and fields, and telling its encoding, separator and
// columns by its bytes.
#include "batch/batch_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "places/utf8.h"

namespace batch {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// Enough lines of a text to tell whether most are UTF-8 or GBK.
constexpr std::size_t kSampleBytes = 64 * 1024;
// Enough of a text to find its UTF-16 line ends and separators, whose second byte is 0.
constexpr std::size_t kUtf16SampleBytes = 4096;
// The records of the sample that tell the file's separator and columns.
constexpr std::size_t kLayoutRecords = 1000;
constexpr char kReplacement[] = "\uFFFD";

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// UTF-16 without a byte-order mark, told by its zero bytes: the second byte of every ASCII character (line
// ends, separators, digits), all at even offsets (big-endian) or all at odd ones (little-endian). Text of one
// byte per character has none.
const char* utf16ByItsBytes(std::string_view sample)
{
    std::size_t zeros[2] = {0, 0};
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (sample[i] == '\0')
            ++zeros[i % 2];
    }
    const std::size_t enough = std::max<std::size_t>(2, sample.size() / 32);
    if (zeros[1] >= enough && zeros[0] == 0)
        return "UTF-16LE";
    if (zeros[0] >= enough && zeros[1] == 0)
        return "UTF-16BE";
    return nullptr;
}

// The field count most records of the sample have when split by this separator, and how many have it; 0
// when that is not at least half of them in more than one field.
std::pair<std::size_t, std::size_t> commonColumns(std::string_view sample, char separator, bool complete)
{
    std::vector<std::size_t> counts;
    std::vector<std::string> fields;
    std::size_t pos = 0;
    for (std::size_t records = 0; pos < sample.size() && records < kLayoutRecords; ++records) {
        const BatchReader::Cut cut =
            BatchReader::split(sample.substr(pos, BatchReader::kMaxLineBytes + 2), separator, fields);
        if (cut.split != BatchReader::Split::Done) {
            const std::size_t lineEnd = sample.find_first_of("\r\n", pos);
            if (lineEnd == std::string_view::npos)
                break;
            pos = lineEnd + 1;
            continue;
        }
        // The sample's last record may be cut short.
        if (pos + cut.length == sample.size() && !complete)
            break;
        pos += cut.length;
        if (counts.size() <= fields.size())
            counts.resize(fields.size() + 1);
        ++counts[fields.size()];
    }
    std::pair<std::size_t, std::size_t> best{0, 0};
    std::size_t records = 0;
    for (std::size_t columns = 1; columns < counts.size(); ++columns) {
        records += counts[columns];
        if (columns > 1 && counts[columns] >= best.second)
            best = {columns, counts[columns]};
    }
    // Addresses a line, a few of which hold a comma, are not a table of two columns.
    return best.second * 2 >= records ? best : std::pair<std::size_t, std::size_t>{0, 0};
}

} // namespace

BatchReader::BatchReader(int fd) : m_fd(fd)
{
}

bool BatchReader::next(InputRecord& record)
{
    if (!m_started)
        readStart();
    if (!fill(kMaxLineBytes + 2) || m_pos == m_buffer.size())
        return false;
    if (m_encoding == InputEncoding::Undecided)
        decideEncoding();
    record.problem.clear();
    record.line = m_lines + 1;
    return takeRecord(record);
}

// A byte-order mark, or the bytes of UTF-16, tell the encoding before any record is read; then the first
// records tell the separator and the columns.
void BatchReader::readStart()
{
    m_started = true;
    fill(kUtf16SampleBytes);
    const std::string_view start(m_buffer);
    const char* utf16 = utf16ByItsBytes(start.substr(0, kUtf16SampleBytes));
    if (start.substr(0, 3) == "\xEF\xBB\xBF") {
        m_encoding = InputEncoding::Utf8WithBom;
        m_pos = 3;
    } else if (start.substr(0, 2) == "\xFF\xFE") {
        utf16 = "UTF-16LE";
        m_pos = 2;
    } else if (start.substr(0, 2) == "\xFE\xFF") {
        utf16 = "UTF-16BE";
        m_pos = 2;
    }
    if (utf16 != nullptr) {
        m_encoding = InputEncoding::Utf16;
        m_utf16 = std::make_unique<Converter>("UTF-8", utf16);
        m_raw = m_buffer.substr(m_pos);
        m_buffer.clear();
        m_pos = 0;
        readMore();
    }
    decideLayout();
}

// The separator that splits most records of the sample into the same number of fields, tab before comma;
// none when neither splits them.
void BatchReader::decideLayout()
{
    fill(kSampleBytes);
    const std::string_view sample = window(kSampleBytes);
    const bool complete = m_atEnd && m_pos + sample.size() == m_buffer.size();
    const auto byTab = commonColumns(sample, '\t', complete);
    const auto byComma = commonColumns(sample, ',', complete);
    if (byTab.first > 0 && byTab.second >= byComma.second) {
        m_separator = '\t';
        m_columns = byTab.first;
    } else if (byComma.first > 0) {
        m_separator = ',';
        m_columns = byComma.first;
    }
}

// A quote may run a record over several lines only when the record it makes is well-formed for the file:
// closed cleanly, and no more fields than its columns. Else its first line stands alone.
bool BatchReader::takeRecord(InputRecord& record)
{
    const std::string_view bytes = window(kMaxLineBytes + 2);
    const Cut cut = split(bytes, m_separator, record.fields);
    const bool wellFormed =
        cut.split == Split::Done && (cut.lineEnds == 0 || (cut.clean && record.fields.size() <= m_columns));
    if (wellFormed) {
        if (record.fields.size() == 1 && m_columns > 1 && cut.lineEnds == 0 && takeOtherSeparator(record))
            return true;
        m_pos += cut.length;
        m_lines += 1 + cut.lineEnds;
        return true;
    }
    const std::size_t lineEnd = std::find_if(bytes.begin(), bytes.end(), isLineEnd) - bytes.begin();
    if (cut.split == Split::TooLong || lineEnd > kMaxLineBytes) {
        takeTooLong(record);
        return m_failure.empty();
    }
    takeBrokenLine(record, lineEnd);
    return true;
}

// A line the file's separator leaves whole, which the other one splits into the file's columns.
bool BatchReader::takeOtherSeparator(InputRecord& record)
{
    std::vector<std::string> fields;
    const Cut cut = split(window(kMaxLineBytes + 2), m_separator == '\t' ? ',' : '\t', fields);
    if (cut.split != Split::Done || cut.lineEnds > 0 || fields.size() != m_columns)
        return false;
    record.fields = std::move(fields);
    m_pos += cut.length;
    ++m_lines;
    return true;
}

// The line that opened a quote which makes no record of the file: its cells as the separator cuts them, its
// quotes as they stand.
void BatchReader::takeBrokenLine(InputRecord& record, std::size_t lineEnd)
{
    const std::string_view line = window(lineEnd);
    record.fields.clear();
    std::size_t start = 0;
    for (std::size_t cut; (cut = line.find(m_separator, start)) != std::string_view::npos; start = cut + 1)
        record.fields.emplace_back(line.substr(start, cut - start));
    record.fields.emplace_back(line.substr(start));
    record.problem = "a quote that is not closed";
    m_pos += lineEnd;
    consumeLineEnd(m_pos);
    ++m_lines;
}

void BatchReader::takeTooLong(InputRecord& record)
{
    record.fields.assign(1, std::string(window(kMaxLineBytes)));
    record.problem = "longer than " + std::to_string(kMaxLineBytes) + " bytes";
    skipPastLineEnd();
    ++m_lines;
}

// False when reading failed; fewer bytes than wanted only at the end of the input.
bool BatchReader::fill(std::size_t wanted)
{
    while (!m_atEnd && m_buffer.size() - m_pos < wanted) {
        if (m_pos > 0) {
            m_buffer.erase(0, m_pos);
            m_bufferOffset += m_pos;
            m_pos = 0;
        }
        readMore();
    }
    return m_failure.empty();
}

// One read of the input, converted as it comes when it is UTF-16.
bool BatchReader::readMore()
{
    std::string& into = m_utf16 ? m_raw : m_buffer;
    const std::size_t had = into.size();
    into.resize(had + kReadChunk);
    ssize_t count = 0;
    do
        count = read(m_fd, into.data() + had, kReadChunk);
    while (count < 0 && errno == EINTR);
    into.resize(had + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    if (count < 0)
        m_failure = std::strerror(errno);
    if (count <= 0)
        m_atEnd = true;
    if (m_utf16) {
        std::string_view raw(m_raw);
        while (!raw.empty()) {
            const Converter::Result result = m_utf16->convert(raw, m_buffer);
            if (result == Converter::Result::Done || (result == Converter::Result::Incomplete && !m_atEnd))
                break;
            // A lone surrogate or a last odd byte: one replacement character for its two bytes.
            m_buffer += kReplacement;
            raw.remove_prefix(std::min<std::size_t>(2, raw.size()));
        }
        m_raw.erase(0, m_raw.size() - raw.size());
    }
    return count > 0;
}

std::string_view BatchReader::window(std::size_t length) const
{
    return std::string_view(m_buffer).substr(m_pos, length);
}

// Quoting as spreadsheets write it: a field that begins with a quote runs to the next lone quote and may hold
// separators and line ends; a doubled quote inside stands for one; what follows the closing quote up to the
// separator is kept as it stands, and so is a quote inside an unquoted field.
BatchReader::Cut BatchReader::split(std::string_view bytes, char separator, std::vector<std::string>& fields)
{
    Cut cut;
    fields.clear();
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
    State state = State::FieldStart;
    std::string field;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > kMaxLineBytes) {
            cut.split = state == State::Quoted ? Split::Unclosed : Split::TooLong;
            return cut;
        }
        const char c = bytes[i];
        if (state == State::Quoted) {
            if (c == '"') {
                state = State::QuoteInQuoted;
                continue;
            }
            field += c;
            if (c == '\n' || (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
                ++cut.lineEnds;
            continue;
        }
        if (state == State::QuoteInQuoted) {
            state = State::Unquoted;
            if (c == '"') {
                field += c;
                state = State::Quoted;
                continue;
            }
            cut.clean = cut.clean && (c == separator || isLineEnd(c));
        }
        if (isLineEnd(c)) {
            fields.push_back(std::move(field));
            cut.length = i + (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1);
            return cut;
        }
        if (c == separator) {
            fields.push_back(std::move(field));
            field.clear();
            state = State::FieldStart;
        } else if (c == '"' && state == State::FieldStart) {
            state = State::Quoted;
        } else {
            field += c;
            state = State::Unquoted;
        }
    }
    // The bytes end here.
    if (bytes.size() > kMaxLineBytes)
        cut.split = state == State::Quoted ? Split::Unclosed : Split::TooLong;
    else if (state == State::Quoted)
        cut.split = Split::Unclosed;
    fields.push_back(std::move(field));
    cut.length = bytes.size();
    return cut;
}

// Each record is read as UTF-8 where it is valid UTF-8 and as GBK where not: the input is told as what most
// lines of the sample past ASCII are.
void BatchReader::decideEncoding()
{
    const std::size_t from = static_cast<std::size_t>(std::max(m_checkedUpTo, bytesDone()) - m_bufferOffset);
    const auto high =
        std::find_if_not(m_buffer.begin() + static_cast<std::ptrdiff_t>(from), m_buffer.end(), isAscii);
    if (high == m_buffer.end()) {
        m_checkedUpTo = m_bufferOffset + m_buffer.size();
        return;
    }
    const std::size_t ahead = static_cast<std::size_t>(high - m_buffer.begin()) - m_pos;
    fill(ahead + kSampleBytes);
    std::string_view sample = window(ahead + kSampleBytes).substr(ahead);
    const bool complete = m_atEnd && m_pos + ahead + sample.size() == m_buffer.size();
    std::size_t utf8 = 0;
    std::size_t other = 0;
    while (!sample.empty()) {
        const std::size_t end = std::min(sample.find_first_of("\r\n"), sample.size());
        if (end == sample.size() && !complete && utf8 + other > 0)
            break;
        const std::string_view line = sample.substr(0, end);
        if (std::any_of(line.begin(), line.end(), [](char c) { return !isAscii(c); }))
            ++(places::isValidUtf8(line) ? utf8 : other);
        sample.remove_prefix(std::min(end + 1, sample.size()));
    }
    m_encoding = utf8 >= other ? InputEncoding::Utf8 : InputEncoding::Gbk;
}

// Past the end of a line too long to keep, whatever quotes it holds: its bytes are dropped as they come.
void BatchReader::skipPastLineEnd()
{
    for (;;) {
        const std::string_view rest = window(std::string_view::npos);
        const auto end = std::find_if(rest.begin(), rest.end(), isLineEnd);
        m_pos += static_cast<std::size_t>(end - rest.begin());
        if (end != rest.end())
            break;
        if (!fill(1) || m_pos == m_buffer.size())
            return;
    }
    if (m_buffer[m_pos] == '\r' && !fill(2))
        return;
    consumeLineEnd(m_pos);
}

// A line ends at a line feed, a carriage return, or both together.
void BatchReader::consumeLineEnd(std::size_t& position) const
{
    if (position < m_buffer.size() && m_buffer[position] == '\r')
        ++position;
    if (position < m_buffer.size() && m_buffer[position] == '\n')
        ++position;
}

} // namespace batch
