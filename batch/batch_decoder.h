// A line's bytes as UTF-8: checked when the input is UTF-8, converted when it is GBK; and, for a line that
// cannot be read, a lenient form that shows it. One decoder per thread.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

#include "batch/batch_reader.h"

namespace batch {

class BatchDecoder
{
public:
    BatchDecoder();
    ~BatchDecoder();
    BatchDecoder(const BatchDecoder&) = delete;
    BatchDecoder& operator=(const BatchDecoder&) = delete;

    // The text as UTF-8 into utf8; false when its bytes are not of the encoding.
    bool decode(std::string_view bytes, InputEncoding encoding, std::string& utf8);

    // The text as UTF-8 whatever its bytes: U+FFFD for each byte that is not of the encoding.
    std::string show(std::string_view bytes, InputEncoding encoding);

private:
    // Appends what converts from the start of bytes; the bytes that did not, from the first that failed.
    bool convertGbk(std::string_view& bytes, std::string& utf8);

    iconv_t m_gbk;
};

} // namespace batch
