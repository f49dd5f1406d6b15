// The service's watch on the launcher's lock file.
#include "service/use_watch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

namespace service {
namespace {

constexpr std::chrono::milliseconds kPeriod{500};

} // namespace

UseWatch::UseWatch(std::string lockFile, std::function<void()> onUnused) : m_onUnused(std::move(onUnused))
{
    m_fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (m_fd < 0) {
        m_onUnused();
        return;
    }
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
    if (m_fd >= 0)
        ::close(m_fd);
}

void UseWatch::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, kPeriod, [this] { return m_quit; })) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_onUnused();
            return;
        }
    }
}

} // namespace service
