// Decoding the batch command's input with glibc's iconv, code page 936 being GBK as Windows writes it.
#include "batch/batch_decoder.h"

#include "places/utf8.h"

namespace batch {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr char kReplacement[] = "\uFFFD";

} // namespace

BatchDecoder::BatchDecoder() : m_gbk(iconv_open("UTF-8", "CP936"))
{
}

BatchDecoder::~BatchDecoder()
{
    if (m_gbk != kNoConverter)
        iconv_close(m_gbk);
}

bool BatchDecoder::decode(std::string_view bytes, InputEncoding encoding, std::string& utf8)
{
    utf8.clear();
    if (encoding != InputEncoding::Gbk) {
        if (!places::isValidUtf8(bytes))
            return false;
        utf8.assign(bytes);
        return true;
    }
    return convertGbk(bytes, utf8);
}

std::string BatchDecoder::show(std::string_view bytes, InputEncoding encoding)
{
    std::string utf8;
    while (!bytes.empty()) {
        if (encoding == InputEncoding::Gbk) {
            if (convertGbk(bytes, utf8))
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

bool BatchDecoder::convertGbk(std::string_view& bytes, std::string& utf8)
{
    if (m_gbk == kNoConverter)
        return false;
    iconv(m_gbk, nullptr, nullptr, nullptr, nullptr);
    // No byte of GBK becomes more than three of UTF-8 (the euro sign, 0x80, does).
    const std::size_t had = utf8.size();
    utf8.resize(had + bytes.size() * 3);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* out = utf8.data() + had;
    std::size_t outLeft = utf8.size() - had;
    const std::size_t result = iconv(m_gbk, &in, &inLeft, &out, &outLeft);
    utf8.resize(utf8.size() - outLeft);
    bytes.remove_prefix(bytes.size() - inLeft);
    return result != static_cast<std::size_t>(-1);
}

} // namespace batch
