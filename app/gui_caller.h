// The one place where a worker's calls cross to the GUI thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "query/stop_signal.h"

class QObject;

// One caller serves one worker thread for as long as the window lives; the thread's work comes in jobs. Each
// call runs on the GUI thread, one at a time and in the order issued. A job's stop is the one way its work
// is held off: it raises the job's signal, which the worker and its transfers watch, releases the calls
// that wait, drops the posted ones that have not run, and runs the stop hooks; from then on every call and
// post of the job is dropped, so that a stopped job never touches the window again.
class GuiCaller : public std::enable_shared_from_this<GuiCaller>
{
public:
    using Done = std::function<void()>;
    using Job = std::shared_ptr<const query::StopSignal>;

    // context lives on the GUI thread and outlives every call that is not stopped.
    explicit GuiCaller(QObject* context);

    // GUI thread only: stops the job begun before, if any, and begins the next; its signal goes to the worker
    // with the work.
    Job beginJob();
    // GUI thread only: stops the current job.
    void stop();
    // GUI thread only: something to undo when the current job stops, e.g. closing a box it opened.
    void addStopHook(std::function<void()> hook);

    // Worker thread only, for the job begun with job: runs task on the GUI thread; false when dropped.
    bool call(const Job& job, const std::function<void()>& task);
    // As call, but the call ends only when the task calls done (for instance when a box is dismissed).
    bool callUntilDone(const Job& job, const std::function<void(Done done)>& task);
    // As call, in the same order with the other calls, but without waiting for the task: for calls whose
    // effect the worker does not look at. The task must own what it uses.
    bool post(const Job& job, std::function<void()> task);

private:
    struct PendingCall
    {
        bool finished = false;
    };

    QObject* m_context;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::shared_ptr<query::StopSignal> m_current; // GUI thread only
    std::vector<std::function<void()>> m_stopHooks;
};
