// The widgets the engine's work touches: the query boxes read as GBK, the rows of the list, the "系统提示"
// box.
#include "window_view.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>
#include <QWindow>

#include "query/gbk.h"

namespace {

const char* const kMessageTitle = "系统提示";

query::Text gbkOf(const QLineEdit* edit)
{
    return query::gbkFromUtf8(edit->text().toStdString());
}

// A modal window, such as the feedback window, blocks every window but its own. A worker's box that it
// blocks becomes its own, so that the box can still be answered and the worker waiting for it goes on.
class AnswerableWhileBlocked : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        QWindow* modal = QGuiApplication::modalWindow();
        if (event->type() == QEvent::WindowBlocked && window != nullptr && modal != nullptr &&
            modal != window)
            window->setTransientParent(modal);
        return false;
    }
};

} // namespace

WindowView::WindowView(QLineEdit* province, QLineEdit* city, QLineEdit* county, QTreeWidget* list,
                       PageState& pages)
    : m_province(province), m_city(city), m_county(county), m_list(list), m_pages(pages)
{
}

QueryTexts WindowView::typedQuery() const
{
    return {gbkOf(m_province), gbkOf(m_city), gbkOf(m_county)};
}

void WindowView::beginQuery()
{
    m_pages.currentPage = 1;
    m_pages.totalPages = 0;
}

void WindowView::clearRows(Claim claim)
{
    // A query's probes clear the list again and again; clearing an empty one would only repaint it.
    if (holdsList(claim) && m_list->topLevelItemCount() > 0)
        m_list->clear();
}

int WindowView::insertRow(Claim claim, int position, const QString& firstCell)
{
    if (!holdsList(claim))
        return -1;
    const int row = qBound(0, position, m_list->topLevelItemCount());
    auto* item = new QTreeWidgetItem(QStringList{firstCell});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    m_list->insertTopLevelItem(row, item);
    return row;
}

void WindowView::setCell(Claim claim, int row, int column, const QString& text)
{
    if (!holdsList(claim))
        return;
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setText(column, text);
}

void WindowView::deleteRow(Claim claim, int row)
{
    if (holdsList(claim))
        delete m_list->takeTopLevelItem(row);
}

void WindowView::showModalMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMessageTitle), text, QMessageBox::Ok);
    box.exec();
}

QMessageBox* WindowView::openMessage(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(kMessageTitle), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // The window exists from here on, so that a modal window already open blocks it, and unblocks it, at
    // show.
    box->winId();
    box->windowHandle()->installEventFilter(new AnswerableWhileBlocked(box));
    box->show();
    return box;
}
