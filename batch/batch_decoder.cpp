// Decoding the batch command's records with glibc's iconv, code page 936 being GBK as Windows writes it.
#include "batch/batch_decoder.h"

#include <algorithm>
#include <cerrno>

#include "places/utf8.h"

namespace batch {
namespace {

// iconv_open returns this value on failure, so the destructor and valid() compare the handle
// against it.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr char kReplacement[] = "\uFFFD";

} // namespace

Converter::Converter(const char* to, const char* from) : m_handle(iconv_open(to, from))
{
}

Converter::~Converter()
{
    if (m_handle != kNoConverter)
        iconv_close(m_handle);
}

bool Converter::valid() const
{
    return m_handle != kNoConverter;
}

Converter::Result Converter::convert(std::string_view& in, std::string& out)
{
    if (!valid())
        return Result::Invalid;
    // Calling iconv with null buffers resets its shift state, so a call that stopped mid-character
    // leaves nothing behind for the next one.
    iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
    // No byte of GBK or UTF-16 becomes more than three of UTF-8 (GBK's euro sign, 0x80, does).
    const std::size_t had = out.size();
    out.resize(had + in.size() * 3);
    char* from = const_cast<char*>(in.data());
    std::size_t fromLeft = in.size();
    char* to = out.data() + had;
    std::size_t toLeft = out.size() - had;
    const std::size_t result = iconv(m_handle, &from, &fromLeft, &to, &toLeft);
    // errno is saved at once, before the resizes below could change it.
    const int error = errno;
    // out is cut back to what iconv wrote, and in keeps only what it did not consume: of 5 input
    // bytes with 3 converted, 2 stay in in for the caller.
    out.resize(out.size() - toLeft);
    in.remove_prefix(in.size() - fromLeft);
    if (result != static_cast<std::size_t>(-1))
        return Result::Done;
    // EINVAL means the input ends inside a character; every other error counts as Invalid.
    return error == EINVAL ? Result::Incomplete : Result::Invalid;
}

BatchDecoder::BatchDecoder() : m_gbk("UTF-8", "CP936")
{
}

LineReading BatchDecoder::decode(const std::vector<std::string>& fields, std::vector<std::string>& utf8)
{
    utf8.resize(fields.size());
    // ASCII is tested first because it is also valid UTF-8, and it is reported on its own as
    // Ascii.
    if (std::all_of(fields.begin(), fields.end(),
                    [](const std::string& field) { return places::isAscii(field); })) {
        std::copy(fields.begin(), fields.end(), utf8.begin());
        return LineReading::Ascii;
    }
    if (std::all_of(fields.begin(), fields.end(),
                    [](const std::string& field) { return places::isValidUtf8(field); })) {
        std::copy(fields.begin(), fields.end(), utf8.begin());
        return LineReading::Utf8;
    }
    // One field that does not convert makes the whole record Neither, and utf8 then holds partial
    // output.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        utf8[i].clear();
        if (!convertGbk(fields[i], utf8[i]))
            return LineReading::Neither;
    }
    return LineReading::Gbk;
}

std::string BatchDecoder::show(std::string_view bytes, InputEncoding encoding)
{
    std::string utf8;
    while (!bytes.empty()) {
        if (encoding == InputEncoding::Gbk) {
            // On Done every byte was converted; otherwise in now begins at the byte that failed,
            // which becomes one U+FFFD, and conversion resumes past it.
            if (m_gbk.convert(bytes, utf8) == Converter::Result::Done)
                break;
        } else if (const std::size_t length = places::utf8CharacterLength(bytes); length > 0) {
            utf8 += bytes.substr(0, length);
            bytes.remove_prefix(length);
            continue;
        }
        utf8 += kReplacement;
        bytes.remove_prefix(1);
    }
    return utf8;
}

bool BatchDecoder::convertGbk(std::string_view bytes, std::string& utf8)
{
    return m_gbk.convert(bytes, utf8) == Converter::Result::Done;
}

} // namespace batch
