// A worker thread that lives as long as its owner and runs the work handed to it, one piece at a time.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class WorkerThread
{
public:
    WorkerThread();
    // Waits for the work under way to end, which its owner has stopped before, and ends the thread.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Hands work to the thread and returns at once; work handed over before and not yet begun is dropped.
    void run(std::function<void()> work);
    // Whether work is under way or waiting to begin.
    bool busy() const;

private:
    void serve();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_next;
    bool m_working = false;
    bool m_ending = false;
    std::thread m_thread; // last, so that it starts once the rest is in place
};
