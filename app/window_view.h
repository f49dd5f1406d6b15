// The main window as the engine sees it, made from the widgets it touches: the three query boxes, the result
// list, the page counters and the "系统提示" box. GUI thread only, but for the copy of the query texts.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "page_state.h"
#include "query_texts.h"

class QLineEdit;
class QMessageBox;
class QTreeWidget;

class WindowView
{
public:
    // A fill's claim on the list. None, 0, is that of a discovery's probes, which share the list.
    using Claim = int;

    WindowView(QLineEdit* province, QLineEdit* city, QLineEdit* county, QTreeWidget* list, PageState& pages);

    // For any thread: the boxes' texts as GBK, as they stood when the GUI thread last saw them change.
    std::shared_ptr<const QueryTexts> queryTexts() const { return m_queryTexts; }

    // A fill claims the list before it lists its page. The list is then its own: the calls of a fill whose
    // claim a newer one has overtaken change nothing, so that the rows of two pages never mix.
    Claim claimList() { return ++m_newestClaim; }
    bool holdsList(Claim claim) const { return claim == 0 || claim == m_newestClaim; }

    void clearRows(Claim claim);
    int insertRow(Claim claim, int position, const QString& firstCell); // -1 when the claim is overtaken
    void setCell(Claim claim, int row, int column, const QString& text);
    void deleteRow(Claim claim, int row);

    int32_t currentPage() const { return m_pages.currentPage; }
    // The one place where the page count is written, once a query has found it.
    void publishTotalPages(int32_t totalPages) { m_pages.totalPages = totalPages; }

    // "系统提示" boxes: modal, for the GUI thread, returning once dismissed; or shown without blocking the
    // window, for a worker that waits for it, deleting itself once closed.
    static void showModalMessage(const QString& text);
    static QMessageBox* openMessage(const QString& text);

private:
    QTreeWidget* m_list;
    PageState& m_pages;
    std::shared_ptr<QueryTexts> m_queryTexts = std::make_shared<QueryTexts>();
    Claim m_newestClaim = 0;
};
