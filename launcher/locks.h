// The launcher's locks: one start at a time, and a shared lock for each window that uses the service.
#pragma once

#include <chrono>
#include <string>

namespace launcher {

// The file opened for locking, a regular file of this user's; -1 with the reason otherwise.
int openLockFile(const std::string& path, std::string& problem);

// Takes the lock (LOCK_SH or LOCK_EX) within the limit; false when it is held longer.
bool takeLock(int fd, int operation, std::chrono::seconds limit);

} // namespace launcher
