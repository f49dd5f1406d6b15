// OpenCC behind one lock: its converter is opened once and not documented as safe to share between threads.
#include "places/traditional_folding.h"

#include <opencc.h>

#include <cstdlib>
#include <mutex>

#include "places/utf8.h"

namespace places {
namespace {

class Converter
{
public:
    Converter() : m_handle(opencc_open(OPENCC_DEFAULT_CONFIG_TRAD_TO_SIMP)) {}
    ~Converter()
    {
        if (isOpen())
            opencc_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool isOpen() const { return m_handle != reinterpret_cast<opencc_t>(-1); }

    std::string convert(std::string_view utf8)
    {
        // OpenCC reads past the end of malformed UTF-8, and up to a NUL whatever length it is given.
        const std::string text(utf8);
        if (!isOpen() || text.empty() || !isValidUtf8(text) || text.find('\0') != std::string::npos)
            return text;
        const std::lock_guard<std::mutex> lock(m_mutex);
        char* converted = opencc_convert_utf8(m_handle, text.c_str(), text.size());
        if (converted == nullptr)
            return text;
        std::string result(converted);
        opencc_convert_utf8_free(converted);
        return result;
    }

private:
    std::mutex m_mutex;
    opencc_t m_handle;
};

Converter& converter()
{
    static Converter instance;
    return instance;
}

} // namespace

std::string foldTraditional(std::string_view utf8)
{
    return converter().convert(utf8);
}

bool canFoldTraditional()
{
    return converter().isOpen();
}

} // namespace places
