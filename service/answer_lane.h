// The lane of costly answers: requests that may cost more than an ordinary page are worked out here, one at
// a time and at a lower priority, so that they never take the server's own thread from the others.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace service {

class AnswerLane
{
public:
    // Work waiting beyond this is refused: a client sending costly requests faster than they are answered
    // gets refusals, not an ever longer queue.
    static constexpr std::size_t kQueueLimit = 16;

    AnswerLane();
    // Does the work queued so far, then ends its thread.
    ~AnswerLane();
    AnswerLane(const AnswerLane&) = delete;
    AnswerLane& operator=(const AnswerLane&) = delete;

    // Queues the work; false when the queue is full.
    bool submit(std::function<void()> work);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace service
