// The main window as the engine's work reaches it, made from the widgets it touches: the three query boxes,
// the result list, the page counters and the "系统提示" box. GUI thread only.
#pragma once

#include <cstdint>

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

    // What the boxes hold now, as GBK.
    QueryTexts typedQuery() const;

    // A fill claims the list before it lists its page. The list is then its own: the calls of a fill whose
    // claim a newer one has overtaken change nothing, so that the rows of two pages never mix.
    Claim claimList() { return ++m_newestClaim; }
    bool holdsList(Claim claim) const { return claim == 0 || claim == m_newestClaim; }

    void clearRows(Claim claim);
    int insertRow(Claim claim, int position, const QString& firstCell); // -1 when the claim is overtaken
    void setCell(Claim claim, int row, int column, const QString& text);
    void deleteRow(Claim claim, int row);

    int32_t currentPage() const { return m_pages.currentPage; }
    // A new query starts at page 1, and no count is known until its worker has found one.
    void beginQuery();
    // The one place where a found page count is written.
    void publishTotalPages(int32_t totalPages) { m_pages.totalPages = totalPages; }

    // "系统提示" boxes: modal, returning once dismissed, for the window's own refusals; or shown without
    // blocking anything and answerable whatever else is open, for a worker that waits for it, deleting
    // itself once closed.
    static void showModalMessage(const QString& text);
    static QMessageBox* openMessage(const QString& text);

private:
    QLineEdit* m_province;
    QLineEdit* m_city;
    QLineEdit* m_county;
    QTreeWidget* m_list;
    PageState& m_pages;
    Claim m_newestClaim = 0;
};
