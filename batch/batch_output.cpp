// The batch command's text output: rows written to a file descriptor as they come, after the format's start.
#include "batch/batch_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace batch {

TextOutput::TextOutput(int fd, BatchFormat::Kind kind) : m_fd(fd), m_format(kind)
{
}

bool TextOutput::write(const Row& row, std::size_t codeColumn)
{
    m_row.clear();
    m_format.append(row, codeColumn, m_row);
    return write(m_row);
}

bool TextOutput::write(std::string_view bytes)
{
    if (!m_started) {
        m_started = true;
        if (!writeAll(m_format.start()))
            return false;
    }
    return writeAll(bytes);
}

// An empty input still gives a CSV file its byte-order mark.
bool TextOutput::close()
{
    return write(std::string_view());
}

bool TextOutput::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            m_failure = std::string("cannot write the output: ") + std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace batch
