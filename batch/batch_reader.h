// The batch command's text input split into records: the fields of a tab- or comma-separated table with
// quoting as spreadsheets write it, or one address a line; the file's separator and columns told from its
// first lines, each record bounded in length; and the input's encoding, told apart by its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_decoder.h"
#include "batch/record_source.h"

namespace batch {

class BatchReader : public RecordSource
{
public:
    // A record's bytes without its line end: anything longer is reported, never held.
    static constexpr std::size_t kMaxLineBytes = 4096;

    explicit BatchReader(int fd); // not owned; read until its end
    BatchReader(const BatchReader&) = delete;
    BatchReader& operator=(const BatchReader&) = delete;

    bool next(InputRecord& record) override;

    // Decided by the first bytes past ASCII, from a sample of the input that begins with them.
    InputEncoding encoding() const override { return m_encoding; }
    const std::string& failure() const override { return m_failure; }
    std::uint64_t bytesDone() const override { return m_bufferOffset + m_pos; }
    std::uint64_t linesDone() const override { return m_lines; }
    std::size_t columns() const override { return m_columns; }
    char separator() const override { return m_separator; }

    // What a split found, for the record at the reader's position.
    enum class Split {
        Done,     // a record: its fields, and where the next begins
        Unclosed, // the input or the limit ends inside a quoted field
        TooLong,  // no line end within kMaxLineBytes
    };
    struct Cut
    {
        Split split = Split::Done;
        std::size_t length = 0;   // with its line end
        std::size_t lineEnds = 0; // inside quoted fields: the lines it spans past its first
        bool clean = true;        // no text after a closing quote
    };
    // Quoting as spreadsheets write it, for bytes that begin a record; kNoSeparator splits no field.
    static Cut split(std::string_view bytes, char separator, std::vector<std::string>& fields);
    static constexpr char kNoSeparator = '\n'; // a line end is never a field's separator

private:
    void readStart();
    bool takeRecord(InputRecord& record);
    bool takeOtherSeparator(InputRecord& record);
    void takeBrokenLine(InputRecord& record, std::size_t lineEnd);
    void takeTooLong(InputRecord& record);
    void decideLayout();
    bool fill(std::size_t wanted);
    bool readMore();
    std::string_view window(std::size_t length) const;
    void decideEncoding();
    void skipPastLineEnd();
    void consumeLineEnd(std::size_t& position) const;

    int m_fd;
    std::string m_buffer;
    std::size_t m_pos = 0;            // the next record's first byte in m_buffer
    std::uint64_t m_bufferOffset = 0; // of m_buffer[0] in the input (as UTF-8, for UTF-16 input)
    std::uint64_t m_checkedUpTo = 0;  // the input holds nothing past ASCII before this offset
    std::uint64_t m_lines = 0;
    bool m_atEnd = false;
    bool m_started = false;
    InputEncoding m_encoding = InputEncoding::Undecided;
    char m_separator = kNoSeparator;
    std::size_t m_columns = 1;
    std::string m_failure;
    // UTF-16 input: its bytes not yet converted, and the converter.
    std::string m_raw;
    std::unique_ptr<Converter> m_utf16;
};

} // namespace batch
