// The window as one fill of the list sees it, a worker's or the paging buttons': every call is carried to the
// GUI thread by the fill's caller, which on the GUI thread itself runs it at once.
#pragma once

#include <memory>

#include "query_texts.h"
#include "result_page.h"
#include "window_view.h"

class GuiCaller;

class QtResultView : public query::ResultView
{
public:
    // window outlives every call of the caller that is not stopped.
    QtResultView(WindowView& window, std::shared_ptr<GuiCaller> caller);

    // The listing's claim on the list (see WindowView::claimList), on the GUI thread or waiting for it.
    void claimList();

    query::Text provinceText() override;
    query::Text cityText() override;
    query::Text countyText() override;
    void clearRows() override;
    int insertRow(int position, const query::Text& firstCell) override;
    void setCell(int row, int column, const query::Text& text) override;
    void deleteRow(int row) override;
    void showMessage(const query::Text& text) override;

private:
    query::Text queryText(QueryTexts::Field field) const;
    // A list call whose outcome the engine does not look at goes without waiting, in order with the others.
    template <typename Task> bool postListCall(Task&& task);

    WindowView& m_window;
    std::shared_ptr<GuiCaller> m_caller;
    std::shared_ptr<const QueryTexts> m_queryTexts;
    WindowView::Claim m_claim = 0;
    // The rows in the list, known from this fill's own clear on: while the list is the fill's own, nobody
    // else changes it, so that a row's index is known without asking the GUI thread. -1 before.
    int m_knownRows = -1;
};
