// The result list: its look, selection by first cells, whole texts as tooltips, and copying rows.
#include "result_list.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

// Only the first cell of a selected row is drawn highlighted.
class FirstCellSelectionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != 0)
            option->state &= ~QStyle::State_Selected;
    }
};

} // namespace

ResultList::ResultList(const QString& copyText, const QString& selectAllText, QWidget* parent)
    : QTreeWidget(parent)
{
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setAllColumnsShowFocus(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new FirstCellSelectionDelegate(this));

    QPalette listPalette = palette();
    listPalette.setColor(QPalette::Base, Qt::white);
    listPalette.setColor(QPalette::Text, Qt::black);
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        listPalette.setColor(QPalette::Inactive, role, listPalette.color(QPalette::Active, role));
    setPalette(listPalette);

    // The keys work while the list has the focus; the same actions make its context menu.
    auto* copy = new QAction(copyText, this);
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &ResultList::copySelectedRows);
    auto* selectAll = new QAction(selectAllText, this);
    selectAll->setShortcut(QKeySequence::SelectAll);
    connect(selectAll, &QAction::triggered, this, &QAbstractItemView::selectAll);
    for (QAction* action : {copy, selectAll}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
}

int ResultList::cellWidthFor(const QString& text) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.text = text;
    option.features |= QStyleOptionViewItem::HasDisplay;
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
}

// A spreadsheet pastes the lines as rows and the tabs as columns.
void ResultList::copySelectedRows() const
{
    QString lines;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (!selectionModel()->isSelected(model()->index(row, 0)))
            continue;
        QStringList cells;
        for (int column = 0; column < columnCount(); ++column)
            cells << topLevelItem(row)->text(column);
        lines += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines);
}

// A text cut short in its cell shows whole where the pointer rests on it; a text that fits needs no tip.
bool ResultList::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.data().toString();
    const QRect cell = visualRect(index);
    if (index.isValid() && cellWidthFor(text) > cell.width())
        QToolTip::showText(help->globalPos(), text, viewport(), cell);
    else
        QToolTip::hideText();
    return true;
}

void ResultList::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions(actions());
    menu->popup(event->globalPos());
}

// A row is selected by a click on its first cell. A click on another cell is one beside the rows: a plain
// left click there clears the selection, and no click there selects anything.
void ResultList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressBesideFirstCells = index.isValid() && index.column() != 0;
    if (!m_pressBesideFirstCells) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // A right click keeps the selection for the context menu, and Ctrl or Shift keep it as they would.
    if (event->button() == Qt::LeftButton &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
        clearSelection();
    event->accept();
}

void ResultList::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressBesideFirstCells && event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}
