// The launcher's clock and the limits of its waits, one place for all of them.
#pragma once

#include <algorithm>
#include <chrono>

namespace launcher {

using Clock = std::chrono::steady_clock;

// The port of the bundled service on 127.0.0.1 when the program asks it there, else 0.
constexpr int kServicePort = SERVICE_PORT;
constexpr std::chrono::seconds kServiceStartLimit{15};
// How long a service that is ending may keep the lock before a window may rely on the lock again.
constexpr std::chrono::seconds kLockWaitLimit{10};
// A whole probe, from connecting to the last byte of the answer; a service answers in milliseconds.
constexpr std::chrono::seconds kProbeLimit{3};
// Another launcher starting the service holds the start lock for at most a probe, the start and a probe.
constexpr std::chrono::seconds kStartLockWaitLimit = kServiceStartLimit + 3 * kProbeLimit;
constexpr std::chrono::milliseconds kPollPeriod{50};

inline std::chrono::milliseconds remaining(Clock::time_point deadline)
{
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

} // namespace launcher
