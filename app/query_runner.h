// Starts the query worker behind "GET" on a thread of its own, and stops the one before it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "postcode_service.h"

class GuiCaller;
class QWidget;
class WindowView;

class QueryRunner
{
public:
    // window shows the busy cursor while a query runs and receives the workers' calls; view is the window as
    // they reach it. Both outlive the runner, and so does service, of which each worker asks a copy.
    QueryRunner(QWidget& window, WindowView& view, const query::PostcodeService& service);
    // Stops the running worker and gives the workers a moment to end.
    ~QueryRunner();

    // Stops the running query, if any, and starts a new one; returns at once. The window shows the busy
    // cursor until the query ends or is stopped.
    void start();
    void stop();
    // Whether a worker this runner started has not yet ended, stopped or not.
    bool running() const;
    // Waits until every worker this runner started has ended; false on time-out.
    bool waitForWorkers(std::chrono::milliseconds timeout);

private:
    // GUI thread only: the current query is over, and the window shows the normal cursor again.
    void queryEnded();

    struct WorkerCount
    {
        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
    };

    QWidget& m_window;
    WindowView& m_view;
    const query::PostcodeService& m_service;
    std::shared_ptr<GuiCaller> m_current;
    std::shared_ptr<WorkerCount> m_workers = std::make_shared<WorkerCount>();
};
