// The worker thread behind "GET" or the paging buttons: kept waiting between pieces of work, since a thread
// woken costs no more than one started, and one thread per kind of work keeps its view its own.
#include "worker_thread.h"

WorkerThread::WorkerThread() : m_thread([this] { serve(); })
{
}

WorkerThread::~WorkerThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
        m_next = nullptr;
    }
    m_changed.notify_all();
    m_thread.join();
}

void WorkerThread::run(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_next = std::move(work);
    }
    m_changed.notify_all();
}

bool WorkerThread::busy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_working || m_next != nullptr;
}

void WorkerThread::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_ending || m_next != nullptr; });
        if (m_ending)
            return;
        std::function<void()> work = std::move(m_next);
        m_next = nullptr;
        m_working = true;
        lock.unlock();
        work();
        // What the work held goes before it counts as done: the window may go right after.
        work = nullptr;
        lock.lock();
        m_working = false;
    }
}
