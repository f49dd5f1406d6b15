// The engine's calls on the window, carried over to the GUI thread by the fill's caller.
#include "qt_result_view.h"

#include <QMessageBox>
#include <QPointer>

#include "gbk.h"
#include "gui_caller.h"

namespace {

QString fromGbk(const query::Text& text)
{
    return QString::fromStdString(query::utf8FromGbk(text));
}

} // namespace

QtResultView::QtResultView(WindowView& window, std::shared_ptr<GuiCaller> caller)
    : m_window(window), m_caller(std::move(caller)), m_queryTexts(window.queryTexts())
{
}

void QtResultView::claimList()
{
    m_caller->call([this] { m_claim = m_window.claimList(); });
    m_knownRows = -1;
}

template <typename Task> bool QtResultView::postListCall(Task&& task)
{
    return m_caller->post(
        [window = &m_window, claim = m_claim, task = std::forward<Task>(task)] { task(*window, claim); });
}

// The texts the GUI thread keeps for any thread: the same as asking the boxes, without the wait.
query::Text QtResultView::queryText(QueryTexts::Field field) const
{
    if (m_caller->stopped())
        return {};
    return m_queryTexts->get(field);
}

query::Text QtResultView::provinceText()
{
    return queryText(QueryTexts::Field::Province);
}

query::Text QtResultView::cityText()
{
    return queryText(QueryTexts::Field::City);
}

query::Text QtResultView::countyText()
{
    return queryText(QueryTexts::Field::County);
}

void QtResultView::clearRows()
{
    postListCall([](WindowView& window, WindowView::Claim claim) { window.clearRows(claim); });
    // Only a claimed fill holds the list to itself; a discovery's probes share it with the paging buttons.
    m_knownRows = m_claim != 0 ? 0 : -1;
}

int QtResultView::insertRow(int position, const query::Text& firstCell)
{
    const QString cell = fromGbk(firstCell);
    if (m_knownRows < 0) {
        int row = -1;
        m_caller->call([&] { row = m_window.insertRow(m_claim, position, cell); });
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

// The GUI thread can wait for a box only inside it, so its box is modal: the window takes no clicks while a
// fill of its own is unfinished. A worker's box leaves the window usable; the worker waits until the box is
// dismissed, or until it is stopped, which closes the box.
void QtResultView::showMessage(const query::Text& text)
{
    const QString message = fromGbk(text);
    const bool onGuiThread = m_caller->onGuiThread();
    m_caller->callUntilDone([this, message, onGuiThread](GuiCaller::Done done) {
        if (!m_window.holdsList(m_claim)) {
            done();
            return;
        }
        if (onGuiThread) {
            WindowView::showModalMessage(message);
            done();
            return;
        }
        QPointer<QMessageBox> box = WindowView::openMessage(message);
        QObject::connect(box, &QMessageBox::finished, box, [done] { done(); });
        m_caller->addStopHook([box] {
            if (box)
                box->close();
        });
    });
}
