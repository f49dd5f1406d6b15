// The engine's calls on the window, carried over to the GUI thread by the worker's caller.
#include "qt_result_view.h"

#include <QMessageBox>
#include <QPointer>

#include "query/gbk.h"

namespace {

QString fromGbk(const query::Text& text)
{
    return QString::fromStdString(query::utf8FromGbk(text));
}

} // namespace

QtResultView::QtResultView(WindowView& window, std::shared_ptr<GuiCaller> caller)
    : m_window(window), m_caller(std::move(caller))
{
}

void QtResultView::beginJob(GuiCaller::Job job, QueryTexts query, WindowView::Claim claim)
{
    m_job = std::move(job);
    m_query = std::move(query);
    m_claim = claim;
    m_knownRows = -1;
}

void QtResultView::endJob(std::function<void()> ended)
{
    m_caller->post(m_job, std::move(ended));
}

template <typename Task> bool QtResultView::postListCall(Task&& task)
{
    return m_caller->post(m_job, [window = &m_window, claim = m_claim, task = std::forward<Task>(task)] {
        task(*window, claim);
    });
}

void QtResultView::clearRows()
{
    postListCall([](WindowView& window, WindowView::Claim claim) { window.clearRows(claim); });
    // Only a claimed fill holds the list to itself; a discovery's probes share it with the paging fills.
    m_knownRows = m_claim != 0 ? 0 : -1;
}

int QtResultView::insertRow(int position, const query::Text& firstCell)
{
    const QString cell = fromGbk(firstCell);
    if (m_knownRows < 0) {
        int row = -1;
        m_caller->call(m_job, [&] { row = m_window.insertRow(m_claim, position, cell); });
        return row;
    }
    const bool posted = postListCall([position, cell](WindowView& window, WindowView::Claim claim) {
        window.insertRow(claim, position, cell);
    });
    if (!posted)
        return -1;
    const int row = qBound(0, position, m_knownRows);
    ++m_knownRows;
    return row;
}

void QtResultView::setCell(int row, int column, const query::Text& text)
{
    postListCall([row, column, cell = fromGbk(text)](WindowView& window, WindowView::Claim claim) {
        window.setCell(claim, row, column, cell);
    });
}

void QtResultView::deleteRow(int row)
{
    postListCall([row](WindowView& window, WindowView::Claim claim) { window.deleteRow(claim, row); });
    if (m_knownRows >= 0 && row >= 0 && row < m_knownRows)
        --m_knownRows;
}

// The box leaves the window usable; the worker waits until it is dismissed, or until its job is stopped,
// which closes the box. A fill whose claim is overtaken no longer speaks for the list, and shows none.
void QtResultView::showMessage(const query::Text& text)
{
    m_caller->callUntilDone(m_job, [window = &m_window, caller = m_caller, claim = m_claim,
                                    message = fromGbk(text)](GuiCaller::Done done) {
        if (!window->holdsList(claim)) {
            done();
            return;
        }
        QPointer<QMessageBox> box = WindowView::openMessage(message);
        QObject::connect(box, &QMessageBox::finished, box, [done] { done(); });
        caller->addStopHook([box] {
            if (box)
                box->close();
        });
    });
}

int32_t QtResultView::currentPage()
{
    int32_t page = 0;
    m_caller->call(m_job, [&] {
        m_claim = m_window.claimList();
        page = m_window.currentPage();
    });
    m_knownRows = -1;
    return page;
}

void QtResultView::publishTotalPages(int32_t totalPages)
{
    m_caller->call(m_job, [&] { m_window.publishTotalPages(totalPages); });
}
