// The service's last words: what the keeper reports of the first service it started, read by the launcher
// itself, so that a failed start is explained even when the log cannot be written.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace launcher {

// The keeper's note that the log cannot be written starts so; the file and the reason follow.
constexpr const char* kLogNote = "the service's log cannot be written: ";

struct StartReport
{
    std::vector<std::string> serviceLines; // without their heads
    std::vector<std::string> notes;
};

// What the keeper reported on reportPipe until the first service (whose process id is service) listened or
// ended, waiting for the rest at most a second.
StartReport readReport(pid_t service, int reportPipe);

// The last count lines of the service, one a line.
std::string lastLines(const StartReport& report, std::size_t count);

} // namespace launcher
