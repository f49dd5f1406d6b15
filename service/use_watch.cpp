// The service's watch on the launcher's lock files: the one it was started with, and any that a launcher
// made in its place later.
#include "service/use_watch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace service {
namespace {

constexpr std::chrono::milliseconds kPeriod{500};

int openLockFile(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

bool sameFile(int fd, const struct stat& other)
{
    struct stat status
    {
    };
    return ::fstat(fd, &status) == 0 && status.st_dev == other.st_dev && status.st_ino == other.st_ino;
}

} // namespace

UseWatch::UseWatch(std::string lockFile, std::function<void()> onUnused)
    : m_path(std::move(lockFile)), m_onUnused(std::move(onUnused))
{
    const int fd = openLockFile(m_path);
    if (fd < 0) {
        m_onUnused();
        return;
    }
    m_files.push_back(fd);
    m_watching = true;
    m_thread = std::thread(&UseWatch::run, this);
}

UseWatch::~UseWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : m_files)
        ::close(fd);
}

void UseWatch::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, kPeriod, [this] { return m_quit; })) {
        watchFileAtPath();
        if (!takeEveryLock())
            continue;
        // A launcher may have made its file just now; looked at again with every lock held, no window
        // can come later to the files watched.
        if (!watchFileAtPath()) {
            m_onUnused();
            return;
        }
        for (int fd : m_files)
            ::flock(fd, LOCK_UN);
    }
}

// A launcher that found no lock file made one: its windows lock that one. True when it is watched now.
bool UseWatch::watchFileAtPath()
{
    struct stat status
    {
    };
    if (::lstat(m_path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        std::any_of(m_files.begin(), m_files.end(), [&status](int fd) { return sameFile(fd, status); }))
        return false;
    const int fd = openLockFile(m_path);
    if (fd < 0)
        return false;
    m_files.push_back(fd);
    return true;
}

// True with every file locked when no window holds any; otherwise none stays locked.
bool UseWatch::takeEveryLock()
{
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (::flock(m_files[i], LOCK_EX | LOCK_NB) != 0) {
            for (std::size_t j = 0; j < i; ++j)
                ::flock(m_files[j], LOCK_UN);
            return false;
        }
    }
    return true;
}

} // namespace service
