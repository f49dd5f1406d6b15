// The worker threads behind "GET": one new thread per query, and only the newest reaches the window.
#include "query_runner.h"

#include <system_error>
#include <thread>

#include <QWidget>

#include "gui_caller.h"
#include "qt_result_view.h"
#include "query_worker.h"
#include "window_view.h"

namespace {

// The page counters as a worker reaches them: through the GUI thread, so that a stopped worker never
// publishes a count.
class WorkerPageCounters : public query::PageCounters
{
public:
    WorkerPageCounters(WindowView& window, GuiCaller& caller, QtResultView& view)
        : m_window(window), m_caller(caller), m_view(view)
    {
    }

    // The engine reads the page once, as its listing begins. The listing claims the list on the same visit
    // to the GUI thread, so that a paging click comes before both or after both: the page it reads is the
    // one the label shows, or a later click's fill overtakes it.
    int32_t currentPage() override
    {
        int32_t page = 0;
        m_caller.call([&] {
            m_view.claimList();
            page = m_window.currentPage();
        });
        return page;
    }

    void publishTotalPages(int32_t totalPages) override
    {
        m_caller.call([&] { m_window.publishTotalPages(totalPages); });
    }

private:
    WindowView& m_window;
    GuiCaller& m_caller;
    QtResultView& m_view;
};

} // namespace

QueryRunner::QueryRunner(QWidget& window, WindowView& view, const query::PostcodeService& service)
    : m_window(window), m_view(view), m_service(service)
{
}

QueryRunner::~QueryRunner()
{
    stop();
    waitForWorkers(std::chrono::seconds(2));
}

void QueryRunner::start()
{
    stop();
    auto caller = std::make_shared<GuiCaller>(&m_window);
    auto view = std::make_shared<QtResultView>(m_view, caller);
    auto counters = std::make_shared<WorkerPageCounters>(m_view, *caller, *view);
    auto service = std::make_shared<query::PostcodeService>(m_service);
    service->setStopSignal(caller->stopSignal());
    auto workers = m_workers;
    {
        std::lock_guard<std::mutex> lock(workers->mutex);
        ++workers->running;
    }
    try {
        std::thread([this, caller, view, counters, service, workers]() mutable {
            query::runQueryWorker(*view, *service, *counters, *caller->stopSignal());
            // Only a worker that was not stopped is still the window's query: a stopped one's call is
            // dropped, so that its end, which may come after a newer worker's start, changes nothing.
            caller->post([this] { queryEnded(); });
            // What the worker held goes before it counts as ended: the window may go right after.
            counters.reset();
            view.reset();
            caller.reset();
            service.reset();
            {
                std::lock_guard<std::mutex> lock(workers->mutex);
                --workers->running;
            }
            workers->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(workers->mutex);
        --workers->running;
        return;
    }
    m_current = std::move(caller);
    m_window.setCursor(Qt::BusyCursor);
}

void QueryRunner::stop()
{
    if (m_current) {
        m_current->stop();
        queryEnded();
    }
}

void QueryRunner::queryEnded()
{
    m_current.reset();
    m_window.unsetCursor();
}

bool QueryRunner::running() const
{
    std::lock_guard<std::mutex> lock(m_workers->mutex);
    return m_workers->running > 0;
}

bool QueryRunner::waitForWorkers(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_workers->mutex);
    return m_workers->ended.wait_for(lock, timeout, [this] { return m_workers->running == 0; });
}
