// The window as a worker thread sees it, the engine's view and page counters: built once per worker thread
// and used by that worker alone, it carries every call to the GUI thread through the worker's caller.
#pragma once

#include <cstdint>
#include <memory>

#include "gui_caller.h"
#include "query/page_counting.h"
#include "query/result_page.h"
#include "query_texts.h"
#include "window_view.h"

class QtResultView : public query::ResultView, public query::PageCounters
{
public:
    // window outlives every call of the caller that is not stopped.
    QtResultView(WindowView& window, std::shared_ptr<GuiCaller> caller);

    // Worker thread: the job the calls are made for from now on, the query it asks for, and the claim on the
    // list that it lists under (none for a "GET", whose listing claims the list when it reads the page).
    void beginJob(GuiCaller::Job job, QueryTexts query, WindowView::Claim claim);
    // Worker thread: run on the GUI thread once the calls before it have, unless the job was stopped.
    void endJob(std::function<void()> ended);

    query::Text provinceText() override { return m_query.province; }
    query::Text cityText() override { return m_query.city; }
    query::Text countyText() override { return m_query.county; }
    void clearRows() override;
    int insertRow(int position, const query::Text& firstCell) override;
    void setCell(int row, int column, const query::Text& text) override;
    void deleteRow(int row) override;
    void showMessage(const query::Text& text) override;

    // The engine reads the page once, as a "GET"'s listing begins. The listing claims the list on the same
    // visit to the GUI thread, so that a paging click comes before both or after both: the page it reads is
    // the one the label shows, or a later click's fill overtakes it.
    int32_t currentPage() override;
    // The count reaches the window only from a job that was not stopped.
    void publishTotalPages(int32_t totalPages) override;

private:
    // A list call whose outcome the engine does not look at goes without waiting, in order with the others.
    template <typename Task> bool postListCall(Task&& task);

    WindowView& m_window;
    std::shared_ptr<GuiCaller> m_caller;
    GuiCaller::Job m_job;
    QueryTexts m_query;
    WindowView::Claim m_claim = 0;
    // The rows in the list, known from this fill's own clear on: while the list is the fill's own, nobody
    // else changes it, so that a row's index is known without asking the GUI thread. -1 before.
    int m_knownRows = -1;
};
