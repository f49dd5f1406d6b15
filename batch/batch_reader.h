// The batch command's input split into lines: one address, or the fields of a tab- or comma-separated line
// with quoting as spreadsheets write it, each line bounded in length; and the input's encoding, told apart by
// its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

enum class InputEncoding {
    Undecided, // nothing past ASCII seen yet: read as UTF-8, which it is
    Utf8,
    Utf8WithBom,
    Gbk,
    Utf16, // refused: the reader returns no line
};

// A line of the input as its bytes stand, before they are decoded. A line that could not be split has a
// problem, and in fields[0] its bytes as far as they were kept.
struct InputLine
{
    std::vector<std::string> fields;
    std::string problem;
};

class BatchReader
{
public:
    // A line's bytes without its line end: anything longer is reported, never held.
    static constexpr std::size_t kMaxLineBytes = 4096;

    explicit BatchReader(int fd); // not owned; read until its end
    BatchReader(const BatchReader&) = delete;
    BatchReader& operator=(const BatchReader&) = delete;

    // The next line; false at the end of the input, when reading failed, or for an input in UTF-16.
    bool next(InputLine& line);

    // Decided by the first bytes past ASCII, from a sample of the input that begins with them.
    InputEncoding encoding() const { return m_encoding; }

    // Empty unless reading failed; then what the system said.
    const std::string& failure() const { return m_failure; }

    // The input's bytes up to the end of the last line returned.
    std::uint64_t bytesDone() const { return m_bufferOffset + m_pos; }

private:
    enum class Split {
        Done,     // a line: its fields, and where the next begins
        Unclosed, // the input ends inside a quoted field
        TooLong,  // no line end within kMaxLineBytes
    };

    void readStart();
    bool takeSplitLine(InputLine& line);
    bool takeRefusedLine(InputLine& line);
    bool fill(std::size_t wanted);
    std::string_view window(std::size_t length) const;
    Split split(char separator, InputLine& line, std::size_t& next, bool& clean) const;
    void decideEncoding();
    void skipPastLineEnd();
    void consumeLineEnd(std::size_t& position) const;

    int m_fd;
    std::string m_buffer;
    std::size_t m_pos = 0;            // the next line's first byte in m_buffer
    std::uint64_t m_bufferOffset = 0; // of m_buffer[0] in the input
    std::uint64_t m_checkedUpTo = 0;  // the input holds nothing past ASCII before this offset
    bool m_atEnd = false;
    bool m_started = false;
    InputEncoding m_encoding = InputEncoding::Undecided;
    Split m_lastSplit = Split::Done; // of the comma-separated try at the line being taken
    std::string m_failure;
};

} // namespace batch
