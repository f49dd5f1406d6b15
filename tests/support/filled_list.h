// Rows put into the main window's list as the engine puts them, and what the list shows of their cells
// as its style draws them.
#pragma once

#include <QAbstractItemDelegate>
#include <QFontMetrics>
#include <QStringList>
#include <QStyle>
#include <QTreeWidget>

#include "main_window.h"
#include "window_view_of.h"

// A page of twenty places whose postcodes hold every digit, each row "province|city|county|place|postcode".
inline QStringList fullPageOfPlaces()
{
    const QStringList postcodes{"100010", "200001", "310002", "430070", "518000", "650011", "710003",
                                "830002", "850000", "163000", "150090", "570100", "999999", "888888",
                                "444444", "226600", "730070", "041000", "277700", "362000"};
    QStringList rows;
    for (int i = 0; i < postcodes.size(); ++i)
        rows << QStringLiteral("北京|北京|东城区|东城第%1街道|%2").arg(i + 1).arg(postcodes[i]);
    return rows;
}

inline void fillList(MainWindow& window, const QStringList& rows)
{
    const std::unique_ptr<WindowView> view = windowViewOf(window);
    view->clearRows(0);
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList cells = rows[i].split('|');
        const int row = view->insertRow(0, i, cells[0]);
        for (int column = 1; column < cells.size(); ++column)
            view->setCell(0, row, column, cells[column]);
    }
}

// Each cell of the column that the list does not show whole, with what it shows of it: a cell must lie
// within the viewport's width, be as wide as the list's delegate asks for its text, and hold the text
// whole once the style's text margins are taken off and the rest elided as the list elides.
inline QStringList cellsShownShort(const QTreeWidget& list, int column)
{
    const int textMargin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    const QFontMetrics metrics(list.font());
    QStringList shownShort;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        const QModelIndex index = list.model()->index(row, column);
        const QString text = index.data().toString();
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.widget = &list;
        option.font = list.font();
        option.rect = list.visualRect(index);
        const int wanted = list.itemDelegateForIndex(index)->sizeHint(option, index).width();
        const QString drawn =
            metrics.elidedText(text, list.textElideMode(), option.rect.width() - 2 * textMargin);
        const bool inView = option.rect.left() >= 0 && option.rect.right() <= list.viewport()->rect().right();
        if (option.rect.width() < wanted || drawn != text || !inView)
            shownShort << QStringLiteral(
                              "row %1: \"%2\" shown as \"%3\" in a cell of %4 px at %5 that needs %6 px")
                              .arg(row)
                              .arg(text, drawn)
                              .arg(option.rect.width())
                              .arg(option.rect.x())
                              .arg(wanted);
    }
    return shownShort;
}

// The postcodes a full page of places leaves short in the main window's list, as cellsShownShort tells them.
inline QStringList postcodesShownShort(MainWindow& window)
{
    fillList(window, fullPageOfPlaces());
    return cellsShownShort(*window.findChild<QTreeWidget*>("超级列表框1"), 4);
}
