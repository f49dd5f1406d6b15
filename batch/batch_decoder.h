// A record's bytes as UTF-8, each record read on its own: UTF-8 where it is valid UTF-8, else GBK; and, for a
// record that is neither, a lenient form that shows it. One decoder per thread.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>
#include <vector>

#include "batch/record_source.h"

namespace batch {

// How a record's bytes were read.
enum class LineReading {
    Ascii,
    Utf8,
    Gbk,
    Neither, // not UTF-8, not GBK
};

// An iconv converter, closed with its owner.
class Converter
{
public:
    Converter(const char* to, const char* from);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const;

    enum class Result {
        Done,
        Incomplete, // in ends inside a character
        Invalid,    // in begins with bytes that are not of the encoding
    };
    // Appends to out what converts from the front of in, and leaves in what did not.
    Result convert(std::string_view& in, std::string& out);

private:
    iconv_t m_handle;
};

class BatchDecoder
{
public:
    BatchDecoder();

    // The fields as UTF-8 into utf8, all read the same way; Neither when they are not UTF-8 and not GBK.
    LineReading decode(const std::vector<std::string>& fields, std::vector<std::string>& utf8);

    // The text as UTF-8 whatever its bytes: U+FFFD for each byte that is not of the encoding.
    std::string show(std::string_view bytes, InputEncoding encoding);

private:
    bool convertGbk(std::string_view bytes, std::string& utf8);

    Converter m_gbk;
};

} // namespace batch
