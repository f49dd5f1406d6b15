// Lock files opened without following links and taken with flock within a limit.
#include "locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "file_descriptor.h"
#include "timing.h"

namespace launcher {

// Returns an open descriptor that the caller then owns and must close, or -1 with the reason in
// problem.
int openLockFile(const std::string& path, std::string& problem)
{
    // O_NOFOLLOW refuses a link at the path, and mode 0600 applies only when the file is created.
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat status
    {
    };
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
        problem = std::strerror(errno);
        return -1;
    }
    // On either refusal the FileDescriptor closes the opened file as it goes out of scope.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::getuid()) {
        problem = "not a file of this user's";
        return -1;
    }
    return fd.release();
}

bool takeLock(int fd, int operation, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    // Polls without blocking every kPollPeriod, so the wait ends by the deadline; any flock
    // failure, not only a held lock, is retried until then.
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(kPollPeriod);
    }
    return true;
}

} // namespace launcher
