// The main window's result list: rows selected by their first cell, texts too long for their cell shown
// whole as tooltips, and the selected rows copied to the clipboard as lines of tab-separated cells.
#pragma once

#include <QTreeWidget>

class ResultList : public QTreeWidget
{
    Q_OBJECT

public:
    // copyText, selectAllText: the captions of the list's two actions, in its context menu.
    ResultList(const QString& copyText, const QString& selectAllText, QWidget* parent = nullptr);

    // The width a cell of this list needs to show text whole: the text and the style's margins around it.
    int cellWidthFor(const QString& text) const;

protected:
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void copySelectedRows() const;

    // The last press was on a cell other than a first one, so that its drag selects nothing either.
    bool m_pressBesideFirstCells = false;
};
