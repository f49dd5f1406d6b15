// Splitting the batch command's input into lines and fields, and telling its encoding by its bytes.
#include "batch/batch_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace batch {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// Enough of a text to tell UTF-8 from GBK: either reads the other's characters as errors nearly everywhere.
constexpr std::size_t kSampleBytes = 64 * 1024;

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// Bytes that cannot stand where they are in UTF-8. A character cut by the end of an incomplete sample is
// not counted.
std::size_t utf8Errors(std::string_view sample, bool complete)
{
    std::size_t errors = 0;
    std::size_t i = 0;
    while (i < sample.size()) {
        const auto lead = static_cast<unsigned char>(sample[i]);
        std::size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        else if (lead >= 0x80) {
            ++errors;
            ++i;
            continue;
        }
        if (i + length > sample.size())
            return errors + (complete ? 1 : 0);
        std::size_t k = 1;
        while (k < length && (static_cast<unsigned char>(sample[i + k]) & 0xC0) == 0x80)
            ++k;
        if (k < length)
            ++errors;
        i += k;
    }
    return errors;
}

// The same for GBK as Windows writes it (code page 936): a lead byte 0x81-0xFE and a trail byte 0x40-0xFE
// but 0x7F; 0x80 alone is the euro sign.
std::size_t gbkErrors(std::string_view sample, bool complete)
{
    std::size_t errors = 0;
    std::size_t i = 0;
    while (i < sample.size()) {
        const auto lead = static_cast<unsigned char>(sample[i]);
        if (lead <= 0x80) {
            ++i;
            continue;
        }
        if (lead == 0xFF) {
            ++errors;
            ++i;
            continue;
        }
        if (i + 1 == sample.size())
            return errors + (complete ? 1 : 0);
        const auto trail = static_cast<unsigned char>(sample[i + 1]);
        if (trail >= 0x40 && trail != 0x7F && trail != 0xFF) {
            i += 2;
        } else {
            ++errors;
            ++i;
        }
    }
    return errors;
}

} // namespace

BatchReader::BatchReader(int fd) : m_fd(fd)
{
}

bool BatchReader::next(InputLine& line)
{
    if (!m_started)
        readStart();
    if (m_encoding == InputEncoding::Utf16)
        return false;
    if (!fill(kMaxLineBytes + 2) || m_pos == m_buffer.size())
        return false;
    if (m_encoding == InputEncoding::Undecided)
        decideEncoding();
    line.problem.clear();
    line.fields.clear();
    return takeSplitLine(line) || takeRefusedLine(line);
}

// A byte-order mark tells UTF-8 and UTF-16 before any line is read.
void BatchReader::readStart()
{
    m_started = true;
    fill(3);
    const std::string_view start(m_buffer);
    if (start.substr(0, 3) == "\xEF\xBB\xBF") {
        m_encoding = InputEncoding::Utf8WithBom;
        m_pos = 3;
    } else if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") {
        m_encoding = InputEncoding::Utf16;
    }
}

// A line is tab-separated when its tabs split it as quoting allows; else comma-separated, where a tab in a
// quoted cell would otherwise have split it. False, with nothing taken, when neither splits it.
bool BatchReader::takeSplitLine(InputLine& line)
{
    std::size_t next = 0;
    bool clean = true;
    const Split byTab = split('\t', line, next, clean);
    const bool tabSeparated = byTab == Split::Done && line.fields.size() > 1;
    if (tabSeparated && clean) {
        m_pos = next;
        return true;
    }
    std::vector<std::string> tabFields = std::move(line.fields);
    const std::size_t tabNext = next;
    line.fields.clear();
    m_lastSplit = split(',', line, next, clean);
    if (m_lastSplit == Split::Done) {
        m_pos = next;
        return true;
    }
    if (tabSeparated) {
        line.fields = std::move(tabFields);
        m_pos = tabNext;
        return true;
    }
    line.fields.clear();
    return false;
}

// A line that could not be split: its bytes as far as they are kept, and why. Only the line that opened an
// unclosed quote is lost; the lines after it are read as lines of their own.
bool BatchReader::takeRefusedLine(InputLine& line)
{
    const std::string_view rest = window(kMaxLineBytes + 1);
    const std::size_t lineEnd = std::find_if(rest.begin(), rest.end(), isLineEnd) - rest.begin();
    if (m_lastSplit == Split::Unclosed && lineEnd <= kMaxLineBytes) {
        line.fields.emplace_back(rest.substr(0, lineEnd));
        line.problem = "a quote that is not closed";
        m_pos += lineEnd;
        consumeLineEnd(m_pos);
        return true;
    }
    line.fields.emplace_back(rest.substr(0, kMaxLineBytes));
    line.problem = "longer than " + std::to_string(kMaxLineBytes) + " bytes";
    skipPastLineEnd();
    return m_failure.empty();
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
        const std::size_t had = m_buffer.size();
        m_buffer.resize(had + kReadChunk);
        const ssize_t count = read(m_fd, m_buffer.data() + had, kReadChunk);
        m_buffer.resize(had + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            m_failure = std::strerror(errno);
        if (count <= 0)
            m_atEnd = true;
    }
    return m_failure.empty();
}

std::string_view BatchReader::window(std::size_t length) const
{
    return std::string_view(m_buffer).substr(m_pos, length);
}

// Quoting as spreadsheets write it: a field that begins with a quote runs to the next lone quote and may hold
// separators and line ends; a doubled quote inside stands for one; what follows the closing quote up to the
// separator is kept as it stands, and so is a quote inside an unquoted field. A line is clean when no text
// follows a closing quote.
BatchReader::Split BatchReader::split(char separator, InputLine& line, std::size_t& next, bool& clean) const
{
    clean = true;
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
    State state = State::FieldStart;
    const std::string_view bytes = window(kMaxLineBytes + 2);
    std::string field;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > kMaxLineBytes)
            return state == State::Quoted ? Split::Unclosed : Split::TooLong;
        const char c = bytes[i];
        if (state == State::Quoted) {
            if (c == '"')
                state = State::QuoteInQuoted;
            else
                field += c;
            continue;
        }
        if (state == State::QuoteInQuoted) {
            state = State::Unquoted;
            if (c == '"') {
                field += c;
                state = State::Quoted;
                continue;
            }
            clean = clean && (c == separator || isLineEnd(c));
        }
        if (c == separator) {
            line.fields.push_back(std::move(field));
            field.clear();
            state = State::FieldStart;
        } else if (isLineEnd(c)) {
            line.fields.push_back(std::move(field));
            next = m_pos + i;
            consumeLineEnd(next);
            return Split::Done;
        } else if (c == '"' && state == State::FieldStart) {
            state = State::Quoted;
        } else {
            field += c;
            state = State::Unquoted;
        }
    }
    // The input ends here.
    if (bytes.size() > kMaxLineBytes)
        return state == State::Quoted ? Split::Unclosed : Split::TooLong;
    if (state == State::Quoted)
        return Split::Unclosed;
    line.fields.push_back(std::move(field));
    next = m_pos + bytes.size();
    return Split::Done;
}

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
    const std::string_view sample = window(ahead + kSampleBytes).substr(ahead);
    const bool complete = m_atEnd && m_pos + ahead + sample.size() == m_buffer.size();
    m_encoding = utf8Errors(sample, complete) <= gbkErrors(sample, complete) ? InputEncoding::Utf8
                                                                             : InputEncoding::Gbk;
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
