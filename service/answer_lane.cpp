// One worker thread with a bounded queue, niced so that the scheduler prefers the server's thread.
#include "service/answer_lane.h"

#include <sys/resource.h>
#include <unistd.h>

namespace service {
namespace {

constexpr int kLowerPriority = 10;

} // namespace

AnswerLane::AnswerLane() : m_thread(&AnswerLane::run, this)
{
}

AnswerLane::~AnswerLane()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool AnswerLane::submit(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.size() >= kQueueLimit)
            return false;
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
    return true;
}

void AnswerLane::run()
{
    // On Linux a thread's nice value is its own.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowerPriority);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        std::function<void()> work = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

} // namespace service
