// Ends the service when nothing uses it any more: each window the launcher opens holds a shared lock on a
// file, and the service ends once it can take that lock for itself.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace service {

class UseWatch
{
public:
    // Calls onUnused, once, from a thread of its own, as soon as no process holds a shared lock on the
    // file (within a period); the lock is then held until the process ends, so that a launcher coming
    // late waits for the service to be gone before it starts another. The file is watched as the file it
    // was at the start; when another file takes its place (the first was deleted), the windows that lock
    // the newer one count as well.
    UseWatch(std::string lockFile, std::function<void()> onUnused);
    ~UseWatch();
    UseWatch(const UseWatch&) = delete;
    UseWatch& operator=(const UseWatch&) = delete;

    // False when the file cannot be opened; then onUnused is called at once.
    bool isWatching() const { return m_watching; }

private:
    void run();
    bool watchFileAtPath();
    bool takeEveryLock();

    std::string m_path;
    bool m_watching = false;
    std::vector<int> m_files;
    std::function<void()> m_onUnused;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace service
