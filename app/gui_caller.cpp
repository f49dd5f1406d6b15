// Calls from a worker thread carried out on the GUI thread, waited for or posted, and the stop that ends
// them.
#include "gui_caller.h"

#include <QMetaObject>
#include <QObject>

GuiCaller::GuiCaller(QObject* context) : m_context(context)
{
}

GuiCaller::Job GuiCaller::beginJob()
{
    stop();
    m_current = std::make_shared<query::StopSignal>();
    return m_current;
}

void GuiCaller::stop()
{
    if (!m_current)
        return;
    {
        // Raised under the lock, so that a call about to wait sees it or is woken by the notification.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_current->request();
    }
    m_wakeUp.notify_all();
    auto hooks = std::move(m_stopHooks);
    m_stopHooks.clear();
    for (auto& hook : hooks)
        hook();
}

void GuiCaller::addStopHook(std::function<void()> hook)
{
    m_stopHooks.push_back(std::move(hook));
}

bool GuiCaller::call(const Job& job, const std::function<void()>& task)
{
    return callUntilDone(job, [&task](Done done) {
        task();
        done();
    });
}

bool GuiCaller::callUntilDone(const Job& job, const std::function<void(Done)>& task)
{
    auto pending = std::make_shared<PendingCall>();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (job->requested())
        return false;
    // Posted under the lock: once the job's stop has returned, nothing of it reaches the context any more.
    QMetaObject::invokeMethod(
        m_context,
        [self = shared_from_this(), job, pending, task] {
            if (job->requested())
                return;
            task([self, pending] {
                {
                    std::lock_guard<std::mutex> lock(self->m_mutex);
                    pending->finished = true;
                }
                self->m_wakeUp.notify_all();
            });
        },
        Qt::QueuedConnection);
    m_wakeUp.wait(lock, [&] { return pending->finished || job->requested(); });
    return pending->finished;
}

bool GuiCaller::post(const Job& job, std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (job->requested())
        return false;
    QMetaObject::invokeMethod(
        m_context,
        [job, task = std::move(task)] {
            if (!job->requested())
                task();
        },
        Qt::QueuedConnection);
    return true;
}
