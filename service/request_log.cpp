// The request log of the bundled service.
#include "service/request_log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>

namespace service {
namespace {

std::string utcTimestamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The milliseconds within the current second come from the same clock reading as the seconds,
    // ending a stamp shaped YYYY-MM-DDTHH:MM:SS.mmmZ. gmtime_r is used because write formats its
    // line outside the lock, from any of the server's threads.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

// The value with tabs, line breaks, other control characters and backslashes written as escapes, so
// that one request stays one line of five fields.
std::string escapeLogField(const std::string& value)
{
    std::string escaped;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

RequestLog::RequestLog(const std::string& path) : m_path(path), m_file(path, std::ios::binary | std::ios::app)
{
}

void RequestLog::write(const PageRequest& request)
{
    const std::string line = utcTimestamp() + '\t' + escapeLogField(request.pageText) + '\t' +
                             escapeLogField(request.places.province) + '\t' +
                             escapeLogField(request.places.city) + '\t' +
                             escapeLogField(request.places.county) + '\n';
    // The line is built before the lock is taken, so only the write itself is serialised across
    // threads.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared first so that an errno left by an earlier call is not reported as this write's
    // cause.
    errno = 0;
    m_file << line << std::flush;
    const bool failed = !m_file.good();
    // A failure is reported only when writing starts to fail, so a lasting failure prints one
    // message, and another comes only after a write succeeds and then fails again.
    if (failed && !m_failing)
        std::cerr << "postcode-service: cannot write the log file " << m_path << ": "
                  << (errno != 0 ? std::strerror(errno) : "write error") << std::endl;
    m_failing = failed;
    // The stream's failure state is reset so that the next request's line is attempted rather than
    // ignored by a failed stream.
    m_file.clear();
}

} // namespace service
