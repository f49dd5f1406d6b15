// Where the batch command's records come from: a text file of lines and fields, or a spreadsheet's sheet. A
// record is one row of the user's table, kept as its bytes stand until a worker decodes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace batch {

enum class InputEncoding {
    Undecided, // nothing past ASCII seen yet: read as UTF-8, which it is
    Utf8,
    Utf8WithBom,
    Gbk,
    Utf16, // converted to UTF-8 as it is read
};

// A record that could not be read as the file's records are has a problem, and its line's cells as far as
// they were kept.
struct InputRecord
{
    std::vector<std::string> fields;
    std::string problem;
    std::uint64_t line = 0; // the first line of the input it stands on, counted from 1
};

class RecordSource
{
public:
    virtual ~RecordSource() = default;

    // The next record; false at the end of the input or when reading failed.
    virtual bool next(InputRecord& record) = 0;

    // The input's encoding as far as it is told; each record is still decoded on its own.
    virtual InputEncoding encoding() const = 0;

    // Empty unless reading failed; then why.
    virtual const std::string& failure() const = 0;

    // How far through the input the records returned reach, in bytes, and in lines.
    virtual std::uint64_t bytesDone() const = 0;
    virtual std::uint64_t linesDone() const = 0;

    // The number of columns most records have, and what joins a record's fields where they are more: the
    // fields past the columns are an address's own text split where it held the separator.
    virtual std::size_t columns() const = 0;
    virtual char separator() const = 0;
};

} // namespace batch
