// Reading the keeper's report pipe to its end within a second.
#include "log_tail.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "timing.h"

namespace launcher {

// Collects everything until the keeper closes its end, a read fails, or one second has passed in
// all; a negative pipe gives an empty report.
StartReport readReport(pid_t service, int reportPipe)
{
    StartReport report;
    if (reportPipe < 0)
        return report;
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        pollfd wanted{reportPipe, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, static_cast<int>(remaining(deadline).count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t received = ::read(reportPipe, buffer, sizeof buffer);
        if (received <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(received));
    }
    const std::string head = "postcode-service[" + std::to_string(service) + "]: ";
    // Only lines ended by a newline count: a trailing piece the keeper was still writing is
    // dropped.
    for (std::size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = bytes.substr(start, end - start);
        // For service 42, "postcode-service[42]: listening on …" is kept as "listening on …";
        // lines with any other head are ignored.
        if (line.rfind(kLogNote, 0) == 0)
            report.notes.push_back(line);
        else if (line.rfind(head, 0) == 0)
            report.serviceLines.push_back(line.substr(head.size()));
    }
    return report;
}

std::string lastLines(const StartReport& report, std::size_t count)
{
    const std::vector<std::string>& lines = report.serviceLines;
    std::string tail;
    // With 8 lines and count 5 the loop starts at index 3; with 2 lines it starts at 0 and returns
    // both.
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        tail += lines[i] + "\n";
    return tail;
}

} // namespace launcher
